// Eight-sample 2D reads: the 128-byte result is two four-sample reads of the
// same setting and layout (lanes 0-3, then 4-7) for every built setting, and
// the register interface: hidden result pointer in rdi returned in rax,
// coordinates on the stack (SSE builds) or in ymm0/ymm1 (AVX10), vzeroupper
// at the end of the AVX10 members, nothing written outside the result.
#include <string.h>

#include <cmath>
#include <string>

#include "tests/support/library.h"
#include "tests/support/quad_calls.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using quadcall::Quad;

using testlib::kNaN;
constexpr unsigned kFloatSettings[] = {0, 1, 2, 8, 9, 10, 11, 12, 16, 17, 18, 24, 25, 26, 27, 28};

struct TestImage {
  host::Image img;
  TestImage(int w, int h) {
    host::ImageSpec s;
    s.width = w, s.height = h;
    std::string error;
    EXPECT_TRUE(img.create(s, testlib::constants(), &error)) << error;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int16_t t[4] = {int16_t(x * 1000 - 9000), int16_t(y * 3000 - 5000),
                              int16_t(x * y * 77 + 1), int16_t(32767 - x - y * 16)};
        img.set_texel(x, y, 0, t);
      }
  }
  const img::ImageDescriptor* d() const { return img.descriptor(); }
};

// A result block with guard bytes on both sides; the result sits at an
// offset of 32 (or 16: aligned to 16 but not to 32) from a 64-byte boundary.
struct ResultBlock {
  alignas(64) unsigned char bytes[64 + 128 + 64];
  int offset;
  explicit ResultBlock(int off) : offset(off) { memset(bytes, 0xA5, sizeof bytes); }
  float* result() { return reinterpret_cast<float*>(bytes + 32 + offset); }
  bool guards_intact() const {
    for (int i = 0; i < int(sizeof bytes); ++i) {
      if (i >= 32 + offset && i < 32 + offset + 128) continue;
      if (bytes[i] != 0xA5) return false;
    }
    return true;
  }
};

// Coordinates inside every setting's limits: texel units spread over and
// beyond the image (never at or below -1), runs in some groups; with
// `runs`, runs in both groups and no NaN, most of the runs inside the image
// (blended in x and y: the eight-sample reads' own path for two runs); with
// `joined`, one run of eight texels on one row, most of them inside and
// blended (the path that reads both groups as one run), some ending at the
// last texel of the last row (against the guard page after the image) or
// with the rows wrapped from the last to the first.
void make_octet(uint32_t& seed, unsigned idx, float w, float h, float* x, float* y,
                bool runs = false, bool joined = false) {
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  auto uni = [&](float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / 16777216.0f; };
  if (joined) {
    // Lane k on column a + k and rows j, j + 1, each lane with its own
    // weights; kind 0: one texel apart from anywhere; kinds 3 and 4: the
    // second group a row lower or a column further on (two runs that do not
    // join).
    const uint32_t kind = (next() >> 24) % 8;
    const float x0 = uni(-1.0f, w - 6.0f);
    const float a = kind == 1 ? w - 9.0f : std::floor(uni(0.0f, w - 9.0f));
    const float j = kind == 1 ? h - 2.0f : std::floor(uni(0.0f, h - 2.0f));
    for (int k = 0; k < 8; ++k) {
      const float dx = kind == 4 && k >= 4 ? 1.0f : 0.0f, dy = kind == 3 && k >= 4 ? 1.0f : 0.0f;
      x[k] = kind == 0 ? x0 + float(k) : a + dx + float(k) + 0.5f + uni(0.01f, 0.99f);
      y[k] = kind == 2 ? uni(h - 0.49f, h - 0.01f) : j + dy + 0.5f + uni(0.01f, 0.99f);
    }
  }
  for (int half = 0; half < 2 && !joined; ++half) {
    const bool run = next() % 2 || runs;
    const bool blended = runs && (next() >> 24) % 4 != 0;
    const float x0 = blended ? uni(0.5f, w - 3.5f) : uni(-0.9f, w + 1.0f);
    const float y0 = blended ? uni(0.5f, h - 0.5f) : uni(-0.9f, h + 1.0f);
    for (int k = 4 * half; k < 4 * half + 4; ++k) {
      x[k] = run ? x0 + float(k - 4 * half) : uni(-0.9f, w + 1.0f);
      y[k] = run ? y0 : uni(-0.9f, h + 1.0f);
      if (!runs && next() % 16 == 0) x[k] = kNaN;  // accepted wherever a NaN is defined
    }
  }
  // NaN only where a nearest setting defines it; bilinear clamp_none keeps
  // both taps of every lane inside.
  const bool nan_ok = idx < 16 && (idx & 7) <= 2;
  const bool inner = idx == 16 || idx == 24;
  auto inside = [](float v, float s) { return v < 0.5f ? 0.5f : v > s - 0.5f ? s - 0.5f : v; };
  for (int k = 0; k < 8; ++k) {
    if (!nan_ok && x[k] != x[k]) x[k] = 0.5f;
    if (inner) x[k] = inside(x[k], w), y[k] = inside(y[k], h);
    if (idx & 8) x[k] /= w, y[k] /= h;
  }
}

class Read8 : public testlib::PerBuild {};

