// Shared frame of the four- and eight-sample 2D reads: the entry points that
// give a body its register interface, on top of the kernel layer (kernel/:
// the coordinate and result types, the blends, the decode and the four-wide
// texel fetches).
//
// Writing a four-sample family
// ----------------------------
// A family supplies its bodies in a header (the eight-sample reads, in
// read8.cpp, and the span reads call them directly): the nearest ones in
// sample2d/read4_nearest.h (read4_2d_nearest), the bilinear ones in
// sample2d/read4_linear.h (read4_2d_linear). Its entry points take one
// return body per filter,
//
//   template <unsigned Index, bool Transposed>
//   IMG_INLINE QuadReturn ret(const ImageDescriptor* d, CoordQuad c);
//
// (Index is the sampler index; Transposed selects the channel-major layout),
// which returns returned(result) on every path, and are defined with
//
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, ret)
//
// (or IMG_LINEAR_SETTINGS) in a source of sample2d/ inside namespace IMG_NS.
// That gives every setting of the list both entry points,
// __read4_2d_ff_<word>_snorm16_rgba_<BUILD> and
// __read4_2d_ff_<word>_transposed_snorm16_rgba_<BUILD>.
//
// The register interface
// ----------------------
// A four-sample read takes rdi = descriptor, xmm0 = x[4], xmm1 = y[4] and
// returns its sixteen floats in xmm0-xmm3 (SSE3, SSE41) or in ymm0-ymm1 with
// live upper halves (AVX10): ymm0 = v[0] | v[1], ymm1 = v[2] | v[3]. No C++
// convention returns that: each entry point is a C++ function that returns
// its first result register (QuadReturn, frame/prim.h) and ends every path
// with returned(result), which places the other result registers as the
// operands of an empty asm statement right before the return
// (in_result_registers); the entry computes nothing after it. A path may
// instead end in a jump to an out-of-line function that ends the same way.
// The AVX10 reads never execute vzeroupper: their callers clear the upper
// state themselves. Only the low 128 bits of ymm0 and ymm1 are read on entry.
#pragma once

#include "frame/settings.h"
#include "kernel/fetch.h"

namespace IMG_NS {

using img::ImageDescriptor;


// ---- Entry points -----------------------------------------------------------

// A four-sample result in the entry's result registers: the value the entry
// returns.
template <bool Transposed>
IMG_INLINE QuadReturn returned(const WideQuad<Transposed>& q) {
  return in_result_registers(q.h[0], q.h[1]);
}
IMG_INLINE QuadReturn returned(const SampleQuad& q) { return returned(widen(q)); }
IMG_INLINE QuadReturn returned(const SampleQuadTransposed& q) { return returned(widen(q)); }

// One four-sample entry point `stem` (setting idx, layout transposed) with
// parameters coords after the descriptor, whose body ret<idx, transposed>(d,
// quad) returns returned(result) (or jumps to a function that does).
#define IMG_READ4_RETURN_ENTRY(stem, coords, quad, ret, idx, transposed)               \
  IMG_DEFINE_ENTRY(QuadReturn, stem, const ImageDescriptor* d, IMG_UNPAREN coords) {   \
    return ret<idx, transposed>(d, IMG_UNPAREN quad);                                  \
  }

// Both layouts of a four-sample 2D family (stem, ret) and setting; a family
// source defines its entry points with
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, ret).
#define IMG_READ4_2D(stem, ret, idx, word)                                                    \
  IMG_READ4_RETURN_ENTRY(stem##_##word, (f4 x, f4 y), (CoordQuad{x, y}), ret, idx, false)     \
  IMG_READ4_RETURN_ENTRY(stem##_##word##_transposed, (f4 x, f4 y), (CoordQuad{x, y}), ret, idx, \
                         true)

}  // namespace IMG_NS
