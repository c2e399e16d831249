// Call loops for the several-register reads, written as a host's compiled
// kernel would call them: coordinates from an array, the entry point called
// through a register, the result registers stored at once.
//
// Every loop: rdi = entry, rsi = descriptor, rdx = coordinates (one record a
// call: x then y offsets, 32 bytes for four lanes, 64 for eight; 32-byte
// aligned), rcx = calls, r8 = output (64 or 128 bytes, 32-byte aligned),
// xmm0 = row y added to the y offsets of every call (the same in all lanes).
//
//   img_quad_regs_sse   four-sample entry, results in xmm0-xmm3
//   img_quad_regs_avx   four-sample entry, results in ymm0-ymm1
//   img_quad_body_sse   store function (d, out, x, y) of a four-sample read,
//                       out a slot in the loop's frame as an internal caller
//                       has it (r8 unused)
//   img_quad_body_avx   the same, VEX encoded
//   img_octet_sse       eight-sample entry, x[8] and y[8] on the stack
//   img_octet_avx       eight-sample entry, x[8] and y[8] in ymm0 and ymm1
//   img_quad3d_regs_sse four-sample 3D entry, records x[4], y[4], z[4]
//                       (48 bytes, 16-byte aligned), results in xmm0-xmm3
//   img_quad3d_regs_avx the same, results in ymm0-ymm1
//
// The AVX loops use VEX encoding only and clear the upper state at the end.

        .text

.macro SAVE frame
        pushq   %rbx
        pushq   %rbp
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $\frame, %rsp
        movq    %rdi, %rbx
        movq    %rsi, %rbp
        movq    %rdx, %r12
        movq    %rcx, %r13
        movq    %r8, %r14
.endm

.macro RESTORE frame
        addq    $\frame, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbp
        popq    %rbx
.endm

.macro ENTRY name
        .globl  \name
        .hidden \name
        .type   \name, @function
        .p2align 4
\name:
.endm

// Six pushes leave rsp at 8 mod 16; each frame size is 8 mod 16 so that the
// calls below see an aligned stack.

ENTRY img_quad_regs_sse
        SAVE    24
        movaps  %xmm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      movaps  (%r12), %xmm0
        movaps  16(%r12), %xmm1
        addps   (%rsp), %xmm1
        movq    %rbp, %rdi
        call    *%rbx
        movaps  %xmm0, (%r14)
        movaps  %xmm1, 16(%r14)
        movaps  %xmm2, 32(%r14)
        movaps  %xmm3, 48(%r14)
        addq    $32, %r12
        decq    %r13
        jnz     1b
2:      RESTORE 24
        ret
        .size   img_quad_regs_sse, .-img_quad_regs_sse

ENTRY img_quad_regs_avx
        SAVE    24
        vmovaps %xmm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      vmovaps (%r12), %xmm0
        vmovaps 16(%r12), %xmm1
        vaddps  (%rsp), %xmm1, %xmm1
        movq    %rbp, %rdi
        call    *%rbx
        vmovaps %ymm0, (%r14)
        vmovaps %ymm1, 32(%r14)
        addq    $32, %r12
        decq    %r13
        jnz     1b
2:      vzeroupper
        RESTORE 24
        ret
        .size   img_quad_regs_avx, .-img_quad_regs_avx

ENTRY img_quad_body_sse
        SAVE    88
        movaps  %xmm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      movaps  (%r12), %xmm0
        movaps  16(%r12), %xmm1
        addps   (%rsp), %xmm1
        movq    %rbp, %rdi
        leaq    16(%rsp), %rsi
        call    *%rbx
        addq    $32, %r12
        decq    %r13
        jnz     1b
2:      RESTORE 88
        ret
        .size   img_quad_body_sse, .-img_quad_body_sse

ENTRY img_quad_body_avx
        SAVE    88
        vmovaps %xmm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      vmovaps (%r12), %xmm0
        vmovaps 16(%r12), %xmm1
        vaddps  (%rsp), %xmm1, %xmm1
        movq    %rbp, %rdi
        leaq    16(%rsp), %rsi
        call    *%rbx
        addq    $32, %r12
        decq    %r13
        jnz     1b
2:      vzeroupper
        RESTORE 88
        ret
        .size   img_quad_body_avx, .-img_quad_body_avx

// 64 bytes of stack arguments at (rsp), the row y at 64(rsp).
ENTRY img_octet_sse
        SAVE    88
        movaps  %xmm0, 64(%rsp)
        testq   %r13, %r13
        jz      2f
1:      movaps  (%r12), %xmm0
        movaps  %xmm0, (%rsp)
        movaps  16(%r12), %xmm0
        movaps  %xmm0, 16(%rsp)
        movaps  32(%r12), %xmm0
        addps   64(%rsp), %xmm0
        movaps  %xmm0, 32(%rsp)
        movaps  48(%r12), %xmm0
        addps   64(%rsp), %xmm0
        movaps  %xmm0, 48(%rsp)
        movq    %r14, %rdi
        movq    %rbp, %rsi
        call    *%rbx
        addq    $64, %r12
        decq    %r13
        jnz     1b
2:      RESTORE 88
        ret
        .size   img_octet_sse, .-img_octet_sse

// The row y in all eight lanes at (rsp).
ENTRY img_octet_avx
        SAVE    40
        vinsertf128 $1, %xmm0, %ymm0, %ymm0
        vmovups %ymm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      vmovaps (%r12), %ymm0
        vmovaps 32(%r12), %ymm1
        vaddps  (%rsp), %ymm1, %ymm1
        movq    %r14, %rdi
        movq    %rbp, %rsi
        call    *%rbx
        addq    $64, %r12
        decq    %r13
        jnz     1b
2:      vzeroupper
        RESTORE 40
        ret
        .size   img_octet_avx, .-img_octet_avx

ENTRY img_quad3d_regs_sse
        SAVE    24
        movaps  %xmm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      movaps  (%r12), %xmm0
        movaps  16(%r12), %xmm1
        addps   (%rsp), %xmm1
        movaps  32(%r12), %xmm2
        movq    %rbp, %rdi
        call    *%rbx
        movaps  %xmm0, (%r14)
        movaps  %xmm1, 16(%r14)
        movaps  %xmm2, 32(%r14)
        movaps  %xmm3, 48(%r14)
        addq    $48, %r12
        decq    %r13
        jnz     1b
2:      RESTORE 24
        ret
        .size   img_quad3d_regs_sse, .-img_quad3d_regs_sse

ENTRY img_quad3d_regs_avx
        SAVE    24
        vmovaps %xmm0, (%rsp)
        testq   %r13, %r13
        jz      2f
1:      vmovaps (%r12), %xmm0
        vmovaps 16(%r12), %xmm1
        vaddps  (%rsp), %xmm1, %xmm1
        vmovaps 32(%r12), %xmm2
        movq    %rbp, %rdi
        call    *%rbx
        vmovaps %ymm0, (%r14)
        vmovaps %ymm1, 32(%r14)
        addq    $48, %r12
        decq    %r13
        jnz     1b
2:      vzeroupper
        RESTORE 24
        ret
        .size   img_quad3d_regs_avx, .-img_quad3d_regs_avx

        .section .note.GNU-stack, "", @progbits
