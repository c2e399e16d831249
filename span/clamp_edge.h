// The span body of unnormalized bilinear clamp-to-edge sampling.
//
// The body looks at the span once and computes it in one case:
//  - integer-step runs (both steps whole numbers that the exact-step guard
//    and the tap range condition accept): every sample has the weights of
//    the capped origin and taps that step by whole texels; slanted lines
//    (dy != 0) and lines along a row (dy == 0; a zero x step too, which is
//    one constant value);
//  - fraction runs: lines along one row pair inside the image whose x step
//    is not taken as an integer step;
//  - the general loop: everything else, integer steps from an origin of
//    magnitude 2^23 or more included.
// The runs compute from texel memory only groups whose every tap lies inside
// the image; every other group goes to the four-sample body of the setting
// (clamping), and stretches of a row wholly beyond an edge take one
// single-sample read. All positions derive from the capped origin
// p = min(origin, 2^30).
//
// Integer-step runs blend the x taps of steps of two or more texels, and of
// every slanted run, on raw channel words (raw_lerp), which can differ from
// decode-then-blend in the last bits; they store the first row into the
// output and blend the second row into it in a second pass, so the output
// must not overlap the image or the constant records.
#pragma once

#include "span/fraction_run.h"
#include "span/span.h"

namespace IMG_NS {

namespace edge_span {

constexpr float kCoordCap = 1073741824.0f;           // 2^30
constexpr int32_t kTapLimit = 1 << 28;
constexpr float kExactTapLimit = 8388608.0f;            // 2^23

// Wrapping 32-bit arithmetic.
IMG_INLINE int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
IMG_INLINE int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// The single-sample read of the setting at position.
template <bool Transposed>
IMG_INLINE f4 single_read(const Span<Transposed>& s, f4 position) {
  if constexpr (Transposed)
    return read_2d_ff_unnormalized_linear_clamp_edge_transposed(s.d, position);
  else
    return read_2d_ff_unnormalized_linear_clamp_edge(s.d, position);
}

// The four-sample body at group g with t = float(first + 4g + lane)
// recomputed from the index; y = p.y when the line runs along a row.
template <bool Transposed>
IMG_INLINE void quad_at_index(const Span<Transposed>& s, uint64_t g, bool along_row) {
  const int32_t n = add32(s.first, int32_t(uint32_t(g) * 4u));
  const f4 t = lane_params(s.d, n);
  const f4 x = _mm_add_ps(s.x0, _mm_mul_ps(s.dx, t));
  const f4 y = along_row ? s.y0 : _mm_add_ps(s.y0, _mm_mul_ps(s.dy, t));
  s.out.store(g, read4_body<kEdgeLinearIndex, Transposed>(s.d, CoordQuad{x, y}));
}

// The single-sample read at the first sample of group g, on the row.
template <bool Transposed>
IMG_INLINE f4 edge_value(const Span<Transposed>& s, uint64_t g) {
  const int32_t n = add32(s.first, int32_t(uint32_t(g) * 4u));
  const float x = lane_f<0>(s.x0) + lane_f<0>(s.dx) * float(n);
  return single_read(s, _mm_setr_ps(x, lane_f<0>(s.y0), 0.0f, 0.0f));
}

// Address of column c in the row at row_start: the column offset 8c formed
// in 32 bits and sign-extended.
IMG_INLINE const unsigned char* column(const unsigned char* row_start, int32_t c) {
  return row_start + int64_t(mul32(c, 8));
}
IMG_INLINE const unsigned char* row_start(const ImageDescriptor* d, int32_t r) {
  return reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(d->texels) +
                                                scaled(r, d->row_pitch));
}

// ---- Sample passes --------------------------------------------------------

// One pass over groups [g0, g1) whose samples have their first taps `step`
// bytes apart, the first at p: raw_lerp of the pair at each sample (Pair) or
// the decoded texel (x collapsed). With Ahead, the pass also prefetches the
// texels of samples 0 and 2 of each group on the row `ahead` bytes on (the
// row the next pass reads; every address one of its loads), so that the
// second row streams in while the first is computed.
template <bool Transposed, Pass P, bool Pair, bool Ahead = false>
IMG_INLINE void sample_pass(const SpanOut<Transposed>& out, const RowFilter& f, uint64_t g0,
                            uint64_t g1, const unsigned char* p, int64_t step,
                            const RowWeight& w, int64_t ahead = 0) {
  auto value = [&](const unsigned char* q) __attribute__((always_inline)) {
    return Pair ? f.raw_pair(q) : f.decode(q);
  };
  const unsigned char* q = p + ahead;
  for (uint64_t g = g0; g < g1; ++g, p += 4 * step) {
    if constexpr (Ahead) {
      _mm_prefetch(reinterpret_cast<const char*>(q), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(q + 2 * step), _MM_HINT_T0);
      q += 4 * step;
    }
    if constexpr (Pair && !Transposed) {
      // Texel-major pairs: two samples per eight-lane operation (samples 2-3
      // formed first, a schedule that keeps the SSE builds' loops as short).
      const f8 v23 = f.raw_pairs(p + 2 * step, p + 3 * step), v01 = f.raw_pairs(p, p + step);
      put4<false, P>(out, g, lo_half(v01), hi_half(v01), lo_half(v23), hi_half(v23), w);
    } else {
      put4<Transposed, P>(out, g, value(p), value(p + step), value(p + 2 * step),
                          value(p + 3 * step), w);
    }
  }
}

// ---- Slanted integer-step runs (dy != 0) ---------------------------------

template <bool Transposed>
IMG_INLINE void slanted_run(const Span<Transposed>& s) {
  const int32_t kx = s.kx, ky = s.ky, W = s.width, H = s.height;
  const int32_t nx = s.i1x != s.i0x, ny = s.i1y != s.i0y;
  // The step class (signs of kx, ky) picks the sides each test checks:
  // entry test on a group's first sample (the sides the line moves away
  // from), exit test on its last (the sides it moves towards).
  auto entry = [&](int32_t X, int32_t Y) __attribute__((always_inline)) {
    const bool ex = kx < 0 ? X + nx < W : X >= 0;
    const bool ey = ky < 0 ? Y + ny < H : Y >= 0;
    return ex && ey;
  };
  auto exit = [&](int32_t X, int32_t Y) __attribute__((always_inline)) {
    const int32_t X3 = X + 3 * kx, Y3 = Y + 3 * ky;
    const bool ex = kx < 0 ? X3 >= 0 : X3 + nx < W;
    const bool ey = ky < 0 ? Y3 >= 0 : Y3 + ny < H;
    return ex && ey;
  };
  int32_t X = add32(s.i0x, mul32(kx, s.first)), Y = add32(s.i0y, mul32(ky, s.first));
  uint64_t g = 0;
  while (g < s.groups && !entry(X, Y)) {
    quad_at_index(s, g, false);
    ++g;
    X = add32(X, mul32(kx, 4));
    Y = add32(Y, mul32(ky, 4));
  }
  if (g < s.groups && exit(X, Y)) {
    const uint64_t g0 = g;
    const int32_t X0 = X, Y0 = Y;
    const int64_t sample_step = int64_t(mul32(kx, 8)) + int64_t(scaled(ky, s.d->row_pitch));
    // The groups that pass the exit test, counted on each axis.
    auto passing = [&](int32_t V, int32_t k, int32_t n, int32_t side) __attribute__((always_inline)) {
      const int64_t last = int64_t(V) + 3 * int64_t(k);
      return k < 0 ? groups_within(last, -4 * int64_t(k))
                   : groups_within(int64_t(side) - 1 - (last + n), 4 * int64_t(k));
    };
    const uint64_t px = passing(X, kx, nx, W), py = passing(Y, ky, ny, H);
    const uint64_t left = s.groups - g0;
    uint64_t n = px < py ? px : py;
    n = n < left ? n : left;
    g += n;
    X = add32(X, mul32(kx, int32_t(uint32_t(n) * 4u)));
    Y = add32(Y, mul32(ky, int32_t(uint32_t(n) * 4u)));
    const uint64_t g1 = g;
    const RowFilter f(s.d, s.wx);
    const RowWeight w(s.wy);
    // Pass 1 over the whole run, then pass 2.
    const unsigned char* p = column(row_start(s.d, Y0), X0);
    const unsigned char* q = p + s.d->row_pitch;
    auto passes = [&](auto pair) __attribute__((always_inline)) {
      constexpr bool Pair = decltype(pair)::value;
      row_passes<Transposed>(ny, [&](auto pass) __attribute__((always_inline)) {
        constexpr Pass P = decltype(pass)::value;
        sample_pass<Transposed, P, Pair>(s.out, f, g0, g1, P == second_pass ? q : p, sample_step,
                                         w);
      });
    };
    if (nx)
      passes(std::true_type{});
    else
      passes(std::false_type{});
  }
  for (; g < s.groups; ++g) quad_at_index(s, g, false);
}

// ---- Integer-step runs along a row (dy == 0, dx != 0) --------------------

// One pass of the row run over groups [g0, g1) whose lane-0 first tap is
// X0, in the form the step and the x collapse give. A non-zero `ahead`: the
// second row lies that many bytes on, for the passes outside the unit-step
// stream to prefetch (their groups touch up to 32 |kx| bytes of a row each,
// and a second pass that met its row uncached would wait on every line).
template <bool Transposed, Pass P>
IMG_INLINE void row_pass(const Span<Transposed>& s, const RowFilter& f, const unsigned char* row,
                         uint64_t g0, uint64_t g1, int32_t X0, const RowWeight& w,
                         int64_t ahead) {
  const int32_t kx = s.kx;
  const bool nx = s.i1x != s.i0x;
  const unsigned char* p = column(row, X0);
  const int64_t step = int64_t(mul32(kx, 8));
  auto pass = [&](auto pair) __attribute__((always_inline)) {
    constexpr bool Pair = decltype(pair)::value;
    if (ahead)
      sample_pass<Transposed, P, Pair, true>(s.out, f, g0, g1, p, step, w, ahead);
    else
      sample_pass<Transposed, P, Pair>(s.out, f, g0, g1, p, step, w);
  };
  if (nx && kx == 1)
    unit_pass<Transposed, P, true>(s.out, f, g0, g1, p, w);
  else if (nx && kx == -1)
    unit_pass<Transposed, P, false>(s.out, f, g0, g1, p, w);
  else if (nx)
    pass(std::true_type{});
  else
    pass(std::false_type{});
}

// The extreme taps and edge tests of the groups of a row run, a group given
// by its lane-0 first tap X: the line moves forward (kx > 0) or backward.
struct RowBounds {
  int32_t kx, nx, W;
  IMG_INLINE bool forward() const { return kx > 0; }
  IMG_INLINE int32_t low(int32_t X) const { return forward() ? X : X + 3 * kx; }
  IMG_INLINE int32_t high(int32_t X) const { return forward() ? X + 3 * kx + nx : X + nx; }
  // Beyond the edge the line starts at; across it; far side inside; not
  // beyond the far edge.
  IMG_INLINE bool beyond_near(int32_t X) const { return forward() ? high(X) < 0 : low(X) >= W; }
  IMG_INLINE bool across_near(int32_t X) const { return forward() ? low(X) < 0 : high(X) >= W; }
  IMG_INLINE bool far_inside(int32_t X) const { return forward() ? high(X) < W : low(X) >= 0; }
  IMG_INLINE bool before_far(int32_t X) const { return forward() ? low(X) < W : high(X) >= 0; }
  // The groups from one whose far side is inside (X) on that stay so.
  IMG_INLINE uint64_t far_inside_groups(int32_t X) const {
    return forward() ? groups_within(int64_t(W) - 1 - high(X), 4 * int64_t(kx))
                     : groups_within(low(X), -4 * int64_t(kx));
  }
};

// Groups [g0, g1) of a row run with every tap inside the row, lane-0 first
// tap X0: the rows, bounded to the image once (a single row stands for both
// y taps clamped onto it), then a pass a row.
template <bool Transposed>
IMG_INLINE void row_stretch(const Span<Transposed>& s, uint64_t g0, uint64_t g1, int32_t X0) {
  const int32_t H = s.height;
  int32_t r = s.i0y;
  bool two = false;
  if (r < 0) {
    r = 0;
  } else if (r >= H - 1) {
    r = H - 1;
  } else {
    two = s.i1y != s.i0y;
  }
  const unsigned char* row = row_start(s.d, r);
  const RowFilter f(s.d, s.wx);
  const RowWeight w(s.wy);
  row_passes<Transposed>(two, [&](auto pass) __attribute__((always_inline)) {
    constexpr Pass P = decltype(pass)::value;
    if constexpr (P == second_pass)
      row_pass<Transposed, P>(s, f, row + s.d->row_pitch, g0, g1, X0, w, 0);
    else
      row_pass<Transposed, P>(s, f, row, g0, g1, X0, w, two ? s.d->row_pitch : 0);
  });
}

// In line order: groups wholly beyond the near edge (the single-sample read
// at the first, stored throughout), the group across it (the four-sample
// read), the inside stretch, the group across the far edge, and the groups
// beyond it.
template <bool Transposed>
IMG_INLINE void row_run(const Span<Transposed>& s) {
  const RowBounds b{s.kx, s.i1x != s.i0x, s.width};
  int32_t X = add32(s.i0x, mul32(s.kx, s.first));
  uint64_t g = 0;
  auto advance = [&]() __attribute__((always_inline)) {
    ++g;
    X += 4 * s.kx;
  };
  if (g < s.groups && b.beyond_near(X)) {
    const f4 v = edge_value(s, 0);
    do {
      s.out.fill(g, v);
      advance();
    } while (g < s.groups && b.beyond_near(X));
  }
  if (b.W > 0 && g < s.groups && b.across_near(X)) {
    quad_at_index(s, g, true);
    advance();
  }
  if (g < s.groups && b.far_inside(X)) {
    const uint64_t g0 = g;
    const int32_t X0 = X;
    const uint64_t inside = b.far_inside_groups(X0), left = s.groups - g0;
    const uint64_t n = inside < left ? inside : left;
    g += n;
    X = add32(X0, mul32(4 * s.kx, int32_t(uint32_t(n))));
    row_stretch(s, g0, g, X0);
  }
  if (b.W > 0 && g < s.groups && b.before_far(X)) {
    quad_at_index(s, g, true);
    advance();
  }
  if (g < s.groups) {
    const f4 v = edge_value(s, g);
    for (; g < s.groups; ++g) s.out.fill(g, v);
  }
}

// ---- Fraction runs along one row pair (dy == 0, x step not integral) ------

// A group of a fraction run outside its stretch, read by the four-sample
// body out of line where that body transposes its runs (kTransposedRuns):
// inlined there, it made SSE3's channel-major stretch loops 4-5% slower. In
// AVX10 the out-of-line body added two instructions a sample to its
// channel-major stretches, so there it stays inline.
template <bool Transposed>
__attribute__((noinline)) void outside_group(const ImageDescriptor* d,
                                             const SpanOut<Transposed>& out, uint64_t g, f4 x,
                                             f4 y) {
  out.store(g, read4_body<kEdgeLinearIndex, Transposed>(d, CoordQuad{x, y}));
}

// Out of line: the run's loops are register-allocated on their own, apart
// from the other cases of the body (one call a span).
template <bool Transposed>
__attribute__((noinline)) void fraction_run(const Span<Transposed>& s) {
  const ImageDescriptor* d = s.d;
  const fraction::Run r = fraction::run_of(d, row_start(d, s.i0y), s.x0, s.dx, s.wy);
  const bool two = s.i1y != s.i0y;
  const bool forward = lane_f<0>(s.dx) >= 0.0f;  // dx < 0 or NaN: backward
  const f4 step = read_const(d, img::rc::lane_step);
  f4 t = lane_params(d, s.first);
  const uint64_t groups = s.groups;
  const SpanOut<Transposed> out = s.out;
  uint64_t g = 0;
  auto quad = [&]() __attribute__((always_inline)) {
    const f4 x = fraction::position(r, t);
    if constexpr (kTransposedRuns)
      outside_group<Transposed>(d, out, g, x, s.y0);
    else
      out.store(g, read4_body<kEdgeLinearIndex, Transposed>(d, CoordQuad{x, s.y0}));
    ++g;
    t = _mm_add_ps(t, step);
  };
  while (g != groups) {
    const f4 x = fraction::position(r, t);
    if (fraction::above_low(r, x) && fraction::below_high(r, x)) break;
    quad();
  }
  if (g != groups) g = fraction::stretch<Transposed>(r, out, g, groups, t, two, forward);
  while (g != groups) quad();
}

// ---- General loop ---------------------------------------------------------

// Every group computed in place: the four-sample read's clamp-to-edge taps
// and its gather path with no collapse skip (sixteen 8-byte loads, no branch
// on the taps), all sixteen texels decoded, every lerp made. Out of
// line like the fraction run, and on a copy of the descriptor
// (local_descriptor), so that the descriptor's fields stay in registers
// across each group's stores; the taps run one group ahead (taps_ahead).
template <bool Transposed>
__attribute__((noinline)) void general_loop(const Span<Transposed>& s) {
  const ImageDescriptor desc = local_descriptor(s.d);
  const ImageDescriptor* d = &desc;
  const SpanOut<Transposed> out = s.out;
  taps_ahead<kEdgeLinearIndex>(d, s.x0, s.y0, s.dx, s.dy, s.first, s.groups,
                               [&](uint64_t g, const QuadTaps& q) __attribute__((always_inline)) {
                                 out.store(g, gather_path<Transposed, false, false>(
                                                  d, q.x, q.y, false, false));
                               });
}

// ---- Set-up and case selection -------------------------------------------

// The tap range condition of one axis: the origin's floor f and f + 1, the
// step, and the first taps (and those plus one) of the first and last stored
// samples all lie in [-2^28, 2^28), computed exactly.
IMG_INLINE bool taps_in_range(float f, int32_t i0, int32_t k, int32_t first, uint64_t groups) {
  if (!(f >= -268435456.0f && f <= 268435456.0f)) return false;  // NaN fails
  if (!(i0 >= -kTapLimit && i0 < kTapLimit - 1)) return false;
  if (!(k > -kTapLimit && k < kTapLimit)) return false;
  if (groups == 0 || k == 0) return true;
  if (groups > (uint64_t(1) << 30)) return false;  // |k * index| >= 2^31
  const int64_t last = int64_t(first) + int64_t(4 * groups - 1);
  const int64_t ends[2] = {int64_t(first), last};
  for (int e = 0; e < 2; ++e) {
    const int64_t tap = int64_t(i0) + int64_t(k) * ends[e];
    if (tap < -kTapLimit || tap + 1 >= kTapLimit) return false;
  }
  return true;
}

template <bool Transposed>
IMG_INLINE int clamp_edge_span(const ImageDescriptor* d, f4 origin, f4 step, int32_t first,
                               uint64_t count, const SpanOut<Transposed>& out) {
  const f4 p = vmin(origin, splat(kCoordCap));
  const WholeSteps k = whole_steps(step);
  const int integral = lanes(k.integral) & 3;
  // The integer-step runs give every sample the taps and weights of p - 0.5.
  // From 2^23 in magnitude on that sum rounds to a whole number and the runs
  // would step from a neighbouring texel, so there a whole step keeps no
  // whole status, and a whole x step sends the span to the general loop;
  // below 2^23 the same holds where the sum ties onto a whole number
  // (origin_taps_rounded).
  int exact = lanes(_mm_cmplt_ps(vabs(p), splat(kExactTapLimit)));
  int guard = 0;
  if (integral) {
    exact &= ~lanes(origin_taps_rounded(d, p, step, k));
    const int32_t last = add32(add32(first, int32_t(uint32_t(count))), -1);
    const f4 bound = exact_step_bound(d, last);
    const f4 u = _mm_sub_ps(p, read_const(d, img::rc::half_texel));
    guard = lanes(_mm_cmplt_ps(fraction_of(u), bound)) & exact;
  }
  const PositionTaps t = position_taps(p);
  const Span<Transposed> s(d, out, p, step, first, count, k, t);
  const uint64_t groups = s.groups;

  const int whole = integral & guard;
  const bool ok_x = (whole & 1) && taps_in_range(lane_f<0>(t.f), s.i0x, s.kx, first, groups);
  const bool ok_y = (whole & 2) && taps_in_range(lane_f<1>(t.f), s.i0y, s.ky, first, groups);
  const bool zero_y = lane_f<0>(s.dy) == 0.0f;
  if (!ok_y) {
    general_loop(s);
  } else if (!ok_x) {
    if (!(integral & ~exact & 1) && zero_y && s.i0y >= 0 && s.i1y <= d->max_coord[1])
      fraction_run(s);
    else
      general_loop(s);
  } else if (!zero_y) {
    slanted_run(s);
  } else if (s.kx != 0) {
    row_run(s);
  } else {
    // Both steps zero: one value at p for the whole span.
    const f4 v = single_read(s, p);
    for (uint64_t g = 0; g < groups; ++g) out.fill(g, v);
  }
  return 0;
}

}  // namespace edge_span
}  // namespace IMG_NS
