// The texel codec and addressing of every build: decode and re-encode of every
// channel value, the encoding of special colours, the two address rules and
// the border value.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "tests/per_build/probes.h"
#include "tests/support/library.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

namespace {

using ref::bits;
using ref::from_bits;
using testlib::kInf;

class Codec : public testlib::PerBuild {
 protected:
  const probes::CodecOps& ops() const { return probes::codec(GetParam()); }
  static img::ImageDescriptor descriptor() {
    img::ImageDescriptor d{};
    d.read_constants = testlib::constants().read_origin();
    d.write_constants = testlib::constants().write_origin();
    return d;
  }
  const unsigned char* wc() const { return testlib::constants().write_origin(); }
};

TEST_P(Codec, EveryChannelValueDecodesAndEncodesBack) {
  const img::ImageDescriptor d = descriptor();
  int failures = 0;
  for (int base = -32768; base < 32768 && failures < 10; base += 4) {
    // Four consecutive values in the four channels, rotated so that every
    // value also passes through every lane.
    const int rot = (base / 4) & 3;
    int16_t texel[4];
    for (int k = 0; k < 4; ++k) texel[k] = int16_t(base + ((k + rot) & 3));
    float dec[4];
    int32_t s32[4];
    uint32_t u32[4];
    int16_t back[4];
    ops().decode_texel(&d, texel, dec);
    ops().load_s32(texel, s32);
    ops().load_u32(texel, u32);
    ops().encode_texel(dec, wc(), back);
    for (int k = 0; k < 4; ++k) {
      const int16_t c = texel[k];
      const float want = ref::decode(c);
      const int16_t want_back = c == -32768 ? int16_t(-32767) : c;
      if (bits(dec[k]) != bits(want) || back[k] != want_back || s32[k] != c ||
          u32[k] != uint16_t(c)) {
        ADD_FAILURE() << "channel " << c << " lane " << k << ": decoded 0x" << std::hex
                      << bits(dec[k]) << " (want 0x" << bits(want) << "), re-encoded " << std::dec
                      << back[k] << ", s32 " << s32[k] << ", u32 " << u32[k];
        ++failures;
      }
    }
  }
}

// The reads decode texel pairs from their 16 raw bytes with one 16-bit
// maximum for both texels: every channel value, in every lane of either
// texel, decodes as a texel alone does, in both layouts.
TEST_P(Codec, EveryChannelValueDecodesAlikeInATexelPair) {
  const img::ImageDescriptor d = descriptor();
  int failures = 0;
  for (int base = -32768; base < 32768 && failures < 10; base += 8) {
    const int rot = (base / 8) & 7;
    int16_t pair[8];
    for (int k = 0; k < 8; ++k) pair[k] = int16_t(base + ((k + rot) & 7));
    float out[16];
    ops().decode_pair(&d, pair, out);
    // Channel-major element e is word kSplit[e]: R, B, R', B', then G, A, G', A'.
    static const int kSplit[8] = {0, 2, 4, 6, 1, 3, 5, 7};
    for (int k = 0; k < 8; ++k) {
      const float want = ref::decode(pair[k]);
      if (bits(out[k]) != bits(want)) {
        ADD_FAILURE() << "channel " << pair[k] << " word " << k << ": decoded 0x" << std::hex
                      << bits(out[k]) << " (want 0x" << bits(want) << ")";
        ++failures;
      }
    }
    for (int e = 0; e < 8; ++e) {
      const int16_t c = pair[kSplit[e]];
      if (bits(out[8 + e]) != bits(ref::decode(c))) {
        ADD_FAILURE() << "channel " << c << " split element " << e << ": decoded 0x" << std::hex
                      << bits(out[8 + e]) << " (want 0x" << bits(ref::decode(c)) << ")";
        ++failures;
      }
    }
  }
}

TEST_P(Codec, DecodedValuesOfNamedChannels) {
  const img::ImageDescriptor d = descriptor();
  const struct {
    int16_t c;
    uint32_t bits;
  } cases[] = {{32767, 0x3F800000}, {-32767, 0xBF800000}, {-32768, 0xBF800000},
               {0, 0x00000000},     {1, 0x38000100},      {16384, 0x3F000100},
               {-1, 0xB8000100}};
  for (const auto& c : cases) {
    const int16_t texel[4] = {c.c, c.c, c.c, c.c};
    float dec[4];
    ops().decode_texel(&d, texel, dec);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(dec[k]), c.bits) << "channel " << c.c;
  }
}

