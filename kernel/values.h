// The values every family works with, on top of frame/prim.h and the texel
// codec: lane moves and lane tests; the coordinates of four samples, their
// results in both layouts and the eight-lane halves the blends work on; the
// one blend (lerp) on four lanes, eight lanes and whole results, with the
// weights each layout needs; and the decoding of fetched texels (Decoder,
// raw_lerp, the decode of four raw texels into either layout).
#pragma once

#include <type_traits>

#include "frame/codec.h"

namespace IMG_NS {

// ---- Lane moves and lane tests ----------------------------------------------

// Lane k of v in every lane.
template <int k>
IMG_INLINE f4 broadcast(f4 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
}
template <int k>
IMG_INLINE i4 broadcast(i4 v) {
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k));
}

// Lane k (0 or 1) of v as a scalar.
template <int k>
IMG_INLINE float lane_f(f4 v) {
  static_assert(k == 0 || k == 1, "lanes 0 and 1");
  if constexpr (k == 0) return _mm_cvtss_f32(v);
  return _mm_cvtss_f32(broadcast<1>(v));
}

// Bit j set where lane j of a comparison holds.
IMG_INLINE int lanes(f4 mask) { return _mm_movemask_ps(mask); }
IMG_INLINE int lanes(i4 mask) { return _mm_movemask_ps(as_f(mask)); }
// Every lane of a comparison holds.
IMG_INLINE bool all_lanes(i4 mask) { return lanes(mask) == 15; }

// ---- Four samples -------------------------------------------------------------

// The coordinates of four samples, one vector per axis; lane k is sample k.
struct CoordQuad {
  f4 x, y;
};
struct CoordQuad3D {
  f4 x, y, z;
};

// Texel-major result: v[k] holds R, G, B, A of sample k.
struct SampleQuad {
  f4 v[4];
};
// Channel-major result: v[c] holds channel c (R, G, B, A) of samples 0-3.
struct SampleQuadTransposed {
  f4 v[4];
};
template <bool Transposed>
using QuadResult = std::conditional_t<Transposed, SampleQuadTransposed, SampleQuad>;

// A result as two eight-lane halves, h[0] = v[0] | v[1] and h[1] = v[2] |
// v[3]: in AVX10 the result registers ymm0 and ymm1 themselves. The bilinear
// bodies blend in this form, two samples (or channels) per operation.
template <bool Transposed>
struct WideQuad {
  f8 h[2];
};
IMG_INLINE WideQuad<false> widen(const SampleQuad& q) {
  return {{join(q.v[0], q.v[1]), join(q.v[2], q.v[3])}};
}
IMG_INLINE WideQuad<true> widen(const SampleQuadTransposed& q) {
  return {{join(q.v[0], q.v[1]), join(q.v[2], q.v[3])}};
}
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> narrow(const WideQuad<Transposed>& q) {
  return {{lo_half(q.h[0]), hi_half(q.h[0]), lo_half(q.h[1]), hi_half(q.h[1])}};
}

// The texel-major result in the channel-major layout: v[c] lane k is
// channel c of sample k.
IMG_INLINE SampleQuadTransposed channel_major(SampleQuad q) {
  _MM_TRANSPOSE4_PS(q.v[0], q.v[1], q.v[2], q.v[3]);
  return {{q.v[0], q.v[1], q.v[2], q.v[3]}};
}

// The same in the halves of a WideQuad.
IMG_INLINE WideQuad<true> channel_major(const WideQuad<false>& q) {
  return widen(channel_major(narrow(q)));
}

// Raw texels of four lanes as two texel pairs: lo holds lane 0 in bytes 0-7
// and lane 1 in bytes 8-15, hi lanes 2 and 3 likewise.
struct RawQuad {
  i4 lo, hi;
};

// Stores a result at out (16-byte aligned, 64 bytes).
template <class Quad>
IMG_INLINE void store_quad(float* out, const Quad& q) {
  _mm_store_ps(out, q.v[0]);
  _mm_store_ps(out + 4, q.v[1]);
  _mm_store_ps(out + 8, q.v[2]);
  _mm_store_ps(out + 12, q.v[3]);
}
// ---- The blend --------------------------------------------------------------

