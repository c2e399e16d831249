# audit-build: AVX10
# audit-expect: avx10-no-avx2
        .text
        .globl f_avx10_gather
f_avx10_gather:
        vgatherdps %xmm2, (%rdi,%xmm1,4), %xmm0
        ret
        .section .note.GNU-stack,"",@progbits
