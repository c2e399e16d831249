// Frame of the four-sample 3D reads, on top of the four-sample 2D frame
// (sample2d/quad.h): the third coordinate vector, the depth, the texel
// fetches with the slice term, and the entry points.
//
// A family supplies one body template
//
//   template <unsigned Index, bool Transposed>
//   IMG_INLINE QuadResult<Transposed> body(const ImageDescriptor* d, CoordQuad3D c);
//
// and defines both layouts of every setting of a list with
//
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_3D, read4_3d_ff, body)
//
// The register interface is that of the four-sample 2D reads with z[4] in
// xmm2: the adapter of sample2d/quad.h leaves rdi and xmm0-xmm2 untouched on
// the way to the store function "<entry>.store"(d, out, x, y, z), and returns
// the sixteen floats in xmm0-xmm3, or in ymm0-ymm1 with live upper halves in
// AVX10 (never vzeroupper).
#pragma once

#include "sample2d/quad.h"

namespace IMG_NS {

// The coordinates of four samples of a 3D image; lane k is sample k.
struct CoordQuad3D {
  f4 x, y, z;
};

// The depth of the image broadcast to all lanes.
IMG_INLINE f4 size_z(const ImageDescriptor* d) {
  const f4 s = _mm_load_ps(d->size);
  return _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 2, 2));
}

// Largest valid index of an axis (lane a of max_coord) broadcast to all lanes.
template <int a>
IMG_INLINE i4 max_coord(const ImageDescriptor* d) {
  const i4 m = _mm_load_si128(reinterpret_cast<const __m128i*>(d->max_coord));
  return _mm_shuffle_epi32(m, _MM_SHUFFLE(a, a, a, a));
}

// ---- Fetches ----------------------------------------------------------------

IMG_INLINE const unsigned char* gather_address(const ImageDescriptor* d, int32_t i, int32_t j,
                                               int32_t k) {
  return d->texels + gather_offset(d, i, j, k);
}

// One 8-byte load per lane at texels + gather_offset(i[l], j[l], k[l]).
IMG_INLINE RawQuad gather(const ImageDescriptor* d, i4 i, i4 j, i4 k) {
  const i4 t0 = load_texel(gather_address(d, lane_i<0>(i), lane_i<0>(j), lane_i<0>(k)));
  const i4 t1 = load_texel(gather_address(d, lane_i<1>(i), lane_i<1>(j), lane_i<1>(k)));
  const i4 t2 = load_texel(gather_address(d, lane_i<2>(i), lane_i<2>(j), lane_i<2>(k)));
  const i4 t3 = load_texel(gather_address(d, lane_i<3>(i), lane_i<3>(j), lane_i<3>(k)));
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)};
}

// gather, but lanes whose bit is set in skip read no memory and hold the
// all-zero texel, which decodes to border_color.
IMG_INLINE RawQuad border_gather(const ImageDescriptor* d, i4 i, i4 j, i4 k, int skip) {
  i4 t0 = _mm_setzero_si128(), t1 = t0, t2 = t0, t3 = t0;
  if (!(skip & 1))
    t0 = load_texel(gather_address(d, lane_i<0>(i), lane_i<0>(j), lane_i<0>(k)));
  if (!(skip & 2))
    t1 = load_texel(gather_address(d, lane_i<1>(i), lane_i<1>(j), lane_i<1>(k)));
  if (!(skip & 4))
    t2 = load_texel(gather_address(d, lane_i<2>(i), lane_i<2>(j), lane_i<2>(k)));
  if (!(skip & 8))
    t3 = load_texel(gather_address(d, lane_i<3>(i), lane_i<3>(j), lane_i<3>(k)));
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)};
}

// ---- Entry points ---------------------------------------------------------------

// Both layouts of a four-sample 3D family (stem, body) and setting.
#define IMG_READ4_3D(stem, body, idx, word)                                               \
  IMG_READ4_ENTRY(stem##_##word, (f4 x, f4 y, f4 z), (CoordQuad3D{x, y, z}), body, idx,   \
                  false)                                                                  \
  IMG_READ4_ENTRY(stem##_##word##_transposed, (f4 x, f4 y, f4 z), (CoordQuad3D{x, y, z}), \
                  body, idx, true)

}  // namespace IMG_NS
