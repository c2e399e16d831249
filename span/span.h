// Span reads: count samples of a 2D image along a straight line, in whole
// groups of four, stored into the caller's arrays.
//
// Sample k of a span lies at origin + step * t with t the index
// first_index + k held as a float. Group g holds samples 4g to 4g + 3 (lane j
// is sample 4g + j); a span stores G = (count + 3) >> 2 whole groups, so up
// to three samples past count are written. Texel-major output (SampleArray)
// puts sample k at floats 4k to 4k + 3; channel-major output (ChannelPlanes)
// puts channel c of sample k at float k of plane c.
//
// The group wrapper serves every setting without a span body of its own: it
// carries t per lane as a float (float(first_index + lane), then + lane_step
// per group) and hands each group's coordinates to the four-sample body of
// the same setting and layout.
#pragma once

#include "sample2d/read4_nearest.h"
#include "sample2d/read4_linear.h"

namespace IMG_NS {

// Where a span's groups go.
template <bool Transposed>
struct SpanOut;

template <>
struct SpanOut<false> {
  float* samples;
  IMG_INLINE float* at(uint64_t g) const { return samples + 16 * g; }
  IMG_INLINE void store(uint64_t g, const SampleQuad& q) const { store_quad(at(g), q); }
  IMG_INLINE SampleQuad load(uint64_t g) const {
    const float* p = at(g);
    return {{_mm_load_ps(p), _mm_load_ps(p + 4), _mm_load_ps(p + 8), _mm_load_ps(p + 12)}};
  }
  // One colour in every sample of group g.
  IMG_INLINE void fill(uint64_t g, f4 color) const {
    float* p = at(g);
    _mm_store_ps(p, color);
    _mm_store_ps(p + 4, color);
    _mm_store_ps(p + 8, color);
    _mm_store_ps(p + 12, color);
  }
};

template <>
struct SpanOut<true> {
  float* plane[4];
  // Written out: a loop over the planes stays a loop (through a stack copy
  // of the group) at -O2.
  IMG_INLINE void store(uint64_t g, const SampleQuadTransposed& q) const {
    _mm_store_ps(plane[0] + 4 * g, q.v[0]);
    _mm_store_ps(plane[1] + 4 * g, q.v[1]);
    _mm_store_ps(plane[2] + 4 * g, q.v[2]);
    _mm_store_ps(plane[3] + 4 * g, q.v[3]);
  }
  IMG_INLINE SampleQuadTransposed load(uint64_t g) const {
    return {{_mm_load_ps(plane[0] + 4 * g), _mm_load_ps(plane[1] + 4 * g),
             _mm_load_ps(plane[2] + 4 * g), _mm_load_ps(plane[3] + 4 * g)}};
  }
  IMG_INLINE void fill(uint64_t g, f4 color) const {
    _mm_store_ps(plane[0] + 4 * g, broadcast(color, 0));
    _mm_store_ps(plane[1] + 4 * g, broadcast(color, 1));
    _mm_store_ps(plane[2] + 4 * g, broadcast(color, 2));
    _mm_store_ps(plane[3] + 4 * g, broadcast(color, 3));
  }
  IMG_INLINE static f4 broadcast(f4 v, int c) {
    switch (c) {
      case 0: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
      case 1: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
      case 2: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
      default: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
  }
};

// Number of groups: the addition wraps, so counts from 2^64 - 3 up give 0.
IMG_INLINE uint64_t span_groups(uint64_t count) { return (count + 3) >> 2; }

// Lane 0 or 1 of v in every lane.
IMG_INLINE f4 lane0(f4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)); }
IMG_INLINE f4 lane1(f4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }

// float(first_index + lane_index[j]) per lane, the sums wrapping.
IMG_INLINE f4 lane_params(const ImageDescriptor* d, int32_t first_index) {
  return vfloat(_mm_add_epi32(_mm_set1_epi32(first_index), read_const_i(d, img::rc::lane_index)));
}

// The four-sample body of a span setting.
template <unsigned Index, bool Transposed>
IMG_INLINE QuadResult<Transposed> read4_body(const ImageDescriptor* d, CoordQuad c) {
  if constexpr (filter_of(Index) == img::sampler::nearest) {
    return read4_2d_nearest<Index, Transposed>(d, c);
  } else {
    return read4_2d_linear<Index, Transposed>(d, c);
  }
}

// The group wrapper: one four-sample read per group at x0 + dx * t,
// y0 + dy * t (multiply, then add), t carried as a float.
template <unsigned Index, bool Transposed>
IMG_INLINE int span_groups_of_four(const ImageDescriptor* d, f4 origin, f4 step,
                                   int32_t first_index, uint64_t count,
                                   const SpanOut<Transposed>& out) {
  const uint64_t groups = span_groups(count);
  if (groups == 0) return 0;
  const f4 x0 = lane0(origin), y0 = lane1(origin);
  const f4 dx = lane0(step), dy = lane1(step);
  f4 t = lane_params(d, first_index);
  for (uint64_t g = 0; g < groups; ++g) {
    const f4 x = _mm_add_ps(x0, _mm_mul_ps(dx, t));
    const f4 y = _mm_add_ps(y0, _mm_mul_ps(dy, t));
    out.store(g, read4_body<Index, Transposed>(d, CoordQuad{x, y}));
    t = _mm_add_ps(t, read_const(d, img::rc::lane_step));
  }
  return 0;
}

}  // namespace IMG_NS
