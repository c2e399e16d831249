# audit-build: AVX10
# audit-expect: avx10-wide-linear-clears-upper
# A bilinear 2D-array read whose border path returns without vzeroupper,
# leaving the upper halves of its 256-bit registers to the caller.
        .text
        .globl __read_2d_arr_ff_normalized_linear_clamp_transposed_snorm16_rgba_AVX10
__read_2d_arr_ff_normalized_linear_clamp_transposed_snorm16_rgba_AVX10:
        vmovmskps %xmm1, %eax
        testl   %eax, %eax
        jne     1f
        vaddps  %ymm1, %ymm2, %ymm1
        vextractf128 $1, %ymm1, %xmm0
        vzeroupper
        ret
1:
        vxorps  %xmm0, %xmm0, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
