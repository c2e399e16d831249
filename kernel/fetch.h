// The axes and fetches of four lanes, on top of kernel/values.h and the
// linear rules of frame/linear.h: the descriptor's size and largest index of
// an axis in every lane, the address-mode taps of coordinates, the taps of
// positions with no address mode, the tests of four lanes' taps, the texel
// gathers (plain, skipping outside lanes, four neighbours of a row), and the
// bilinear gather path that reads every lane's corners and blends them.
#pragma once

#include "frame/linear.h"
#include "frame/nearest.h"

namespace IMG_NS {

// ---- Axes and taps ------------------------------------------------------------

// Taps and weight of one axis in four lanes.
using Axis = linear::Taps;

// Size (lane a of size) and largest valid index (lane a of max_coord) of an
// axis in every lane.
template <int a>
IMG_INLINE f4 axis_size(const ImageDescriptor* d) {
  return broadcast<a>(_mm_load_ps(d->size));
}
template <int a>
IMG_INLINE i4 axis_max(const ImageDescriptor* d) {
  return splat_lane<a>(d->max_coord);
}

// The settings whose taps depend on the size, and on max_coord.
template <unsigned mode, bool normalized>
constexpr bool uses_size = normalized || mode == img::sampler::clamp_none ||
                           mode == img::sampler::clamp_edge;
template <unsigned mode>
constexpr bool uses_max = mode != img::sampler::clamp_none;

// The taps of all lanes of coord, lane a on axis a.
template <unsigned mode, bool normalized>
IMG_INLINE Axis taps(const ImageDescriptor* d, f4 coord) {
  const f4 s = uses_size<mode, normalized> ? _mm_load_ps(d->size) : _mm_setzero_ps();
  const i4 max = uses_max<mode> ? _mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord))
                                : _mm_setzero_si128();
  return linear::linear_taps<mode, normalized>(coord, s, max);
}

// The taps of four coordinates q on one axis (0 x, 1 y, 2 z). The size and
// max_coord lanes are loaded only by the settings that use them.
template <unsigned mode, bool normalized, int axis>
IMG_INLINE Axis axis_taps(const ImageDescriptor* d, f4 q) {
  return linear::linear_taps<mode, normalized>(
      q, uses_size<mode, normalized> ? axis_size<axis>(d) : _mm_setzero_ps(),
      uses_max<mode> ? axis_max<axis>(d) : _mm_setzero_si128());
}

// The nearest indices of four coordinates q on one axis. Clamp to edge
// bounds them by the axis's largest index where the build has an unsigned
// minimum (edge_index with max), as the single-sample reads do.
template <unsigned mode, bool normalized, int axis>
IMG_INLINE i4 axis_nearest(const ImageDescriptor* d, f4 q) {
  constexpr bool with_max = mode == img::sampler::clamp_edge;
  return nearest_index<mode, normalized, with_max>(
      q, axis_size<axis>(d), with_max ? axis_max<axis>(d) : _mm_setzero_si128());
}

// Taps of positions x with no address mode: t = x + (-0.5), f = floor(t),
// w = t - f, i0 = int(f) (-2^31 for NaN, infinities and values beyond
// int32), i1 = i0 + 1 where f != t (NaN included), else i0.
struct PositionTaps {
  i4 i0, i1;
  f4 w, f;
};
IMG_INLINE PositionTaps position_taps(f4 x) {
  const f4 t = _mm_add_ps(x, splat(-0.5f));
  const f4 f = vfloor(t);
  const i4 i0 = vtrunc(f);
  return {i0, _mm_sub_epi32(i0, as_i(_mm_cmpneq_ps(f, t))), _mm_sub_ps(t, f), f};
}

// Both taps equal in every lane.
IMG_INLINE bool collapsed_all(const Axis& a) { return all_lanes(_mm_cmpeq_epi32(a.i0, a.i1)); }

