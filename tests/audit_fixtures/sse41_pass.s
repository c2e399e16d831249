# audit-build: SSE41
# audit-expect: pass
# SSE4.1, SSSE3 and SSE3 instructions in legacy encoding.
        .text
        .globl _ZN9isa_sse414bodyEv
_ZN9isa_sse414bodyEv:
        roundps $9, %xmm0, %xmm1
        roundps $8, %xmm0, %xmm1
        pminsd  %xmm1, %xmm0
        pmaxsd  %xmm1, %xmm0
        pmovsxwd (%rdi), %xmm2
        pmovzxwd %xmm2, %xmm3
        pextrd  $1, %xmm3, %eax
        pextrq  $1, %xmm3, %rax
        pinsrd  $2, %eax, %xmm3
        insertps $0x10, %xmm1, %xmm0
        blendps $5, %xmm1, %xmm0
        palignr $8, %xmm1, %xmm0
        haddps  %xmm1, %xmm0
        movddup %xmm1, %xmm0
        pextrw  $1, %xmm0, (%rdi)
        call    abort
        .section .note.GNU-stack,"",@progbits
