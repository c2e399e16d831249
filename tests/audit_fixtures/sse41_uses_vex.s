# audit-build: SSE41
# audit-expect: sse41-build-sse41-only
        .text
        .globl f_sse41_uses_vex
f_sse41_uses_vex:
        vpminsd %xmm1, %xmm2, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
