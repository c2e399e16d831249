# audit-library: -nostdlib -lc
# audit-expect: pass
# The six tables and calls to the allowed functions.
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
        .globl code_library_pass
        .hidden code_library_pass
code_library_pass:
        call    abort@PLT
        call    write@PLT
        ret
        .section .note.GNU-stack,"",@progbits
