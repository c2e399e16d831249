// Single-sample nearest reads with float coordinates: 2D, 3D and 2D-array
// images, float, signed and unsigned results. 1D images and 1D image arrays
// are served by the 2D and 2D-array members through their own sub-tables.
#include "frame/layer.h"
#include "frame/nearest.h"
#include "frame/settings.h"
#include "kernel/result.h"

namespace IMG_NS {
namespace {

template <unsigned index>
constexpr bool is_border = (index & 7) == address::border;

// x, y and z (3D) indices of a nearest read. Under clamp to border, *outside
// tells whether a tested lane (x and y; z too for 3D) lies outside the image.
template <unsigned index, Shape shape>
IMG_INLINE i4 nearest_indices(const ImageDescriptor* d, f4 q, bool* outside) {
  constexpr unsigned mode = index & 7;
  constexpr bool normalized = (index & img::sampler::normalized_bit) != 0;
  const i4 i = nearest_index<mode, normalized>(q, _mm_load_ps(d->size));
  if constexpr (is_border<index>) {
    *outside = (negative_lanes(i) & tested_lanes<shape>) != 0;
  }
  return i;
}

// The texel at the indices; an array's layer comes from layer_index and is
// always inside.
template <Shape shape>
IMG_INLINE const unsigned char* nearest_texel(const ImageDescriptor* d, f4 q, i4 i) {
  const int32_t x = lane_i<0>(i), y = lane_i<1>(i);
  if constexpr (shape == Shape::array2d) return shaped_texel<shape>(d, x, y, layer_index(d, q));
  return shaped_texel<shape>(d, x, y, shape == Shape::image3d ? lane_i<2>(i) : 0);
}

// The border value is returned before any texel address is formed.
template <unsigned index, Shape shape, class As>
IMG_INLINE typename As::type read(const ImageDescriptor* d, f4 q) {
  bool outside = false;
  const i4 i = nearest_indices<index, shape>(d, q, &outside);
  if (is_border<index> && outside) return As::border();
  return As::fetch(d, nearest_texel<shape>(d, q, i));
}

}  // namespace

// One entry point per family and setting: ctx is (stem, result kind, shape).
#define IMG_NEAREST_ENTRY_(stem, as, shape, idx, word)                               \
  extern "C" as::type stem##_##idx(const ImageDescriptor* d, f4 q)                  \
      IMG_ENTRY(#stem "_" #word "_transposed");                                     \
  extern "C" as::type stem##_##idx(const ImageDescriptor* d, f4 q) {                \
    return read<idx, Shape::shape, as>(d, q);                                       \
  }
// X(c, idx, word) with c a parenthesised tuple: expand to the entry macro.
#define IMG_NEAREST_X(c, idx, word) IMG_NEAREST_APPLY(IMG_NEAREST_ENTRY_, IMG_NEAREST_UNPACK c, idx, word)
#define IMG_NEAREST_UNPACK(...) __VA_ARGS__
#define IMG_NEAREST_APPLY(m, ...) m(__VA_ARGS__)

IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_2d_ff, AsFloat, image2d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_3d_ff, AsFloat, image3d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_2d_arr_ff, AsFloat, array2d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_2d_if, AsInt, image2d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_3d_if, AsInt, image3d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_2d_arr_if, AsInt, array2d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_2d_uf, AsUint, image2d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_3d_uf, AsUint, image3d))
IMG_NEAREST_SETTINGS(IMG_NEAREST_X, (read_2d_arr_uf, AsUint, array2d))

}  // namespace IMG_NS