// lerp(a, b, w) = a + w * (b - a): subtract, multiply, add, no fusion, on
// four or eight lanes, on every vector of a result.
IMG_INLINE f4 lerp(f4 a, f4 b, f4 w) { return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a))); }
IMG_INLINE f8 lerp(f8 a, f8 b, f8 w) { return add8(a, mul8(w, sub8(b, a))); }

template <class Quad>
IMG_INLINE Quad lerp_vectors(const Quad& a, const Quad& b, const Quad& w) {
  return {{lerp(a.v[0], b.v[0], w.v[0]), lerp(a.v[1], b.v[1], w.v[1]),
           lerp(a.v[2], b.v[2], w.v[2]), lerp(a.v[3], b.v[3], w.v[3])}};
}
IMG_INLINE SampleQuad lerp(const SampleQuad& a, const SampleQuad& b, const SampleQuad& w) {
  return lerp_vectors(a, b, w);
}
IMG_INLINE SampleQuadTransposed lerp(const SampleQuadTransposed& a, const SampleQuadTransposed& b,
                                     const SampleQuadTransposed& w) {
  return lerp_vectors(a, b, w);
}
template <bool Transposed>
IMG_INLINE WideQuad<Transposed> lerp(const WideQuad<Transposed>& a, const WideQuad<Transposed>& b,
                                     const WideQuad<Transposed>& w) {
  return {{lerp(a.h[0], b.h[0], w.h[0]), lerp(a.h[1], b.h[1], w.h[1])}};
}

// Lane weights as the layout needs them, in the halves of a WideQuad:
// texel-major sample k takes lane k's weight in all four channel positions,
// channel-major channel vectors take w as is, and the split form (Split,
// below) takes [w0 w0 w1 w1 | w0 w0 w1 w1] and the same of lanes 2 and 3.
template <bool Transposed, bool Split = false>
IMG_INLINE WideQuad<Transposed> wide_weights(f4 w) {
  static_assert(Transposed || !Split, "the split form is channel-major");
  if constexpr (Split) {
    const f4 a = _mm_unpacklo_ps(w, w), b = _mm_unpackhi_ps(w, w);
    return {{join(a, a), join(b, b)}};
  } else if constexpr (Transposed) {
    const f8 ww = join(w, w);
    return {{ww, ww}};
  } else {
    return {{spread01(w), spread23(w)}};
  }
}

// ---- Decoding ---------------------------------------------------------------------

// raw_lerp of the channel values in first and second (32-bit lanes, already
// raised to raw_lower_clamp): float(r0) + w * float(r1 - r0), unscaled. It
// rounds differently from decode-then-blend.
IMG_INLINE f4 raw_lerp(i4 first, i4 second, f4 w) {
  return _mm_add_ps(vfloat(first), _mm_mul_ps(w, vfloat(_mm_sub_epi32(second, first))));
}

// Two decoded texels, lo from bytes 0-7 of their raw 16 bytes, hi from
// bytes 8-15.
struct DecodedTwo {
  f4 lo, hi;
};
// A texel pair decoded by channel: lo holds R, B of the first texel and R, B
// of the second, hi G, A likewise.
struct DecodedPair {
  f4 lo, hi;
};

