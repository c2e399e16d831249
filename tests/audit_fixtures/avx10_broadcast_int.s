# audit-build: AVX10
# audit-expect: avx10-no-avx2
        .text
        .globl f_avx10_broadcast_int
f_avx10_broadcast_int:
        vpbroadcastd %xmm0, %xmm1
        ret
        .section .note.GNU-stack,"",@progbits
