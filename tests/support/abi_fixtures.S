// Tiny callees for the tests of abi_call (tests/abi_call_test.cpp): each one
// does one thing the caller must observe.

        .text
        .macro FIXTURE name
        .globl \name
        .type \name,@function
        .p2align 4
\name:
        .endm

// rax = rdi, rdx = rsi; rdx, rcx, r8, r9 go to stack[0..3]; xmm(i) = xmm(i+1),
// xmm15 = old xmm0 (legacy moves: upper halves untouched).
FIXTURE abi_fixture_return_args
        movq    %rdi, %rax
        movq    %rdx, 8(%rsp)
        movq    %rcx, 16(%rsp)
        movq    %r8, 24(%rsp)
        movq    %r9, 32(%rsp)
        movq    %rsi, %rdx
        movdqu  %xmm0, -16(%rsp)
        movdqa  %xmm1, %xmm0
        movdqa  %xmm2, %xmm1
        movdqa  %xmm3, %xmm2
        movdqa  %xmm4, %xmm3
        movdqa  %xmm5, %xmm4
        movdqa  %xmm6, %xmm5
        movdqa  %xmm7, %xmm6
        movdqa  %xmm8, %xmm7
        movdqa  %xmm9, %xmm8
        movdqa  %xmm10, %xmm9
        movdqa  %xmm11, %xmm10
        movdqa  %xmm12, %xmm11
        movdqa  %xmm13, %xmm12
        movdqa  %xmm14, %xmm13
        movdqa  %xmm15, %xmm14
        movdqu  -16(%rsp), %xmm15
        ret
        .size abi_fixture_return_args,.-abi_fixture_return_args

// Full 256-bit rotation: ymm(i) = ymm(i+1), ymm15 = old ymm0.
FIXTURE abi_fixture_rotate_ymm
        vmovdqu %ymm0, -32(%rsp)
        vmovdqa %ymm1, %ymm0
        vmovdqa %ymm2, %ymm1
        vmovdqa %ymm3, %ymm2
        vmovdqa %ymm4, %ymm3
        vmovdqa %ymm5, %ymm4
        vmovdqa %ymm6, %ymm5
        vmovdqa %ymm7, %ymm6
        vmovdqa %ymm8, %ymm7
        vmovdqa %ymm9, %ymm8
        vmovdqa %ymm10, %ymm9
        vmovdqa %ymm11, %ymm10
        vmovdqa %ymm12, %ymm11
        vmovdqa %ymm13, %ymm12
        vmovdqa %ymm14, %ymm13
        vmovdqa %ymm15, %ymm14
        vmovdqu -32(%rsp), %ymm15
        ret
        .size abi_fixture_rotate_ymm,.-abi_fixture_rotate_ymm

// Breaks one callee-saved register each; the last returns with rsp 16 bytes
// too high (pops its own stack arguments).
FIXTURE abi_fixture_clobber_rbx
        notq    %rbx
        ret
FIXTURE abi_fixture_clobber_rbp
        notq    %rbp
        ret
FIXTURE abi_fixture_clobber_r12
        notq    %r12
        ret
FIXTURE abi_fixture_clobber_r13
        notq    %r13
        ret
FIXTURE abi_fixture_clobber_r14
        notq    %r14
        ret
FIXTURE abi_fixture_clobber_r15
        notq    %r15
        ret
FIXTURE abi_fixture_clobber_rsp
        popq    %r11
        addq    $16, %rsp
        jmp     *%r11
// Saves and restores every callee-saved register: nothing to report.
FIXTURE abi_fixture_preserve_all
        pushq   %rbx
        pushq   %rbp
        movq    $1, %rbx
        movq    $2, %rbp
        popq    %rbp
        popq    %rbx
        ret

// rax = stack[0], rdx = stack[3], xmm0 low qword = rsp mod 16 on entry.
FIXTURE abi_fixture_stack_arg
        movq    8(%rsp), %rax
        movq    32(%rsp), %rdx
        movq    %rsp, %rcx
        andq    $15, %rcx
        movq    %rcx, %xmm0
        ret
        .size abi_fixture_stack_arg,.-abi_fixture_stack_arg

FIXTURE abi_fixture_vzeroupper
        vzeroupper
        ret
        .size abi_fixture_vzeroupper,.-abi_fixture_vzeroupper

// MXCSR = edi.
FIXTURE abi_fixture_set_mxcsr
        movl    %edi, -4(%rsp)
        ldmxcsr -4(%rsp)
        ret
        .size abi_fixture_set_mxcsr,.-abi_fixture_set_mxcsr

        .section .note.GNU-stack,"",@progbits
