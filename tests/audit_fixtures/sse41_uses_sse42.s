# audit-build: SSE41
# audit-expect: sse41-build-sse41-only
        .text
        .globl f_sse41_uses_sse42
f_sse41_uses_sse42:
        pcmpgtq %xmm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
