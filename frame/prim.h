// Arithmetic primitives. This is the only place where the builds differ:
// SSE41 and AVX10 use the round, packed 32-bit min/max and extension
// instructions; SSE3 computes the same results with SSE2 sequences.
// Operand order is part of each definition: vmin(a, b) is a < b ? a : b.
#pragma once

#include "frame/build.h"
#include "frame/records.h"

namespace IMG_NS {

using f4 = __m128;
using i4 = __m128i;

IMG_INLINE f4 as_f(i4 v) { return _mm_castsi128_ps(v); }
IMG_INLINE i4 as_i(f4 v) { return _mm_castps_si128(v); }
IMG_INLINE f4 splat(float v) { return _mm_set1_ps(v); }

// A constant of the coordinate path (bit pattern `bits` in every lane) as
// the 16-byte memory operand of the instruction that uses it. g++ builds a
// splat constant in a register first, with movss and shufps in the SSE
// builds; here it sees only the constant's address and folds the load into
// the instruction. The AVX10 build keeps the splat (one vbroadcastss), as
// does clang, which folds splat constants by itself: there the folded form
// (each use its own memory operand) ran no faster, as a load into a vector
// register costs a call about what a vector operation does.
template <uint32_t bits>
struct ConstLanes {
  alignas(16) static constexpr uint32_t v[4] = {bits, bits, bits, bits};
};
// The constant's 16 bytes as a memory operand in every build (const_lanes
// below, in the SSE builds), for integer lanes also in AVX10: there g++
// makes an integer splat from an immediate, with a move to a vector
// register and a shuffle, two vector operations where the folded load takes
// none of its own.
template <uint32_t bits>
IMG_INLINE i4 literal_lanes() {
  const uint32_t* p = ConstLanes<bits>::v;
  __asm__("" : "+r"(p));
  return as_i(_mm_load_ps(reinterpret_cast<const float*>(p)));
}
template <uint32_t bits>
IMG_INLINE f4 const_lanes() {
#if IMG_AVX || defined(__clang__)
  return _mm_castsi128_ps(_mm_set1_epi32(int32_t(bits)));
#else
  return as_f(literal_lanes<bits>());
#endif
}

// Float min/max: the second operand wins on NaN and on equality.
IMG_INLINE f4 vmin(f4 a, f4 b) { return _mm_min_ps(a, b); }
IMG_INLINE f4 vmax(f4 a, f4 b) { return _mm_max_ps(a, b); }

// Conversions: NaN, infinities and out-of-range values give 0x80000000.
IMG_INLINE i4 vtrunc(f4 v) { return _mm_cvttps_epi32(v); }
IMG_INLINE i4 vround(f4 v) { return _mm_cvtps_epi32(v); }
IMG_INLINE f4 vfloat(i4 v) { return _mm_cvtepi32_ps(v); }

IMG_INLINE f4 vabs(f4 v) { return _mm_and_ps(v, as_f(_mm_set1_epi32(0x7FFFFFFF))); }

// SSE2 floor: trunc, then step down where the truncation went up.
IMG_INLINE f4 emulated_floor(f4 v) {
  i4 t = vtrunc(v);
  f4 f = vfloat(t);
  t = _mm_add_epi32(t, as_i(_mm_cmplt_ps(v, f)));
  return vfloat(t);
}

// SSE2 round-to-nearest through the rounding conversion.
IMG_INLINE f4 emulated_rint(f4 v) { return vfloat(vround(v)); }

// Rounding of an array layer coordinate, exact for every input: values that
// are zero, NaN or at least round_limit in magnitude are already integral.
IMG_INLINE f4 guarded_rint(f4 v, f4 round_limit) {
  const f4 sign = as_f(_mm_set1_epi32(int32_t(0x80000000u)));
  f4 is_zero = _mm_cmpeq_ps(v, _mm_set1_ps(-0.0f));
  f4 guard = _mm_andnot_ps(is_zero, _mm_cmplt_ps(vabs(v), round_limit));
  f4 r = _mm_or_ps(vfloat(vround(v)), _mm_and_ps(v, sign));
  return _mm_or_ps(_mm_and_ps(guard, r), _mm_andnot_ps(guard, v));
}

IMG_INLINE f4 vfloor(f4 v) {
#if IMG_SSE41
  return _mm_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
#else
  return emulated_floor(v);
#endif
}

// floor(v) and round(floor(v)) (the first tap of a linear axis). The SSE2
// sequence takes the integer from emulated_floor's corrected truncation
// instead of converting the floor back: it is the same number wherever the
// conversion gives it back, that is everywhere except v < -2^31, where the
// correction wraps -2^31 to 2^31 - 1 (whose float, 2^31, rounds to -2^31);
// that one value is stepped on to -2^31, which no other v yields as 2^31 - 1.
struct FloorIndex {
  f4 f;
  i4 i;
};
// NoWrap: the caller guarantees v >= -2^31 or NaN in every lane (the
// coordinates of the bounded address modes), so the step is not needed.
template <bool NoWrap = false>
IMG_INLINE FloorIndex floor_index(f4 v) {
#if IMG_SSE41
  const f4 f = _mm_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  return {f, vround(f)};
#else
  i4 t = vtrunc(v);
  t = _mm_add_epi32(t, as_i(_mm_cmplt_ps(v, vfloat(t))));
  if constexpr (NoWrap) return {vfloat(t), t};
  const i4 wrapped = _mm_cmpeq_epi32(t, _mm_set1_epi32(0x7FFFFFFF));
  return {vfloat(t), _mm_sub_epi32(t, wrapped)};
#endif
}

// round(ceil(v)) for v not NaN, from v and fi = floor_index(v): round(f) + 1
// where f != v, else round(f). SSE41 and AVX10 round v up and convert it,
// which gives the same integer for every v but NaN (-2^31 where the other
// form gives -2^31 + 1).
IMG_INLINE i4 ceil_index(f4 v, const FloorIndex& fi) {
#if IMG_SSE41
  (void)fi;
  return vround(_mm_round_ps(v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
#else
  return _mm_sub_epi32(fi.i, as_i(_mm_cmpneq_ps(fi.f, v)));
#endif
}

IMG_INLINE f4 vrint(f4 v) {
#if IMG_SSE41
  return _mm_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
#else
  return emulated_rint(v);
#endif
}

// Layer number of an array coordinate z: round(max(min(rint(z), last),
// +0.0)) with last = layers - 1 (integral, at least 0). NaN and +infinity
// give last, -infinity 0. The SSE2 sequence bounds z first and rounds the
// bounded value with the rounding conversion: both bounds are integers, the
// conversion rounds as guarded_rint does (to nearest even in the default
// mode) and NaN meets last in the min either way, so the number equals that
// of guarded_rint followed by the bounds for every z, in every rounding mode.
IMG_INLINE i4 bounded_layer(f4 z, f4 last) {
#if IMG_SSE41
  const f4 r = _mm_round_ps(z, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
#else
  const f4 r = z;
#endif
  return vround(vmax(vmin(r, last), _mm_setzero_ps()));
}

// Blend: mask lanes (all ones) take a, the others b.
IMG_INLINE i4 select_i(i4 mask, i4 a, i4 b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Signed 32-bit min and max.
IMG_INLINE i4 imin(i4 a, i4 b) {
#if IMG_SSE41
  return _mm_min_epi32(a, b);
#else
  return select_i(_mm_cmpgt_epi32(b, a), a, b);
#endif
}
IMG_INLINE i4 imax(i4 a, i4 b) {
#if IMG_SSE41
  return _mm_max_epi32(a, b);
#else
  return select_i(_mm_cmpgt_epi32(a, b), a, b);
#endif
}

// min(a, max) where no lane of a exceeds max + 1 (an index at most one past
// the last): the SSE2 sequence steps the lanes above max down by one.
IMG_INLINE i4 imin_next(i4 a, i4 max) {
#if IMG_SSE41
  return _mm_min_epi32(a, max);
#else
  return _mm_add_epi32(a, _mm_cmpgt_epi32(a, max));
#endif
}

// The clamp-to-edge nearest index of coordinate q on an axis of integral
// size s: u = max(min(q, 1.0), 0.0) * s (Normalized) or max(min(q, s), 0.0);
// trunc(u), one less where s <= u. The same index is trunc of u bounded by
// the last index s - 1 (exact, s <= 2^23) in float: every u in [s - 1, s]
// truncates to s - 1 either way. So the upper bound goes on the float and
// no fix-up follows the conversion: trunc(min(max(0.0, q) * s, s - 1.0))
// and trunc(max(min(q, s - 1.0), 0.0)). NaN meets the bound first (min
// gives its second operand, max(0.0, q) keeps NaN) and reads s - 1, as
// min(NaN, 1.0) and min(NaN, s) do; q beyond 1.0 gives a product of at
// least s.
template <bool Normalized>
IMG_INLINE i4 edge_index(f4 q, f4 s) {
  const f4 zero = _mm_setzero_ps();
  const f4 last = _mm_add_ps(s, const_lanes<0xbf800000u>());  // -1.0
  if constexpr (Normalized) return vtrunc(vmin(_mm_mul_ps(vmax(zero, q), s), last));
  return vtrunc(vmax(vmin(q, last), zero));
}
// The same index where max = s - 1 is at hand. SSE41 and AVX10 leave out
// the upper bound and take the unsigned min(trunc(v), max) of v = max(0.0,
// q) (* s): v is u wherever u < s, and everywhere else (q at or past the far
// edge, +infinity, NaN) it converts to at least s as an unsigned number
// (2^31 for NaN and beyond int32), so the min gives max as the bound does.
// SSE2 has no unsigned min.
// zero: a zero vector (zero_in_xmm1 for the 2D and 3D single-sample reads).
template <bool Normalized>
IMG_INLINE i4 edge_index(f4 q, f4 s, i4 max, f4 zero = _mm_setzero_ps()) {
#if IMG_SSE41
  f4 v = vmax(zero, q);  // NaN stays NaN
  if constexpr (Normalized) v = _mm_mul_ps(s, v);
  return _mm_min_epu32(vtrunc(v), max);
#else
  (void)max;
  (void)zero;
  return edge_index<Normalized>(q, s);
#endif
}

// max(a, 0), signed: the SSE2 sequence clears the lanes whose sign is set.
IMG_INLINE i4 imax0(i4 a) {
#if IMG_SSE41
  return _mm_max_epi32(a, _mm_setzero_si128());
#else
  return _mm_andnot_si128(_mm_srai_epi32(a, 31), a);
#endif
}

// A zero vector in xmm1, for a single-sample read, which takes its
// coordinates in xmm0: max(0.0, q) with the zero left to g++ clears xmm0 and
// first moves q aside, one instruction more.
IMG_INLINE f4 zero_in_xmm1() {
  register f4 zero __asm__("xmm1") = _mm_setzero_ps();
  __asm__("" : "+x"(zero));
  return zero;
}

// Sign extension of the low four 16-bit words to 32 bits.
IMG_INLINE i4 sext16_lo(i4 v) {
#if IMG_SSE41
  return _mm_cvtepi16_epi32(v);
#else
  return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
#endif
}
IMG_INLINE i4 sext16_hi(i4 v) {
#if IMG_SSE41
  return _mm_cvtepi16_epi32(_mm_unpackhi_epi64(v, v));
#else
  return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
#endif
}
// Channel words in the high halves of 32-bit lanes, zeros below, for a
// decode with no sign extension: the lane holds c * 2^16, which converts
// exactly, and its product by scale * 2^-16 (high_word_scale: exact for a
// normal scale of at least 2^-110, such as 1/32767) is float(c) * scale bit
// for bit.
IMG_INLINE f4 high_word_scale(f4 scale) { return _mm_mul_ps(scale, const_lanes<0x37800000u>()); }  // 2^-16
// The low four (the high four) words of v, each in the high half of a lane.
IMG_INLINE i4 low_texel_words_high(i4 v) { return _mm_unpacklo_epi16(_mm_setzero_si128(), v); }
IMG_INLINE i4 high_texel_words_high(i4 v) { return _mm_unpackhi_epi16(_mm_setzero_si128(), v); }
// The low and the high 16 bits of each 32-bit word of pair in the high
// halves of their lanes (the channel-major split of a texel pair).
IMG_INLINE i4 low_words_high(i4 pair) { return _mm_slli_epi32(pair, 16); }
IMG_INLINE i4 high_words_high(i4 pair) {
  return _mm_and_si128(pair, as_i(const_lanes<0xffff0000u>()));
}

// Zero extension of the low four 16-bit words to 32 bits.
IMG_INLINE i4 zext16_lo(i4 v) {
#if IMG_SSE41
  return _mm_cvtepu16_epi32(v);
#else
  return _mm_unpacklo_epi16(v, _mm_setzero_si128());
#endif
}

// Lane extraction to a general register.
template <int k>
IMG_INLINE int32_t lane_i(i4 v) {
#if IMG_SSE41
  return _mm_extract_epi32(v, k);
#else
  return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(k, k, k, k)));
#endif
}

// Lanes 0 and 1 of v as signed 64-bit values, out of one 64-bit move: the
// low half sign-extended, the high half by an arithmetic shift.
struct LanePair {
  int64_t lo, hi;
};
IMG_INLINE LanePair lanes01(i4 v) {
  const int64_t q = _mm_cvtsi128_si64(v);
  return {int64_t(int32_t(q)), q >> 32};
}

// 64-bit lane k (0 or 1) of v.
template <int k>
IMG_INLINE uint64_t lane_q(i4 v) {
  static_assert(k == 0 || k == 1, "two 64-bit lanes");
#if IMG_SSE41
  if constexpr (k == 1) return uint64_t(_mm_extract_epi64(v, 1));
#endif
  return uint64_t(_mm_cvtsi128_si64(k == 0 ? v : _mm_unpackhi_epi64(v, v)));
}
// The four 32-bit lanes of v, out of the vector in two 64-bit moves.
struct LaneWords {
  int32_t w0, w1, w2, w3;
};
IMG_INLINE LaneWords lane_words(i4 v) {
  const uint64_t lo = lane_q<0>(v), hi = lane_q<1>(v);
  return {int32_t(lo), int32_t(lo >> 32), int32_t(hi), int32_t(hi >> 32)};
}

// Whether the build reads two neighbouring texels with one 16-byte load
// wherever its rules leave the width open (the run loads of kernel/fetch.h,
// the fraction runs' lanes): AVX10 does.
constexpr bool kPairLoads = IMG_AVX;
// Whether two texels gathered from separate addresses are decoded as one
// pair in one register (Decoder::at) rather than each from its own
// sign-extending load: SSE2 does, having no one-instruction sign extension.
constexpr bool kPairedGathers = !IMG_SSE41;
// Whether an eight-lane value takes two registers (an f8 is a pair of
// 128-bit vectors): the SSE builds, where the texel-major gathers blend a
// row as soon as its corners are decoded (kernel/fetch.h).
constexpr bool kSplitEightLanes = !IMG_AVX;
// Whether the four-sample run tests compare tap sums, one compare for both
// taps (sample2d/read4_linear.h): AVX10 does. The SSE builds, where the sums
// made some rows faster and others slower, keep the pairwise compares.
constexpr bool kTapSumTests = IMG_AVX;
// Whether the channel-major bilinear gathers are the texel-major gather
// transposed (kernel/fetch.h, gather_path_wide): SSE41's are, where each
// texel's own sign-extending load and a transpose cost less than regrouping
// texel pairs by channel in 128-bit vectors. AVX10 regroups on eight lanes
// and keeps the channel-major gather; SSE2 has no one-instruction sign
// extension.
constexpr bool kTransposedGathers = IMG_SSE41 && !IMG_AVX;
// Whether the other channel-major bilinear gathers blend the decoded splits
// of their texel pairs as they come and rearrange only the result by channel
// (kernel/values.h, from_splits), and so do the channel-major fraction runs'
// texel by texel groups (span/fraction_run.h): SSE2 does, with one
// regrouping of four vectors a gather or group in place of one a corner
// (its channel-major gathers, span general loops and fraction runs 3-14%
// faster). AVX10, which regroups on eight lanes, ran 0.25-0.75 more
// instructions a sample so in its channel-major span loops.
constexpr bool kSplitGathers = !IMG_SSE41;
// Whether the channel-major bilinear run paths (contiguous and stride-two
// rows, sample2d/read4_linear.h) are the texel-major run transposed: the SSE
// builds' are, where the texel-major rows decode each texel once and move
// the decoded halves over, and one transpose of the result costs less than
// splitting every raw pair by channel. AVX10, whose channel-major rows
// split pairs on eight lanes, ran 1.02-1.06x slower so on most rows.
constexpr bool kTransposedRuns = !IMG_AVX;

// 32-bit values from memory in every lane: AVX10 loads them with one
// broadcast (the float splat), where a load and an integer shuffle would
// take a shuffle port too; the SSE builds load and shuffle.
// Lane a of the aligned four-lane vector at v:
template <int a>
IMG_INLINE i4 splat_lane(const int32_t* v) {
#if IMG_AVX
  return _mm_castps_si128(_mm_set1_ps(__builtin_bit_cast(float, v[a])));
#else
  return _mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(v)),
                           _MM_SHUFFLE(a, a, a, a));
#endif
}
// The low 32 bits of the 64-bit value v:
IMG_INLINE i4 splat_low_half(const int64_t& v) {
#if IMG_AVX
  // The low half of the little-endian value, read as it is broadcast.
  typedef int32_t __attribute__((may_alias)) low_half;
  const int32_t lo = *reinterpret_cast<const low_half*>(&v);
  return _mm_castps_si128(_mm_set1_ps(__builtin_bit_cast(float, lo)));
#else
  return _mm_shuffle_epi32(_mm_cvtsi32_si128(int32_t(uint32_t(v))), 0);
#endif
}

// Byte offset of a signed index times a signed 64-bit pitch, wrapping.
IMG_INLINE uint64_t scaled(int32_t index, int64_t pitch) {
  return uint64_t(int64_t(index)) * uint64_t(pitch);
}
// The same for an index already sign-extended (lanes01).
IMG_INLINE uint64_t scaled(int64_t index, int64_t pitch) {
  return uint64_t(index) * uint64_t(pitch);
}

// ---- Wide results and eight-lane arguments -------------------------------
// AVX10 carries eight lanes in one 256-bit register; the SSE builds carry them
// as two 128-bit halves, which the platform convention passes in memory like
// a 256-bit vector (same offsets, 16-byte aligned). AVX10 works on 256 bits
// only with float add, subtract and multiply, moves, xor, shuffles, permutes
// and the insertion and extraction of halves: conversions, minimum and
// maximum (the decode) stay on 128 bits, and their results are joined.
#if IMG_AVX
using f8 = __m256;
IMG_INLINE f4 lo_half(f8 v) { return _mm256_castps256_ps128(v); }
IMG_INLINE f4 hi_half(f8 v) { return _mm256_extractf128_ps(v, 1); }
#else
struct f8 {
  f4 lo, hi;
};
IMG_INLINE f4 lo_half(f8 v) { return v.lo; }
IMG_INLINE f4 hi_half(f8 v) { return v.hi; }
#endif

// lo in the low half, hi in the high half; element-wise float arithmetic on
// eight lanes (one 256-bit operation in AVX10, two 128-bit ones otherwise,
// with the same results element for element).
#if IMG_AVX
IMG_INLINE f8 join(f4 lo, f4 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
IMG_INLINE f8 add8(f8 a, f8 b) { return _mm256_add_ps(a, b); }
IMG_INLINE f8 sub8(f8 a, f8 b) { return _mm256_sub_ps(a, b); }
IMG_INLINE f8 mul8(f8 a, f8 b) { return _mm256_mul_ps(a, b); }
// A 128-bit result the compiler must not merge with its twin into one
// 256-bit conversion (outside the build's 256-bit operations); holding one
// of the two halves is enough.
IMG_INLINE f4 kept128(f4 v) {
  __asm__("" : "+x"(v));
  return v;
}
// float(lo), float(hi) on eight lanes: two 128-bit conversions, joined.
IMG_INLINE f8 vfloat_join(i4 lo, i4 hi) {
  return join(kept128(_mm_cvtepi32_ps(lo)), _mm_cvtepi32_ps(hi));
}
// max(float(lo) * m, b) and max(float(hi) * m, b) on eight lanes, element
// for element: each texel decoded on 128 bits, the two joined.
IMG_INLINE f8 scaled_max8(i4 lo, i4 hi, f4 m, f4 b) {
  const f4 l = _mm_max_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), m), b);
  return join(l, _mm_max_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), m), b));
}
// The raw blend of the texel pairs at a and b (16 bytes each), scaled: each
// pair's channel words raised to lower (16-bit), c0 and c1 its two texels'
// sign-extended channels, (float(c0) + w * float(c1 - c0)) * m, a's in the
// low half and b's in the high half. AVX10 converts and blends both pairs
// at once; the SSE builds finish b, then a, one pair at a time.
IMG_INLINE f8 raw_pairs8(const void* a, const void* b, i4 lower, f4 w, f4 m) {
  const i4 va = _mm_max_epi16(_mm_loadu_si128(static_cast<const __m128i*>(a)), lower);
  const i4 vb = _mm_max_epi16(_mm_loadu_si128(static_cast<const __m128i*>(b)), lower);
  const i4 a0 = sext16_lo(va), a1 = sext16_hi(va), b0 = sext16_lo(vb), b1 = sext16_hi(vb);
  const f8 first = vfloat_join(a0, b0);
  const f8 step = vfloat_join(_mm_sub_epi32(a1, a0), _mm_sub_epi32(b1, b0));
  return _mm256_mul_ps(_mm256_add_ps(first, _mm256_mul_ps(join(w, w), step)), join(m, m));
}
// The high half of a and the low half of b (a lane-crossing float permute).
IMG_INLINE f8 cross(f8 a, f8 b) { return _mm256_permute2f128_ps(a, b, 0x21); }
// The high half of a and b.
IMG_INLINE f8 cross(f8 a, f4 b) { return _mm256_permute2f128_ps(a, _mm256_castps128_ps256(b), 0x21); }
#else
IMG_INLINE f8 scaled_max8(i4 lo, i4 hi, f4 m, f4 b) {
  const f4 l = _mm_max_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), m), b);
  return {l, _mm_max_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), m), b)};
}
IMG_INLINE f8 raw_pairs8(const void* a, const void* b, i4 lower, f4 w, f4 m) {
  auto pair = [&](const void* p) __attribute__((always_inline)) {
    const i4 v = _mm_max_epi16(_mm_loadu_si128(static_cast<const __m128i*>(p)), lower);
    const i4 c0 = sext16_lo(v), c1 = sext16_hi(v);
    return _mm_mul_ps(
        _mm_add_ps(_mm_cvtepi32_ps(c0), _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_sub_epi32(c1, c0)))), m);
  };
  const f4 hi = pair(b);
  return {pair(a), hi};
}
IMG_INLINE f8 cross(f8 a, f8 b) { return {a.hi, b.lo}; }
IMG_INLINE f8 cross(f8 a, f4 b) { return {a.hi, b}; }
IMG_INLINE f8 vfloat_join(i4 lo, i4 hi) { return {_mm_cvtepi32_ps(lo), _mm_cvtepi32_ps(hi)}; }
IMG_INLINE f8 join(f4 lo, f4 hi) { return {lo, hi}; }
IMG_INLINE f8 add8(f8 a, f8 b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
IMG_INLINE f8 sub8(f8 a, f8 b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
IMG_INLINE f8 mul8(f8 a, f8 b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
#endif

// shuffle_ps of each half with the same immediate: [shuffle(a.lo, b.lo) |
// shuffle(a.hi, b.hi)].
template <int imm>
IMG_INLINE f8 shuffle8(f8 a, f8 b) {
#if IMG_AVX
  return _mm256_shuffle_ps(a, b, imm);
#else
  return {_mm_shuffle_ps(a.lo, b.lo, imm), _mm_shuffle_ps(a.hi, b.hi, imm)};
#endif
}

// Lanes 0 and 1 (spread01) or 2 and 3 (spread23) of w, each in all four
// lanes of one half: [w0 w0 w0 w0 | w1 w1 w1 w1] and [w2 ... | w3 ...].
// (In AVX10, w stored and its lanes broadcast from memory, two inserts in
// place of the join and the permutes, ran 4-6% slower: the stored weights
// gave the four-sample entries a realigned stack frame.)
#if IMG_AVX
IMG_INLINE f8 spread_base(f4 w) { return join(w, _mm_movehdup_ps(w)); }  // [w | w1 w1 w3 w3]
IMG_INLINE f8 spread01(f4 w) { return _mm256_permute_ps(spread_base(w), _MM_SHUFFLE(0, 0, 0, 0)); }
IMG_INLINE f8 spread23(f4 w) { return _mm256_permute_ps(spread_base(w), _MM_SHUFFLE(2, 2, 2, 2)); }
#else
IMG_INLINE f8 spread01(f4 w) {
  return {_mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1))};
}
IMG_INLINE f8 spread23(f4 w) {
  return {_mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 3, 3))};
}
#endif

