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

// Texel-major: sample k at floats 4k to 4k + 3. Channel-major: channel c at
// floats 8c to 8c + 7, lanes 0-3 from the first half.
template <bool Transposed, class Quad>
IMG_INLINE void store_octet(float* out, const Quad& a, const Quad& b) {
  if constexpr (Transposed) {
    for (int c = 0; c < 4; ++c) store_joined(out + 8 * c, a.v[c], b.v[c]);
  } else {
    store_joined(out, a.v[0], a.v[1]);
    store_joined(out + 8, a.v[2], a.v[3]);
    store_joined(out + 16, b.v[0], b.v[1]);
    store_joined(out + 24, b.v[2], b.v[3]);
  }
}

// The same from the eight-lane halves of two WideQuads.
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

// Whether the four-sample read of taps t takes its contiguous run with both
// axes blended: the path of four samples walking a row.
template <unsigned Index>
IMG_INLINE bool blended_run(const ImageDescriptor* d, const QuadTaps& t) {
  using namespace bilinear4;
  constexpr unsigned mode = address_of(Index);
  if constexpr (mode == img::sampler::clamp) {
    if (any_tap_outside(t.x, t.y)) return false;
  }
  return shared_rows<mode>(t.y) &&
         contiguous_columns<mode>(t.x, read_const_i(d, img::rc::lane_index)) &&
         !collapsed_all(t.x) && !collapsed_all(t.y);
}

// Whether the second half's taps are the first half's four columns on
// (x taps plus 4, y taps the same), in every lane: where the first half
// takes a blended contiguous run, so does the second, reading on from the
// first half's texel 4. On tap sums (sum_tests) x sums plus 8 and equal y
// sums give both taps of each axis back; under clamp to border no tap of
// the second half may be outside (any_tap_outside).
template <unsigned mode>
IMG_INLINE bool next_run(const QuadTaps& lo, const QuadTaps& hi) {
  using namespace bilinear4;
  if constexpr (mode == img::sampler::clamp) {
    if (any_tap_outside(hi.x, hi.y)) return false;
  }
  if constexpr (sum_tests<mode>) {
    return all_lanes(_mm_and_si128(
        _mm_cmpeq_epi32(tap_sums(hi.x), _mm_add_epi32(tap_sums(lo.x), literal_lanes<8u>())),
        _mm_cmpeq_epi32(tap_sums(hi.y), tap_sums(lo.y))));
  }
  const i4 four = literal_lanes<4u>();
  const i4 x = _mm_and_si128(_mm_cmpeq_epi32(hi.x.i0, _mm_add_epi32(lo.x.i0, four)),
                             _mm_cmpeq_epi32(hi.x.i1, _mm_add_epi32(lo.x.i1, four)));
  const i4 y = _mm_and_si128(_mm_cmpeq_epi32(hi.y.i0, lo.y.i0), _mm_cmpeq_epi32(hi.y.i1, lo.y.i1));
  return all_lanes(_mm_and_si128(x, y));
}

// One row of both halves read as one run of nine texels from p (the first
// half's texel 0), each decoded once: four pairs and texel 8, texel 4 being
// the first half's last second corner and the second half's first texel.
// The same loads and values as contiguous_row of each half: two() decodes a
// texel as at() does.
IMG_INLINE Halves<false> joined_row(const Decoder& dec, const unsigned char* p,
                                    const WideQuad<false>& wp, const WideQuad<false>& wq) {
  const WideQuad<false> a = {{dec.next_two(p), dec.next_two(p + 16)}};
  const WideQuad<false> b = {{dec.next_two(p + 32), dec.next_two(p + 48)}};
  return {lerp(a, WideQuad<false>{{cross(a.h[0], a.h[1]), cross(a.h[1], b.h[0])}}, wp),
          lerp(b, WideQuad<false>{{cross(b.h[0], b.h[1]), cross(b.h[1], dec.at(p + 64))}}, wq)};
}

