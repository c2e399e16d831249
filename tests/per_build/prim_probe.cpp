// The primitives of this build behind plain functions (see probes.h).
#include "frame/linear.h"
#include "frame/prim.h"
#include "tests/per_build/probes.h"

namespace IMG_NS {
namespace {

f4 ld(const float* p) { return _mm_loadu_ps(p); }
// Reads a full 16 bytes at any alignment, so callers must pass arrays of that size even when the
// primitive uses only the low half, as sext16_lo does.
i4 ldi(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void st(float* p, f4 v) { _mm_storeu_ps(p, v); }
void sti(void* p, i4 v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

void p_floor(const float* v, float* o) { st(o, vfloor(ld(v))); }
void p_rint(const float* v, float* o) { st(o, vrint(ld(v))); }
void p_emulated_floor(const float* v, float* o) { st(o, emulated_floor(ld(v))); }
void p_emulated_rint(const float* v, float* o) { st(o, emulated_rint(ld(v))); }
void p_guarded_rint(const float* v, float limit, float* o) {
  st(o, guarded_rint(ld(v), _mm_set1_ps(limit)));
}
void p_min(const float* a, const float* b, float* o) { st(o, vmin(ld(a), ld(b))); }
void p_max(const float* a, const float* b, float* o) { st(o, vmax(ld(a), ld(b))); }
void p_trunc(const float* v, int32_t* o) { sti(o, vtrunc(ld(v))); }
void p_round(const float* v, int32_t* o) { sti(o, vround(ld(v))); }
void p_imin(const int32_t* a, const int32_t* b, int32_t* o) { sti(o, imin(ldi(a), ldi(b))); }
void p_imax(const int32_t* a, const int32_t* b, int32_t* o) { sti(o, imax(ldi(a), ldi(b))); }
void p_sext16_lo(const uint16_t* w, int32_t* o) { sti(o, sext16_lo(ldi(w))); }
void p_sext16_hi(const uint16_t* w, int32_t* o) { sti(o, sext16_hi(ldi(w))); }
void p_zext16_lo(const uint16_t* w, uint32_t* o) { sti(o, zext16_lo(ldi(w))); }
// The lane number is a template argument of lane_i, so a run-time k has to be mapped by a switch;
// any k other than 0, 1 or 2 reads lane 3.
int32_t p_lane(const int32_t* v, int k) {
  i4 x = ldi(v);
  switch (k) {
    case 0: return lane_i<0>(x);
    case 1: return lane_i<1>(x);
    case 2: return lane_i<2>(x);
    default: return lane_i<3>(x);
  }
}

void p_floor_index(const float* v, float* f, int32_t* i) {
  const FloorIndex r = floor_index(ld(v));
  st(f, r.f);
  sti(i, r.i);
}
void p_imax0(const int32_t* a, int32_t* o) { sti(o, imax0(ldi(a))); }
void p_lane_pairs(const int32_t* v, int64_t* o) {
  const i4 x = ldi(v);
  // lanes01 yields only the two low lanes, so lanes 2 and 3 are first moved down.
  const LanePair a = lanes01(x), b = lanes01(_mm_unpackhi_epi64(x, x));
  o[0] = a.lo, o[1] = a.hi, o[2] = b.lo, o[3] = b.hi;
}
void p_bounded_layer(const float* z, float last, int32_t* o) {
  sti(o, bounded_layer(ld(z), _mm_set1_ps(last)));
}

// ceil_index builds on the floor of the same input, so the floor_index result passed in must come
// from x itself.
void p_ceil_index(const float* v, int32_t* o) {
  const f4 x = ld(v);
  sti(o, ceil_index(x, floor_index<true>(x)));
}
void p_imin_next(const int32_t* a, const int32_t* m, int32_t* o) {
  sti(o, imin_next(ldi(a), ldi(m)));
}
void p_edge_index(const float* q, const float* s, bool normalized, int32_t* o) {
  sti(o, normalized ? edge_index<true>(ld(q), ld(s)) : edge_index<false>(ld(q), ld(s)));
}
void p_edge_index_max(const float* q, const float* s, bool normalized, int32_t* o) {
  // The last valid index per lane, from the sizes in s: a size of 5 gives 4.
  const i4 max = _mm_sub_epi32(vtrunc(ld(s)), _mm_set1_epi32(1));
  sti(o, normalized ? edge_index<true>(ld(q), ld(s), max) : edge_index<false>(ld(q), ld(s), max));
}

// Only x and y are under test. The other two lanes get coordinate 0.5 on an axis of size 1, whose
// only index is 0, so they stay harmless. Sizes of 5 and 3 make max {4, 2, 0, 0}.
template <unsigned M, bool N>
void collapse_of(const float* q, const float* s, int* axes, bool* any) {
  alignas(16) const int32_t max[4] = {int32_t(s[0]) - 1, int32_t(s[1]) - 1, 0, 0};
  const linear::Taps t = linear::linear_taps<M, N>(
      _mm_setr_ps(q[0], q[1], 0.5f, 0.5f), _mm_setr_ps(s[0], s[1], 1.0f, 1.0f), ldi(max));
  *axes = linear::collapsed_xy<M>(t, lanes01(t.i0), max);
  *any = linear::any_collapsed_xy<M>(t, max);
}
void p_collapse_tests(unsigned mode, bool normalized, const float* q, const float* s, int* axes,
                      bool* any) {
  using namespace img::sampler;
  // Packs the mode and the flag into one number, since both must become template arguments: the
  // normalized form of a mode is the odd value. Any other combination runs mirrored repeat with
  // normalized coordinates, even if the flag is false.
  switch (mode * 2 + normalized) {
    case clamp_none * 2: return collapse_of<clamp_none, false>(q, s, axes, any);
    case clamp_none * 2 + 1: return collapse_of<clamp_none, true>(q, s, axes, any);
    case clamp_edge * 2: return collapse_of<clamp_edge, false>(q, s, axes, any);
    case clamp_edge * 2 + 1: return collapse_of<clamp_edge, true>(q, s, axes, any);
    default: return collapse_of<clamp_mirrored_repeat, true>(q, s, axes, any);
  }
}

}  // namespace

// Filled in by position, so a new probe must be added at the same place here as in PrimOps.
// Entries with identical signatures, such as p_min and p_max, could be swapped without a compile
// error.
extern const probes::PrimOps prim_ops = {
    p_floor, p_rint, p_emulated_floor, p_emulated_rint, p_guarded_rint,
    p_min,   p_max,  p_trunc,      p_round,          p_imin,          p_imax,
    p_sext16_lo, p_sext16_hi, p_zext16_lo, p_lane, p_floor_index, p_imax0, p_lane_pairs,
    p_bounded_layer, p_ceil_index, p_imin_next, p_edge_index, p_edge_index_max,
    p_collapse_tests,
};

}  // namespace IMG_NS