// [a.lo | b.lo] and [a.hi | b.hi].
#if IMG_AVX
IMG_INLINE f8 lo_halves(f8 a, f8 b) { return _mm256_permute2f128_ps(a, b, 0x20); }
IMG_INLINE f8 hi_halves(f8 a, f8 b) { return _mm256_permute2f128_ps(a, b, 0x31); }
#else
IMG_INLINE f8 lo_halves(f8 a, f8 b) { return {a.lo, b.lo}; }
IMG_INLINE f8 hi_halves(f8 a, f8 b) { return {a.hi, b.hi}; }
#endif

// Stores lo at p and hi at p + 4 (p 32-byte aligned in AVX10, 16 otherwise):
// one 256-bit store in AVX10, two 128-bit stores in the SSE builds.
IMG_INLINE void store_joined(float* p, f4 lo, f4 hi) {
#if IMG_AVX
  _mm256_store_ps(p, _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1));
#else
  _mm_store_ps(p, lo);
  _mm_store_ps(p + 4, hi);
#endif
}

// Eight floats at p and p + 4 (p 16-byte aligned): one unaligned 256-bit
// load or store in AVX10, two aligned 128-bit ones otherwise.
#if IMG_AVX
IMG_INLINE f8 load8(const float* p) { return _mm256_loadu_ps(p); }
IMG_INLINE void store8(float* p, f8 v) { _mm256_storeu_ps(p, v); }
#else
IMG_INLINE f8 load8(const float* p) { return {_mm_load_ps(p), _mm_load_ps(p + 4)}; }
IMG_INLINE void store8(float* p, f8 v) {
  _mm_store_ps(p, v.lo);
  _mm_store_ps(p + 4, v.hi);
}
#endif

