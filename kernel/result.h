// What a single-sample read returns: the shapes of the images (2D, 3D, 2D
// array) and the result kinds (decoded floats, or the raw channels widened
// with their sign or with zeros), each with the value a sample outside the
// image takes under clamp to border.
#pragma once

#include "frame/codec.h"

namespace IMG_NS {

enum class Shape { image2d, image3d, array2d };

// The lanes of the indices that decide whether a sample is outside: x and y,
// and z for 3D images (an array's layer is always inside).
template <Shape S>
constexpr int tested_lanes = S == Shape::image3d ? 0x7 : 0x3;

enum class Result { floats, sints, uints };

// ResultType<R>::type is what a read of kind R returns; border() the value
// outside the image, fetch() the value of the texel at p.
template <Result R>
struct ResultType;
template <>
struct ResultType<Result::floats> {
  using type = f4;
  static IMG_INLINE f4 border() { return border_color(); }
  static IMG_INLINE f4 fetch(const ImageDescriptor* d, const unsigned char* p) {
    return decode_texel(d, p);
  }
};
template <>
struct ResultType<Result::sints> {
  using type = i4;
  static IMG_INLINE i4 border() { return border_color_int(); }
  static IMG_INLINE i4 fetch(const ImageDescriptor*, const unsigned char* p) {
    return load_texel_s32(p);
  }
};
template <>
struct ResultType<Result::uints> {
  using type = i4;
  static IMG_INLINE i4 border() { return border_color_int(); }
  static IMG_INLINE i4 fetch(const ImageDescriptor*, const unsigned char* p) {
    return load_texel_u32(p);
  }
};
using AsFloat = ResultType<Result::floats>;
using AsInt = ResultType<Result::sints>;
using AsUint = ResultType<Result::uints>;

}  // namespace IMG_NS
