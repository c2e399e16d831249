// The axes of a read: the descriptor's size and largest index of an axis in
// every lane, the address-mode taps of coordinates (the rules of
// frame/linear.h with the descriptor's values), the taps of positions with
// no address mode, and the tests of four lanes' taps.
#pragma once

#include "frame/linear.h"

namespace IMG_NS {

// Taps and weight of one axis in four lanes.
using Axis = linear::Taps;

// Size (lane a of size) and largest valid index (lane a of max_coord) of an
// axis in every lane.
template <int a>
IMG_INLINE f4 axis_size(const ImageDescriptor* d) {
  return broadcast<a>(_mm_load_ps(d->size));
}
template <int a>
IMG_INLINE i4 axis_max(const ImageDescriptor* d) {
  return broadcast<a>(_mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord)));
}

// The settings whose taps depend on the size, and on max_coord.
template <unsigned mode, bool normalized>
constexpr bool uses_size = normalized || mode == img::sampler::clamp_none ||
                           mode == img::sampler::clamp_edge;
template <unsigned mode>
constexpr bool uses_max = mode != img::sampler::clamp_none;

// The taps of all lanes of coord, lane a on axis a.
template <unsigned mode, bool normalized>
IMG_INLINE Axis taps(const ImageDescriptor* d, f4 coord) {
  const f4 s = uses_size<mode, normalized> ? _mm_load_ps(d->size) : _mm_setzero_ps();
  const i4 max = uses_max<mode> ? _mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord))
                                : _mm_setzero_si128();
  return linear::linear_taps<mode, normalized>(coord, s, max);
}

// The taps of four coordinates q on one axis (0 x, 1 y, 2 z). The size and
// max_coord lanes are loaded only by the settings that use them.
template <unsigned mode, bool normalized, int axis>
IMG_INLINE Axis axis_taps(const ImageDescriptor* d, f4 q) {
  return linear::linear_taps<mode, normalized>(
      q, uses_size<mode, normalized> ? axis_size<axis>(d) : _mm_setzero_ps(),
      uses_max<mode> ? axis_max<axis>(d) : _mm_setzero_si128());
}

// Taps of positions x with no address mode: t = x + (-0.5), f = floor(t),
// w = t - f, i0 = int(f) (-2^31 for NaN, infinities and values beyond
// int32), i1 = i0 + 1 where f != t (NaN included), else i0.
struct PositionTaps {
  i4 i0, i1;
  f4 w, f;
};
IMG_INLINE PositionTaps position_taps(f4 x) {
  const f4 t = _mm_add_ps(x, splat(-0.5f));
  const f4 f = vfloor(t);
  const i4 i0 = vtrunc(f);
  return {i0, _mm_sub_epi32(i0, as_i(_mm_cmpneq_ps(f, t))), _mm_sub_ps(t, f), f};
}

// Both taps equal in every lane.
IMG_INLINE bool collapsed_all(const Axis& a) { return all_lanes(_mm_cmpeq_epi32(a.i0, a.i1)); }

// Some tap of some lane is negative, that is outside the image once the
// clamp-to-border fix-up has flagged the taps past the far edge.
IMG_INLINE bool any_tap_outside(const Axis& x, const Axis& y) {
  return lanes(_mm_or_si128(_mm_or_si128(x.i0, x.i1), _mm_or_si128(y.i0, y.i1))) != 0;
}

}  // namespace IMG_NS
