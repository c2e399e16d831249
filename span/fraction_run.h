// The inside stretch of a fraction run, shared by the bilinear clamp-to-edge
// and clamp-to-border span bodies: a line along one row pair (y step 0)
// with a fractional x step, every group of the stretch having both x taps
// of each lane in columns 0 .. max_coord.x of the fixed rows.
//
// Per lane: tx = x + (-0.5), fx = floor(tx), i0 = int(fx), i1 = i0 + 1 when
// fx != tx, else i0, wx = tx - fx; a row's value is lerp(decode(i0),
// decode(i1), wx), two rows blend as a + wy * (b - a).
//
// The SSE builds read every texel with its own 8-byte load, eight a group
// and row. AVX10 reads each lane's two texels with one 16-byte load at i0
// wherever every lane of the group has x - half_texel < max_coord.x (so
// i0 + 1 lies in the row); a lane of weight 0 then blends with its right
// neighbour, which gives the same value: a + 0 * (b - a) = a for the finite,
// never negative-zero decoded values. Only a group with a lane on the last
// column's centre loads texel by texel there, so no load reaches past the
// row. A forward group whose four x weights are all 0 loads only its first
// taps, texel by texel, and is not blended in x (the same values).
// Texel-major output decodes each texel into one four-channel vector and
// blends two samples per eight-lane operation (256-bit in AVX10).
// Channel-major output: AVX10's groups of the pair-loaded stretch (those
// read texel by texel because their weights are all 0 included) are
// computed texel-major and transposed once before their store, and its
// other texel by texel groups decode the texels of two lanes per 16-byte
// vector and blend channel vectors; where the build's channel-major
// gathers are transposed texel-major ones (kTransposedGathers, SSE41), its
// texel by texel groups are computed texel-major and transposed once before
// their store; and where they blend in split form (kSplitGathers, SSE3),
// its groups blend the decoded splits and regroup them by channel once
// before their store.
// The values are the same in every form.
//
// The stretch ends on the side the positions move towards: positions move
// monotonically per lane, forward (dx >= 0) towards the last column,
// backward towards column 0, so one test a group decides. The loops are
// fixed per variant, row form and load form.
#pragma once

#include "span/span.h"  // SpanOut, the four-sample bodies

namespace IMG_NS {
namespace fraction {

// What the stretch keeps fixed.
struct Run {
  const ImageDescriptor* d;
  const unsigned char* row0;  // row i0y
  int64_t pitch;              // row i0y + 1 lies pitch bytes later
  f4 px, dx;                  // x = px + dx * t
  f4 wy;
  f4 half, max_x;             // half_texel, float(max_coord.x)
  Decoder dec;
};

IMG_INLINE f4 position(const Run& r, f4 t) { return _mm_add_ps(r.px, _mm_mul_ps(r.dx, t)); }

// Every lane: x - half_texel <= max_x (inside on the far side), < max_x
// (AVX10's 16-byte pair load stays in the row), half_texel <= x (inside on
// the near side). Ordered comparisons: a NaN lane fails each.
IMG_INLINE bool below_high(const Run& r, f4 x) {
  return _mm_movemask_ps(_mm_cmple_ps(_mm_sub_ps(x, r.half), r.max_x)) == 15;
}
IMG_INLINE bool pairable(const Run& r, f4 x) {
  return _mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(x, r.half), r.max_x)) == 15;
}
IMG_INLINE bool above_low(const Run& r, f4 x) {
  return _mm_movemask_ps(_mm_cmple_ps(r.half, x)) == 15;
}

// The taps of a group whose every lane is inside (half_texel <= x, so
// t = x + (-0.5) >= 0, and t below the width): there floor(t) is the
// truncation of t, exact in 32 bits, so the first tap is the truncation and
// the floor its float, the values position_taps gives, one rounding fewer
// on the way to the texel addresses.
IMG_INLINE PositionTaps inside_taps(f4 x) {
  const f4 t = _mm_add_ps(x, splat(-0.5f));
  const i4 i0 = vtrunc(t);
  const f4 f = vfloat(i0);
  return {i0, _mm_sub_epi32(i0, as_i(_mm_cmpneq_ps(f, t))), _mm_sub_ps(t, f), f};
}

