// Four-sample 2D nearest reads: every lane equals the scalar reference and
// the single-sample read of the same setting, the channel-major result is the
// texel-major one transposed on every fetch path, the named cases of the
// fetch paths, and reads that stay inside the image (guard pages) for any
// coordinate under every address mode but none.
#include <math.h>
#include <xmmintrin.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/library.h"
#include "tests/support/quad_calls.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

#include "tests/support/ref_nearest.h"

namespace {

using host::Build;
using quadcall::Quad;

using testlib::kInf;
using testlib::kNaN;
using testlib::kNearest;

// An image of distinct texels in its own pages, against a guard page.
struct TestImage {
  host::Image img;
  int w, h;
  TestImage(int width, int height, host::ImageSpec::Guard guard, int64_t row_pitch = 0)
      : w(width), h(height) {
    host::ImageSpec s;
    s.width = width, s.height = height, s.row_pitch = row_pitch, s.guard = guard;
    std::string error;
    EXPECT_TRUE(img.create(s, testlib::constants(), &error)) << error;
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int16_t t[4];
        for (int c = 0; c < 4; ++c) {
          seed = seed * 1664525u + 1013904223u;
          t[c] = int16_t(seed >> 16);
        }
        if ((x + y) % 5 == 0) t[0] = -32768, t[1] = 32767, t[2] = -32767, t[3] = 0;
        img.set_texel(x, y, 0, t);
      }
  }
  const img::ImageDescriptor* d() const { return img.descriptor(); }
  // Decoded texel (i, j), or the border for i or j negative.
  ref::Color texel(int32_t i, int32_t j) const {
    if (i < 0 || j < 0) return {{0.0f, 0.0f, 0.0f, 0.0f}};
    EXPECT_LT(i, w);
    EXPECT_LT(j, h);
    return ref::decode_texel(img.texel(i, j));
  }
};

std::string lane_text(unsigned idx, const float* x, const float* y, int k) {
  char buf[160];
  snprintf(buf, sizeof buf, "setting %u lane %d of x=(%a %a %a %a) y=(%a %a %a %a)", idx, k, x[0],
           x[1], x[2], x[3], y[0], y[1], y[2], y[3]);
  return buf;
}

void expect_transposed(const Quad& plain, const Quad& t, const std::string& what) {
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(ref::bits(t.v[4 * c + k]), ref::bits(plain.v[4 * k + c]))
          << what << ": sample " << k << " channel " << c;
}

// Both layouts of a setting; checks the transpose and returns the plain one.
Quad read_both(Build b, unsigned idx, const img::ImageDescriptor* d, const float* x,
               const float* y) {
  const Quad p = quadcall::read4(b, testlib::member(b, false, testlib::kRead4_2d, idx), d, x, y);
  const Quad t = quadcall::read4(b, testlib::member(b, true, testlib::kRead4_2d, idx), d, x, y);
  expect_transposed(p, t, lane_text(idx, x, y, -1));
  return p;
}

// Coordinates in texel units for an axis of size s, then scaled to the
// setting: special values, runs of consecutive texels, equal lanes.
struct CoordSource {
  uint32_t seed = 99;
  uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
  float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / 16777216.0f; }
  float special(float s) {
    const float pool[] = {-kInf, -1e30f, -3e9f, -2.5f, -1.0f, -0.5f, -1e-30f, -0.0f, 0.0f,
                          0.5f, s - 0.5f, s - 1e-4f, nextafterf(s, 0.0f), s, s + 0.5f, 1e30f,
                          3e9f, 5e9f, kInf, kNaN};
    return pool[next() % (sizeof pool / sizeof *pool)];
  }
  float any(float s) { return next() % 3 == 0 ? special(s) : uniform(-2.0f, s + 2.0f); }
};

// Whether a coordinate is one the setting accepts (clamp_none excludes u <= -1).
float accepted(unsigned idx, float q, float s) {
  if ((idx & 7) != 0) return q;
  const float u = (idx & 8) ? q * s : q;
  return (u > -1.0f) ? q : 0.25f;
}

