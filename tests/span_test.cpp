// Span reads (read_array_2d_ff) through their table slots: the group
// wrappers against the four-sample reads, the clamp-to-edge span body case by
// case against the single-sample reference, the four-sample reads and the
// raw-word blend, whole groups with nothing stored past them, both layouts
// and all builds alike, reads kept on the image, and the register interface.
#include <immintrin.h>
#include <stdlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/abi_call.h"
#include "tests/support/guarded_image.h"
#include "tests/support/library.h"
#include "tests/support/quad_calls.h"
#include "tests/support/ref_linear.h"
#include "tests/support/span_calls.h"
#include "tests/support/settings.h"

namespace {

using namespace spancall;

using testlib::kInf;
using testlib::kNaN;
constexpr unsigned kEdge = 18;  // unnormalized linear clamp to edge

// NaN and infinities in the lanes of origin and step that are no span
// arguments.
const Unused kUnusedLanes = {kNaN, -kInf, kNaN, kInf};

// A span read that must return 0 and store nothing past its whole groups.
Result run_span(Build b, bool transposed, unsigned index, const ImageDescriptor* d, const Span& s) {
  Result r = call(b, transposed, index, d, s, kUnusedLanes);
  if (!r.faulted) {
    EXPECT_EQ(r.ret, 0);
    EXPECT_TRUE(r.canaries_ok) << "stored past the last group";
  }
  return r;
}

// The four-sample read's group, texel-major.
quadcall::Quad quad_texel_major(Build b, bool transposed, unsigned index, const ImageDescriptor* d,
                                const float x[4], const float y[4]) {
  quadcall::Quad q = quadcall::read4(b, testlib::member(b, transposed, testlib::kRead4_2d, index), d, x, y);
  if (!transposed) return q;
  quadcall::Quad t;
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 4; ++c) t.v[4 * k + c] = q.v[4 * c + k];
  return t;
}

std::string describe(const Span& s) {
  char buf[160];
  snprintf(buf, sizeof buf, "origin (%g, %g) step (%g, %g) first %d count %llu", s.x0, s.y0, s.dx,
           s.dy, s.first, static_cast<unsigned long long>(s.count));
  return buf;
}

const host::Constants& constants() { return testlib::constants(); }

// ---- Group wrappers ---------------------------------------------------------

// Spans whose every sample, the ones past count included, stays where a
// clamp_none read is inside an image of 12 x 9 (unnormalized) or whose
// normalized positions stay in [0.1, 0.9].
const Span kInsideUnnormalized[] = {
    {2.5f, 5.25f, 1.0f, 0.5f, -2, 5},  {3.75f, 4.5f, 0.5f, 0.0f, 0, 10},
    {6.0f, 4.0f, 0.0f, 0.0f, 0, 3},           {10.0f, 1.5f, -0.75f, 0.5f, 1, 9},
    {2.0f, 2.0f, 2.0f, 0.0f, 0, 4},           {5.0f, 5.0f, 0.0f, 0.0f, 1 << 26, 6},
};
const Span kInsideNormalized[] = {
    {0.2f, 0.3f, 0.05f, 0.04f, -2, 13},   {0.5f, 0.5f, 0.0f, 0.0f, 0, 1},
    {0.8f, 0.2f, -0.03f, 0.05f, 3, 12},   {0.5f, 0.5f, 1e-9f, 0.0f, 1 << 26, 5},
};
// Anything at all for the modes that bound coordinates.
const Span kWild[] = {
    {-30.5f, 4.5f, 3.25f, -1.5f, -7, 23},      {0.5f, 0.25f, 1.0f, 2.0f, -2, 8},
    {kNaN, 1.0f, 0.5f, kInf, 0, 9},            {1e9f, -1e9f, -3e8f, 7e8f, 2147483646, 7},
    {0.1f, 0.9f, kNaN, 0.0f, 0, 5},            {-kInf, 3.0f, 1.0f, 0.0f, 0, 4},
    {0.25f, 0.75f, 0.125f, -0.0625f, 1 << 26, 6},
};

class SpanWrappers : public testlib::PerBuild {};

