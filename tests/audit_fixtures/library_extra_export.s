# audit-library: -nostdlib
# audit-expect: exports-only-six-tables
# A seventh exported symbol.
        .include "six_tables.inc"
        .text
        .globl code_library_extra_export
        .hidden code_library_extra_export
code_library_extra_export:
        nop
        .globl stray_export
        .type stray_export,@function
stray_export:
        ret
        .section .note.GNU-stack,"",@progbits
