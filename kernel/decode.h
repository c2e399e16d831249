// Decoding of fetched texels, shared by every float read: the read
// constants loaded once (Decoder), one texel or two texels on eight lanes,
// the raw-word blend of a texel pair (raw_lerp), and the decode of four raw
// texels into either result layout.
#pragma once

#include "frame/codec.h"
#include "kernel/quad.h"

namespace IMG_NS {

// raw_lerp of the channel values in first and second (32-bit lanes, already
// raised to raw_lower_clamp): float(r0) + w * float(r1 - r0), unscaled. It
// rounds differently from decode-then-blend.
IMG_INLINE f4 raw_lerp(i4 first, i4 second, f4 w) {
  return _mm_add_ps(vfloat(first), _mm_mul_ps(w, vfloat(_mm_sub_epi32(second, first))));
}

// The read constants of the decode, loaded once; a constant no caller uses
// is never loaded.
struct Decoder {
  f4 scale;
  f4 lower_clamp;
  i4 raw_lower;
  IMG_INLINE explicit Decoder(const ImageDescriptor* d)
      : scale(read_const(d, img::rc::scale)),
        lower_clamp(read_const(d, img::rc::lower_clamp)),
        raw_lower(read_const_i(d, img::rc::raw_lower_clamp)) {}
  // max(float(c) * scale, lower_clamp) per channel.
  IMG_INLINE f4 operator()(i4 channels) const {
    return decode_channels(channels, scale, lower_clamp);
  }
  // The texel at p.
  IMG_INLINE f4 at(const unsigned char* p) const { return (*this)(load_texel_s32(p)); }
  // Two texels' channels on eight lanes (lo in the low half), element for
  // element as decode_channels.
  IMG_INLINE f8 operator()(i4 lo, i4 hi) const {
    return max8(mul8(vfloat_join(lo, hi), join(scale, scale)), join(lower_clamp, lower_clamp));
  }
  IMG_INLINE f8 at(const unsigned char* a, const unsigned char* b) const {
    return (*this)(load_texel_s32(a), load_texel_s32(b));
  }
  // raw_lerp of the texels at p and p + 8 with weight w, scaled: channel
  // words raised to raw_lower_clamp, (float(a) + w * float(b - a)) * scale.
  // No lower_clamp follows.
  IMG_INLINE f4 raw_pair(const unsigned char* p, f4 w) const {
    const i4 v = _mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), raw_lower);
    const i4 a = sext16_lo(v), b = sext16_hi(v);
    return _mm_mul_ps(raw_lerp(a, b, w), scale);
  }
};

struct DecodedPair {
  f4 lo, hi;  // lo: R, B of the first texel, R, B of the second; hi: G, A likewise
};

// Channel-major decode of a texel pair: the low and high 16 bits of each
// 32-bit word, sign-extended by shifts, then max(float(v) * scale,
// lower_clamp) element by element. Element e uses lane e of both constants,
// so it equals decode_texel only when their lanes are all equal.
IMG_INLINE DecodedPair pair_decode(i4 pair, f4 scale, f4 lower_clamp) {
  const i4 lo = _mm_srai_epi32(_mm_slli_epi32(pair, 16), 16);
  const i4 hi = _mm_srai_epi32(pair, 16);
  return {decode_channels(lo, scale, lower_clamp), decode_channels(hi, scale, lower_clamp)};
}

// Channel vectors from the decoded pairs of lanes 0-1 and 2-3.
IMG_INLINE SampleQuadTransposed pair_transpose(DecodedPair p01, DecodedPair p23) {
  return {{_mm_shuffle_ps(p01.lo, p23.lo, _MM_SHUFFLE(2, 0, 2, 0)),
           _mm_shuffle_ps(p01.hi, p23.hi, _MM_SHUFFLE(2, 0, 2, 0)),
           _mm_shuffle_ps(p01.lo, p23.lo, _MM_SHUFFLE(3, 1, 3, 1)),
           _mm_shuffle_ps(p01.hi, p23.hi, _MM_SHUFFLE(3, 1, 3, 1))}};
}

// pair_transpose into the halves of a WideQuad: the same lanes, picked by
// one eight-lane shuffle per half.
IMG_INLINE WideQuad<true> pair_transpose_wide(DecodedPair p01, DecodedPair p23) {
  const f8 a = join(p01.lo, p01.hi), b = join(p23.lo, p23.hi);
  return {{shuffle8<_MM_SHUFFLE(2, 0, 2, 0)>(a, b), shuffle8<_MM_SHUFFLE(3, 1, 3, 1)>(a, b)}};
}

// The four raw texels decoded into the result layout.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> decode_quad(const ImageDescriptor* d, RawQuad t) {
  const f4 scale = read_const(d, img::rc::scale);
  const f4 lower_clamp = read_const(d, img::rc::lower_clamp);
  if constexpr (Transposed) {
    return pair_transpose(pair_decode(t.lo, scale, lower_clamp),
                          pair_decode(t.hi, scale, lower_clamp));
  } else {
    return {{decode_channels(sext16_lo(t.lo), scale, lower_clamp),
             decode_channels(sext16_hi(t.lo), scale, lower_clamp),
             decode_channels(sext16_lo(t.hi), scale, lower_clamp),
             decode_channels(sext16_hi(t.hi), scale, lower_clamp)}};
  }
}

template <bool Transposed>
IMG_INLINE WideQuad<Transposed> decode_quad_wide(const ImageDescriptor* d, RawQuad t) {
  if constexpr (Transposed) {
    const f4 scale = read_const(d, img::rc::scale);
    const f4 lower_clamp = read_const(d, img::rc::lower_clamp);
    return pair_transpose_wide(pair_decode(t.lo, scale, lower_clamp),
                               pair_decode(t.hi, scale, lower_clamp));
  } else {
    return widen(decode_quad<false>(d, t));
  }
}

}  // namespace IMG_NS