// Byte offsets of the four lanes' columns in a row, the columns leaving the
// vector two at a time in 64-bit moves.
struct Offsets {
  int64_t o0, o1, o2, o3;
};
IMG_INLINE Offsets offsets(i4 i) {
  const LanePair a = lanes01(i), b = lanes01(_mm_unpackhi_epi64(i, i));
  return {a.lo * 8, a.hi * 8, b.lo * 8, b.hi * 8};
}

// One row of a group, texel by texel: the x-blended values of its four
// lanes, 8-byte loads at offsets o0 and, unless collapsed (every weight 0),
// o1 of the row.
// (Split: channel-major in split form, kernel/values.h.)
template <bool Transposed, bool Split = false>
IMG_INLINE WideQuad<Transposed> single_row(const Run& r, const unsigned char* row,
                                           const Offsets& o0, const Offsets& o1, f4 w,
                                           bool collapsed) {
  auto fetch = [&](const Offsets& o) __attribute__((always_inline)) {
    if constexpr (Transposed)
      return decode_quad_wide<true, Split>(r.d, RawQuad{load_texel_pair(row + o.o0, row + o.o1),
                                                        load_texel_pair(row + o.o2, row + o.o3)});
    else
      return WideQuad<false>{{r.dec.at(row + o.o0, row + o.o1), r.dec.at(row + o.o2, row + o.o3)}};
  };
  const WideQuad<Transposed> a = fetch(o0);
  if (collapsed) return a;
  return lerp(a, fetch(o1), wide_weights<Transposed, Split>(w));
}

// One row of a group from AVX10's pair loads, lane k's two texels in the
// 16 bytes at offset o.k (i1 read as i0 + 1), texel-major: each texel
// decoded into one vector, lanes 0-1 and 2-3 blended on eight lanes.
IMG_INLINE WideQuad<false> paired_row(const Run& r, const unsigned char* row, const Offsets& o,
                                      f4 w) {
  auto lanes = [&](int64_t oa, int64_t ob, f8 wab) __attribute__((always_inline)) {
    const DecodedTwo pa = r.dec.two(row + oa), pb = r.dec.two(row + ob);
    return lerp(join(pa.lo, pb.lo), join(pa.hi, pb.hi), wab);
  };
  const WideQuad<false> ww = wide_weights<false>(w);
  return {{lanes(o.o0, o.o1, ww.h[0]), lanes(o.o2, o.o3, ww.h[1])}};
}

