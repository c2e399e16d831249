# audit-library: -nostdlib -lc
# audit-expect: imports-allowed-only
# An import that is not on the allow-list.
        .data
        .globl __FunctionTable_SSE3
        .type __FunctionTable_SSE3,@object
__FunctionTable_SSE3:
        .quad 0
        .globl __FunctionTable_SSE41
        .type __FunctionTable_SSE41,@object
__FunctionTable_SSE41:
        .quad 0
        .globl __FunctionTable_AVX10
        .type __FunctionTable_AVX10,@object
__FunctionTable_AVX10:
        .quad 0
        .globl __FunctionTableTransposed_SSE3
        .type __FunctionTableTransposed_SSE3,@object
__FunctionTableTransposed_SSE3:
        .quad 0
        .globl __FunctionTableTransposed_SSE41
        .type __FunctionTableTransposed_SSE41,@object
__FunctionTableTransposed_SSE41:
        .quad 0
        .globl __FunctionTableTransposed_AVX10
        .type __FunctionTableTransposed_AVX10,@object
__FunctionTableTransposed_AVX10:
        .quad 0
        .text
        .globl code_library_imports_memcpy
        .hidden code_library_imports_memcpy
code_library_imports_memcpy:
        call    memcpy@PLT
        ret
        .section .note.GNU-stack,"",@progbits