// Every group is the four-sample read at x0 + dx * t, y0 + dy * t with t
// carried as a float from float(first + lane) by + 4.0 per group: the same
// bits, or NaN in the same channels (the sign and payload of a NaN are not
// part of a four-sample result, and the wrapper's inlined read may pick the
// other operand's NaN where two meet).
TEST_P(SpanWrappers, EveryGroupIsTheFourSampleReadOfItsPositions) {
  const Build b = GetParam();
  const unsigned kIndices[] = {0, 2, 8, 10, 11, 12, 16, 24, 25, 26, 27, 28};
  for (host::ImageSpec::Guard guard : {host::ImageSpec::Guard::after, host::ImageSpec::Guard::before}) {
    testlib::GuardedImage img(host::ImageKind::image2d, 12, 9, 1, guard, constants());
    ASSERT_TRUE(img.ok()) << img.error();
    const ImageDescriptor* d = img.descriptor();
    for (unsigned index : kIndices) {
      const bool normalized = index & 8;
      const bool bounded = (index & 7) != 0;
      std::vector<Span> spans;
      if (normalized)
        spans.assign(std::begin(kInsideNormalized), std::end(kInsideNormalized));
      else
        spans.assign(std::begin(kInsideUnnormalized), std::end(kInsideUnnormalized));
      if (bounded) spans.insert(spans.end(), std::begin(kWild), std::end(kWild));
      for (bool transposed : {false, true})
        for (const Span& s : spans) {
          const Result r = run_span(b, transposed, index, d, s);
          ASSERT_FALSE(r.faulted) << "index " << index << " read outside the image: " << describe(s);
          const std::vector<float>& got = r.v;
          const std::vector<Position> at = carried_positions(s);
          for (uint64_t g = 0; g < groups_of(s.count); ++g) {
            float x[4], y[4];
            for (int j = 0; j < 4; ++j) {
              x[j] = at[4 * g + j].x;
              y[j] = at[4 * g + j].y;
            }
            const quadcall::Quad q = quad_texel_major(b, transposed, index, d, x, y);
            ASSERT_TRUE(ref::same_or_both_nan(q.v, &got[16 * g], 16))
                << "index " << index << (transposed ? " transposed" : "") << " group " << g
                << ": " << describe(s);
          }
        }
    }
  }
}

// count 0 and the counts whose group number wraps to 0 store nothing, read
// nothing (the image is shut) and return 0, for spans on the image and
// beside it, zero steps included, in the wrappers and the bodies (but for
// the clamp-to-edge body's constant span, which makes its one single-sample
// read whatever count is); 1 and 5 store one and two whole groups.
TEST_P(SpanWrappers, WholeGroupsOnlyAndWrappedCounts) {
  const Build b = GetParam();
  testlib::GuardedImage img(host::ImageKind::image2d, 12, 9, 1, host::ImageSpec::Guard::after,
                            constants());
  ASSERT_TRUE(img.ok()) << img.error();
  const Span lines[] = {{1.5f, 1.5f, 1.0f, 0.5f, 0, 0},
                        {-40.5f, 1.5f, 1.0f, 0.0f, 0, 0},
                        {2.25f, 1.75f, 0.0f, 0.0f, 0, 0}};
  for (unsigned index : {1u, 2u, 9u, 17u, 26u, kEdge})
    for (bool transposed : {false, true}) {
      for (uint64_t count : {uint64_t(0), ~uint64_t(0), ~uint64_t(0) - 1, ~uint64_t(0) - 2})
        for (Span s : lines) {
          if (index == kEdge && s.dx == 0.0f && s.dy == 0.0f) continue;
          s.count = count;
          img.image().protect(true);
          const bool faulted = run_span(b, transposed, index, img.descriptor(), s).faulted;
          img.image().protect(false);
          EXPECT_FALSE(faulted) << "index " << index << " count " << count << " x0 " << s.x0;
        }
      for (uint64_t count : {1u, 5u}) {
        const std::vector<float> v =
            run_span(b, transposed, index, img.descriptor(), {1.5f, 1.5f, 1.0f, 0.5f, 0, count}).v;
        EXPECT_EQ(v.size(), 16 * groups_of(count));
      }
    }
  img.protect_except(nullptr);
}

IMG_INSTANTIATE_PER_BUILD(SpanWrappers);

// ---- The clamp-to-edge span body ------------------------------------------

// What a group of the body must equal: S each sample the single-sample
// bilinear clamp-to-edge value at its position on the line through the
// capped origin; Q the four-sample read at the group's positions (t from the
// sample index); R the raw-word x blend at the sample's own taps and the
// origin's weights, then the y blend (integer-step runs with x not
// collapsed), within kRawBound of S.
struct EdgeCase {
  const char* what;
  int w, h;
  Span s;
  const char* groups;
};