// Every lane's second taps are its first plus one, on both axes.
IMG_INLINE bool next_taps(const Axis& x, const Axis& y) {
  const i4 ones = _mm_set1_epi32(-1);
  return all_lanes(_mm_and_si128(_mm_cmpeq_epi32(_mm_sub_epi32(x.i0, x.i1), ones),
                                 _mm_cmpeq_epi32(_mm_sub_epi32(y.i0, y.i1), ones)));
}

// Some tap of some lane is negative, that is outside the image once the
// clamp-to-border fix-up has flagged the taps past the far edge.
IMG_INLINE bool any_tap_outside(const Axis& x, const Axis& y) {
  return lanes(_mm_or_si128(_mm_or_si128(x.i0, x.i1), _mm_or_si128(y.i0, y.i1))) != 0;
}

// ---- Gathers ------------------------------------------------------------------------

IMG_INLINE const unsigned char* gather_address(const ImageDescriptor* d, int32_t i, int32_t j) {
  return d->texels + gather_offset(d, i, j);
}
IMG_INLINE const unsigned char* gather_address(const ImageDescriptor* d, int32_t i, int32_t j,
                                               int32_t k) {
  return d->texels + gather_offset(d, i, j, k);
}

// gather_offset of the four lanes (i[k], j[k]) (and k[l]). The 2D sums
// leave the vectors as taps, two 64-bit moves a vector, and each lane's sum
// is gather_address's, in general registers: the vector operations of a
// call all wait on its one chain, and the fewer they are, the more calls the
// core overlaps (the four-sample gathers run 2-14% faster so). The 3D sums
// and the row bases below, where the general-register form measured faster
// in one build and slower in another, are computed in vectors of two 64-bit
// lanes: the column times 8 plus the row (and the slice) times the low 32
// bits of its pitch (unsigned 32 x 32 -> 64-bit multiplies). Every gather
// reads inside the image, its columns from 0 to max_coord[0] < 2^23, so the
// column term fits in 32 bits and is the same zero-extended as
// gather_offset's sign extension: the same sums as gather_offset lane by
// lane.
struct QuadAddresses {
  const unsigned char* p[4];
};
// The row terms of four lanes, lanes 0 and 2 in r02, 1 and 3 in r13 (64-bit
// halves, the layout of _mm_mul_epu32): the row times the low 32 bits of
// row_pitch (and the slice times those of slice_pitch, added).
struct RowTerms {
  i4 r02, r13;
};
// The low 32 bits of a pitch in every 32-bit lane, the multiplier of
// _mm_mul_epu32.
IMG_INLINE i4 pitch_lanes(const int64_t& pitch) { return splat_low_half(pitch); }
IMG_INLINE RowTerms row_terms(const ImageDescriptor* d, i4 j) {
  const i4 pitch = pitch_lanes(d->row_pitch);
  const i4 r13 = _mm_mul_epu32(_mm_srli_epi64(j, 32), pitch);  // (first: the gathers' schedule)
  return {_mm_mul_epu32(j, pitch), r13};
}
IMG_INLINE RowTerms row_terms(const ImageDescriptor* d, i4 j, i4 k) {
  const i4 pitch = pitch_lanes(d->row_pitch), slice = pitch_lanes(d->slice_pitch);
  return {_mm_add_epi64(_mm_mul_epu32(j, pitch), _mm_mul_epu32(k, slice)),
          _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(j, 32), pitch),
                        _mm_mul_epu32(_mm_srli_epi64(k, 32), slice))};
}
// texels + the four lanes' terms t (in the RowTerms layout), out of the
// vectors.
IMG_INLINE QuadAddresses lane_bases(const ImageDescriptor* d, const RowTerms& t) {
  const unsigned char* b = d->texels;
  return {{b + lane_q<0>(t.r02), b + lane_q<0>(t.r13), b + lane_q<1>(t.r02),
           b + lane_q<1>(t.r13)}};
}
// texels + the column i times 8 + the row terms: the column terms are moved
// into the layout of the row terms rather than the row terms out of it.
IMG_INLINE QuadAddresses lane_addresses(const ImageDescriptor* d, i4 i, const RowTerms& r) {
  const i4 i8 = _mm_slli_epi32(i, 3);
  return lane_bases(d, {_mm_add_epi64(r.r02, _mm_and_si128(i8, _mm_set_epi32(0, -1, 0, -1))),
                        _mm_add_epi64(r.r13, _mm_srli_epi64(i8, 32))});
}
IMG_INLINE QuadAddresses gather_addresses(const ImageDescriptor* d, i4 i, i4 j) {
  const LaneWords c = lane_words(i), r = lane_words(j);
  return {{gather_address(d, c.w0, r.w0), gather_address(d, c.w1, r.w1),
           gather_address(d, c.w2, r.w2), gather_address(d, c.w3, r.w3)}};
}
// The same with the slice term, texels + gather_offset(i[l], j[l], k[l]).
IMG_INLINE QuadAddresses gather_addresses(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  return lane_addresses(d, i, row_terms(d, j, k));
}

