// Four-sample 3D trilinear reads through their table slots in every build and
// both layouts, against the single-sample trilinear read and the scalar
// linear reference, on images whose rows sit alone in their pages so that a
// read of any texel it must not touch faults.
#include <math.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "tests/support/guarded_image.h"
#include "tests/support/quad3d_calls.h"
#include "tests/support/random_coord.h"
#include "tests/support/ref_linear.h"
#include "tests/support/settings.h"

namespace {

using namespace quad3d;
using Guard = host::ImageSpec::Guard;
using testlib::GuardedImage;

using testlib::kLinear;

// The corners a four-sample read may touch: every corner of every lane whose
// three taps are inside (all eight corners outside clamp to border).
ref::Reads corners_of(unsigned index, const ref::Layout& l, const Coords& c) {
  ref::Reads r;
  for (int k = 0; k < 4; ++k) {
    const ref::Mode m = ref::mode_of(index);
    const bool n = ref::normalized_of(index);
    const ref::Axis a[3] = {ref::linear_axis(m, n, c.x[k], l.size[0], l.max[0]),
                            ref::linear_axis(m, n, c.y[k], l.size[1], l.max[1]),
                            ref::linear_axis(m, n, c.z[k], l.size[2], l.max[2])};
    for (int s = 0; s < 8; ++s) {
      const ref::Corner cn{s & 1 ? a[0].i1 : a[0].i0, s & 2 ? a[1].i1 : a[1].i0,
                           s & 4 ? a[2].i1 : a[2].i0};
      if (cn.i >= 0 && cn.j >= 0 && cn.k >= 0) r.push_back(cn);
    }
  }
  return r;
}

// A coordinate within the limits of the setting (see testlib::kLinearDraw).
float random_coord(std::mt19937& rng, unsigned index, float s) {
  return testlib::random_coord(rng, index, s, testlib::kLinearDraw);
}

class Read4_3DLinear : public testlib::PerBuild {};

// Lane for lane, within the limits of each setting, in every build and both
// layouts: the single-sample trilinear read, the reference, the other
// layout; only the corners of the lanes are read.
TEST_P(Read4_3DLinear, LanesEqualTheSingleSampleReadAndTheReference) {
  const Build b = GetParam();
  std::mt19937 rng(4242u);
  for (Guard guard : {Guard::after, Guard::before}) {
    GuardedImage g(host::ImageKind::image3d, 5, 4, 3, guard, testlib::constants());
    ASSERT_TRUE(g.ok()) << g.error();
    const ref::Layout l = g.layout();
    const ImageDescriptor* d = g.descriptor();
    for (unsigned index : kLinear) {
      int failures = 0;
      for (int n = 0; n < 300; ++n) {
        Coords c;
        for (int k = 0; k < 4; ++k)
          c.set(k, random_coord(rng, index, l.size[0]), random_coord(rng, index, l.size[1]),
                random_coord(rng, index, l.size[2]));
        const ref::Reads reads = corners_of(index, l, c);
        Result16 plain, chan;
        g.protect_except(&reads);
        const bool faulted = testlib::faults([&] {
          plain = read4(b, false, index, d, c);
          chan = read4(b, true, index, d, c);
        });
        g.protect_except(nullptr);
        ASSERT_FALSE(faulted) << host::build_name(b) << " " << setting(index) << " "
                              << show(c, 0) << show(c, 1) << show(c, 2) << show(c, 3)
                              << " read a texel outside its corners";
        for (int k = 0; k < 4; ++k) {
          float q[4];
          c.lane(k, q);
          const Texel4 single = read1(b, index, d, q);
          const Texel4 want = bits4(ref::read_3d(index, l, q[0], q[1], q[2]));
          const Texel4 got = plain.sample(false, k), got_t = chan.sample(true, k);
          if ((!(got == single) || !(got == want) || !(got_t == got)) && ++failures <= 5)
            ADD_FAILURE() << host::build_name(b) << " " << setting(index) << " lane " << k
                          << " " << show(c, k) << ": plain " << show(got) << " transposed "
                          << show(got_t) << " single " << show(single) << " reference "
                          << show(want);
        }
      }
    }
  }
}

// Per-axis cases of the trilinear rules on a 4 x 4 x 4 image, the other two
// axes at texel centres (1.5 or 0.375): the value as the rules give it from
// the decoded texels T(n) along the axis.
TEST_P(Read4_3DLinear, AxisCases) {
  const Build b = GetParam();
  GuardedImage g(host::ImageKind::image3d, 4, 4, 4, Guard::after, testlib::constants());
  ASSERT_TRUE(g.ok()) << g.error();
  const ImageDescriptor* d = g.descriptor();
  // half: half of T(a), where one corner of the axis is the border.
  enum Want { texel, half, lerp_half, zero };
  struct Case {
    unsigned index;
    float q;
    Want want;
    int a, b;  // texel indices along the axis
    bool exact_only;  // SSE41 and AVX10 only (beyond the SSE3 range)
  } cases[] = {
      // clamp to border
      {17, -0.5f, zero, 0, 0, false},   {17, 0.0f, half, 0, 0, false},
      {17, -0.0f, half, 0, 0, false},   {17, 0.49999997f, texel, 0, 0, false},
      {17, 0.5f, texel, 0, 0, false},   {17, 3.5f, texel, 3, 3, false},
      {17, 4.0f, half, 3, 3, false},    {17, 4.5f, zero, 0, 0, false},
      {17, 3e9f, zero, 0, 0, false},    {17, -3e9f, zero, 0, 0, false},
      {25, 0.0f, half, 0, 0, false},    {25, 0.125f, texel, 0, 0, false},
      {25, 1.0f, half, 3, 3, false},    {25, 1.125f, zero, 0, 0, false},
      // clamp to edge and none
      {18, -5.0f, texel, 0, 0, false},  {18, -kInf, texel, 0, 0, false},
      {18, kNaN, texel, 3, 3, false},   {18, kInf, texel, 3, 3, false},
      {18, 7.0f, texel, 3, 3, false},   {18, 2.0f, lerp_half, 1, 2, false},
      {26, -0.0f, texel, 0, 0, false},  {26, kNaN, texel, 3, 3, false},
      {26, 1.0f, texel, 3, 3, false},   {16, 0.5f, texel, 0, 0, false},
      {16, 3.5f, texel, 3, 3, false},   {24, 0.875f, texel, 3, 3, false},
      // repeat
      {27, 0.0f, lerp_half, 3, 0, false}, {27, 1.0f, lerp_half, 3, 0, false},
      {27, -1.0f, lerp_half, 3, 0, false}, {27, -1e-10f, lerp_half, 3, 0, false},
      {27, 0.125f, texel, 0, 0, false}, {27, 1.25f, lerp_half, 0, 1, false},
      {27, 1e30f, lerp_half, 3, 0, true}, {27, 8388609.0f, lerp_half, 3, 0, false},
      // mirrored repeat
      {28, 0.0f, texel, 0, 0, false},   {28, -2.0f, texel, 0, 0, false},
      {28, 1.0f, texel, 3, 3, false},   {28, -3.0f, texel, 3, 3, false},
      {28, 1.25f, lerp_half, 2, 3, false}, {28, 8388609.0f, texel, 3, 3, false},
      {28, 1e30f, texel, 0, 0, true},
  };
  for (bool transposed : {false, true})
    for (const Case& e : cases) {
      if (e.exact_only && b == Build::SSE3) continue;
      const bool normalized = e.index & 8;
      const float centre = normalized ? 0.375f : 1.5f;  // texel 1
      for (int ax = 0; ax < 3; ++ax) {
        Coords c;
        for (int k = 0; k < 4; ++k) {
          float q[3] = {centre, centre, centre};
          q[ax] = k == ax ? e.q : centre;  // lane ax holds the case, the others texel (1,1,1)
          c.set(k, q[0], q[1], q[2]);
        }
        const Result16 r = read4(b, transposed, e.index, d, c);
        auto texel_at = [&](int n) {
          int p[3] = {1, 1, 1};
          p[ax] = n;
          return ref::decode_texel(g.image().texel(p[0], p[1], p[2]));
        };
        ref::Color want{};
        switch (e.want) {
          case texel: want = texel_at(e.a); break;
          case half: want = ref::lerp(ref::zero(), texel_at(e.a), 0.5f); break;
          case lerp_half: want = ref::lerp(texel_at(e.a), texel_at(e.b), 0.5f); break;
          case zero: break;
        }
        for (int k = 0; k < 4; ++k) {
          const Texel4 w = k == ax ? bits4(want) : bits4(ref::decode_texel(g.image().texel(1, 1, 1)));
          EXPECT_EQ(r.sample(transposed, k), w)
              << host::build_name(b) << (transposed ? " transposed " : " ") << setting(e.index)
              << " axis " << ax << " q=" << e.q << " lane " << k;
        }
      }
    }
}

// Clamp to border, non-finite positions: the lane loads nothing and all four
// channels are NaN: the coordinate's own NaN, quietened, sign and payload
// kept; the default NaN for an infinite position (also a normalized product
// that overflows). The other lanes keep their values. Finite lanes wholly
// outside read nothing either and return +0.0.
TEST_P(Read4_3DLinear, BorderNonFinitePositionsAndLanesWhollyOutside) {
  const Build b = GetParam();
  GuardedImage g(host::ImageKind::image3d, 4, 4, 4, Guard::after, testlib::constants());
  ASSERT_TRUE(g.ok()) << g.error();
  const ImageDescriptor* d = g.descriptor();
  const float qnan = ref::from_bits(0xFFC12345u), snan = ref::from_bits(0x7F800321u);
  const uint32_t def = 0xFFC00000u;
  struct Case {
    unsigned index;
    int axis;
    float q;
    uint32_t nan;
  } cases[] = {{17, 0, qnan, 0xFFC12345u}, {17, 1, snan, 0x7FC00321u}, {17, 2, kInf, def},
               {17, 0, -kInf, def},       {25, 2, 1e38f, def},        {25, 1, qnan, 0xFFC12345u}};
  const ref::Reads none;
  for (bool transposed : {false, true})
    for (const Case& e : cases) {
      const float centre = e.index & 8 ? 0.375f : 1.5f;
      const float outside = e.index & 8 ? 2.0f : 8.0f;
      Coords c;
      for (int k = 0; k < 4; ++k) c.set(k, centre, centre, centre);
      float* axis = e.axis == 0 ? c.x : e.axis == 1 ? c.y : c.z;
      axis[0] = e.q;
      c.x[1] = -outside;  // finite, wholly outside
      // Only the texel of lanes 2 and 3 is readable.
      ref::Reads reads = {{1, 1, 1}};
      g.protect_except(&reads);
      Result16 r;
      const bool faulted = testlib::faults([&] { r = read4(b, transposed, e.index, d, c); });
      g.protect_except(nullptr);
      const std::string where = std::string(host::build_name(b)) +
                                (transposed ? " transposed " : " ") + setting(e.index) +
                                " axis " + std::to_string(e.axis);
      ASSERT_FALSE(faulted) << where;
      const Texel4 nan4{{e.nan, e.nan, e.nan, e.nan}};
      EXPECT_EQ(r.sample(transposed, 0), nan4) << where << ": " << show(r.sample(transposed, 0));
      EXPECT_EQ(r.sample(transposed, 1), Texel4{}) << where;
      const Texel4 centre_texel = bits4(ref::decode_texel(g.image().texel(1, 1, 1)));
      EXPECT_EQ(r.sample(transposed, 2), centre_texel) << where;
      EXPECT_EQ(r.sample(transposed, 3), centre_texel) << where;
    }
  // A call with every lane outside reads no memory at all.
  Coords c;
  c.set(0, -0.5f, 1.5f, 1.5f);
  c.set(1, 1.5f, 4.5f, 1.5f);
  c.set(2, 1.5f, 1.5f, 1e9f);
  c.set(3, -3e9f, 9.0f, -9.0f);
  for (bool transposed : {false, true}) {
    g.protect_except(&none);
    Result16 r;
    const bool faulted = testlib::faults([&] { r = read4(b, transposed, 17, d, c); });
    g.protect_except(nullptr);
    ASSERT_FALSE(faulted) << host::build_name(b);
    EXPECT_EQ(r, Result16{}) << host::build_name(b);
  }
}

// Wild coordinates (NaN, infinities, huge values, beyond the SSE3 range) under
// clamp, clamp to edge, repeat and mirrored repeat: no read leaves the image
// and, under clamp to border, none touches a row without a corner inside.
TEST_P(Read4_3DLinear, ReadsNeverLeaveTheImage) {
  const Build b = GetParam();
  const float wild[] = {kNaN, kInf, -kInf, 1e38f, -1e38f, 3e9f, -3e9f, 2147483648.0f,
                        -2147483904.0f, 4294967296.0f, -4294967296.0f, 5e9f, 16777217.0f,
                        -0.0f, -1e-10f, 0.3f, 1.0f, 2.5f, -0.5f, 3.999f};
  const size_t nw = sizeof wild / sizeof wild[0];
  const unsigned settings[] = {17, 18, 25, 26, 27, 28};
  for (Guard guard : {Guard::after, Guard::before}) {
    GuardedImage g(host::ImageKind::image3d, 3, 2, 2, guard, testlib::constants());
    ASSERT_TRUE(g.ok()) << g.error();
    const ref::Layout l = g.layout();
    for (unsigned index : settings)
      for (size_t a = 0; a < nw; ++a)
        for (size_t e = 0; e < nw; e += 3) {
          Coords c;
          for (int k = 0; k < 4; ++k)
            c.set(k, wild[(a + k) % nw], wild[(e + 3 * k) % nw], wild[(a + e + 7 * k) % nw]);
          const bool border = (index & 7) == 1;
          const ref::Reads reads = border ? corners_of(index, l, c) : ref::Reads{};
          if (border) g.protect_except(&reads);
          const bool faulted = testlib::faults([&] {
            read4(b, false, index, g.descriptor(), c);
            read4(b, true, index, g.descriptor(), c);
          });
          if (border) g.protect_except(nullptr);
          ASSERT_FALSE(faulted) << host::build_name(b) << " " << setting(index) << " "
                                << show(c, 0) << show(c, 1) << show(c, 2) << show(c, 3);
        }
  }
}

// Register interface of the linear members: one row per layout.
TEST_P(Read4_3DLinear, RegisterInterface) {
  const Build b = GetParam();
  GuardedImage g(host::ImageKind::image3d, 5, 4, 3, Guard::after, testlib::constants());
  ASSERT_TRUE(g.ok()) << g.error();
  const ref::Layout l = g.layout();
  Coords c;
  c.set(0, 0.7f, 1.2f, 0.5f);
  c.set(1, 4.2f, 3.4f, 2.1f);
  c.set(2, 2.5f, 2.5f, 1.5f);
  c.set(3, 0.6f, 1.5f, 2.4f);  // all inside the range of clamp_none
  for (bool transposed : {false, true})
    for (unsigned index : {16u, 17u, 18u}) {
      AbiFrame f = quadcall::garbage_frame(b);
      const uint32_t mxcsr = _mm_getcsr();
      const Result16 r = read4(b, transposed, index, g.descriptor(), c, &f);
      const std::string where = std::string(host::build_name(b)) +
                                (transposed ? " transposed " : " ") + setting(index);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.sample(transposed, k), bits4(ref::read_3d(index, l, c.x[k], c.y[k], c.z[k])))
            << where << " lane " << k;
      }
      EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << where;
      EXPECT_EQ(f.mxcsr & ~0x3Fu, mxcsr & ~0x3Fu) << where;
      // AVX10: the upper halves of ymm0 and ymm1 hold samples 1 and 3 (or G
      // and A), compared above; the body uses every register, so there is no
      // untouched one to show a vzeroupper: the instruction audit rules it
      // out (avx10-read4-keeps-upper).
    }
}

IMG_INSTANTIATE_PER_BUILD(Read4_3DLinear);

}  // namespace
