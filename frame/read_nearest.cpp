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
constexpr bool is_border = address_of(index) == img::sampler::clamp;

// The zero of the clamp-to-edge index (edge_index): in xmm1 for 2D and 3D
// reads; an array read, which needs a zero again for its layer, leaves it
// to g++.
template <Shape shape>
IMG_INLINE f4 edge_zero() {
  if constexpr (shape == Shape::array2d) {
    return _mm_setzero_ps();
  } else {
    return zero_in_xmm1();
  }
}

// x, y and z (3D) indices of a nearest read. Under clamp to border, *outside
// tells whether a tested lane (x and y; z too for 3D) lies outside the image.
template <unsigned index, Shape shape>
IMG_INLINE i4 nearest_indices(const ImageDescriptor* d, f4 q, bool* outside) {
  constexpr unsigned mode = address_of(index);
  constexpr bool normalized = normalized_of(index);
  const i4 i = nearest_index<mode, normalized, true>(
      q, _mm_load_ps(d->size), _mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord)),
      edge_zero<shape>());
  if constexpr (is_border<index>) {
    *outside = (negative_lanes(i) & tested_lanes<shape>) != 0;
  }
  return i;
}

// The texel at the indices, which are inside the image in every mode (a
// sample outside it under clamp to border has returned before). A 2D read
// takes x and y as unsigned lanes (inside_address), which keeps its code
// within one 64-byte line in SSE41 and AVX10 (IMG_LINE_ALIGNED). 3D and array
// reads take them unsigned too, with the slice or the layer (from
// layer_index, always inside) apart.
template <Shape shape>
IMG_INLINE const unsigned char* nearest_texel(const ImageDescriptor* d, f4 q, i4 i) {
  if constexpr (shape == Shape::image2d) {
    (void)q;
    return inside_address(d, i);
  } else {
    return inside_address(
        d, i, uint32_t(shape == Shape::array2d ? layer_index(d, q) : lane_i<2>(i)));
  }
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

// The entry point of one family (stem, result kind, shape) and setting.
#define IMG_NEAREST_READ(stem, as, shape, idx, word)                                       \
  IMG_DEFINE_ENTRY(IMG_LINE_ALIGNED as::type, stem##_##word##_transposed,                 \
                   const ImageDescriptor* d, f4 q) {                                      \
    return read<idx, Shape::shape, as>(d, q);                                             \
  }

IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_2d_ff, AsFloat, image2d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_3d_ff, AsFloat, image3d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_2d_arr_ff, AsFloat, array2d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_2d_if, AsInt, image2d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_3d_if, AsInt, image3d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_2d_arr_if, AsInt, array2d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_2d_uf, AsUint, image2d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_3d_uf, AsUint, image3d)
IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_NEAREST_READ, read_2d_arr_uf, AsUint, array2d)

}  // namespace IMG_NS