const EdgeCase kEdgeCases[] = {
    // Row runs (dy = 0, integer dx), 10 x 4.
    {"row run, both weights 0", 10, 4, {2.5f, 1.5f, 1, 0, 0, 8}, "SS"},
    {"unit-step stream on two rows", 10, 4, {2.0f, 1.25f, 1, 0, 0, 8}, "SS"},
    {"fill, partial, run, partial, fill", 10, 4, {-20.0f, 1.5f, 1, 0, 0, 40}, "SSSSSQSQSS"},
    {"whole span left of the image", 10, 4, {5.5f, 1.5f, 1, 0, -40, 8}, "SS"},
    {"backward unit-step stream", 10, 4, {9.0f, 2.5f, -1, 0, 0, 12}, "SSQ"},
    {"backward fills around two partial groups", 10, 4, {30.25f, 2.5f, -2, 0, 0, 24}, "SSQQSS"},
    {"raw blend, step 2", 10, 4, {0.75f, 1.5f, 2, 0, 0, 12}, "RQS"},
    {"raw blend on two rows, step 2", 10, 8, {2.25f, 3.75f, 2, 0, 0, 12}, "RQS"},
    {"raw blend backward, step -3", 16, 4, {14.25f, 1.5f, -3, 0, 0, 8}, "RQ"},
    {"x collapsed, step 3, empty run", 10, 8, {2.5f, 3.5f, 3, 0, 0, 8}, "QS"},
    // Runs that end exactly at the far edge, or one texel short of it.
    {"raw run up to the last column, step 2", 17, 4, {0.75f, 1.5f, 2, 0, 0, 16}, "RRQS"},
    {"raw run one column short, step 2", 15, 4, {0.75f, 1.5f, 2, 0, 0, 16}, "RQSS"},
    {"raw run down to column 0, step -2", 16, 4, {14.75f, 1.5f, -2, 0, 0, 16}, "RRSS"},
    {"row 0 only above the image", 10, 4, {2.5f, -3.0f, 1, 0, 0, 8}, "SS"},
    {"last row only below the image", 10, 4, {2.5f, 9.0f, 1, 0, 0, 8}, "SS"},
    {"last row with a y weight", 10, 4, {2.5f, 3.75f, 1, 0, 0, 8}, "SS"},
    {"negative first index", 10, 8, {2.25f, 3.5f, 1, 0, -6, 12}, "SSS"},
    // Constant spans.
    {"both steps 0", 6, 4, {2.25f, 1.75f, 0, 0, 0, 5}, "SS"},
    {"both steps -0", 6, 4, {2.25f, 1.75f, -0.0f, -0.0f, 0, 5}, "SS"},
    {"NaN origin capped, steps 0", 6, 4, {kNaN, 1.5f, 0, 0, 0, 5}, "SS"},
    {"both steps 0, count 0", 6, 4, {2.25f, 1.75f, 0, 0, 0, 0}, ""},
    // Slanted runs, 10 x 10, one per step class and more.
    {"class 0, weights 0", 10, 10, {2.5f, 3.5f, 1, 1, 0, 20}, "SQQQQ"},
    {"class 0, both weights, raw", 10, 10, {2.0f, 3.0f, 1, 1, 0, 8}, "RQ"},
    {"class 3", 10, 10, {9.5f, 9.5f, -1, -1, 0, 12}, "SSQ"},
    {"class 1, entry after one group", 10, 10, {12.0f, -2.0f, -1, 1, 0, 16}, "QRRQ"},
    {"class 2", 10, 10, {0.5f, 9.5f, 2, -1, 0, 12}, "SQQ"},
    {"vertical", 10, 10, {4.5f, 0.5f, 0, 1, 0, 12}, "SSQ"},
    {"vertical left of the image", 10, 10, {-3.5f, 2.5f, 0, 1, 0, 8}, "QQ"},
    {"vertical on the last column with a weight", 10, 10, {9.75f, 2.5f, 0, 1, 0, 8}, "QQ"},
    {"vertical upward (class 2)", 10, 10, {4.5f, 9.5f, 0, -1, 0, 12}, "SSQ"},
    {"class 0, entry after one group", 10, 10, {0.0f, 0.0f, 1, 1, 0, 8}, "QR"},
    {"class 3, entry after one group", 10, 10, {10.0f, 10.0f, -1, -1, 0, 8}, "QR"},
    {"class 3, weights 0, entry after one group", 10, 10, {10.5f, 10.5f, -1, -1, 0, 8}, "QS"},
    {"large first index", 10, 10, {-998.0f, -1997.0f, 1, 2, 1000, 8}, "RQ"},
    {"class 0, the last row ends the run", 20, 12, {1.25f, 0.75f, 1, 1, 0, 16}, "RRQQ"},
    {"class 0, the last column ends the run", 20, 30, {1.25f, 0.75f, 2, 1, 0, 16}, "RRQQ"},
    {"class 2, the last column ends the run", 14, 20, {1.25f, 18.75f, 1, -1, 0, 16}, "RRRQ"},
    // Fraction runs along a row pair, 40 x 6.
    {"fraction run ascending", 40, 6, {3.3f, 2.0f, 0.7f, 0, 0, 60}, "SSSSSSSSSSSSSSS"},
    {"fraction run entering", 40, 6, {-3.3f, 2.0f, 0.7f, 0, 0, 60}, "SSSSSSSSSSSSSSS"},
    {"fraction run descending", 40, 6, {45.3f, 2.0f, -0.7f, 0, 0, 60}, "SSSSSSSSSSSSSSS"},
    {"fraction run one row", 40, 6, {3.3f, 2.5f, 0.7f, 0, 0, 20}, "SSSSS"},
    {"fraction run descending one row", 40, 6, {30.3f, 0.5f, -0.7f, 0, 0, 20}, "SSSSS"},
    {"fraction run, weights 0", 40, 6, {20.5f, 5.5f, 1.0000000116860974e-07f, 0, 0, 8}, "SS"},
    {"fraction run, NaN step", 40, 6, {3.3f, 2.0f, kNaN, 0, 0, 8}, "SS"},
    {"fraction run, infinite step", 40, 6, {3.3f, 2.0f, kInf, 0, 0, 8}, "SS"},
    // Groups with a lane on the last column's centre of the last rows, next
    // to the guard page after the image: read texel by texel.
    {"fraction run to the last column, last row", 40, 6, {37.25f, 5.5f, 0.75f, 0, 0, 8}, "SS"},
    {"fraction run to the last column, last two rows", 40, 6, {37.25f, 4.75f, 0.75f, 0, 0, 8}, "SS"},
    {"fraction run from the last column, last row", 40, 6, {39.5f, 5.5f, -0.75f, 0, 0, 12}, "SSS"},
    {"fraction run from the last column, last two rows", 40, 6, {39.5f, 4.25f, -0.25f, 0, 0, 12}, "SSS"},
    {"fraction run, one texel wide", 1, 6, {0.5f, 5.5f, 1e-9f, 0, 0, 8}, "SS"},
    {"guard refuses a zero step", 40, 6, {3.3f, 2.5f, 0, 0, (1 << 22) - 7, 8}, "SS"},
    // General loop.
    {"fractional x, whole y", 12, 9, {3.25f, 4.5f, 0.5f, 1.0f, 0, 10}, "SSS"},
    {"whole x, fractional y", 12, 9, {3.25f, 4.5f, 1.0f, 0.5f, 0, 10}, "SSS"},
    {"rows outside: general loop", 12, 9, {3.25f, 0.25f, 0.3f, 0, 0, 10}, "SSS"},
    {"step 2 with a tiny y step", 12, 9, {2.25f, 1.5f, 2.0f, 1e-7f, 0, 8}, "SS"},
    {"NaN step", 12, 9, {2.25f, 1.5f, kNaN, 0.5f, 0, 8}, "SS"},
    {"origin above the cap", 12, 9, {3e9f, 2.5f, -1.25f, 0.5f, 0, 8}, "SS"},
    {"origin -inf", 12, 9, {-kInf, 2.5f, 1.0f, 0.0f, 0, 8}, "SS"},
    {"guard holds, row run", 8, 4, {2.25f, 1.5f, 1, 0, (1 << 21) - 1, 1}, "S"},
    {"guard fails, fraction run", 8, 4, {2.25f, 1.5f, 1, 0, 1 << 21, 1}, "S"},
    {"wrapped last index, general loop", 8, 4, {2.25f, 1.5f, 1, 0, 2147483647, 2}, "S"},
    {"tap range holds", 8, 4, {1.25f, 1.5f, 33554432.0f, 0, 0, 8}, "QS"},
    {"tap range fails", 8, 4, {1.25f, 1.5f, 33554432.0f, 0, 0, 9}, "QQQ"},
    {"step 2^28 refused", 8, 4, {1.25f, 1.5f, 268435456.0f, 0, 0, 8}, "QQ"},
    {"step -2^31 whole but refused: fraction run", 8, 4, {2.25f, 1.5f, -2147483648.0f, 0, 0, 8}, "QQ"},
    {"y step 2^30 refused: general loop", 8, 4, {1.25f, 1.5f, 1.0f, 1073741824.0f, 0, 8}, "SS"},
    {"capped origin, refused step: fraction run", 300, 4, {2147483648.0f, 1.5f, -2147483392.0f, 0, 1, 1}, "S"},
    // origin - 0.5 ties onto -2^k: the origin's taps are a texel off the
    // samples' own, so the general loop computes every position.
    {"x origin one ulp past -(2^22 - 0.5)", 12, 9, {-4194303.75f, 2.5f, 1, 0, 4194305, 8}, "SS"},
    {"y origin one ulp past -1.5", 12, 9, {4.5f, -1.50000012f, 0, 1, 3, 8}, "SS"},
};

