// Outputs of the clamp-to-border span bodies and the span helpers they share.
//
// Group g of a span is samples 4g to 4g + 3. Texel-major output (one
// 16-byte R, G, B, A element per sample) puts group g at floats 16g to
// 16g + 15; channel-major output (four planes) puts channel c of the group
// at floats 4g to 4g + 3 of plane c. Every store is a 16-byte aligned store.
//
// This is the narrow interface the bodies are written against; it mirrors
// the span output types of span/ so that the bodies can move onto them.
#pragma once

#include "sample2d/quad.h"

namespace IMG_NS {
namespace border_span {

template <bool Transposed>
struct Out;

template <>
struct Out<false> {
  float* samples;
  IMG_INLINE float* at(uint64_t g) const { return samples + 16 * g; }
  IMG_INLINE void store(uint64_t g, const SampleQuad& q) const { store_quad(at(g), q); }
  IMG_INLINE void zero(uint64_t g) const {
    const f4 z = _mm_setzero_ps();
    store_quad(at(g), SampleQuad{{z, z, z, z}});
  }
  IMG_INLINE void fill(uint64_t g, f4 color) const {
    store_quad(at(g), SampleQuad{{color, color, color, color}});
  }
};

template <>
struct Out<true> {
  float* plane[4];
  IMG_INLINE void store(uint64_t g, const SampleQuadTransposed& q) const {
    for (int c = 0; c < 4; ++c) _mm_store_ps(plane[c] + 4 * g, q.v[c]);
  }
  IMG_INLINE void zero(uint64_t g) const {
    for (int c = 0; c < 4; ++c) _mm_store_ps(plane[c] + 4 * g, _mm_setzero_ps());
  }
  IMG_INLINE void fill(uint64_t g, f4 color) const {
    _mm_store_ps(plane[0] + 4 * g, _mm_shuffle_ps(color, color, _MM_SHUFFLE(0, 0, 0, 0)));
    _mm_store_ps(plane[1] + 4 * g, _mm_shuffle_ps(color, color, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ps(plane[2] + 4 * g, _mm_shuffle_ps(color, color, _MM_SHUFFLE(2, 2, 2, 2)));
    _mm_store_ps(plane[3] + 4 * g, _mm_shuffle_ps(color, color, _MM_SHUFFLE(3, 3, 3, 3)));
  }
};

// Four samples computed texel-major, in the layout of the output.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> in_layout(SampleQuad q) {
  if constexpr (Transposed) {
    _MM_TRANSPOSE4_PS(q.v[0], q.v[1], q.v[2], q.v[3]);
    return SampleQuadTransposed{{q.v[0], q.v[1], q.v[2], q.v[3]}};
  } else {
    return q;
  }
}

// Number of groups: the addition wraps, so counts from 2^64 - 3 up give 0.
IMG_INLINE uint64_t groups_of(uint64_t count) { return (count + 3) >> 2; }

// Lane 0 or 1 of v in every lane.
IMG_INLINE f4 lane0(f4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)); }
IMG_INLINE f4 lane1(f4 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }

// float(first_index + lane_index[j]) per lane, the sums wrapping.
IMG_INLINE f4 first_params(const ImageDescriptor* d, int32_t first_index) {
  return vfloat(_mm_add_epi32(_mm_set1_epi32(first_index), read_const_i(d, img::rc::lane_index)));
}
// The parameters of the next group: + lane_step, read afresh.
IMG_INLINE f4 next_params(const ImageDescriptor* d, f4 t) {
  return _mm_add_ps(t, read_const(d, img::rc::lane_step));
}

// Bit j set where lane j of a comparison holds.
IMG_INLINE int lanes(f4 mask) { return _mm_movemask_ps(mask); }

}  // namespace border_span
}  // namespace IMG_NS
