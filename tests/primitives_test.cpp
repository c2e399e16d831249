// The arithmetic primitives of every build against their definitions. Builds
// may differ only where documented: the SSE3 floor and rint (sign of a zero
// result, values beyond +-2^31, NaN, infinities, non-default rounding modes).
// Table columns named sse3 hold those SSE3 results.
#include <math.h>
#include <stdint.h>
#include <xmmintrin.h>

#include <random>
#include <vector>

#include "tests/per_build/probes.h"
#include "tests/support/library.h"
#include "tests/support/ref_linear.h"
#include "tests/support/ref_nearest.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using ref::bits;
using ref::from_bits;

class Primitives : public testlib::PerBuild {
 protected:
  const probes::PrimOps& ops() const { return probes::prim(GetParam()); }
  bool sse3() const { return GetParam() == Build::SSE3; }
};

using testlib::kInf;
using testlib::kNaN;
const float k2p31 = 2147483648.0f;
const float k2p23 = 8388608.0f;

// A quiet NaN keeps its payload; compare results by bits.
uint32_t quiet(float v) { return isnan(v) ? bits(v) | 0x00400000u : bits(v); }

// Documented results.
float exact_floor(float v) { return from_bits(quiet(floorf(v))); }
float exact_rint(float v) { return from_bits(quiet(nearbyintf(v))); }
// trunc, compare, step down: -0.0 gives +0.0; NaN and v >= 2^31 give -2^31;
// v < -2^31 wraps to 2^31.
float emulated_floor_doc(float v) {
  if (isnan(v) || v >= k2p31) return -k2p31;
  if (v < -k2p31) return k2p31;
  float f = floorf(v);
  return f == 0.0f ? 0.0f : f;
}
// float(round(v)): zero results are +0.0; outside [-2^31, 2^31) gives -2^31.
float emulated_rint_doc(float v) {
  if (!(v >= -k2p31 && v < k2p31)) return -k2p31;
  float r = nearbyintf(v);
  return r == 0.0f ? 0.0f : r;
}

std::vector<float> sweep_values() {
  std::vector<float> v;
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> small(-4.0f, 4.0f), mid(-3e7f, 3e7f),
      wide(-8.6e9f, 8.6e9f);
  for (int i = 0; i < 100000; ++i) {
    v.push_back(from_bits(uint32_t(rng())));
    v.push_back(small(rng));
    v.push_back(mid(rng));
    v.push_back(wide(rng));
  }
  // Every half-integer step around zero and around the limits.
  for (int i = -64; i <= 64; ++i) {
    v.push_back(float(i) * 0.5f);
    v.push_back(k2p31 + float(i) * 128.0f);
    v.push_back(-k2p31 + float(i) * 128.0f);
    v.push_back(k2p23 + float(i) * 0.5f);
    v.push_back(-k2p23 + float(i) * 0.5f);
  }
  for (float s : {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1e-45f, -1e-45f, 0.49999997f,
                  -0.49999997f, 0.5f, -0.5f})
    v.push_back(s);
  while (v.size() % 4) v.push_back(0.0f);
  return v;
}
const std::vector<float>& sweep() {
  static const std::vector<float> v = sweep_values();
  return v;
}

template <class Op, class Want>
void check_sweep(const char* what, Op op, Want want) {
  const std::vector<float>& in = sweep();
  int failures = 0;
  for (size_t i = 0; i < in.size() && failures < 10; i += 4) {
    float out[4];
    op(&in[i], out);
    for (int k = 0; k < 4; ++k) {
      const float w = want(in[i + k]);
      if (quiet(out[k]) != quiet(w)) {
        ADD_FAILURE() << what << "(" << in[i + k] << " = 0x" << std::hex << bits(in[i + k])
                      << ") gave 0x" << bits(out[k]) << ", want 0x" << bits(w);
        ++failures;
      }
    }
  }
}

float one(void (*op)(const float*, float*), float v) {
  float in[4] = {v, v, v, v}, out[4];
  op(in, out);
  return out[0];
}

