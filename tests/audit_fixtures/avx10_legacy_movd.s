# audit-build: AVX10
# audit-expect: avx10-no-legacy-sse
        .text
        .globl f_avx10_legacy_movd
f_avx10_legacy_movd:
        movd    %xmm0, %eax
        ret
        .section .note.GNU-stack,"",@progbits
