# audit-build: SSE3
# audit-expect: sse3-build-sse2-only
        .text
        .globl f_sse3_uses_ssse3
f_sse3_uses_ssse3:
        pshufb  %xmm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
