// The frame every span body builds on: where a span's groups go (SpanOut),
// the group count and the parameters of each group, the settings with span
// bodies of their own, the classification of the steps (whole numbers or
// not), the exact-step guard, the taps of the origin (position_taps in
// kernel/fetch.h), the lengths of runs, the span record both bilinear
// bodies share (Span) and the unit-step stream of a row.
#pragma once

#include "kernel/fetch.h"

namespace IMG_NS {

// The settings whose spans have bodies of their own besides the nearest
// clamp-to-border ones: unnormalized bilinear clamp to edge and clamp to
// border.
constexpr unsigned kEdgeLinearIndex =
    img::sampler::index(img::sampler::clamp_edge, false, img::sampler::linear);
constexpr unsigned kBorderLinearIndex =
    img::sampler::index(img::sampler::clamp, false, img::sampler::linear);

// Where a span's groups go.
template <bool Transposed>
struct SpanOut;

template <>
struct SpanOut<false> {
  float* samples;
  IMG_INLINE float* at(uint64_t g) const { return samples + 16 * g; }
  IMG_INLINE void store(uint64_t g, const SampleQuad& q) const { store_quad(at(g), q); }
  IMG_INLINE SampleQuad load(uint64_t g) const {
    const float* p = at(g);
    return {{_mm_load_ps(p), _mm_load_ps(p + 4), _mm_load_ps(p + 8), _mm_load_ps(p + 12)}};
  }
  // One colour in every sample of group g.
  IMG_INLINE void fill(uint64_t g, f4 color) const {
    float* p = at(g);
    _mm_store_ps(p, color);
    _mm_store_ps(p + 4, color);
    _mm_store_ps(p + 8, color);
    _mm_store_ps(p + 12, color);
  }
};

template <>
struct SpanOut<true> {
  float* plane[4];
  // Written out: a loop over the planes stays a loop (through a stack copy
  // of the group) at -O2.
  IMG_INLINE void store(uint64_t g, const SampleQuadTransposed& q) const {
    _mm_store_ps(plane[0] + 4 * g, q.v[0]);
    _mm_store_ps(plane[1] + 4 * g, q.v[1]);
    _mm_store_ps(plane[2] + 4 * g, q.v[2]);
    _mm_store_ps(plane[3] + 4 * g, q.v[3]);
  }
  IMG_INLINE SampleQuadTransposed load(uint64_t g) const {
    return {{_mm_load_ps(plane[0] + 4 * g), _mm_load_ps(plane[1] + 4 * g),
             _mm_load_ps(plane[2] + 4 * g), _mm_load_ps(plane[3] + 4 * g)}};
  }
  IMG_INLINE void fill(uint64_t g, f4 color) const {
    _mm_store_ps(plane[0] + 4 * g, broadcast<0>(color));
    _mm_store_ps(plane[1] + 4 * g, broadcast<1>(color));
    _mm_store_ps(plane[2] + 4 * g, broadcast<2>(color));
    _mm_store_ps(plane[3] + 4 * g, broadcast<3>(color));
  }
};

// The descriptor as a span body reads it: a copy in the body's own frame.
// The body's stores go to caller memory, which the compiler cannot tell
// from the caller's descriptor, so every field a loop reads would be
// reloaded after each group's stores; the copy's fields stay in registers.
// (The output must not overlap the descriptor in any case.) Only the bytes
// a read uses are copied.
IMG_INLINE ImageDescriptor local_descriptor(const ImageDescriptor* d) {
  ImageDescriptor c;
  for (int a = 0; a < 4; ++a) {
    c.max_coord[a] = d->max_coord[a];
    c.size[a] = d->size[a];
  }
  c.row_pitch = d->row_pitch;
  c.slice_pitch = d->slice_pitch;
  c.texels = d->texels;
  c.read_constants = d->read_constants;
  c.write_constants = d->write_constants;
  return c;
}

// Number of groups: the addition wraps, so counts from 2^64 - 3 up give 0.
IMG_INLINE uint64_t span_groups(uint64_t count) { return (count + 3) >> 2; }

// float(first_index + lane_index[j]) per lane, the sums wrapping: the
// parameters t of group 0; next_params adds lane_step, read afresh.
IMG_INLINE f4 lane_params(const ImageDescriptor* d, int32_t first_index) {
  return vfloat(_mm_add_epi32(_mm_set1_epi32(first_index), read_const_i(d, img::rc::lane_index)));
}
IMG_INLINE f4 next_params(const ImageDescriptor* d, f4 t) {
  return _mm_add_ps(t, read_const(d, img::rc::lane_step));
}

// ---- Steps --------------------------------------------------------------------

// The steps rounded to 32-bit integers (k) and the lanes where that is the
// step itself (integral; NaN, infinities and steps beyond int32 are not).
struct WholeSteps {
  i4 k;
  f4 integral;
};
IMG_INLINE WholeSteps whole_steps(f4 step) {
  const i4 k = vround(step);
  return {k, _mm_cmpeq_ps(vfloat(k), step)};
}

// The exact-step guard. A whole step moves every sample by whole texels, so
// the samples keep the origin's weights and step its taps, exactly while the
// parameter's rounding cannot carry a sample across a texel: frac(u) <
// exact_step_bound(d, last), u the origin's tap position (origin - half
// texel) and last the largest counted sample index. The bound is unit -
// |float(last) * 2^-23|, which no fraction meets from |last| = 2^23 on.
IMG_INLINE f4 fraction_of(f4 u) { return _mm_sub_ps(u, vfloor(u)); }
IMG_INLINE f4 exact_step_bound(const ImageDescriptor* d, int32_t last) {
  const f4 slack = _mm_and_ps(_mm_mul_ps(vfloat(_mm_set1_epi32(last)), splat(0x1p-23f)),
                              write_const(d->write_constants, img::wc::abs_mask));
  return _mm_sub_ps(read_const(d, img::rc::unit), slack);
}

// Lanes whose whole, nonzero step the integer-step runs cannot stand for
// although |origin| < 2^23: origin - half texel rounds onto a whole number.
// That happens only for an origin one ulp past -(2^k - 0.5) (-1.50000012,
// -7.50000048, ..., -4194303.75), whose sum ties to -2^k: the origin's taps
// are then one texel right of those of the exact sum, while the samples,
// moved by the step to other magnitudes, take the exact ones. (A rounding
// that stays between two whole numbers keeps the taps and moves the weight
// by at most half an ulp; the runs keep that weight.) With a zero step the
// samples are at the origin and take its taps.
IMG_INLINE f4 origin_taps_rounded(const ImageDescriptor* d, f4 origin, f4 step,
                                  const WholeSteps& k) {
  const f4 half = read_const(d, img::rc::half_texel);
  const f4 u = _mm_sub_ps(origin, half);
  const f4 whole = _mm_cmpeq_ps(u, vfloor(u));
  const f4 rounded = _mm_cmpneq_ps(_mm_add_ps(u, half), origin);
  const f4 moving = _mm_cmpneq_ps(step, _mm_setzero_ps());
  return _mm_and_ps(_mm_and_ps(whole, rounded), _mm_and_ps(moving, k.integral));
}

// ---- Run lengths ------------------------------------------------------------------

// How many groups a run keeps inside a bound, from its first group on (which
// is inside): `room` how far the bound lies beyond the first group's extreme
// tap, `stride` how far that tap moves towards it per group; room / stride + 1
// (room >= 0, stride > 0), no limit for a stride of 0.
IMG_INLINE uint64_t groups_within(int64_t room, int64_t stride) {
  return stride == 0 ? ~uint64_t(0) : uint64_t(room) / uint64_t(stride) + 1;
}

// ---- The span record ---------------------------------------------------------------

// What a span body keeps fixed for the call: where the groups go and how
// many, the first index, the origin and the steps (each lane broadcast),
// the steps rounded to integers, the origin's taps and weights (weights
// broadcast) and the image's sides.
template <bool Transposed>
struct Span {
  const ImageDescriptor* d;
  SpanOut<Transposed> out;
  uint64_t groups;
  int32_t first;
  f4 x0, y0, dx, dy;
  int32_t kx, ky;
  int32_t i0x, i0y, i1x, i1y;
  f4 wx, wy;
  int32_t width, height;

