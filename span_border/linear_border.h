// Unnormalized bilinear clamp-to-border span body (sampler index 17).
//
// The frame tests whether the span lies wholly beside the image (then it is
// zero throughout; not where the counted indices wrap, as the positions
// then jump back), classifies both steps, and hands the span to one case:
//  - integer steps on both axes (steps whole numbers that pass the exact
//    step guard): constant weights and taps that advance by whole texels;
//    a row run (y step 0, x step non-zero), a diagonal run (y step non-zero)
//    or, with both steps zero, one sample stored everywhere;
//  - a y step 0 with both rows of the origin inside and any other x step:
//    the fraction run, which keeps the two rows fixed;
//  - everything else: the general loop.
// Around every run the groups fall, in line order, into wholly outside
// groups (stored as zeros, nothing read), partly outside groups (the
// four-sample read of this setting, or in the general loop the guarded
// gather) and inside groups (the run).
//
// Taps of the integer cases are 64-bit integers and stay exact: a group far
// beyond the image is outside like any other. Those cases are taken only
// while the origin's taps stand for the samples' positions (see the frame).
#pragma once

#include "sample2d/read4_linear.h"
#include "span_border/border_out.h"
#include "span/fraction_run.h"

namespace IMG_NS {
namespace border_span {

// ---- values of one sample at a texel address --------------------------------

// How a run forms a sample's row value: x not collapsed (two taps per row),
// and the pair blended on the raw channel words (raw_lerp).
struct RowRule {
  RowFilter f;
  bool pair;
  bool raw;
};

// The x-filtered value of one row for the sample whose first tap is at p.
IMG_INLINE f4 row_value(const RowRule& r, const unsigned char* p) {
  if (!r.pair) return r.f.decode(p);
  const i4 two = load_pair(p);
  return r.raw ? r.f.dec.raw_pair<true>(two, r.f.w) : r.f.dec.decoded_pair(two, r.f.w);
}

// Four-sample read of group g at t = float(int32(first + 4g + lane)), the
// row cases with y0 in every lane.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> read_group(const ImageDescriptor* d, const Span<Transposed>& s, uint64_t g,
                                             bool row) {
  const i4 idx = _mm_add_epi32(_mm_set1_epi32(int32_t(uint32_t(s.first) + uint32_t(4 * g))),
                               read_const_i(d, img::rc::lane_index));
  const f4 t = vfloat(idx);
  const f4 x = _mm_add_ps(s.x0, _mm_mul_ps(s.dx, t));
  const f4 y = row ? s.y0 : _mm_add_ps(s.y0, _mm_mul_ps(s.dy, t));
  return read4_2d_linear<kBorderLinearIndex, Transposed>(d, CoordQuad{x, y});
}

// ---- the inside stretch of an integer-step run ------------------------------

// How a sample's row value is formed: the decoded texel (x collapsed), the
// lerp of the decoded pair (unit steps; neighbouring samples share their
// texels), or the raw-word blend of the pair.
enum class RowForm { collapsed, unit, raw };

// The x-filtered values of one row for the four samples of a group, sample
// j's first tap at p + j * step (written out: the compiler keeps them in
// registers).
struct Four {
  f4 v0, v1, v2, v3;
};

IMG_INLINE Four row_values(const RowRule& r, const unsigned char* p, int64_t step) {
  return {row_value(r, p), row_value(r, p + step), row_value(r, p + 2 * step),
          row_value(r, p + 3 * step)};
}

// One pass over groups [g0, end) of the row whose sample j of group g has
// its first tap at p + (4 (g - g0) + j) * step: the first stores the row's
// values, the second (second_pass) blends them into the stored ones. The unit
// steps stream the row, each texel decoded once.
template <bool Transposed, RowForm Form, bool Forward, Pass P>
IMG_INLINE void row_pass(const Out<Transposed>& out, const RowRule& r, uint64_t g0, uint64_t end,
                         const unsigned char* p, int64_t step, const RowWeight& w) {
  if constexpr (Form == RowForm::unit) {
    unit_pass<Transposed, P, Forward>(out, r.f, g0, end, p, w);
  } else {
    for (uint64_t g = g0; g < end; ++g, p += 4 * step) {
      const Four a = row_values(r, p, step);
      put4<Transposed, P>(out, g, a.v0, a.v1, a.v2, a.v3, w);
    }
  }
}

// The second pass where the second row is outside (border_color): each
// stored value v becomes v - wy * v, the lerp towards zero (channel-major:
// of the first pass's texel-major groups, each transposed after).
template <bool Transposed>
IMG_INLINE void outside_row_blend(const Out<Transposed>& out, uint64_t g0, uint64_t end, f4 wy) {
  auto blend = [wy](f4 v) __attribute__((always_inline)) {
    return _mm_sub_ps(v, _mm_mul_ps(wy, v));
  };
  for (uint64_t g = g0; g < end; ++g) {
    const auto q = out.load(g);
    const SampleQuad b = {{blend(q.v[0]), blend(q.v[1]), blend(q.v[2]), blend(q.v[3])}};
    if constexpr (Transposed)
      out.store(g, channel_major(b));
    else
      out.store(g, b);
  }
}

// Groups [g0, end) of the inside stretch in two passes, the output holding
// the first row's values between them: pass 1 stores the first row's values
// (zeros where that row is outside); pass 2, where y is blended, blends the
// second row's values into them, or with that row outside blends towards
// zero. in0, in1: whether the first and the second row are inside.
template <bool Transposed, RowForm Form, bool Forward>
IMG_INLINE void inside_run(const ImageDescriptor* d, const Span<Transposed>& s, const RowRule& r,
                           const Out<Transposed>& out, uint64_t g0, uint64_t end,
                           const unsigned char* p, int64_t step, bool in0, bool in1) {
  const RowWeight w(s.wy);
  const bool two = s.i1y != s.i0y;
  row_passes<Transposed>(two, [&](auto pass) __attribute__((always_inline)) {
    constexpr Pass P = decltype(pass)::value;
    if constexpr (P == second_pass) {
      if (in1)
        row_pass<Transposed, Form, Forward, P>(out, r, g0, end, p + d->row_pitch, step, w);
      else
        outside_row_blend(out, g0, end, s.wy);
    } else if (in0) {
      row_pass<Transposed, Form, Forward, P>(out, r, g0, end, p, step, w);
    } else {
      for (uint64_t g = g0; g < end; ++g) border_fill(out, g);  // (zeros in either layout)
    }
  });
}

// ---- integer-step cases ----------------------------------------------------------

// The extreme taps and the edge tests of the groups of an integer-step run,
// a group given by the first taps (X, Y) of its first sample.
struct RunBounds {
  int64_t kx, ky, nx, ny, W, H;
  bool diagonal;  // y step non-zero: the rows move too
  IMG_INLINE int64_t col_lo(int64_t X) const { return kx < 0 ? X + 3 * kx : X; }
  IMG_INLINE int64_t col_hi(int64_t X) const { return kx < 0 ? X + nx : X + 3 * kx + nx; }
  IMG_INLINE int64_t row_lo(int64_t Y) const { return ky < 0 ? Y + 3 * ky : Y; }
  IMG_INLINE int64_t row_hi(int64_t Y) const { return ky < 0 ? Y + ny : Y + 3 * ky + ny; }
  // Every tap inside (rows too in the diagonal case).
  IMG_INLINE bool inside(int64_t X, int64_t Y) const {
    return col_lo(X) >= 0 && col_hi(X) < W && (!diagonal || (row_lo(Y) >= 0 && row_hi(Y) < H));
  }
  // Wholly beyond the near edges (columns descend where kx < 0, rows ascend
  // where ky < 0).
  IMG_INLINE bool beyond_near_rows(int64_t Y) const { return ky < 0 ? row_lo(Y) >= H : row_hi(Y) < 0; }
  IMG_INLINE bool beyond_near_cols(int64_t X) const { return kx < 0 ? col_lo(X) >= W : col_hi(X) < 0; }
  // The groups from one with every tap inside (X, Y) on that stay so.
  IMG_INLINE uint64_t inside_groups(int64_t X, int64_t Y) const {
    const uint64_t n = kx < 0 ? groups_within(col_lo(X), -4 * kx)
                              : groups_within(W - 1 - col_hi(X), 4 * kx);
    if (!diagonal) return n;
    const uint64_t m = ky < 0 ? groups_within(row_lo(Y), -4 * ky)
                              : groups_within(H - 1 - row_hi(Y), 4 * ky);
    return n < m ? n : m;
  }
  // A tap beyond a near edge (entering) or short of the far edge (leaving).
  IMG_INLINE bool crosses(int64_t X, int64_t Y, bool entering) const {
    const bool c = entering ? (kx < 0 ? X + nx >= W : X < 0) : (kx < 0 ? X + nx >= 0 : X < W);
    if (!diagonal) return c;
    return c || (entering ? (ky < 0 ? Y + ny >= H : Y < 0) : (ky < 0 ? Y + ny >= 0 : Y < H));
  }
};

// The inside stretch, groups [g0, g1), its first group's first sample at
// first taps (X0, Y0): a row run's rows are those of its first group.
template <bool Transposed>
IMG_INLINE void inside_stretch(const ImageDescriptor* d, const Span<Transposed>& s, const RowRule& rule,
                               const Out<Transposed>& out, uint64_t g0, uint64_t g1, int64_t X0,
                               int64_t Y0) {
  const int64_t maxy = d->max_coord[1];
  const bool in0 = Y0 >= 0 && Y0 <= maxy, in1 = Y0 + 1 >= 0 && Y0 + 1 <= maxy;
  const unsigned char* p = d->texels + (X0 * 8 + Y0 * d->row_pitch);
  const int64_t step = int64_t(s.kx) * 8 + int64_t(s.ky) * int64_t(d->row_pitch);
  if (!rule.pair)
    inside_run<Transposed, RowForm::collapsed, true>(d, s, rule, out, g0, g1, p, step, in0, in1);
  else if (rule.raw)
    inside_run<Transposed, RowForm::raw, true>(d, s, rule, out, g0, g1, p, step, in0, in1);
  else if (s.kx > 0)
    inside_run<Transposed, RowForm::unit, true>(d, s, rule, out, g0, g1, p, step, in0, in1);
  else
    inside_run<Transposed, RowForm::unit, false>(d, s, rule, out, g0, g1, p, step, in0, in1);
}

// In line order: groups wholly beyond the near edges (zeros), the partial
// groups entering the image (the four-sample read), the inside stretch, the
// partial groups leaving it, and the groups beyond (zeros). (cx, cy): the
// first taps of sample first_index.
template <bool Transposed>
IMG_INLINE void integer_runs(const ImageDescriptor* d, const Span<Transposed>& s, int64_t cx,
                             int64_t cy, const Out<Transposed>& out) {
  const bool diagonal = s.ky != 0;
  const int64_t kx = s.kx, ky = s.ky;
  const int64_t nx = s.i1x != s.i0x, ny = s.i1y != s.i0y;
  const RunBounds b{kx, ky, nx, ny, int64_t(d->max_coord[0]) + 1, int64_t(d->max_coord[1]) + 1,
                    diagonal};
  const RowRule rule{RowFilter(d, s.wx), nx != 0, diagonal || (kx != 1 && kx != -1)};
  // Classes whose x step is not negative may need several partial groups
  // (a vertical line along an edge column); the others need one at most.
  const bool repeat = diagonal && kx >= 0;

  const uint64_t G = s.groups;
  uint64_t g = 0;
  int64_t X = cx, Y = cy;
  auto next = [&]() {
    ++g;
    X += 4 * kx;
    Y += 4 * ky;
  };
  auto partial = [&](bool entering) __attribute__((always_inline)) {
    if (b.W <= 0) return;
    if (repeat) {
      while (g < G && b.crosses(X, Y, entering))
        out.store(g, read_group<Transposed>(d, s, g, false)), next();
    } else if (g < G && b.crosses(X, Y, entering)) {
      out.store(g, read_group<Transposed>(d, s, g, !diagonal));
      next();
    }
  };
  if (diagonal)
    while (g < G && b.beyond_near_rows(Y)) border_fill(out, g), next();
  while (g < G && b.beyond_near_cols(X)) border_fill(out, g), next();
  partial(true);
  if (g < G && b.inside(X, Y)) {
    const uint64_t g0 = g;
    const int64_t X0 = X, Y0 = Y;
    const uint64_t inside = b.inside_groups(X0, Y0), n = inside < G - g ? inside : G - g;
    g += n;
    X += 4 * kx * int64_t(n);
    Y += 4 * ky * int64_t(n);
    inside_stretch<Transposed>(d, s, rule, out, g0, g, X0, Y0);
  }
  partial(false);
  for (; g < G; ++g) border_fill(out, g);
}

// Both steps zero: the single-sample value at the origin everywhere.
template <bool Transposed>
IMG_INLINE void constant_span(const ImageDescriptor* d, f4 origin, uint64_t groups,
                              const Out<Transposed>& out) {
  using namespace linear;
  const Axis t = taps<img::sampler::clamp, false>(d, origin);
  const int collapsed = collapsed_axes(t);
  const bool xc = collapsed & 1, yc = collapsed & 2;
  const f4 wx = broadcast<0>(t.w), wy = broadcast<1>(t.w);
  const int32_t i0 = lane_i<0>(t.i0), j0 = lane_i<1>(t.i0);
  const Decoder dec(d);
  f4 v;
  if (outside_axes(t) & 3)
    v = border_plane(dec, d->texels, d->row_pitch, i0, lane_i<0>(t.i1), j0, lane_i<1>(t.i1), xc,
                     yc, wx, wy);
  else
    v = plane(dec, texel_address(d, i0, j0), 8, uint64_t(d->row_pitch), xc, yc, wx, wy);
  for (uint64_t g = 0; g < groups; ++g) out.fill(g, v);
}

// ---- fraction run ------------------------------------------------------------------

template <bool Transposed>
IMG_INLINE void fraction_case(const ImageDescriptor* d, const Span<Transposed>& s,
                              const Out<Transposed>& out) {
  const f4 half = read_const(d, img::rc::half_texel);
  const f4 neg_half = _mm_xor_ps(half, splat(-0.0f));
  const f4 w = axis_size<0>(d);
  const f4 last = vfloat(axis_max<0>(d));
  const bool descending = !(lanes(_mm_cmpge_ps(s.dx, _mm_setzero_ps())) & 1);
  const bool y_collapsed = s.i0y == s.i1y;

  const uint64_t G = s.groups;
  uint64_t g = 0;
  f4 t = lane_params(d, s.first);
  f4 x = _mm_add_ps(s.x0, _mm_mul_ps(s.dx, t));
  auto next = [&]() __attribute__((always_inline)) {
    ++g;
    t = next_params(d, t);
    x = _mm_add_ps(s.x0, _mm_mul_ps(s.dx, t));
  };
  auto inside = [&]() __attribute__((always_inline)) {
    return lanes(_mm_and_ps(_mm_cmple_ps(half, x), _mm_cmple_ps(_mm_sub_ps(x, half), last)));
  };
  auto before = [&]() __attribute__((always_inline)) {
    return descending ? lanes(_mm_cmple_ps(w, _mm_sub_ps(x, half)))
                      : lanes(_mm_cmple_ps(x, neg_half));
  };
  auto beside = [&]() __attribute__((always_inline)) {
    return lanes(_mm_or_ps(_mm_cmple_ps(x, neg_half), _mm_cmple_ps(w, _mm_sub_ps(x, half))));
  };
  auto read = [&]() __attribute__((always_inline)) {
    return read4_2d_linear<kBorderLinearIndex, Transposed>(d, CoordQuad{x, s.y0});
  };

  while (g < G && before() == 15) border_fill(out, g), next();
  while (g < G && inside() != 15) out.store(g, read()), next();
  if (g < G && inside() == 15) {
    const fraction::Run r = fraction::run_of(d, d->texels + int64_t(s.i0y) * d->row_pitch, s.x0,
                                             s.dx, s.wy);
    g = fraction::stretch<Transposed>(r, out, g, G, t, !y_collapsed, !descending);
    x = _mm_add_ps(s.x0, _mm_mul_ps(s.dx, t));
  }
  while (g < G && beside() != 15) out.store(g, read()), next();
  for (; g < G; ++g) border_fill(out, g);
}

// ---- general loop --------------------------------------------------------------------

template <bool Transposed>
IMG_INLINE void general_loop(const ImageDescriptor* caller, const Span<Transposed>& s,
                             const Out<Transposed>& out) {
  const ImageDescriptor desc = local_descriptor(caller);
  const ImageDescriptor* d = &desc;
  const uint64_t G = s.groups;
  uint64_t g = 0;
  f4 t = lane_params(d, s.first);
  QuadTaps q;
  Axis &ax = q.x, &ay = q.y;
  auto taps = [&]() __attribute__((always_inline)) {
    q = linear_quad_taps<kBorderLinearIndex>(
        d, CoordQuad{_mm_add_ps(s.x0, _mm_mul_ps(s.dx, t)), _mm_add_ps(s.y0, _mm_mul_ps(s.dy, t))});
  };
  auto next = [&]() __attribute__((always_inline)) {
    ++g;
    t = next_params(d, t);
    taps();
  };
  auto all_outside = [&]() __attribute__((always_inline)) {
    const i4 o = _mm_or_si128(_mm_and_si128(ax.i0, ax.i1), _mm_and_si128(ay.i0, ay.i1));
    return _mm_movemask_ps(as_f(o)) == 15;
  };
  auto touching = [&]() __attribute__((always_inline)) {
    return any_tap_outside(ax, ay);
  };
  // A group read: the next group's taps are made before this group's
  // loads, so that those loads do not wait for its own position arithmetic.
  auto read = [&](auto guarded) __attribute__((always_inline)) {
    const Axis cx = ax, cy = ay;
    next();
    out.store(g - 1, gather_path<Transposed, decltype(guarded)::value, false>(d, cx, cy, false,
                                                                                false));
  };
  taps();
  while (g < G && all_outside()) border_fill(out, g), next();
  while (g < G && touching()) read(std::true_type{});
  while (g < G && !touching()) read(std::false_type{});
  while (g < G && !all_outside()) read(std::true_type{});
  for (; g < G; ++g) border_fill(out, g);
}

// ---- the frame -------------------------------------------------------------------------

// Whole span beside the image: the first and the last counted sample beyond
// the same edge, on x or on y (lanes 2 and 3 are no arguments). Only while
// the counted indices run on without wrapping past 2^31 - 1 do the samples
// between lie on the line between those two.
IMG_INLINE bool beside_image(const ImageDescriptor* d, f4 origin, f4 step, int32_t first,
                             int32_t last) {
  const f4 half = read_const(d, img::rc::half_texel);
  const f4 a = _mm_add_ps(origin, _mm_mul_ps(step, vfloat(_mm_set1_epi32(first))));
  const f4 b = _mm_add_ps(origin, _mm_mul_ps(step, vfloat(_mm_set1_epi32(last))));
  const f4 hi = vmax(a, b), lo = vmin(a, b);
  const f4 size = _mm_load_ps(d->size);
  const f4 beside = _mm_or_ps(_mm_cmple_ps(hi, _mm_xor_ps(half, splat(-0.0f))),
                              _mm_cmple_ps(size, _mm_sub_ps(lo, half)));
  return lanes(beside) & 3;
}

// The integer cases step exact 64-bit taps from the origin's taps; those
// are the taps of the samples' positions only while origin - 0.5 does not
// round onto another whole number (|origin| < 2^23 on both axes, and no
// lane of origin_taps_rounded) and the counted indices do not wrap
// (first + count - 1 < 2^31, which also keeps every tap below 2^63).
// Elsewhere the general loop computes every position.
template <bool Transposed>
IMG_INLINE void integer_case(const ImageDescriptor* d, const Span<Transposed>& s, f4 origin,
                             bool zero_y, bool wraps, int rounded,
                             const Out<Transposed>& out) {
  const int32_t first = s.first;
  if ((lanes(_mm_cmpge_ps(vabs(origin), splat(0x1p23f))) & 3) || rounded || wraps) {
    general_loop<Transposed>(d, s, out);
    return;
  }
  if (zero_y && s.kx == 0) {
    constant_span<Transposed>(d, origin, s.groups, out);
    return;
  }
  const int64_t cx = int64_t(s.i0x) + int64_t(s.kx) * first;
  const int64_t cy = int64_t(s.i0y) + int64_t(s.ky) * first;
  integer_runs<Transposed>(d, s, cx, cy, out);
}

template <bool Transposed>
IMG_INLINE int linear_span(const ImageDescriptor* d, f4 origin, f4 step, int32_t first,
                           uint64_t count, const Out<Transposed>& out) {
  const uint64_t groups = span_groups(count);
  const int32_t last = int32_t(uint32_t(first) + uint32_t(count) - 1u);
  const bool wraps = count - 1 > uint64_t(int64_t(INT32_MAX) - first);
  if (!wraps && beside_image(d, origin, step, first, last)) {
    for (uint64_t g = 0; g < groups; ++g) border_fill(out, g);
    return 0;
  }

  // Whole-number steps (32-bit integers) that the origin's weights stand
  // for along the counted samples (the exact-step guard, which fails on
  // both axes from |last| = 2^23).
  const WholeSteps k = whole_steps(step);
  const f4 frac = fraction_of(_mm_sub_ps(origin, read_const(d, img::rc::half_texel)));
  const int ok = lanes(_mm_and_ps(k.integral, _mm_cmplt_ps(frac, exact_step_bound(d, last))));
  const Span<Transposed> s(d, out, origin, step, first, count, k, position_taps(origin));
  if (!(ok & 2)) {
    general_loop<Transposed>(d, s, out);
    return 0;
  }

  const bool zero_y = lanes(_mm_cmpeq_ps(step, _mm_setzero_ps())) & 2;
  if (ok & 1)
    integer_case<Transposed>(d, s, origin, zero_y, wraps,
                             lanes(origin_taps_rounded(d, origin, step, k)) & 3, out);
  else if (zero_y && s.i0y >= 0 && s.i1y <= d->max_coord[1])
    fraction_case<Transposed>(d, s, out);
  else
    general_loop<Transposed>(d, s, out);
  return 0;
}

}  // namespace border_span
}  // namespace IMG_NS
