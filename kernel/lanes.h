// Lane moves and lane tests the families share: one lane in every lane, one
// lane as a scalar, and the all-lanes and any-lane decisions of a mask.
#pragma once

#include "frame/prim.h"

namespace IMG_NS {

// Lane k of v in every lane.
template <int k>
IMG_INLINE f4 broadcast(f4 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
}
template <int k>
IMG_INLINE i4 broadcast(i4 v) {
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k));
}

// Lane k (0 or 1) of v as a scalar.
template <int k>
IMG_INLINE float lane_f(f4 v) {
  static_assert(k == 0 || k == 1, "lanes 0 and 1");
  if constexpr (k == 0) return _mm_cvtss_f32(v);
  return _mm_cvtss_f32(broadcast<1>(v));
}

// Bit j set where lane j of a comparison holds.
IMG_INLINE int lanes(f4 mask) { return _mm_movemask_ps(mask); }
IMG_INLINE int lanes(i4 mask) { return _mm_movemask_ps(as_f(mask)); }
// Every lane of a comparison holds.
IMG_INLINE bool all_lanes(i4 mask) { return lanes(mask) == 15; }

}  // namespace IMG_NS
