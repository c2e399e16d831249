// Write entry points through their table slots: the colour conversions,
// exactly which bytes each write changes, both layouts, the run write's
// alignment paths, and agreement of the three builds.
#include <string.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/support/library.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"
#include "tests/support/write_calls.h"

namespace {

using calls::as;
using host::Build;
namespace tslot = host::tslot;
namespace slot = host::slot;

using testlib::kInf;
using testlib::kNaN;

// An image whose every byte holds a canary; expected() starts as a copy, the
// test patches in the bytes a write must store, and check() compares the
// whole image with it.
class Canvas {
 public:
  explicit Canvas(const host::ImageSpec& spec, const host::Constants& c = testlib::constants()) {
    std::string error;
    if (!image_.create(spec, c, &error)) ADD_FAILURE() << error;
    base_ = image_.descriptor()->texels;
    for (size_t i = 0; i < image_.extent(); ++i) base_[i] = uint8_t(0xA5 ^ (i * 29));
    expected_.assign(base_, base_ + image_.extent());
  }
  const img::ImageDescriptor* d() const { return image_.descriptor(); }
  img::ImageDescriptor* mutable_d() { return image_.mutable_descriptor(); }
  unsigned char* base() const { return base_; }
  size_t offset(int64_t x, int64_t y, int64_t z = 0) const {
    return size_t(x * 8 + y * d()->row_pitch + z * d()->slice_pitch);
  }
  void expect_texel(size_t offset, const int16_t ch[4]) { memcpy(&expected_[offset], ch, 8); }
  void expect_texel(size_t offset, const float color[4]) {
    int16_t ch[4];
    for (int k = 0; k < 4; ++k) ch[k] = ref::encode(color[k]);
    expect_texel(offset, ch);
  }
  std::vector<uint8_t> bytes() const { return {base_, base_ + image_.extent()}; }
  // Every byte equals the expectation; names the first that does not.
  testing::AssertionResult check() const {
    for (size_t i = 0; i < image_.extent(); ++i)
      if (base_[i] != expected_[i])
        return testing::AssertionFailure()
               << "byte " << i << " (texel byte " << i % 8 << ") is " << int(base_[i])
               << ", expected " << int(expected_[i]);
    return testing::AssertionSuccess();
  }