// Both halves on that path, the second on from the first (next_run): both
// rows as joined_row, then the two y blends. Texel-major: the channel-major
// members take it transposed where the build computes its channel-major
// runs texel-major (kTransposedRuns), and blended_runs elsewhere.
template <unsigned Index, bool Transposed>
IMG_INLINE Halves<Transposed> joined_runs(const ImageDescriptor* d, const QuadTaps& lo,
                                          const QuadTaps& hi) {
  if constexpr (Transposed) {
    const Halves<false> h = joined_runs<Index, false>(d, lo, hi);
    return {channel_major(h.a), channel_major(h.b)};
  } else {
    constexpr unsigned mode = address_of(Index);
    const unsigned char* p = inside_address(d, lo.x.i0, lo.y.i0);
    const WideQuad<false> wp = wide_weights<false>(lo.x.w), wq = wide_weights<false>(hi.x.w);
    const Decoder dec(d);
    const Halves<false> r0 = joined_row(dec, p, wp, wq);
    const Halves<false> r1 = joined_row(dec, p + bilinear4::row_step<mode>(d, lo.y), wp, wq);
    return {lerp(r0.a, r1.a, wide_weights<false>(lo.y.w)),
            lerp(r0.b, r1.b, wide_weights<false>(hi.y.w))};
  }
}

// Both halves on that path, the run_path of each: the first rows of both
// halves, then their second rows, then the two y blends, so that the
// second half's loads are not queued behind the first half's blends.
template <unsigned Index, bool Transposed>
IMG_INLINE Halves<Transposed> blended_runs(const ImageDescriptor* d, const QuadTaps& lo,
                                           const QuadTaps& hi) {
  using namespace bilinear4;
  if constexpr (Transposed && kTransposedRuns) {
    const Halves<false> h = blended_runs<Index, false>(d, lo, hi);
    return {channel_major(h.a), channel_major(h.b)};
  } else {
    constexpr unsigned mode = address_of(Index);
    const unsigned char* p = inside_address(d, lo.x.i0, lo.y.i0);
    const unsigned char* q = inside_address(d, hi.x.i0, hi.y.i0);
    const int64_t p_next = row_step<mode>(d, lo.y), q_next = row_step<mode>(d, hi.y);
    const WideQuad<Transposed> wp = wide_weights<Transposed>(lo.x.w);
    const WideQuad<Transposed> wq = wide_weights<Transposed>(hi.x.w);
    const WideQuad<Transposed> p0 = contiguous_row<Transposed>(d, p, wp, false);
    const WideQuad<Transposed> q0 = contiguous_row<Transposed>(d, q, wq, false);
    const WideQuad<Transposed> p1 = contiguous_row<Transposed>(d, p + p_next, wp, false);
    const WideQuad<Transposed> q1 = contiguous_row<Transposed>(d, q + q_next, wq, false);
    return {lerp(p0, p1, wide_weights<Transposed>(lo.y.w)),
            lerp(q0, q1, wide_weights<Transposed>(hi.y.w))};
  }
}

template <unsigned Index, bool Transposed>
IMG_INLINE Halves<Transposed> read8_linear(const ImageDescriptor* d, f8 x, f8 y) {
  const QuadTaps lo = linear_quad_taps<Index>(d, CoordQuad{lo_half(x), lo_half(y)});
  const QuadTaps hi = linear_quad_taps<Index>(d, CoordQuad{hi_half(x), hi_half(y)});
  if (blended_run<Index>(d, lo)) {
    if constexpr (!Transposed || kTransposedRuns) {
      if (next_run<address_of(Index)>(lo, hi)) return joined_runs<Index, Transposed>(d, lo, hi);
    }
    if (blended_run<Index>(d, hi)) return blended_runs<Index, Transposed>(d, lo, hi);
  }
  return {read4_2d_linear_wide<Index, Transposed>(d, lo),
          read4_2d_linear_wide<Index, Transposed>(d, hi)};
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

// Both layouts of a family (stem, body) and setting.
#define IMG_READ8_2D(stem, body, idx, word)                   \
  IMG_READ8_ENTRY(stem##_##word, body, idx, false)            \
  IMG_READ8_ENTRY(stem##_##word##_transposed, body, idx, true)

IMG_FOR_SETTINGS(IMG_NEAREST_SETTINGS, IMG_READ8_2D, read8_2d_ff, read8_nearest)
IMG_FOR_SETTINGS(IMG_LINEAR_SETTINGS, IMG_READ8_2D, read8_2d_ff, read8_linear)

}  // namespace IMG_NS
