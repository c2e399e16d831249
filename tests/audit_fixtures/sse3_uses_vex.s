# audit-build: SSE3
# audit-expect: sse3-build-sse2-only
        .text
        .globl f_sse3_uses_vex
f_sse3_uses_vex:
        vaddps  %xmm1, %xmm2, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
