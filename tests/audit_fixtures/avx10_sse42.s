# audit-build: AVX10
# audit-expect: avx10-build-avx-only
        .text
        .globl f_avx10_sse42
f_avx10_sse42:
        vpcmpgtq %xmm1, %xmm2, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
