// Four-sample 3D reads through their table slots in every build and both
// layouts. Every call goes through the assembly caller, which returns the
// sixteen floats from xmm0-xmm3 or ymm0-ymm1. Each lane is checked against
// the single-sample 3D read of the same setting and build and against the
// scalar reference; channel-major results against texel-major ones.
#include <immintrin.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/abi_call.h"
#include "tests/support/library.h"
#include "tests/support/quad3d_calls.h"
#include "tests/support/random_coord.h"
#include "tests/support/ref_nearest.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using img::ImageDescriptor;
using Guard = host::ImageSpec::Guard;

using namespace quad3d;

using testlib::kNearest;

// ---- Images ---------------------------------------------------------------------

// A 3D image whose texels all differ; channel words reach -32768 and 32767.
std::unique_ptr<host::Image> make_image(int64_t w, int64_t h, int64_t dd,
                                        Guard guard = Guard::after, int64_t row_pitch = 0,
                                        int64_t slice_pitch = 0) {
  auto img = std::make_unique<host::Image>();
  host::ImageSpec s;
  s.kind = host::ImageKind::image3d;
  s.width = w, s.height = h, s.depth = dd;
  s.row_pitch = row_pitch, s.slice_pitch = slice_pitch;
  s.guard = guard;
  std::string error;
  if (!img->create(s, testlib::constants(), &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  for (int64_t z = 0; z < dd; ++z)
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const int16_t rgba[4] = {int16_t(-32768 + x + 16 * y + 256 * z),
                                 int16_t(32767 - 3 * x - 7 * y - 11 * z),
                                 int16_t(1000 * x - 300 * y + 77 * z),
                                 int16_t(-5 * x * y + 13 * z - 1)};
        img->set_texel(x, y, z, rgba);
      }
  return img;
}

// The channel bits of a texel; zero for none (clamp to border outside).
Texel4 decoded(const unsigned char* p) { return p ? bits4(ref::decode_texel(p)) : Texel4{}; }

// What the scalar reference says a lane returns.
Texel4 reference(unsigned index, const host::Image& img, const float q[4], bool sse2) {
  const ImageDescriptor& d = *img.descriptor();
  const ref::Pick p = ref::nearest_pick(index, ref::Shape::image3d, q, d.size, 0.0f, sse2);
  return decoded(p.inside ? img.texel(p.x, p.y, p.z) : nullptr);
}

// ---- Coordinates ------------------------------------------------------------------

// A coordinate within the limits of the setting (see testlib::kNearestDraw).
float random_coord(std::mt19937& rng, unsigned index, float s) {
  return testlib::random_coord(rng, index, s, testlib::kNearestDraw);
}

Coords random_coords(std::mt19937& rng, unsigned index, const ImageDescriptor& d) {
  Coords c;
  for (int k = 0; k < 4; ++k)
    c.set(k, random_coord(rng, index, d.size[0]), random_coord(rng, index, d.size[1]),
          random_coord(rng, index, d.size[2]));
  return c;
}

class Read4_3D : public testlib::PerBuild {};

// ---- Agreement ---------------------------------------------------------------------

// Lane for lane, within the limits of each setting: the single-sample read of
// the same build, the reference (and so the other builds) and the other
// layout.
TEST_P(Read4_3D, NearestLanesEqualTheSingleSampleReadInEveryBuildAndLayout) {
  const Build b = GetParam();
  std::mt19937 rng(31337u);
  auto img = make_image(7, 5, 3);
  ASSERT_TRUE(img);
  const ImageDescriptor& d = *img->descriptor();
  for (unsigned index : kNearest) {
    int failures = 0;
    for (int n = 0; n < 1500; ++n) {
      const Coords c = random_coords(rng, index, d);
      const Result16 plain = read4(b, false, index, &d, c);
      const Result16 chan = read4(b, true, index, &d, c);
      for (int k = 0; k < 4; ++k) {
        float q[4];
        c.lane(k, q);
        const Texel4 single = read1(b, index, &d, q);
        const Texel4 want = reference(index, *img, q, false);
        const Texel4 got = plain.sample(false, k), got_t = chan.sample(true, k);
        if ((!(got == single) || !(got == want) || !(got_t == got)) && ++failures <= 5)
          ADD_FAILURE() << host::build_name(b) << " " << setting(index) << " lane " << k << " "
                        << show(c, k) << ": plain " << show(got) << " transposed "
                        << show(got_t) << " single " << show(single) << " reference "
                        << show(want);
      }
    }
  }
}

// ---- Edge cases ------------------------------------------------------------------------

// The index rules at the ends of each axis, four lanes a call, each axis with
// its own size (5 x 3 x 4), and one lane's NaN or border touching only that
// lane. expect: the texel (x, y, z), or x < 0 for the border.
TEST_P(Read4_3D, NearestEdgeCasesLaneByLane) {
  const Build b = GetParam();
  auto img = make_image(5, 3, 4);
  ASSERT_TRUE(img);
  struct Case {
    unsigned index;
    float q[3];
    int x, y, z;
    int sse3_x = -2;  // the SSE3 build's column where it differs (beyond its limits)
  } cases[] = {
      {0, {4.5f, 4.5f, 4.5f}, 4, 2, 3},   {0, {5.0f, 1e9f, kNaN}, 4, 2, 3},
      {0, {kInf, -0.5f, -0.0f}, 4, 0, 0}, {0, {-0.99999f, 2.5f, 3.0f}, 0, 2, 3},
      {8, {1.0f, 0.2f, 1e30f}, 4, 0, 3},  {8, {0.2f, kNaN, -0.1f}, 1, 2, 0},
      {8, {0.19999999f, 0.5f, 0.5f}, 0, 1, 2},
      {2, {-5.0f, 3.0f, kNaN}, 0, 2, 3},  {2, {2.5f, -kInf, kInf}, 2, 0, 3},
      {10, {1.0f, 2.0f, -1.0f}, 4, 2, 0}, {10, {kNaN, 0.99999994f, 0.5f}, 4, 2, 2},
      {1, {-0.0f, -0.0f, -0.0f}, 0, 0, 0}, {1, {4.9999995f, 2.5f, 3.5f}, 4, 2, 3},
      {1, {-1e-30f, 1.0f, 1.0f}, -1, 0, 0}, {1, {1.0f, 3.0f, 1.0f}, -1, 0, 0},
      {1, {1.0f, 1.0f, 4.0f}, -1, 0, 0},  {1, {1.0f, 1.0f, kNaN}, -1, 0, 0},
      {1, {3e9f, 1.0f, 1.0f}, -1, 0, 0},  {1, {1.0f, -kInf, 1.0f}, -1, 0, 0},
      {9, {1.0f, 0.5f, 0.5f}, -1, 0, 0},  {9, {0.9999999f, -0.0f, 0.9999999f}, 4, 0, 3},
      {11, {1.0f, -0.0f, -1e-10f}, 0, 0, 0}, {11, {-0.1f, 2.3f, 0.99999994f}, 4, 0, 3},
      {11, {8388609.0f, -1.0f, 2147483648.0f}, 0, 0, 0},
      {12, {1.0f, -1.0f, 3.0f}, 4, 2, 3}, {12, {2.0f, 0.5f, 1.5f}, 0, 1, 2},
      {12, {2.5f, -0.2f, 0.9f}, 2, 0, 3}, {12, {1.2f, 1.2f, 1.2f}, 3, 2, 3},
      {12, {4294967296.0f, 0.5f, 0.5f}, 0, 1, 2, 4},
  };
  const size_t n = sizeof cases / sizeof cases[0];
  for (bool transposed : {false, true})
    for (size_t first = 0; first < n; ++first) {
      // Four consecutive cases of the same setting share a call; the
      // remaining lanes repeat the first.
      const unsigned index = cases[first].index;
      if (first > 0 && cases[first - 1].index == index) continue;
      size_t end = first;
      while (end < n && cases[end].index == index) ++end;
      for (size_t g = first; g < end; g += 4) {
        Coords c;
        const Case* lane[4];
        for (int k = 0; k < 4; ++k) {
          lane[k] = &cases[g + k < end ? g + k : g];
          c.set(k, lane[k]->q[0], lane[k]->q[1], lane[k]->q[2]);
        }
        const Result16 r = read4(b, transposed, index, img->descriptor(), c);
        for (int k = 0; k < 4; ++k) {
          const Case& e = *lane[k];
          const int x = b == Build::SSE3 && e.sse3_x != -2 ? e.sse3_x : e.x;
          const Texel4 want = decoded(x < 0 ? nullptr : img->texel(x, e.y, e.z));
          EXPECT_EQ(r.sample(transposed, k), want)
              << host::build_name(b) << (transposed ? " transposed " : " ") << setting(index)
              << " lane " << k << " " << show(c, k);
        }
      }
    }
}

// Extreme channel words decode to -1.0 and 1.0 in both layouts; the pitches
// count only with their low 32 bits; lane 3 of size and the upper lanes of
// max_coord decide nothing.
TEST_P(Read4_3D, DecodePitchesAndUnusedDescriptorLanes) {
  const Build b = GetParam();
  auto img = make_image(4, 3, 2, Guard::after, 48, 160);
  ASSERT_TRUE(img);
  const int16_t extreme[4] = {-32768, 32767, -32767, 0};
  img->set_texel(2, 1, 1, extreme);
  Coords c;
  c.set(0, 2.5f, 1.5f, 1.5f);
  c.set(1, 0.5f, 2.5f, 0.5f);
  c.set(2, 3.5f, 0.5f, 1.5f);
  c.set(3, 1.5f, 1.5f, 0.5f);
  ImageDescriptor wide = *img->descriptor();
  wide.row_pitch += int64_t(1) << 32;
  wide.slice_pitch += int64_t(1) << 32;
  wide.size[3] = kNaN;
  wide.max_coord[3] = -7;
  for (bool transposed : {false, true})
    for (unsigned index : {0u, 1u, 2u}) {
      const Result16 r = read4(b, transposed, index, img->descriptor(), c);
      const Texel4 want0{{ref::bits(-1.0f), ref::bits(1.0f), ref::bits(-1.0f), 0}};
      EXPECT_EQ(r.sample(transposed, 0), want0) << host::build_name(b) << " " << setting(index);
      EXPECT_EQ(read4(b, transposed, index, &wide, c), r)
          << host::build_name(b) << " " << setting(index) << " pitches + 2^32";
    }
}

// ---- Memory safety -----------------------------------------------------------------------

const float kWild[] = {kNaN, kInf, -kInf, 1e38f, -1e38f, 3e9f, -3e9f, 2147483648.0f,
                       -2147483904.0f, 4294967296.0f, -4294967296.0f, 5e9f, 16777217.0f,
                       -0.0f, -1e-10f, 0.3f, 1.0f, 2.5f};

// Repeat and mirrored repeat take finite coordinates only, the SSE3 build
// only -2^31 <= q < 2^31 (repeat) or -2^32 <= q < 2^32 (mirrored repeat);
// clamp and clamp to edge take anything.
bool within_limits(Build b, unsigned index, float q) {
  const unsigned mode = index & 7;
  if (mode < 3) return true;
  if (b != Build::SSE3) return fabsf(q) <= 3.4028235e38f;
  const float limit = mode == 3 ? 2147483648.0f : 4294967296.0f;
  return q >= -limit && q < limit;
}

// Under clamp, clamp to edge, repeat and mirrored repeat no coordinate makes
// a read leave the image, which sits against a guard page after or before
// it. Inside the limits every lane still equals the reference.
TEST_P(Read4_3D, NearestReadsNeverLeaveTheImage) {
  const Build b = GetParam();
  const unsigned settings[] = {1, 2, 9, 10, 11, 12};
  const size_t nw = sizeof kWild / sizeof kWild[0];
  for (Guard guard : {Guard::after, Guard::before}) {
    auto img = make_image(3, 2, 2, guard);
    ASSERT_TRUE(img);
    const ImageDescriptor& d = *img->descriptor();
    for (bool transposed : {false, true})
      for (unsigned index : settings) {
        int failures = 0;
        for (size_t a = 0; a < nw; ++a)
          for (size_t e = 0; e < nw; ++e) {
            Coords c;
            for (int k = 0; k < 4; ++k)
              c.set(k, kWild[(a + k) % nw], kWild[(e + 3 * k) % nw], kWild[(a + e + 5 * k) % nw]);
            const Result16 r = read4(b, transposed, index, &d, c);
            for (int k = 0; k < 4; ++k) {
              float q[4];
              c.lane(k, q);
              bool inside_limits = true;
              for (int ax = 0; ax < 3; ++ax) inside_limits = inside_limits && within_limits(b, index, q[ax]);
              if (!inside_limits) continue;
              const Texel4 want = reference(index, *img, q, b == Build::SSE3);
              if (!(r.sample(transposed, k) == want) && ++failures <= 5)
                ADD_FAILURE() << host::build_name(b) << " " << setting(index) << " lane " << k
                              << " " << show(c, k) << ": " << show(r.sample(transposed, k))
                              << " want " << show(want);
            }
          }
      }
  }
}

// A clamp-to-border call whose four lanes are all outside reads no texel
// memory: the image is inaccessible during the call.
TEST_P(Read4_3D, BorderCallWhollyOutsideReadsNothing) {
  const Build b = GetParam();
  auto img = make_image(5, 3, 4);
  ASSERT_TRUE(img);
  Coords c;
  c.set(0, -0.5f, 1.0f, 1.0f);
  c.set(1, 1.0f, 3.0f, 1.0f);
  c.set(2, 1.0f, 1.0f, kNaN);
  c.set(3, kInf, -1e38f, 4.0f);
  Coords cn = c;
  for (int k = 0; k < 4; ++k) cn.x[k] /= 5.0f, cn.y[k] /= 3.0f, cn.z[k] /= 4.0f;
  std::vector<Result16> got;
  img->protect(true);
  for (bool transposed : {false, true}) {
    got.push_back(read4(b, transposed, 1, img->descriptor(), c));
    got.push_back(read4(b, transposed, 9, img->descriptor(), cn));
  }
  img->protect(false);
  for (const Result16& r : got) EXPECT_EQ(r, Result16{});
}

// ---- Register interface ------------------------------------------------------------------

// One row per layout: rdi and x, y, z in xmm0-xmm2 (arbitrary upper
// halves in AVX10); results in xmm0-xmm3 or in ymm0-ymm1 with the upper halves
// live; callee-saved registers and the MXCSR control bits preserved; AVX10
// never executes vzeroupper, so a register it leaves alone keeps its upper half.
TEST_P(Read4_3D, RegisterInterface) {
  const Build b = GetParam();
  const bool ymm = b == Build::AVX10;
  const int result_regs = ymm ? 2 : 4;  // registers holding the result
  auto img = make_image(5, 3, 4);
  ASSERT_TRUE(img);
  const ImageDescriptor* d = img->descriptor();
  Coords c;
  c.set(0, 0.5f, 0.5f, 0.5f);
  c.set(1, 4.5f, 1.5f, 2.5f);
  c.set(2, 2.5f, 2.5f, 3.5f);
  c.set(3, -1.0f, 1.5f, 1.5f);  // the border under clamp
  for (bool transposed : {false, true})
    for (unsigned index : {0u, 1u, 2u}) {
      AbiFrame f = quadcall::garbage_frame(b);
      const uint32_t mxcsr = _mm_getcsr();
      const Result16 r = read4(b, transposed, index, d, c, &f);
      const std::string where = std::string(host::build_name(b)) +
                                (transposed ? " transposed " : " ") + setting(index);
      for (int k = 0; k < 4; ++k) {
        float q[4];
        c.lane(k, q);
        // x = -1.0 is below what none reads; there it reads what clamp to
        // edge reads.
        const unsigned want = index == 0 && k == 3 ? 2u : index;
        EXPECT_EQ(r.sample(transposed, k), reference(want, *img, q, false))
            << where << " lane " << k;
      }
      EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << where;
      EXPECT_EQ(f.mxcsr & ~0x3Fu, mxcsr & ~0x3Fu) << where;
      if (!ymm) continue;
      int untouched = 0;
      for (int reg = result_regs; reg < 16; ++reg) {
        if (memcmp(f.out[reg], f.vec[reg], 16) != 0) continue;
        EXPECT_EQ(memcmp(f.out[reg] + 16, f.vec[reg] + 16, 16), 0)
            << where << ": upper half of untouched ymm" << reg << " cleared";
        ++untouched;
      }
      EXPECT_GT(untouched, 0) << where;
    }
  // Garbage in the upper halves of ymm0-ymm2 changes nothing in AVX10.
  if (!ymm) return;
  for (bool transposed : {false, true}) {
    AbiFrame f = quadcall::garbage_frame(b, 0x00);
    AbiFrame g = quadcall::garbage_frame(b, 0xFF);
    EXPECT_EQ(read4(b, transposed, 2, d, c, &f), read4(b, transposed, 2, d, c, &g));
  }
}

IMG_INSTANTIATE_PER_BUILD(Read4_3D);

}  // namespace
