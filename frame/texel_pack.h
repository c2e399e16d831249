// Packing of encoded colours into texels for the writes: one texel, four
// texels from four colours (texel-major) or from four channel vectors
// (channel-major), and the per-colour-type channel conversions.
#pragma once

#include "frame/codec.h"

namespace IMG_NS {

// Two registers of two texels each: texels 0, 1 in lo and 2, 3 in hi.
struct TexelQuad {
  i4 lo, hi;
};

// Four colours, one texel each, with the saturating pack.
IMG_INLINE TexelQuad pack_texel_major(f4 c0, f4 c1, f4 c2, f4 c3, const unsigned char* wc) {
  const i4 e0 = encode_channels(c0, wc), e1 = encode_channels(c1, wc);
  const i4 e2 = encode_channels(c2, wc), e3 = encode_channels(c3, wc);
  return {_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, e3)};
}

// Four channel vectors R, G, B, A (lane k for texel k): each converted, cut
// to its low 16 bits with channel_mask and paired as R | G << 16 and
// B | A << 16, then interleaved into texels 0 to 3.
IMG_INLINE TexelQuad pack_channel_major(f4 r, f4 g, f4 b, f4 a, const unsigned char* wc) {
  const i4 mask = write_const_i(wc, img::wc::channel_mask);
  const i4 er = _mm_and_si128(encode_channels(r, wc), mask);
  const i4 eg = _mm_and_si128(encode_channels(g, wc), mask);
  const i4 eb = _mm_and_si128(encode_channels(b, wc), mask);
  const i4 ea = _mm_and_si128(encode_channels(a, wc), mask);
  const i4 rg = _mm_or_si128(er, _mm_slli_epi32(eg, 16));
  const i4 ba = _mm_or_si128(eb, _mm_slli_epi32(ea, 16));
  return {_mm_unpacklo_epi32(rg, ba), _mm_unpackhi_epi32(rg, ba)};
}

// 32 bytes at any address.
IMG_INLINE void store_quad(unsigned char* p, TexelQuad q) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), q.lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), q.hi);
}
// 32 bytes at a multiple of 16.
IMG_INLINE void store_quad_aligned(unsigned char* p, TexelQuad q) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), q.lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), q.hi);
}

// Signed 32-bit channels saturated to 16 bits, in the low 8 bytes.
IMG_INLINE i4 pack_signed(i4 c) { return _mm_packs_epi32(c, c); }

// Unsigned 32-bit channels: values of 2^31 and more become 0, then
// uint_bias32 is subtracted, the result saturated to 16 bits and uint_bias16
// added with wrap-around.
IMG_INLINE i4 pack_unsigned(i4 u, const unsigned char* wc) {
  const i4 t = _mm_sub_epi32(imax(u, _mm_setzero_si128()), write_const_i(wc, img::wc::uint_bias32));
  return _mm_add_epi16(_mm_packs_epi32(t, t), write_const_i(wc, img::wc::uint_bias16));
}

}  // namespace IMG_NS
