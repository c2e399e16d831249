// The span reads as their tests call them: the entry types of both layouts,
// a span's arguments, and one call of either layout into outputs guarded by
// canaries.
#pragma once

#include <immintrin.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <vector>

#include "tests/support/guarded_image.h"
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

// The positions x0 + dx t, y0 + dy t of every stored sample, group by group,
// with t as the general loops carry it: float(first + lane) in the first
// group, then + 4.0 a group (beyond 2^24 not float(first + 4g + lane)).
struct Position {
  float x, y;
};
inline std::vector<Position> carried_positions(const Span& s) {
  std::vector<Position> p;
  float t[4];
  for (int j = 0; j < 4; ++j) t[j] = float(int32_t(uint32_t(s.first) + uint32_t(j)));
  for (uint64_t g = 0; g < groups_of(s.count); ++g)
    for (int j = 0; j < 4; ++j) {
      const float px = s.dx * t[j], py = s.dy * t[j];
      p.push_back({s.x0 + px, s.y0 + py});
      t[j] = t[j] + 4.0f;
    }
  return p;
}

// An output of `used` floats followed by canaries for 16 more samples (16
// floats of a plane, 64 of a texel-major output). It is 16-byte aligned and
// never 32-byte aligned, as much as the contract grants.
struct Buffer {
  float* base = nullptr;
  float* p = nullptr;
  size_t used = 0, room = 0;
  Buffer(size_t n, bool texel_major) : used(n), room(n + (texel_major ? 64 : 16)) {
    // aligned_alloc takes a size that is a multiple of the alignment.
    base = static_cast<float*>(aligned_alloc(64, (room * 4 + 64 + 63) / 64 * 64));
    p = base + 4;
    for (size_t i = 0; i < room; ++i) memcpy(p + i, &kCanary, 4);
  }
  ~Buffer() { free(base); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  bool canaries_intact() const {
    for (size_t i = used; i < room; ++i)
      if (memcmp(p + i, &kCanary, 4)) return false;
    return true;
  }
};

// Lanes 2 and 3 of origin and step (origin 2, origin 3, step 2, step 3): no
// span arguments, whatever they hold.
using Unused = std::array<float, 4>;

// One call: its return value, whether it touched an inaccessible page (the
// call is abandoned), whether everything past the whole groups was left
// alone, and the stored samples texel-major (sample k at 4k) from either
// layout.
struct Result {
  int ret = -1;
  bool faulted = false;
  bool canaries_ok = true;
  std::vector<float> v;
};

inline Result call(Build b, bool transposed, unsigned index, const ImageDescriptor* d,
                   const Span& s, const Unused& unused) {
  const size_t n = size_t(4 * groups_of(s.count));  // samples stored
  const __m128 origin = _mm_setr_ps(s.x0, s.y0, unused[0], unused[1]);
  const __m128 step = _mm_setr_ps(s.dx, s.dy, unused[2], unused[3]);
  const host::Slot fn = testlib::member(b, transposed, testlib::kSpan2d, index);
  Result r;
  r.v.resize(4 * n);
  if (!transposed) {
    Buffer out(4 * n, true);
    r.faulted = testlib::faults([&] {
      r.ret = reinterpret_cast<PlainSpan>(fn)(d, origin, step, s.first, s.count, out.p);
    });
    r.canaries_ok = out.canaries_intact();
    if (n) memcpy(r.v.data(), out.p, 16 * n);  // r.v.data() is null when n is 0
  } else {
    Buffer c0(n, false), c1(n, false), c2(n, false), c3(n, false);
    const Buffer* planes[4] = {&c0, &c1, &c2, &c3};
    r.faulted = testlib::faults([&] {
      r.ret = reinterpret_cast<PlanesSpan>(fn)(d, origin, step, s.first, s.count, c0.p, c1.p,
                                               c2.p, c3.p);
    });
    for (int c = 0; c < 4; ++c) {
      r.canaries_ok = r.canaries_ok && planes[c]->canaries_intact();
      for (size_t k = 0; k < n; ++k) r.v[4 * k + size_t(c)] = planes[c]->p[k];
    }
  }
  return r;
}

}  // namespace spancall
