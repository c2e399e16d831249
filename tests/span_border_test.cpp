// Clamp-to-border span reads (nearest unnormalized and normalized, bilinear
// unnormalized) through their table slots in every build and both layouts.
// Every span of the case table is chosen to force one path of the bodies;
// each stored sample is checked against the four-sample read of the same
// setting at its position, the channel-major result against the texel-major
// one, the builds against each other, the canaries past the last group, and
// the reads against the guard pages around the image.
#include <immintrin.h>
#include <math.h>
#include <string.h>

#include <array>
#include <random>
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

const unsigned kSettings[] = {1, 9, 17};

// The lanes of origin and step that are no span arguments, unless a test
// fills them.
const Unused kZeroLanes = {0.0f, 0.0f, 0.0f, 0.0f};

// The four-sample read of the setting at the positions of group g:
// x0 + dx * float(int32(first + 4g + j)).
void expected_group(Build b, unsigned index, const ImageDescriptor* d, const Span& s, uint64_t g,
                    float out[16]) {
  float x[4], y[4];
  for (int j = 0; j < 4; ++j) {
    const float t = float(int32_t(uint32_t(s.first) + uint32_t(4 * g + j)));
    x[j] = s.x0 + s.dx * t;
    y[j] = s.y0 + s.dy * t;
  }
  const quadcall::Quad q = quadcall::read4(b, testlib::member(b, false, testlib::kRead4_2d, index), d, x, y);
  memcpy(out, q.v, 64);
}

bool same_bits(float a, float b) { return memcmp(&a, &b, 4) == 0 || (isnan(a) && isnan(b)); }

// Blends of raw channel words (integer-step runs with two x taps, and the
// four-sample read's stride-two path) round differently from blends of
// decoded texels: value = (r0 + w (r1 - r0)) * scale against
// a + w (b - a) with a = r0 * scale, b = r1 * scale. Each of the four
// rounded operations errs by at most half an ulp of a value of magnitude at
// most 1 (2^-25), so the two differ by less than 2^-22.
const float kRawBound = 0x1p-22f;

// How the stored samples relate to the four-sample read at their positions.
enum Expect {
  exact = 0,  // bit for bit
  raw = 1,    // within kRawBound: raw blends on one side
  zeros = 2,  // every sample +0.0: the span lies beside the image, or every
              // position is NaN or infinite (the four-sample read gives NaN)
};
struct Case {
  const char* what;
  Span s;
  int expect;
};

