// Single-sample nearest reads with float coordinates, through the table slots
// of every build: 2D, 3D and 2D-array images (and 1D images and 1D arrays
// through their sub-tables), float, signed and unsigned results.
#include <immintrin.h>
#include <math.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/abi_call.h"
#include "tests/support/library.h"
#include "tests/support/random_coord.h"
#include "tests/support/ref_nearest.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using img::ImageDescriptor;
namespace tslot = host::tslot;

using testlib::kInf;
using testlib::kNaN;
using testlib::kNearest;
using testlib::setting;

enum class Result { f, i, u };

struct Family {
  const char* name;
  unsigned first;  // first slot of the sub-table
  ref::Shape shape;
  Result result;
};
const Family kFamilies[] = {
    {"read_2d_ff", tslot::read_2d, ref::Shape::image2d, Result::f},
    {"read_3d_ff", tslot::read_3d, ref::Shape::image3d, Result::f},
    {"read_2d_arr_ff", tslot::read_2d_arr, ref::Shape::array2d, Result::f},
    {"read_2d_if", tslot::read_2d_if, ref::Shape::image2d, Result::i},
    {"read_3d_if", tslot::read_3d_if, ref::Shape::image3d, Result::i},
    {"read_2d_arr_if", tslot::read_2d_arr_if, ref::Shape::array2d, Result::i},
    {"read_2d_uf", tslot::read_2d_uf, ref::Shape::image2d, Result::u},
    {"read_3d_uf", tslot::read_3d_uf, ref::Shape::image3d, Result::u},
    {"read_2d_arr_uf", tslot::read_2d_arr_uf, ref::Shape::array2d, Result::u},
};


struct Out {
  uint32_t w[4];
  bool operator==(const Out& o) const { return memcmp(w, o.w, 16) == 0; }
};
std::string show(const Out& o) {
  char buf[64];
  snprintf(buf, sizeof buf, "%08x %08x %08x %08x", o.w[0], o.w[1], o.w[2], o.w[3]);
  return buf;
}

Out call(Build b, unsigned slot, Result r, const ImageDescriptor* d, const float q[4]) {
  const host::Slot fn = testlib::tables(b).transposed[slot];
  const __m128 c = _mm_loadu_ps(q);
  Out o;
  if (r == Result::f) {
    _mm_storeu_ps(reinterpret_cast<float*>(o.w),
                  reinterpret_cast<__m128 (*)(const ImageDescriptor*, __m128)>(fn)(d, c));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o.w),
                     reinterpret_cast<__m128i (*)(const ImageDescriptor*, __m128)>(fn)(d, c));
  }
  return o;
}

// What a read of the texel at p returns (the border where p is null).
Out expect_texel(Result r, const unsigned char* p) {
  Out o{};
  if (!p) return o;
  int16_t ch[4];
  memcpy(ch, p, 8);
  for (int k = 0; k < 4; ++k) {
    if (r == Result::f) o.w[k] = ref::bits(ref::decode(ch[k]));
    if (r == Result::i) o.w[k] = uint32_t(int32_t(ch[k]));
    if (r == Result::u) o.w[k] = uint16_t(ch[k]);
  }
  return o;
}