// One group at positions x: from the pair loads (Paired, AVX10), unless a
// forward group's weights are all 0, else texel by texel.
template <bool Transposed, bool Two, bool Paired, bool Forward>
IMG_INLINE void group(const Run& r, const SpanOut<Transposed>& out, uint64_t g, f4 x) {
  const PositionTaps tp = inside_taps(x);
  const Offsets o0 = offsets(tp.i0);
  const f8 wy8 = join(r.wy, r.wy);
  // TM: a channel-major group computed texel-major (L, the layout of its
  // values) and transposed for its store: SSE41's texel by texel groups and
  // AVX10's pair-loaded ones. (AVX10's channel-major pair rows, regrouped
  // by channel before their blends, ran 1.06-1.10x the time.)
  constexpr bool TM = Transposed && (kTransposedGathers ? !Paired : Paired);
  constexpr bool L = Transposed && !TM;
  // SP: a channel-major group blended in split form (kSplitGathers; the y
  // weight is one value in every lane) and regrouped by channel once for its
  // store.
  constexpr bool SP = Transposed && kSplitGathers && !Paired;
  const WideQuad<L> wy = {{wy8, wy8}};
  // The group from row(first row), blended with row(second row) in y, stored.
  auto rows = [&](auto row) __attribute__((always_inline)) {
    WideQuad<L> v = row(r.row0);
    if constexpr (Two) v = lerp(v, row(r.row0 + r.pitch), wy);
    if constexpr (TM) {
      out.store(g, channel_major(narrow(v)));
    } else if constexpr (SP) {
      out.store(g, narrow(from_splits(v)));
    } else if constexpr (Transposed) {
      out.store(g, narrow(v));
    } else {
      float* p = out.at(g);
      store_halves(p, v.h[0]);
      store_halves(p + 8, v.h[1]);
    }
  };
  // Every weight 0: the second taps are the first ones.
  const bool collapsed = _mm_movemask_ps(_mm_cmpneq_ps(tp.w, _mm_setzero_ps())) == 0;
  if constexpr (Paired) {
    if (!Forward || !collapsed) {
      rows([&](const unsigned char* row) __attribute__((always_inline)) {
        return paired_row(r, row, o0, tp.w);
      });
      return;
    }
    // The first taps alone. (The offsets pass through an empty asm, so that
    // the compiler does not hoist the loads this path shares with the pair
    // loads into code both paths run.)
    Offsets o = o0;
    __asm__("" : "+r"(o.o0), "+r"(o.o1), "+r"(o.o2), "+r"(o.o3));
    rows([&](const unsigned char* row) __attribute__((always_inline)) {
      return single_row<L, SP>(r, row, o, o, tp.w, true);
    });
    return;
  }
  const Offsets o1 = collapsed ? o0 : offsets(tp.i1);
  rows([&](const unsigned char* row) __attribute__((always_inline)) {
    return single_row<L, SP>(r, row, o0, o1, tp.w, collapsed);
  });
}

// The stretch from group g (inside, parameters t) up to the first group
// that is not inside, or G; returns that group, t left at its parameters.
template <bool Transposed, bool Two, bool Forward>
IMG_INLINE uint64_t stretch(const Run& r, const SpanOut<Transposed>& out, uint64_t g, uint64_t G,
                            f4& t) {
  const f4 step = read_const(r.d, img::rc::lane_step);
  f4 x = position(r, t);
  auto advance = [&]() __attribute__((always_inline)) {
    ++g;
    t = _mm_add_ps(t, step);
    x = position(r, t);
  };
  // The pair loads (kPairLoads) serve the groups where every lane is
  // pairable, the texel by texel groups the rest.
  constexpr bool P = kPairLoads;
  if constexpr (Forward) {
    if constexpr (P)
      for (; g < G && pairable(r, x); advance()) group<Transposed, Two, true, true>(r, out, g, x);
    for (; g < G && below_high(r, x); advance()) group<Transposed, Two, false, true>(r, out, g, x);
  } else {
    for (; g < G && above_low(r, x) && !(P && pairable(r, x)); advance())
      group<Transposed, Two, false, false>(r, out, g, x);
    if constexpr (P)
      for (; g < G && above_low(r, x); advance()) group<Transposed, Two, true, false>(r, out, g, x);
  }
  return g;
}

template <bool Transposed>
IMG_INLINE uint64_t stretch(const Run& r, const SpanOut<Transposed>& out, uint64_t g, uint64_t G,
                            f4& t, bool two, bool forward) {
  if (two)
    return forward ? stretch<Transposed, true, true>(r, out, g, G, t)
                   : stretch<Transposed, true, false>(r, out, g, G, t);
  return forward ? stretch<Transposed, false, true>(r, out, g, G, t)
                 : stretch<Transposed, false, false>(r, out, g, G, t);
}

IMG_INLINE Run run_of(const ImageDescriptor* d, const unsigned char* row0, f4 px, f4 dx, f4 wy) {
  return {d, row0, d->row_pitch, px, dx, wy, read_const(d, img::rc::half_texel),
          vfloat(_mm_set1_epi32(d->max_coord[0])), Decoder(d)};
}

}  // namespace fraction
}  // namespace IMG_NS
