# audit-build: SSE3
# audit-expect: sse3-build-sse2-only
        .text
        .globl f_sse3_popcnt
f_sse3_popcnt:
        popcnt  %edi, %eax
        ret
        .section .note.GNU-stack,"",@progbits