// An image whose every texel differs from every other; texel (0, 0, 0) holds
// the channel word -32768 and others hold -1 (0xFFFF) and 32767.
std::unique_ptr<host::Image> make_image(host::ImageKind kind, int64_t w, int64_t h, int64_t d,
                                        const host::Constants& constants,
                                        host::ImageSpec::Guard guard = host::ImageSpec::Guard::after) {
  auto img = std::make_unique<host::Image>();
  host::ImageSpec s;
  s.kind = kind;
  s.width = w;
  s.height = h;
  // Only 3D images and arrays have a depth.
  if (kind == host::ImageKind::image2d || kind == host::ImageKind::image1d) d = 1;
  s.depth = d;
  s.guard = guard;
  std::string error;
  if (!img->create(s, constants, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  for (int64_t z = 0; z < d; ++z)
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const int16_t rgba[4] = {int16_t(-32768 + x + 16 * y + 256 * z), int16_t(-1 - x * 3),
                                 int16_t(32767 - y * 5 - z), int16_t(x * 1000 - y * 300 + z * 7)};
        img->set_texel(x, y, z, rgba);
      }
  return img;
}

host::ImageKind kind_of(ref::Shape s) {
  if (s == ref::Shape::image3d) return host::ImageKind::image3d;
  if (s == ref::Shape::array2d) return host::ImageKind::array2d;
  return host::ImageKind::image2d;
}

// What the reference says a read returns.
Out expect_read(const Family& f, unsigned index, const host::Image& img, const float q[4],
                float round_limit, bool sse2) {
  const ImageDescriptor& d = *img.descriptor();
  const ref::Pick p = ref::nearest_pick(index, f.shape, q, d.size, round_limit, sse2);
  if (!p.inside) return expect_texel(f.result, nullptr);
  return expect_texel(f.result, img.texel(p.x, p.y, p.z));
}

class NearestRead : public testlib::PerBuild {};

// --- The index rule at the edges of a 5 x 3 image -------------------------

struct EdgeCase {
  unsigned index;
  float x;
  int expect;  // column, or -1 for the border
};
const float kBelow5 = 4.9999995f;   // largest float below 5
const float kBelow1 = 0.99999994f;  // largest float below 1
const EdgeCase kEdgeCases[] = {
    {0, kBelow5, 4}, {0, 5.5f, 4}, {0, -0.5f, 0}, {0, kNaN, 4}, {0, 0.0f, 0},
    {8, 1.0f, 4}, {8, 0.9999999f, 4}, {8, kInf, 4},
    {10, 1.0f, 4}, {10, 1.5f, 4}, {10, kNaN, 4}, {10, kInf, 4}, {10, -0.5f, 0},
    {10, -kInf, 0}, {10, 0.5f, 2},
    {2, 5.0f, 4}, {2, kBelow5, 4}, {2, 1.0f, 1}, {2, 0.9999999f, 0}, {2, kNaN, 4},
    {2, -kInf, 0},
    {1, -0.0f, 0}, {1, -1.0e-10f, -1}, {1, 5.0f, -1}, {1, kBelow5, 4}, {1, kNaN, -1},
    {1, kInf, -1}, {1, -kInf, -1},
    {9, 1.0f, -1}, {9, 0.9999999f, 4}, {9, -0.0f, 0}, {9, kNaN, -1},
    {11, 1.0f, 0}, {11, -1.0e-10f, 0}, {11, -0.5f, 2}, {11, 1.5f, 2}, {11, kBelow5, 4},
    {11, kBelow1, 4},
    {12, 1.0f, 4}, {12, -1.0f, 4}, {12, 1.5f, 2}, {12, -0.5f, 2}, {12, 3.0f, 4}, {12, 2.0f, 0},
};

// x runs through the table; y, z and the layer stay inside, and the lanes a
// member never reads hold NaN.
TEST_P(NearestRead, NearestIndexAtTheEdgesOfA5x3Image) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  for (const Family& f : kFamilies) {
    auto img = make_image(kind_of(f.shape), 5, 3, 4, k);
    ASSERT_TRUE(img);
    for (const EdgeCase& c : kEdgeCases) {
      const bool normalized = c.index & 8;
      // Row 1; slice 2 (3D) or layer 1 (arrays), which is never scaled.
      float q[4] = {c.x, normalized ? 0.5f : 1.5f, kNaN, kNaN};
      if (f.shape == ref::Shape::image3d) q[2] = normalized ? 0.6f : 2.5f;
      if (f.shape == ref::Shape::array2d) q[2] = 1.0f;
      const int z = f.shape == ref::Shape::image3d ? 2 : f.shape == ref::Shape::array2d ? 1 : 0;
      const Out want = expect_texel(f.result, c.expect < 0 ? nullptr : img->texel(c.expect, 1, z));
      const Out got = call(b, f.first + c.index, f.result, img->descriptor(), q);
      EXPECT_EQ(got, want) << f.name << " " << setting(c.index) << " x=" << c.x << ": "
                           << show(got) << " want " << show(want);
      // The reference agrees with the table.
      const int32_t r = ref::nearest_index(c.index & 7, normalized, c.x, 5.0f, false);
      EXPECT_EQ(c.expect < 0 ? r < 0 : r == c.expect, true) << setting(c.index) << " x=" << c.x;
    }
  }
}

