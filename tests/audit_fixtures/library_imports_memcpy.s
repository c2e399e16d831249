# audit-library: -nostdlib -lc
# audit-expect: imports-allowed-only
# An import that is not on the allow-list.
        .include "six_tables.inc"
        .text
        .globl code_library_imports_memcpy
        .hidden code_library_imports_memcpy
code_library_imports_memcpy:
        call    memcpy@PLT
        ret
        .section .note.GNU-stack,"",@progbits
