// The span reads as their tests call them: the entry types of both layouts,
// the slot of a setting, a span's arguments and its canary word.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "tests/support/library.h"

namespace spancall {

using host::Build;
using img::ImageDescriptor;

// Fills the output past the last group; a span read must leave it alone.
inline constexpr uint32_t kCanary = 0x7FBADBADu;

using PlainSpan = int (*)(const ImageDescriptor*, __m128, __m128, int32_t, uint64_t, float*);
using PlanesSpan = int (*)(const ImageDescriptor*, __m128, __m128, int32_t, uint64_t, float*,
                           float*, float*, float*);

// Origin, step, first sample and count of one call.
struct Span {
  float x0, y0, dx, dy;
  int32_t first;
  uint64_t count;
};

// Whole groups of four samples a span of count samples stores.
inline uint64_t groups_of(uint64_t count) { return (count + 3) >> 2; }

}  // namespace spancall