TEST_P(Codec, EncodeOfSpecialColours) {
  const struct {
    float v;
    int16_t want;
  } cases[] = {
      {from_bits(0x7FC00000), 32767}, {from_bits(0xFFC00001), 32767}, {kInf, 32767},
      {-kInf, -32767},                {1.0f, 32767},                   {2.0f, 32767},
      {-1.0f, -32767},                {-2.0f, -32767},                 {0.5f, 16384},
      {-0.5f, -16384},                {0.0f, 0},                       {-0.0f, 0},
  };
  const int n = sizeof cases / sizeof cases[0];
  // Each case in every lane, next to three other cases.
  for (int first = 0; first < n; ++first) {
    float v[4];
    int16_t want[4], got[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = cases[(first + k) % n].v;
      want[k] = cases[(first + k) % n].want;
    }
    int32_t channels[4];
    ops().encode_texel(v, wc(), got);
    ops().encode_channels(v, wc(), channels);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(got[k], want[k]) << "encode(" << v[k] << ") in lane " << k;
      EXPECT_EQ(got[k], ref::encode(v[k])) << v[k];
      // The channel-major packers keep the low 16 bits: no saturation needed.
      EXPECT_EQ(channels[k], int32_t(want[k])) << v[k];
    }
  }
}

struct AddressImage {
  const char* name;
  int32_t max_x, max_y, max_z;  // max_z < 0: a 2D image
  int64_t row_pitch, slice_pitch;
};

TEST_P(Codec, GatherOffsetMatchesTexelAddressInsideImages) {
  const AddressImage images[] = {
      {"2D tight", 99, 49, -1, 800, 0},
      {"2D wide rows", 3, 2, -1, 0xFFFFFFF8, 0},
      {"2D row pitch above 2^31", 7, 1, -1, 0x80000008, 0},
      {"2D widest", (1 << 23) - 1, 0, -1, int64_t(8) << 23, 0},
      {"3D tight", 15, 7, 3, 128, 1024},
      {"3D slice pitch near 2^32", 1, 1, 2, 64, 0xFFFFFFF0},
      {"3D both large", 2, 2, 2, 0x40000000, 0xC0000000},
      {"2D array", 31, 31, 255, 256, 8192},
      {"1D array", 1023, 0, 2047, 8192, 8192},
  };
  for (const AddressImage& im : images) {
    img::ImageDescriptor d = descriptor();
    d.row_pitch = im.row_pitch;
    d.slice_pitch = im.slice_pitch;
    d.texels = reinterpret_cast<unsigned char*>(uintptr_t(0x100000000000ull));
    const bool three = im.max_z >= 0;
    const int32_t xs[] = {0, 1, im.max_x / 2, im.max_x};
    const int32_t ys[] = {0, 1 <= im.max_y ? 1 : 0, im.max_y};
    const int32_t zs[] = {0, three && im.max_z >= 1 ? 1 : 0, three ? im.max_z : 0};
    for (int32_t x : xs)
      for (int32_t y : ys)
        for (int32_t z : zs) {
          const int32_t zz = three ? z : -1;
          const int64_t want = int64_t(x) * 8 + int64_t(y) * im.row_pitch +
                               (three ? int64_t(z) * im.slice_pitch : 0);
          EXPECT_EQ(ops().address_offset(&d, x, y, zz), want)
              << im.name << " (" << x << ", " << y << ", " << z << ")";
          EXPECT_EQ(ops().gather_offset(&d, x, y, zz), uint64_t(want))
              << im.name << " (" << x << ", " << y << ", " << z << ")";
        }
  }
}

// Outside those conditions the two rules differ as documented: texel_address
// is signed 64-bit on the full pitches, gather_offset unsigned on their low
// 32 bits (x stays signed in both).
TEST_P(Codec, AddressRulesOutsideTheImage) {
  img::ImageDescriptor d = descriptor();
  d.row_pitch = 800;
  d.slice_pitch = 0x100000010;  // above 2^32: gathers see 0x10
  EXPECT_EQ(ops().address_offset(&d, -1, -1, -1), -8 - 800);
  EXPECT_EQ(ops().gather_offset(&d, -1, 0, -1), uint64_t(-8));
  EXPECT_EQ(ops().gather_offset(&d, 0, -1, -1), 0xFFFFFFFFull * 800);
  EXPECT_EQ(ops().address_offset(&d, 0, 0, 1), 0x100000010);
  EXPECT_EQ(ops().gather_offset(&d, 0, 0, 1), 0x10u);
}

TEST_P(Codec, BorderValueIsPositiveZero) {
  float f[4];
  int32_t i[4];
  memset(f, 0xFF, sizeof f);
  memset(i, 0xFF, sizeof i);
  ops().border(f, i);
  // The four-sample form: the decoded all-zero texel.
  const img::ImageDescriptor d = descriptor();
  const int16_t zero[4] = {0, 0, 0, 0};
  float dec[4];
  ops().decode_texel(&d, zero, dec);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(bits(f[k]), 0u) << "lane " << k;
    EXPECT_EQ(i[k], 0) << "lane " << k;
    EXPECT_EQ(bits(dec[k]), 0u) << "lane " << k;
  }
}

IMG_INSTANTIATE_PER_BUILD(Codec);

}  // namespace