// The four corners' addresses of every lane, a_xy for taps (x, y) (0 the
// first, 1 the second), the same sums as gather_addresses: each row's lane
// bases (texels plus the row term, row_bases) and each column's byte offsets
// taken out of the vectors once, the offsets (i * 8 < 2^26: every gather
// reads inside the image) added in the loads' addressing. Fewer lane moves
// than four gather_addresses where the corners share their rows and columns.
struct CornerAddresses {
  QuadAddresses a00, a10, a01, a11;
};
IMG_INLINE QuadAddresses row_bases(const ImageDescriptor* d, i4 j) {
  return lane_bases(d, row_terms(d, j));
}
// The same with the slice term of k (the rows of a 3D read).
IMG_INLINE QuadAddresses row_bases(const ImageDescriptor* d, i4 j, i4 k) {
  return lane_bases(d, row_terms(d, j, k));
}
// The byte offsets i * 8 of the four lanes' columns.
struct ColumnOffsets {
  uint64_t c[4];
};
IMG_INLINE ColumnOffsets column_offsets(i4 i) {
  const i4 i8 = _mm_slli_epi32(i, 3);
  const uint64_t lo = lane_q<0>(i8), hi = lane_q<1>(i8);
  return {{uint32_t(lo), lo >> 32, uint32_t(hi), hi >> 32}};
}
IMG_INLINE QuadAddresses at_columns(const QuadAddresses& rows, const ColumnOffsets& col) {
  return {{rows.p[0] + col.c[0], rows.p[1] + col.c[1], rows.p[2] + col.c[2],
           rows.p[3] + col.c[3]}};
}
IMG_INLINE CornerAddresses corner_addresses(const ImageDescriptor* d, const Axis& x,
                                            const Axis& y) {
  const ColumnOffsets c0 = column_offsets(x.i0), c1 = column_offsets(x.i1);
  const QuadAddresses r0 = row_bases(d, y.i0), r1 = row_bases(d, y.i1);
  return {at_columns(r0, c0), at_columns(r0, c1), at_columns(r1, c0), at_columns(r1, c1)};
}

// The addresses moved by the same number of bytes.
IMG_INLINE QuadAddresses shifted(const QuadAddresses& a, int64_t bytes) {
  return {{a.p[0] + bytes, a.p[1] + bytes, a.p[2] + bytes, a.p[3] + bytes}};
}

// One 8-byte load per lane at the addresses, lanes 0 and 1 (2 and 3) into
// one pair.
IMG_INLINE RawQuad gather(const QuadAddresses& a) {
  return {load_texel_pair(a.p[0], a.p[1]), load_texel_pair(a.p[2], a.p[3])};
}

