# audit-build: AVX10
# audit-expect: pass
# First-generation AVX: VEX 128-bit forms of the SSE41 set; on 256 bits
# float add, subtract and multiply, moves, xor, shuffles, permutes, lane
# insertion and extraction; a bilinear 2D-array read that returns after
# vzeroupper on every path.
        .text
        .globl _ZN9isa_avx104bodyEv
_ZN9isa_avx104bodyEv:
        vroundps $9, %xmm0, %xmm1
        vpminsd %xmm1, %xmm2, %xmm0
        vpmovsxwd (%rdi), %xmm2
        vpextrd $1, %xmm2, %eax
        vpshufb %xmm1, %xmm2, %xmm3
        vcvttps2dq %xmm0, %xmm1
        vaddps  %ymm1, %ymm2, %ymm0
        vmulps  %ymm1, %ymm2, %ymm0
        vxorps  %ymm1, %ymm1, %ymm1
        vshufps $0x44, %ymm1, %ymm2, %ymm0
        vpermilps $0x1b, %ymm1, %ymm0
        vperm2f128 $0x21, %ymm1, %ymm2, %ymm0
        vinsertf128 $1, %xmm3, %ymm0, %ymm0
        vextractf128 $1, %ymm0, %xmm3
        vbroadcastss (%rdi), %ymm4
        vmovdqu %ymm0, (%rdi)
        vmovaps %ymm0, (%rdi)
        vcvtdq2ps %xmm0, %xmm1
        vzeroupper
        jmp     write
        .globl __read_2d_arr_ff_unnormalized_linear_clamp_edge_transposed_snorm16_rgba_AVX10
__read_2d_arr_ff_unnormalized_linear_clamp_edge_transposed_snorm16_rgba_AVX10:
        testl   %eax, %eax
        jne     1f
        vaddps  %ymm1, %ymm2, %ymm1
        vextractf128 $1, %ymm1, %xmm0
        vzeroupper
        ret
1:
        vaddps  %xmm1, %xmm2, %xmm0
        vzeroupper
        ret
        .section .note.GNU-stack,"",@progbits
