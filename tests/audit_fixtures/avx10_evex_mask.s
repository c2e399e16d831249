# audit-build: AVX10
# audit-expect: no-evex
        .text
        .globl f_avx10_evex_mask
f_avx10_evex_mask:
        vaddps  %xmm1, %xmm2, %xmm0{%k1}
        ret
        .section .note.GNU-stack,"",@progbits