// The texels at the addresses decoded into the result layout, as
// decode_quad (Wide: decode_quad_wide, on eight lanes) of their gather: the
// texel-major layout decodes each lane's texel from its sign-extending
// 8-byte load rather than pairing the texels and splitting them again,
// except where Paired and the build pairs gathered texels (Decoder::at).
// Split: channel-major in split form (decode_quad_wide).
template <bool Transposed, bool Wide = false, bool Paired = true, bool Split = false>
IMG_INLINE auto decoded_gather(const ImageDescriptor* d, const QuadAddresses& a)
    -> std::conditional_t<Wide, WideQuad<Transposed>, QuadResult<Transposed>> {
  if constexpr (Transposed) {
    if constexpr (Wide)
      return decode_quad_wide<true, Split>(d, gather(a));
    else
      return decode_quad<true>(d, gather(a));
  } else {
    const Decoder dec(d);
    if constexpr (Wide && Paired)
      return {{dec.at(a.p[0], a.p[1]), dec.at(a.p[2], a.p[3])}};
    else if constexpr (Wide)
      return {{dec.each(a.p[0], a.p[1]), dec.each(a.p[2], a.p[3])}};
    else
      return {{dec.at(a.p[0]), dec.at(a.p[1]), dec.at(a.p[2]), dec.at(a.p[3])}};
  }
}

// gather, but lanes whose bit is set in skip read no memory and hold the
// all-zero texel, which decodes to border_color.
IMG_INLINE RawQuad border_gather(const ImageDescriptor* d, i4 i, i4 j, int skip) {
  i4 t0 = _mm_setzero_si128(), t1 = t0, t2 = t0, t3 = t0;
  if (!(skip & 1)) t0 = load_texel(gather_address(d, lane_i<0>(i), lane_i<0>(j)));
  if (!(skip & 2)) t1 = load_texel(gather_address(d, lane_i<1>(i), lane_i<1>(j)));
  if (!(skip & 4)) t2 = load_texel(gather_address(d, lane_i<2>(i), lane_i<2>(j)));
  if (!(skip & 8)) t3 = load_texel(gather_address(d, lane_i<3>(i), lane_i<3>(j)));
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)};
}
IMG_INLINE RawQuad border_gather(const ImageDescriptor* d, i4 i, i4 j, i4 k, int skip) {
  i4 t0 = _mm_setzero_si128(), t1 = t0, t2 = t0, t3 = t0;
  if (!(skip & 1))
    t0 = load_texel(gather_address(d, lane_i<0>(i), lane_i<0>(j), lane_i<0>(k)));
  if (!(skip & 2))
    t1 = load_texel(gather_address(d, lane_i<1>(i), lane_i<1>(j), lane_i<1>(k)));
  if (!(skip & 4))
    t2 = load_texel(gather_address(d, lane_i<2>(i), lane_i<2>(j), lane_i<2>(k)));
  if (!(skip & 8))
    t3 = load_texel(gather_address(d, lane_i<3>(i), lane_i<3>(j), lane_i<3>(k)));
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)};
}

// Sixteen bytes at p: two neighbouring texels.
IMG_INLINE i4 load_pair(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// The high texel of a in the low half, the low texel of b in the high half.
IMG_INLINE i4 high_low(i4 a, i4 b) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
}

// The loads of a run of texels along a row (the nearest and bilinear run
// paths): the texel-major decodes read raw pairs with 16-byte loads in every
// build (Decoder::two); for the channel-major ones the SSE builds read
// texels 0 and 1 with one 16-byte load and every further texel with an
// 8-byte load, and AVX10 reads raw pairs with 16-byte loads. The bytes read,
// and so the values, are the same (kPairLoads, frame/prim.h).

