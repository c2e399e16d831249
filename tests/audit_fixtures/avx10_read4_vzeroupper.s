# audit-build: AVX10
# audit-expect: avx10-read4-keeps-upper
# The body of a four-sample read clears the upper halves before its adapter
# returns them as the result.
        .text
        .globl __read4_3d_ff_unnormalized_linear_clamp_none_snorm16_rgba_AVX10.store
__read4_3d_ff_unnormalized_linear_clamp_none_snorm16_rgba_AVX10.store:
        vaddps  %ymm1, %ymm2, %ymm0
        vmovaps %xmm0, (%rsi)
        vzeroupper
        ret
        .section .note.GNU-stack,"",@progbits