struct FloatCase {
  float v;
  float want;       // SSE41 and AVX10
  float want_sse3;  // SSE3
};

TEST_P(Primitives, FloorCases) {
  const FloatCase cases[] = {
      {-1.0e-10f, -1.0f, -1.0f},
      {-0.5f, -1.0f, -1.0f},
      {2.5f, 2.0f, 2.0f},
      {0.3f, 0.0f, 0.0f},
      {k2p23 + 1.0f, k2p23 + 1.0f, k2p23 + 1.0f},
      {-k2p23 - 1.5f, -k2p23 - 2.0f, -k2p23 - 2.0f},
      {-0.0f, -0.0f, 0.0f},             // SSE3: sign of the zero
      {k2p31, k2p31, -k2p31},           // SSE3: beyond 2^31
      {-k2p31, -k2p31, -k2p31},
      {-k2p31 - 256.0f, -k2p31 - 256.0f, k2p31},  // SSE3: wraps
      {kInf, kInf, -k2p31},
      {-kInf, -kInf, k2p31},
      {kNaN, kNaN, -k2p31},
  };
  for (const FloatCase& c : cases) {
    const float want = sse3() ? c.want_sse3 : c.want;
    EXPECT_EQ(quiet(one(ops().floor, c.v)), quiet(want)) << "floor(" << c.v << ")";
    EXPECT_EQ(quiet(one(ops().emulated_floor, c.v)), quiet(c.want_sse3))
        << "emulated_floor(" << c.v << ")";
  }
}

TEST_P(Primitives, RintCases) {
  const FloatCase cases[] = {
      {0.5f, 0.0f, 0.0f},
      {1.5f, 2.0f, 2.0f},
      {2.5f, 2.0f, 2.0f},
      {-2.5f, -2.0f, -2.0f},
      {-0.3f, -0.0f, 0.0f},  // SSE3: sign of the zero
      {-0.0f, -0.0f, 0.0f},  // SSE3: sign of the zero
      {k2p23 + 1.0f, k2p23 + 1.0f, k2p23 + 1.0f},
      {k2p31, k2p31, -k2p31},  // SSE3: beyond 2^31
      {-k2p31, -k2p31, -k2p31},
      {-k2p31 - 256.0f, -k2p31 - 256.0f, -k2p31},
      {kInf, kInf, -k2p31},
      {-kInf, -kInf, -k2p31},
      {kNaN, kNaN, -k2p31},
  };
  for (const FloatCase& c : cases) {
    const float want = sse3() ? c.want_sse3 : c.want;
    EXPECT_EQ(quiet(one(ops().rint, c.v)), quiet(want)) << "rint(" << c.v << ")";
    EXPECT_EQ(quiet(one(ops().emulated_rint, c.v)), quiet(c.want_sse3))
        << "emulated_rint(" << c.v << ")";
  }
}

// Over many inputs the builds differ from exact floor and rint only where the
// emulations are documented to.
TEST_P(Primitives, FloorAndRintDifferOnlyWhereDocumented) {
  if (sse3()) {
    check_sweep("floor", ops().floor, emulated_floor_doc);
    check_sweep("rint", ops().rint, emulated_rint_doc);
  } else {
    check_sweep("floor", ops().floor, exact_floor);
    check_sweep("rint", ops().rint, exact_rint);
  }
  check_sweep("emulated_floor", ops().emulated_floor, emulated_floor_doc);
  check_sweep("emulated_rint", ops().emulated_rint, emulated_rint_doc);
}

// guarded_rint is exact rint for every input, sign of zero included, for round_limit from 2^23 to 2^31.
TEST_P(Primitives, GuardedRintIsExactForEveryAllowedRoundLimit) {
  for (float limit : {k2p23, 16777216.0f, 1073741824.0f, 2147483520.0f, k2p31}) {
    SCOPED_TRACE(testing::Message() << "round_limit " << limit);
    check_sweep(
        "guarded_rint", [&](const float* v, float* o) { ops().guarded_rint(v, limit, o); },
        exact_rint);
  }
}

