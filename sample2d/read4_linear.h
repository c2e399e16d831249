// Four-sample bilinear 2D reads: the body of every linear setting, shared by
// the four-sample entry points (read4_linear.cpp), the eight-sample reads and
// the span reads.
//
// Per lane the taps, weights and fix-ups are those of the single-sample
// bilinear read (frame/linear.h). One fetch path serves all four lanes,
// chosen in this order:
//  - clamp to border with any tap of any lane outside: the gather with every
//    load guarded; an outside corner reads nothing and decodes the all-zero
//    texel (+0.0), which is blended with the ordinary weights;
//  - all lanes on the same row taps and columns i0[0] + k: contiguous run,
//    one row address and 32 or 40 bytes per row;
//  - the same rows and columns i0[0] + 2k, i0[0] + 2k + 1: stride-two run,
//    64 bytes per row, blended in x on the raw channel values (raw_lerp),
//    which rounds differently from decode-then-blend;
//  - otherwise gather, one load per lane and corner.
// An axis collapsed (both taps equal) in all four lanes reads only its first
// taps and is not blended. Values travel in the member's layout: texel-major
// v[k] is sample k, channel-major v[c] is channel c of samples 0-3; both
// layouts compute the same products and sums, so the channel-major result is
// the texel-major one transposed, bit for bit, on every path. Decoding works
// on 128-bit vectors; the blends work on the eight-lane halves of a WideQuad
// (v[0] | v[1] and v[2] | v[3]), two samples or channels per operation.
#pragma once

#include "frame/linear.h"
#include "frame/nearest.h"
#include "sample2d/quad.h"

namespace IMG_NS {
namespace bilinear4 {

// Taps and weight of one axis in four lanes.
using Axis = linear::Taps;

// ---- lane tests: each decides for all four lanes together ----

IMG_INLINE i4 lane0(i4 v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)); }
IMG_INLINE bool all_lanes(i4 mask) { return _mm_movemask_ps(as_f(mask)) == 15; }

// Both taps equal in every lane.
IMG_INLINE bool collapsed_all(const Axis& a) { return all_lanes(_mm_cmpeq_epi32(a.i0, a.i1)); }

// Row test: every lane has lane 0's first and second row taps.
IMG_INLINE bool shared_rows(const Axis& y) {
  return all_lanes(_mm_and_si128(_mm_cmpeq_epi32(y.i0, lane0(y.i0)),
                                 _mm_cmpeq_epi32(y.i1, lane0(y.i1))));
}

// Contiguous test: i0[k] - lane[k] = i0[0] and i1[k] - lane[k] = i1[0].
IMG_INLINE bool contiguous_columns(const Axis& x, i4 lane) {
  const i4 a = _mm_cmpeq_epi32(_mm_sub_epi32(x.i0, lane), lane0(x.i0));
  const i4 b = _mm_cmpeq_epi32(_mm_sub_epi32(x.i1, lane), lane0(x.i1));
  return all_lanes(_mm_and_si128(a, b));
}

// Stride-two test: i0[k] - 2 lane[k] = i0[0], i1[k] - 2 lane[k] = i1[0] and
// i1[k] = i0[k] + 1.
IMG_INLINE bool stride2_columns(const Axis& x, i4 lane) {
  const i4 a = _mm_cmpeq_epi32(_mm_sub_epi32(_mm_sub_epi32(x.i0, lane), lane), lane0(x.i0));
  const i4 b = _mm_cmpeq_epi32(_mm_sub_epi32(_mm_sub_epi32(x.i1, lane), lane), lane0(x.i1));
  const i4 c = _mm_cmpeq_epi32(x.i1, _mm_sub_epi32(x.i0, _mm_set1_epi32(-1)));
  return all_lanes(_mm_and_si128(_mm_and_si128(a, b), c));
}

