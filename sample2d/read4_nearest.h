// Four-sample 2D nearest reads: the body of every nearest setting, shared by
// the four-sample entry points (read4_nearest.cpp), the eight-sample reads
// and the span reads.
//
// Per lane the indices are those of the single-sample nearest read
// (nearest_index). One fetch path serves all four lanes:
//  - clamp to border with any lane outside: border_gather, outside lanes
//    read nothing and decode the all-zero texel (+0.0 in every channel);
//  - four consecutive columns of one row (j[k] == j[0], i[k] - k == i[0]):
//    nearest_run, one 32-byte read at texel_address(i[0], j[0]);
//  - otherwise gather.
// The path never changes a result: each lane gets the texel gather would load.
#pragma once

#include <type_traits>

#include "frame/nearest.h"
#include "sample2d/quad.h"

namespace IMG_NS {

// The column and row indices of four lanes under the setting of Index.
struct QuadIndices {
  i4 i, j;
};
template <unsigned Index>
IMG_INLINE QuadIndices nearest_quad_indices(const ImageDescriptor* d, CoordQuad c) {
  static_assert(filter_of(Index) == img::sampler::nearest, "nearest settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);
  const i4 j = axis_nearest<mode, normalized, 1>(d, c.y);
  return {axis_nearest<mode, normalized, 0>(d, c.x), j};
}

// Wide: the result joined into the eight-lane halves of a WideQuad (the
// four-sample entry points and the eight-sample reads), else as four vectors
// (the span reads); the values are the same element for element.
template <unsigned Index, bool Transposed, bool Wide = false>
IMG_INLINE auto read4_2d_nearest(const ImageDescriptor* d, const QuadIndices& q)
    -> std::conditional_t<Wide, WideQuad<Transposed>, QuadResult<Transposed>> {
  constexpr unsigned mode = address_of(Index);
  auto decode = [d](RawQuad t) __attribute__((always_inline)) {
    if constexpr (Wide)
      return decode_quad_wide<Transposed>(d, t);
    else
      return decode_quad<Transposed>(d, t);
  };

  const i4 i = q.i, j = q.j;

  if constexpr (mode == img::sampler::clamp) {
    const int outside = negative_lanes(_mm_or_si128(i, j));
    if (outside) return decode(border_gather(d, i, j, outside));
  }

  const i4 same_row = _mm_cmpeq_epi32(j, broadcast<0>(j));
  const i4 back = _mm_add_epi32(i, _mm_setr_epi32(0, -1, -2, -3));
  const i4 in_run = _mm_cmpeq_epi32(back, broadcast<0>(i));
  if (all_lanes(_mm_and_si128(same_row, in_run))) {
    const unsigned char* p = inside_address(d, i, j);
    if constexpr (Wide)
      return decoded_run_wide<Transposed>(d, p);
    else
      return decoded_run<Transposed>(d, p);
  }
  return decoded_gather<Transposed, Wide, false>(d, gather_addresses(d, i, j));
}

template <unsigned Index, bool Transposed, bool Wide = false>
IMG_INLINE auto read4_2d_nearest(const ImageDescriptor* d, CoordQuad c) {
  return read4_2d_nearest<Index, Transposed, Wide>(d, nearest_quad_indices<Index>(d, c));
}

// The wide result (the eight-sample reads keep it so).
template <unsigned Index, bool Transposed>
IMG_INLINE WideQuad<Transposed> read4_2d_nearest_wide(const ImageDescriptor* d, CoordQuad c) {
  return read4_2d_nearest<Index, Transposed, true>(d, c);
}

// The return body of the four-sample entry points: the eight-lane result in
// the result registers.
template <unsigned Index, bool Transposed>
IMG_INLINE QuadReturn read4_2d_nearest_return(const ImageDescriptor* d, CoordQuad c) {
  return returned(read4_2d_nearest_wide<Index, Transposed>(d, c));
}

}  // namespace IMG_NS