// W = 13, H = 6 image.
const Case kLinearCases[] = {
    {"whole span left of the image", {-3.0f, 2.0f, 0.25f, 0.0f, 0, 5}, exact},
    {"whole span below, edge inclusive", {2.0f, 6.5f, 1.0f, 0.0f, 0, 9}, exact},
    {"infinite x step", {2.0f, 2.0f, kInf, 0.0f, 0, 3}, zeros},
    {"constant span inside", {3.25f, 2.75f, 0.0f, 0.0f, 0, 7}, exact},
    {"constant span, -0.0 steps, x taps -1 and 0", {-0.25f, 1.75f, -0.0f, -0.0f, 0, 6}, exact},
    {"row run ascending, unit step, both rows", {-5.25f, 2.25f, 1.0f, 0.0f, 0, 40}, exact},
    {"row run ascending, unit step, x collapsed", {-5.5f, 2.5f, 1.0f, 0.0f, 0, 40}, exact},
    {"row run ascending, unit step, second row below", {-5.25f, 5.75f, 1.0f, 0.0f, 0, 40}, exact},
    {"row run ascending, unit step, first row above", {-5.25f, 0.25f, 1.0f, 0.0f, 0, 40}, exact},
    {"row run descending, unit step, second row below", {18.25f, 5.75f, -1.0f, 0.0f, 0, 33}, exact},
    {"row run descending, unit step, first row above", {18.25f, 0.25f, -1.0f, 0.0f, 0, 33}, exact},
    {"row run ascending, step 2, raw blend", {-9.75f, 1.5f, 2.0f, 0.0f, 0, 24}, raw},
    {"row run ascending, first row above", {1.5f, 0.25f, 2.0f, 0.0f, 0, 8}, exact},
    {"row run ascending, second row below", {1.75f, 5.75f, 3.0f, 0.0f, -1, 9}, raw},
    {"row run descending, unit step", {18.25f, 3.75f, -1.0f, 0.0f, 0, 33}, exact},
    {"row run descending, step -3", {25.75f, 4.25f, -3.0f, 0.0f, 2, 21}, raw},
    {"row run, huge whole step", {0.5f, 1.5f, 0x1p29f + 0x1p26f, 0.0f, -2, 8}, raw},
    {"x step 2^31: no whole step, fraction case", {0.5f, 1.5f, 0x1p31f, 0.0f, 0, 8}, exact},
    {"x step -2^31: row run", {3.5f, 1.5f, -0x1p31f, 0.0f, 0, 8}, raw},
    {"diagonal down-right", {-3.25f, -2.75f, 1.0f, 1.0f, 0, 20}, raw},
    {"diagonal down-left", {12.5f, -5.5f, -1.0f, 1.0f, 0, 24}, exact},
    {"diagonal up-right", {-1.75f, 8.25f, 2.0f, -1.0f, 0, 16}, raw},
    {"diagonal up-left", {16.25f, 9.5f, -1.0f, -1.0f, 1, 20}, raw},
    {"vertical down, column inside", {3.75f, -2.25f, 0.0f, 1.0f, 0, 32}, raw},
    {"vertical up, columns straddle the right edge", {12.75f, 9.25f, 0.0f, -1.0f, 0, 20}, raw},
    {"fraction run ascending", {-9.25f, 1.5f, 0.5f, 0.0f, 0, 60}, exact},
    {"fraction run ascending, collapsed rows", {-2.25f, 3.5f, 0.3f, 0.0f, 0, 70}, exact},
    {"fraction run descending", {14.0f, 2.25f, -0.3f, 0.0f, 0, 64}, exact},
    {"fraction run to the last column of the last row", {10.25f, 5.5f, 0.75f, 0.0f, 0, 12}, exact},
    {"fraction run to the last column, last two rows", {11.0f, 4.75f, 0.5f, 0.0f, 0, 12}, exact},
    {"fraction run from the last column of the last row", {12.5f, 5.5f, -0.75f, 0.0f, 0, 20}, exact},
    {"fraction run, every group touches", {-1.0f, 2.5f, 3.75f, 0.0f, 0, 12}, exact},
    {"fraction case, NaN x0", {kNaN, 2.5f, 0.5f, 0.0f, 0, 8}, exact},
    {"whole steps failing the guard: fraction run", {1.25f, 2.5f, -0.0f, 0.0f, 0x3FFFF9, 8}, exact},
    {"guard fails from last index 2^23: general loop", {3.25f, 2.75f, 0.0f, 0.0f, 0x7FFFFD, 4}, exact},
    {"NaN y step: general loop", {2.5f, 2.5f, 1.0f, kNaN, 0, 8}, zeros},
    {"NaN x step, rows inside: fraction case", {2.5f, 2.5f, kNaN, 0.0f, 0, 8}, exact},
    {"general loop across the image", {-6.3f, -4.1f, 0.7f, 0.45f, 0, 48}, raw},
    {"general loop, one row outside", {2.25f, -0.25f, 0.4f, 0.0f, 0, 40}, exact},
    {"general loop grazing a corner", {-1.2f, 7.0f, 0.3f, -0.35f, 0, 24}, exact},
    {"general loop, NaN y", {2.0f, kNaN, 0.5f, 0.5f, 0, 8}, zeros},
    {"general loop, huge step", {2.0f, 2.0f, 3e37f, 0.1f, -2, 12}, exact},
    {"x origin - 0.5 ties onto -2^22: general loop", {-4194303.75f, 2.5f, 1.0f, 0.0f, 4194305, 8}, exact},
    {"y origin - 0.5 ties onto -2: general loop", {4.5f, -1.50000012f, 0.0f, 1.0f, 3, 8}, exact},
    {"count 0", {1.0f, 1.0f, 0.5f, 0.5f, 0, 0}, exact},
    {"count wraps to no groups", {1.0f, 1.0f, 0.5f, 0.5f, 0, ~uint64_t(0)}, exact},
};

const Case kNearestCases[] = {
    {"row run across the image", {-5.5f, 2.0f, 1.0f, 0.0f, 0, 36}, exact},
    {"row run, fraction above one half", {0.75f, 4.0f, 1.0f, 0.0f, 0, 12}, exact},
    {"row run starting inside", {1.25f, 2.5f, 1.0f, 0.0f, 0, 13}, exact},
    {"row run, negative first index", {3.5f, 1.0f, 1.0f, 0.0f, -7, 21}, exact},
    {"row run, -0.0 y step and y", {0.5f, -0.0f, 1.0f, -0.0f, 0, 16}, exact},
    {"row above the image", {0.5f, -0.5f, 1.0f, 0.0f, 0, 9}, exact},
    {"row below the image", {0.5f, 6.0f, 1.0f, 0.0f, 0, 9}, exact},
    {"row run test with NaN y step", {0.5f, 2.0f, 1.0f, kNaN, 0, 8}, exact},
    {"row run test with NaN x step", {0.5f, 2.0f, kNaN, 0.0f, 0, 8}, exact},
    {"guard fails: general loop", {0.9999999f, 2.0f, 1.0f, 0.0f, 0, 9}, exact},
    {"indices beyond 2^24: general loop", {-16777216.0f, 2.0f, 1.0f, 0.0f, 16777215, 8}, exact},
    {"wrapping first index", {0.5f, 2.0f, 1.0f, 0.0f, 2147483645, 8}, exact},
    {"general loop diagonal", {-2.5f, -1.5f, 0.75f, 0.5f, 0, 40}, exact},
    {"general loop, normalized steps", {0.05f, 0.3f, 0.1f, 0.0f, 0, 16}, exact},
    {"general loop, infinities", {kInf, 2.0f, 0.0f, 1.0f, 0, 8}, exact},
    {"count 0", {0.5f, 2.0f, 1.0f, 0.0f, 0, 0}, exact},
};

