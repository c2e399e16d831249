// Register interface of the writes and integer-coordinate reads, through the
// assembly caller: arguments exactly where the convention puts them, every
// callee-saved register and MXCSR preserved, the result register, and
// vzeroupper only where the entry point uses 256-bit registers (the AVX10
// eight-texel writes). One test per entry-point kind, run for each build, a
// row per layout or family.
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/abi_call.h"
#include "tests/support/library.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"
#include "tests/support/write_calls.h"

namespace {

using host::Build;
namespace tslot = host::tslot;
namespace slot = host::slot;

constexpr uint8_t kUpperPoison = 0x9C;
constexpr uint32_t kMxcsr = 0x1F80;
using testlib::kNaN;

// A frame with garbage in every vector register (upper halves included on
// AVX10 rows) and in every stack word; set() places the real arguments.
struct Call {
  AbiFrame f;
  explicit Call(Build b) {
    memset(&f, 0, sizeof f);
    for (int r = 0; r < 16; ++r) {
      for (int i = 0; i < 16; ++i) f.vec[r][i] = uint8_t(0xF0 + r);  // NaN floats
      for (int i = 16; i < 32; ++i) f.vec[r][i] = kUpperPoison;
    }
    for (int i = 0; i < 32; ++i) f.stack[i] = 0x7FC0DEAD7FC0BEEFull;  // NaN floats
    for (int i = 0; i < 6; ++i) f.gpr[i] = 0xDEAD000000000000ull + uint64_t(i);
    f.use_ymm = b == Build::AVX10;
    f.stack_words = 0;
  }
  void xmm(int r, const void* p) { memcpy(f.vec[r], p, 16); }
  void ymm(int r, const void* p) { memcpy(f.vec[r], p, 32); }
  void run(const void* fn) { abi_call(fn, &f); }
  void run(host::Slot fn) { run(reinterpret_cast<const void*>(fn)); }
};

// What every entry point must leave behind.
void expect_convention(const Call& c, Build b, bool clears_upper) {
  EXPECT_EQ(c.f.saved_ok, kAllCalleeSaved);
  EXPECT_EQ(c.f.mxcsr & 0xFFC0u, kMxcsr & 0xFFC0u) << "control bits of MXCSR changed";
  if (b != Build::AVX10) return;
  int zero = 0;
  for (int r = 0; r < 16; ++r) zero += abi_upper_zero(c.f, r);
  if (clears_upper)
    EXPECT_EQ(zero, 16) << "vzeroupper missing";
  else
    EXPECT_LT(zero, 16) << "upper halves all cleared: vzeroupper where none belongs";
}

// A fresh 2D (or 3D) image of zero texels.
struct Target {
  host::Image img;
  explicit Target(bool three_d, const host::Constants& k = testlib::constants()) {
    host::ImageSpec s;
    s.kind = three_d ? host::ImageKind::image3d : host::ImageKind::image2d;
    s.width = 12, s.height = 3, s.depth = three_d ? 2 : 1;
    std::string error;
    EXPECT_TRUE(img.create(s, k, &error)) << error;
    memset(img.descriptor()->texels, 0, img.extent());
  }
  uint64_t d() const { return reinterpret_cast<uint64_t>(img.descriptor()); }
  std::vector<int16_t> row(int64_t x, int64_t y, int64_t z, int n) const {
    std::vector<int16_t> v(size_t(n) * 4);
    for (int i = 0; i < n; ++i) img.get_texel(x + i, y, z, &v[size_t(i) * 4]);
    return v;
  }
};

// Runs body(transposed, t, c) for both layouts of build b, with a fresh
// target image and a call frame whose rdi is the target's descriptor.
template <class Body>
void each_layout(Build b, Body body) {
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(transposed ? "channel-major" : "texel-major");
    Target t(false);
    Call c(b);
    c.f.gpr[0] = t.d();
    body(transposed, t, c);
  }
}

std::vector<int16_t> encoded(const float (*colors)[4], int n) {
  std::vector<int16_t> v;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) v.push_back(ref::encode(colors[i][c]));
  return v;
}

const float kColors[8][4] = {{0.5f, -0.5f, 1.0f, -1.0f}, {kNaN, 0.25f, -0.0f, 2.0f},
                             {0.1f, 0.2f, 0.3f, 0.4f},   {-0.1f, -0.2f, -0.3f, -0.4f},
                             {0.6f, 0.7f, 0.8f, 0.9f},   {-0.6f, -0.7f, -0.8f, -0.9f},
                             {0.01f, 0.02f, 0.03f, 0.04f}, {1.0f, 0.0f, -1.0f, 0.0f}};

class AbiWrites : public testlib::PerBuild {};

