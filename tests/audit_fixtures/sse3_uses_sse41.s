# audit-build: SSE3
# audit-expect: sse3-build-sse2-only
        .text
        .globl f_sse3_uses_sse41
f_sse3_uses_sse41:
        pmaxsd  %xmm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
