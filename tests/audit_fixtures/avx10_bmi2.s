# audit-build: AVX10
# audit-expect: avx10-build-avx-only
        .text
        .globl f_avx10_bmi2
f_avx10_bmi2:
        shlx    %esi, %edi, %eax
        ret
        .section .note.GNU-stack,"",@progbits