// Bound of the raw-word x blend against decode-then-blend: both approximate
// (a + w (b - a)) * scale with three or four roundings of values below 1.0001
// in magnitude, so each is within 4 * 2^-24 of it; the y blend is a convex
// combination and adds at most one rounding of its own.
const float kRawBound = 1.0f / (1 << 20);

float capped(float o) { return o < 1073741824.0f ? o : 1073741824.0f; }

ref::Color raw_row(const ref::Layout& l, int32_t c, int32_t r, float w) {
  const unsigned char* p = l.texels + int64_t(r) * l.row_pitch + int64_t(c) * 8;
  int16_t a[4], b[4];
  memcpy(a, p, 8);
  memcpy(b, p + 8, 8);
  ref::Color v;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t x = a[ch] < -32767 ? -32767 : a[ch], y = b[ch] < -32767 ? -32767 : b[ch];
    const float prod = float(y - x) * w;
    const float sum = float(x) + prod;
    v.c[ch] = sum * ref::kScale;
  }
  return v;
}

// The raw-word model of a slanted or row run sample with index n.
ref::Color raw_sample(const ref::Layout& l, const Span& s, int32_t n) {
  const float tx = capped(s.x0) + -0.5f, ty = capped(s.y0) + -0.5f;
  const float fx = std::floor(tx), fy = std::floor(ty);
  const float wx = tx - fx, wy = ty - fy;
  const int32_t X = int32_t(fx) + int32_t(s.dx) * n;
  int32_t Y = int32_t(fy) + int32_t(s.dy) * n;
  bool two = wy != 0.0f;
  if (s.dy == 0.0f && (Y < 0 || Y >= l.max[1])) {
    Y = Y < 0 ? 0 : l.max[1];
    two = false;
  }
  ref::Color a = raw_row(l, X, Y, wx);
  if (!two) return a;
  return ref::lerp(a, raw_row(l, X, Y + 1, wx), wy);
}