// Border test: some tap of some lane is negative, that is outside the image
// once the clamp-to-border fix-up has flagged the taps past the far edge.
IMG_INLINE bool any_tap_outside(const Axis& x, const Axis& y) {
  const i4 o = _mm_or_si128(_mm_or_si128(x.i0, x.i1), _mm_or_si128(y.i0, y.i1));
  return _mm_movemask_ps(as_f(o)) != 0;
}

// ---- blends in the member's layout ----

// a + w * (b - a): subtract, multiply, add, in the operand order of
// linear::lerp, four or eight lanes at a time.
IMG_INLINE f4 blend(f4 a, f4 b, f4 w) { return linear::lerp(a, b, w); }
IMG_INLINE f8 blend(f8 a, f8 b, f8 w) { return add8(a, mul8(w, sub8(b, a))); }

// Lane weights as the layout needs them: texel-major vector k takes lane k's
// weight in all four channel positions, channel-major vectors take w as is.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> weights(f4 w) {
  if constexpr (Transposed) {
    return {{w, w, w, w}};
  } else {
    return {{_mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0)),
             _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1)),
             _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)),
             _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 3, 3))}};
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

template <class Q>
IMG_INLINE Q blend(const Q& a, const Q& b, const Q& w) {
  return {{blend(a.v[0], b.v[0], w.v[0]), blend(a.v[1], b.v[1], w.v[1]),
           blend(a.v[2], b.v[2], w.v[2]), blend(a.v[3], b.v[3], w.v[3])}};
}
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> blend(const WideQuad<Transposed>& a, const WideQuad<Transposed>& b,
                                      const WideQuad<Transposed>& w) {
  return {{blend(a.h[0], b.h[0], w.h[0]), blend(a.h[1], b.h[1], w.h[1])}};
}

// ---- fetch paths ----

