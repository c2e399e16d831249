// Eight-sample 2D reads: two four-sample reads of the same setting and
// layout, lanes 0-3 and then lanes 4-7, stored into the caller's 128-byte
// result.
//
// Convention: rdi = result (32-byte aligned in AVX10, 16 otherwise), rsi =
// descriptor, x[8] and y[8] in ymm0 and ymm1 (AVX10) or in the first 64
// bytes of the stack arguments (SSE builds; an f8 is passed like a 256-bit
// vector without AVX); returns the result pointer in rax. This is the
// platform's convention for returning a 128-byte record by value, written
// with the pointer explicit so that the stores are ours. AVX10 clears the
// upper register state before returning.
#include "sample2d/read4_nearest.h"
#include "sample2d/read4_linear.h"

namespace IMG_NS {

namespace {

// The result from the eight-lane halves of two WideQuads, lanes 0-3 and
// 4-7. Texel-major: sample k at floats 4k to 4k + 3. Channel-major: channel
// c at floats 8c to 8c + 7, lanes 0-3 from the first half.
template <bool Transposed>
IMG_INLINE void store_octet(float* out, const WideQuad<Transposed>& a, const WideQuad<Transposed>& b) {
  if constexpr (Transposed) {
    store8_aligned(out, lo_halves(a.h[0], b.h[0]));
    store8_aligned(out + 8, hi_halves(a.h[0], b.h[0]));
    store8_aligned(out + 16, lo_halves(a.h[1], b.h[1]));
    store8_aligned(out + 24, hi_halves(a.h[1], b.h[1]));
  } else {
    store8_aligned(out, a.h[0]);
    store8_aligned(out + 8, a.h[1]);
    store8_aligned(out + 16, b.h[0]);
    store8_aligned(out + 24, b.h[1]);
  }
}

// Half k (lanes 4k to 4k + 3) of the same, from one WideQuad.
template <bool Transposed>
IMG_INLINE void store_half(float* out, int k, const WideQuad<Transposed>& a) {
  if constexpr (Transposed) {
    _mm_store_ps(out + 4 * k, lo_half(a.h[0]));
    _mm_store_ps(out + 8 + 4 * k, hi_half(a.h[0]));
    _mm_store_ps(out + 16 + 4 * k, lo_half(a.h[1]));
    _mm_store_ps(out + 24 + 4 * k, hi_half(a.h[1]));
  } else {
    store8_aligned(out + 16 * k, a.h[0]);
    store8_aligned(out + 16 * k + 8, a.h[1]);
  }
}

template <bool Transposed>
struct Halves {
  WideQuad<Transposed> a, b;  // lanes 0-3, lanes 4-7
};

// The two four-sample reads of lanes 0-3 and of lanes 4-7. Both halves'
// indices (nearest) or taps (bilinear) come first, so that the second
// half's loads do not wait for its own index arithmetic behind the first
// half's paths.
template <unsigned Index, bool Transposed>
IMG_INLINE Halves<Transposed> read8_nearest(const ImageDescriptor* d, f8 x, f8 y) {
  const QuadIndices lo = nearest_quad_indices<Index>(d, CoordQuad{lo_half(x), lo_half(y)});
  const QuadIndices hi = nearest_quad_indices<Index>(d, CoordQuad{hi_half(x), hi_half(y)});
  return {read4_2d_nearest<Index, Transposed, true>(d, lo),
          read4_2d_nearest<Index, Transposed, true>(d, hi)};
}
template <unsigned Index, bool Transposed>
IMG_INLINE Halves<Transposed> read8_linear(const ImageDescriptor* d, f8 x, f8 y) {
  const QuadTaps lo = linear_quad_taps<Index>(d, CoordQuad{lo_half(x), lo_half(y)});
  const QuadTaps hi = linear_quad_taps<Index>(d, CoordQuad{hi_half(x), hi_half(y)});
  return {read4_2d_linear_wide<Index, Transposed>(d, lo),
          read4_2d_linear_wide<Index, Transposed>(d, hi)};
}
// The same with each half stored at out as soon as it is read, so that its
// registers are free for the other half's paths: the SSE builds' bilinear
// reads, where an eight-lane value takes two registers (4-6% faster so).
// AVX10 keeps the halves in registers and joins their channels into 256-bit
// stores at the end (channel-major: 3% faster so; texel-major: the same).
template <unsigned Index, bool Transposed>
IMG_INLINE void read8_linear_stored(float* out, const ImageDescriptor* d, f8 x, f8 y) {
  const QuadTaps lo = linear_quad_taps<Index>(d, CoordQuad{lo_half(x), lo_half(y)});
  const QuadTaps hi = linear_quad_taps<Index>(d, CoordQuad{hi_half(x), hi_half(y)});
  store_half<Transposed>(out, 0, read4_2d_linear_wide<Index, Transposed>(d, lo));
  store_half<Transposed>(out, 1, read4_2d_linear_wide<Index, Transposed>(d, hi));
}

}  // namespace

// One eight-sample entry point around the four-sample body.
#define IMG_READ8_ENTRY(stem, body, idx, transposed)                                       \
  IMG_DEFINE_ENTRY(void*, stem, void* result, const ImageDescriptor* d, f8 x, f8 y) {      \
    const Halves<transposed> r = body<idx, transposed>(d, x, y);                           \
    store_octet<transposed>(static_cast<float*>(result), r.a, r.b);                        \
    clear_upper_state();                                                                   \
    return result;                                                                         \
  }

// The same around a body that stores the result itself.
#define IMG_READ8_STORED_ENTRY(stem, body, idx, transposed)                                \
  IMG_DEFINE_ENTRY(void*, stem, void* result, const ImageDescriptor* d, f8 x, f8 y) {      \
    body<idx, transposed>(static_cast<float*>(result), d, x, y);                           \
    clear_upper_state();                                                                   \
    return result;                                                                         \
  }

// Both layouts of a family (stem, body) and setting.
#define IMG_READ8_2D(stem, body, idx, word)                   \
  IMG_READ8_ENTRY(stem##_##word, body, idx, false)            \
  IMG_READ8_ENTRY(stem##_##word##_transposed, body, idx, true)
#define IMG_READ8_STORED_2D(stem, body, idx, word)                   \
  IMG_READ8_STORED_ENTRY(stem##_##word, body, idx, false)            \
  IMG_READ8_STORED_ENTRY(stem##_##word##_transposed, body, idx, true)

IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ8_2D, read8_2d_ff, read8_nearest)
#if IMG_AVX
IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ8_2D, read8_2d_ff, read8_linear)
#else
IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ8_STORED_2D, read8_2d_ff, read8_linear_stored)
#endif

}  // namespace IMG_NS