// The read constants of the decode, loaded once; a constant no caller uses
// is never loaded (nor is the word scale formed).
struct Decoder {
  f4 scale;
  f4 lower_clamp;
  i4 raw_lower;
  f4 high_scale;  // scale * 2^-16, for channel words in the high halves of lanes
  IMG_INLINE explicit Decoder(const ImageDescriptor* d)
      : scale(read_const(d, img::rc::scale)),
        lower_clamp(read_const(d, img::rc::lower_clamp)),
        raw_lower(read_const_i(d, img::rc::raw_lower_clamp)),
        high_scale(high_word_scale(scale)) {}
  // The two texels of raw (bytes 0-7 and 8-15) decoded with one 16-bit
  // maximum for both: the channel words raised to raw_lower_clamp, each
  // moved into the high half of a lane with zeros below (c * 2^16, exact),
  // converted and multiplied by scale * 2^-16, and no lower_clamp after.
  // That is max(float(c) * scale, lower_clamp) bit for bit for every channel
  // value c: raw_lower_clamp * scale is lower_clamp (-32767 * scale is
  // exactly -1.0), the product of a larger c is never smaller, and the
  // product by scale * 2^-16 of c * 2^16 is float(c) * scale
  // (high_word_scale). It costs a maximum less than two single decodes, and
  // the sign extensions become interleaves.
  IMG_INLINE DecodedTwo two(i4 raw) const {
    const i4 v = _mm_max_epi16(raw, raw_lower);
    return {_mm_mul_ps(vfloat(low_texel_words_high(v)), high_scale),
            _mm_mul_ps(vfloat(high_texel_words_high(v)), high_scale)};
  }
  // The same of the 16 bytes at p.
  IMG_INLINE DecodedTwo two(const unsigned char* p) const {
    return two(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // The channel-major decode of the texel pair raw, as two(raw) decodes it:
  // after the 16-bit maximum, the low and the high 16 bits of each 32-bit
  // word in the high half of its lane (low_words_high, high_words_high).
  // Element e uses lane e of the constants, so it equals decode_texel only
  // when their lanes are all equal.
  IMG_INLINE DecodedPair split(i4 raw) const {
    const i4 v = _mm_max_epi16(raw, raw_lower);
    return {_mm_mul_ps(vfloat(low_words_high(v)), high_scale),
            _mm_mul_ps(vfloat(high_words_high(v)), high_scale)};
  }
  // max(float(c) * scale, lower_clamp) per channel.
  IMG_INLINE f4 operator()(i4 channels) const {
    return decode_channels(channels, scale, lower_clamp);
  }
  // The texel at p.
  IMG_INLINE f4 at(const unsigned char* p) const { return (*this)(load_texel_s32(p)); }
  // The texels at p and p + 8 as at(p, p + 8), decoded as two(p) ...
  IMG_INLINE f8 next_two(const unsigned char* p) const {
    const DecodedTwo t = two(p);
    return join(t.lo, t.hi);
  }
  // ... and at p and p - 8 as at(p, p - 8).
  IMG_INLINE f8 prev_two(const unsigned char* p) const {
    const DecodedTwo t = two(p - 8);
    return join(t.hi, t.lo);
  }
  // Two texels' channels on eight lanes (lo in the low half), element for
  // element as decode_channels.
  IMG_INLINE f8 operator()(i4 lo, i4 hi) const {
    return scaled_max8(lo, hi, scale, lower_clamp);
  }
  // The texels at a and b, a's in the low half. each takes every texel from
  // its own sign-extending load; at pairs the two texels in one register and
  // decodes them with two() where the build does (kPairedGathers), else as
  // each. The pairing pays off where blends follow, so the nearest gathers
  // take each.
  IMG_INLINE f8 each(const unsigned char* a, const unsigned char* b) const {
    return (*this)(load_texel_s32(a), load_texel_s32(b));
  }
  IMG_INLINE f8 at(const unsigned char* a, const unsigned char* b) const {
    if constexpr (!kPairedGathers) return each(a, b);
    const DecodedTwo t = two(load_texel_pair(a, b));
    return join(t.lo, t.hi);
  }
  // raw_lerp of the two texels of pair (bytes 0-7 and 8-15) with weight w,
  // scaled: channel words raised to raw_lower_clamp, (float(a) + w *
  // float(b - a)) * scale. No lower_clamp follows.
  // (HighFirst: the high texel's channels are formed first, a schedule
  // that keeps one body's loop shorter in the SSE builds; same values.)
  template <bool HighFirst = false>
  IMG_INLINE f4 raw_pair(i4 pair, f4 w) const {
    const i4 v = _mm_max_epi16(pair, raw_lower);
    if constexpr (HighFirst) return _mm_mul_ps(raw_lerp(sext16_lo(v), sext16_hi(v), w), scale);
    const i4 a = sext16_lo(v), b = sext16_hi(v);
    return _mm_mul_ps(raw_lerp(a, b, w), scale);
  }
  // The same blended after the decode.
  IMG_INLINE f4 decoded_pair(i4 pair, f4 w) const {
    const f4 a = (*this)(sext16_lo(pair)), b = (*this)(sext16_hi(pair));
    return lerp(a, b, w);
  }
};

// Channel vectors from the decoded pairs of lanes 0-1 and 2-3.
IMG_INLINE SampleQuadTransposed pair_transpose(DecodedPair p01, DecodedPair p23) {
  return {{_mm_shuffle_ps(p01.lo, p23.lo, _MM_SHUFFLE(2, 0, 2, 0)),
           _mm_shuffle_ps(p01.hi, p23.hi, _MM_SHUFFLE(2, 0, 2, 0)),
           _mm_shuffle_ps(p01.lo, p23.lo, _MM_SHUFFLE(3, 1, 3, 1)),
           _mm_shuffle_ps(p01.hi, p23.hi, _MM_SHUFFLE(3, 1, 3, 1))}};
}

// pair_transpose into the halves of a WideQuad: the same lanes, picked by
// one eight-lane shuffle per half, from the pairs of lanes 0-1 and 2-3 as
// eight-lane values [lo | hi] ...
IMG_INLINE WideQuad<true> pair_transpose_wide(f8 p01, f8 p23) {
  return {{shuffle8<_MM_SHUFFLE(2, 0, 2, 0)>(p01, p23), shuffle8<_MM_SHUFFLE(3, 1, 3, 1)>(p01, p23)}};
}
// ... or as DecodedPairs.
IMG_INLINE WideQuad<true> pair_transpose_wide(DecodedPair p01, DecodedPair p23) {
  return pair_transpose_wide(join(p01.lo, p01.hi), join(p23.lo, p23.hi));
}

// The split form of a channel-major result: each pair's decoded splits as
// they come, h[0] = [low split | high split] of the pair of lanes 0 and 1,
// h[1] that of lanes 2 and 3, not yet rearranged into channel vectors
// (decode_quad_wide with Split). Blends run on it element for element with
// wide_weights<true, true>, and from_splits rearranges the result once: the
// same values as blending the channel vectors of every corner.
IMG_INLINE WideQuad<true> from_splits(const WideQuad<true>& s) {
  return pair_transpose_wide(s.h[0], s.h[1]);
}

// The four raw texels decoded into the result layout.
template <bool Transposed>
IMG_INLINE QuadResult<Transposed> decode_quad(const ImageDescriptor* d, RawQuad t) {
  const Decoder dec(d);
  if constexpr (Transposed) {
    return pair_transpose(dec.split(t.lo), dec.split(t.hi));
  } else {
    const DecodedTwo a = dec.two(t.lo), b = dec.two(t.hi);
    return {{a.lo, a.hi, b.lo, b.hi}};
  }
}

// The same into the halves of a WideQuad: two texels (texel-major) or the
// two channel halves of a pair (channel-major) to each eight-lane half, each
// decoded on four lanes, element for element as decode_quad; Split: the
// pairs' decoded splits left in split form (from_splits above).
template <bool Transposed, bool Split = false>
IMG_INLINE WideQuad<Transposed> decode_quad_wide(const ImageDescriptor* d, RawQuad t) {
  static_assert(Transposed || !Split, "the split form is channel-major");
  const Decoder dec(d);
  if constexpr (Split) {
    const DecodedPair p01 = dec.split(t.lo), p23 = dec.split(t.hi);
    return {{join(p01.lo, p01.hi), join(p23.lo, p23.hi)}};
  } else if constexpr (Transposed) {
    return pair_transpose_wide(dec.split(t.lo), dec.split(t.hi));
  } else {
    const DecodedTwo a = dec.two(t.lo), b = dec.two(t.hi);
    return {{join(a.lo, a.hi), join(b.lo, b.hi)}};
  }
}

}  // namespace IMG_NS