 private:
  host::Image image_;
  unsigned char* base_ = nullptr;
  std::vector<uint8_t> expected_;
};

host::ImageSpec spec_2d(int64_t w, int64_t h, int64_t row_pitch = 0) {
  host::ImageSpec s;
  s.kind = host::ImageKind::image2d;
  s.width = w, s.height = h, s.row_pitch = row_pitch;
  return s;
}
host::ImageSpec spec_3d(int64_t w, int64_t h, int64_t depth, int64_t row_pitch,
                        int64_t slice_pitch) {
  host::ImageSpec s;
  s.kind = host::ImageKind::image3d;
  s.width = w, s.height = h, s.depth = depth, s.row_pitch = row_pitch, s.slice_pitch = slice_pitch;
  return s;
}

__m128i coord(int32_t x, int32_t y, int32_t z = 0, int32_t w = 0) {
  return _mm_setr_epi32(x, y, z, w);
}
__m128 color(const float c[4]) { return _mm_loadu_ps(c); }

// Colour cases with the channels every float writer must store.
struct EncodeCase {
  float in[4];
  int16_t out[4];
};
const EncodeCase kEncodeCases[] = {
    {{kNaN, kInf, -kInf, -0.0f}, {32767, 32767, -32767, 0}},
    {{0.5f, -0.5f, 1.0f, -1.0f}, {16384, -16384, 32767, -32767}},
    {{2.0f, -2.0f, 0.0f, 3.0518509e-05f}, {32767, -32767, 0, 1}},
    {{1.0e30f, -1.0e30f, -1.0e-30f, 0.50001526f}, {32767, -32767, 0, 16384}},
    {{-kNaN, 0.25f, -0.75f, 0.999f}, {32767, 8192, -24575, 32734}},
};

// Distinct colours for the multi-texel writes, mixing special values.
const float kMix[] = {kNaN, -kInf, 0.5f, -0.5f, 1.0f, -1.0f, -0.0f, 0.25f, 2.0f, kInf,
                      -0.3f, 0.7f, 1.0e-5f};
constexpr int kMixCount = sizeof kMix / sizeof kMix[0];
float mix(int texel, int channel) { return kMix[(4 * texel + channel * 3) % kMixCount]; }

using Writes = testlib::PerBuild;

// Every float writer stores each case's channels, and only in its texels.
TEST_P(Writes, FloatWritersStoreTheEncodedChannels) {
  const Build b = GetParam();
  const host::Tables& t = testlib::tables(b);
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.in[0] << " " << c.in[1] << " " << c.in[2]
                                    << " " << c.in[3]);
    {  // 2D, lanes 2 and 3 of the coordinate ignored
      Canvas cv(spec_2d(4, 3, 48));
      as<calls::WriteF>(t.transposed[tslot::write_2d_fi])(cv.d(), color(c.in),
                                                          coord(2, 1, -77, 1 << 30));
      cv.expect_texel(cv.offset(2, 1), c.out);
      EXPECT_TRUE(cv.check()) << "write_2d_fi";
    }
    {  // 3D with padded pitches, lane 3 ignored
      Canvas cv(spec_3d(3, 2, 3, 40, 104));
      as<calls::WriteF>(t.transposed[tslot::write_3d_fi])(cv.d(), color(c.in),
                                                          coord(1, 1, 2, -5));
      cv.expect_texel(cv.offset(1, 1, 2), c.out);
      EXPECT_TRUE(cv.check()) << "write_3d_fi";
    }
    {  // memory to memory, input and output at odd addresses
      alignas(16) unsigned char in[32], out[24];
      memset(out, 0x5A, sizeof out);
      memcpy(in + 4, c.in, 16);
      as<calls::Convert>(t.transposed[tslot::convert_pixel])(
          reinterpret_cast<const float*>(in + 4), out + 3, testlib::constants().write_origin());
      unsigned char want[24];
      memset(want, 0x5A, sizeof want);
      memcpy(want + 3, c.out, 8);
      EXPECT_EQ(memcmp(out, want, sizeof out), 0) << "convert_pixel";
    }
    {  // four-texel writes: the same colour in every texel, both layouts
      for (bool transposed : {false, true}) {
        Canvas cv(spec_2d(6, 2));
        const __m128 v = color(c.in);
        if (transposed) {
          as<calls::Write4>(t.transposed[tslot::write4_2d_fi])(
              cv.d(), _mm_set1_ps(c.in[0]), _mm_set1_ps(c.in[1]), _mm_set1_ps(c.in[2]),
              _mm_set1_ps(c.in[3]), coord(1, 1, 9, 9));
        } else {
          as<calls::Write4>(t.plain[slot::write4_2d])(cv.d(), v, v, v, v, coord(1, 1, 9, 9));
        }
        for (int k = 0; k < 4; ++k) cv.expect_texel(cv.offset(1 + k, 1), c.out);
        EXPECT_TRUE(cv.check()) << "write4_2d_fi transposed=" << transposed;
      }
    }
  }
}

TEST_P(Writes, SignedChannelsSaturate) {
  const host::Tables& t = testlib::tables(GetParam());
  struct Case {
    int32_t in[4];
    int16_t out[4];
  } cases[] = {
      {{40000, -40000, 5, -5}, {32767, -32768, 5, -5}},
      {{INT32_MIN, INT32_MAX, 32767, -32768}, {-32768, 32767, 32767, -32768}},
      {{32768, -32769, 0, -1}, {32767, -32768, 0, -1}},
  };
  for (const Case& c : cases) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.in));
    Canvas c2(spec_2d(3, 3));
    as<calls::WriteI>(t.transposed[tslot::write_2d_ii])(c2.d(), v, coord(1, 2, -1, -1));
    c2.expect_texel(c2.offset(1, 2), c.out);
    EXPECT_TRUE(c2.check()) << "write_2d_ii " << c.in[0];
    Canvas c3(spec_3d(2, 2, 2, 24, 64));
    as<calls::WriteI>(t.transposed[tslot::write_3d_ii])(c3.d(), v, coord(1, 0, 1, -1));
    c3.expect_texel(c3.offset(1, 0, 1), c.out);
    EXPECT_TRUE(c3.check()) << "write_3d_ii " << c.in[0];
  }
}

