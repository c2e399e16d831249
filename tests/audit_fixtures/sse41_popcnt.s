# audit-build: SSE41
# audit-expect: sse41-build-sse41-only
        .text
        .globl f_sse41_popcnt
f_sse41_popcnt:
        popcnt  %rdi, %rax
        ret
        .section .note.GNU-stack,"",@progbits
