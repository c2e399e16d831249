# audit-build: AVX10
# audit-expect: avx10-single-sample-no-vzeroupper
# A 1D-array clamp-to-border read, which uses 128-bit registers only, ends
# with vzeroupper.
        .text
        .globl __read_1d_arr_ff_normalized_linear_clamp_transposed_snorm16_rgba_AVX10
__read_1d_arr_ff_normalized_linear_clamp_transposed_snorm16_rgba_AVX10:
        vaddps  %xmm1, %xmm2, %xmm0
        vzeroupper
        ret
        .section .note.GNU-stack,"",@progbits