// Signed colours are stored without any constant: with both record
// addresses null the writes store the same bytes.
TEST_P(Writes, SignedWritesReadNoConstantRecord) {
  const host::Tables& t = testlib::tables(GetParam());
  const __m128i v = _mm_setr_epi32(40000, -40000, 5, -5);
  const int16_t want[4] = {32767, -32768, 5, -5};
  Canvas c2(spec_2d(3, 3));
  img::ImageDescriptor bare2 = *c2.d();
  bare2.read_constants = nullptr;
  bare2.write_constants = nullptr;
  as<calls::WriteI>(t.transposed[tslot::write_2d_ii])(&bare2, v, coord(1, 2));
  c2.expect_texel(c2.offset(1, 2), want);
  EXPECT_TRUE(c2.check()) << "write_2d_ii";
  Canvas c3(spec_3d(2, 2, 2, 24, 64));
  img::ImageDescriptor bare3 = *c3.d();
  bare3.read_constants = nullptr;
  bare3.write_constants = nullptr;
  as<calls::WriteI>(t.transposed[tslot::write_3d_ii])(&bare3, v, coord(1, 0, 1));
  c3.expect_texel(c3.offset(1, 0, 1), want);
  EXPECT_TRUE(c3.check()) << "write_3d_ii";
}

// Both bias pairs the host may supply; the stored channel as uint16.
TEST_P(Writes, UnsignedChannelsUnderBothBiasPairs) {
  const host::Tables& t = testlib::tables(GetParam());
  const host::Constants biased(true), unbiased(false);
  struct Case {
    bool bias;
    uint32_t in[4];
    uint16_t out[4];
  } cases[] = {
      {true, {65535, 65536, 0x80000000u, 7}, {0xFFFF, 0xFFFF, 0x0000, 7}},
      {false, {65535, 65536, 0x80000000u, 7}, {32767, 32767, 0, 7}},
      {true, {0, 32767, 32768, 0xFFFFFFFFu}, {0, 32767, 32768, 0}},
      {false, {0, 32767, 32768, 0xFFFFFFFFu}, {0, 32767, 32767, 0}},
      {true, {0x7FFFFFFFu, 1, 0x80000001u, 40000}, {0xFFFF, 1, 0, 40000}},
      {false, {0x7FFFFFFFu, 1, 0x80000001u, 40000}, {32767, 1, 0, 32767}},
  };
  for (const Case& c : cases) {
    const host::Constants& k = c.bias ? biased : unbiased;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.in));
    int16_t want[4];
    memcpy(want, c.out, 8);
    Canvas c2(spec_2d(3, 3), k);
    as<calls::WriteI>(t.transposed[tslot::write_2d_ui])(c2.d(), v, coord(2, 1, 5, 5));
    c2.expect_texel(c2.offset(2, 1), want);
    EXPECT_TRUE(c2.check()) << "write_2d_ui bias=" << c.bias << " " << c.in[0];
    Canvas c3(spec_3d(3, 2, 2, 0, 0), k);
    as<calls::WriteI>(t.transposed[tslot::write_3d_ui])(c3.d(), v, coord(0, 1, 1, 5));
    c3.expect_texel(c3.offset(0, 1, 1), want);
    EXPECT_TRUE(c3.check()) << "write_3d_ui bias=" << c.bias << " " << c.in[0];
  }
}

