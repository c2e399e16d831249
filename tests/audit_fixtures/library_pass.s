# audit-library: -nostdlib -lc
# audit-expect: pass
# The six tables and calls to the allowed functions.
        .include "six_tables.inc"
        .text
        .globl code_library_pass
        .hidden code_library_pass
code_library_pass:
        call    abort@PLT
        call    write@PLT
        ret
        .section .note.GNU-stack,"",@progbits