// Fills one quad of coordinates of the given shape.
void make_quad(CoordSource& g, unsigned idx, int shape, float w, float h, float* x, float* y) {
  switch (shape) {
    case 0:  // independent lanes
      for (int k = 0; k < 4; ++k) x[k] = g.any(w), y[k] = g.any(h);
      break;
    case 1: {  // a row run, fractions anywhere in each texel
      const float x0 = float(int(g.next() % 10) - 3), y0 = g.any(h);
      for (int k = 0; k < 4; ++k) x[k] = x0 + float(k) + g.uniform(0.0f, 0.99f), y[k] = y0;
      break;
    }
    case 2: {  // four equal coordinates
      const float x0 = g.any(w), y0 = g.any(h);
      for (int k = 0; k < 4; ++k) x[k] = x0, y[k] = y0;
      break;
    }
    default: {  // a run broken in one lane
      const float x0 = g.uniform(-1.0f, w), y0 = g.uniform(0.0f, h);
      for (int k = 0; k < 4; ++k) x[k] = x0 + float(k), y[k] = y0;
      const int k = int(g.next() % 4);
      if (g.next() % 2) x[k] = g.any(w); else y[k] = g.any(h);
    }
  }
  for (int k = 0; k < 4; ++k) {
    if (idx & 8) x[k] /= w, y[k] /= h;
    x[k] = accepted(idx, x[k], w);
    y[k] = accepted(idx, y[k], h);
  }
}

using SingleRead = __m128 (*)(const img::ImageDescriptor*, __m128);

// Every lane against the reference and the single-sample read, both layouts,
// on images against a guard page after and before them (a read outside
// would fault).
class Read4Nearest : public testlib::PerBuild {};

TEST_P(Read4Nearest, LanesEqualReferenceAndSingleSampleRead) {
  const Build b = GetParam();
  using G = host::ImageSpec::Guard;
  const TestImage images[] = {{7, 5, G::after}, {7, 5, G::before, 7 * 8 + 24},
                              {1, 1, G::after}, {4, 2, G::before}, {9, 1, G::after}};
  for (const TestImage& im : images) {
    for (unsigned idx : kNearest) {
      const host::Slot single_slot = testlib::tables(b).transposed[host::tslot::read_2d + idx];
      const SingleRead single = reinterpret_cast<SingleRead>(single_slot);
      CoordSource g;
      g.seed += idx * 7919u + unsigned(im.w * 31 + im.h);
      for (int n = 0; n < 400; ++n) {
        alignas(16) float x[4], y[4];
        make_quad(g, idx, n % 4, float(im.w), float(im.h), x, y);
        const Quad p = read_both(b, idx, im.d(), x, y);
        for (int k = 0; k < 4; ++k) {
          alignas(16) float out[4];
          _mm_store_ps(out, single(im.d(), _mm_setr_ps(x[k], y[k], kNaN, kNaN)));
          EXPECT_TRUE(ref::same_bits(p.v + 4 * k, out)) << lane_text(idx, x, y, k);
          const float q[4] = {x[k], y[k], 0.0f, 0.0f};
          const ref::Pick pick =
              ref::nearest_pick(idx, ref::Shape::image2d, q, im.d()->size, 0.0f, b == Build::SSE3);
          const ref::Color want = pick.inside ? im.texel(pick.x, pick.y+0) : im.texel(-1, -1);
          EXPECT_TRUE(ref::same_bits(p.v + 4 * k, want.c)) << lane_text(idx, x, y, k);
        }
      }
    }
  }
}