class SpanEdgeBody : public testlib::PerBuild {};

TEST_P(SpanEdgeBody, EveryCaseStoresTheSamplesOfItsPath) {
  const Build b = GetParam();
  for (const EdgeCase& c : kEdgeCases) {
    for (host::ImageSpec::Guard guard : {host::ImageSpec::Guard::after, host::ImageSpec::Guard::before}) {
      testlib::GuardedImage img(host::ImageKind::image2d, c.w, c.h, 1, guard, constants());
      ASSERT_TRUE(img.ok()) << img.error();
      const ImageDescriptor* d = img.descriptor();
      const ref::Layout l = img.layout();
      const Span& s = c.s;
      ASSERT_EQ(strlen(c.groups), groups_of(s.count)) << c.what;
      for (bool transposed : {false, true}) {
        const Result r = run_span(b, transposed, kEdge, d, s);
        ASSERT_FALSE(r.faulted) << c.what << ": read outside the image";
        const std::vector<float>& got = r.v;
        for (uint64_t g = 0; g < groups_of(s.count); ++g) {
          float x[4], y[4];
          for (int j = 0; j < 4; ++j) {
            const float t = float(int32_t(uint32_t(s.first) + uint32_t(4 * g + j)));
            const float px = s.dx * t, py = s.dy * t;
            x[j] = capped(s.x0) + px;
            y[j] = s.dy == 0.0f ? capped(s.y0) : capped(s.y0) + py;
          }
          const char kind = c.groups[g];
          const quadcall::Quad q = quad_texel_major(b, transposed, kEdge, d, x, y);
          for (int j = 0; j < 4; ++j) {
            const float* v = &got[16 * g + 4 * j];
            const ref::Color single = ref::read_2d(kEdge, l, x[j], y[j]);
            const std::string at = std::string(c.what) + (transposed ? " (transposed)" : "") +
                                   ", group " + std::to_string(g) + " lane " + std::to_string(j);
            if (kind == 'S') {
              EXPECT_TRUE(ref::same_bits(v, single.c)) << at;
            } else if (kind == 'Q') {
              EXPECT_TRUE(ref::same_bits(v, &q.v[4 * j])) << at;
            } else {
              const int32_t n = int32_t(uint32_t(s.first) + uint32_t(4 * g + j));
              const ref::Color raw = raw_sample(l, s, n);
              EXPECT_TRUE(ref::same_bits(v, raw.c)) << at << ": not the raw-word blend";
              for (int ch = 0; ch < 4; ++ch)
                EXPECT_LE(std::fabs(v[ch] - single.c[ch]), kRawBound) << at;
            }
          }
        }
      }
    }
  }
}