TEST_P(Primitives, GuardedRintCases) {
  struct Case {
    float v, limit, want;
  } cases[] = {
      {-0.3f, k2p23, -0.0f},   {2.5f, k2p23, 2.0f},   {-2.5f, k2p23, -2.0f},
      {-0.0f, k2p23, -0.0f},   {0.0f, k2p23, 0.0f},   {kNaN, k2p23, kNaN},
      {-kInf, k2p31, -kInf},   {k2p31, k2p31, k2p31}, {-k2p31, k2p31, -k2p31},
      {3.0e9f, k2p31, 3.0e9f},
      // At or above the limit a value passes unchanged, integral or not.
      {2.5f, 2.0f, 2.5f},      {-3.5f, 2.0f, -3.5f},  {1.5f, 2.0f, 2.0f},
  };
  for (const Case& c : cases) {
    float in[4] = {c.v, c.v, c.v, c.v}, out[4];
    ops().guarded_rint(in, c.limit, out);
    EXPECT_EQ(quiet(out[0]), quiet(c.want)) << "guarded_rint(" << c.v << ", " << c.limit << ")";
  }
}

// Under a non-default rounding mode only the emulations follow the mode.
TEST_P(Primitives, RintUnderRoundTowardZero) {
  const float in[4] = {2.7f, -2.7f, -0.5f, -1.5f};
  float r[4], guarded[4];
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x6000u);  // round toward zero
  ops().rint(in, r);
  ops().guarded_rint(in, k2p23, guarded);
  _mm_setcsr(saved);
  const float nearest[4] = {3.0f, -3.0f, -0.0f, -2.0f};
  const float toward_zero[4] = {2.0f, -2.0f, 0.0f, -1.0f};          // emulated_rint
  const float toward_zero_signed[4] = {2.0f, -2.0f, -0.0f, -1.0f};  // guarded_rint
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bits(r[k]), bits(sse3() ? toward_zero[k] : nearest[k])) << in[k];
    EXPECT_EQ(bits(guarded[k]), bits(toward_zero_signed[k])) << in[k];
  }
}

TEST_P(Primitives, MinMaxOperandOrder) {
  struct Case {
    float a, b, min, max;
  } cases[] = {
      {kNaN, 1.0f, 1.0f, 1.0f},     {1.0f, kNaN, kNaN, kNaN},    {-0.0f, 0.0f, 0.0f, 0.0f},
      {0.0f, -0.0f, -0.0f, -0.0f},  {1.0f, 2.0f, 1.0f, 2.0f},    {2.0f, 1.0f, 1.0f, 2.0f},
      {-kInf, kNaN, kNaN, kNaN},    {kNaN, -kNaN, -kNaN, -kNaN}, {-kInf, kInf, -kInf, kInf},
  };
  for (const Case& c : cases) {
    float a[4] = {c.a, c.a, c.a, c.a}, b[4] = {c.b, c.b, c.b, c.b}, lo[4], hi[4];
    ops().min(a, b, lo);
    ops().max(a, b, hi);
    EXPECT_EQ(bits(lo[0]), bits(c.min)) << "min(" << c.a << ", " << c.b << ")";
    EXPECT_EQ(bits(hi[0]), bits(c.max)) << "max(" << c.a << ", " << c.b << ")";
  }
}