// What write_2d_ui stores, read_2d_ui returns: every u up to 65535 with the
// 32768 / 0x8000 pair, every u up to 32767 with the 0 / 0 pair.
TEST_P(Writes, UnsignedRoundTripThroughTheIntegerRead) {
  const host::Tables& t = testlib::tables(GetParam());
  const auto write = as<calls::WriteI>(t.transposed[tslot::write_2d_ui]);
  const auto read = as<calls::ReadI>(t.transposed[tslot::read_2d_ui]);
  for (bool bias : {true, false}) {
    const host::Constants k(bias);
    host::Image img;
    std::string error;
    ASSERT_TRUE(img.create(spec_2d(2, 1), k, &error)) << error;
    const uint32_t limit = bias ? 65535 : 32767;
    for (uint32_t u = 0; u <= limit; u += 4) {
      const __m128i v = _mm_setr_epi32(int32_t(u), int32_t(u + 1), int32_t(u + 2), int32_t(u + 3));
      write(img.descriptor(), v, coord(1, 0));
      alignas(16) uint32_t got[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(got), read(img.descriptor(), coord(1, 0)));
      for (uint32_t k2 = 0; k2 < 4; ++k2)
        if (got[k2] != u + k2) {
          ADD_FAILURE() << "bias=" << bias << " u=" << u + k2 << " read back " << got[k2];
          return;
        }
    }
  }
}

// Channel-major and texel-major writes of distinct colours store the same
// bytes, and exactly the texels of the write.
TEST_P(Writes, FourAndEightTexelWritesInBothLayouts) {
  const Build b = GetParam();
  const host::Tables& t = testlib::tables(b);
  float tm[8][4];  // colour of texel k
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 4; ++c) tm[k][c] = mix(k, c);

  {  // four texels at (3, 2)
    Canvas plain(spec_2d(9, 4)), trans(spec_2d(9, 4));
    as<calls::Write4>(t.plain[slot::write4_2d])(plain.d(), color(tm[0]), color(tm[1]),
                                                color(tm[2]), color(tm[3]), coord(3, 2, -1, -1));
    float ch[4][4];
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) ch[c][k] = tm[k][c];
    as<calls::Write4>(t.transposed[tslot::write4_2d_fi])(trans.d(), color(ch[0]), color(ch[1]),
                                                         color(ch[2]), color(ch[3]),
                                                         coord(3, 2, -1, -1));
    for (int k = 0; k < 4; ++k) {
      plain.expect_texel(plain.offset(3 + k, 2), tm[k]);
      trans.expect_texel(trans.offset(3 + k, 2), tm[k]);
    }
    EXPECT_TRUE(plain.check()) << "write4_2d_fi";
    EXPECT_TRUE(trans.check()) << "write4_2d_fi transposed";
    EXPECT_EQ(plain.bytes(), trans.bytes());
  }
  {  // eight texels at (1, 1): texel-major vector k = (texel k, texel k + 4)
    Canvas plain(spec_2d(10, 3)), trans(spec_2d(10, 3));
    float v[4][8], ch[4][8];
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 4; ++c) v[k][c] = tm[k][c], v[k][4 + c] = tm[k + 4][c];
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 8; ++k) ch[c][k] = tm[k][c];
    const int32_t at[4] = {1, 1, 1 << 30, -9};
    calls::call_write8(b, t.plain[slot::write8_2d], plain.d(), v, at);
    calls::call_write8(b, t.transposed[tslot::write8_2d_fi], trans.d(), ch, at);
    for (int k = 0; k < 8; ++k) {
      plain.expect_texel(plain.offset(1 + k, 1), tm[k]);
      trans.expect_texel(trans.offset(1 + k, 1), tm[k]);
    }
    EXPECT_TRUE(plain.check()) << "write8_2d_fi";
    EXPECT_TRUE(trans.check()) << "write8_2d_fi transposed";
    EXPECT_EQ(plain.bytes(), trans.bytes());
  }
}

