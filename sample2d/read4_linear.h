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

#include <type_traits>

#include "sample2d/quad.h"

namespace IMG_NS {
namespace bilinear4 {

// ---- lane tests: each decides for all four lanes together ----

// The run tests on tap sums (where kTapSumTests): with i1 - i0 in {0, 1}
// the sum i0 + i1 = 2 i0 + (i1 - i0) gives both taps back, so one compare
// of the sums tests the pair: s[k] - 2c = s[0] holds exactly when i0[k] - c
// = i0[0] and i1[k] - c = i1[0], for c = 0 (row test) or k (contiguous
// test): the two sides differ by an even number plus a difference of steps
// in [-1, 1]. That is two vector operations fewer a test. A call's vector
// operations all wait on its one chain, and the fewer they are, the more
// calls the core overlaps: in AVX10 the eight-sample reads and the gather
// run 2-3% faster so. In the SSE builds the sums moved rows both ways by up
// to 4-7% through the schedules of the span bodies that inline the tests.
// The sums need a second tap that is the first or the first plus one in
// every lane wherever the run tests look at the taps (clamp to border once
// no tap is outside): every mode but repeat, which wraps a second tap round
// to column 0.
template <unsigned mode>
constexpr bool sum_tests = kTapSumTests && mode != img::sampler::clamp_repeat;

IMG_INLINE i4 tap_sums(const Axis& a) { return _mm_add_epi32(a.i0, a.i1); }

// Row test: every lane has lane 0's first and second row taps.
template <unsigned mode>
IMG_INLINE bool shared_rows(const Axis& y) {
  if constexpr (sum_tests<mode>) {
    const i4 s = tap_sums(y);
    return all_lanes(_mm_cmpeq_epi32(s, broadcast<0>(s)));
  }
  return all_lanes(_mm_and_si128(_mm_cmpeq_epi32(y.i0, broadcast<0>(y.i0)),
                                 _mm_cmpeq_epi32(y.i1, broadcast<0>(y.i1))));
}

// Contiguous test: i0[k] - lane[k] = i0[0] and i1[k] - lane[k] = i1[0].
template <unsigned mode>
IMG_INLINE bool contiguous_columns(const Axis& x, i4 lane) {
  if constexpr (sum_tests<mode>) {
    const i4 s = tap_sums(x);
    return all_lanes(_mm_cmpeq_epi32(_mm_sub_epi32(_mm_sub_epi32(s, lane), lane), broadcast<0>(s)));
  }
  const i4 a = _mm_cmpeq_epi32(_mm_sub_epi32(x.i0, lane), broadcast<0>(x.i0));
  const i4 b = _mm_cmpeq_epi32(_mm_sub_epi32(x.i1, lane), broadcast<0>(x.i1));
  return all_lanes(_mm_and_si128(a, b));
}

// Stride-two test: i0[k] - 2 lane[k] = i0[0], i1[k] - 2 lane[k] = i1[0] and
// i1[k] = i0[k] + 1. On the sums: s[k] - 4 lane[k] = s[0] gives the first
// two with equal steps in every lane, and an odd s[k] a step of one.
template <unsigned mode>
IMG_INLINE bool stride2_columns(const Axis& x, i4 lane) {
  if constexpr (sum_tests<mode>) {
    const i4 s = tap_sums(x);
    const i4 runs = _mm_cmpeq_epi32(_mm_sub_epi32(s, _mm_slli_epi32(lane, 2)), broadcast<0>(s));
    return all_lanes(_mm_and_si128(runs, _mm_slli_epi32(s, 31)));
  }
  const i4 a = _mm_cmpeq_epi32(_mm_sub_epi32(_mm_sub_epi32(x.i0, lane), lane), broadcast<0>(x.i0));
  const i4 b = _mm_cmpeq_epi32(_mm_sub_epi32(_mm_sub_epi32(x.i1, lane), lane), broadcast<0>(x.i1));
  const i4 c = _mm_cmpeq_epi32(x.i1, _mm_sub_epi32(x.i0, _mm_set1_epi32(-1)));
  return all_lanes(_mm_and_si128(_mm_and_si128(a, b), c));
}

// ---- run paths (their loads: run_pair and run_second_pairs, kernel/fetch.h) ----

// One row of contiguous_run at p (texel i0[0] of the row): lane k's first
// column is i0[0] + k, its second i0[0] + k + 1 unless x is collapsed in
// every lane. Reads 32 bytes, or 40 when x is blended.
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> contiguous_row(const ImageDescriptor* d, const unsigned char* p,
                                               const WideQuad<Transposed>& wx, bool x_collapsed) {
  if constexpr (Transposed) {
    const i4 t01 = load_pair(p), t23 = run_pair(p + 16);
    const WideQuad<true> a = decode_quad_wide<true>(d, RawQuad{t01, t23});
    if (x_collapsed) return a;
    return lerp(a, decode_quad_wide<true>(d, run_second_pairs(p, t01, t23)), wx);
  } else {
    // Texels 0-3 decoded once each, as two pairs; the second corners
    // [1 | 2] and [3 | 4] are their halves moved over, with texel 4.
    const Decoder dec(d);
    const WideQuad<false> a = {{dec.next_two(p), dec.next_two(p + 16)}};
    if (x_collapsed) return a;
    return lerp(a, WideQuad<false>{{cross(a.h[0], a.h[1]), cross(a.h[1], dec.at(p + 32))}}, wx);
  }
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
  const i4 t23 = _mm_max_epi16(run_pair(p + 16), raw_lower);
  const i4 t45 = _mm_max_epi16(run_pair(p + 32), raw_lower);
  const i4 t67 = _mm_max_epi16(run_pair(p + 48), raw_lower);
  WideQuad<Transposed> q;
  if constexpr (!Transposed) {
    q = widen(QuadResult<false>{{raw_lerp(sext16_lo(t01), sext16_hi(t01), broadcast<0>(wx)),
                                 raw_lerp(sext16_lo(t23), sext16_hi(t23), broadcast<1>(wx)),
                                 raw_lerp(sext16_lo(t45), sext16_hi(t45), broadcast<2>(wx)),
                                 raw_lerp(sext16_lo(t67), sext16_hi(t67), broadcast<3>(wx))}});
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
  if constexpr (Transposed && kTransposedRuns) {
    // The texel-major run transposed: the same values, as both layouts
    // compute the same products and sums.
    return channel_major(run_path<false, R>(d, x, y, x_collapsed, y_collapsed, second_row));
  }
  const unsigned char* base = inside_address(d, x.i0, y.i0);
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
  return lerp(r0, r1, wide_weights<Transposed>(y.w));
}

// Bytes from the first row of a run to its second: the y wrap_step of lane
// 0's row taps (every lane has them): row_pitch, or under repeat, when the
// row pair wrapped from the last row to row 0, -max_coord[1] rows. Every
// other mode's second row tap is the first plus one wherever a run reads it
// (no wrap; equal taps collapse y and read no second row), so those take
// row_pitch with no multiply.
template <unsigned mode>
IMG_INLINE int64_t row_step(const ImageDescriptor* d, const Axis& y) {
  if constexpr (mode != img::sampler::clamp_repeat) {
    (void)y;
    return d->row_pitch;
  }
  return int64_t(linear::wrap_step(lane_i<0>(y.i0), lane_i<0>(y.i1), d->row_pitch));
}

}  // namespace bilinear4

// ---- the body of every bilinear read4_2d_ff member ----

// The taps of both axes of four lanes under the setting of Index.
struct QuadTaps {
  Axis x, y;
};
template <unsigned Index>
IMG_INLINE QuadTaps linear_quad_taps(const ImageDescriptor* d, CoordQuad c) {
  static_assert(filter_of(Index) == img::sampler::linear, "linear settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);
  return {axis_taps<mode, normalized, 0>(d, c.x), axis_taps<mode, normalized, 1>(d, c.y)};
}

// The lane tests and the run paths of every member, on its taps, with what
// becomes of a run result left to finish(q) and the gather path to
// gather(guarded, x, y, x_collapsed, y_collapsed) (guarded: a
// std::bool_constant, true under clamp to border with a tap outside); both
// return the body's result type. Every decision, the collapse tests
// included, is a lane-wise compare and one test of all four lanes.
template <unsigned Index, bool Transposed, class Finish, class Gather>
IMG_INLINE auto read4_2d_linear_paths(const ImageDescriptor* d, const QuadTaps& taps,
                                      Finish finish, Gather gather) {
  using namespace bilinear4;
  constexpr unsigned mode = address_of(Index);
  const Axis& x = taps.x;
  const Axis& y = taps.y;
  const bool x_all = collapsed_all(x), y_all = collapsed_all(y);
  if constexpr (mode == img::sampler::clamp) {
    if (any_tap_outside(x, y)) return gather(std::true_type{}, x, y, x_all, y_all);
  }
  if (shared_rows<mode>(y)) {
    const i4 lane = read_const_i(d, img::rc::lane_index);
    const bool contiguous = contiguous_columns<mode>(x, lane);
    if (contiguous || stride2_columns<mode>(x, lane)) {
      const int64_t second_row = row_step<mode>(d, y);
      if (contiguous)
        return finish(run_path<Transposed, Run::contiguous>(d, x, y, x_all, y_all, second_row));
      // (The stride-two rows are blended in x whatever x_collapsed says.)
      return finish(run_path<Transposed, Run::stride2>(d, x, y, x_all, y_all, second_row));
    }
  }
  return gather(std::false_type{}, x, y, x_all, y_all);
}

// The result in its eight-lane halves (the eight-sample reads keep it so) ...
template <unsigned Index, bool Transposed>
IMG_INLINE WideQuad<Transposed> read4_2d_linear_wide(const ImageDescriptor* d,
                                                     const QuadTaps& taps) {
  return read4_2d_linear_paths<Index, Transposed>(
      d, taps, [](const WideQuad<Transposed>& q) __attribute__((always_inline)) { return q; },
      [d](auto guarded, const Axis& x, const Axis& y, bool x_collapsed, bool y_collapsed)
          __attribute__((always_inline)) {
            return gather_path_wide<Transposed, decltype(guarded)::value>(d, x, y, x_collapsed,
                                                                          y_collapsed);
          });
}

template <unsigned Index, bool Transposed>
IMG_INLINE WideQuad<Transposed> read4_2d_linear_wide(const ImageDescriptor* d, CoordQuad c) {
  return read4_2d_linear_wide<Index, Transposed>(d, linear_quad_taps<Index>(d, c));
}

// ... and as four vectors.
template <unsigned Index, bool Transposed, class Coords>
IMG_INLINE QuadResult<Transposed> read4_2d_linear(const ImageDescriptor* d, const Coords& c) {
  return narrow(read4_2d_linear_wide<Index, Transposed>(d, c));
}

}  // namespace IMG_NS
