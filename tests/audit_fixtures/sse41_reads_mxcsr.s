# audit-build: SSE41
# audit-expect: no-mxcsr
        .text
        .globl f_sse41_reads_mxcsr
f_sse41_reads_mxcsr:
        stmxcsr -4(%rsp)
        ret
        .section .note.GNU-stack,"",@progbits
