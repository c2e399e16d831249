# audit-build: AVX10
# audit-expect: avx10-no-fma
        .text
        .globl f_avx10_fma
f_avx10_fma:
        vfmadd231ps %xmm1, %xmm2, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
