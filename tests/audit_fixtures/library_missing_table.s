# audit-library: -nostdlib
# audit-expect: exports-only-six-tables
# Only five of the six tables.
        .set omit_transposed_avx10, 1
        .include "six_tables.inc"
        .text
        .globl code_library_missing_table
        .hidden code_library_missing_table
code_library_missing_table:
        nop
        ret
        .section .note.GNU-stack,"",@progbits
