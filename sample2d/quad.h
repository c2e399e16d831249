// Shared frame of the four- and eight-sample 2D reads: the coordinate and
// result types, the four-wide texel fetches, the channel-major decode, and
// the entry adapters that give a body its register interface.
//
// Writing a four-sample family
// ----------------------------
// A family supplies one body template per filter,
//
//   template <unsigned Index, bool Transposed>
//   IMG_INLINE QuadResult<Transposed> body(const ImageDescriptor* d, CoordQuad c);
//
// (Index is the sampler index; Transposed selects the channel-major layout),
// and defines its entry points with
//
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, body)
//
// (or IMG_LINEAR_SETTINGS)
// in a source of sample2d/ inside namespace IMG_NS. That gives every setting
// of the list both entry points, __read4_2d_ff_<word>_snorm16_rgba_<BUILD> and
// __read4_2d_ff_<word>_transposed_snorm16_rgba_<BUILD>. The eight-sample reads
// (read8.cpp) call the same body templates directly, so a family's bodies
// must live in a header: the nearest ones in sample2d/read4_nearest.h
// (read4_2d_nearest), the bilinear ones in sample2d/read4_linear.h
// (read4_2d_linear), which read8.cpp includes. Span reads call the bodies
// directly as well.
//
// The register interface
// ----------------------
// A four-sample read takes rdi = descriptor, xmm0 = x[4], xmm1 = y[4] and
// returns its sixteen floats in xmm0-xmm3 (SSE3, SSE41) or in ymm0-ymm1 with
// live upper halves (AVX10): ymm0 = v[0] | v[1], ymm1 = v[2] | v[3]. No C++
// convention returns that, so each entry point is a small assembly adapter
// around a compiled store function "<entry>.store"(d, out, x, y): it reserves
// 72 bytes of stack (leaving the 64-byte slot 16-byte aligned and the callee's
// stack aligned), passes the slot's address in rsi with rdi, xmm0 and xmm1
// untouched, calls the store function and reloads the registers from the
// slot (IMG_QUAD_RELOAD_ASM in frame/prim.h). The AVX10 reads never execute
// vzeroupper: their callers clear the upper state themselves. Only the low
// 128 bits of ymm0 and ymm1 are read on entry.
#pragma once

#include <type_traits>

#include "frame/codec.h"
#include "frame/settings.h"

namespace IMG_NS {

using img::ImageDescriptor;

// The coordinates of four samples, one vector per axis; lane k is sample k.
struct CoordQuad {
  f4 x, y;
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

// Raw texels of four lanes as two texel pairs: lo holds lane 0 in bytes 0-7
// and lane 1 in bytes 8-15, hi lanes 2 and 3 likewise.
struct RawQuad {
  i4 lo, hi;
};

// Width and height of the image broadcast to all lanes; lanes 2 and 3 of
// size never matter.
IMG_INLINE f4 size_x(const ImageDescriptor* d) {
  const f4 s = _mm_load_ps(d->size);
  return _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
}
IMG_INLINE f4 size_y(const ImageDescriptor* d) {
  const f4 s = _mm_load_ps(d->size);
  return _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1));
}

// ---- Fetches ----------------------------------------------------------------

IMG_INLINE const unsigned char* gather_address(const ImageDescriptor* d, int32_t i, int32_t j) {
  return d->texels + gather_offset(d, i, j);
}

// gather_offset of the four lanes (i[k], j[k]), computed in vectors of two
// 64-bit lanes: the column sign-extended times 8 plus the row times the low
// 32 bits of row_pitch (unsigned 32 x 32 -> 64-bit multiplies), the same
// sums as gather_offset lane by lane.
struct QuadAddresses {
  const unsigned char* p[4];
};
IMG_INLINE QuadAddresses gather_addresses(const ImageDescriptor* d, i4 i, i4 j) {
  const i4 pitch = _mm_shuffle_epi32(_mm_cvtsi32_si128(int32_t(uint32_t(d->row_pitch))), 0);
  const i4 r02 = _mm_mul_epu32(j, pitch), r13 = _mm_mul_epu32(_mm_srli_epi64(j, 32), pitch);
  const i4 sign = _mm_srai_epi32(i, 31);
  const i4 o01 = _mm_add_epi64(_mm_slli_epi64(_mm_unpacklo_epi32(i, sign), 3),
                               _mm_unpacklo_epi64(r02, r13));
  const i4 o23 = _mm_add_epi64(_mm_slli_epi64(_mm_unpackhi_epi32(i, sign), 3),
                               _mm_unpackhi_epi64(r02, r13));
  const unsigned char* t = d->texels;
  return {{t + lane_q<0>(o01), t + lane_q<1>(o01), t + lane_q<0>(o23), t + lane_q<1>(o23)}};
}

