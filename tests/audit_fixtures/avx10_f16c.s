# audit-build: AVX10
# audit-expect: avx10-no-f16c
        .text
        .globl f_avx10_f16c
f_avx10_f16c:
        vcvtph2ps %xmm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
