# audit-build: SSE3
# audit-expect: calls-stay-in-build
        .text
        .globl f_sse3_calls_other_build
f_sse3_calls_other_build:
        call    __read_2d_ff_normalized_nearest_clamp_transposed_snorm16_rgba_SSE41
        ret
        .section .note.GNU-stack,"",@progbits
