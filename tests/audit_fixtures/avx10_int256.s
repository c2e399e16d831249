# audit-build: AVX10
# audit-expect: avx10-no-256bit-integer
        .text
        .globl f_avx10_int256
f_avx10_int256:
        vpaddd  %ymm1, %ymm2, %ymm0
        ret
        .section .note.GNU-stack,"",@progbits
