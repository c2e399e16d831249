// The layer of an image-array read with float coordinates: the nearest layer
// number, ties to even, bounded to the layers that exist. Never scaled,
// wrapped, mirrored or replaced by the border, whatever the sampler.
#pragma once

#include "frame/codec.h"

namespace IMG_NS {

// Lane-wise layer_index(z, layers): round(max(min(rint(z), layers + (-1.0)),
// +0.0)). NaN and +infinity give layers - 1, -infinity gives 0. Array reads
// take lane 2 of the result.
IMG_INLINE i4 layer_index(f4 z, f4 layers) {
  return bounded_layer(z, _mm_add_ps(layers, splat(-1.0f)));
}

// The layer of coordinate lane 2, bounded by size lane 2 of the descriptor.
IMG_INLINE int32_t layer_index(const ImageDescriptor* d, f4 coord) {
  return lane_i<2>(layer_index(coord, _mm_load_ps(d->size)));
}

}  // namespace IMG_NS
