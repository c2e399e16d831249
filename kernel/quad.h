// The values the four- and eight-sample reads and the span reads carry: the
// coordinates of four samples, their results in both layouts, the eight-lane
// halves the blends work on, raw texels, and the one blend (lerp) on four
// lanes, eight lanes and whole results, with the weights each layout needs.
#pragma once

#include <type_traits>

#include "kernel/lanes.h"

namespace IMG_NS {

// The coordinates of four samples, one vector per axis; lane k is sample k.
struct CoordQuad {
  f4 x, y;
};
struct CoordQuad3D {
  f4 x, y, z;
};

// Texel-major result: v[k] holds R, G, B, A of sample k.
struct SampleQuad {
  f4 v[4];
};
// Channel-major result: v[c] holds channel c (R, G, B, A) of samples 0-3.
struct SampleQuadTransposed {
  f4 v[4];
};
template <bool Transposed>
using QuadResult = std::conditional_t<Transposed, SampleQuadTransposed, SampleQuad>;

// A result as two eight-lane halves, h[0] = v[0] | v[1] and h[1] = v[2] |
// v[3]: in AVX10 the result registers ymm0 and ymm1 themselves. The bilinear
// bodies blend in this form, two samples (or channels) per operation.
template <bool Transposed>
struct WideQuad {
  f8 h[2];
};
IMG_INLINE WideQuad<false> widen(const SampleQuad& q) {
  return {{join(q.v[0], q.v[1]), join(q.v[2], q.v[3])}};
}
IMG_INLINE WideQuad<true> widen(const SampleQuadTransposed& q) {
  return {{join(q.v[0], q.v[1]), join(q.v[2], q.v[3])}};
}
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> narrow(const WideQuad<Transposed>& q) {
  return {{lo_half(q.h[0]), hi_half(q.h[0]), lo_half(q.h[1]), hi_half(q.h[1])}};
}

// Raw texels of four lanes as two texel pairs: lo holds lane 0 in bytes 0-7
// and lane 1 in bytes 8-15, hi lanes 2 and 3 likewise.
struct RawQuad {
  i4 lo, hi;
};

// Stores a result at out (16-byte aligned, 64 bytes).
template <class Quad>
IMG_INLINE void store_quad(float* out, const Quad& q) {
  _mm_store_ps(out, q.v[0]);
  _mm_store_ps(out + 4, q.v[1]);
  _mm_store_ps(out + 8, q.v[2]);
  _mm_store_ps(out + 12, q.v[3]);
}
// The halves of a WideQuad at out, as 16-byte stores (the four-sample
// adapter reloads 16-byte halves).
template <bool Transposed>
IMG_INLINE void store_quad(float* out, const WideQuad<Transposed>& q) {
  store_quad(out, narrow(q));
}

// ---- The blend --------------------------------------------------------------

// lerp(a, b, w) = a + w * (b - a): subtract, multiply, add, no fusion, on
// four or eight lanes, on every vector of a result.
IMG_INLINE f4 lerp(f4 a, f4 b, f4 w) { return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a))); }
IMG_INLINE f8 lerp(f8 a, f8 b, f8 w) { return add8(a, mul8(w, sub8(b, a))); }

template <class Quad>
IMG_INLINE Quad lerp_vectors(const Quad& a, const Quad& b, const Quad& w) {
  return {{lerp(a.v[0], b.v[0], w.v[0]), lerp(a.v[1], b.v[1], w.v[1]),
           lerp(a.v[2], b.v[2], w.v[2]), lerp(a.v[3], b.v[3], w.v[3])}};
}
IMG_INLINE SampleQuad lerp(const SampleQuad& a, const SampleQuad& b, const SampleQuad& w) {
  return lerp_vectors(a, b, w);
}
IMG_INLINE SampleQuadTransposed lerp(const SampleQuadTransposed& a, const SampleQuadTransposed& b,
                                     const SampleQuadTransposed& w) {
  return lerp_vectors(a, b, w);
}
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> lerp(const WideQuad<Transposed>& a, const WideQuad<Transposed>& b,
                                     const WideQuad<Transposed>& w) {
  return {{lerp(a.h[0], b.h[0], w.h[0]), lerp(a.h[1], b.h[1], w.h[1])}};
}

// Lane weights as the layout needs them: texel-major vector k takes lane k's
// weight in all four channel positions, channel-major vectors take w as is.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> weights(f4 w) {
  if constexpr (Transposed) {
    return {{w, w, w, w}};
  } else {
    return {{broadcast<0>(w), broadcast<1>(w), broadcast<2>(w), broadcast<3>(w)}};
  }
}
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> wide_weights(f4 w) {
  if constexpr (Transposed) {
    const f8 ww = join(w, w);
    return {{ww, ww}};
  } else {
    return {{spread01(w), spread23(w)}};
  }
}

}  // namespace IMG_NS
