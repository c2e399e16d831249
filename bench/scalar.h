// The prototypes of the entry-point kinds measured, and the scalar baseline
// they are compared with: one sample at a time, a branch per tap, library
// floor, the descriptor read on every call, like a naive runtime.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

#include "frame/records.h"

namespace throughput {

using img::ImageDescriptor;

using ReadFn = __m128 (*)(const ImageDescriptor*, __m128);                 // float coordinates
using ReadIntFn = __m128 (*)(const ImageDescriptor*, __m128i);             // integer coordinates
using WriteFn = void (*)(const ImageDescriptor*, __m128, __m128i);         // colour, texel
using RunWriteFn = int (*)(const ImageDescriptor*, int64_t, int64_t, uint64_t, const float*);

// A function that does nothing: the host loop's own cost.
__m128 no_op(const ImageDescriptor*, __m128 coord);

// Normalized clamp to edge.
__m128 scalar_nearest_2d(const ImageDescriptor* d, __m128 coord);
__m128 scalar_bilinear_2d(const ImageDescriptor* d, __m128 coord);
__m128 scalar_bilinear_array(const ImageDescriptor* d, __m128 coord);  // layer rounded, clamped
__m128 scalar_nearest_3d(const ImageDescriptor* d, __m128 coord);
__m128 scalar_nearest_array(const ImageDescriptor* d, __m128 coord);  // layer rounded, clamped
__m128 scalar_trilinear_3d(const ImageDescriptor* d, __m128 coord);
// Unnormalized clamp to edge.
__m128 scalar_nearest_2d_u(const ImageDescriptor* d, __m128 coord);
__m128 scalar_bilinear_2d_u(const ImageDescriptor* d, __m128 coord);
__m128 scalar_trilinear_3d_u(const ImageDescriptor* d, __m128 coord);
// Integer coordinates, clamped to the image.
__m128 scalar_int_read_2d(const ImageDescriptor* d, __m128i coord);
// Clamp to border, normalized: a sample or corner outside reads zero.
__m128 scalar_nearest_border(const ImageDescriptor* d, __m128 coord);
__m128 scalar_bilinear_border(const ImageDescriptor* d, __m128 coord);
// Writes: one texel, or `count` texels of row y from x on.
void scalar_write_texel(const ImageDescriptor* d, __m128 color, __m128i coord);
int scalar_write_run(const ImageDescriptor* d, int64_t x, int64_t y, uint64_t count,
                     const float* src);

}  // namespace throughput
