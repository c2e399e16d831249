// Scalar reference of the integer colour writes and of the integer-coordinate
// address rule, lane by lane from the rules; shares no code with the library.
#pragma once

#include <stdint.h>

namespace ref {

// Signed saturation of a 32-bit channel to 16 bits.
inline int16_t sat16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Unsigned colour channel to the stored channel with the bias pair
// (uint_bias32, uint_bias16): negative as int32 becomes 0, minus bias32
// (wrapping), saturated, plus bias16 (wrapping).
inline int16_t encode_uint(uint32_t u, int32_t bias32, int16_t bias16) {
  int32_t t = u < 0x80000000u ? int32_t(u) : 0;
  t = int32_t(uint32_t(t) - uint32_t(bias32));
  return int16_t(uint16_t(uint16_t(sat16(t)) + uint16_t(bias16)));
}

// Integer-coordinate address modes.
enum class IntMode { none = 0, border = 1, edge = 2 };

// One lane of integer_index: the index to read, or false for a border
// sample (clamp only).
inline bool integer_index(IntMode m, int32_t c, int32_t max, int32_t* index) {
  switch (m) {
    case IntMode::none: *index = c; return true;
    case IntMode::border: *index = c; return c >= 0 && c <= max;
    case IntMode::edge: *index = c < max ? c : max; if (*index < 0) *index = 0; return true;
  }
  return false;
}

// The layer of a 2D array under every mode: bounded to [0, max].
inline int32_t integer_layer(int32_t c, int32_t max) {
  int32_t l = c < max ? c : max;
  return l < 0 ? 0 : l;
}

}  // namespace ref