// write_2d_fi / write_3d_fi / write_2d_ii / ... : rdi descriptor, xmm0
// colour, xmm1 coordinate; no result.
TEST_P(AbiWrites, SingleTexel) {
  const Build b = GetParam();
  struct Family {
    const char* name;
    unsigned slot;
    bool three_d;
    int type;  // 0 float, 1 signed, 2 unsigned
  } families[] = {
      {"write_2d_fi", tslot::write_2d_fi, false, 0}, {"write_3d_fi", tslot::write_3d_fi, true, 0},
      {"write_2d_ii", tslot::write_2d_ii, false, 1}, {"write_3d_ii", tslot::write_3d_ii, true, 1},
      {"write_2d_ui", tslot::write_2d_ui, false, 2}, {"write_3d_ui", tslot::write_3d_ui, true, 2},
  };
  const int32_t ints[4] = {40000, -3, 7, 65535};
  const int16_t want[3][4] = {{16384, -16384, 32767, -32767},
                              {32767, -3, 7, 32767},
                              {-25536 /* 40000 */, 0, 7, -1 /* 65535 */}};
  for (const Family& fam : families) {
    SCOPED_TRACE(fam.name);
    Target t(fam.three_d);
    Call c(b);
    c.f.gpr[0] = t.d();
    if (fam.type == 0)
      c.xmm(0, kColors[0]);
    else
      c.xmm(0, ints);
    const int32_t at[4] = {5, 2, fam.three_d ? 1 : -4, -9};
    c.xmm(1, at);
    c.run(testlib::tables(b).transposed[fam.slot]);
    expect_convention(c, b, false);
    EXPECT_EQ(t.row(5, 2, fam.three_d ? 1 : 0, 1),
              std::vector<int16_t>(want[fam.type], want[fam.type] + 4));
  }
}

// convert_pixel: rdi source, rsi destination, rdx write constants.
TEST_P(AbiWrites, ConvertPixel) {
  const Build b = GetParam();
  alignas(16) unsigned char in[32], out[16];
  memcpy(in + 8, kColors[1], 16);
  memset(out, 0x77, sizeof out);
  Call c(b);
  c.f.gpr[0] = reinterpret_cast<uint64_t>(in + 8);
  c.f.gpr[1] = reinterpret_cast<uint64_t>(out + 1);
  c.f.gpr[2] = reinterpret_cast<uint64_t>(testlib::constants().write_origin());
  c.run(testlib::tables(b).transposed[tslot::convert_pixel]);
  expect_convention(c, b, false);
  std::vector<int16_t> got(4);
  memcpy(got.data(), out + 1, 8);
  EXPECT_EQ(got, encoded(kColors + 1, 1));
  EXPECT_EQ(out[0], 0x77);
  EXPECT_EQ(out[9], 0x77);
}

// write4_2d_fi: rdi, xmm0-xmm3 colours (texel-major) or R, G, B, A
// (channel-major), xmm4 coordinate.
TEST_P(AbiWrites, FourTexels) {
  const Build b = GetParam();
  each_layout(b, [&](bool transposed, Target& t, Call& c) {
    for (int k = 0; k < 4; ++k) {
      float v[4];
      for (int j = 0; j < 4; ++j) v[j] = transposed ? kColors[j][k] : kColors[k][j];
      c.xmm(k, v);
    }
    const int32_t at[4] = {3, 1, 1 << 29, -1};
    c.xmm(4, at);
    c.run(testlib::member(b, transposed, testlib::kWrite4_2d));
    expect_convention(c, b, false);
    EXPECT_EQ(t.row(3, 1, 0, 4), encoded(kColors, 4));
  });
}

// write8_2d_fi: SSE3 and SSE41 take the four 32-byte vectors on the stack
// (vector k at bytes 32k of the argument area) and the coordinate in xmm0;
// AVX10 takes them in ymm0-ymm3 and the coordinate in xmm4, and returns with
// the upper halves cleared.
TEST_P(AbiWrites, EightTexels) {
  const Build b = GetParam();
  each_layout(b, [&](bool transposed, Target& t, Call& c) {
    alignas(32) float v[4][8];
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j) {
        if (transposed) {
          v[k][j] = kColors[j][k], v[k][4 + j] = kColors[4 + j][k];
        } else {
          v[k][j] = kColors[k][j], v[k][4 + j] = kColors[k + 4][j];
        }
      }
    const int32_t at[4] = {2, 2, -7, 1 << 30};
    if (b == Build::AVX10) {
      for (int k = 0; k < 4; ++k) c.ymm(k, v[k]);
      c.xmm(4, at);
    } else {
      memcpy(c.f.stack, v, sizeof v);
      c.f.stack_words = 16;
      c.xmm(0, at);
    }
    c.run(testlib::member(b, transposed, testlib::kWrite8_2d));
    expect_convention(c, b, b == Build::AVX10);
    EXPECT_EQ(t.row(2, 2, 0, 8), encoded(kColors, 8));
  });
}