// The same at p 32-byte aligned in AVX10 (16 otherwise): one aligned 256-bit
// store in AVX10, two aligned 128-bit ones otherwise.
IMG_INLINE void store8_aligned(float* p, f8 v) {
#if IMG_AVX
  _mm256_store_ps(p, v);
#else
  store8(p, v);
#endif
}

// Eight floats at p and p + 4 (p 16-byte aligned) as two aligned 16-byte
// stores in every build: the span outputs, which are 16-byte aligned only.
IMG_INLINE void store_halves(float* p, f8 v) {
  _mm_store_ps(p, lo_half(v));
  _mm_store_ps(p + 4, hi_half(v));
}

// End of an entry that must leave no 256-bit state behind: vzeroupper in
// AVX10 (explicit: compilers emit it only on paths where they see 256-bit
// state), nothing otherwise.
IMG_INLINE void clear_upper_state() {
#if IMG_AVX
  _mm256_zeroupper();
#endif
}

// The result registers of a several-register read (the four-sample reads:
// xmm0-xmm3, or ymm0-ymm1 in AVX10), which no C++ convention returns. The
// entry returns the first vector (QuadReturn) and, as its last statement,
// returns in_result_registers(...): the vectors are bound to the result
// registers as the operands of an empty asm statement, and nothing is
// computed between it and the return, so the others reach the caller in
// their registers as well. (A register variable of 256 bits is named by its
// xmm register in g++, by its ymm register in clang.)
#if defined(__clang__)
#define IMG_WIDE_REG(n) "ymm" #n
#else
#define IMG_WIDE_REG(n) "xmm" #n
#endif
#if IMG_AVX
using QuadReturn = f8;
IMG_INLINE f8 in_result_registers(f8 h0, f8 h1) {
  register f8 r0 __asm__(IMG_WIDE_REG(0)) = h0;
  register f8 r1 __asm__(IMG_WIDE_REG(1)) = h1;
  __asm__ volatile("" : "+x"(r0), "+x"(r1));
  return r0;
}
#else
using QuadReturn = f4;
IMG_INLINE f4 in_result_registers(f4 v0, f4 v1, f4 v2, f4 v3) {
  register f4 r0 __asm__("xmm0") = v0;
  register f4 r1 __asm__("xmm1") = v1;
  register f4 r2 __asm__("xmm2") = v2;
  register f4 r3 __asm__("xmm3") = v3;
  __asm__ volatile("" : "+x"(r0), "+x"(r1), "+x"(r2), "+x"(r3));
  return r0;
}
IMG_INLINE f4 in_result_registers(f8 h0, f8 h1) {
  return in_result_registers(h0.lo, h0.hi, h1.lo, h1.hi);
}
#endif

}  // namespace IMG_NS