// The other axes: y and z select the border on their own, lane 3 (and lane 2
// of a 2D member) never matters, and -0.0 on every lane reads texel 0.
TEST_P(NearestRead, BorderOnAnyTestedAxisAndUnreadLanes) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  struct Case {
    unsigned index;
    float q[4];
    int x, y, z;  // x < 0: the border
    bool only3d;
  } cases[] = {
      {1, {1.0f, 1.0f, -0.5f, 0.0f}, -1, 0, 0, true},      // only z outside
      {1, {1.0f, 1.0f, 4.0f, 0.0f}, -1, 0, 0, true},       // z = depth
      {9, {0.5f, 0.5f, 1.0f, 0.0f}, -1, 0, 0, true},       // normalized z = 1.0
      {1, {1.0f, 1.0f, 3.5f, kNaN}, 1, 1, 3, true},        // all inside, lane 3 NaN
      {1, {1.0f, 3.0f, 1.0f, 0.0f}, -1, 0, 0, false},      // only y outside
      {1, {1.0f, kNaN, 1.0f, 0.0f}, -1, 0, 0, false},      // y NaN
      {9, {0.5f, -1e-10f, 0.5f, -kInf}, -1, 0, 0, false},  // y just below 0
      {1, {-0.0f, -0.0f, -0.0f, kNaN}, 0, 0, 0, false},    // -0.0 is inside
      {9, {-0.0f, -0.0f, -0.0f, kInf}, 0, 0, 0, false},
      {2, {2.0f, 1.0f, 2.0f, kNaN}, 2, 1, 2, false},       // lane 3 NaN
      {10, {0.5f, 0.5f, 0.5f, -kInf}, 2, 1, 2, false},
  };
  for (const Family& f : kFamilies) {
    if (f.shape == ref::Shape::array2d) continue;  // layers have their own test
    auto img = make_image(kind_of(f.shape), 5, 3, 4, k);
    ASSERT_TRUE(img);
    for (const Case& c : cases) {
      const bool is3d = f.shape == ref::Shape::image3d;
      if (c.only3d && !is3d) continue;
      float q[4];
      memcpy(q, c.q, sizeof q);
      const int z = is3d ? c.z : 0;
      const Out want = expect_texel(f.result, c.x < 0 ? nullptr : img->texel(c.x, c.y, z));
      EXPECT_EQ(call(b, f.first + c.index, f.result, img->descriptor(), q), want)
          << f.name << " " << setting(c.index) << " (" << q[0] << ", " << q[1] << ", " << q[2]
          << ", " << q[3] << ")";
      if (!is3d) {
        // A 2D member never reads lane 2.
        const float lane2[] = {kNaN, -kInf, 1e30f, -7.0f};
        for (float v : lane2) {
          q[2] = v;
          EXPECT_EQ(call(b, f.first + c.index, f.result, img->descriptor(), q), want)
              << f.name << " " << setting(c.index) << " lane 2 = " << v;
        }
      }
    }
  }
}

// Raw channel widening and the float decode of the extreme channel words.
TEST_P(NearestRead, RawChannelsAndDecodeOfExtremeWords) {
  const Build b = GetParam();
  auto img = make_image(host::ImageKind::array2d, 2, 2, 2, testlib::constants());
  ASSERT_TRUE(img);
  const int16_t rgba[4] = {-32768, -1, 0, 32767};
  for (int z = 0; z < 2; ++z) img->set_texel(1, 1, z, rgba);
  auto img3 = make_image(host::ImageKind::image3d, 2, 2, 2, testlib::constants());
  ASSERT_TRUE(img3);
  img3->set_texel(1, 1, 1, rgba);
  const float q[4] = {1.5f, 1.5f, 1.0f, kNaN};
  const Out sext{{0xFFFF8000u, 0xFFFFFFFFu, 0, 32767}};
  const Out zext{{32768, 65535, 0, 32767}};
  const Out flt{{ref::bits(-1.0f), ref::bits(-1.0f / 32767.0f), 0, ref::bits(1.0f)}};
  for (unsigned index : {0u, 1u, 2u}) {
    const ImageDescriptor* d2 = img->descriptor();  // its layer 1 read as a 2D image
    EXPECT_EQ(call(b, tslot::read_2d_if + index, Result::i, d2, q), sext);
    EXPECT_EQ(call(b, tslot::read_2d_uf + index, Result::u, d2, q), zext);
    EXPECT_EQ(call(b, tslot::read_2d_arr_if + index, Result::i, d2, q), sext);
    EXPECT_EQ(call(b, tslot::read_2d_arr_uf + index, Result::u, d2, q), zext);
    EXPECT_EQ(call(b, tslot::read_2d_arr + index, Result::f, d2, q), flt);
    EXPECT_EQ(call(b, tslot::read_2d + index, Result::f, d2, q), flt);
    const ImageDescriptor* d3 = img3->descriptor();
    EXPECT_EQ(call(b, tslot::read_3d_if + index, Result::i, d3, q), sext);
    EXPECT_EQ(call(b, tslot::read_3d_uf + index, Result::u, d3, q), zext);
    EXPECT_EQ(call(b, tslot::read_3d + index, Result::f, d3, q), flt);
  }
}

