// Integer-coordinate reads through their table slots: the three address
// modes per image kind, the array layer bound, the widenings, and agreement
// of the three builds.
#include <string.h>

#include <random>
#include <vector>

#include "tests/support/library.h"
#include "tests/support/ref_prim.h"
#include "tests/support/write_calls.h"

namespace {

using calls::as;
using host::Build;
using host::ImageKind;
namespace tslot = host::tslot;

// The ends of the int32 range used as coordinates, where a bound check that overflows or compares
// with the wrong sign would pick a wrong texel or miss the border.
constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

// Images of 5 x 4 texels (3 slices or layers) with distinct channels; texel
// (0, 0, 0) holds the extreme raw values.
struct Images {
  host::Image image2d, image3d, array2d;
  // Gives the stored value of a channel, so fill and expected agree by construction. x + 8y + 64z
  // is unique for x below 5 and y below 4, and no two texels share a value in any one channel. The
  // narrowing wraps for large sums: texel (4, 3, 2) has 156 * 97 * 3 = 45396 in channel 2, stored
  // as -20140. Odd channels are shifted down by 20000 so that negative values occur too.
  static int16_t channel(int x, int y, int z, int c) {
    if (x == 0 && y == 0 && z == 0) {
      const int16_t extremes[4] = {-32768, -1, 32767, 0};
      return extremes[c];
    }
    return int16_t((x + 8 * y + 64 * z) * 97 * (c + 1) - 20000 * (c & 1));
  }
  // The 5 x 4 extent is fixed here and must match the spec in the constructor; only the depth
  // varies.
  static void fill(host::Image& img, int depth) {
    for (int z = 0; z < depth; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          int16_t t[4];
          for (int c = 0; c < 4; ++c) t[c] = channel(x, y, z, c);
          img.set_texel(x, y, z, t);
        }
  }
  // Uses EXPECT because gtest's ASSERT macros return from the function, which a constructor does
  // not allow. One spec is reused in steps, so the order counts: the 2D image is created before
  // depth and slice_pitch are set.
  Images() {
    std::string error;
    host::ImageSpec s;
    // Five texels of four int16 channels take 40 bytes, so a pitch of 56 leaves 16 bytes of
    // padding. A read that derives the row step from the width lands on wrong data.
    s.width = 5, s.height = 4, s.row_pitch = 56;
    s.kind = ImageKind::image2d;
    EXPECT_TRUE(image2d.create(s, testlib::constants(), &error)) << error;
    // Another 16 bytes follow the four rows, so a slice step computed as rows times row_pitch
    // (224) differs from the real 240.
    s.depth = 3, s.slice_pitch = 56 * 4 + 16;
    s.kind = ImageKind::image3d;
    EXPECT_TRUE(image3d.create(s, testlib::constants(), &error)) << error;
    s.kind = ImageKind::array2d;
    s.guard = host::ImageSpec::Guard::before;
    EXPECT_TRUE(array2d.create(s, testlib::constants(), &error)) << error;
    fill(image2d, 1), fill(image3d, 3), fill(array2d, 3);
  }
  // Any kind other than image2d and image3d gets the array image.
  const host::Image& of(ImageKind k) const {
    return k == ImageKind::image2d ? image2d : k == ImageKind::image3d ? image3d : array2d;
  }
};
// Built on the first call and never deleted, so all tests share one set. A test that changes page
// protection must restore it before the next read.
const Images& images() {
  static Images* i = new Images;
  return *i;
}

// First slots of the fi, ii and ui sub-tables per image kind.
struct Families {
  // The slot of a member is one of these plus the Mode value.
  unsigned fi, ii, ui;
};
Families families(ImageKind k) {
  switch (k) {
    case ImageKind::image3d: return {tslot::read_3d_fi, tslot::read_3d_ii, tslot::read_3d_ui};
    case ImageKind::array2d:
      return {tslot::read_2d_arr_fi, tslot::read_2d_arr_ii, tslot::read_2d_arr_ui};
    default: return {tslot::read_2d_fi, tslot::read_2d_ii, tslot::read_2d_ui};
  }
}

// The values are offsets from a family's first slot and also index the mode names in describe, so
// they cannot be renumbered alone.
enum Mode : unsigned { none = 0, clamp = 1, edge = 2 };
constexpr int kBorder = -1;

// Lanes that the image kind does not use carry arbitrary values in coord, to show that they have
// no effect.
struct Case {
  ImageKind kind;
  Mode mode;
  int32_t coord[4];
  // Writing {kBorder} leaves the other two entries zero; they are not looked at in that case.
  int texel[3];  // expected texel, or texel[0] == kBorder
};

// The three results a texel reads as.
struct Expected {
  float f[4];
  int32_t i[4];
  uint32_t u[4];
};
// Derives all three results from the same stored channel, so a failure in one family alone points
// at its widening and not at the address.
Expected expected(const Case& c) {
  Expected e{};
  if (c.texel[0] == kBorder) return e;  // +0.0 and integer zeros
  for (int k = 0; k < 4; ++k) {
    const int16_t ch = Images::channel(c.texel[0], c.texel[1], c.texel[2], k);
    e.f[k] = ref::decode(ch);
    e.i[k] = ch;
    // The cast to uint16_t comes first, so -1 becomes 65535; converting the signed value directly
    // would give 4294967295.
    e.u[k] = uint16_t(ch);
  }
  return e;
}

// Under none, the coordinates of x, y and the z of a 3D image stay inside, since that mode leaves
// the bounds to the caller. The layer of an array is bounded even there: layer 50 of 3 reads layer
// 2, and -1 reads layer 0. Under edge each axis is limited by itself, so (-5, kMax) reads texel
// (0, 3).
const Case kCases[] = {
    // 2D: max_coord (4, 3)
    {ImageKind::image2d, clamp, {-1, 0, 0, 0}, {kBorder}},
    {ImageKind::image2d, clamp, {5, 0, 0, 0}, {kBorder}},
    {ImageKind::image2d, clamp, {0, -1, 0, 0}, {kBorder}},
    {ImageKind::image2d, clamp, {0, 4, 0, 0}, {kBorder}},
    {ImageKind::image2d, clamp, {kMin, kMax, 0, 0}, {kBorder}},
    {ImageKind::image2d, clamp, {4, 3, 0, 0}, {4, 3, 0}},
    {ImageKind::image2d, clamp, {1, 2, -7, kMin}, {1, 2, 0}},  // lanes 2, 3 not tested
    {ImageKind::image2d, clamp, {0, 0, 99, -1}, {0, 0, 0}},
    {ImageKind::image2d, edge, {-5, kMax, 0, 0}, {0, 3, 0}},
    {ImageKind::image2d, edge, {kMin, kMin, kMin, kMin}, {0, 0, 0}},
    {ImageKind::image2d, edge, {kMax, 2, 0, 0}, {4, 2, 0}},
    {ImageKind::image2d, edge, {3, 1, -1, -1}, {3, 1, 0}},
    {ImageKind::image2d, none, {3, 1, -5, 99}, {3, 1, 0}},
    {ImageKind::image2d, none, {0, 0, kMax, kMin}, {0, 0, 0}},
    // 3D: max_coord (4, 3, 2)
    {ImageKind::image3d, clamp, {1, 1, 3, 0}, {kBorder}},
    {ImageKind::image3d, clamp, {1, 1, -1, 0}, {kBorder}},
    {ImageKind::image3d, clamp, {5, 1, 1, 0}, {kBorder}},
    {ImageKind::image3d, clamp, {4, 3, 2, kMin}, {4, 3, 2}},
    {ImageKind::image3d, edge, {2, 1, 100, 0}, {2, 1, 2}},
    {ImageKind::image3d, edge, {-1, 9, kMin, 7}, {0, 3, 0}},
    {ImageKind::image3d, none, {1, 2, 1, -3}, {1, 2, 1}},
    {ImageKind::image3d, none, {0, 0, 0, 0}, {0, 0, 0}},
    // 2D arrays: 3 layers; the layer is bounded and never the border
    {ImageKind::array2d, clamp, {1, 1, -3, 0}, {1, 1, 0}},
    {ImageKind::array2d, clamp, {1, 1, 2 + 10, 0}, {1, 1, 2}},
    {ImageKind::array2d, clamp, {1, 1, kMax, 0}, {1, 1, 2}},
    {ImageKind::array2d, clamp, {-1, 1, 1, 0}, {kBorder}},
    {ImageKind::array2d, clamp, {1, 4, kMin, 0}, {kBorder}},
    {ImageKind::array2d, clamp, {4, 3, 1, kMin}, {4, 3, 1}},
    {ImageKind::array2d, edge, {kMax, 0, 1, 0}, {4, 0, 1}},
    {ImageKind::array2d, edge, {-2, kMax, kMin, 0}, {0, 3, 0}},
    {ImageKind::array2d, none, {2, 3, 50, 0}, {2, 3, 2}},
    {ImageKind::array2d, none, {3, 0, -1, 0}, {3, 0, 0}},
    {ImageKind::array2d, none, {0, 0, 0, kMax}, {0, 0, 0}},
};

// Both name tables are indexed by enumerator value, so their order has to follow ImageKind and
// Mode.
std::string describe(const Case& c) {
  const char* kinds[] = {"1d", "2d", "3d", "1d_arr", "2d_arr"};
  const char* modes[] = {"clamp_none", "clamp", "clamp_edge"};
  return std::string(kinds[int(c.kind)]) + " " + modes[c.mode] + " (" + std::to_string(c.coord[0]) +
         ", " + std::to_string(c.coord[1]) + ", " + std::to_string(c.coord[2]) + ", " +
         std::to_string(c.coord[3]) + ")";
}

using IntCoordReads = testlib::PerBuild;

TEST_P(IntCoordReads, AddressModesAndLayers) {
  const host::Tables& t = testlib::tables(GetParam());
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe(c));
    const host::Image& img = images().of(c.kind);
    const Families fam = families(c.kind);
    // An unaligned load, because coord is a plain int32 array with no 16-byte alignment.
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.coord));
    const Expected e = expected(c);
    // A border sample reads no texel memory.
    const bool border = c.texel[0] == kBorder;
    // With the texels closed, a border read that touches memory faults instead of merely returning
    // zeros. The images are shared, so access is reopened right after the three calls, before any
    // check.
    if (border) img.protect(true);
    alignas(16) float f[4];
    alignas(16) int32_t i[4];
    alignas(16) uint32_t u[4];
    _mm_store_ps(f, as<calls::ReadF>(t.transposed[fam.fi + c.mode])(img.descriptor(), at));
    _mm_store_si128(reinterpret_cast<__m128i*>(i),
                    as<calls::ReadI>(t.transposed[fam.ii + c.mode])(img.descriptor(), at));
    _mm_store_si128(reinterpret_cast<__m128i*>(u),
                    as<calls::ReadI>(t.transposed[fam.ui + c.mode])(img.descriptor(), at));
    if (border) img.protect(false);
    // Compared by bits, so a border result of -0.0 would fail against +0.0.
    EXPECT_TRUE(ref::same_bits(f, e.f)) << "fi " << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
    EXPECT_EQ(memcmp(i, e.i, 16), 0) << "ii " << i[0] << " " << i[1] << " " << i[2] << " " << i[3];
    EXPECT_EQ(memcmp(u, e.u, 16), 0) << "ui " << u[0] << " " << u[1] << " " << u[2] << " " << u[3];
  }
}

