// Four-sample 3D trilinear reads, both layouts. Per lane and axis the
// position, taps, weight and tap fix-up are those of the single-sample
// trilinear read; every call then loads the eight corners of every lane (32
// loads, none skipped for a zero weight or a collapsed axis), decodes them
// and blends x, then y, then z, seven lerps per channel.
//
// Clamp to border: a tap above max_coord is flagged -1, and a corner whose
// flagged taps are not all non-negative is not loaded (each of the 32 loads
// has its own test) and decodes as the all-zero texel, +0.0.
//
// Taps and weights come from linear_taps (frame/linear.h), whose none, repeat
// and mirrored repeat keep both taps inside the image for every coordinate.
//
// Blends run on pairs of 128-bit vectors joined into one eight-lane value
// (one 256-bit operation in AVX10): samples 0|1 and 2|3 in the texel-major
// layout, channels R|G and B|A in the channel-major one.
#include "frame/linear.h"
#include "frame/nearest.h"  // negative_lanes
#include "sample3d/quad3d.h"

namespace IMG_NS {
namespace {

// One corner of the four lanes, decoded, as two eight-lane halves.
struct Corner {
  f8 a, b;
};

template <unsigned mode, bool Transposed>
IMG_INLINE Corner corner(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  RawQuad raw;
  if constexpr (mode == img::sampler::clamp) {
    raw = border_gather(d, i, j, k, negative_lanes(_mm_or_si128(_mm_or_si128(i, j), k)));
  } else {
    raw = gather(d, i, j, k);
  }
  const QuadResult<Transposed> q = decode_quad<Transposed>(d, raw);
  return {join(q.v[0], q.v[1]), join(q.v[2], q.v[3])};
}

// The weights of one axis laid out like a Corner.
template <bool Transposed>
IMG_INLINE Corner weights(f4 w) {
  if constexpr (Transposed) {
    const f8 both = join(w, w);
    return {both, both};
  } else {
    return {join(_mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0)),
                 _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1))),
            join(_mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)),
                 _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 3, 3)))};
  }
}

// a + w * (b - a): subtract, multiply, add.
IMG_INLINE f8 lerp8(f8 a, f8 b, f8 w) { return add8(a, mul8(w, sub8(b, a))); }
IMG_INLINE Corner lerp(const Corner& a, const Corner& b, const Corner& w) {
  return {lerp8(a.a, b.a, w.a), lerp8(a.b, b.b, w.b)};
}

template <unsigned Index, bool Transposed>
IMG_INLINE QuadResult<Transposed> read4_3d_linear(const ImageDescriptor* d, CoordQuad3D c) {
  static_assert(filter_of(Index) == img::sampler::linear, "linear settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);

  using linear::linear_taps;
  const linear::Taps x = linear_taps<mode, normalized>(c.x, size_x(d), max_coord<0>(d));
  const linear::Taps y = linear_taps<mode, normalized>(c.y, size_y(d), max_coord<1>(d));
  const linear::Taps z = linear_taps<mode, normalized>(c.z, size_z(d), max_coord<2>(d));

  const Corner t000 = corner<mode, Transposed>(d, x.i0, y.i0, z.i0);
  const Corner t100 = corner<mode, Transposed>(d, x.i1, y.i0, z.i0);
  const Corner t010 = corner<mode, Transposed>(d, x.i0, y.i1, z.i0);
  const Corner t110 = corner<mode, Transposed>(d, x.i1, y.i1, z.i0);
  const Corner t001 = corner<mode, Transposed>(d, x.i0, y.i0, z.i1);
  const Corner t101 = corner<mode, Transposed>(d, x.i1, y.i0, z.i1);
  const Corner t011 = corner<mode, Transposed>(d, x.i0, y.i1, z.i1);
  const Corner t111 = corner<mode, Transposed>(d, x.i1, y.i1, z.i1);

  const Corner wx = weights<Transposed>(x.w);
  const Corner wy = weights<Transposed>(y.w);
  const Corner wz = weights<Transposed>(z.w);
  const Corner y0 = lerp(lerp(t000, t100, wx), lerp(t010, t110, wx), wy);
  const Corner y1 = lerp(lerp(t001, t101, wx), lerp(t011, t111, wx), wy);
  const Corner r = lerp(y0, y1, wz);
  return {{lo_half(r.a), hi_half(r.a), lo_half(r.b), hi_half(r.b)}};
}

}  // namespace

IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ4_3D, read4_3d_ff, read4_3d_linear)

}  // namespace IMG_NS