// Run writes from first-texel addresses at 0, 2 and 8 modulo 16, counts 0 to
// 9, both layouts: the same bytes everywhere, only the run's texels changed,
// result 1.
TEST_P(Writes, RunWritesOnEveryAlignmentPath) {
  const host::Tables& t = testlib::tables(GetParam());
  const auto plain = as<calls::WriteRun>(t.plain[slot::write_array_2d]);
  const auto trans = as<calls::WriteRunT>(t.transposed[tslot::write_array_2d_fi]);
  constexpr int kMax = 9;
  alignas(16) float elements[kMax][4];
  // Channel arrays: aligned for the aligned first texel, one float past an
  // aligned address otherwise (they then need no alignment).
  alignas(16) float planes[4][16];
  for (int i = 0; i < kMax; ++i)
    for (int c = 0; c < 4; ++c) elements[i][c] = mix(i, c);

  std::vector<uint8_t> first_bytes[kMax + 1];
  for (int misalign : {0, 2, 8}) {
    const int shift = misalign ? 1 : 0;
    for (int i = 0; i < kMax; ++i)
      for (int c = 0; c < 4; ++c) planes[c][shift + i] = elements[i][c];
    for (int count = 0; count <= kMax; ++count) {
      for (bool transposed : {false, true}) {
        SCOPED_TRACE(testing::Message() << "address mod 16 = " << misalign << ", count " << count
                                        << (transposed ? ", channel-major" : ", texel-major"));
        // Rows of 256 bytes; the run starts at (2, 1), i.e. 272 bytes in,
        // and texels is moved by the misalignment.
        host::ImageSpec s = spec_2d(16, 3, 256);
        s.guard = host::ImageSpec::Guard::before;
        Canvas cv(s);
        cv.mutable_d()->texels = cv.base() + misalign;
        ASSERT_EQ(uintptr_t(cv.base() + misalign + 272) % 16, uintptr_t(misalign));
        int r;
        if (transposed)
          r = trans(cv.d(), 2, 1, uint64_t(count), planes[0] + shift, planes[1] + shift,
                    planes[2] + shift, planes[3] + shift);
        else
          r = plain(cv.d(), 2, 1, uint64_t(count), &elements[0][0]);
        EXPECT_EQ(r, 1);
        for (int i = 0; i < count; ++i) cv.expect_texel(size_t(misalign + 272 + 8 * i), elements[i]);
        EXPECT_TRUE(cv.check());
        // The run's bytes are the same on every path.
        std::vector<uint8_t> run(cv.base() + misalign + 272, cv.base() + misalign + 272 + 8 * count);
        if (misalign == 0 && !transposed)
          first_bytes[count] = run;
        else
          EXPECT_EQ(run, first_bytes[count]);
      }
    }
  }
}

// x and y of the run write are full 64-bit signed values.
TEST_P(Writes, RunWriteTakesSignedSixtyFourBitCoordinates) {
  const host::Tables& t = testlib::tables(GetParam());
  alignas(16) float elements[3][4] = {{0.5f, 0, 0, 0}, {1, 1, 1, 1}, {-1, 0.25f, 0, kNaN}};
  host::ImageSpec s = spec_2d(8, 4);
  Canvas cv(s);
  // texels moved to (5, 2): the run at (-5, -2) starts at the image's (0, 0).
  cv.mutable_d()->texels = cv.base() + cv.offset(5, 2);
  EXPECT_EQ(as<calls::WriteRun>(t.plain[slot::write_array_2d])(cv.d(), -5, -2, 3, &elements[0][0]),
            1);
  for (int i = 0; i < 3; ++i) cv.expect_texel(size_t(8 * i), elements[i]);
  EXPECT_TRUE(cv.check());
}

// The eight-texel run stub writes nothing and returns 1, in both layouts (the
// texel-major one is in no table).
TEST_P(Writes, EightTexelRunStubs) {
  const Build b = GetParam();
  const host::Tables& t = testlib::tables(b);
  const elfsym::Symbol* table = testlib::symbols().find(std::string("__FunctionTable_") +
                                                        host::build_name(b));
  const elfsym::Symbol* stub = testlib::symbols().find(
      std::string("__write8_array_2d_fi_clamp_none_snorm16_rgba_") + host::build_name(b));
  ASSERT_TRUE(table && stub);
  ASSERT_TRUE(stub->function);
  const uintptr_t base = reinterpret_cast<uintptr_t>(t.plain) - table->value;
  EXPECT_EQ(reinterpret_cast<calls::Stub>(base + stub->value)(), 1);
  EXPECT_EQ(as<calls::Stub>(t.transposed[tslot::write8_array_2d_fi])(), 1);
}

IMG_INSTANTIATE_PER_BUILD(Writes);