// The stored channels -32768, -1, 32767, 0 through every family.
TEST_P(IntCoordReads, SignAndZeroWidening) {
  const host::Tables& t = testlib::tables(GetParam());
  // -1 decodes to -1/32767, whose nearest float has the bits 0xB8000100. -32768 gives exactly
  // -1.0, because -32768/32767 lies just below -1 and is clamped.
  const float want_f[4] = {-1.0f, ref::from_bits(0xB8000100), 1.0f, 0.0f};
  const int32_t want_i[4] = {-32768, -1, 32767, 0};
  const uint32_t want_u[4] = {32768, 65535, 32767, 0};
  for (ImageKind k : {ImageKind::image2d, ImageKind::image3d, ImageKind::array2d}) {
    const Families fam = families(k);
    for (unsigned mode : {0u, 1u, 2u}) {
      alignas(16) float f[4];
      alignas(16) int32_t i[4];
      alignas(16) uint32_t u[4];
      // Coordinate zero is valid in all three modes and all three kinds, so one expectation serves
      // every combination.
      const __m128i at = _mm_setzero_si128();
      const img::ImageDescriptor* d = images().of(k).descriptor();
      _mm_store_ps(f, as<calls::ReadF>(t.transposed[fam.fi + mode])(d, at));
      _mm_store_si128(reinterpret_cast<__m128i*>(i), as<calls::ReadI>(t.transposed[fam.ii + mode])(d, at));
      _mm_store_si128(reinterpret_cast<__m128i*>(u), as<calls::ReadI>(t.transposed[fam.ui + mode])(d, at));
      EXPECT_TRUE(ref::same_bits(f, want_f)) << int(k) << " " << mode;
      EXPECT_EQ(memcmp(i, want_i, 16), 0) << int(k) << " " << mode;
      EXPECT_EQ(memcmp(u, want_u, 16), 0) << int(k) << " " << mode;
    }
  }
}

