// Calls of the four- and eight-sample 2D reads through the assembly caller,
// which is the only way to see their several-register results: xmm0-xmm3
// (SSE3, SSE41) or ymm0-ymm1 with live upper halves (AVX10) for the
// four-sample reads; the hidden result pointer, rax and (SSE builds) stack
// arguments for the eight-sample reads.
#pragma once

#include <string.h>

#include "tests/support/abi_call.h"
#include "tests/support/library.h"
#include "tools/table_check.h"

namespace quadcall {

using host::Build;

struct Quad {
  float v[16];  // texel-major: sample k at 4k; channel-major: channel c at 4c
};
struct alignas(32) Octet {
  float v[32];
};

// A frame with NaN garbage in every vector register and stack word, and a
// distinct poison in every upper half (used on AVX10).
inline AbiFrame garbage_frame(Build b, uint8_t upper = 0x9C) {
  AbiFrame f;
  memset(&f, 0, sizeof f);
  for (int r = 0; r < 16; ++r) {
    for (int i = 0; i < 16; ++i) f.vec[r][i] = uint8_t(0xF0 + r);
    for (int i = 16; i < 32; ++i) f.vec[r][i] = upper;
  }
  for (int i = 0; i < 32; ++i) f.stack[i] = 0x7FC0DEAD7FC0BEEFull;
  for (int i = 0; i < 6; ++i) f.gpr[i] = 0xDEAD000000000000ull + uint64_t(i);
  f.use_ymm = b == Build::AVX10;
  return f;
}

// The sixteen floats of a four-sample read from a recorded frame.
inline Quad quad_results(Build b, const AbiFrame& f) {
  Quad q;
  if (b == Build::AVX10) {
    memcpy(q.v, f.out[0], 32);
    memcpy(q.v + 8, f.out[1], 32);
  } else {
    for (int r = 0; r < 4; ++r) memcpy(q.v + 4 * r, f.out[r], 16);
  }
  return q;
}

// Four-sample read: rdi = d, xmm0 = x, xmm1 = y; the upper halves of ymm0 and
// ymm1 hold `upper` (AVX10). The frame after the call is left in *frame.
inline Quad read4(Build b, host::Slot fn, const img::ImageDescriptor* d, const float x[4],
                  const float y[4], AbiFrame* frame = nullptr, const float* upper_x = nullptr,
                  const float* upper_y = nullptr) {
  AbiFrame f = garbage_frame(b);
  f.gpr[0] = reinterpret_cast<uint64_t>(d);
  memcpy(f.vec[0], x, 16);
  memcpy(f.vec[1], y, 16);
  if (upper_x) memcpy(f.vec[0] + 16, upper_x, 16);
  if (upper_y) memcpy(f.vec[1] + 16, upper_y, 16);
  abi_call(reinterpret_cast<const void*>(fn), &f);
  if (frame) *frame = f;
  return quad_results(b, f);
}

// Four-sample 3D read: rdi = d, xmm0 = x, xmm1 = y, xmm2 = z, on a garbage
// frame (or on *frame where given, whose coordinates are replaced). The frame
// after the call is left in *frame.
inline Quad read4_3d(Build b, host::Slot fn, const img::ImageDescriptor* d, const float x[4],
                     const float y[4], const float z[4], AbiFrame* frame = nullptr) {
  AbiFrame f = frame ? *frame : garbage_frame(b);
  f.gpr[0] = reinterpret_cast<uint64_t>(d);
  memcpy(f.vec[0], x, 16);
  memcpy(f.vec[1], y, 16);
  memcpy(f.vec[2], z, 16);
  abi_call(reinterpret_cast<const void*>(fn), &f);
  if (frame) *frame = f;
  return quad_results(b, f);
}

// Eight-sample read: rdi = result, rsi = d, x[8] and y[8] in ymm0/ymm1
// (AVX10) or as the first 64 bytes of stack arguments (SSE builds).
inline void read8(Build b, host::Slot fn, const img::ImageDescriptor* d, const float x[8],
                  const float y[8], float* result, AbiFrame* frame = nullptr) {
  AbiFrame f = garbage_frame(b);
  f.gpr[0] = reinterpret_cast<uint64_t>(result);
  f.gpr[1] = reinterpret_cast<uint64_t>(d);
  if (b == Build::AVX10) {
    memcpy(f.vec[0], x, 32);
    memcpy(f.vec[1], y, 32);
  } else {
    memcpy(&f.stack[0], x, 32);
    memcpy(&f.stack[4], y, 32);
    f.stack_words = 8;
  }
  abi_call(reinterpret_cast<const void*>(fn), &f);
  if (frame) *frame = f;
}

}  // namespace quadcall
