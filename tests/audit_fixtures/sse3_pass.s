# audit-build: SSE3
# audit-expect: pass
# audit-also: sse3_helper.s
# SSE2 code of every kind the build uses, calls inside the build (same
# object, other object), the allowed external calls, a weak symbol inside
# the build namespace.
        .text
        .globl _ZN8isa_sse34bodyEv
_ZN8isa_sse34bodyEv:
        movdqu  (%rdi), %xmm0
        paddd   %xmm1, %xmm0
        cvttps2dq %xmm0, %xmm1
        cvtdq2ps %xmm1, %xmm2
        pshufd  $0x55, %xmm2, %xmm3
        pextrw  $1, %xmm3, %eax
        pinsrw  $2, %eax, %xmm3
        minps   %xmm1, %xmm0
        cmpltps %xmm1, %xmm0
        punpcklwd %xmm0, %xmm0
        psrad   $16, %xmm0
        packssdw %xmm0, %xmm0
        pmuludq %xmm1, %xmm0
        movq    %xmm0, %rax
        call    _ZN8isa_sse36helperEv
        call    local_weak
        call    write
        jmp     abort
        .section .text._ZN8isa_sse36inlineEv,"axG",@progbits,_ZN8isa_sse36inlineEv,comdat
        .weak   _ZN8isa_sse36inlineEv
_ZN8isa_sse36inlineEv:
local_weak:
        ret
        .section .note.GNU-stack,"",@progbits
