# audit-build: AVX10
# audit-expect: avx10-256bit-float-set
# A maximum and a conversion on ymm: float operations first-generation AVX
# has, but not among the build's 256-bit ones.
        .text
        .globl f_avx10_max
f_avx10_max:
        vcvtdq2ps %ymm0, %ymm1
        vmaxps  %ymm1, %ymm2, %ymm0
        ret
        .section .note.GNU-stack,"",@progbits