// One 8-byte load per lane at texels + gather_offset(i[k], j[k]).
IMG_INLINE RawQuad gather(const ImageDescriptor* d, i4 i, i4 j) {
  const QuadAddresses a = gather_addresses(d, i, j);
  const i4 t0 = load_texel(a.p[0]), t1 = load_texel(a.p[1]);
  const i4 t2 = load_texel(a.p[2]), t3 = load_texel(a.p[3]);
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)};
}

// gather, but lanes whose bit is set in skip read no memory and hold the
// all-zero texel, which decodes to border_color.
IMG_INLINE RawQuad border_gather(const ImageDescriptor* d, i4 i, i4 j, int skip) {
  i4 t0 = _mm_setzero_si128(), t1 = t0, t2 = t0, t3 = t0;
  if (!(skip & 1)) t0 = load_texel(gather_address(d, lane_i<0>(i), lane_i<0>(j)));
  if (!(skip & 2)) t1 = load_texel(gather_address(d, lane_i<1>(i), lane_i<1>(j)));
  if (!(skip & 4)) t2 = load_texel(gather_address(d, lane_i<2>(i), lane_i<2>(j)));
  if (!(skip & 8)) t3 = load_texel(gather_address(d, lane_i<3>(i), lane_i<3>(j)));
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3)};
}

// The 32 bytes of four consecutive texels of one row starting at
// texel_address(i, j); texel k of the run is lane k's.
IMG_INLINE RawQuad nearest_run(const ImageDescriptor* d, int32_t i, int32_t j) {
  const unsigned char* p = texel_address(d, i, j);
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
}

// ---- Decoding -----------------------------------------------------------------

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

// ---- Entry adapters ---------------------------------------------------------

// Stores a result at out (16-byte aligned, 64 bytes).
template <class Quad>
IMG_INLINE void store_quad(float* out, const Quad& q) {
  _mm_store_ps(out, q.v[0]);
  _mm_store_ps(out + 4, q.v[1]);
  _mm_store_ps(out + 8, q.v[2]);
  _mm_store_ps(out + 12, q.v[3]);
}
// The halves of a WideQuad at out, as 16-byte stores (the adapter reloads
// 16-byte halves).
template <bool Transposed>
IMG_INLINE void store_quad(float* out, const WideQuad<Transposed>& q) {
  store_quad(out, narrow(q));
}

// The adapter: an entry point named `entry` (a string) that calls the store
// function `store` (a string) as store(rdi, rsp-slot, xmm0, xmm1, xmm2) and
// returns the slot in the result registers. Usable by any several-register
// read whose store function takes the descriptor, the slot and up to eight
// vector arguments.
#define IMG_QUAD_ADAPTER_ASM(entry, store)      \
  __asm__(".pushsection .text\n"                \
          ".p2align 4\n"                        \
          ".globl " entry "\n"                  \
          ".hidden " entry "\n"                 \
          ".type " entry ", @function\n"        \
          entry ":\n"                           \
          ".cfi_startproc\n"                    \
          "subq $72, %rsp\n"                    \
          ".cfi_adjust_cfa_offset 72\n"         \
          "movq %rsp, %rsi\n"                   \
          "call " store "\n"                    \
          IMG_QUAD_RELOAD_ASM                   \
          "addq $72, %rsp\n"                    \
          ".cfi_adjust_cfa_offset -72\n"        \
          "ret\n"                               \
          ".cfi_endproc\n"                      \
          ".size " entry ", .-" entry "\n"      \
          ".popsection\n");

// One four-sample entry point `stem` (its C++ and assembler name is the
// adapter's): the store function stem##_store around body<idx, transposed>,
// named "<entry>.store", and the adapter. The store function has external
// (hidden) linkage and a build-specific name so that its convention stays
// the plain System V one the adapter relies on.
#define IMG_READ4_ENTRY(stem, coords, quad, body, idx, transposed)                       \
  IMG_DEFINE_LABELLED(void, stem##_store, IMG_ENTRY_NAME(#stem) ".store",                \
                      const ImageDescriptor* d, float* out, IMG_UNPAREN coords) {        \
    store_quad(out, body<idx, transposed>(d, IMG_UNPAREN quad));                         \
  }                                                                                      \
  IMG_QUAD_ADAPTER_ASM(IMG_ENTRY_NAME(#stem), IMG_ENTRY_NAME(#stem) ".store")

// Both layouts of a four-sample 2D family (stem, body) and setting; a family
// source defines its entry points with
//   IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ4_2D, read4_2d_ff, body).
#define IMG_READ4_2D(stem, body, idx, word)                                                  \
  IMG_READ4_ENTRY(stem##_##word, (f4 x, f4 y), (CoordQuad{x, y}), body, idx, false)          \
  IMG_READ4_ENTRY(stem##_##word##_transposed, (f4 x, f4 y), (CoordQuad{x, y}), body, idx, true)

}  // namespace IMG_NS
