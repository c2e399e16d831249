// Linear filtering rules shared by every linear read: coordinate to two taps
// and a weight per axis (linear_taps), their adjustment to the address mode
// (tap_fixup, with outside_flag for clamp to border), the collapse test, the
// step from a first to a second tap, and the single-sample blends of rows
// and planes (with the one lerp and the Decoder of kernel/).
//
// All lanes are computed together, one axis per lane (x, y, z); callers use
// the lanes of their axes and discard the rest. Every build runs the same
// operations; only floor and round differ, inside frame/prim.h.
#pragma once

#include "frame/settings.h"
#include "kernel/values.h"

namespace IMG_NS {
namespace linear {

// Taps of all lanes after the fixup: i0 the first, i1 the second tap, w the
// weight of the second tap.
struct Taps {
  i4 i0;
  i4 i1;
  f4 w;
};

// Mode-adjusted coordinate u of coordinate q on an axis of size s.
//  none, border: q * s (normalized) or q.
//  edge:         max(min(q, 1.0), 0.0) * s, or max(min(q, s), 0.0).
//  repeat:       (q - floor(q)) * s, bounded to [0, s].
//  mirrored:     |q - (r + r)| * s with r = rint(q * 0.5), bounded to s.
// The bounds of the two repeat modes change nothing for any coordinate whose
// u already lies in [0, s] (every finite coordinate within the exact range of
// floor and rint); for NaN, infinities and, in the SSE3 build, coordinates
// beyond that range they keep both taps inside the image.
template <unsigned M, bool normalized>
IMG_INLINE f4 adjusted(f4 q, f4 s) {
  static_assert(M <= img::sampler::clamp_mirrored_repeat, "unknown address mode");
  static_assert(normalized || M < img::sampler::clamp_repeat,
                "repeat modes need normalized coords");
  const f4 zero = _mm_setzero_ps();
  if constexpr (M == img::sampler::clamp_none || M == img::sampler::clamp) {
    return normalized ? _mm_mul_ps(q, s) : q;
  } else if constexpr (M == img::sampler::clamp_edge) {
    if constexpr (normalized) {
      f4 c = vmin(q, const_lanes<0x3f800000u>());  // 1.0
      c = vmax(c, zero);
      return _mm_mul_ps(c, s);
    } else {
      f4 u = vmin(q, s);
      return vmax(u, zero);
    }
  } else if constexpr (M == img::sampler::clamp_repeat) {
    f4 u = _mm_mul_ps(_mm_sub_ps(q, vfloor(q)), s);
    return vmax(vmin(u, s), zero);  // NaN gives s
  } else {
    f4 r = vrint(_mm_mul_ps(q, splat(0.5f)));
    f4 u = _mm_mul_ps(vabs(_mm_sub_ps(q, _mm_add_ps(r, r))), s);
    return vmin(u, s);  // NaN gives s; |.| keeps u >= 0
  }
}

// outside_flag: a tap beyond max becomes -1. A tap is outside exactly when it
// is negative afterwards (below 0 from the start, flagged, or the -2^31 of a
// NaN or infinite coordinate).
IMG_INLINE i4 outside_flag(i4 tap, i4 max) {
  return _mm_or_si128(tap, _mm_cmpgt_epi32(tap, max));
}

// tap_fixup by address mode; max is the largest valid index of each lane.
template <unsigned M>
IMG_INLINE void tap_fixup(Taps& t, i4 max) {
  if constexpr (M == img::sampler::clamp) {
    t.i0 = outside_flag(t.i0, max);
    t.i1 = outside_flag(t.i1, max);
  } else if constexpr (M == img::sampler::clamp_edge ||
                       M == img::sampler::clamp_mirrored_repeat) {
    // u <= s keeps t <= s - 0.5, so i1 is at most s = max + 1; i0, the
    // truncation of t >= -0.5, is never negative (linear_taps).
    t.i1 = imin_next(t.i1, max);
  } else if constexpr (M == img::sampler::clamp_repeat) {
    const i4 n = _mm_add_epi32(max, _mm_set1_epi32(1));
    t.i0 = _mm_add_epi32(t.i0, _mm_and_si128(n, _mm_cmpgt_epi32(_mm_setzero_si128(), t.i0)));
    t.i1 = _mm_sub_epi32(t.i1, _mm_and_si128(n, _mm_cmpgt_epi32(t.i1, max)));
  }
}

// The modes whose taps come from the truncation of t (linear_taps).
template <unsigned M>
constexpr bool truncated_taps = M == img::sampler::clamp_none ||
                                M == img::sampler::clamp_edge ||
                                M == img::sampler::clamp_mirrored_repeat;

// linear_taps and tap_fixup of coordinate q on axes of size s and largest
// index max (max is not used by clamp_none).
//  t = u + (-0.5); f = floor(t); w = t - f; i0 = round(f) (exact, -2^31 for
//  NaN, infinities and values beyond int32); i1 = i0 + 1 where f != t (NaN
//  included), else i0.
// None bounds u above by s + (-0.5) (exact for sizes up to 2^23; NaN meets
// the bound) and t below by 0.0, so t lies in [0, s - 1]: every t already in
// that range (the coordinates a none read is for) keeps its taps and weight,
// and any other t gets the one tap of the nearer edge, as clamp to edge gives
// it (NaN and +infinity the last texel).
template <unsigned M, bool normalized>
IMG_INLINE Taps linear_taps(f4 q, f4 s, i4 max) {
  const f4 half = const_lanes<0xbf000000u>();  // -0.5
  f4 u = adjusted<M, normalized>(q, s);
  if constexpr (M == img::sampler::clamp_none) u = vmin(u, _mm_add_ps(s, half));
  f4 t = _mm_add_ps(u, half);
  if constexpr (M == img::sampler::clamp_none) t = vmax(t, _mm_setzero_ps());
  // None, clamp to edge and mirrored repeat keep t in [-0.5, s - 0.5] (no
  // NaN), where the taps and weight come from the truncation of t, with no
  // rounding:
  //  - i0 = trunc(t) is the first tap after the fixup: round(f) for t >= 0,
  //    and 0, as max(round(f), 0) is, for t in [-0.5, 0);
  //  - for t >= 0, float(i0) is f (exact: t < 2^23), so w = t - float(i0)
  //    and i1 = i0 + 1 where float(i0) < t, else i0, are the weight and
  //    round(ceil(t)) before the fixup;
  //  - for t in [-0.5, 0) i1 is 0 as round(ceil(t)) is, and the axis is
  //    collapsed in that lane (both taps 0), so its weight, t rather than
  //    t + 1, changes nothing: a collapsed axis is not blended, and where a
  //    four-lane blend takes the lane along, it blends two equal values, a
  //    + w * (a - a), which is a for every finite w (a is never -0.0: no
  //    decode or blend yields it).
  if constexpr (truncated_taps<M>) {
    Taps r;
    r.i0 = vtrunc(t);
    const f4 f = vfloat(r.i0);
    r.w = _mm_sub_ps(t, f);
    r.i1 = _mm_sub_epi32(r.i0, as_i(_mm_cmplt_ps(f, t)));
    tap_fixup<M>(r, max);
    return r;
  }
  // Repeat bounds t from below (NaN included): t >= -0.5, so the SSE2 floor
  // cannot wrap.
  constexpr bool bounded = M == img::sampler::clamp_repeat;
  const FloorIndex fi = floor_index<bounded>(t);
  const f4 f = fi.f;
  Taps r;
  r.w = _mm_sub_ps(t, f);
  r.i0 = fi.i;
  // Repeat has no NaN in t: i1 is round(ceil(t)) there.
  if constexpr (bounded)
    r.i1 = ceil_index(t, fi);
  else
    r.i1 = _mm_sub_epi32(r.i0, as_i(_mm_cmpneq_ps(f, t)));
  tap_fixup<M>(r, max);
  return r;
}

// collapsed_axis: bit k set where lane k has equal taps after the fixup. A
// collapsed axis reads its first tap only and is not blended.
IMG_INLINE int collapsed_axes(const Taps& t) {
  return _mm_movemask_ps(as_f(_mm_cmpeq_epi32(t.i0, t.i1)));
}

// collapsed_axes of lanes 0 and 1 (bit 0 x, bit 1 y) for the single-sample
// 2D reads, from lane values taken out of the vectors: ij0 the first taps
// (which the address needs anyway), max the descriptor's max_coord. Where the
// taps come from truncation, an axis is collapsed exactly where its weight is
// not above zero (float(i0) < t fails: t integral, or t in [-0.5, 0), where
// w = t), and under edge and mirrored repeat also where i0 is the largest
// index, which the fixup bounds i1 = i0 + 1 back to. The weight is never NaN
// there, so w <= 0 is its bits as a signed integer being <= 0 (+0.0 and every
// negative weight). The same bits as collapsed_axes, with integer compares in
// place of the lane-wise compare, bound and mask: the vector operations of a
// call all wait on its one chain, and the fewer they are, the more calls the
// core overlaps. (The trilinear reads, whose calls barely overlap, gain
// nothing by it.) Other modes take collapsed_axes.
template <unsigned M>
IMG_INLINE int collapsed_xy(const Taps& t, LanePair ij0, const int32_t* max) {
  if constexpr (!truncated_taps<M>) {
    return collapsed_axes(t) & 3;
  } else {
    const int64_t w = _mm_cvtsi128_si64(as_i(t.w));
    bool xc = int32_t(w) <= 0, yc = (w >> 32) <= 0;
    if constexpr (M != img::sampler::clamp_none) {
      xc |= ij0.lo == max[0];
      yc |= ij0.hi == max[1];
    }
    return int(xc) | int(yc) << 1;
  }
}

// Whether collapsed_xy is nonzero, for the single-sample 2D reads' one test
// of the usual sample, from the same lane values: lanes 0 and 1 of the
// first taps (ij0) and of the weight, each pair taken as one word. Where
// the taps come from truncation, i0 lies in [0, max] on each axis
// (linear_taps), so max - ij0 subtracts the two lanes with no borrow
// between them, and an axis is collapsed where its lane of that difference
// is 0 or its weight's bits are <= 0 (collapsed_xy). A lane
// v has v - 1 negative exactly there (no lane is -2^31: the difference is at
// most 2^23 and the weight is never -0.0); a borrow from lane 0 into lane 1
// comes only from a lane 0 of 0, which is collapsed already. So one word
// subtraction per pair and one test of the two sign bits give the answer
// with no flag per axis.
template <unsigned M>
IMG_INLINE bool any_collapsed_xy(const Taps& t, const int32_t* max) {
  if constexpr (!truncated_taps<M>) {
    return collapsed_axes(t) & 3;
  } else {
    constexpr uint64_t ones = 0x0000000100000001u, signs = 0x8000000080000000u;
    uint64_t v = uint64_t(_mm_cvtsi128_si64(as_i(t.w))) - ones;
    if constexpr (M != img::sampler::clamp_none) {
      uint64_t m;
      __builtin_memcpy(&m, max, sizeof m);
      v |= m - lane_q<0>(t.i0) - ones;
    }
    return (v & signs) != 0;
  }
}

// Bit k set where a tap of lane k is outside (negative) under clamp to border.
IMG_INLINE int outside_axes(const Taps& t) {
  return _mm_movemask_ps(as_f(_mm_or_si128(t.i0, t.i1)));
}

// wrap_step: the byte step from the first tap's address to the second's on
// an axis of the given stride: stride for i1 = i0 + 1, -max * stride where the
// second tap wrapped to 0 (i1 - i0 is 1 or -max).
IMG_INLINE uint64_t wrap_step(int32_t i0, int32_t i1, int64_t stride) {
  return scaled(i1 - i0, stride);
}

IMG_INLINE const unsigned char* advance(const unsigned char* p, uint64_t bytes) {
  return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(p) + bytes);
}

// The first corner of a sample: column i (sign-extended) of the row at byte
// offset row_offset from base. The column's address is formed apart, while
// the row offset waits on its multiply, so that one add follows the multiply
// on the way to the loads (the compiler would otherwise add the column after
// the multiply too).
IMG_INLINE const unsigned char* corner_address(const unsigned char* base, int64_t i,
                                               uint64_t row_offset) {
  const unsigned char* column = advance(base, scaled(i, 8));
  __asm__("" : "+r"(column));
  return advance(column, row_offset);
}

// One row of a bilinear sample whose taps are all inside: the corner at p,
// and unless x is collapsed the corner at p + xstep, blended with wx. Two
// neighbouring corners come in with one 16-byte load.
IMG_INLINE f4 row(const Decoder& dec, const unsigned char* p, uint64_t xstep, bool x_collapsed,
                  f4 wx) {
  if (x_collapsed) return dec.at(p);
  f4 a, b;
  if (xstep == 8) {
    const DecodedTwo pair = dec.two(p);
    a = pair.lo;
    b = pair.hi;
  } else {
    a = dec.at(p);
    b = dec.at(advance(p, xstep));
  }
  return lerp(a, b, wx);
}

// A bilinear plane with every tap inside: rows at p and p + ystep.
IMG_INLINE f4 plane(const Decoder& dec, const unsigned char* p, uint64_t xstep, uint64_t ystep,
                    bool x_collapsed, bool y_collapsed, f4 wx, f4 wy) {
  const f4 r0 = row(dec, p, xstep, x_collapsed, wx);
  if (y_collapsed) return r0;
  const f4 r1 = row(dec, advance(p, ystep), xstep, x_collapsed, wx);
  return lerp(r0, r1, wy);
}

// Clamp to border: a row at row_base (texel 0 of the row) whose row tap is
// inside; a corner with an outside x tap is border_color and is not read.
IMG_INLINE f4 border_row(const Decoder& dec, const unsigned char* row_base, int32_t i0,
                         int32_t i1, bool x_collapsed, f4 wx) {
  const f4 a = i0 >= 0 ? dec.at(advance(row_base, scaled(i0, 8))) : border_color();
  if (x_collapsed) return a;
  const f4 b = i1 >= 0 ? dec.at(advance(row_base, scaled(i1, 8))) : border_color();
  return lerp(a, b, wx);
}

// Clamp to border: a plane at base (texel 0, 0 of the plane); a row with an
// outside row tap is border_color as a whole and is not read.
IMG_INLINE f4 border_plane(const Decoder& dec, const unsigned char* base, int64_t row_pitch,
                           int32_t i0, int32_t i1, int32_t j0, int32_t j1, bool x_collapsed,
                           bool y_collapsed, f4 wx, f4 wy) {
  const f4 r0 = j0 >= 0 ? border_row(dec, advance(base, scaled(j0, row_pitch)), i0, i1,
                                     x_collapsed, wx)
                        : border_color();
  if (y_collapsed) return r0;
  const f4 r1 = j1 >= 0 ? border_row(dec, advance(base, scaled(j1, row_pitch)), i0, i1,
                                     x_collapsed, wx)
                        : border_color();
  return lerp(r0, r1, wy);
}

}  // namespace linear

// The unnormalized bilinear clamp-to-edge 2D reads that the clamp-to-edge
// span bodies call for their single samples (defined in
// frame/read_linear.cpp): the channel-major table member and its texel-major
// copy, which is in no table.
extern "C" f4 read_2d_ff_unnormalized_linear_clamp_edge(const ImageDescriptor* d, f4 coord)
    IMG_ENTRY("read_2d_ff_unnormalized_linear_clamp_edge");
extern "C" f4 read_2d_ff_unnormalized_linear_clamp_edge_transposed(const ImageDescriptor* d,
                                                                    f4 coord)
    IMG_ENTRY("read_2d_ff_unnormalized_linear_clamp_edge_transposed");

}  // namespace IMG_NS
