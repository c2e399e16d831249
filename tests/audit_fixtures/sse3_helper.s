# audit-build: SSE3
# audit-expect: helper
        .text
        .globl _ZN8isa_sse36helperEv
_ZN8isa_sse36helperEv:
        xorps   %xmm0, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