// Texels 2k and 2k + 1 of a run (p: texel 2k, k > 0), as one texel pair.
IMG_INLINE i4 run_pair(const unsigned char* p) {
  if constexpr (kPairLoads)
    return load_pair(p);
  else
    return load_texel_pair(p, p + 8);
}
// The pairs of a contiguous run's second taps, texels (1, 2) and (3, 4):
// loaded, or moved together from the first taps' pairs t01 and t23 and an
// 8-byte load of texel 4.
IMG_INLINE RawQuad run_second_pairs(const unsigned char* p, i4 t01, i4 t23) {
  if constexpr (kPairLoads)
    return {load_pair(p + 8), load_pair(p + 24)};
  else
    return {high_low(t01, t23), high_low(t23, load_texel(p + 32))};
}

// The 32 bytes of four consecutive texels of one row starting at p; texel k
// of the run is lane k's.
IMG_INLINE RawQuad texel_run(const unsigned char* p) { return {load_pair(p), run_pair(p + 16)}; }
// The same from texel_address(i, j).
IMG_INLINE RawQuad nearest_run(const ImageDescriptor* d, int32_t i, int32_t j) {
  return texel_run(texel_address(d, i, j));
}
// The four texels of the run at p decoded into the result layout, as
// decode_quad of texel_run(p): texel-major decodes the run's two pairs
// from 16-byte loads, channel-major splits texel_run's raw pairs.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> decoded_run(const ImageDescriptor* d, const unsigned char* p) {
  if constexpr (Transposed) {
    return decode_quad<true>(d, texel_run(p));
  } else {
    return decode_quad<false>(d, RawQuad{load_pair(p), load_pair(p + 16)});
  }
}

// The same into the halves of a WideQuad, element for element as
// decoded_run: texel-major joins two decoded texels in each half,
// channel-major the two decoded channel halves of a pair.
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> decoded_run_wide(const ImageDescriptor* d,
                                                 const unsigned char* p) {
  if constexpr (Transposed) {
    return decode_quad_wide<true>(d, texel_run(p));
  } else {
    const Decoder dec(d);
    return {{dec.next_two(p), dec.next_two(p + 16)}};
  }
}

// ---- The bilinear gather path ---------------------------------------------------

// One corner of every lane, decoded: decoded_gather (Wide), or under clamp
// to border (Guarded) the decode of the gather that skips lanes whose column
// or row tap is negative.
template <bool Transposed, bool Guarded, bool Split = false>
IMG_INLINE WideQuad<Transposed> decoded_corner(const ImageDescriptor* d, i4 col, i4 row) {
  if constexpr (Guarded)
    return decode_quad_wide<Transposed, Split>(
        d, border_gather(d, col, row, lanes(_mm_or_si128(col, row))));
  else
    return decoded_gather<Transposed, true, true, Split>(d, gather_addresses(d, col, row));
}

