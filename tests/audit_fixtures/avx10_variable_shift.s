# audit-build: AVX10
# audit-expect: avx10-no-avx2
        .text
        .globl f_avx10_variable_shift
f_avx10_variable_shift:
        vpsllvd %xmm1, %xmm2, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