class SpanBorder : public testing::Test {
 protected:
  void SetUp() override {
    image_ = std::make_unique<testlib::GuardedImage>(host::ImageKind::image2d, 13, 6, 1,
                                                     host::ImageSpec::Guard::after,
                                                     testlib::constants());
    ASSERT_TRUE(image_->ok()) << image_->error();
  }
  const ImageDescriptor* d() const { return image_->descriptor(); }

  // Checks one span of a setting in every build and layout.
  void check(unsigned index, const Case& c) {
    SCOPED_TRACE(std::string(c.what) + ", setting " + std::to_string(index));
    const uint64_t n = 4 * groups_of(c.s.count);
    Result first;
    for (Build b : host::kBuilds)
      for (bool transposed : {false, true}) {
        SCOPED_TRACE(std::string(host::build_name(b)) + (transposed ? " channel-major" : " texel-major"));
        const Result r = call(b, transposed, index, d(), c.s, kZeroLanes);
        ASSERT_FALSE(r.faulted) << "read outside the image";
        EXPECT_EQ(r.ret, 0);
        EXPECT_TRUE(r.canaries_ok) << "stored past group " << groups_of(c.s.count);
        ASSERT_EQ(r.v.size(), size_t(4 * n));
        for (uint64_t g = 0; g < n / 4; ++g) {
          float want[16];
          expected_group(b, index, d(), c.s, g, want);
          for (int k = 0; k < 16; ++k) {
            const float got = r.v[size_t(16 * g + k)];
            if (c.expect == zeros)
              EXPECT_TRUE(same_bits(got, 0.0f) && !isnan(got)) << "sample " << 4 * g + k / 4;
            else if (c.expect == raw && !isnan(want[k]))
              EXPECT_LE(fabsf(got - want[k]), kRawBound) << "sample " << 4 * g + k / 4;
            else
              EXPECT_TRUE(same_bits(got, want[k]))
                  << "sample " << 4 * g + k / 4 << " channel " << k % 4 << ": " << got
                  << " want " << want[k];
          }
        }
        // Every build and both layouts store the same bits.
        if (first.ret < 0) {
          first = r;
        } else {
          for (size_t i = 0; i < r.v.size(); ++i)
            ASSERT_TRUE(same_bits(r.v[i], first.v[i])) << "float " << i;
        }
      }
  }

  std::unique_ptr<testlib::GuardedImage> image_;
};

// The same image, for the tests that check one build at a time.
class SpanBorderPerBuild : public SpanBorder, public testing::WithParamInterface<Build> {};

TEST_F(SpanBorder, LinearCasesMatchTheFourSampleRead) {
  for (const Case& c : kLinearCases) check(17, c);
}

TEST_F(SpanBorder, NearestCasesMatchTheFourSampleRead) {
  for (const Case& c : kNearestCases) {
    check(1, c);
    check(9, c);
  }
}

// The documented cases of the texel-major nearest row run, sample by sample.
TEST_P(SpanBorderPerBuild, NearestRowRunStoresTexelsAndZeros) {
  const Build b = GetParam();
  const Span s{-5.5f, 2.0f, 1.0f, 0.0f, 0, 16};
  for (bool transposed : {false, true}) {
    const Result r = call(b, transposed, 1, d(), s, kZeroLanes);
    for (int k = 0; k < 16; ++k) {
      const int col = k - 6;  // trunc(-5.5 + k) for k >= 6
      for (int c = 0; c < 4; ++c) {
        const float got = r.v[size_t(4 * k + c)];
        if (col < 0 || col >= 13) {
          EXPECT_TRUE(same_bits(got, 0.0f)) << k;
        } else {
          const int16_t* t = reinterpret_cast<const int16_t*>(image_->image().texel(col, 2, 0));
          const float want = fmaxf(float(t[c]) * (1.0f / 32767.0f), -1.0f);
          EXPECT_EQ(got, want) << k;
        }
      }
    }
  }
}

// Nearest spans sample by sample: the texel of each sample's column on the
// row (-1: the border value, +0.0), in every build and layout. The row run
// copies each group from its first lane's column on, so lanes whose float
// positions round up onto the next column keep the column of their index;
// a NaN x origin or step stores zeros in both layouts.
struct TexelCase {
  const char* what;
  unsigned index;
  int w, h;
  Span s;
  int row;
  std::vector<int> cols;
};

const float kOneMinus2To24 = 0x1p0f - 0x1p-24f;  // 0x3f7fffff
const float kOneMinus2To23 = 0x1p0f - 0x1p-23f;  // 0x3f7ffffe
const float k13Minus2To20 = 13.0f - 0x1p-20f;    // 0x414fffff

