# audit-build: AVX10
# audit-expect: avx10-no-avx2
        .text
        .globl f_avx10_inserti128
f_avx10_inserti128:
        vinserti128 $1, %xmm1, %ymm0, %ymm0
        ret
        .section .note.GNU-stack,"",@progbits