// The general loop carries t as a float from float(first + lane) by + 4.0
// per group: beyond 2^24 its positions are those of the carried t, not of
// float(first + 4g + lane). Steps small enough to keep the line inside.
TEST_P(SpanEdgeBody, GeneralLoopCarriesTheLineParameter) {
  const Build b = GetParam();
  testlib::GuardedImage img(host::ImageKind::image2d, 12, 9, 1, host::ImageSpec::Guard::after,
                            constants());
  ASSERT_TRUE(img.ok()) << img.error();
  const ref::Layout l = img.layout();
  const float kStepX = 1.0f / (1 << 23), kStepY = 1.0f / (1 << 24);
  const Span kSpans[] = {
      // t stays 2^26 in every lane.
      {3.25f, 4.5f, kStepX / 2, kStepY / 4, 1 << 26, 8},
      // float(first + lane) ties to even, + 4.0 keeps the offset: lane 0 of
      // group 1 is at 2^25 + 4 where float(2^25 + 6) is 2^25 + 8.
      {-2.75f, -0.75f, kStepX, kStepY, (1 << 25) + 2, 12},
      {-2.75f, -0.75f, -kStepX, -kStepY, -(1 << 25) - 3, 12},
  };
  for (const Span& s : kSpans)
    for (bool transposed : {false, true}) {
      const std::vector<float> got = run_span(b, transposed, kEdge, img.descriptor(), s).v;
      const std::vector<Position> at = carried_positions(s);
      for (uint64_t g = 0; g < groups_of(s.count); ++g) {
        for (int j = 0; j < 4; ++j) {
          const ref::Color want = ref::read_2d(kEdge, l, at[4 * g + j].x, at[4 * g + j].y);
          EXPECT_TRUE(ref::same_bits(&got[16 * g + 4 * j], want.c))
              << describe(s) << (transposed ? " transposed" : "") << ", group " << g << " lane " << j;
        }
      }
    }
}

// The raw-word blend's own examples: words -999 and -179 blended at 0.125,
// and two channels of -32768 that count as -32767 (exactly -1.0).
TEST_P(SpanEdgeBody, RawBlendValues) {
  const Build b = GetParam();
  testlib::GuardedImage img(host::ImageKind::image2d, 10, 4, 1, host::ImageSpec::Guard::after,
                            constants());
  ASSERT_TRUE(img.ok()) << img.error();
  const int16_t t2[4] = {-999, -32768, 0, 1}, t3[4] = {-179, -32768, 0, 1};
  img.image().set_texel(2, 1, 0, t2);
  img.image().set_texel(3, 1, 0, t3);
  for (bool transposed : {false, true}) {
    const std::vector<float> v =
        run_span(b, transposed, kEdge, img.descriptor(), {2.625f, 1.5f, 2, 0, 0, 4}).v;
    EXPECT_EQ(ref::bits(v[0]), ref::bits(-0.0273598433f));
    EXPECT_NE(ref::bits(v[0]), ref::bits(ref::read_2d(kEdge, img.layout(), 2.625f, 1.5f).c[0]));
    EXPECT_EQ(v[1], -1.0f);
  }
}