const TexelCase kTexelCases[] = {
    {"fraction 1 - 2^-24, count 1", 1, 8, 2, {kOneMinus2To24, 0.5f, 1, 0, 0, 1}, 0, {0, 1, 2, 3}},
    {"fraction 1 - 2^-20, rounding within count", 1, 20, 1, {k13Minus2To20, 0.5f, 1, 0, 2, 3}, 0,
     {14, 15, 16, 17}},
    {"guard holds at its bound", 1, 8, 2, {kOneMinus2To23, 1.0f, 1, 0, 0, 1}, 1, {0, 1, 2, 3}},
    {"guard fails: the general loop's rounded positions", 1, 8, 2,
     {kOneMinus2To23, 1.0f, 1, 0, 0, 2}, 1, {0, 1, 3, 4}},
    {"fill, partial, copy, partial", 1, 8, 4, {-5.5f, 2.0f, 1, 0, 0, 16}, 2,
     {-1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, -1, -1}},
    {"copy of one group, partial by the copy length", 1, 8, 4, {0.75f, 1.0f, 1, 0, 0, 12}, 1,
     {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1}},
    {"copy to the last column", 1, 9, 5, {1.25f, 2.5f, 1, 0, 0, 13}, 2,
     {1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"copy from column 0", 1, 8, 4, {0.6f, 3.0f, 1, 0, 0, 16}, 3,
     {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"fill, partial, copy, partial, fill", 1, 9, 2, {-5.5f, 1.0f, 1, 0, 0, 20}, 1,
     {-1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1}},
    {"NaN x step", 1, 8, 2, {0.5f, 1.0f, kNaN, 0, 0, 4}, 1, {-1, -1, -1, -1}},
    {"NaN y step", 1, 8, 2, {0.5f, 1.0f, 1, kNaN, 0, 8}, 1, {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"NaN x origin", 1, 8, 2, {kNaN, 1.0f, 1, 0, 0, 4}, 1, {-1, -1, -1, -1}},
    {"normalized, row test passes", 9, 4, 4, {0.5f, 0.5f, 1, 0, 0, 4}, 2, {2, -1, -1, -1}},
    {"normalized, general loop", 9, 10, 4, {0.2f, 0.5f, 1, 0, 0, 8}, 2,
     {2, -1, -1, -1, -1, -1, -1, -1}},
    {"normalized, scaled row below", 9, 10, 4, {0.2f, 1.5f, 1, 0, 0, 8}, 0,
     {-1, -1, -1, -1, -1, -1, -1, -1}},
    {"normalized, NaN x step", 9, 10, 4, {0.2f, 0.5f, kNaN, 0, 0, 4}, 0, {-1, -1, -1, -1}},
    {"normalized, NaN y step", 9, 10, 4, {0.2f, 0.5f, 1, kNaN, 0, 4}, 0, {-1, -1, -1, -1}},
};

class SpanBorderNearest : public testlib::PerBuild {};

TEST_P(SpanBorderNearest, SamplesAreTheTexelsOfTheirColumns) {
  const Build b = GetParam();
  for (const TexelCase& c : kTexelCases)
    for (host::ImageSpec::Guard guard : {host::ImageSpec::Guard::after, host::ImageSpec::Guard::before}) {
      testlib::GuardedImage img(host::ImageKind::image2d, c.w, c.h, 1, guard, testlib::constants());
      ASSERT_TRUE(img.ok()) << img.error();
      ASSERT_EQ(c.cols.size(), 4 * groups_of(c.s.count)) << c.what;
      for (bool transposed : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", " + host::build_name(b) +
                     (transposed ? " channel-major" : " texel-major"));
        const Result r = call(b, transposed, c.index, img.descriptor(), c.s, kZeroLanes);
        ASSERT_FALSE(r.faulted) << "read outside the image";
        EXPECT_TRUE(r.canaries_ok);
        for (size_t k = 0; k < c.cols.size(); ++k)
          for (int ch = 0; ch < 4; ++ch) {
            const float got = r.v[4 * k + size_t(ch)];
            if (c.cols[k] < 0) {
              EXPECT_TRUE(same_bits(got, 0.0f)) << "sample " << k << ": " << got;
            } else {
              int16_t t[4];
              img.image().get_texel(c.cols[k], c.row, 0, t);
              EXPECT_EQ(got, fmaxf(float(t[ch]) * (1.0f / 32767.0f), -1.0f))
                  << "sample " << k << " channel " << ch << ", column " << c.cols[k];
            }
          }
      }
    }
}

IMG_INSTANTIATE_PER_BUILD(SpanBorderNearest);

// Spans whose row lies off the image are zero in exactly 4G samples.
TEST_P(SpanBorderPerBuild, WholeSpanFillsStoreZerosInWholeGroupsOnly) {
  const Build b = GetParam();
  for (unsigned index : kSettings)
    for (uint64_t count : {uint64_t(0), uint64_t(1), uint64_t(5), uint64_t(8), uint64_t(13)})
      for (float y0 : {-0.5f, 6.0f, kNaN})
        for (bool transposed : {false, true}) {
          const Span s{0.5f, index == 17 && !isnan(y0) ? y0 + (y0 < 0 ? 0.0f : 0.5f) : y0,
                       1.0f, 0.0f, 0, count};
          const Result r = call(b, transposed, index, d(), s, kZeroLanes);
          ASSERT_FALSE(r.faulted);
          EXPECT_EQ(r.ret, 0);
          EXPECT_TRUE(r.canaries_ok) << count;
          ASSERT_EQ(r.v.size(), size_t(16 * groups_of(count)));
          for (float v : r.v) EXPECT_TRUE(same_bits(v, 0.0f) && !isnan(v));
        }
}

IMG_INSTANTIATE_PER_BUILD(SpanBorderPerBuild);

// Random spans of every kind, with wild coordinates: no read leaves the
// image, every build and layout agree, and samples match the four-sample
// read (within the raw-blend bound for the bilinear setting).
TEST_F(SpanBorder, RandomSpansStayOnTheImageAndAgree) {
  std::mt19937 rng(12345);
  auto pick = [&](std::initializer_list<float> v) { return *(v.begin() + rng() % v.size()); };
  for (int iter = 0; iter < 400; ++iter) {
    const unsigned index = kSettings[iter % 3];
    std::uniform_real_distribution<float> pos(-20.0f, 20.0f);
    Span s;
    s.x0 = rng() % 3 ? pos(rng) : pick({kNaN, kInf, -kInf, 3e9f, -3e9f, 0.5f, 12.5f});
    s.y0 = rng() % 3 ? pos(rng) : pick({kNaN, 0.5f, 2.0f, 5.5f, -0.0f});
    s.dx = rng() % 2 ? float(int(rng() % 7) - 3) : pick({0.25f, -0.7f, kNaN, 1e30f, 0x1p30f});
    s.dy = rng() % 2 ? 0.0f : pick({1.0f, -1.0f, 0.5f, 2.0f, kNaN});
    const int32_t far[] = {2147483600, -2147483600, 1 << 26};
    s.first = rng() % 4 ? int32_t(rng() % 41) - 20 : far[rng() % 3];
    s.count = rng() % 60;
    const Result base = call(Build::SSE41, false, index, d(), s, kZeroLanes);
    ASSERT_FALSE(base.faulted) << iter;
    for (Build b : host::kBuilds)
      for (bool transposed : {false, true}) {
        const Result r = call(b, transposed, index, d(), s, kZeroLanes);
        ASSERT_FALSE(r.faulted) << iter;
        EXPECT_TRUE(r.canaries_ok) << iter;
        for (size_t i = 0; i < r.v.size(); ++i)
          ASSERT_TRUE(same_bits(r.v[i], base.v[i])) << iter << " float " << i;
      }
    if (fabsf(float(s.first)) > 0x1p23f) continue;  // positions no longer exact
    for (uint64_t g = 0; g < groups_of(s.count); ++g) {
      float want[16];
      expected_group(Build::SSE41, index, d(), s, g, want);
      for (int k = 0; k < 16; ++k) {
        const float got = base.v[size_t(16 * g + k)];
        // A NaN or infinite position that the bilinear body finds wholly
        // outside before computing it is stored as the border value.
        if (index == 17 && isnan(want[k]) && same_bits(got, 0.0f)) continue;
        if (index == 17 && !isnan(want[k]) && !isnan(got))
          ASSERT_LE(fabsf(got - want[k]), kRawBound) << iter;
        else
          ASSERT_TRUE(same_bits(got, want[k]))
              << iter << " setting " << index << " sample " << 4 * g + k / 4 << " (" << s.x0
              << ", " << s.y0 << ") step (" << s.dx << ", " << s.dy << ") first " << s.first
              << " count " << s.count << ": " << got << " want " << want[k];
      }
    }
  }
}

// ---- Bilinear body: values that tell its paths apart ------------------------

constexpr unsigned kLinear = 17;

std::unique_ptr<testlib::GuardedImage> image_of(int64_t w, int64_t h) {
  auto im = std::make_unique<testlib::GuardedImage>(host::ImageKind::image2d, w, h, 1,
                                                    host::ImageSpec::Guard::after,
                                                    testlib::constants());
  EXPECT_TRUE(im->ok()) << im->error();
  return im;
}

// The raw-word blend of an integer-step run along row j from column i:
// (r0 + w (r1 - r0)) * scale per channel, both words raised to -32767 first.
ref::Color raw_blend(const testlib::GuardedImage& im, int64_t i, int64_t j, float w) {
  int16_t a[4], b[4];
  im.image().get_texel(i, j, 0, a);
  im.image().get_texel(i + 1, j, 0, b);
  ref::Color c;
  for (int k = 0; k < 4; ++k) {
    const int32_t r0 = a[k] < -32767 ? -32767 : a[k], r1 = b[k] < -32767 ? -32767 : b[k];
    c.c[k] = (float(r0) + w * float(r1 - r0)) * ref::kScale;
  }
  return c;
}

ref::Color decoded(const testlib::GuardedImage& im, float x, float y) {
  return ref::read_2d(kLinear, im.layout(), x, y);
}

// Both layouts of build b's bilinear body store want[k] as sample k, bit
// for bit, in exactly the whole groups.
void expect_samples(Build b, const testlib::GuardedImage& im, const Span& s,
                    const std::vector<ref::Color>& want) {
  ASSERT_EQ(want.size(), size_t(4 * groups_of(s.count)));
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(std::string(host::build_name(b)) + (transposed ? " channel-major" : " texel-major"));
    const Result r = call(b, transposed, kLinear, im.descriptor(), s, kZeroLanes);
    ASSERT_FALSE(r.faulted) << "read outside the image";
    EXPECT_EQ(r.ret, 0);
    EXPECT_TRUE(r.canaries_ok);
    ASSERT_EQ(r.v.size(), 4 * want.size());
    for (size_t k = 0; k < want.size(); ++k)
      for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(same_bits(r.v[4 * k + c], want[k].c[c]))
            << "sample " << k << " channel " << c << ": " << r.v[4 * k + c] << " want "
            << want[k].c[c];
  }
}

bool differs(const ref::Color& a, const ref::Color& b) { return !ref::same_bits(a.c, b.c); }

class SpanBorderLinear : public testlib::PerBuild {};

// From |origin| = 2^23 on, origin - 0.5 rounds and the origin's taps are no
// longer those of the samples: every position is computed.
TEST_P(SpanBorderLinear, OriginFrom2To23ComputesEveryPosition) {
  const Build b = GetParam();
  {
    // x0 = 2^23 + 5 (x0 - 0.5 rounds to 2^23 + 4): samples at x = 6 to 9,
    // each halfway between two texels, not texels 5 to 8.
    const auto im = image_of(12, 4);
    std::vector<ref::Color> want;
    for (int k = 0; k < 4; ++k) want.push_back(decoded(*im, float(6 + k), 1.5f));
    ASSERT_TRUE(differs(want[0], decoded(*im, 5.5f, 1.5f)));
    expect_samples(b, *im, {ref::from_bits(0x4B000005u), 1.5f, 1.0f, 0.0f, -8388607, 4}, want);
  }
  {
    // The same on y: y0 = 2^23 + 2, samples at y = 3 to 6 down column 2.
    const auto im = image_of(12, 8);
    std::vector<ref::Color> want;
    for (int k = 0; k < 4; ++k) want.push_back(decoded(*im, 2.5f, float(3 + k)));
    ASSERT_TRUE(differs(want[0], decoded(*im, 2.5f, 3.5f)));
    expect_samples(b, *im, {2.5f, 0x1p23f + 2.0f, 0.0f, 1.0f, -8388607, 4}, want);
  }
}

// The integer-step guard measures the last counted sample,
// first_index + count - 1: frac(origin - 0.5) < 1 - |last| * 2^-23.
TEST_P(SpanBorderLinear, IntegerStepGuardMeasuresTheLastCountedSample) {
  const Build b = GetParam();
  {
    // last 0: frac = 1 - 2^-23 passes; a row run of step 2 blends raw words
    // with that weight, the samples past count too.
    const auto im = image_of(12, 3);
    const float x0 = ref::from_bits(0x3FBFFFFFu);  // 1.49999988
    std::vector<ref::Color> want;
    for (int j = 0; j < 4; ++j) want.push_back(raw_blend(*im, 2 * j, 1, 1.0f - 0x1p-23f));
    ASSERT_TRUE(differs(want[0], decoded(*im, x0, 1.5f)));
    expect_samples(b, *im, {x0, 1.5f, 2.0f, 0.0f, 0, 1}, want);
  }
  const auto im = image_of(13, 6);
  {
    // frac 0.75 on x at the bound: last 2^21 - 1 passes (a diagonal run of
    // raw blends, the rows in two passes); last 2^21 fails (the general
    // loop). Samples at (1.25 + j, 1.0 + j).
    const Span s{1.25f - 2097149.0f, 1.0f - 2097149.0f, 1.0f, 1.0f, 2097149, 3};
    std::vector<ref::Color> run, general;
    for (int j = 0; j < 4; ++j) {
      const ref::Color a = raw_blend(*im, j, j, 0.75f), b = raw_blend(*im, j, j + 1, 0.75f);
      run.push_back(a);
      for (int c = 0; c < 4; ++c) run.back().c[c] = a.c[c] + 0.5f * (b.c[c] - a.c[c]);
      general.push_back(decoded(*im, 1.25f + float(j), 1.0f + float(j)));
    }
    ASSERT_TRUE(differs(run[0], general[0]));
    expect_samples(b, *im, s, run);
    Span t = s;
    t.count = 4;
    expect_samples(b, *im, t, general);
  }
  {
    // y0 = 0.49999997: frac(y0 - 0.5) rounds to 1.0 and fails, so a step
    // (2, 0) takes the general loop (decoded texels, no raw blend).
    const float y0 = ref::from_bits(0x3EFFFFFFu);
    std::vector<ref::Color> want;
    for (int j = 0; j < 4; ++j) want.push_back(decoded(*im, 1.25f + 2.0f * float(j), y0));
    ASSERT_TRUE(differs(want[0], raw_blend(*im, 0, 0, 0.75f)));
    expect_samples(b, *im, {1.25f, y0, 2.0f, 0.0f, 0, 4}, want);
  }
}

// A NaN x step on a row whose taps lie inside reads every group with the
// four-sample read: NaN in every sample, also where |last| is just below
// 2^23.
TEST_P(SpanBorderLinear, NaNStepAlongARowGivesNaN) {
  const Build b = GetParam();
  const auto im = image_of(10, 2);
  const Span s{-22.75f, 1.5f, kNaN, 0.0f, -8388619, 233};
  const ref::Color nan{{kNaN, kNaN, kNaN, kNaN}};
  expect_samples(b, *im, s, std::vector<ref::Color>(4 * groups_of(s.count), nan));
}

// The whole-span test looks at the first and the last counted sample; its
// bounds are inclusive. A rejected span is zero past count too. It does not
// apply where the counted indices wrap.
TEST_P(SpanBorderLinear, WholeSpanTestBounds) {
  const Build b = GetParam();
  const auto im = image_of(13, 6);
  const std::vector<ref::Color> zeros(4, ref::zero());
  // Counted samples at -1.5 and -0.5; past count 0.5 and 1.5.
  expect_samples(b, *im, {-0.5f, 2.5f, 1.0f, 0.0f, -1, 2}, zeros);
  // Counted samples at 14.5 and 13.5 (13.5 - 0.5 = width); past count 12.5, 11.5.
  expect_samples(b, *im, {13.5f, 2.5f, -1.0f, 0.0f, -1, 2}, zeros);
  // The next float inwards is not rejected: samples past count are read.
  const float left = ref::from_bits(0xBEFFFFFFu), right = nextafterf(13.5f, 0.0f);
  for (const Span& s : {Span{left, 2.5f, 1.0f, 0.0f, -1, 2}, Span{right, 2.5f, -1.0f, 0.0f, -1, 2}}) {
    std::vector<ref::Color> want;
    for (int k = 0; k < 4; ++k) {
      const float x = s.x0 + s.dx * float(k - 1);
      want.push_back(decoded(*im, x, 2.5f));
    }
    ASSERT_TRUE(differs(want[2], ref::zero()));
    expect_samples(b, *im, s, want);
  }
  // Counted indices that wrap past 2^31 - 1: the first counted sample
  // (x = 2^26 + 4) and the last (index -2^31 + 1024, x = 20) lie right of
  // the image, but samples 2 and 3 (index -2^31, x = 4) lie on it. The
  // general loop reads every group at its carried positions.
  const Span wrapped{0x1p25f + 4.0f, 1.75f, 0x1p-6f, 0.0f, INT32_MAX - 1, 1027};
  std::vector<ref::Color> want;
  for (const Position& p : carried_positions(wrapped)) want.push_back(decoded(*im, p.x, p.y));
  ASSERT_TRUE(differs(want[2], ref::zero()));
  expect_samples(b, *im, wrapped, want);
}

IMG_INSTANTIATE_PER_BUILD(SpanBorderLinear);

class SpanReadArguments : public testlib::PerBuild {};

// Lanes 2 and 3 of origin and step are no span arguments: NaN, -1.0 or
// 1e30 there store the same bytes as zeros, for every span setting, layout
// and build, on spans of every path (inside the image for clamp_none).
TEST_P(SpanReadArguments, Lanes2And3ChangeNoResult) {
  const Build b = GetParam();
  const auto im = image_of(13, 6);
  const unsigned kSpanSettings[] = {0, 1, 2, 8, 9, 10, 11, 12, 16, 17, 18, 24, 25, 26, 27, 28};
  struct Row {
    Span s;  // texel units
    bool inside;
  };
  const Row rows[] = {
      {{1.25f, 2.75f, 1.0f, 0.0f, 0, 9}, true},       // row, unit step
      {{1.5f, 0.5f, 2.0f, 1.0f, 0, 5}, true},         // diagonal, whole steps
      {{0.75f, 1.5f, 0.5f, 0.0f, 0, 20}, true},       // row, fraction step
      {{1.1f, 1.3f, 0.7f, 0.45f, 0, 10}, true},       // any slope
      {{3.25f, 2.75f, 0.0f, 0.0f, 0, 6}, true},       // constant
      {{-5.25f, 2.25f, 1.0f, 0.0f, 0, 40}, false},    // row across the image
      {{-9.25f, 1.5f, 0.5f, 0.0f, 0, 60}, false},     // fraction steps across it
      {{-3.25f, -2.75f, 1.0f, 1.0f, 0, 20}, false},   // diagonal across it
      {{-6.3f, -4.1f, 0.7f, 0.45f, 0, 48}, false},    // any slope across it
      {{-3.0f, 2.0f, 0.25f, 0.0f, 0, 5}, false},      // wholly beside it
  };
  const Unused garbage[] = {{kNaN, kNaN, kNaN, kNaN},
                            {-1.0f, -1.0f, -1.0f, -1.0f},
                            {1e30f, 1e30f, 1e30f, 1e30f},
                            {-1.0f, kNaN, 1e30f, -1.0f},
                            {1e30f, -1.0f, kNaN, 1e30f}};
  for (unsigned index : kSpanSettings) {
    const bool normalized = index & 8, none = (index & 7) == 0;
    for (const Row& row : rows) {
      if (none && !row.inside) continue;
      Span s = row.s;
      if (normalized) s.x0 /= 13.0f, s.dx /= 13.0f, s.y0 /= 6.0f, s.dy /= 6.0f;
      for (bool transposed : {false, true}) {
        const Result base = call(b, transposed, index, im->descriptor(), s, kZeroLanes);
        ASSERT_FALSE(base.faulted);
        for (const Unused& u : garbage) {
          const Result r = call(b, transposed, index, im->descriptor(), s, u);
          ASSERT_FALSE(r.faulted);
          EXPECT_TRUE(r.canaries_ok);
          ASSERT_EQ(r.v.size(), base.v.size());
          EXPECT_EQ(memcmp(r.v.data(), base.v.data(), 4 * r.v.size()), 0)
              << "setting " << index << " " << host::build_name(b)
              << (transposed ? " channel-major" : " texel-major") << " span (" << row.s.x0
              << ", " << row.s.y0 << ") step (" << row.s.dx << ", " << row.s.dy << "), lanes "
              << u[0] << " " << u[1] << " " << u[2] << " " << u[3];
        }
      }
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(SpanReadArguments);

class SpanBorderAbi : public testlib::PerBuild {};

// The register interface through the assembly caller: one row per layout,
// every setting.
TEST_P(SpanBorderAbi, RegistersStackAndUpperState) {
  const Build b = GetParam();
  testlib::GuardedImage image(host::ImageKind::image2d, 9, 5, 1, host::ImageSpec::Guard::after,
                              testlib::constants());
  ASSERT_TRUE(image.ok());
  const Span s{-2.25f, 1.75f, 1.0f, 0.0f, -1, 22};
  const size_t n = 4 * groups_of(s.count);
  for (bool transposed : {false, true})
    for (unsigned index : kSettings) {
      SCOPED_TRACE(std::string(host::build_name(b)) + (transposed ? " transposed " : " ") +
                   std::to_string(index));
      // Texel-major: 4n floats from buf; channel-major: plane c at buf + 32c.
      alignas(16) float buf[128];
      memset(buf, 0xEE, sizeof buf);
      float* out[4] = {buf, buf + 32, buf + 64, buf + 96};
      AbiFrame f = quadcall::garbage_frame(b);
      f.gpr[0] = reinterpret_cast<uint64_t>(image.descriptor());
      f.gpr[1] = 0xFFFFFFFF00000000ull | uint32_t(s.first);  // only esi counts
      f.gpr[2] = s.count;
      f.gpr[3] = reinterpret_cast<uint64_t>(out[0]);
      const float origin[4] = {s.x0, s.y0, 0, 0}, step[4] = {s.dx, s.dy, 0, 0};
      memcpy(f.vec[0], origin, 16);
      memcpy(f.vec[1], step, 16);
      if (transposed) {
        f.gpr[4] = reinterpret_cast<uint64_t>(out[1]);
        f.gpr[5] = reinterpret_cast<uint64_t>(out[2]);
        f.stack[0] = reinterpret_cast<uint64_t>(out[3]);
        f.stack_words = 2;
      }
      f.rax = ~0ull;
      abi_call(reinterpret_cast<const void*>(testlib::member(b, transposed, testlib::kSpan2d, index)), &f);
      EXPECT_EQ(uint32_t(f.rax), 0u);
      EXPECT_EQ(f.saved_ok, kAllCalleeSaved);
      EXPECT_EQ(f.mxcsr & ~0x3Fu, 0x1F80u);  // status flags may be raised
      if (b == Build::AVX10) {
        for (int r = 0; r < 16; ++r) EXPECT_TRUE(abi_upper_zero(f, r)) << "ymm" << r;
      }
      const Result want = call(b, transposed, index, image.descriptor(), s, kZeroLanes);
      for (size_t k = 0; k < n; ++k) {
        for (int c = 0; c < 4; ++c) {
          const float got = transposed ? out[c][k] : buf[4 * k + c];
          EXPECT_TRUE(same_bits(got, want.v[4 * k + c])) << k;
        }
      }
    }
}

IMG_INSTANTIATE_PER_BUILD(SpanBorderAbi);

}  // namespace