TEST_P(Read8, IsTwoFourSampleReads) {
  const Build b = GetParam();
  const TestImage im(11, 6);
  int settings = 0;
  for (unsigned idx : kFloatSettings) {
    for (bool transposed : {false, true}) {
      const host::Slot f8 = testlib::member(b, transposed, testlib::kRead8_2d, idx);
      const host::Slot f4 = testlib::member(b, transposed, testlib::kRead4_2d, idx);
      ++settings;
      uint32_t seed = 7 + idx;
      for (int n = 0; n < 116; ++n) {
        alignas(32) float x[8], y[8];
        make_octet(seed, idx, 11.0f, 6.0f, x, y, n >= 60, n >= 84);
        ResultBlock block(b == Build::AVX10 || n % 2 ? 0 : 16);
        AbiFrame frame;
        quadcall::read8(b, f8, im.d(), x, y, block.result(), &frame);
        const Quad lo = quadcall::read4(b, f4, im.d(), x, y);
        const Quad hi = quadcall::read4(b, f4, im.d(), x + 4, y + 4);
        const float* r = block.result();
        for (int k = 0; k < 8; ++k)
          for (int c = 0; c < 4; ++c) {
            const Quad& q = k < 4 ? lo : hi;
            const int j = k % 4;
            const float want = q.v[transposed ? 4 * c + j : 4 * j + c];
            const float got = r[transposed ? 8 * c + k : 4 * k + c];
            EXPECT_EQ(ref::bits(got), ref::bits(want))
                << "setting " << idx << (transposed ? " transposed" : "") << " sample " << k
                << " channel " << c;
          }
        EXPECT_EQ(frame.rax, reinterpret_cast<uint64_t>(r));
        EXPECT_TRUE(block.guards_intact()) << "setting " << idx << ": write outside the result";
      }
    }
  }
  EXPECT_GE(settings, 16) << "the nearest members at least, in both layouts";
}

// The result is stored after both groups are read: with the 128-byte result
// over the very texels that lanes 4-7 read (texels 16-31 of row 0), every
// lane still reads the image as it was before the call, as with a separate
// result.
TEST_P(Read8, StoresAfterBothGroupsRead) {
  const Build b = GetParam();
  alignas(32) float x[8], y[8];
  for (int k = 0; k < 8; ++k) x[k] = 2.3f + 3.1f * float(k) + (k >= 4 ? 4.0f : 0.0f), y[k] = 0.7f;
  for (unsigned idx : {0u, 2u, 16u, 18u}) {
    for (bool transposed : {false, true}) {
      const host::Slot f8 = testlib::member(b, transposed, testlib::kRead8_2d, idx);
      const TestImage apart(32, 4), over(32, 4);
      alignas(32) float want[32];
      quadcall::read8(b, f8, apart.d(), x, y, want);
      float* result = reinterpret_cast<float*>(over.img.texel(16, 0));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(result) % 32, 0u);
      quadcall::read8(b, f8, over.d(), x, y, result);
      for (int i = 0; i < 32; ++i)
        EXPECT_EQ(ref::bits(result[i]), ref::bits(want[i]))
            << "setting " << idx << (transposed ? " transposed" : "") << " float " << i;
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(Read8);

class Read8Abi : public testlib::PerBuild {};

// Register interface, a row per build and layout (each build runs its own
// rows): eight texels of one row in order (two runs), rax = rdi, callee-saved
// registers and MXCSR kept, and after an AVX10 member every upper half is
// zero.
TEST_P(Read8Abi, RegisterInterface) {
  const Build b = GetParam();
  if (b == Build::AVX10 && !host::cpu_supports(Build::AVX10)) GTEST_SKIP() << "no AVX10";
  const TestImage im(11, 6);
  struct Row {
    Build b;
    bool transposed;
    int offset;  // of the result from a 32-byte boundary
  };
  const Row rows[] = {{Build::SSE3, false, 16},  {Build::SSE3, true, 0},   {Build::SSE41, false, 0},
                      {Build::SSE41, true, 16},  {Build::AVX10, false, 0}, {Build::AVX10, true, 0}};
  alignas(32) const float x[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
  alignas(32) const float y[8] = {3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f};
  for (const Row& r : rows) {
    if (r.b != b) continue;
    const std::string what = std::string(host::build_name(r.b)) + (r.transposed ? " transposed" : "");
    ResultBlock block(r.offset);
    AbiFrame f;
    quadcall::read8(r.b, testlib::member(r.b, r.transposed, testlib::kRead8_2d, 0), im.d(), x, y, block.result(), &f);
    const float* out = block.result();
    for (int k = 0; k < 8; ++k) {
      const ref::Color want = ref::decode_texel(im.img.texel(k, 3));
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(ref::bits(out[r.transposed ? 8 * c + k : 4 * k + c]), ref::bits(want.c[c]))
            << what << " sample " << k << " channel " << c;
    }
    EXPECT_TRUE(block.guards_intact()) << what;
    EXPECT_EQ(f.rax, reinterpret_cast<uint64_t>(out)) << what;
    EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << what;
    EXPECT_EQ(f.mxcsr & 0xFFC0u, 0x1F80u & 0xFFC0u) << what;
    if (r.b == Build::AVX10) {
      for (int reg = 0; reg < 16; ++reg) EXPECT_TRUE(abi_upper_zero(f, reg)) << what << " ymm" << reg;
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(Read8Abi);

}  // namespace
