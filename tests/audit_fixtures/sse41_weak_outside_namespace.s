# audit-build: SSE41
# audit-expect: weak-symbols-in-build-namespace
# An out-of-line std::max<float> (weak, shared between builds by the linker).
        .section .text._ZSt3maxIfERKT_S2_S2_,"axG",@progbits,_ZSt3maxIfERKT_S2_S2_,comdat
        .weak   _ZSt3maxIfERKT_S2_S2_
_ZSt3maxIfERKT_S2_S2_:
        movq    %rsi, %rax
        ret
        .section .note.GNU-stack,"",@progbits