// write_array_2d_fi: rdi, rsi x, rdx y, rcx count, r8 the elements
// (texel-major) or r8 R, r9 G, stack B, A (channel-major); eax 1.
TEST_P(AbiWrites, Runs) {
  const Build b = GetParam();
  alignas(16) float planes[4][8];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 8; ++i) planes[k][i] = kColors[i][k];
  alignas(16) float elements[8][4];
  memcpy(elements, kColors, sizeof elements);
  each_layout(b, [&](bool transposed, Target& t, Call& c) {
    c.f.gpr[1] = 1;
    c.f.gpr[2] = 2;
    c.f.gpr[3] = 7;
    if (transposed) {
      c.f.gpr[4] = reinterpret_cast<uint64_t>(planes[0]);
      c.f.gpr[5] = reinterpret_cast<uint64_t>(planes[1]);
      c.f.stack[0] = reinterpret_cast<uint64_t>(planes[2]);
      c.f.stack[1] = reinterpret_cast<uint64_t>(planes[3]);
      c.f.stack_words = 2;
    } else {
      c.f.gpr[4] = reinterpret_cast<uint64_t>(elements);
    }
    c.f.rax = 0;
    c.run(testlib::member(b, transposed, testlib::kWriteArray2d));
    expect_convention(c, b, false);
    EXPECT_EQ(uint32_t(c.f.rax), 1u);
    EXPECT_EQ(t.row(1, 2, 0, 7), encoded(kColors, 7));
    EXPECT_EQ(t.row(8, 2, 0, 1), std::vector<int16_t>(4, 0));
  });
}

// write8_array_2d_fi: no argument used, eax 1, in both layouts (the
// texel-major stub is found by its symbol).
TEST_P(AbiWrites, EightTexelRunStubs) {
  const Build b = GetParam();
  for (bool transposed : {false, true}) {
    SCOPED_TRACE(transposed ? "channel-major" : "texel-major");
    const host::Tables& tab = testlib::tables(b);
    const void* fn = reinterpret_cast<const void*>(tab.transposed[tslot::write8_array_2d_fi]);
    if (!transposed) {
      const elfsym::Symbol* table =
          testlib::symbols().find(std::string("__FunctionTable_") + host::build_name(b));
      const elfsym::Symbol* stub = testlib::symbols().find(
          std::string("__write8_array_2d_fi_clamp_none_snorm16_rgba_") + host::build_name(b));
      ASSERT_TRUE(table && stub);
      fn = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(tab.plain) - table->value +
                                         stub->value);
    }
    Call c(b);
    c.f.rax = 0;
    c.run(fn);
    expect_convention(c, b, false);
    EXPECT_EQ(uint32_t(c.f.rax), 1u);
  }
}

IMG_INSTANTIATE_PER_BUILD(AbiWrites);

class AbiReads : public testlib::PerBuild {};

// Integer-coordinate reads: rdi descriptor, xmm0 coordinate, result in xmm0.
TEST_P(AbiReads, IntegerCoordinates) {
  const Build b = GetParam();
  struct Family {
    const char* name;
    unsigned first_slot;
    host::ImageKind kind;
    int type;  // 0 float, 1 signed, 2 unsigned
  } families[] = {
      {"read_2d_fi", tslot::read_2d_fi, host::ImageKind::image2d, 0},
      {"read_3d_fi", tslot::read_3d_fi, host::ImageKind::image3d, 0},
      {"read_2d_arr_fi", tslot::read_2d_arr_fi, host::ImageKind::array2d, 0},
      {"read_2d_ii", tslot::read_2d_ii, host::ImageKind::image2d, 1},
      {"read_3d_ii", tslot::read_3d_ii, host::ImageKind::image3d, 1},
      {"read_2d_arr_ii", tslot::read_2d_arr_ii, host::ImageKind::array2d, 1},
      {"read_2d_ui", tslot::read_2d_ui, host::ImageKind::image2d, 2},
      {"read_3d_ui", tslot::read_3d_ui, host::ImageKind::image3d, 2},
      {"read_2d_arr_ui", tslot::read_2d_arr_ui, host::ImageKind::array2d, 2},
  };
  const int16_t texel[4] = {-32768, -1, 16384, 32767};
  for (const Family& fam : families) {
    host::Image img;
    host::ImageSpec s;
    s.kind = fam.kind;
    s.width = 4, s.height = 3, s.depth = fam.kind == host::ImageKind::image2d ? 1 : 2;
    std::string error;
    ASSERT_TRUE(img.create(s, testlib::constants(), &error)) << error;
    memset(img.descriptor()->texels, 0, img.extent());
    const int z = fam.kind == host::ImageKind::image2d ? 0 : 1;
    img.set_texel(2, 1, z, texel);
    uint32_t want[4];
    for (int k = 0; k < 4; ++k) {
      if (fam.type == 0) want[k] = ref::bits(ref::decode(texel[k]));
      if (fam.type == 1) want[k] = uint32_t(int32_t(texel[k]));
      if (fam.type == 2) want[k] = uint16_t(texel[k]);
    }
    for (unsigned mode : {0u, 1u, 2u}) {
      SCOPED_TRACE(std::string(fam.name) + " mode " + std::to_string(mode));
      Call c(b);
      c.f.gpr[0] = reinterpret_cast<uint64_t>(img.descriptor());
      const int32_t at[4] = {2, 1, z, -1};
      c.xmm(0, at);
      c.run(testlib::tables(b).transposed[fam.first_slot + mode]);
      expect_convention(c, b, false);
      uint32_t got[4];
      abi_get_out(c.f, 0, got, 16);
      EXPECT_EQ(memcmp(got, want, 16), 0)
          << std::hex << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(AbiReads);

}  // namespace