// --- Array layers ----------------------------------------------------------

struct LayerCase {
  float z;
  int layer;
};
const LayerCase kLayerCases[] = {
    {0.5f, 0},  {1.5f, 2},    {2.5f, 2},   {0.50000006f, 1}, {-0.5f, 0},  {-0.7f, 0},
    {-100.0f, 0}, {2.6f, 2},  {100.0f, 2}, {1e30f, 2},       {kNaN, 2},   {kInf, 2},
    {-kInf, 0}, {0.9f, 1},    {3.2f, 2},   {-5.0f, 0},       {7.0f, 2},   {-0.0f, 0},
    {-0.3f, 0}, {1.0f, 1},    {8388609.0f, 2}, {2147483520.0f, 2}, {2147483648.0f, 2},
    {3e9f, 2},  {-2147483648.0f, 0}, {-3e9f, 0}, {-1e38f, 0},
};

// The layer table for every nearest array member, also through the 1D-array
// sub-table, with the SSE2 rounding's round_limit anywhere from 2^23 to 2^31
// and at the degenerate values 0, 1.0, -5.0 and NaN: the layer never depends
// on it, and normalized, repeat and clamp samplers never scale, wrap or
// border the layer.
TEST_P(NearestRead, LayerTableForEveryRoundLimit) {
  const Build b = GetParam();
  host::Constants k;
  auto arr2 = make_image(host::ImageKind::array2d, 2, 2, 3, k);
  auto arr1 = make_image(host::ImageKind::array1d, 2, 1, 3, k);
  ASSERT_TRUE(arr2 && arr1);
  const float limits[] = {8388608.0f, 16777216.0f, 1073741824.0f, 2147483520.0f,
                          2147483648.0f, 0.0f, 1.0f, -5.0f, kNaN};
  struct Member {
    unsigned first;
    Result r;
    const host::Image* img;
  } members[] = {{tslot::read_2d_arr, Result::f, arr2.get()},
                 {tslot::read_1d_arr, Result::f, arr1.get()},
                 {tslot::read_2d_arr_if, Result::i, arr2.get()},
                 {tslot::read_2d_arr_uf, Result::u, arr2.get()}};
  for (float limit : limits) {
    k.set_round_limit(limit);
    for (const Member& m : members)
      for (unsigned index : kNearest) {
        const bool normalized = index & 8;
        const bool one_row = m.img == arr1.get();
        // Column 1, row 1 (row 0 for the one-row array).
        const float q[2] = {normalized ? 0.75f : 1.25f,
                            one_row ? 0.0f : normalized ? 0.75f : 1.25f};
        for (const LayerCase& c : kLayerCases) {
          const float coord[4] = {q[0], q[1], c.z, kNaN};
          const Out want = expect_texel(m.r, m.img->texel(1, one_row ? 0 : 1, c.layer));
          EXPECT_EQ(call(b, m.first + index, m.r, m.img->descriptor(), coord), want)
              << "slot " << m.first + index << " round_limit " << limit << " z=" << c.z;
          EXPECT_EQ(ref::layer_index(c.z, 3.0f, limit, b == Build::SSE3), c.layer)
              << "reference, z=" << c.z << " round_limit " << limit;
        }
      }
  }
}

TEST_P(NearestRead, SingleLayerAndBorderIndependentOfTheLayer) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  auto one = make_image(host::ImageKind::array2d, 3, 2, 1, k);
  auto arr = make_image(host::ImageKind::array2d, 3, 2, 3, k);
  ASSERT_TRUE(one && arr);
  const float zs[] = {-kInf, -3.0f, 0.0f, 0.5f, 0.7f, 1.5f, 2.0f, 1e9f, kInf, kNaN};
  for (const Family& f : kFamilies) {
    if (f.shape != ref::Shape::array2d) continue;
    for (unsigned index : kNearest)
      for (float z : zs) {
        const float q[4] = {index & 8 ? 0.5f : 1.5f, index & 8 ? 0.75f : 1.5f, z, kNaN};
        EXPECT_EQ(call(b, f.first + index, f.result, one->descriptor(), q),
                  expect_texel(f.result, one->texel(1, 1, 0)))
            << f.name << " " << setting(index) << " z=" << z;
      }
    // x outside under clamp: the border whatever the layer.
    for (float z : zs)
      for (float x : {-0.25f, 3.0f, kNaN}) {
        const float q[4] = {x, 1.0f, z, kNaN};
        EXPECT_EQ(call(b, f.first + 1, f.result, arr->descriptor(), q), Out{})
            << f.name << " x=" << x << " z=" << z;
      }
  }
}

