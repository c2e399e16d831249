// The inside stretch of a fraction run, shared by the bilinear clamp-to-edge
// and clamp-to-border span bodies: a line along one row pair (y step 0)
// with a fractional x step, every group of the stretch having both x taps
// of each lane in columns 0 .. max_coord.x of the fixed rows.
//
// Per lane: tx = x + (-0.5), fx = floor(tx), i0 = int(fx), i1 = i0 + 1 when
// fx != tx, else i0, wx = tx - fx; a row's value is lerp(decode(i0),
// decode(i1), wx), two rows blend as a + wy * (b - a).
//
// A group whose every lane has x - half_texel < max_coord.x (so i0 + 1 lies
// in the row) reads each lane's two texels with one 16-byte load at i0; a
// lane of weight 0 then blends with its right neighbour, which gives the
// same value: a + 0 * (b - a) = a for the finite, never negative-zero
// decoded values. Only a group with a lane on the last column's centre
// loads texel by texel, so no load reaches past the row. The paired loops
// decode each texel into one four-channel vector, blend two samples per
// eight-lane operation (256-bit in AVX10), a lane pair through both rows
// at a time, and channel-major output transposes the group once before its
// four stores: fewer instructions in SSE41 and AVX10 than decoding two lanes
// per 16-byte vector (R, B and G, A side by side), which the texel by texel
// groups still do.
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
// (the 16-byte pair load stays in the row), half_texel <= x (inside on the
// near side). Ordered comparisons: a NaN lane fails each.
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

// Texel-major: the x-blended values of two lanes of one row (eight floats),
// each lane's pair at one 16-byte span of the row (i1 read as i0 + 1).
// The two lanes' texels decoded, joined on eight lanes and blended at once.
IMG_INLINE f8 paired_lanes(const Run& r, const unsigned char* row, int64_t oa, int64_t ob, f8 w) {
  const SextPair pa = sext16_pair(row + oa), pb = sext16_pair(row + ob);
  return lerp(r.dec(pa.lo, pb.lo), r.dec(pa.hi, pb.hi), w);
}

// Lanes a and b of a group (samples a, b), one or two rows.
template <bool Two>
IMG_INLINE f8 paired_pair(const Run& r, int64_t oa, int64_t ob, f8 w) {
  const f8 v = paired_lanes(r, r.row0, oa, ob, w);
  if constexpr (!Two) return v;
  return lerp(v, paired_lanes(r, r.row0 + r.pitch, oa, ob, w), join(r.wy, r.wy));
}

// Texel by texel: 8-byte loads at i0 and, unless every weight is 0, i1.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> single_row(const Run& r, const unsigned char* row,
                                             const Offsets& o0, const Offsets& o1, f4 w,
                                             bool collapsed) {
  auto fetch = [&](const Offsets& o) __attribute__((always_inline)) {
    const i4 t0 = load_texel(row + o.o0), t1 = load_texel(row + o.o1);
    const i4 t2 = load_texel(row + o.o2), t3 = load_texel(row + o.o3);
    return decode_quad<Transposed>(r.d, RawQuad{_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)});
  };
  const QuadResult<Transposed> a = fetch(o0);
  if (collapsed) return a;
  const QuadResult<Transposed> b = fetch(o1);
  return lerp(a, b, weights<Transposed>(w));
}

// One group at positions x.
template <bool Transposed, bool Two, bool Paired>
IMG_INLINE void group(const Run& r, const SpanOut<Transposed>& out, uint64_t g, f4 x) {
  const PositionTaps tp = inside_taps(x);
  const Offsets o0 = offsets(tp.i0);
  auto lanes01 = [&]() __attribute__((always_inline)) {
    return paired_pair<Two>(r, o0.o0, o0.o1, join(broadcast<0>(tp.w), broadcast<1>(tp.w)));
  };
  auto lanes23 = [&]() __attribute__((always_inline)) {
    return paired_pair<Two>(r, o0.o2, o0.o3, join(broadcast<2>(tp.w), broadcast<3>(tp.w)));
  };
  if constexpr (Paired && Transposed) {
    const f8 v01 = lanes01(), v23 = lanes23();
    f4 q0 = lo_half(v01), q1 = hi_half(v01), q2 = lo_half(v23), q3 = hi_half(v23);
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    out.store(g, SampleQuadTransposed{{q0, q1, q2, q3}});
  } else if constexpr (Paired) {
    // Each pair stored as soon as it is blended: fewer values held.
    float* p = out.at(g);
    store_halves(p, lanes01());
    store_halves(p + 8, lanes23());
  } else {
    // With every weight 0 the second taps are the first ones.
    const bool collapsed = _mm_movemask_ps(_mm_cmpneq_ps(tp.w, _mm_setzero_ps())) == 0;
    const Offsets o1 = collapsed ? o0 : offsets(tp.i1);
    QuadResult<Transposed> v = single_row<Transposed>(r, r.row0, o0, o1, tp.w, collapsed);
    if constexpr (Two) {
      const QuadResult<Transposed> b =
          single_row<Transposed>(r, r.row0 + r.pitch, o0, o1, tp.w, collapsed);
      for (int c = 0; c < 4; ++c) v.v[c] = lerp(v.v[c], b.v[c], r.wy);
    }
    out.store(g, v);
  }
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
  if constexpr (Forward) {
    for (; g < G && pairable(r, x); advance()) group<Transposed, Two, true>(r, out, g, x);
    for (; g < G && below_high(r, x); advance()) group<Transposed, Two, false>(r, out, g, x);
  } else {
    for (; g < G && above_low(r, x) && !pairable(r, x); advance())
      group<Transposed, Two, false>(r, out, g, x);
    for (; g < G && above_low(r, x); advance()) group<Transposed, Two, true>(r, out, g, x);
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
