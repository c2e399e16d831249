# audit-build: AVX10
# audit-expect: avx10-wide-entries-clear-upper
# An eight-sample read that stores its 256-bit results and returns without
# vzeroupper, leaving the upper halves of its registers to the caller.
        .text
        .globl __read8_2d_ff_normalized_nearest_clamp_edge_snorm16_rgba_AVX10
__read8_2d_ff_normalized_nearest_clamp_edge_snorm16_rgba_AVX10:
        movq    %rdi, %rax
        vmovaps %ymm0, (%rdi)
        vmovaps %ymm1, 32(%rdi)
        ret
        .section .note.GNU-stack,"",@progbits