// The gather path, every lane at its own taps, each corner in one 8-byte
// load: 4, 8 or 16 texels. Guarded: under clamp to border, a corner with an
// outside tap reads nothing and decodes the all-zero texel (+0.0), blended
// with the ordinary weights. TapTests false: no branch on the taps beyond the
// caller's collapse flags (the span loops, where every group costs the same).
template <bool Transposed, bool Guarded, bool TapTests = true, bool Split = false>
IMG_INLINE WideQuad<Transposed> gather_path_wide(const ImageDescriptor* d, const Axis& x,
                                                 const Axis& y, bool x_collapsed,
                                                 bool y_collapsed) {
  if constexpr (Transposed && kTransposedGathers) {
    // The texel-major gather transposed: the same values, as both layouts
    // compute the same products and sums.
    return channel_major(
        gather_path_wide<false, Guarded, TapTests>(d, x, y, x_collapsed, y_collapsed));
  } else if constexpr (Transposed && kSplitGathers && !Split) {
    // The corners' splits blended as they come and regrouped by channel
    // once: the same operations on the same elements.
    return from_splits(
        gather_path_wide<true, Guarded, TapTests, true>(d, x, y, x_collapsed, y_collapsed));
  }
  auto weights = [](f4 w) __attribute__((always_inline)) {
    return wide_weights<Transposed, Split>(w);
  };
  auto corner = [&](const QuadAddresses& a) __attribute__((always_inline)) {
    return decoded_gather<Transposed, true, true, Split>(d, a);
  };
  auto row = [&](i4 r) __attribute__((always_inline)) {
    const WideQuad<Transposed> a = decoded_corner<Transposed, Guarded, Split>(d, x.i0, r);
    if (x_collapsed) return a;
    const WideQuad<Transposed> b = decoded_corner<Transposed, Guarded, Split>(d, x.i1, r);
    return lerp(a, b, weights(x.w));
  };
  if constexpr (!Guarded) {
    if (!x_collapsed && !y_collapsed) {
      // All four corners' addresses first, so that no corner's loads come
      // after another corner's decode in issue order; the same loads and
      // blends.
      auto blend = [&](const QuadAddresses& a00, const QuadAddresses& a10,
                       const QuadAddresses& a01, const QuadAddresses& a11)
                       __attribute__((always_inline)) {
        if constexpr (kSplitEightLanes && !Transposed) {
          // Where an eight-lane value takes two registers (the SSE builds),
          // the texel-major layout blends the first row before the second
          // row's corners are decoded: the same operations, with fewer values
          // live at once (the span general loops 3-11% faster). AVX10, and
          // the channel-major span loops, ran 1-6% slower so. Both orders are
          // written out: one sequence with the blend moved by a condition
          // schedules the SSE loops differently, 1-8% slower.
          const WideQuad<Transposed> wx = weights(x.w);
          const WideQuad<Transposed> c00 = corner(a00);
          const WideQuad<Transposed> c10 = corner(a10);
          const WideQuad<Transposed> r0 = lerp(c00, c10, wx);
          const WideQuad<Transposed> c01 = corner(a01);
          const WideQuad<Transposed> c11 = corner(a11);
          return lerp(r0, lerp(c01, c11, wx), weights(y.w));
        }
        const WideQuad<Transposed> c00 = corner(a00);
        const WideQuad<Transposed> c10 = corner(a10);
        const WideQuad<Transposed> c01 = corner(a01);
        const WideQuad<Transposed> c11 = corner(a11);
        const WideQuad<Transposed> wx = weights(x.w);
        const WideQuad<Transposed> r0 = lerp(c00, c10, wx), r1 = lerp(c01, c11, wx);
        return lerp(r0, r1, weights(y.w));
      };
      if constexpr (TapTests) {
        // (The first corners' addresses come before the test, which the
        // loads then need not wait for; where it fails they go unused.)
        const QuadAddresses a00 = gather_addresses(d, x.i0, y.i0);
        if (next_taps(x, y)) {
          // Every lane's second taps follow its first: its other corners
          // lie 8 bytes and one row on.
          const int64_t pitch = d->row_pitch;
          return blend(a00, shifted(a00, 8), shifted(a00, pitch), shifted(a00, pitch + 8));
        }
      }
      const CornerAddresses a = corner_addresses(d, x, y);
      return blend(a.a00, a.a10, a.a01, a.a11);
    }
  }
  const WideQuad<Transposed> r0 = row(y.i0);
  if (y_collapsed) return r0;
  const WideQuad<Transposed> r1 = row(y.i1);
  return lerp(r0, r1, weights(y.w));
}
// The same as four vectors.
template <bool Transposed, bool Guarded, bool TapTests = true>
IMG_INLINE QuadResult<Transposed> gather_path(const ImageDescriptor* d, const Axis& x,
                                              const Axis& y, bool x_collapsed, bool y_collapsed) {
  return narrow(
      gather_path_wide<Transposed, Guarded, TapTests>(d, x, y, x_collapsed, y_collapsed));
}

}  // namespace IMG_NS