// Integer steps from an origin of magnitude 2^23 or more: origin - 0.5
// rounds to a whole number there, so taps stepped from it would start one
// texel off. Every sample is the single-sample value at its own position
// (exact here). The first span reads a 12 x 4 image of row pitch 104 whose
// R word of texel (x, 1) is 1000 x: sample 0 lies at (3.0, 1.5), halfway
// between texels 2 and 3 of row 1.
TEST_P(SpanEdgeBody, IntegerStepsFromOriginsBeyond2To23AreExact) {
  const Build b = GetParam();
  host::Image pitched;
  host::ImageSpec spec;
  spec.width = 12;
  spec.height = 4;
  spec.row_pitch = 104;
  std::string error;
  ASSERT_TRUE(pitched.create(spec, constants(), &error)) << error;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) {
      const int16_t c[4] = {int16_t(1000 * x), int16_t(-700 * y + 50 * x),
                            int16_t(300 * x * y - 2000), int16_t(32767 - 1111 * x)};
      pitched.set_texel(x, y, 0, c);
    }
  testlib::GuardedImage tall(host::ImageKind::image2d, 12, 9, 1, host::ImageSpec::Guard::after,
                             constants());
  ASSERT_TRUE(tall.ok()) << tall.error();
  struct Case {
    const char* what;
    const ImageDescriptor* d;
    Span s;
  } cases[] = {
      {"row run", pitched.descriptor(), {8388611.0f, 1.5f, 1, 0, -8388608, 4}},
      {"row run, step 2", pitched.descriptor(), {8388611.0f, 1.5f, 2, 0, -4194304, 5}},
      {"row run, step 2, negative origin", pitched.descriptor(), {-8388611.0f, 2.5f, 2, 0, 4194307, 4}},
      {"row run backward, step -2", pitched.descriptor(), {8388619.0f, 2.5f, -2, 0, 4194305, 4}},
      {"slanted run", tall.descriptor(), {8388610.0f, 8388612.0f, 1, 1, -8388607, 4}},
      {"vertical run, y beyond 2^23 only", tall.descriptor(), {3.5f, 8388612.0f, 0, 1, -8388607, 4}},
  };
  for (const Case& c : cases)
    for (bool transposed : {false, true}) {
      ref::Layout l;
      l.texels = c.d->texels;
      l.row_pitch = c.d->row_pitch;
      for (int a = 0; a < 2; ++a) {
        l.size[a] = c.d->size[a];
        l.max[a] = c.d->max_coord[a];
      }
      const Result r = run_span(b, transposed, kEdge, c.d, c.s);
      ASSERT_FALSE(r.faulted) << c.what << ": read outside the image";
      const std::vector<float>& got = r.v;
      for (uint64_t k = 0; k < 4 * groups_of(c.s.count); ++k) {
        const float t = float(int32_t(uint32_t(c.s.first) + uint32_t(k)));
        const float x = c.s.x0 + c.s.dx * t, y = c.s.y0 + c.s.dy * t;
        const ref::Color want = ref::read_2d(kEdge, l, x, y);
        EXPECT_TRUE(ref::same_bits(&got[4 * k], want.c))
            << c.what << (transposed ? " (transposed)" : "") << ", sample " << k << " at (" << x
            << ", " << y << ")";
      }
      if (c.d == pitched.descriptor() && c.s.dx == 1) {
        EXPECT_EQ(ref::bits(got[0]), 0x3d9c4138u) << c.what;  // 2500 / 32767
      }
    }
}

IMG_INSTANTIATE_PER_BUILD(SpanEdgeBody);

