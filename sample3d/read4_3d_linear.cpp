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
// Repeat and mirrored repeat bound the reduced coordinate to [0, size]
// before the taps. For every finite coordinate inside the exact range of the
// build's floor and rint it already lies there and nothing changes; NaN,
// infinities and, in the SSE2 build, larger magnitudes would otherwise give
// taps far outside the image. NaN becomes size.
//
// Blends run on pairs of 128-bit vectors joined into one eight-lane value
// (one 256-bit operation in AVX10): samples 0|1 and 2|3 in the texel-major
// layout, channels R|G and B|A in the channel-major one.
#include "frame/built.h"

#if IMG_HAVE_READ4_3D_LINEAR

#include "frame/nearest.h"
#include "sample3d/quad3d.h"

namespace IMG_NS {
namespace {

// Two taps and the weight of the second, per lane, on one axis.
struct Axis {
  i4 first, second;
  f4 w;
};

template <unsigned mode, bool normalized>
IMG_INLINE f4 position(f4 q, f4 s) {
  const f4 zero = _mm_setzero_ps();
  if constexpr (mode == address::edge) {
    if constexpr (normalized) return _mm_mul_ps(s, vmax(vmin(q, splat(1.0f)), zero));
    return vmax(vmin(q, s), zero);
  } else if constexpr (mode == address::repeat) {
    const f4 u = _mm_mul_ps(s, _mm_sub_ps(q, vfloor(q)));
    return vmax(vmin(u, s), zero);
  } else if constexpr (mode == address::mirrored_repeat) {
    const f4 r = vrint(_mm_mul_ps(q, splat(0.5f)));
    const f4 u = _mm_mul_ps(s, vabs(_mm_sub_ps(q, _mm_add_ps(r, r))));
    return vmax(vmin(u, s), zero);
  } else {
    return normalized ? _mm_mul_ps(s, q) : q;
  }
}

template <unsigned mode, bool normalized>
IMG_INLINE Axis axis(f4 q, f4 s, i4 m) {
  const f4 t = _mm_add_ps(position<mode, normalized>(q, s), splat(-0.5f));
  const f4 f = vfloor(t);
  const f4 w = _mm_sub_ps(t, f);
  const i4 p0 = vtrunc(f);  // f is integral
  const i4 p1 = _mm_sub_epi32(p0, as_i(_mm_cmpneq_ps(f, t)));  // unordered: + 1
  const i4 zero = _mm_setzero_si128();
  if constexpr (mode == address::none) {
    return {p0, p1, w};
  } else if constexpr (mode == address::border) {
    // outside_flag: -1 above max_coord; negative taps are outside already.
    return {_mm_or_si128(p0, _mm_cmpgt_epi32(p0, m)), _mm_or_si128(p1, _mm_cmpgt_epi32(p1, m)), w};
  } else if constexpr (mode == address::repeat) {
    const i4 n = _mm_add_epi32(m, splat_i(1));
    const i4 first = _mm_add_epi32(p0, _mm_and_si128(_mm_cmplt_epi32(p0, zero), n));
    i4 second = _mm_add_epi32(p1, _mm_and_si128(_mm_cmplt_epi32(p1, zero), n));
    second = _mm_sub_epi32(second, _mm_and_si128(_mm_cmpgt_epi32(p1, m), n));
    return {first, second, w};
  } else {  // clamp to edge, mirrored repeat
    return {imax(p0, zero), imin(p1, m), w};
  }
}

// One corner of the four lanes, decoded, as two eight-lane halves.
struct Corner {
  f8 a, b;
};

template <unsigned mode, bool Transposed>
IMG_INLINE Corner corner(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  RawQuad raw;
  if constexpr (mode == address::border) {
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

  const Axis x = axis<mode, normalized>(c.x, size_x(d), max_coord<0>(d));
  const Axis y = axis<mode, normalized>(c.y, size_y(d), max_coord<1>(d));
  const Axis z = axis<mode, normalized>(c.z, size_z(d), max_coord<2>(d));

  const Corner t000 = corner<mode, Transposed>(d, x.first, y.first, z.first);
  const Corner t100 = corner<mode, Transposed>(d, x.second, y.first, z.first);
  const Corner t010 = corner<mode, Transposed>(d, x.first, y.second, z.first);
  const Corner t110 = corner<mode, Transposed>(d, x.second, y.second, z.first);
  const Corner t001 = corner<mode, Transposed>(d, x.first, y.first, z.second);
  const Corner t101 = corner<mode, Transposed>(d, x.second, y.first, z.second);
  const Corner t011 = corner<mode, Transposed>(d, x.first, y.second, z.second);
  const Corner t111 = corner<mode, Transposed>(d, x.second, y.second, z.second);

  const Corner wx = weights<Transposed>(x.w);
  const Corner wy = weights<Transposed>(y.w);
  const Corner wz = weights<Transposed>(z.w);
  const Corner y0 = lerp(lerp(t000, t100, wx), lerp(t010, t110, wx), wy);
  const Corner y1 = lerp(lerp(t001, t101, wx), lerp(t011, t111, wx), wy);
  const Corner r = lerp(y0, y1, wz);
  return {{lo_half(r.a), hi_half(r.a), lo_half(r.b), hi_half(r.b)}};
}

}  // namespace

IMG_READ4_3D_ENTRIES(IMG_LINEAR_SETTINGS, read4_3d_linear)

}  // namespace IMG_NS

#endif  // IMG_HAVE_READ4_3D_LINEAR
