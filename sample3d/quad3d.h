// Frame of the four-sample 3D reads, on top of the four-sample 2D frame
// (sample2d/quad.h): the entry points. The third coordinate vector
// (CoordQuad3D) and the fetches with the slice term are in the kernel layer.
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
// xmm2: each entry point returns its body's sixteen floats in xmm0-xmm3, or
// in ymm0-ymm1 with live upper halves in AVX10 (returned, sample2d/quad.h;
// never vzeroupper).
#pragma once

#include "sample2d/quad.h"

namespace IMG_NS {

// ---- Entry points ---------------------------------------------------------------

// One entry point (setting idx, layout transposed) of a 3D family whose
// body returns the QuadResult ...
#define IMG_READ4_3D_ENTRY(stem, body, idx, transposed)                                    \
  IMG_DEFINE_ENTRY(QuadReturn, stem, const ImageDescriptor* d, f4 x, f4 y, f4 z) {         \
    return returned(body<idx, transposed>(d, CoordQuad3D{x, y, z}));                       \
  }
// ... and both layouts of the family (stem, body) and setting.
#define IMG_READ4_3D(stem, body, idx, word)                  \
  IMG_READ4_3D_ENTRY(stem##_##word, body, idx, false)        \
  IMG_READ4_3D_ENTRY(stem##_##word##_transposed, body, idx, true)

}  // namespace IMG_NS
