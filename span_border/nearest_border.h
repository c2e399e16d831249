// Nearest clamp-to-border span bodies (sampler indices 1 and 9).
//
// A span that runs along one row at exactly one texel per sample takes the
// row run: groups beside the image are stored as zeros without reading,
// groups wholly on the row are copied four texels at a time, and the at most
// two groups that straddle an edge go to the four-sample read. A span whose
// row lies off the image is zero throughout (channel-major: the platform
// fills). Every other span, and every normalized one with its row on the
// image, takes the general loop: the four-sample nearest clamp-to-border body
// once per group, at the group's positions.
//
// The row run copies a group's four texels from the column of its first
// lane's float position on; the other lanes take the next columns (the
// columns of their indices) even where their own positions round up onto a
// later column. Rounding only moves a position ahead of its column, so the
// group tests on the positions keep every copied column on a row of at most
// 2^23 texels, as long as the positions rise lane by lane: every sample index,
// the lanes past count included, of magnitude at most 2^24. Other spans with
// their row on the image go to the general loop. A NaN x origin or step puts
// every position off the image, and the span is zero.
#pragma once

#include "platform/fill.h"
#include "sample2d/read4_nearest.h"
#include "span_border/border_out.h"

namespace IMG_NS {
namespace border_span {

// Whole-span zero fill of a span whose row or positions lie off the image.
IMG_INLINE void zero_span(const Out<false>& out, uint64_t groups) {
  for (uint64_t g = 0; g < groups; ++g) border_fill(out, g);
}
IMG_INLINE void zero_span(const Out<true>& out, uint64_t groups) {
  const size_t bytes = size_t(16 * groups);
  const uint32_t pattern = 0;
  clear_bytes(out.plane[0], bytes);
  clear_bytes(out.plane[1], bytes);
  clear_bytes(out.plane[2], bytes);
  fill_pattern4(out.plane[3], &pattern, bytes);
}

// Row-run test, lane 0: dy == 0, dx == unit (both passing on NaN) and the
// exact-step guard frac(x0) < exact_step_bound(n) (passing when unordered),
// n the low 32 bits of count minus 1.
IMG_INLINE bool row_run_test(const ImageDescriptor* d, f4 x0, f4 dx, f4 dy, uint64_t count) {
  const f4 unit = read_const(d, img::rc::unit);
  const f4 zero = _mm_setzero_ps();
  const f4 dy_zero = _mm_or_ps(_mm_cmpeq_ps(dy, zero), _mm_cmpunord_ps(dy, zero));
  const f4 dx_unit = _mm_or_ps(_mm_cmpeq_ps(dx, unit), _mm_cmpunord_ps(dx, unit));
  const int32_t n = int32_t(uint32_t(count) - 1u);
  const f4 guard = _mm_cmpnge_ps(fraction_of(x0), exact_step_bound(d, n));
  return lanes(_mm_and_ps(_mm_and_ps(dy_zero, dx_unit), guard)) & 1;
}

// Every sample index, the lanes past count included, within 2^24: exact as
// a float, so the row run's positions rise lane by lane.
IMG_INLINE bool row_run_bounded(int32_t first, uint64_t groups) {
  if (groups > (uint64_t(1) << 23)) return false;
  const int64_t lo = first, hi = int64_t(first) + int64_t(4 * groups) - 1;
  const int64_t lim = int64_t(1) << 24;
  return lo >= -lim && hi <= lim;
}

// Lane 0 of x0, dx or dy is NaN.
IMG_INLINE bool any_nan(f4 x0, f4 dx, f4 dy) {
  return lanes(_mm_or_ps(_mm_cmpunord_ps(x0, dx), _mm_cmpunord_ps(dy, dy))) & 1;
}

template <unsigned Index, bool Transposed>
IMG_INLINE void nearest_general(const ImageDescriptor* d, f4 x0, f4 y0, f4 dx, f4 dy,
                                int32_t first, uint64_t groups, const Out<Transposed>& out) {
  f4 t = lane_params(d, first);
  for (uint64_t g = 0; g < groups; ++g) {
    const f4 x = _mm_add_ps(x0, _mm_mul_ps(dx, t));
    const f4 y = _mm_add_ps(y0, _mm_mul_ps(dy, t));
    out.store(g, read4_2d_nearest<Index, Transposed>(d, CoordQuad{x, y}));
    t = next_params(d, t);
  }
}

// Four texels of one row at p, read as one 32-byte stretch (two 16-byte
// loads) and decoded into the output layout.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> copy_four(const ImageDescriptor* d, const unsigned char* p) {
  return decode_quad<Transposed>(d, RawQuad{load_pair(p), load_pair(p + 16)});
}

// Texel-major row run: positions x0 + dx * t recomputed per group.
template <unsigned Index>
IMG_INLINE void row_run(const ImageDescriptor* d, f4 x0, f4 y0, f4 dx, int32_t first,
                        uint64_t groups, const Out<false>& out) {
  const f4 zero = _mm_setzero_ps(), w = axis_size<0>(d);
  f4 t = lane_params(d, first);
  f4 x = _mm_add_ps(x0, _mm_mul_ps(dx, t));
  uint64_t g = 0;
  auto advance = [&]() __attribute__((always_inline)) {
    ++g;
    t = next_params(d, t);
    x = _mm_add_ps(x0, _mm_mul_ps(dx, t));
  };
  while (g < groups && lanes(_mm_cmple_ps(zero, x)) == 0) {
    border_fill(out, g);
    advance();
  }
  int inside = 15;
  if (g < groups && lanes(_mm_cmple_ps(zero, x)) != 15) {
    out.store(g, read4_2d_nearest<Index, false>(d, CoordQuad{x, y0}));
    advance();
    inside = lanes(_mm_cmple_ps(zero, x));
  }
  inside &= lanes(_mm_cmplt_ps(x, w));
  if (g < groups && inside == 15) {
    const unsigned char* p =
        texel_address(d, lane_i<0>(vtrunc(x)), _mm_cvttss_si32(y0));
    do {
      out.store(g, copy_four<false>(d, p));
      advance();
      p += 32;
      inside = lanes(_mm_cmplt_ps(x, w));
    } while (g < groups && inside == 15);
  }
  if (g < groups && inside != 0) {
    out.store(g, read4_2d_nearest<Index, false>(d, CoordQuad{x, y0}));
    ++g;
  }
  for (; g < groups; ++g) border_fill(out, g);
}

// Channel-major row run: x0 + t carried by + 4.0 per group, the copy length
// computed once from the least lane.
template <unsigned Index>
IMG_INLINE void row_run(const ImageDescriptor* d, f4 x0, f4 y0, f4 /*dx*/, int32_t first,
                        uint64_t groups, const Out<true>& out) {
  const f4 zero = _mm_setzero_ps(), w = axis_size<0>(d), four = splat(4.0f);
  f4 x = _mm_add_ps(x0, lane_params(d, first));
  uint64_t g = 0;
  while (g < groups && lanes(_mm_cmple_ps(zero, x)) == 0) {
    border_fill(out, g++);
    x = _mm_add_ps(x, four);
  }
  if (g < groups && lanes(_mm_cmple_ps(zero, x)) != 15) {
    out.store(g++, read4_2d_nearest<Index, true>(d, CoordQuad{x, y0}));
    x = _mm_add_ps(x, four);
  }
  const unsigned char* p = texel_address(d, lane_i<0>(vtrunc(x)), _mm_cvttss_si32(y0));
  f4 m = vmin(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
  m = vmin(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
  int32_t k = _mm_cvttss_si32(_mm_mul_ss(_mm_sub_ss(_mm_add_ss(w, splat(0.5f)), m), splat(0.25f)));
  if (k <= 0) k = 0;
  int32_t left = int32_t(uint32_t(groups - g));
  if (left < 0) left = 0;
  bool trailing = false;
  if (left <= k) {
    k = left;
  } else {
    x = _mm_add_ps(x, _mm_mul_ps(vfloat(_mm_set1_epi32(k)), four));
    trailing = lanes(_mm_cmplt_ps(x, w)) != 0;
  }
  for (int32_t i = 0; i < k; ++i, p += 32) out.store(g++, copy_four<true>(d, p));
  if (trailing && g < groups) out.store(g++, read4_2d_nearest<Index, true>(d, CoordQuad{x, y0}));
  for (; g < groups; ++g) border_fill(out, g);
}

template <unsigned Index, bool Transposed>
IMG_INLINE int nearest_span(const ImageDescriptor* d, f4 origin, f4 step, int32_t first,
                            uint64_t count, const Out<Transposed>& out) {
  constexpr bool normalized = normalized_of(Index);
  const uint64_t groups = span_groups(count);
  const f4 x0 = broadcast<0>(origin), y0 = broadcast<1>(origin), dx = broadcast<0>(step),
           dy = broadcast<1>(step);
  if (row_run_test(d, x0, dx, dy, count)) {
    const f4 h = axis_size<1>(d);
    const bool row_inside = lanes(_mm_and_ps(_mm_cmple_ps(_mm_setzero_ps(), y0),
                                             _mm_cmplt_ps(y0, h))) & 1;
    if (!row_inside) {
      zero_span(out, groups);
      return 0;
    }
    if constexpr (!normalized) {
      if (any_nan(x0, dx, dy)) {
        zero_span(out, groups);
        return 0;
      }
      if (row_run_bounded(first, groups)) {
        row_run<Index>(d, x0, y0, dx, first, groups, out);
        return 0;
      }
    }
  }
  nearest_general<Index, Transposed>(d, x0, y0, dx, dy, first, groups, out);
  return 0;
}

}  // namespace border_span
}  // namespace IMG_NS