// Raw results need no constant record: with both record addresses null the
// signed and unsigned reads return the same texels. The SSE3 array members
// are the documented exception: their layer rounding reads round_limit.
TEST_P(NearestRead, RawResultsReadNoConstantRecord) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  const float coords[][4] = {{1.5f, 1.5f, 1.0f, kNaN}, {-0.5f, 2.5f, 7.0f, kNaN},
                             {4.9f, 0.2f, -3.0f, kNaN}, {kNaN, kNaN, kNaN, kNaN}};
  for (const Family& f : kFamilies) {
    if (f.result == Result::f) continue;
    if (f.shape == ref::Shape::array2d && b == Build::SSE3) continue;  // reads round_limit
    auto img = make_image(kind_of(f.shape), 5, 3, 4, k);
    ASSERT_TRUE(img);
    ImageDescriptor bare = *img->descriptor();
    bare.read_constants = nullptr;
    bare.write_constants = nullptr;
    for (unsigned index : kNearest)
      for (const auto& c : coords) {
        float q[4];
        memcpy(q, c, sizeof q);
        if (index & 8)
          for (int a = 0; a < 2; ++a) q[a] /= a == 0 ? 5.0f : 3.0f;
        if ((index & 7) >= 3 && q[0] != q[0]) continue;  // repeat modes need finite x and y
        EXPECT_EQ(call(b, f.first + index, f.result, &bare, q),
                  call(b, f.first + index, f.result, img->descriptor(), q))
            << f.name << " " << setting(index) << " (" << q[0] << ", " << q[1] << ", " << q[2]
            << ")";
      }
  }
}

// --- Memory safety -----------------------------------------------------------

// The border value is produced without touching image memory: the image is
// inaccessible for the call.
TEST_P(NearestRead, BorderReadsNoMemory) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  const float outside[][4] = {
      {-0.5f, 1.0f, 1.0f, 0.0f}, {5.0f, 1.0f, 1.0f, 0.0f},  {1.0f, -1e-10f, 1.0f, 0.0f},
      {1.0f, 3.0f, 1.0f, 0.0f},  {kNaN, 1.0f, 1.0f, 0.0f},  {1.0f, -kInf, 1.0f, 0.0f},
      {kInf, kNaN, kNaN, kNaN},  {-1e38f, 1.0f, 1.0f, 0.0f}, {1e38f, 1e38f, 7.0f, 0.0f},
  };
  const float outside_z[][4] = {{1.0f, 1.0f, -0.5f, 0.0f}, {1.0f, 1.0f, 4.0f, 0.0f},
                                {1.0f, 1.0f, kNaN, 0.0f}};
  for (const Family& f : kFamilies) {
    auto img = make_image(kind_of(f.shape), 5, 3, 4, k);
    ASSERT_TRUE(img);
    for (unsigned index : {1u, 9u}) {
      img->protect(true);
      std::vector<Out> got;
      for (const auto& c : outside) {
        float q[4];
        memcpy(q, c, sizeof q);
        if (index == 9)
          for (int a = 0; a < 2; ++a) q[a] = q[a] / (a == 0 ? 5.0f : 3.0f);
        got.push_back(call(b, f.first + index, f.result, img->descriptor(), q));
      }
      if (f.shape == ref::Shape::image3d)
        for (const auto& c : outside_z) {
          float q[4];
          memcpy(q, c, sizeof q);
          if (index == 9) q[2] /= 4.0f;
          got.push_back(call(b, f.first + index, f.result, img->descriptor(), q));
        }
      img->protect(false);
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], Out{}) << f.name << " " << setting(index) << " case " << i;
    }
  }
}