// The signed and unsigned members need no constant record: with both record
// addresses null they return the same channels.
TEST_P(IntCoordReads, RawResultsReadNoConstantRecord) {
  const host::Tables& t = testlib::tables(GetParam());
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe(c));
    const img::ImageDescriptor* d = images().of(c.kind).descriptor();
    // The record addresses are cleared in a copy, which leaves the shared image's descriptor
    // intact for the other tests.
    img::ImageDescriptor bare = *d;
    bare.read_constants = nullptr;
    bare.write_constants = nullptr;
    const Families fam = families(c.kind);
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.coord));
    for (unsigned first : {fam.ii, fam.ui}) {
      alignas(16) int32_t got[4], want[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(got),
                      as<calls::ReadI>(t.transposed[first + c.mode])(&bare, at));
      // The expected value comes from the same slot with the full descriptor, so this test shows
      // independence from the records only; AddressModesAndLayers checks the values themselves.
      _mm_store_si128(reinterpret_cast<__m128i*>(want),
                      as<calls::ReadI>(t.transposed[first + c.mode])(d, at));
      EXPECT_EQ(memcmp(got, want, 16), 0) << "slot " << first + c.mode;
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(IntCoordReads);

// Random coordinates (inside the image for clamp_none, anything otherwise)
// through all 27 members: the three builds return the same bits.
TEST(IntCoordReadsAcrossBuilds, IdenticalResults) {
  std::mt19937 rng(77);
  struct Coord {
    int32_t c[4];
  };
  std::vector<Coord> coords;
  for (int n = 0; n < 400; ++n) {
    int32_t c[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t r = rng();
      // About a third of the lanes take the whole 32-bit range, negatives included; the rest fall
      // in -4..8, around the image's edges. For example, r = 5 gives 1.
      c[k] = r % 3 == 0 ? int32_t(r) : int32_t(r % 13) - 4;
    }
    coords.push_back({{c[0], c[1], c[2], c[3]}});
  }
  // Indexed by int(b), so the enumerators of Build must be 0, 1 and 2, with SSE3 first and AVX10
  // last as the messages below assume.
  std::vector<uint8_t> out[3];
  for (Build b : host::kBuilds) {
    const host::Tables& t = testlib::tables(b);
    for (ImageKind k : {ImageKind::image2d, ImageKind::image3d, ImageKind::array2d}) {
      const Families fam = families(k);
      const img::ImageDescriptor* d = images().of(k).descriptor();
      for (unsigned mode : {0u, 1u, 2u})
        for (Coord c : coords) {
          if (mode == 0) {  // keep x, y (and z) inside the image
            // The remainder is taken unsigned because a signed one keeps the sign: -4 % 5 is -4,
            // while 4294967292 % 5 is 2. c is a copy, so the later modes still see the full
            // coordinate. An array's layer is left as it is, being bounded by the read.
            c.c[0] = int32_t(uint32_t(c.c[0]) % 5), c.c[1] = int32_t(uint32_t(c.c[1]) % 4);
            if (k == ImageKind::image3d) c.c[2] = int32_t(uint32_t(c.c[2]) % 3);
          }
          const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.c));
          // Three results of 16 bytes side by side; the alignment makes r, r + 16 and r + 32 all
          // valid for the aligned stores.
          alignas(16) uint8_t r[48];
          _mm_store_ps(reinterpret_cast<float*>(r),
                       as<calls::ReadF>(t.transposed[fam.fi + mode])(d, at));
          _mm_store_si128(reinterpret_cast<__m128i*>(r + 16),
                          as<calls::ReadI>(t.transposed[fam.ii + mode])(d, at));
          _mm_store_si128(reinterpret_cast<__m128i*>(r + 32),
                          as<calls::ReadI>(t.transposed[fam.ui + mode])(d, at));
          out[int(b)].insert(out[int(b)].end(), r, r + 48);
        }
    }
  }
  // The buffers grow in the same order for each build, so equal vectors mean equal results call by
  // call; two comparisons against SSE3 cover all three builds.
  EXPECT_TRUE(out[0] == out[1]) << "SSE3 and SSE41 differ";
  EXPECT_TRUE(out[0] == out[2]) << "SSE3 and AVX10 differ";
}

}  // namespace
