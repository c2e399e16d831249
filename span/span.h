// Span reads: count samples of a 2D image along a straight line, in whole
// groups of four, stored into the caller's arrays.
//
// Sample k of a span lies at origin + step * t with t the index
// first_index + k held as a float. Group g holds samples 4g to 4g + 3 (lane j
// is sample 4g + j); a span stores G = (count + 3) >> 2 whole groups, so up
// to three samples past count are written. Texel-major output (SampleArray)
// puts sample k at floats 4k to 4k + 3; channel-major output (ChannelPlanes)
// puts channel c of sample k at float k of plane c.
//
// The group wrapper serves every setting without a span body of its own: it
// carries t per lane as a float (float(first_index + lane), then + lane_step
// per group) and hands each group's coordinates to the four-sample body of
// the same setting and layout.
#pragma once

#include "sample2d/read4_nearest.h"
#include "sample2d/read4_linear.h"
#include "span/frame.h"

namespace IMG_NS {

// The taps of a group under a span setting: nearest indices or bilinear
// taps of both axes.
template <unsigned Index>
IMG_INLINE auto quad_taps(const ImageDescriptor* d, CoordQuad c) {
  if constexpr (filter_of(Index) == img::sampler::nearest)
    return nearest_quad_indices<Index>(d, c);
  else
    return linear_quad_taps<Index>(d, c);
}

// The four-sample body of a span setting, from the coordinates or from
// their taps.
template <unsigned Index, bool Transposed, class Coords>
IMG_INLINE QuadResult<Transposed> read4_body(const ImageDescriptor* d, const Coords& c) {
  if constexpr (filter_of(Index) == img::sampler::nearest) {
    return read4_2d_nearest<Index, Transposed>(d, c);
  } else {
    return read4_2d_linear<Index, Transposed>(d, c);
  }
}

// Groups 0 .. groups - 1 of a span under the setting of Index, at
// x0 + dx * t, y0 + dy * t (multiply, then add), t carried as a float from
// lane_params and stepped by next_params: read(g, taps) reads and stores
// group g from its taps. The taps run one group ahead of the reads, so that
// a group's loads do not wait for its own position arithmetic (those made
// after the last group are not used).
template <unsigned Index, class Read>
IMG_INLINE void taps_ahead(const ImageDescriptor* d, f4 x0, f4 y0, f4 dx, f4 dy,
                           int32_t first_index, uint64_t groups, Read read) {
  if (groups == 0) return;
  f4 t = lane_params(d, first_index);
  auto taps = [&]() __attribute__((always_inline)) {
    return quad_taps<Index>(
        d, CoordQuad{_mm_add_ps(x0, _mm_mul_ps(dx, t)), _mm_add_ps(y0, _mm_mul_ps(dy, t))});
  };
  auto next = taps();
  for (uint64_t g = 0; g < groups; ++g) {
    const auto current = next;
    t = next_params(d, t);
    next = taps();
    read(g, current);
  }
}

// The group wrapper: one four-sample read per group (taps_ahead); the reads
// take the descriptor from a copy (local_descriptor).
template <unsigned Index, bool Transposed>
IMG_INLINE int span_groups_of_four(const ImageDescriptor* caller, f4 origin, f4 step,
                                   int32_t first_index, uint64_t count,
                                   const SpanOut<Transposed>& out) {
  const uint64_t groups = span_groups(count);
  if (groups == 0) return 0;
  const ImageDescriptor desc = local_descriptor(caller);
  const ImageDescriptor* d = &desc;
  taps_ahead<Index>(d, broadcast<0>(origin), broadcast<1>(origin), broadcast<0>(step),
                    broadcast<1>(step), first_index, groups,
                    [&](uint64_t g, const auto& taps) __attribute__((always_inline)) {
                      out.store(g, read4_body<Index, Transposed>(d, taps));
                    });
  return 0;
}

}  // namespace IMG_NS
