# audit-build: AVX10
# audit-expect: avx10-wide-linear-clears-upper
# A trilinear 3D read that blends on 256-bit registers and returns without
# vzeroupper.
        .text
        .globl __read_3d_ff_unnormalized_linear_clamp_edge_transposed_snorm16_rgba_AVX10
__read_3d_ff_unnormalized_linear_clamp_edge_transposed_snorm16_rgba_AVX10:
        vaddps  %ymm1, %ymm2, %ymm1
        vextractf128 $1, %ymm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
