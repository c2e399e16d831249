// Nearest filtering: one float coordinate to one texel index per lane, for
// each address mode. All lanes are computed together; callers use the lanes
// of their axes and discard the rest.
#pragma once

#include "frame/prim.h"
#include "frame/settings.h"

namespace IMG_NS {

// Index of coordinate q on an axis of integral size s (lane-wise).
//  none:      trunc(max(min(u, s + (-1.0)), 0.0)), u = q or s * q.
//  edge:      u = max(min(q, s), 0.0) or s * max(min(q, 1.0), 0.0);
//             trunc(u), minus 1 where s <= u (edge_index, frame/prim.h).
//  border:    u = q or s * q; trunc(u) | -1 where u < 0.0 or s <= u; a lane
//             is outside the image exactly when its index is negative (NaN
//             included).
//  repeat:    u = s * (q - floor(q)); 0 where u == s, else trunc(u).
//  mirrored:  n = rint(q * 0.5); u = s * |q - (n + n)|; trunc(u), minus 1
//             where u == s.
// None bounds u below by 0.0 as well: every u > -1.0 (the coordinates a
// none read is for) keeps its index, and u <= -1.0, -infinity and huge
// negative values read the first texel as clamp to edge does; NaN and
// +infinity meet the upper bound first. The index is that of clamp to edge
// for every coordinate, so where max is at hand (WithMax) none takes the
// clamp-to-edge index itself, the shorter code (a single-sample read then
// fits one 64-byte line as the clamp-to-edge read does).
// Repeat and mirrored repeat bound u to [0, s] before the conversion. For
// every coordinate the result already lies in that range this changes
// nothing; for the others (NaN, infinities, and in the SSE3 build values
// beyond the exact range of its floor and rint) it keeps the index inside
// the image.
// WithMax: max holds the largest index of each lane (s - 1), and clamp to
// edge takes the index from edge_index with max, which may bound the
// converted index by max in place of the float bounds; edge_zero is the
// zero vector it takes (edge_index).
template <unsigned mode, bool normalized, bool WithMax = false>
IMG_INLINE i4 nearest_index(f4 q, f4 s, i4 max = _mm_setzero_si128(),
                            f4 edge_zero = _mm_setzero_ps()) {
  static_assert(mode <= img::sampler::clamp_mirrored_repeat, "unknown address mode");
  static_assert(normalized || mode < img::sampler::clamp_repeat,
                "repeat modes need normalized coords");
  const f4 zero = _mm_setzero_ps();
  if constexpr (mode == img::sampler::clamp_edge ||
                (mode == img::sampler::clamp_none && WithMax)) {
    if constexpr (WithMax) return edge_index<normalized>(q, s, max, edge_zero);
    return edge_index<normalized>(q, s);
  } else if constexpr (mode == img::sampler::clamp_none) {
    f4 u = normalized ? _mm_mul_ps(s, q) : q;
    f4 last = _mm_add_ps(s, splat(-1.0f));
    return vtrunc(vmax(vmin(u, last), zero));
  } else if constexpr (mode == img::sampler::clamp) {
    f4 u = normalized ? _mm_mul_ps(s, q) : q;
    f4 m = _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmple_ps(s, u));
    return _mm_or_si128(vtrunc(u), as_i(m));
  } else if constexpr (mode == img::sampler::clamp_repeat) {
    f4 f = vfloor(q);
    f4 r = _mm_sub_ps(q, f);
    f4 u = _mm_mul_ps(s, r);
    u = vmax(vmin(u, s), zero);  // NaN gives s, hence index 0
    i4 t = vtrunc(u);
    return _mm_andnot_si128(as_i(_mm_cmpeq_ps(u, s)), t);
  } else {
    f4 h = _mm_mul_ps(q, splat(0.5f));
    f4 n = vrint(h);
    f4 d = _mm_sub_ps(q, _mm_add_ps(n, n));
    f4 u = _mm_mul_ps(s, vabs(d));
    u = vmin(u, s);  // NaN gives s, hence index s - 1; |d| keeps u >= 0
    return _mm_add_epi32(vtrunc(u), as_i(_mm_cmpeq_ps(u, s)));
  }
}

// Sign bits of the index lanes: bit k set where lane k is negative, which
// under clamp to border means outside the image.
IMG_INLINE int negative_lanes(i4 index) { return _mm_movemask_ps(as_f(index)); }

}  // namespace IMG_NS