TEST_P(Primitives, TruncAndRoundConversions) {
  struct Case {
    float v;
    int32_t trunc, round;
  } cases[] = {
      {-0.7f, 0, -1},
      {0.7f, 0, 1},
      {2.5f, 2, 2},
      {-2.5f, -2, -2},
      {3.5f, 3, 4},
      {kNaN, INT32_MIN, INT32_MIN},
      {kInf, INT32_MIN, INT32_MIN},
      {-kInf, INT32_MIN, INT32_MIN},
      {k2p31, INT32_MIN, INT32_MIN},
      {-k2p31, INT32_MIN, INT32_MIN},  // a valid value
      {2147483520.0f, 2147483520, 2147483520},
      {-k2p31 - 256.0f, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    float in[4] = {c.v, c.v, c.v, c.v};
    int32_t t[4], r[4];
    ops().trunc(in, t);
    ops().round(in, r);
    EXPECT_EQ(t[0], c.trunc) << "trunc(" << c.v << ")";
    EXPECT_EQ(r[0], c.round) << "round(" << c.v << ")";
    EXPECT_EQ(t[0], ref::trunc_i(c.v));
    EXPECT_EQ(r[0], ref::round_i(c.v));
  }
}

TEST_P(Primitives, SignAndZeroExtension) {
  const uint16_t words[8] = {0x8000, 0x7FFF, 0xFFFF, 0x0001, 0x0000, 0x8001, 0xFFFE, 0x8000};
  int32_t lo[4], hi[4];
  uint32_t zlo[4];
  ops().sext16_lo(words, lo);
  ops().sext16_hi(words, hi);
  ops().zext16_lo(words, zlo);
  const int32_t want_lo[4] = {-32768, 32767, -1, 1};
  const int32_t want_hi[4] = {0, -32767, -2, -32768};
  const uint32_t want_zlo[4] = {32768, 32767, 65535, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(lo[k], want_lo[k]) << "lane " << k;
    EXPECT_EQ(hi[k], want_hi[k]) << "lane " << k;
    EXPECT_EQ(zlo[k], want_zlo[k]) << "lane " << k;
  }
}

TEST_P(Primitives, SignedIntegerMinMaxOnExtremes) {
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 65535,
                            INT32_MAX - 1, INT32_MAX};
  for (int32_t a : values) {
    for (int32_t b : values) {
      const int32_t av[4] = {a, 0, a, b}, bv[4] = {b, b, 0, a};
      int32_t lo[4], hi[4];
      ops().imin(av, bv, lo);
      ops().imax(av, bv, hi);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lo[k], av[k] < bv[k] ? av[k] : bv[k]) << "min(" << av[k] << ", " << bv[k] << ")";
        EXPECT_EQ(hi[k], av[k] > bv[k] ? av[k] : bv[k]) << "max(" << av[k] << ", " << bv[k] << ")";
      }
    }
  }
}

TEST_P(Primitives, LaneExtraction) {
  const int32_t v[4] = {INT32_MIN, -1, 7, INT32_MAX};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ops().lane(v, k), v[k]) << "lane " << k;
}

// floor_index gives the build's floor and the rounding conversion of it, bit
// for bit, also where the SSE2 floor wraps (below -2^31) or saturates.
TEST_P(Primitives, FloorIndexIsFloorThenRound) {
  const float inf = kInf, nan = kNaN;
  const float vals[] = {-inf, -3.0e9f, -2147483904.0f, -2147483648.0f, -2147483520.0f,
                        -8388609.5f, -1.5f, -0.5f, -1.0e-10f, -0.0f, 0.0f, 0.25f, 2.5f,
                        8388609.0f, 2147483520.0f, 2147483648.0f, 3.0e9f, inf, nan};
  constexpr int n = sizeof(vals) / sizeof(vals[0]);
  for (int k = 0; k < n; k += 4) {
    float v[4], f[4], want_f[4];
    int32_t i[4], want_i[4];
    for (int j = 0; j < 4; ++j) v[j] = vals[(k + j) % n];
    ops().floor_index(v, f, i);
    ops().floor(v, want_f);
    ops().round(want_f, want_i);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(bits(f[j]), bits(want_f[j])) << "floor(" << v[j] << ")";
      EXPECT_EQ(i[j], want_i[j]) << "index(" << v[j] << ")";
    }
  }
}

