// Reads at integer texel coordinates of 2D images, 3D images and 2D image
// arrays, returning decoded floats (fi), sign-widened channels (ii) or
// zero-widened channels (ui). Address modes: none, clamp to border, clamp to
// edge. An array layer is always bounded to the existing layers and never
// sends a sample to the border.
#include "frame/settings.h"
#include "kernel/result.h"

namespace IMG_NS {

using img::ImageDescriptor;

namespace {

template <Shape S, Result R, unsigned AddressMode>
IMG_INLINE typename ResultType<R>::type read_int(const ImageDescriptor* d, i4 coord) {
  static_assert(AddressMode <= img::sampler::clamp_edge);
  const i4 max_coord = _mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord));
  const i4 zero = _mm_setzero_si128();
  // max(min(c, max_coord), 0) on every lane: the edge clamp, the layer, and
  // the bound of none, which changes no coordinate inside the image and
  // keeps every other one from reading outside it.
  const i4 bounded = imax0(imin(coord, max_coord));

  if constexpr (AddressMode == img::sampler::clamp) {
    const i4 outside = _mm_or_si128(_mm_cmpgt_epi32(zero, coord), _mm_cmpgt_epi32(coord, max_coord));
    if (_mm_movemask_ps(as_f(outside)) & tested_lanes<S>) return ResultType<R>::border();
  }
  // Under clamp the tested lanes are inside here, where coord equals bounded.
  const i4 c = AddressMode == img::sampler::clamp ? coord : bounded;
  // No index is negative here (an array's layer is always bounded):
  // unsigned lanes, as the nearest reads take them (inside_address).
  if constexpr (S == Shape::image2d) {
    return ResultType<R>::fetch(d, inside_address(d, c));
  } else {
    const uint32_t z = uint32_t(lane_i<2>(S == Shape::image3d ? c : bounded));
    return ResultType<R>::fetch(d, inside_address(d, c, z));
  }
}

}  // namespace

// The entry point of one family (stem, shape, result kind) and setting.
#define IMG_READ_INT(stem, shape, result, idx, word)                                      \
  IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED ResultType<Result::result>::type,                     \
                   stem##_##word##_transposed, const ImageDescriptor* d, i4 coord) {      \
    return read_int<Shape::shape, Result::result, idx>(d, coord);                         \
  }

IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_2d_fi, image2d, floats)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_3d_fi, image3d, floats)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_2d_arr_fi, array2d, floats)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_2d_ii, image2d, sints)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_3d_ii, image3d, sints)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_2d_arr_ii, array2d, sints)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_2d_ui, image2d, uints)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_3d_ui, image3d, uints)
IMG_FOR_SETTINGS(IMG_INTCOORD_SETTINGS, IMG_READ_INT, read_2d_arr_ui, array2d, uints)

}  // namespace IMG_NS