IMG_INLINE i4 load_pair(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One corner of every lane: gather, or under clamp to border (Guarded) the
// gather that skips lanes whose column or row tap is negative.
template <bool Guarded>
IMG_INLINE RawQuad corner(const ImageDescriptor* d, i4 col, i4 row) {
  if constexpr (Guarded)
    return border_gather(d, col, row, _mm_movemask_ps(as_f(_mm_or_si128(col, row))));
  else
    return gather(d, col, row);
}

// Second column i1[k] = i0[k] + 1 in every lane: each lane's two corners of
// a row are neighbours.
IMG_INLINE bool paired_columns(const Axis& x) {
  return all_lanes(_mm_cmpeq_epi32(x.i1, _mm_sub_epi32(x.i0, _mm_set1_epi32(-1))));
}

// One row of the gather when every lane's corners are neighbours: lane k's
// two texels come in with one 16-byte load at its first corner, so the row
// reads the texels of the 8-byte loads with half the addresses; decoded and
// blended exactly as the two corners of gather.
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> paired_row(const ImageDescriptor* d, i4 col, i4 row,
                                           const WideQuad<Transposed>& wx) {
  const QuadAddresses q = gather_addresses(d, col, row);
  const unsigned char *q0 = q.p[0], *q1 = q.p[1], *q2 = q.p[2], *q3 = q.p[3];
  WideQuad<Transposed> a, b;
  if constexpr (Transposed) {
    const i4 p0 = load_pair(q0), p1 = load_pair(q1), p2 = load_pair(q2), p3 = load_pair(q3);
    a = decode_quad_wide<true>(d, RawQuad{_mm_unpacklo_epi64(p0, p1), _mm_unpacklo_epi64(p2, p3)});
    b = decode_quad_wide<true>(d, RawQuad{_mm_unpackhi_epi64(p0, p1), _mm_unpackhi_epi64(p2, p3)});
  } else {
    const f4 scale = read_const(d, img::rc::scale);
    const f4 lower_clamp = read_const(d, img::rc::lower_clamp);
    const SextPair p0 = sext16_pair(q0), p1 = sext16_pair(q1), p2 = sext16_pair(q2),
                   p3 = sext16_pair(q3);
    auto dec = [&](i4 c) __attribute__((always_inline)) {
      return decode_channels(c, scale, lower_clamp);
    };
    a = {{join(dec(p0.lo), dec(p1.lo)), join(dec(p2.lo), dec(p3.lo))}};
    b = {{join(dec(p0.hi), dec(p1.hi)), join(dec(p2.hi), dec(p3.hi))}};
  }
  return blend(a, b, wx);
}

// Every lane at its own taps: 4, 8 or 16 texels, in 8-byte loads, or in
// 16-byte pair loads when every lane's x corners are neighbours.
template <bool Transposed, bool Guarded>
IMG_INLINE WideQuad<Transposed> gather_path_wide(const ImageDescriptor* d, const Axis& x,
                                            const Axis& y, bool x_collapsed, bool y_collapsed) {
  if (!Guarded && !x_collapsed && paired_columns(x)) {
    const WideQuad<Transposed> wx = wide_weights<Transposed>(x.w);
    const WideQuad<Transposed> r0 = paired_row<Transposed>(d, x.i0, y.i0, wx);
    if (y_collapsed) return r0;
    const WideQuad<Transposed> r1 = paired_row<Transposed>(d, x.i0, y.i1, wx);
    return blend(r0, r1, wide_weights<Transposed>(y.w));
  }
  auto row = [&](i4 r) __attribute__((always_inline)) {
    const WideQuad<Transposed> a = decode_quad_wide<Transposed>(d, corner<Guarded>(d, x.i0, r));
    if (x_collapsed) return a;
    const WideQuad<Transposed> b = decode_quad_wide<Transposed>(d, corner<Guarded>(d, x.i1, r));
    return blend(a, b, wide_weights<Transposed>(x.w));
  };
  const WideQuad<Transposed> r0 = row(y.i0);
  if (y_collapsed) return r0;
  const WideQuad<Transposed> r1 = row(y.i1);
  return blend(r0, r1, wide_weights<Transposed>(y.w));
}
template <bool Transposed, bool Guarded>
IMG_INLINE QuadResult<Transposed> gather_path(const ImageDescriptor* d, const Axis& x,
                                              const Axis& y, bool x_collapsed, bool y_collapsed) {
  return narrow(gather_path_wide<Transposed, Guarded>(d, x, y, x_collapsed, y_collapsed));
}

// One row of contiguous_run at p (texel i0[0] of the row): lane k's first
// column is i0[0] + k, its second i0[0] + k + 1 unless x is collapsed in
// every lane. Reads 32 bytes, or 40 when x is blended.
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> contiguous_row(const ImageDescriptor* d, const unsigned char* p,
                                               const WideQuad<Transposed>& wx, bool x_collapsed) {
  if constexpr (Transposed) {
    const WideQuad<true> a = decode_quad_wide<true>(d, RawQuad{load_pair(p), load_pair(p + 16)});
    if (x_collapsed) return a;
    const WideQuad<true> b =
        decode_quad_wide<true>(d, RawQuad{load_pair(p + 8), load_pair(p + 24)});
    return blend(a, b, wx);
  } else {
    const f4 scale = read_const(d, img::rc::scale);
    const f4 lower_clamp = read_const(d, img::rc::lower_clamp);
    const SextPair t01 = sext16_pair(p), t23 = sext16_pair(p + 16);
    const f4 d0 = decode_channels(t01.lo, scale, lower_clamp);
    const f4 d1 = decode_channels(t01.hi, scale, lower_clamp);
    const f4 d2 = decode_channels(t23.lo, scale, lower_clamp);
    const f4 d3 = decode_channels(t23.hi, scale, lower_clamp);
    const WideQuad<false> a = {{join(d0, d1), join(d2, d3)}};
    if (x_collapsed) return a;
    const f4 d4 = decode_channels(load_texel_s32(p + 32), scale, lower_clamp);
    return blend(a, WideQuad<false>{{join(d1, d2), join(d3, d4)}}, wx);
  }
}

// raw_lerp of the channel values in first and second (32-bit lanes, already
// raised to raw_lower_clamp): float(r0) + w * float(r1 - r0), unscaled.
IMG_INLINE f4 raw_lerp(i4 first, i4 second, f4 w) {
  return _mm_add_ps(vfloat(first), _mm_mul_ps(w, vfloat(_mm_sub_epi32(second, first))));
}

// One row of stride2_run at p: lane k blends columns i0[0] + 2k and
// i0[0] + 2k + 1 (eight texels, 64 bytes) on raw channel values r =
// max(raw, raw_lower_clamp), then multiplies by scale. No lower_clamp follows.
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> stride2_row(const ImageDescriptor* d, const unsigned char* p,
                                            f4 wx) {
  const i4 raw_lower = read_const_i(d, img::rc::raw_lower_clamp);
  const f4 scale = read_const(d, img::rc::scale);
  const i4 t01 = _mm_max_epi16(load_pair(p), raw_lower);
  const i4 t23 = _mm_max_epi16(load_pair(p + 16), raw_lower);
  const i4 t45 = _mm_max_epi16(load_pair(p + 32), raw_lower);
  const i4 t67 = _mm_max_epi16(load_pair(p + 48), raw_lower);
  WideQuad<Transposed> q;
  if constexpr (!Transposed) {
    q = widen(QuadResult<false>{{raw_lerp(sext16_lo(t01), sext16_hi(t01), _mm_shuffle_ps(wx, wx, _MM_SHUFFLE(0, 0, 0, 0))),
          raw_lerp(sext16_lo(t23), sext16_hi(t23), _mm_shuffle_ps(wx, wx, _MM_SHUFFLE(1, 1, 1, 1))),
          raw_lerp(sext16_lo(t45), sext16_hi(t45), _mm_shuffle_ps(wx, wx, _MM_SHUFFLE(2, 2, 2, 2))),
          raw_lerp(sext16_lo(t67), sext16_hi(t67), _mm_shuffle_ps(wx, wx, _MM_SHUFFLE(3, 3, 3, 3)))}});
  } else {
    // Pairs of the first and of the second texels of samples 0-1 and 2-3,
    // split into [R, B, R', B'] and [G, A, G', A'].
    const i4 f01 = _mm_unpacklo_epi64(t01, t23), s01 = _mm_unpackhi_epi64(t01, t23);
    const i4 f23 = _mm_unpacklo_epi64(t45, t67), s23 = _mm_unpackhi_epi64(t45, t67);
    auto lo = [](i4 v) __attribute__((always_inline)) {
      return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    };
    auto hi = [](i4 v) __attribute__((always_inline)) { return _mm_srai_epi32(v, 16); };
    const f4 w01 = _mm_unpacklo_ps(wx, wx), w23 = _mm_unpackhi_ps(wx, wx);
    q = pair_transpose_wide(
        DecodedPair{raw_lerp(lo(f01), lo(s01), w01), raw_lerp(hi(f01), hi(s01), w01)},
        DecodedPair{raw_lerp(lo(f23), lo(s23), w23), raw_lerp(hi(f23), hi(s23), w23)});
  }
  const f8 scale8 = join(scale, scale);
  return {{mul8(q.h[0], scale8), mul8(q.h[1], scale8)}};
}

// Both run paths: the first row at texel_address(i0[0], j0[0]), the second,
// when y is blended, second_row bytes further on.
enum class Run { contiguous, stride2 };
template <bool Transposed, Run R>
IMG_INLINE WideQuad<Transposed> run_path(const ImageDescriptor* d, const Axis& x, const Axis& y,
                                         bool x_collapsed, bool y_collapsed, int64_t second_row) {
  const unsigned char* base = texel_address(d, lane_i<0>(x.i0), lane_i<0>(y.i0));
  const WideQuad<Transposed> wx = wide_weights<Transposed>(x.w);
  auto row = [&](const unsigned char* p) __attribute__((always_inline)) {
    if constexpr (R == Run::contiguous)
      return contiguous_row<Transposed>(d, p, wx, x_collapsed);
    else
      return stride2_row<Transposed>(d, p, x.w);
  };
  const WideQuad<Transposed> r0 = row(base);
  if (y_collapsed) return r0;
  const WideQuad<Transposed> r1 = row(base + second_row);
  return blend(r0, r1, wide_weights<Transposed>(y.w));
}

// ---- per-lane taps: the single-sample rules on four lanes of one axis ----

template <int axis>
IMG_INLINE f4 axis_size(const ImageDescriptor* d) {
  const f4 s = _mm_load_ps(d->size);
  return _mm_shuffle_ps(s, s, _MM_SHUFFLE(axis, axis, axis, axis));
}
template <int axis>
IMG_INLINE i4 axis_max(const ImageDescriptor* d) {
  const i4 m = _mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord));
  return _mm_shuffle_epi32(m, _MM_SHUFFLE(axis, axis, axis, axis));
}