// Coordinates far outside what the address modes are exact for: NaN,
// infinities, +-1e38 and values beyond +-2^31 and +-2^32. Under clamp, clamp
// to edge, repeat and mirrored repeat every read stays on a texel of the
// image, which sits against a guard page after or before it.
const float kWild[] = {kNaN, kInf, -kInf, 1e38f, -1e38f, 3e9f, -3e9f, 2147483648.0f,
                       -2147483648.0f, -2147483904.0f, 2147483520.0f, 4294967296.0f,
                       -4294967296.0f, 4294966784.0f, 5e9f, -5e9f, 16777217.0f, -0.0f,
                       -1e-10f, 0.7f, 1.0f, 2.5f};

TEST_P(NearestRead, ReadsNeverLeaveTheImage) {
  const Build b = GetParam();
  const bool sse2 = b == Build::SSE3;
  const host::Constants& k = testlib::constants();
  const unsigned modes[] = {1, 2, 9, 10, 11, 12};
  for (auto guard : {host::ImageSpec::Guard::after, host::ImageSpec::Guard::before})
    for (const Family& f : kFamilies) {
      auto img = make_image(kind_of(f.shape), 3, 2, 2, k, guard);
      ASSERT_TRUE(img);
      const ImageDescriptor& d = *img->descriptor();
      int failures = 0;
      for (unsigned index : modes)
        for (float x : kWild)
          for (float y : kWild)
            for (float z : kWild) {
              const float q[4] = {x, y, z, kNaN};
              const ref::Pick p = ref::nearest_pick(index, f.shape, q, d.size, 8388608.0f, sse2);
              // The reference itself stays inside.
              if (p.inside) {
                ASSERT_TRUE(p.x >= 0 && p.x < 3 && p.y >= 0 && p.y < 2 && p.z >= 0 && p.z < 2)
                    << setting(index) << " (" << x << ", " << y << ", " << z << ")";
              }
              const Out want = expect_read(f, index, *img, q, 8388608.0f, sse2);
              const Out got = call(b, f.first + index, f.result, &d, q);
              if (!(got == want) && ++failures <= 5)
                ADD_FAILURE() << f.name << " " << setting(index) << " (" << x << ", " << y
                              << ", " << z << "): " << show(got) << " want " << show(want);
            }
    }
}

// Where the builds part outside the coordinate limits: the SSE3 build's floor
// and rint leave their exact range at 2^31 (repeat) and 2^32 (mirrored
// repeat). Every result still lies in the image; the differences are those
// of the SSE3 build's sequences, tagged per build.
TEST_P(NearestRead, BeyondTheExactRangeOfTheSse2Rounding) {
  const Build b = GetParam();
  auto img = make_image(host::ImageKind::image2d, 5, 3, 1, testlib::constants());
  ASSERT_TRUE(img);
  struct Case {
    unsigned index;
    float x;
    int other_builds;
    int sse3;  // the SSE3 build differs here
  } cases[] = {
      {11, 3e9f, 0, 0},        {11, -3e9f, 0, 0},    {11, 2147483648.0f, 0, 0},
      {11, -2147483904.0f, 0, 0}, {11, kNaN, 0, 0},   {11, kInf, 0, 0},
      {11, -kInf, 0, 0},       {11, 1e38f, 0, 0},    {11, -1e38f, 0, 0},
      {12, kNaN, 4, 4},        {12, kInf, 4, 4},     {12, -kInf, 4, 4},
      {12, 4294966784.0f, 0, 0}, {12, -4294967296.0f, 0, 0},
      {12, 4294967296.0f, 0, 4}, {12, 5e9f, 0, 4},   {12, -5e9f, 0, 4},
      {12, 1e38f, 0, 4},       {12, -1e38f, 0, 4},
  };
  for (const Case& c : cases) {
    const int want_x = b == Build::SSE3 ? c.sse3 : c.other_builds;
    const float q[4] = {c.x, 0.5f, kNaN, kNaN};
    for (const Family& f : kFamilies) {
      if (f.shape != ref::Shape::image2d) continue;
      EXPECT_EQ(call(b, f.first + c.index, f.result, img->descriptor(), q),
                expect_texel(f.result, img->texel(want_x, 1)))
          << f.name << " " << setting(c.index) << " x=" << c.x;
    }
  }
}