TEST_P(Primitives, MaxZeroAndLanePairs) {
  const int32_t v[4] = {INT32_MIN, -1, 7, INT32_MAX};
  int32_t m[4];
  ops().imax0(v, m);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m[k], v[k] > 0 ? v[k] : 0) << "max(" << v[k] << ", 0)";
  int64_t p[4];
  ops().lane_pairs(v, p);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p[k], int64_t(v[k])) << "lane " << k;
}

// bounded_layer equals the build's layer rint (rint, or guarded_rint with the
// limit 2^23 in the SSE3 build) followed by the bounds and the conversion, for
// every coordinate (the SSE3 build rounds after bounding).
TEST_P(Primitives, BoundedLayerIsRintThenBounds) {
  const float inf = kInf, nan = kNaN;
  const float zs[] = {-inf, -3.0e9f, -2.5f, -0.5f, -0.3f, -0.0f, 0.0f, 0.5f, 0.7f, 1.5f,
                      2.5f, 3.5f, 4.49f, 4.5f, 5.5f, 8388609.0f, 3.0e9f, inf, nan, 1.0f};
  for (float last : {0.0f, 1.0f, 4.0f, 2047.0f}) {
    for (size_t k = 0; k < sizeof(zs) / sizeof(zs[0]); k += 4) {
      float r[4];
      int32_t got[4];
      if (sse3())
        ops().guarded_rint(&zs[k], 8388608.0f, r);
      else
        ops().rint(&zs[k], r);
      ops().bounded_layer(&zs[k], last, got);
      for (int j = 0; j < 4; ++j) {
        float t = r[j] < last ? r[j] : last;
        t = t > 0.0f ? t : 0.0f;
        EXPECT_EQ(got[j], int32_t(t)) << "z=" << zs[k + j] << " last=" << last;
      }
    }
  }
}

// The tap primitives on their domains, in every build: ceil_index is
// round(ceil(t)) for the t of the bounded address modes ([-0.5, 2^23]);
// imin_next is min(a, max) for a <= max + 1; edge_index, with max and
// without, is the clamp-to-edge nearest index for every coordinate.
TEST_P(Primitives, TapBoundsOnTheirDomains) {
  std::vector<float> ts = {-0.5f, -0.25f, -1.0e-10f, -0.0f, 0.0f, 1.0e-45f, 0.5f, 1.0f,
                           1.5f, 2.9999998f, 4194304.5f, 8388606.5f, 8388607.0f,
                           8388607.5f, k2p23};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> span(-0.5f, k2p23);
  for (int i = 0; i < 1000; ++i) ts.push_back(span(rng));
  while (ts.size() % 4) ts.push_back(0.75f);
  for (size_t k = 0; k < ts.size(); k += 4) {
    int32_t got[4];
    ops().ceil_index(&ts[k], got);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(got[j], int32_t(ceilf(ts[k + j]))) << "ceil " << ts[k + j];
  }
  const int32_t maxes[] = {0, 1, 4, 8388607};
  for (int32_t m : maxes) {
    const int32_t a[4] = {INT32_MIN, m - 1 > 0 ? m - 1 : 0, m, m + 1}, mv[4] = {m, m, m, m};
    int32_t got[4];
    ops().imin_next(a, mv, got);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(got[j], a[j] < m ? a[j] : m) << "min " << a[j] << ", " << m;
    const float s = float(m + 1), below = nextafterf(s, 0.0f);
    const float qs[] = {kNaN, -kNaN, kInf, -kInf, -3.0e9f, -1.0f, -0.5f, -0.0f, 0.0f,
                        1.0e-45f, 0.5f, nextafterf(1.0f, 0.0f), 1.0f, 1.0000001f, 2.0f,
                        s * 0.5f, s - 1.0f, below, s, s + 0.5f, k2p31, 3.0e9f, 3.0e38f, 0.25f};
    for (bool normalized : {false, true}) {
      for (size_t k = 0; k < sizeof(qs) / sizeof(qs[0]); k += 4) {
        const float sv[4] = {s, s, s, s};
        int32_t plain[4], with_max[4];
        ops().edge_index(&qs[k], sv, normalized, plain);
        ops().edge_index_max(&qs[k], sv, normalized, with_max);
        for (int j = 0; j < 4; ++j) {
          const int32_t want = ref::nearest_index(ref::edge, normalized, qs[k + j], s, sse3());
          EXPECT_EQ(plain[j], want) << "q=" << qs[k + j] << " s=" << s << " n=" << normalized;
          EXPECT_EQ(with_max[j], want) << "q=" << qs[k + j] << " s=" << s << " n=" << normalized;
        }
      }
    }
  }
}

