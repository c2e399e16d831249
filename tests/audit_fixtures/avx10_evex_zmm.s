# audit-build: AVX10
# audit-expect: no-evex
        .text
        .globl f_avx10_evex_zmm
f_avx10_evex_zmm:
        vaddps  %zmm1, %zmm2, %zmm0
        ret
        .section .note.GNU-stack,"",@progbits