// Every build and both layouts store the same bytes for every case.
TEST(SpanReads, BuildsAndLayoutsAgree) {
  for (const EdgeCase& c : kEdgeCases) {
    testlib::GuardedImage img(host::ImageKind::image2d, c.w, c.h, 1, host::ImageSpec::Guard::after,
                              constants());
    ASSERT_TRUE(img.ok()) << img.error();
    for (unsigned index : {kEdge, 26u, 10u}) {
      const std::vector<float> base = run_span(Build::SSE3, false, index, img.descriptor(), c.s).v;
      for (Build b : host::kBuilds)
        for (bool transposed : {false, true}) {
          const std::vector<float> v = run_span(b, transposed, index, img.descriptor(), c.s).v;
          EXPECT_TRUE(ref::same_bits(v.data(), base.data(), int(v.size())))
              << c.what << ", index " << index << ", " << host::build_name(b)
              << (transposed ? " transposed" : "");
        }
    }
  }
}

class SpanReadsPerBuild : public testlib::PerBuild {};

// ---- Register interface -----------------------------------------------------

TEST_P(SpanReadsPerBuild, RegisterInterfaceThroughTheAssemblyCaller) {
  const Build b = GetParam();
  testlib::GuardedImage img(host::ImageKind::image2d, 12, 9, 1, host::ImageSpec::Guard::after,
                            constants());
  ASSERT_TRUE(img.ok()) << img.error();
  const Span s{-3.25f, 2.5f, 1.0f, 0.0f, 3, 13};
  const size_t n = size_t(4 * groups_of(s.count));
  for (bool transposed : {false, true})
    for (unsigned index : {kEdge, 10u, 27u}) {
      const std::vector<float> want = run_span(b, transposed, index, img.descriptor(), s).v;
      Buffer planes[4] = {Buffer(transposed ? n : 4 * n, !transposed), Buffer(n, false),
                          Buffer(n, false), Buffer(n, false)};
      AbiFrame f = quadcall::garbage_frame(b);
      const float origin[4] = {s.x0, s.y0, kNaN, 1e30f}, step[4] = {s.dx, s.dy, -kInf, kNaN};
      memcpy(f.vec[0], origin, 16);
      memcpy(f.vec[1], step, 16);
      f.gpr[0] = reinterpret_cast<uint64_t>(img.descriptor());
      f.gpr[1] = 0xFFFFFFFF00000000ull | uint32_t(s.first);  // only esi counts
      f.gpr[2] = s.count;
      f.gpr[3] = reinterpret_cast<uint64_t>(planes[0].p);
      if (transposed) {
        f.gpr[4] = reinterpret_cast<uint64_t>(planes[1].p);
        f.gpr[5] = reinterpret_cast<uint64_t>(planes[2].p);
        f.stack[0] = reinterpret_cast<uint64_t>(planes[3].p);
        f.stack_words = 2;
      }
      f.rax = ~uint64_t(0);
      abi_call(reinterpret_cast<const void*>(testlib::member(b, transposed, testlib::kSpan2d, index)), &f);
      const std::string at = std::string(host::build_name(b)) +
                             (transposed ? " transposed" : "") + " index " +
                             std::to_string(index);
      EXPECT_EQ(uint32_t(f.rax), 0u) << at;
      EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << at;
      if (b == Build::AVX10) {
        for (int r = 0; r < 16; ++r) EXPECT_TRUE(abi_upper_zero(f, r)) << at << " ymm" << r;
      }
      std::vector<float> got(4 * n);
      for (size_t k = 0; k < n; ++k)
        for (int c = 0; c < 4; ++c)
          got[4 * k + c] = transposed ? planes[c].p[k] : planes[0].p[4 * k + c];
      EXPECT_TRUE(ref::same_bits(got.data(), want.data(), int(got.size()))) << at;
      for (const Buffer& p : planes) EXPECT_TRUE(p.canaries_intact()) << at;
    }
}

// ---- Table slots --------------------------------------------------------------

TEST_P(SpanReadsPerBuild, SlotsNameTheirEntryPoints) {
  const Build b = GetParam();
  EXPECT_EQ(testlib::slot_name(b, false, host::slot::span_2d + 18),
            std::string("__read_array_2d_ff_unnormalized_linear_clamp_edge_snorm16_rgba_") +
                host::build_name(b));
  EXPECT_EQ(testlib::slot_name(b, true, host::tslot::span_2d + 26),
            std::string("__read_array_2d_ff_normalized_linear_clamp_edge_transposed_snorm16_rgba_") +
                host::build_name(b));
}

IMG_INSTANTIATE_PER_BUILD(SpanReadsPerBuild);

}  // namespace