// The three builds store the same bytes and return the same results for
// random colours of every kind (any float bit pattern, any integer).
TEST(WritesAcrossBuilds, IdenticalBytes) {
  std::mt19937 rng(20240611);
  auto rand_float = [&] {
    const uint32_t u = rng();
    switch (u % 4) {
      case 0: return ref::from_bits(u);                            // any pattern
      case 1: return float(int32_t(u >> 8) % 65536) / 32767.0f;    // inside [-2, 2]
      case 2: return (float(u % 65535) - 32767.0f) / 32767.0f + 0.5f / 32767.0f;  // ties
      default: return float(int32_t(u)) * 1e-9f;
    }
  };
  constexpr int kRounds = 300;
  std::vector<float> f(kRounds * 32);
  std::vector<uint32_t> n(kRounds * 4);
  for (float& v : f) v = rand_float();
  for (uint32_t& v : n) {
    const uint32_t u = rng();
    v = u % 3 == 0 ? u : u % 3 == 1 ? u % 70000 : uint32_t(int32_t(u % 80000) - 40000);
  }
  std::vector<uint8_t> result[3];
  for (Build b : host::kBuilds) {
    const host::Tables& t = testlib::tables(b);
    const host::Constants unbiased(false);
    Canvas cv(spec_2d(16, 8));
    Canvas cu(spec_2d(16, 8), unbiased);
    std::vector<uint8_t>& out = result[int(b)];
    for (int r = 0; r < kRounds; ++r) {
      const float* v = &f[size_t(r) * 32];
      const __m128i ni = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&n[size_t(r) * 4]));
      as<calls::WriteF>(t.transposed[tslot::write_2d_fi])(cv.d(), _mm_loadu_ps(v), coord(0, 0));
      as<calls::WriteI>(t.transposed[tslot::write_2d_ii])(cv.d(), ni, coord(1, 0));
      as<calls::WriteI>(t.transposed[tslot::write_2d_ui])(cv.d(), ni, coord(2, 0));
      as<calls::WriteI>(t.transposed[tslot::write_2d_ui])(cu.d(), ni, coord(2, 0));
      as<calls::Write4>(t.plain[slot::write4_2d])(cv.d(), _mm_loadu_ps(v), _mm_loadu_ps(v + 4),
                                                  _mm_loadu_ps(v + 8), _mm_loadu_ps(v + 12),
                                                  coord(4, 1));
      as<calls::Write4>(t.transposed[tslot::write4_2d_fi])(
          cv.d(), _mm_loadu_ps(v), _mm_loadu_ps(v + 4), _mm_loadu_ps(v + 8), _mm_loadu_ps(v + 12),
          coord(8, 1));
      const int32_t at[4] = {0, 2, 0, 0};
      const float(*oct)[8] = reinterpret_cast<const float(*)[8]>(v);
      calls::call_write8(b, t.plain[slot::write8_2d], cv.d(), oct, at);
      const int32_t at2[4] = {8, 2, 0, 0};
      calls::call_write8(b, t.transposed[tslot::write8_2d_fi], cv.d(), oct, at2);
      alignas(16) float elements[7][4];
      memcpy(elements, v, sizeof elements);
      const int count = r % 8;
      out.push_back(uint8_t(as<calls::WriteRun>(t.plain[slot::write_array_2d])(
          cv.d(), r % 3, 3, uint64_t(count), &elements[0][0])));
      out.push_back(uint8_t(as<calls::WriteRunT>(t.transposed[tslot::write_array_2d_fi])(
          cv.d(), r % 3, 4, uint64_t(count), v, v + 8, v + 16, v + 24)));
      for (const Canvas* c : {&cv, &cu}) {
        const std::vector<uint8_t> bytes = c->bytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
      }
      // The float writes agree with the scalar reference as well.
      int16_t got[4];
      memcpy(got, cv.base(), 8);
      for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], ref::encode(v[k])) << "channel " << k;
    }
  }
  EXPECT_TRUE(result[0] == result[1]) << "SSE3 and SSE41 differ";
  EXPECT_TRUE(result[0] == result[2]) << "SSE3 and AVX10 differ";
}

}  // namespace
