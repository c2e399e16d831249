# audit-build: AVX10
# audit-expect: avx10-no-legacy-sse
        .text
        .globl f_avx10_legacy_sse
f_avx10_legacy_sse:
        addps   %xmm1, %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
