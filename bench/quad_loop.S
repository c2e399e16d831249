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
//
// Every loop is LOOP_HEAD, the body of one call, LOOP_TAIL; isa is sse or
// avx (VEX encoded, the upper state cleared at the end).

// Opens loop \name: saves, stores the row y at \yslot(%rsp) (xmm0; with
// lanes=8 broadcast to ymm0), skips the loop when there are no calls. The
// loop starts a 64-byte line of code, so that its body takes one line
// wherever the linker puts the function.
.macro LOOP_HEAD name, frame, isa, yslot=0, lanes=4
ENTRY \name
        SAVE    \frame
.ifc \isa, avx
.if \lanes == 8
        vinsertf128 $1, %xmm0, %ymm0, %ymm0
        vmovups %ymm0, \yslot(%rsp)
.else
        vmovaps %xmm0, \yslot(%rsp)
.endif
.else
        movaps  %xmm0, \yslot(%rsp)
.endif
        testq   %r13, %r13
        jz      2f
        .p2align 6
1:
.endm

// Steps to the next record of \stride bytes, closes the loop and the function.
.macro LOOP_TAIL name, frame, isa, stride
        addq    $\stride, %r12
        decq    %r13
        jnz     1b
2:
.ifc \isa, avx
        vzeroupper
.endif
        RESTORE \frame
        ret
        .size   \name, .-\name
.endm

// The coordinates of a four-sample call: xmm0 = x, xmm1 = y + row y and,
// with z=1, xmm2 = z.
.macro LOAD_QUAD isa, z=0
.ifc \isa, avx
        vmovaps (%r12), %xmm0
        vmovaps 16(%r12), %xmm1
        vaddps  (%rsp), %xmm1, %xmm1
.if \z
        vmovaps 32(%r12), %xmm2
.endif
.else
        movaps  (%r12), %xmm0
        movaps  16(%r12), %xmm1
        addps   (%rsp), %xmm1
.if \z
        movaps  32(%r12), %xmm2
.endif
.endif
.endm

// A four-sample entry, the results in registers stored to r14; records of
// \stride bytes, with z=1 holding z as well.
.macro QUAD_REGS name, isa, stride, z
LOOP_HEAD \name, 24, \isa
        LOAD_QUAD \isa, \z
        movq    %rbp, %rdi
        call    *%rbx
.ifc \isa, avx
        vmovaps %ymm0, (%r14)
        vmovaps %ymm1, 32(%r14)
.else
        movaps  %xmm0, (%r14)
        movaps  %xmm1, 16(%r14)
        movaps  %xmm2, 32(%r14)
        movaps  %xmm3, 48(%r14)
.endif
LOOP_TAIL \name, 24, \isa, \stride
.endm

QUAD_REGS img_quad_regs_sse, sse, 32, 0
QUAD_REGS img_quad_regs_avx, avx, 32, 0

// 64 bytes of stack arguments at (rsp), the row y at 64(rsp).
LOOP_HEAD img_octet_sse, 88, sse, 64
.irp off, 0, 16
        movaps  \off(%r12), %xmm0
        movaps  %xmm0, \off(%rsp)
.endr
.irp off, 32, 48
        movaps  \off(%r12), %xmm0
        addps   64(%rsp), %xmm0
        movaps  %xmm0, \off(%rsp)
.endr
        movq    %r14, %rdi
        movq    %rbp, %rsi
        call    *%rbx
LOOP_TAIL img_octet_sse, 88, sse, 64

// The row y in all eight lanes at (rsp).
LOOP_HEAD img_octet_avx, 40, avx, lanes=8
        vmovaps (%r12), %ymm0
        vmovaps 32(%r12), %ymm1
        vaddps  (%rsp), %ymm1, %ymm1
        movq    %r14, %rdi
        movq    %rbp, %rsi
        call    *%rbx
LOOP_TAIL img_octet_avx, 40, avx, 64

QUAD_REGS img_quad3d_regs_sse, sse, 48, 1
QUAD_REGS img_quad3d_regs_avx, avx, 48, 1

        .section .note.GNU-stack, "", @progbits