// Under a rounding mode other than the default the SSE3 build's rint rounds
// in that mode: its layer moves (0.75 gives layer 0 and 1.5 layer 1 under
// round-down, tagged per build), and its mirrored repeat can step past the
// last texel, where the bound on the scaled coordinate keeps it on the image.
TEST_P(NearestRead, NonDefaultRoundingModes) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  const uint32_t csr = _mm_getcsr();
  auto arr = make_image(host::ImageKind::array2d, 2, 2, 3, k);
  ASSERT_TRUE(arr);
  struct LayerRow {
    float z;
    int sse3, other_builds;
  } layer_rows[] = {{0.75f, 0, 1}, {1.5f, 1, 2}, {0.25f, 0, 0}, {2.0f, 2, 2}};
  for (const LayerRow& r : layer_rows) {
    const float q[4] = {1.0f, 1.0f, r.z, kNaN};
    _mm_setcsr((csr & ~0x6000u) | 0x2000u);  // round down
    const Out got = call(b, tslot::read_2d_arr_uf + 2, Result::u, arr->descriptor(), q);
    _mm_setcsr(csr);
    const int want = b == Build::SSE3 ? r.sse3 : r.other_builds;
    EXPECT_EQ(got, expect_texel(Result::u, arr->texel(1, 1, want))) << "z=" << r.z;
  }
  for (const Family& f : kFamilies) {
    if (f.result != Result::u) continue;  // raw results: no float work after the index
    auto img = make_image(kind_of(f.shape), 5, 3, 4, k);
    ASSERT_TRUE(img);
    std::vector<Out> texels;
    for (int64_t z = 0; z < img->spec().depth; ++z)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) texels.push_back(expect_texel(f.result, img->texel(x, y, z)));
    for (uint32_t mode : {0x2000u, 0x4000u, 0x6000u})
      for (unsigned index : {11u, 12u})
        for (int n = -60; n <= 60; ++n) {
          const float v = float(n) * 0.05f;
          const float q[4] = {v, v * 0.7f, v * 1.3f, kNaN};
          _mm_setcsr((csr & ~0x6000u) | mode);
          const Out got = call(b, f.first + index, f.result, img->descriptor(), q);
          _mm_setcsr(csr);
          bool found = false;
          for (const Out& t : texels) found = found || t == got;
          EXPECT_TRUE(found) << f.name << " " << setting(index) << " mode " << std::hex << mode
                             << std::dec << " q=" << v << ": " << show(got);
        }
  }
}

// --- Agreement ------------------------------------------------------------------

// A coordinate within the limits of the setting (see testlib::kNearestEdgeDraw).
float random_coord(std::mt19937& rng, unsigned index, float s) {
  return testlib::random_coord(rng, index, s, testlib::kNearestEdgeDraw);
}

class NearestReads : public testlib::PerBuild {};

TEST_P(NearestReads, RandomCoordinatesAgreeInAllBuildsWithTheReference) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  std::mt19937 rng(20240611u);
  for (const Family& f : kFamilies) {
    auto img = make_image(kind_of(f.shape), 7, 5, 3, k);
    ASSERT_TRUE(img);
    const ImageDescriptor& d = *img->descriptor();
    for (unsigned index : kNearest) {
      int failures = 0;
      for (int n = 0; n < 4000; ++n) {
        float q[4];
        for (int a = 0; a < 3; ++a) q[a] = random_coord(rng, index, d.size[a]);
        if (f.shape == ref::Shape::array2d) q[2] = ref::from_bits(rng());  // every layer z is safe
        q[3] = ref::from_bits(rng());
        const Out want = expect_read(f, index, *img, q, 8388608.0f, false);
        const Out got = call(b, f.first + index, f.result, &d, q);
        if (!(got == want) && ++failures <= 5)
          ADD_FAILURE() << host::build_name(b) << " " << f.name << " " << setting(index)
                        << " (" << q[0] << ", " << q[1] << ", " << q[2] << "): " << show(got)
                        << " want " << show(want);
      }
    }
  }
}

// --- 1D images and 1D image arrays -----------------------------------------------

