# audit-build: SSE41
# audit-expect: sse41-build-sse41-only
        .text
        .globl f_sse41_crc32
f_sse41_crc32:
        crc32b  %dil, %eax
        ret
        .section .note.GNU-stack,"",@progbits
