# audit-build: SSE3
# audit-expect: sse3-build-sse2-only
        .text
        .globl f_sse3_pextrw_to_memory
f_sse3_pextrw_to_memory:
        pextrw  $1, %xmm0, (%rdi)
        ret
        .section .note.GNU-stack,"",@progbits