// Described with one row, read with y = 0.0 or 0.5: row 0 through every
// nearest slot of the 1D and 1D-array sub-tables.
TEST_P(NearestRead, OneRowImagesReadRowZeroThroughTheirSubtables) {
  const Build b = GetParam();
  const host::Constants& k = testlib::constants();
  auto line = make_image(host::ImageKind::image1d, 6, 1, 1, k);
  auto lines = make_image(host::ImageKind::array1d, 6, 1, 3, k);
  ASSERT_TRUE(line && lines);
  const float xs[] = {0.0f, 0.4f, 2.5f, 5.9f, -0.2f, 1.2f};
  for (unsigned index : kNearest)
    for (float x : xs)
      for (float y : {0.0f, 0.5f}) {
        const bool normalized = index & 8;
        const float qx = normalized ? x / 6.0f : x;
        const int32_t col = ref::nearest_index(index & 7, normalized, qx, 6.0f, false);
        const float q1[4] = {qx, y, kNaN, kNaN};
        const float q2[4] = {qx, y, 1.6f, kNaN};
        const Out want1 = expect_texel(Result::f, col < 0 ? nullptr : line->texel(col, 0, 0));
        const Out want2 = expect_texel(Result::f, col < 0 ? nullptr : lines->texel(col, 0, 2));
        EXPECT_EQ(call(b, tslot::read_1d + index, Result::f, line->descriptor(), q1), want1)
            << "1D " << setting(index) << " x=" << qx << " y=" << y;
        EXPECT_EQ(call(b, tslot::read_1d_arr + index, Result::f, lines->descriptor(), q2), want2)
            << "1D array " << setting(index) << " x=" << qx << " y=" << y;
      }
}

// --- Register interface ------------------------------------------------------

// rdi holds the descriptor and xmm0 the coordinate; the result comes back in
// xmm0; callee-saved registers and MXCSR survive. The AVX10 build uses VEX
// 128-bit instructions only and no vzeroupper: a register it writes has its
// upper half cleared, a register it leaves alone keeps all 32 bytes. Neither
// build reads or changes the rounding control.
TEST_P(NearestReads, RegisterInterfaceOfSingleSampleReads) {
  const Build b = GetParam();
  const bool ymm = b == Build::AVX10;  // load and check full ymm registers
  const host::Constants& k = testlib::constants();
  const bool avx = __builtin_cpu_supports("avx");
  for (const Family& f : kFamilies) {
    auto img = make_image(kind_of(f.shape), 5, 3, 4, k);
    ASSERT_TRUE(img);
    for (unsigned index : kNearest)
      for (float x : {1.5f, -0.5f}) {  // inside, and the border under clamp
        const float q[4] = {index & 8 ? x / 5.0f : x, index & 8 ? 0.5f : 1.5f,
                            index & 8 ? 0.6f : 2.5f, kNaN};
        AbiFrame fr;
        memset(&fr, 0, sizeof fr);
        for (int r = 0; r < 16; ++r)
          for (int i = 0; i < 32; ++i) fr.vec[r][i] = uint8_t(0x40 + r * 7 + i);
        fr.gpr[0] = reinterpret_cast<uint64_t>(img->descriptor());
        for (int i = 1; i < 6; ++i) fr.gpr[i] = 0xDEAD000000000000ull + i;
        abi_set_vec(fr, 0, q, 16);
        fr.use_ymm = ymm && avx;
        const uint32_t mxcsr = _mm_getcsr();
        const unsigned slot = f.first + index;
        abi_call(reinterpret_cast<const void*>(testlib::tables(b).transposed[slot]), &fr);
        const std::string where = std::string(host::build_name(b)) + " " + f.name +
                                  " " + setting(index) + " x=" + std::to_string(x);
        Out got;
        abi_get_out(fr, 0, got.w, 16);
        EXPECT_EQ(got, expect_read(f, index, *img, q, 8388608.0f, false)) << where;
        EXPECT_EQ(fr.saved_ok, kAllCalleeSaved) << where;
        // The control bits are unchanged (the sticky exception flags may rise).
        EXPECT_EQ(fr.mxcsr & ~0x3Fu, mxcsr & ~0x3Fu) << where;
        if (!fr.use_ymm) continue;
        EXPECT_TRUE(abi_upper_zero(fr, 0)) << where << ": ymm0 upper half";
        int untouched = 0;
        for (int r = 1; r < 16; ++r) {
          if (memcmp(fr.out[r], fr.vec[r], 16) != 0) {
            EXPECT_TRUE(abi_upper_zero(fr, r)) << where << ": ymm" << r << " written without VEX";
          } else {
            EXPECT_EQ(memcmp(fr.out[r] + 16, fr.vec[r] + 16, 16), 0)
                << where << ": upper half of untouched ymm" << r << " cleared";
            ++untouched;
          }
        }
        EXPECT_GT(untouched, 0) << where;
      }
  }
}

IMG_INSTANTIATE_PER_BUILD(NearestRead);
IMG_INSTANTIATE_PER_BUILD(NearestReads);

}  // namespace
