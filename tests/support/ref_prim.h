// Scalar reference of the arithmetic and the texel codec, written lane by
// lane from the rules and sharing no code with the library. The oracle for
// bit-exact comparisons.
#pragma once

#include <stdint.h>
#include <string.h>

#include <cmath>

namespace ref {

inline uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
inline float from_bits(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// min(a, b) = a < b ? a : b; max(a, b) = a > b ? a : b (b on NaN or equality).
inline float fmin_(float a, float b) { return a < b ? a : b; }
inline float fmax_(float a, float b) { return a > b ? a : b; }

constexpr int32_t kIndefinite = INT32_MIN;

// Truncating conversion: NaN and out-of-range give -2^31.
inline int32_t trunc_i(float v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return kIndefinite;
  return int32_t(v);  // in range: truncation toward zero
}
// Rounding conversion, ties to even.
inline int32_t round_i(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return kIndefinite;
  return int32_t(std::nearbyint(v));
}

// Exact floor and rint (what the round instruction gives).
inline float floor_exact(float v) { return std::floor(v); }
inline float rint_exact(float v) { return std::nearbyint(v); }

// The SSE2 sequences: floor is trunc, float, then one step down where the
// truncation went up; rint is float(round). Both are exact only within
// (-2^31, 2^31), and differ for infinities and NaN.
inline float emulated_floor(float v) {
  int32_t t = trunc_i(v);
  if (v < float(t)) t = int32_t(uint32_t(t) - 1u);
  return float(t);
}
inline float emulated_rint(float v) { return float(round_i(v)); }

// floor and rint of the build: the SSE2 sequences with sse2 set (the SSE3
// build), the exact ones otherwise.
inline float floor_b(float v, bool sse2) { return sse2 ? emulated_floor(v) : floor_exact(v); }
inline float rint_b(float v, bool sse2) { return sse2 ? emulated_rint(v) : rint_exact(v); }

// Channel value to float: max(float(c) * scale, -1.0).
constexpr float kScale = 1.0f / 32767.0f;  // 0x38000100
inline float decode(int16_t c) { return fmax_(float(c) * kScale, -1.0f); }

// Float colour channel to a stored channel.
inline int16_t encode(float v) {
  float m = fmin_(v, 1.0f);
  m = fmax_(m, -1.0f);
  int32_t i = round_i(m * 32767.0f);
  if (i < -32768) i = -32768;
  if (i > 32767) i = 32767;
  return int16_t(i);
}

struct Color {
  float c[4];
};
struct ColorI {
  int32_t c[4];
};

inline Color decode_texel(const unsigned char* p) {
  int16_t ch[4];
  memcpy(ch, p, 8);
  return {{decode(ch[0]), decode(ch[1]), decode(ch[2]), decode(ch[3])}};
}

// Bitwise equality of colours (NaN payloads and signed zeros included).
inline bool same_bits(const float* a, const float* b, int n = 4) {
  return n == 0 || memcmp(a, b, size_t(n) * 4) == 0;  // empty vectors may hold null
}

}  // namespace ref