// The single-sample bilinear collapse tests against the reference taps: the
// per-axis bits are the axes whose two taps are equal, and the one test of
// the usual sample is set exactly where a bit is. Every pair of the axis
// values below meets: integral t (weight 0), t in [-0.5, 0) (negative
// weight), the last index, the smallest weights either side of a tap, and x
// collapsed beside a y one index short of its last (the difference words
// then borrow from x into y).
TEST_P(Primitives, CollapseTestsMatchTheReferenceTaps) {
  using img::sampler::clamp_edge;
  using img::sampler::clamp_mirrored_repeat;
  using img::sampler::clamp_none;
  struct Setting {
    unsigned mode;
    bool normalized;
    float offset;  // added to normalized coordinates (a mirrored period)
  };
  const Setting settings[] = {{clamp_none, false, 0}, {clamp_none, true, 0},
                              {clamp_edge, false, 0}, {clamp_edge, true, 0},
                              {clamp_mirrored_repeat, true, 0}, {clamp_mirrored_repeat, true, 1},
                              {clamp_mirrored_repeat, true, -2}};
  // Positions u in texels on an axis of size s.
  auto positions = [](const Setting& st, float s) {
    std::vector<float> u = {0.5f, nextafterf(0.5f, 1.0f), 0.75f, 1.0f, 1.5f,
                            floorf(s * 0.5f) + 0.5f, s - 0.75f, nextafterf(s - 0.5f, 0.0f),
                            s - 0.5f};
    if (st.mode != clamp_none) {
      for (float v : {-1.0f, 0.0f, 0.25f, nextafterf(s - 0.5f, s), s - 0.25f, s, s + 1.0f})
        u.push_back(v);
      if (st.mode == clamp_edge)
        for (float v : {kInf, -kInf, kNaN}) u.push_back(v);
    }
    std::vector<float> q;
    for (float v : u)
      if (st.mode == clamp_none ? v >= 0.5f && v <= s - 0.5f : true)
        q.push_back(st.normalized ? v / s + st.offset : v);
    return q;
  };
  const float sizes[][2] = {{1, 5}, {5, 1}, {5, 4096}, {4096, k2p23}, {k2p23, 2}};
  for (const Setting& st : settings)
    for (const auto& sz : sizes) {
      const ref::Mode m = ref::Mode(st.mode);
      for (float x : positions(st, sz[0]))
        for (float y : positions(st, sz[1])) {
          const float q[2] = {x, y};
          int axes = -1;
          bool any = false;
          ops().collapse_tests(st.mode, st.normalized, q, sz, &axes, &any);
          const ref::Axis ax = ref::linear_axis(m, st.normalized, x, sz[0], int32_t(sz[0]) - 1,
                                                sse3());
          const ref::Axis ay = ref::linear_axis(m, st.normalized, y, sz[1], int32_t(sz[1]) - 1,
                                                sse3());
          const int want = int(ax.collapsed()) | int(ay.collapsed()) << 1;
          EXPECT_EQ(axes, want) << "mode " << st.mode << " n=" << st.normalized << " ("
                                << x << ", " << y << ") on " << sz[0] << " x " << sz[1];
          EXPECT_EQ(any, want != 0) << "mode " << st.mode << " n=" << st.normalized << " ("
                                    << x << ", " << y << ") on " << sz[0] << " x " << sz[1];
        }
    }
}

IMG_INSTANTIATE_PER_BUILD(Primitives);

}  // namespace
