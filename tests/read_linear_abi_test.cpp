// Register interface of the single-sample linear reads, through the
// assembly caller: rdi the descriptor, xmm0 the coordinate, the colour in
// xmm0; callee-saved registers and MXCSR kept. The SSE builds leave every
// upper half alone. In the AVX10 build the bilinear 2D-array and trilinear
// 3D reads work on 256-bit registers and return with the upper halves of all
// of them zero (vzeroupper) on every path; every other member clears only the
// upper halves of the registers it writes (VEX encoding) and executes no
// vzeroupper.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "tests/support/abi_call.h"
#include "tests/support/guarded_image.h"
#include "tests/support/library.h"

namespace {

using ReadFn = __m128 (*)(const img::ImageDescriptor*, __m128);

// The linear members: sub-table first slots and their own sampler indices.
struct Family {
  unsigned first;
  std::vector<unsigned> indices;
  host::ImageKind kind;
  bool wide;  // AVX10: 256-bit registers, every upper half zero on return
};

TEST(LinearReadAbi, RegisterInterfacePerBuild) {
  const bool avx = __builtin_cpu_supports("avx");
  const std::vector<unsigned> all = {16, 17, 18, 24, 25, 26, 27, 28};
  const Family families[] = {
      {host::tslot::read_2d, all, host::ImageKind::image2d, false},
      {host::tslot::read_1d, {17, 25}, host::ImageKind::image1d, false},
      {host::tslot::read_3d, all, host::ImageKind::image3d, true},
      {host::tslot::read_2d_arr, all, host::ImageKind::array2d, true},
      // The 2D-array members at the linear slots of the 1D-array sub-table.
      {host::tslot::read_1d_arr, {16, 18, 24, 26, 27, 28}, host::ImageKind::array1d, true},
      {host::tslot::read_1d_arr, {17, 25}, host::ImageKind::array1d, false},
  };
  struct Row {
    host::Build build;
    bool vex;  // 128-bit VEX instructions: written registers lose their upper halves
  } rows[] = {{host::Build::SSE3, false}, {host::Build::SSE41, false}, {host::Build::AVX10, true}};
  for (const Row& row : rows) {
    const host::Tables& t = testlib::tables(row.build);
    for (const Family& fam : families) {
      testlib::GuardedImage g(fam.kind, 3, fam.kind == host::ImageKind::image1d ||
                                               fam.kind == host::ImageKind::array1d ? 1 : 2,
                              fam.kind == host::ImageKind::image2d ||
                                      fam.kind == host::ImageKind::image1d ? 1 : 3,
                              host::ImageSpec::Guard::after, testlib::constants());
      ASSERT_TRUE(g.ok()) << g.error();
      for (unsigned idx : fam.indices) {
        const unsigned slot = fam.first + idx;
        // Inside the image for every address mode, clamp_none included: both
        // axes blended, both collapsed (texel centre), y collapsed alone;
        // under clamp to border also an x tap outside. Each takes its own
        // return path.
        const bool normalized = idx & 8, border = (idx & 7) == 1;
        const bool one_row = g.descriptor()->size[1] == 1.0f;
        const float xs[] = {normalized ? 0.45f : 1.3f, normalized ? 0.5f : 1.5f,
                            normalized ? 0.45f : 1.3f, normalized ? -0.1f : -0.25f};
        const float ys[] = {normalized ? 0.3f : 0.6f, normalized ? 0.25f : 0.5f,
                            normalized ? 0.75f : 1.5f, normalized ? 0.3f : 0.6f};
        for (int k = 0; k < (border ? 4 : 3); ++k) {
          const float coord[4] = {xs[k], one_row ? 0.5f : ys[k], normalized ? 0.45f : 1.7f,
                                  0.0f};
          const std::string where = std::string(host::build_name(row.build)) + " slot " +
                                    std::to_string(slot) + " " +
                                    testlib::slot_name(row.build, true, slot) + " coordinate " +
                                    std::to_string(k);
          AbiFrame f;
          memset(&f, 0, sizeof f);
          f.gpr[0] = reinterpret_cast<uint64_t>(g.descriptor());
          for (int r = 0; r < 16; ++r)
            for (int b = 0; b < 32; ++b) f.vec[r][b] = uint8_t(0x40 + r * 3 + b);
          abi_set_vec(f, 0, coord, 16);
          f.use_ymm = avx;
          abi_call(reinterpret_cast<const void*>(t.transposed[slot]), &f);

          alignas(16) float want[4], got[4];
          _mm_store_ps(want, reinterpret_cast<ReadFn>(t.transposed[slot])(
                                 g.descriptor(), _mm_loadu_ps(coord)));
          abi_get_out(f, 0, got, 16);
          EXPECT_EQ(memcmp(got, want, 16), 0) << where;
          EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << where;
          EXPECT_EQ(f.mxcsr, _mm_getcsr()) << where;
          if (!avx) continue;
          if (row.vex && fam.wide) {
            for (int r = 0; r < 16; ++r)
              EXPECT_TRUE(abi_upper_zero(f, r)) << where << ": ymm" << r << " after vzeroupper";
          } else if (row.vex) {
            EXPECT_TRUE(abi_upper_zero(f, 0)) << where << ": xmm0 written with VEX";
            EXPECT_EQ(memcmp(f.out[15] + 16, f.vec[15] + 16, 16), 0) << where << ": vzeroupper ran";
          } else {
            for (int r = 0; r < 16; ++r)
              EXPECT_EQ(memcmp(f.out[r] + 16, f.vec[r] + 16, 16), 0) << where << ": ymm" << r;
          }
        }
      }
    }
  }
}

}  // namespace
