# audit-build: SSE41
# audit-expect: no-evex
        .text
        .globl f_sse41_evex
f_sse41_evex:
        vaddps  %xmm17, %xmm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