// linear_taps and tap_fixup of coordinates q on axis 0 (x) or 1 (y). The
// size and max_coord lanes are loaded only by the settings that use them.
template <unsigned mode, bool normalized, int axis>
IMG_INLINE Axis axis_taps(const ImageDescriptor* d, f4 q) {
  constexpr bool uses_size =
      normalized || mode == img::sampler::clamp_none || mode == img::sampler::clamp_edge;
  constexpr bool uses_max = mode != img::sampler::clamp_none;
  return linear::linear_taps<mode, normalized>(q, uses_size ? axis_size<axis>(d) : _mm_setzero_ps(),
                                              uses_max ? axis_max<axis>(d) : _mm_setzero_si128());
}

// Bytes from the first row of a run to its second: the y wrap_step of lane
// 0's row taps (every lane has them): row_pitch, or under repeat, when the
// row pair wrapped from the last row to row 0, -max_coord[1] rows.
IMG_INLINE int64_t row_step(const ImageDescriptor* d, const Axis& y) {
  return int64_t(linear::wrap_step(lane_i<0>(y.i0), lane_i<0>(y.i1), d->row_pitch));
}

}  // namespace bilinear4

// ---- the body of every bilinear read4_2d_ff member ----

// The result in its eight-lane halves (the entry points and the eight-sample
// reads keep it so) ...
template <unsigned Index, bool Transposed>
IMG_INLINE WideQuad<Transposed> read4_2d_linear_wide(const ImageDescriptor* d, CoordQuad c) {
  using namespace bilinear4;
  static_assert(filter_of(Index) == img::sampler::linear, "linear settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);

  const Axis x = axis_taps<mode, normalized, 0>(d, c.x);
  const Axis y = axis_taps<mode, normalized, 1>(d, c.y);
  const bool x_collapsed = collapsed_all(x), y_collapsed = collapsed_all(y);
  if constexpr (mode == img::sampler::clamp) {
    if (any_tap_outside(x, y)) return gather_path_wide<Transposed, true>(d, x, y, x_collapsed, y_collapsed);
  }
  if (shared_rows(y)) {
    const i4 lane = read_const_i(d, img::rc::lane_index);
    const bool contiguous = contiguous_columns(x, lane);
    if (contiguous || stride2_columns(x, lane)) {
      const int64_t second_row = row_step(d, y);
      if (contiguous)
        return run_path<Transposed, Run::contiguous>(d, x, y, x_collapsed, y_collapsed, second_row);
      return run_path<Transposed, Run::stride2>(d, x, y, x_collapsed, y_collapsed, second_row);
    }
  }
  return gather_path_wide<Transposed, false>(d, x, y, x_collapsed, y_collapsed);
}

// ... and as four vectors.
template <unsigned Index, bool Transposed>
IMG_INLINE QuadResult<Transposed> read4_2d_linear(const ImageDescriptor* d, CoordQuad c) {
  return narrow(read4_2d_linear_wide<Index, Transposed>(d, c));
}

}  // namespace IMG_NS