// The named cases of the fetch paths, with the texel each lane must get
// (-1: the border) on an image w x h; normalized settings take normalized
// coordinates.
TEST_P(Read4Nearest, FetchPathCases) {
  const Build b = GetParam();
  struct Case {
    const char* what;
    unsigned idx;
    int w, h;
    float x[4], y[4];
    int32_t i[4], j[4];
  };
  const Case cases[] = {
      {"run over columns 2-5", 0, 7, 5, {2, 3, 4, 5}, {1.5f, 1.5f, 1.5f, 1.5f}, {2, 3, 4, 5}, {1, 1, 1, 1}},
      {"run to the last texel of the image", 0, 7, 5, {3, 4, 5, 6}, {4.5f, 4.5f, 4.5f, 4.5f}, {3, 4, 5, 6}, {4, 4, 4, 4}},
      {"run from indices, not fractions", 0, 7, 5, {0.0f, 1.99f, 2.01f, 3.7f}, {0, 0, 0, 0}, {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"descending: gather", 0, 7, 5, {5, 4, 3, 2}, {1, 1, 1, 1}, {5, 4, 3, 2}, {1, 1, 1, 1}},
      {"gap: gather", 0, 7, 5, {0.5f, 1.5f, 2.5f, 4.5f}, {2, 2, 2, 2}, {0, 1, 2, 4}, {2, 2, 2, 2}},
      {"one row differs: gather", 0, 7, 5, {0.5f, 1.5f, 2.5f, 3.5f}, {2, 2, 3, 2}, {0, 1, 2, 3}, {2, 2, 3, 2}},
      {"edge: all beyond the right edge", 2, 7, 5, {9, 10, 11, 12}, {1, 1, 1, 1}, {6, 6, 6, 6}, {1, 1, 1, 1}},
      {"edge: NaN continues the run", 2, 8, 2, {4.5f, 5.5f, 6.5f, kNaN}, {1, 1, 1, 1}, {4, 5, 6, 7}, {1, 1, 1, 1}},
      {"none: NaN continues the run", 0, 8, 2, {4.5f, 5.5f, 6.5f, kNaN}, {1, 1, 1, 1}, {4, 5, 6, 7}, {1, 1, 1, 1}},
      {"edge: -inf, NaN, +inf", 2, 7, 5, {-kInf, kNaN, kInf, -0.0f}, {kNaN, -kInf, kInf, 2}, {0, 6, 6, 0}, {4, 0, 4, 2}},
      {"repeat 4 wide: wraps, gather", 11, 4, 2, {0.75f, 1.0f, 1.25f, 1.5f}, {0.25f, 0.25f, 0.25f, 0.25f}, {3, 0, 1, 2}, {0, 0, 0, 0}},
      {"repeat 16 wide", 11, 16, 1, {-0.25f, -1e-8f, 3e9f, 1e30f}, {0.5f, 0.5f, 0.5f, 0.5f}, {12, 0, 0, 0}, {0, 0, 0, 0}},
      {"mirrored 4 wide", 12, 4, 1, {2.0f, 3.0f, -0.25f, 8388609.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 3, 1, 3}, {0, 0, 0, 0}},
      {"normalized 1.0 by mode: none", 8, 7, 5, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {6, 6, 6, 6}, {2, 2, 2, 2}},
      {"normalized 1.0: edge, border", 10, 7, 5, {1, 1, 1, 1}, {1, 0, 0.5f, 1}, {6, 6, 6, 6}, {4, 0, 2, 4}},
      {"normalized 1.0: border", 9, 7, 5, {1, 0.5f, 0.0f, -0.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {-1, 3, 0, 0}, {2, 2, 2, 2}},
      {"normalized 1.0: mirrored", 12, 7, 5, {1, 1, 1, 1}, {0, 0, 0, 0}, {6, 6, 6, 6}, {0, 0, 0, 0}},
      {"border: one lane left of the image", 1, 7, 5, {-0.5f, 1, 2, 3}, {1.5f, 1.5f, 1.5f, 1.5f}, {-1, 1, 2, 3}, {1, 1, 1, 1}},
      {"border: NaN y in one lane", 1, 7, 5, {0.5f, 1.5f, 2.5f, 3.5f}, {1, 1, kNaN, 1}, {0, 1, -1, 3}, {1, 1, -1, 1}},
      {"border: x = width and just below", 1, 7, 5, {4, 5, 6.9999995f, 7}, {0, 0, 0, 0}, {4, 5, 6, -1}, {0, 0, 0, 0}},
      {"border: -0.0 inside, -1e-30 and infinities outside", 1, 7, 5, {-0.0f, -1e-30f, kInf, -kInf}, {0, 0, 0, 0}, {0, -1, -1, -1}, {0, 0, 0, 0}},
      {"border: last column, last row, then outside", 1, 7, 5, {6.5f, 6.9999f, 0, 0}, {4.5f, 4.9999f, 5, -1e-30f}, {6, 6, -1, -1}, {4, 4, -1, -1}},
      {"one-texel image: gather, never a run", 0, 1, 1, {0.5f, 0.5f, 0.9f, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"one-texel image under border", 1, 1, 1, {0.5f, 0.0f, 0.99f, 1.0f}, {0, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, 0, -1}},
  };
  for (const Case& c : cases) {
    const TestImage im(c.w, c.h, host::ImageSpec::Guard::after);
    alignas(16) float x[4], y[4];
    memcpy(x, c.x, sizeof x);
    memcpy(y, c.y, sizeof y);
    const Quad p = read_both(b, c.idx, im.d(), x, y);
    for (int k = 0; k < 4; ++k) {
      const ref::Color want = im.texel(c.i[k] < 0 || c.j[k] < 0 ? -1 : c.i[k], c.j[k]);
      EXPECT_TRUE(ref::same_bits(p.v + 4 * k, want.c)) << c.what << ", lane " << k;
    }
  }
}

// Under clamp to border an outside lane reads no memory: lanes left of an
// image that starts at a guard page, and all lanes outside an image whose
// pages are made inaccessible.
TEST_P(Read4Nearest, BorderLanesReadNothing) {
  const Build b = GetParam();
  const TestImage im(5, 3, host::ImageSpec::Guard::before);
  for (unsigned idx : {1u, 9u}) {
    const float n = (idx & 8) ? 1.0f / 5.0f : 1.0f;
    alignas(16) const float x[4] = {-0.5f * n, 0.5f * n, -3.0f * n, 1.5f * n};
    alignas(16) const float y[4] = {0.0f, 0.0f, 0.0f, kNaN};
    const Quad p = read_both(b, idx, im.d(), x, y);
    const ref::Color want[4] = {im.texel(-1, -1), im.texel(0, 0), im.texel(-1, -1), im.texel(-1, -1)};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(ref::same_bits(p.v + 4 * k, want[k].c)) << k;

    alignas(16) const float ox[4] = {-0.5f, 0.5f, kNaN, 1e30f};
    alignas(16) const float oy[4] = {-0.5f, kInf, 0.5f, 0.5f};
    im.img.protect(true);
    const Quad q = read_both(b, idx, im.d(), ox, oy);
    im.img.protect(false);
    for (int v = 0; v < 16; ++v) EXPECT_EQ(ref::bits(q.v[v]), 0u) << "setting " << idx << " float " << v;
  }
}

IMG_INSTANTIATE_PER_BUILD(Read4Nearest);

class Read4NearestAbi : public testlib::PerBuild {};

// Register interface of the four-sample reads, a row per layout:
// xmm0-xmm3 or ymm0-ymm1 with the upper halves as results, the upper halves
// of the arguments ignored, callee-saved registers and MXCSR kept, and no
// vzeroupper (some poisoned upper half survives).
TEST_P(Read4NearestAbi, RegisterInterface) {
  const Build b = GetParam();
  if (b == Build::AVX10 && !host::cpu_supports(Build::AVX10)) GTEST_SKIP() << "no AVX10";
  const TestImage im(7, 5, host::ImageSpec::Guard::after);
  alignas(16) const float x[4] = {2.5f, 3.5f, 4.5f, 0.5f};
  alignas(16) const float y[4] = {1.5f, 1.5f, 1.5f, 4.5f};
  alignas(16) const float nan4[4] = {kNaN, kNaN, kNaN, kNaN};
  alignas(16) const float zero4[4] = {0, 0, 0, 0};
  const ref::Color want[4] = {im.texel(2, 1), im.texel(3, 1), im.texel(4, 1), im.texel(0, 4)};
  for (bool transposed : {false, true}) {
    const std::string what = std::string(host::build_name(b)) + (transposed ? " transposed" : "");
    for (unsigned idx : kNearest) {
      const float sx = (idx & 8) ? 7.0f : 1.0f, sy = (idx & 8) ? 5.0f : 1.0f;
      alignas(16) const float xs[4] = {x[0] / sx, x[1] / sx, x[2] / sx, x[3] / sx};
      alignas(16) const float ys[4] = {y[0] / sy, y[1] / sy, y[2] / sy, y[3] / sy};
      AbiFrame f;
      const host::Slot fn = testlib::member(b, transposed, testlib::kRead4_2d, idx);
      const Quad a = quadcall::read4(b, fn, im.d(), xs, ys, &f, nan4, nan4);
      const Quad z = quadcall::read4(b, fn, im.d(), xs, ys, nullptr, zero4, zero4);
      EXPECT_EQ(memcmp(a.v, z.v, sizeof a.v), 0) << what << ": upper halves of the arguments matter";
      for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
          EXPECT_EQ(ref::bits(a.v[transposed ? 4 * c + k : 4 * k + c]), ref::bits(want[k].c[c]))
              << what << " setting " << idx << " sample " << k << " channel " << c;
      EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << what;
      EXPECT_EQ(f.mxcsr & 0xFFC0u, 0x1F80u & 0xFFC0u) << what;
      if (b == Build::AVX10) {
        int zero_uppers = 0;
        for (int reg = 0; reg < 16; ++reg) zero_uppers += abi_upper_zero(f, reg);
        EXPECT_LT(zero_uppers, 16) << what << ": vzeroupper in a four-sample read";
      }
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(Read4NearestAbi);

}  // namespace
