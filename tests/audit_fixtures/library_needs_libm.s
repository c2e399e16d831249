# audit-library: -nostdlib -lc -Wl,--no-as-needed -lm
# audit-expect: needs-only-libc
# A second shared library dependency.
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
        .globl code_library_needs_libm
        .hidden code_library_needs_libm
code_library_needs_libm:
        nop
        ret
        .section .note.GNU-stack,"",@progbits
