// abi_call(fn, frame): an independent System V x86-64 caller for register
// interface tests. See abi_call.h for the frame. Written in assembly so that
// nothing the compiler does can hide a callee that breaks the convention.
//
// Our own state lives in thread-local slots, not on the stack, so that a
// callee returning with a wrong rsp is still reported instead of crashing:
//   0 f (the frame)      8 rsp after our pushes     16 rsp expected at return
//  24 caller MXCSR

        .set F_GPR,         0
        .set F_VEC,         64
        .set F_STACK,       576
        .set F_STACK_WORDS, 832
        .set F_USE_YMM,     840
        .set F_RAX,         848
        .set F_RDX,         856
        .set F_OUT,         864
        .set F_STACK_AFTER, 1376
        .set F_MXCSR,       1632
        .set F_SAVED_OK,    1636

        .set STACK_AREA,    256          // 32 words

        // Distinct poison for each callee-saved register.
        .set P_RBX, 0xB0B1B2B3B4B5B6B7
        .set P_RBP, 0xB8B9BABBBCBDBEBF
        .set P_R12, 0xC0C1C2C3C4C5C6C7
        .set P_R13, 0xC8C9CACBCCCDCECF
        .set P_R14, 0xD0D1D2D3D4D5D6D7
        .set P_R15, 0xD8D9DADBDCDDDEDF
        .set P_FILL, 0xA5A5A5A5A5A5A5A5  // unused stack words

        // Sets bit in esi when reg still holds its poison.
        .macro SAVED_BIT poison, reg, bit
        movabsq $\poison, %rdi
        cmpq    %rdi, %\reg
        jne     7f
        orl     $\bit, %esi
7:
        .endm

        .section .tbss,"awT",@nobits
        .p2align 4
abi_call_state:
        .zero 32

        .text
        .globl abi_call
        .type abi_call,@function
        .p2align 4
abi_call:
        pushq %rbp
        pushq %rbx
        pushq %r12
        pushq %r13
        pushq %r14
        pushq %r15

        movq    abi_call_state@gottpoff(%rip), %r10
        movq    %rsi, %fs:0(%r10)
        movq    %rsp, %fs:8(%r10)
        stmxcsr %fs:24(%r10)
        movq    %rdi, %r11               // fn
        movq    %rsi, %rax               // f

        // Argument area: 32-byte aligned, stack[0] at the callee's 8(%rsp).
        subq    $(STACK_AREA + 64), %rsp
        andq    $-32, %rsp
        movq    %rsp, %fs:16(%r10)
        movabsq $P_FILL, %rdx
        xorl    %ecx, %ecx
1:      movq    %rdx, (%rsp,%rcx,8)
        incq    %rcx
        cmpq    $32, %rcx
        jb      1b
        movq    F_STACK_WORDS(%rax), %r8
        cmpq    $32, %r8
        jbe     2f
        movl    $32, %r8d
2:      xorl    %ecx, %ecx
3:      cmpq    %r8, %rcx
        jae     4f
        movq    F_STACK(%rax,%rcx,8), %rdx
        movq    %rdx, (%rsp,%rcx,8)
        incq    %rcx
        jmp     3b
4:
        // Vector registers.
        cmpq    $0, F_USE_YMM(%rax)
        je      5f
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
        vmovdqu F_VEC+\n*32(%rax), %ymm\n
        .endr
        jmp     6f
5:
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
        movdqu  F_VEC+\n*32(%rax), %xmm\n
        .endr
6:
        movabsq $P_RBX, %rbx
        movabsq $P_RBP, %rbp
        movabsq $P_R12, %r12
        movabsq $P_R13, %r13
        movabsq $P_R14, %r14
        movabsq $P_R15, %r15

        movq    F_GPR+0(%rax), %rdi
        movq    F_GPR+8(%rax), %rsi
        movq    F_GPR+16(%rax), %rdx
        movq    F_GPR+24(%rax), %rcx
        movq    F_GPR+32(%rax), %r8
        movq    F_GPR+40(%rax), %r9
        movl    $16, %eax                // vector register count for variadic callees
        cld
        call    *%r11

        // Results. Only caller-saved registers are scratch from here on.
        movq    abi_call_state@gottpoff(%rip), %r10
        movq    %fs:0(%r10), %r11        // f
        movq    %rax, F_RAX(%r11)
        movq    %rdx, F_RDX(%r11)
        stmxcsr F_MXCSR(%r11)

        xorl    %esi, %esi
        SAVED_BIT P_RBX, rbx, 1
        SAVED_BIT P_RBP, rbp, 2
        SAVED_BIT P_R12, r12, 4
        SAVED_BIT P_R13, r13, 8
        SAVED_BIT P_R14, r14, 16
        SAVED_BIT P_R15, r15, 32
        cmpq    %fs:16(%r10), %rsp
        jne     7f
        orl     $64, %esi
7:      movl    %esi, F_SAVED_OK(%r11)

        cmpq    $0, F_USE_YMM(%r11)
        je      8f
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
        vmovdqu %ymm\n, F_OUT+\n*32(%r11)
        .endr
        vzeroupper
        jmp     9f
8:
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15
        movdqu  %xmm\n, F_OUT+\n*32(%r11)
        .endr
        // Upper 16 bytes of each out[] entry: zero (not recorded).
        xorl    %ecx, %ecx
10:     movq    %rcx, %rax
        shlq    $5, %rax
        movq    $0, F_OUT+16(%r11,%rax)
        movq    $0, F_OUT+24(%r11,%rax)
        incq    %rcx
        cmpq    $16, %rcx
        jb      10b
9:
        // The argument area after the call (words past stack_words: zero).
        movq    %fs:16(%r10), %rdi
        movq    F_STACK_WORDS(%r11), %r8
        cmpq    $32, %r8
        jbe     11f
        movl    $32, %r8d
11:     xorl    %ecx, %ecx
12:     xorl    %edx, %edx
        cmpq    %r8, %rcx
        jae     13f
        movq    (%rdi,%rcx,8), %rdx
13:     movq    %rdx, F_STACK_AFTER(%r11,%rcx,8)
        incq    %rcx
        cmpq    $32, %rcx
        jb      12b

        ldmxcsr %fs:24(%r10)
        movq    %fs:8(%r10), %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
        .size abi_call,.-abi_call

        .section .note.GNU-stack,"",@progbits
