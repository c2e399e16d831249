// An independent caller in assembly (abi_call.S): loads the argument
// registers and stack arguments from a frame, poisons the callee-saved
// registers and the upper halves of the vector registers, calls an entry
// point and records every result register, MXCSR and which callee-saved
// registers survived. Entry-point register-interface tests go through it.
#pragma once

#include <stdint.h>
#include <string.h>

extern "C" {

struct alignas(64) AbiFrame {
  // ---- inputs ----
  uint64_t gpr[6];           // rdi, rsi, rdx, rcx, r8, r9
  alignas(32) uint8_t vec[16][32];  // ymm0-15 on entry (with use_ymm), else xmm0-15 (low 16 bytes)
  uint64_t stack[32];        // stack arguments, stack[0] at the callee's 8(%rsp)
  uint64_t stack_words;      // how many stack[] words are passed (even number kept 16-aligned)
  uint64_t use_ymm;          // 1: load and record full ymm registers (AVX machines only)
  // ---- outputs ----
  uint64_t rax, rdx;
  alignas(32) uint8_t out[16][32];  // ymm0-15 (or xmm0-15) after the call
  uint64_t stack_after[32];  // the stack argument area after the call
  uint32_t mxcsr;            // MXCSR after the call
  uint32_t saved_ok;         // bit per callee-saved register that survived:
                             // 0 rbx, 1 rbp, 2 r12, 3 r13, 4 r14, 5 r15, 6 rsp
};

// Calls fn with the registers and stack described by f and records results.
void abi_call(const void* fn, AbiFrame* f);

}  // extern "C"

constexpr uint32_t kAllCalleeSaved = 0x7F;

// Helpers for filling and reading a frame.
inline void abi_set_vec(AbiFrame& f, int reg, const void* bytes, size_t n) {
  memcpy(f.vec[reg], bytes, n);
}
inline void abi_get_out(const AbiFrame& f, int reg, void* bytes, size_t n) {
  memcpy(bytes, f.out[reg], n);
}
// True when the upper 128 bits of out[reg] are zero.
inline bool abi_upper_zero(const AbiFrame& f, int reg) {
  for (int i = 16; i < 32; ++i)
    if (f.out[reg][i]) return false;
  return true;
}
