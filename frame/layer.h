// The layer of an image-array read with float coordinates: the nearest layer
// number, ties to even, bounded to the layers that exist. Never scaled,
// wrapped, mirrored or replaced by the border, whatever the sampler.
#pragma once

#include "frame/codec.h"

namespace IMG_NS {

// Lane-wise layer_index(z, layers): round(max(min(rint(z), layers + (-1.0)),
// +0.0)). NaN and +infinity give layers - 1, -infinity gives 0. round_limit
// is only used by the SSE2 rounding (guarded_rint); pass the ReadConstants
// entry. Array reads take lane 2 of the result.
IMG_INLINE i4 layer_index(f4 z, f4 layers, f4 round_limit) {
  f4 r = layer_rint(z, round_limit);
  f4 last = _mm_add_ps(layers, splat(-1.0f));
  f4 t = vmin(r, last);
  t = vmax(t, _mm_setzero_ps());
  return vround(t);  // t is integral: exact
}

// The layer of coordinate lane 2, bounded by size lane 2 of the descriptor.
// Reads round_limit from the read constants only where the rounding needs it
// (the load is dead, and dropped, where layer_rint ignores it).
IMG_INLINE int32_t layer_index(const ImageDescriptor* d, f4 coord) {
  f4 layers = _mm_load_ps(d->size);
  return lane_i<2>(layer_index(coord, layers, read_const(d, img::rc::round_limit)));
}

}  // namespace IMG_NS
