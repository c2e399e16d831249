# audit-library: -nostdlib
# audit-expect: exports-only-six-tables
# Only five of the six tables.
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
        .text
        .globl code_library_missing_table
        .hidden code_library_missing_table
code_library_missing_table:
        nop
        ret
        .section .note.GNU-stack,"",@progbits
