# audit-library: -nostdlib -lc -Wl,--no-as-needed -lm
# audit-expect: needs-only-libc
# A second shared library dependency.
        .include "six_tables.inc"
        .text
        .globl code_library_needs_libm
        .hidden code_library_needs_libm
code_library_needs_libm:
        nop
        ret
        .section .note.GNU-stack,"",@progbits
