# audit-build: AVX10
# audit-expect: calls-stay-in-build
        .text
        .globl f_avx10_tail_call_out
f_avx10_tail_call_out:
        jmp     memcpy
        ret
        .section .note.GNU-stack,"",@progbits
