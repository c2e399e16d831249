# audit-library: -nostdlib
# audit-expect: exports-only-six-tables
# A seventh exported symbol.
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
        .globl code_library_extra_export
        .hidden code_library_extra_export
code_library_extra_export:
        nop
        .globl stray_export
        .type stray_export,@function
stray_export:
        ret
        .section .note.GNU-stack,"",@progbits
