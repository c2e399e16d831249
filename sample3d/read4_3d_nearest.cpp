// Four-sample 3D nearest reads, both layouts. Per lane the indices are those
// of the single-sample 3D nearest read (nearest_index on each axis with its
// own size). Under clamp to border a lane is outside when any of its three
// indices is negative; with no lane outside the four loads run untested,
// otherwise the outside lanes read nothing and decode the all-zero texel
// (+0.0 in every channel). There is no fast path for neighbouring samples.
#include "frame/nearest.h"
#include "sample3d/quad3d.h"

namespace IMG_NS {
namespace {

template <unsigned Index, bool Transposed>
IMG_INLINE QuadResult<Transposed> read4_3d_nearest(const ImageDescriptor* d, CoordQuad3D c) {
  static_assert(filter_of(Index) == img::sampler::nearest, "nearest settings only");
  constexpr unsigned mode = address_of(Index);
  constexpr bool normalized = normalized_of(Index);

  const i4 i = axis_nearest<mode, normalized, 0>(d, c.x);
  const i4 j = axis_nearest<mode, normalized, 1>(d, c.y);
  const i4 k = axis_nearest<mode, normalized, 2>(d, c.z);

  if constexpr (mode == img::sampler::clamp) {
    const int outside = negative_lanes(_mm_or_si128(_mm_or_si128(i, j), k));
    if (outside) return decode_quad<Transposed>(d, border_gather(d, i, j, k, outside));
  }
  return decoded_gather<Transposed>(d, gather_addresses(d, i, j, k));
}

}  // namespace

IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_3D, read4_3d_ff, read4_3d_nearest)

}  // namespace IMG_NS