  IMG_INLINE Span(const ImageDescriptor* desc, const SpanOut<Transposed>& o, f4 origin, f4 step,
                  int32_t first_index, uint64_t count, const WholeSteps& k,
                  const PositionTaps& t)
      : d(desc),
        out(o),
        groups(span_groups(count)),
        first(first_index),
        x0(broadcast<0>(origin)),
        y0(broadcast<1>(origin)),
        dx(broadcast<0>(step)),
        dy(broadcast<1>(step)),
        kx(lane_i<0>(k.k)),
        ky(lane_i<1>(k.k)),
        i0x(lane_i<0>(t.i0)),
        i0y(lane_i<1>(t.i0)),
        i1x(lane_i<0>(t.i1)),
        i1y(lane_i<1>(t.i1)),
        wx(broadcast<0>(t.w)),
        wy(broadcast<1>(t.w)),
        width(int32_t(uint32_t(desc->max_coord[0]) + 1u)),
        height(int32_t(uint32_t(desc->max_coord[1]) + 1u)) {}
};

// ---- Row values -----------------------------------------------------------------

// The value of one row for a sample of a run whose taps are all inside: the
// Decoder with the run's x weight in every lane.
struct RowFilter {
  Decoder dec;
  f4 w;
  IMG_INLINE RowFilter(const ImageDescriptor* d, f4 wx) : dec(d), w(wx) {}
  // The texel at p (x collapsed).
  IMG_INLINE f4 decode(const unsigned char* p) const { return dec.at(p); }
  // The texels at p and p + 8 blended after the decode, or on the raw
  // channel words.
  IMG_INLINE f4 pair(const unsigned char* p) const { return dec.decoded_pair(load_pair(p), w); }
  IMG_INLINE f4 raw_pair(const unsigned char* p) const { return dec.raw_pair(load_pair(p), w); }
  // raw_pair of the pairs at a and b (a's sample in the low half) on eight
  // lanes, element for element the same values.
  IMG_INLINE f8 raw_pairs(const unsigned char* a, const unsigned char* b) const {
    return raw_pairs8(a, b, dec.raw_lower, w, dec.scale);
  }
};

// ---- The unit-step stream -----------------------------------------------------

// One row of a run whose samples step by one texel, texel-major: each texel
// decoded once, two texels joined per eight-lane vector (256-bit in AVX10); the
// high half of c carries the texel the next group's first sample shares.
// Sample j of a group blends D(X + j), D(X + j + 1) forward, D(X - j),
// D(X - j + 1) backward, p the group's first tap.
template <bool Forward>
struct UnitRow {
  const unsigned char* p;
  f8 c;
  IMG_INLINE UnitRow(const Decoder& dec, const unsigned char* start) : p(start) {
    const f4 c0 = dec.at(Forward ? p : p + 8);
    c = join(c0, c0);
  }
  // Samples 0-1 and 2-3 of the next group, x weight w8.
  IMG_INLINE void next(const Decoder& dec, f8 w8, f8& s01, f8& s23) {
    if constexpr (Forward) {
      const f8 d12 = dec.next_two(p + 8), d34 = dec.next_two(p + 24);
      s01 = lerp(cross(c, d12), d12, w8);
      s23 = lerp(cross(d12, d34), d34, w8);
      c = d34;
      p += 32;
    } else {
      const f8 d01 = dec.prev_two(p), d23 = dec.prev_two(p - 16);
      s01 = lerp(d01, cross(c, d01), w8);
      s23 = lerp(d23, cross(d01, d23), w8);
      c = d23;
      p -= 32;
    }
  }
};

// ---- The two passes of a run's rows ------------------------------------------

// Pass 1 stores the first row's values; pass 2 blends the second row's into
// them: stored + wy * (second - stored). Texel-major output takes two
// samples per eight-lane operation (one 256-bit operation in AVX10).
// Channel-major output transposes each group once: where a second pass
// follows, the first keeps its group's four samples texel-major in the
// group's place of the planes (sample k's values where channel k's go), and
// the second blends the second row's values into them and transposes the
// result; wy is one value in every lane, so the blend gives the same values
// in either layout.
enum Pass : int { only_pass, first_pass, second_pass };
template <Pass P>
using PassTag = std::integral_constant<Pass, P>;
// The passes of a run's rows: pass(PassTag<P>) for the first row, then,
// where two, for the second (second_pass). The first is first_pass where
// channel-major output has a second pass to come, only_pass otherwise.
template <bool Transposed, class Fn>
IMG_INLINE void row_passes(bool two, Fn pass) {
  if constexpr (Transposed) {
    if (two) {
      pass(PassTag<first_pass>{});
      pass(PassTag<second_pass>{});
    } else {
      pass(PassTag<only_pass>{});
    }
  } else {
    pass(PassTag<only_pass>{});
    if (two) pass(PassTag<second_pass>{});
  }
}
struct RowWeight {
  f4 wy;
  f8 wy8;
  explicit IMG_INLINE RowWeight(f4 w) : wy(w), wy8(join(w, w)) {}
};

// Two consecutive samples (eight floats at p) of texel-major output.
template <bool Second>
IMG_INLINE void put_pair(float* p, f8 v, const RowWeight& w) {
  if constexpr (Second)
    store_halves(p, lerp(load8(p), v, w.wy8));
  else
    store_halves(p, v);
}

template <bool Transposed, Pass P>
IMG_INLINE void put4(const SpanOut<Transposed>& out, uint64_t g, f4 q0, f4 q1, f4 q2, f4 q3,
                     const RowWeight& w) {
  if constexpr (Transposed) {
    float* const p0 = out.plane[0] + 4 * g;
    float* const p1 = out.plane[1] + 4 * g;
    float* const p2 = out.plane[2] + 4 * g;
    float* const p3 = out.plane[3] + 4 * g;
    if constexpr (P == second_pass) {
      q0 = lerp(_mm_load_ps(p0), q0, w.wy);
      q1 = lerp(_mm_load_ps(p1), q1, w.wy);
      q2 = lerp(_mm_load_ps(p2), q2, w.wy);
      q3 = lerp(_mm_load_ps(p3), q3, w.wy);
    }
    // (A first pass leaves its group texel-major for the second.)
    if constexpr (P != first_pass) _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    _mm_store_ps(p0, q0);
    _mm_store_ps(p1, q1);
    _mm_store_ps(p2, q2);
    _mm_store_ps(p3, q3);
  } else {
    float* p = out.at(g);
    put_pair<P == second_pass>(p, join(q0, q1), w);
    put_pair<P == second_pass>(p + 8, join(q2, q3), w);
  }
}

// ---- The unit-step passes -----------------------------------------------------

// group(g) for g = g0 .. g1 - 1 in order, two groups a loop round.
template <class Group>
IMG_INLINE void two_per_round(uint64_t g0, uint64_t g1, Group group) {
  uint64_t g = g0;
  for (; g + 2 <= g1; g += 2) {
    group(g);
    group(g + 1);
  }
  if (g < g1) group(g);
}

// The unit-step stream over groups [g0, g1), each texel of the row decoded
// once, the left one of each pair first in the blend; p is the group's
// lane-0 first tap.
//
// Texel-major: two samples blended per eight-lane operation (256-bit in
// AVX10), two groups per loop round.
template <bool Second, bool Forward>
IMG_INLINE void unit_pass_plain(const SpanOut<false>& out, const RowFilter& f, uint64_t g0,
                                uint64_t g1, const unsigned char* p, const RowWeight& w) {
  const f8 w8 = join(f.w, f.w);
  UnitRow<Forward> row(f.dec, p);
  auto group = [&](uint64_t g) __attribute__((always_inline)) {
    f8 s01, s23;
    row.next(f.dec, w8, s01, s23);
    float* o = out.at(g);
    put_pair<Second>(o, s01, w);
    put_pair<Second>(o + 8, s23, w);
  };
  two_per_round(g0, g1, group);
}

// Channel-major: the samples of a group blended one at a time and
// transposed, two groups per loop round. (The eight-lane form of the
// texel-major loop saves instructions here only in AVX10 and costs more in
// the SSE builds.)
template <Pass P, bool Forward>
IMG_INLINE void unit_pass_planes(const SpanOut<true>& out, const RowFilter& f, uint64_t g0,
                                 uint64_t g1, const unsigned char* p, const RowWeight& w) {
  auto D = [&](const unsigned char* q) __attribute__((always_inline)) { return f.decode(q); };
  f4 c = Forward ? D(p) : D(p + 8);
  auto group = [&](uint64_t g) __attribute__((always_inline)) {
    if constexpr (Forward) {
      const f4 d1 = D(p + 8), d2 = D(p + 16), d3 = D(p + 24), d4 = D(p + 32);
      put4<true, P>(out, g, lerp(c, d1, f.w), lerp(d1, d2, f.w), lerp(d2, d3, f.w),
                    lerp(d3, d4, f.w), w);
      c = d4;
      p += 32;
    } else {
      const f4 d0 = D(p), d1 = D(p - 8), d2 = D(p - 16), d3 = D(p - 24);
      put4<true, P>(out, g, lerp(d0, c, f.w), lerp(d1, d0, f.w), lerp(d2, d1, f.w),
                    lerp(d3, d2, f.w), w);
      c = d3;
      p -= 32;
    }
  };
  two_per_round(g0, g1, group);
}

template <bool Transposed, Pass P, bool Forward>
IMG_INLINE void unit_pass(const SpanOut<Transposed>& out, const RowFilter& f, uint64_t g0,
                          uint64_t g1, const unsigned char* p, const RowWeight& w) {
  if constexpr (Transposed)
    unit_pass_planes<P, Forward>(out, f, g0, g1, p, w);
  else
    unit_pass_plain<P == second_pass, Forward>(out, f, g0, g1, p, w);
}

}  // namespace IMG_NS
