// Address mode none on coordinates outside the range it is for: no read of
// any family leaves the image, whatever the coordinates (NaN, infinities,
// huge values, values just outside the image), and each member then reads
// exactly what the clamp-to-edge member of the same normalization and filter
// reads there. Images sit flush against inaccessible pages (after or before
// every row, and between rows and slices), so any stray texel faults.
#include <immintrin.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/support/guarded_image.h"
#include "tests/support/library.h"
#include "tests/support/quad3d_calls.h"
#include "tests/support/quad_calls.h"
#include "tests/support/span_calls.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using host::ImageKind;
using host::ImageSpec;
using img::ImageDescriptor;
using testlib::GuardedImage;

using testlib::kInf;
using testlib::kNaN;

// Each image is built once with each guard: a read past the end of a row faults only with the page
// after it, a read before its start only with the page before it.
constexpr ImageSpec::Guard kGuards[] = {ImageSpec::Guard::after, ImageSpec::Guard::before};
// Adding 8 to an index selects normalized coordinates and adding 16 selects linear filtering, so 0
// and 16 take texel units while 8 and 24 take coordinates divided by the image size.
constexpr unsigned kNoneSettings[] = {0, 8, 16, 24};  // the edge member is index + 2

std::string where(Build b, const char* family, unsigned index, ImageSpec::Guard g) {
  return std::string(host::build_name(b)) + " " + family + " " + testlib::setting(index) +
         (g == ImageSpec::Guard::after ? " guard after" : " guard before");
}

// Coordinates on an axis of size s: the non-finite and huge values, powers of
// two where conversions overflow, values just outside the image on either
// side for both filters, and two inside. Normalized: the same divided by s.
std::vector<float> hostile(float s, bool normalized) {
  // 2147483648 is the first float above the int32 range. The SSE float-to-int conversions turn it,
  // like NaN and the infinities, into INT32_MIN, so a bound applied only after converting would
  // send a huge positive coordinate to the low edge instead of the high one.
  std::vector<float> v = {kNaN,         kInf,          -kInf,     1e38f,     -1e38f,
                          2147483648.0f, -2147483648.0f, 4294967296.0f, -4294967296.0f};
  // The quarter offsets are for linear filtering, whose two taps start at floor(q - 0.5). With s =
  // 5, q = 0.25 needs texels -1 and 0, and q = 4.75 needs 4 and 5, so the point lies inside the
  // image while one tap does not. The -1 and s + 1 entries are outside for either filter.
  const float near[] = {-1.0f,        -0.75f, 0.25f,  0.4999999f, s - 0.4999999f,
                        s - 0.25f,    s,      s + 1.0f, 0.5f,     s - 0.5f};
  // Only these ten values are scaled; the nine above go in unchanged for both normalizations.
  // Unscaled they are harsher still when normalized, since 1e38 times a size of 5 is already
  // beyond the float range.
  for (float q : near) v.push_back(normalized ? q / s : q);
  return v;
}

// ---- single-sample reads ----------------------------------------------------

struct SingleFamily {
  const char* name;
  ImageKind kind;
  // A setting index is added to this to find the slot, so the none member sits at first + index
  // and its edge partner two slots later.
  unsigned first;  // first slot of the sub-table
  // When false, the sub-table has nothing for setting indices of 16 and up, and the test must not
  // form those slots.
  bool linear;     // has bilinear / trilinear members
};
constexpr SingleFamily kSingle[] = {
    {"read_2d_ff", ImageKind::image2d, host::tslot::read_2d, true},
    {"read_3d_ff", ImageKind::image3d, host::tslot::read_3d, true},
    {"read_2d_arr_ff", ImageKind::array2d, host::tslot::read_2d_arr, true},
    {"read_2d_if", ImageKind::image2d, host::tslot::read_2d_if, false},
    {"read_3d_if", ImageKind::image3d, host::tslot::read_3d_if, false},
    {"read_2d_arr_if", ImageKind::array2d, host::tslot::read_2d_arr_if, false},
    {"read_2d_uf", ImageKind::image2d, host::tslot::read_2d_uf, false},
    {"read_3d_uf", ImageKind::image3d, host::tslot::read_3d_uf, false},
    {"read_2d_arr_uf", ImageKind::array2d, host::tslot::read_2d_arr_uf, false},
};

using FloatRead = __m128 (*)(const ImageDescriptor*, __m128);

// Carries no state of its own. Its parameter is the build whose function tables the test bodies
// look up.
class NoneBounds : public testlib::PerBuild {};

// For each family, guard and setting this tries 19 x 19 pairs of x and y. The none member runs
// inside testlib::faults, which tells whether the read touched a guard page, and the edge member
// then supplies the expected bytes for the same coordinates.
TEST_P(NoneBounds, SingleSampleReadsStayInsideAndReadAsClampToEdge) {
  const Build b = GetParam();
  for (const SingleFamily& fam : kSingle)
    for (ImageSpec::Guard guard : kGuards) {
      // The sizes 5, 3 and 2 are repeated in the hostile() calls below. If they drift apart, the
      // values meant to lie just past an edge no longer do.
      GuardedImage g(fam.kind, 5, 3, fam.kind == ImageKind::image2d ? 1 : 2, guard,
                     testlib::constants());
      ASSERT_TRUE(g.ok()) << g.error();
      const ImageDescriptor* d = g.descriptor();
      for (unsigned index : kNoneSettings) {
        // Without this skip, first + 16 would name a slot that is not a member of this family, and
        // calling it through the cast below would be meaningless.
        if (index >= 16 && !fam.linear) continue;
        const host::Tables& t = testlib::tables(b);
        // The cast has to match the real calling convention, as the table entry carries no type to
        // check it against. All families go through this one signature, and their results are
        // compared only as 16 raw bytes.
        const FloatRead none = reinterpret_cast<FloatRead>(t.transposed[fam.first + index]);
        const FloatRead edge = reinterpret_cast<FloatRead>(t.transposed[fam.first + index + 2]);
        const bool n = index & 8;
        // Each axis gets its own list because the values near an edge depend on that axis's size.
        const std::vector<float> vx = hostile(5, n), vy = hostile(3, n), vz = hostile(2, n);
        int failures = 0;
        // The failure limit is tested only between values of x. Once five failures are reported,
        // the current row still runs to its end, but silently, and no further row starts.
        for (size_t a = 0; a < vx.size() && failures < 5; ++a)
          for (size_t e = 0; e < vy.size(); ++e) {
            // z: a rotation through its list (the layer of an array: any value).
            const __m128 q = _mm_setr_ps(vx[a], vy[e], vz[(a + e) % vz.size()], kNaN);
            // Gives the result a defined value should the call fault before assigning it.
            __m128 got = _mm_setzero_ps();
            const bool faulted = testlib::faults([&] { got = none(d, q); });
            const __m128 want = edge(d, q);
            // A byte comparison lets two NaNs of the same pattern count as equal, which a float
            // comparison would reject, and it tells 0 from -0. The order of the conditions matters
            // too: the counter goes up only for a read that faulted or differed.
            if ((faulted || memcmp(&got, &want, 16) != 0) && ++failures <= 5)
              ADD_FAILURE() << where(b, fam.name, index, guard) << " at (" << vx[a] << ", "
                            << vy[e] << ", " << vz[(a + e) % vz.size()] << ")"
                            << (faulted ? ": read outside the image" : ": differs from clamp to edge");
          }
      }
    }
}

// Integer-coordinate reads: none bounds each coordinate as clamp to edge does.
TEST_P(NoneBounds, IntegerReadsStayInsideAndReadAsClampToEdge) {
  const Build b = GetParam();
  struct Family {
    const char* name;
    ImageKind kind;
    unsigned first;
  } families[] = {
      {"read_2d_fi", ImageKind::image2d, host::tslot::read_2d_fi},
      {"read_3d_fi", ImageKind::image3d, host::tslot::read_3d_fi},
      {"read_2d_arr_fi", ImageKind::array2d, host::tslot::read_2d_arr_fi},
      {"read_2d_ii", ImageKind::image2d, host::tslot::read_2d_ii},
      {"read_3d_ii", ImageKind::image3d, host::tslot::read_3d_ii},
      {"read_2d_arr_ii", ImageKind::array2d, host::tslot::read_2d_arr_ii},
      {"read_2d_ui", ImageKind::image2d, host::tslot::read_2d_ui},
      {"read_3d_ui", ImageKind::image3d, host::tslot::read_3d_ui},
      {"read_2d_arr_ui", ImageKind::array2d, host::tslot::read_2d_arr_ui},
  };
  // With an image of 4 x 3 and up to 2 slices, 2 is the last row but the first slice outside, 3 is
  // the last column but the first row outside, and 4 is the first column outside. The extremes
  // catch arithmetic that would wrap, such as INT32_MAX + 1.
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 2, 3, 4, 5, 65536, INT32_MAX};
  using IntRead = __m128i (*)(const ImageDescriptor*, __m128i);
  for (const Family& fam : families)
    for (ImageSpec::Guard guard : kGuards) {
      GuardedImage g(fam.kind, 4, 3, fam.kind == ImageKind::image2d ? 1 : 2, guard,
                     testlib::constants());
      ASSERT_TRUE(g.ok()) << g.error();
      const ImageDescriptor* d = g.descriptor();
      const host::Tables& t = testlib::tables(b);
      // Only offsets 0 and 2 are used, so there is no loop over settings: integer coordinates are
      // tested in texel units with no filtering.
      const IntRead none = reinterpret_cast<IntRead>(t.transposed[fam.first + 0]);
      const IntRead edge = reinterpret_cast<IntRead>(t.transposed[fam.first + 2]);
      const size_t n = std::size(values);
      for (size_t a = 0; a < n; ++a)
        for (size_t e = 0; e < n; ++e) {
          // As there are 11 values, an odd number, stepping z by two visits every one of them for
          // each x. For example a = 3 and e = 4 give x = -1, y = 0 and z index 11 % 11 = 0, which
          // is INT32_MIN.
          const int32_t x = values[a], y = values[e], z = values[(a + 2 * e) % n];
          const __m128i c = _mm_setr_epi32(x, y, z, INT32_MIN);
          __m128i got = _mm_setzero_si128();
          const bool faulted = testlib::faults([&] { got = none(d, c); });
          const __m128i want = edge(d, c);
          EXPECT_FALSE(faulted) << host::build_name(b) << " " << fam.name << " at (" << x
                                << ", " << y << ", " << z << ")";
          EXPECT_EQ(memcmp(&got, &want, 16), 0) << host::build_name(b) << " " << fam.name
                                                << " at (" << x << ", " << y << ", " << z << ")";
        }
    }
}

// ---- four- and eight-sample reads -------------------------------------------

// Lane k of quad a, e: rotations through the lists, so that every value meets
// others in the same call; the last quads are runs across either edge.
struct Lanes {
  // Four-sample calls use elements 0 to 3 of these arrays and eight-sample calls use all of them.
  float x[8], y[8], z[8];
};
// Builds 19 x 7 sets by rotation and then four runs of evenly spaced points. The sizes passed in
// must be those of the image being read, because they place the values near the edges.
std::vector<Lanes> hostile_lanes(bool normalized, float w, float h, float d) {
  const std::vector<float> vx = hostile(w, normalized), vy = hostile(h, normalized),
                           vz = hostile(d, normalized);
  std::vector<Lanes> out;
  for (size_t a = 0; a < vx.size(); ++a)
    for (size_t e = 0; e < vy.size(); e += 3) {
      Lanes l;
      // The strides 1, 3 and 5 differ, so neighbouring lanes pair up different kinds of value. For
      // a = 0 and e = 0, lane 1 takes x from entry 1 (infinity), y from entry 3 (1e38) and z from
      // entry 5 (2147483648).
      for (int k = 0; k < 8; ++k) {
        l.x[k] = vx[(a + k) % vx.size()];
        l.y[k] = vy[(e + 3 * k) % vy.size()];
        l.z[k] = vz[(a + e + 5 * k) % vz.size()];
      }
      out.push_back(l);
    }
  const float s = normalized ? 1.0f : 0.0f;
  // Successive lanes are one texel apart, so each run crosses an edge within its first four lanes.
  // From -2.5 the points are -2.5, -1.5, -0.5, 0.5, entering at lane 3; from w - 1.5 with w = 6
  // they are 4.5, 5.5, 6.5, leaving at lane 2.
  for (float x0 : {-2.5f, -1.75f, w - 2.25f, w - 1.5f}) {
    Lanes l;
    for (int k = 0; k < 8; ++k) {
      l.x[k] = x0 + float(k);
      // The first four lanes stay on a row inside the image, while the last four start at h +
      // 3.75. An eight-sample call therefore mixes a half that is valid in y with one that is
      // wholly below the image.
      l.y[k] = k < 4 ? 1.5f : h - 0.25f + float(k);
      // The first four lanes lie half a slice before the volume, which is what a four-sample 3D
      // read sees; the others are at the centre of the last slice.
      l.z[k] = k < 4 ? -0.5f : d - 0.5f;
      if (s != 0.0f) l.x[k] /= w, l.y[k] /= h, l.z[k] /= d;
    }
    out.push_back(l);
  }
  return out;
}

// Every set of lanes goes through both the four-sample and the eight-sample member, in both result
// layouts. The z values are generated but not used by these 2D calls.
TEST_P(NoneBounds, FourAndEightSample2DReadsStayInsideAndReadAsClampToEdge) {
  const Build b = GetParam();
  for (ImageSpec::Guard guard : kGuards) {
    GuardedImage g(ImageKind::image2d, 6, 3, 1, guard, testlib::constants());
    ASSERT_TRUE(g.ok()) << g.error();
    const ImageDescriptor* d = g.descriptor();
    for (bool transposed : {false, true})
      for (unsigned index : kNoneSettings) {
        const std::string at = where(b, transposed ? "read4/8 channel-major" : "read4/8", index, guard);
        // One counter serves both sample counts, so a setting reports five failures at most for
        // the two together.
        int failures = 0;
        for (const Lanes& l : hostile_lanes(index & 8, 6, 3, 1)) {
          quadcall::Quad got{}, want{};
          bool faulted = testlib::faults([&] {
            got = quadcall::read4(b, testlib::member(b, transposed, testlib::kRead4_2d, index), d, l.x, l.y);
          });
          want = quadcall::read4(b, testlib::member(b, transposed, testlib::kRead4_2d, index + 2), d, l.x, l.y);
          if ((faulted || memcmp(&got, &want, sizeof got) != 0) && ++failures <= 5)
            ADD_FAILURE() << at << " four-sample, x[0] " << l.x[0] << " y[0] " << l.y[0]
                          << (faulted ? ": read outside the image" : ": differs from clamp to edge");
          quadcall::Octet got8{}, want8{};
          // read8 writes through a pointer, so a call that faults may leave got8 partly filled.
          // The check below looks at the fault flag first and does not compare the contents in
          // that case.
          faulted = testlib::faults([&] {
            quadcall::read8(b, testlib::member(b, transposed, testlib::kRead8_2d, index), d, l.x, l.y, got8.v);
          });
          quadcall::read8(b, testlib::member(b, transposed, testlib::kRead8_2d, index + 2), d, l.x, l.y, want8.v);
          if ((faulted || memcmp(&got8, &want8, sizeof got8) != 0) && ++failures <= 5)
            ADD_FAILURE() << at << " eight-sample, x[0] " << l.x[0] << " y[0] " << l.y[0]
                          << (faulted ? ": read outside the image" : ": differs from clamp to edge");
        }
      }
  }
}

TEST_P(NoneBounds, FourSample3DReadsStayInsideAndReadAsClampToEdge) {
  const Build b = GetParam();
  for (ImageSpec::Guard guard : kGuards) {
    GuardedImage g(ImageKind::image3d, 5, 3, 2, guard, testlib::constants());
    ASSERT_TRUE(g.ok()) << g.error();
    const ImageDescriptor* d = g.descriptor();
    for (bool transposed : {false, true})
      for (unsigned index : kNoneSettings) {
        int failures = 0;
        for (const Lanes& l : hostile_lanes(index & 8, 5, 3, 2)) {
          quad3d::Coords c;
          // Only the first half of each set fits a four-sample read. For the four runs that means
          // z is -0.5 in every lane, while x crosses an edge.
          for (int k = 0; k < 4; ++k) c.set(k, l.x[k], l.y[k], l.z[k]);
          quad3d::Result16 got{};
          const bool faulted =
              testlib::faults([&] { got = quad3d::read4(b, transposed, index, d, c); });
          const quad3d::Result16 want = quad3d::read4(b, transposed, index + 2, d, c);
          if ((faulted || !(got == want)) && ++failures <= 5)
            ADD_FAILURE() << where(b, transposed ? "read4_3d channel-major" : "read4_3d", index, guard)
                          << " " << quad3d::show(c, 0)
                          << (faulted ? ": read outside the image" : ": differs from clamp to edge");
        }
      }
  }
}

// ---- span group wrappers -----------------------------------------------------

// A span of the none settings, and the four-sample clamp-to-edge reads of its
// groups at the same positions (origin + step * t, t = first + k), including
// the up to three samples past count.
struct SpanCase {
  float x0, y0, dx, dy;
  // Number of the first sample. It may be negative, and it shifts the positions without changing
  // the origin.
  int32_t first;
  uint64_t count;
};

// Runs one none span and returns its samples with the four channels of each sample together,
// whichever layout the member writes. When *faulted comes back true, the values may be incomplete
// and mean nothing.
std::vector<float> span_samples(Build b, bool transposed, unsigned index, const ImageDescriptor* d,
                                const SpanCase& s, bool* faulted) {
  // The buffers hold whole groups of four, not just count samples, because the wrappers also write
  // the samples past count. A count of 5 needs two groups: 8 samples, or 32 floats.
  const size_t n = size_t(4 * spancall::groups_of(s.count));
  const __m128 o = _mm_setr_ps(s.x0, s.y0, 0.0f, 0.0f), st = _mm_setr_ps(s.dx, s.dy, 0.0f, 0.0f);
  std::vector<float> v(4 * n), planes(4 * n);
  *faulted = testlib::faults([&] {
    if (!transposed) {
      reinterpret_cast<spancall::PlainSpan>(testlib::member(b, false, testlib::kSpan2d, index))(
          d, o, st, s.first, s.count, v.data());
    } else {
      // The channel-major member takes one output pointer per channel; each plane is n floats long
      // and they lie end to end in one buffer.
      reinterpret_cast<spancall::PlanesSpan>(testlib::member(b, true, testlib::kSpan2d, index))(
          d, o, st, s.first, s.count, planes.data(), planes.data() + n, planes.data() + 2 * n,
          planes.data() + 3 * n);
    }
  });
  // Gathers the planes back into samples so that both layouts can be compared with the same
  // expected data. With n = 8, channel 2 of sample 3 moves from planes[19] to v[14].
  if (transposed)
    for (size_t k = 0; k < n; ++k)
      for (int c = 0; c < 4; ++c) v[4 * k + c] = planes[c * n + k];
  return v;
}

// Computes what the span should give, one group at a time, by means of the edge member two
// settings on. The result is always sample by sample, the same order and length as span_samples
// returns.
std::vector<float> edge_groups(Build b, bool transposed, unsigned index, const ImageDescriptor* d,
                               const SpanCase& s) {
  const uint64_t groups = spancall::groups_of(s.count);
  std::vector<float> v(16 * groups);
  for (uint64_t g = 0; g < groups; ++g) {
    float x[4], y[4];
    for (int k = 0; k < 4; ++k) {
      // Each position is worked out afresh from its sample number. Adding the step repeatedly
      // would round differently, and the comparison with the span is byte for byte.
      const float t = float(s.first + int32_t(4 * g) + k);
      x[k] = s.x0 + s.dx * t;
      y[k] = s.y0 + s.dy * t;
    }
    const quadcall::Quad q =
        quadcall::read4(b, testlib::member(b, transposed, testlib::kRead4_2d, index + 2), d, x, y);
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 4; ++c)
        v[16 * g + 4 * k + c] = transposed ? q.v[4 * c + k] : q.v[4 * k + c];
  }
  return v;
}

TEST_P(NoneBounds, SpanGroupWrappersStayInsideAndReadAsClampToEdge) {
  const Build b = GetParam();
  for (ImageSpec::Guard guard : kGuards) {
    GuardedImage g(ImageKind::image2d, 4, 3, 1, guard, testlib::constants());
    ASSERT_TRUE(g.ok()) << g.error();
    const ImageDescriptor* d = g.descriptor();
    for (bool transposed : {false, true})
      for (unsigned index : kNoneSettings) {
        const bool n = index & 8;
        // Converts texel units to normalized ones for a 4 x 3 image, so one table of cases serves
        // both: 3.5 texels becomes 0.875.
        const float sx = n ? 0.25f : 1.0f, sy = n ? 1.0f / 3.0f : 1.0f;
        // The first case asks for a single sample at x = 3.5, yet its group also covers 4.5, 5.5
        // and 6.5. The third starts at sample -1, so y runs 0.5, 1.5, 2.5 within count and the
        // fourth sample falls at 3.5, below the last row.
        std::vector<SpanCase> cases = {
            // every sample inside, the samples past count outside
            {3.5f * sx, 0.5f * sy, 1.0f * sx, 0.0f, 0, 1},
            {0.5f * sx, 2.5f * sy, -1.0f * sx, 0.0f, 0, 2},
            {2.5f * sx, 1.5f * sy, 0.0f, 1.0f * sy, -1, 3},
            // runs across either edge
            {-2.5f * sx, 1.5f * sy, 1.0f * sx, 0.0f, 0, 8},
            {0.25f * sx, 0.25f * sy, 0.93f * sx, 0.37f * sy, 0, 8},
        };
        const std::vector<float> vx = hostile(4, n), vy = hostile(3, n);
        // Origins and steps are both taken from the hostile lists, and a count of 5 leaves three
        // samples past the end. An infinite step times sample number 0 is NaN, so even the first
        // position can be invalid when the origin is ordinary.
        for (size_t a = 0; a < vx.size(); ++a)
          cases.push_back({vx[a], vy[(a * 5) % vy.size()], vx[(a * 7 + 3) % vx.size()],
                           vy[(a + 1) % vy.size()], 0, 5});
        int failures = 0;
        for (const SpanCase& s : cases) {
          bool faulted = false;
          const std::vector<float> got = span_samples(b, transposed, index, d, s, &faulted);
          const std::vector<float> want = edge_groups(b, transposed, index, d, s);
          // The comparison takes in the samples past count as well, so these must also equal the
          // clamped reads.
          if ((faulted || memcmp(got.data(), want.data(), 4 * got.size()) != 0) && ++failures <= 5)
            ADD_FAILURE() << where(b, transposed ? "span channel-major" : "span", index, guard)
                          << " origin (" << s.x0 << ", " << s.y0 << ") step (" << s.dx << ", "
                          << s.dy << ") count " << s.count
                          << (faulted ? ": read outside the image" : ": differs from clamp to edge");
        }
      }
  }
}

// ---- the two reproductions -------------------------------------------------------

// A 2 x 2 x 2 volume packed tight (row pitch 16, slice pitch 32) whose first
// texel is the first byte of a page after an inaccessible one: one lane per
// call just left of the image, the others inside.
TEST_P(NoneBounds, FourSample3DLaneLeftOfAPackedVolume) {
  const Build b = GetParam();
  host::ImageSpec spec;
  spec.kind = ImageKind::image3d;
  // A texel is four 16-bit channels, 8 bytes, so two of them fill the row pitch of 16 and two rows
  // fill the slice pitch of 32. With no padding anywhere, the byte before texel (0, 0, 0) belongs
  // to the guard page.
  spec.width = spec.height = spec.depth = 2;
  spec.row_pitch = 16;
  spec.slice_pitch = 32;
  spec.guard = ImageSpec::Guard::before;
  host::Image img;
  std::string error;
  ASSERT_TRUE(img.create(spec, testlib::constants(), &error)) << error;
  // The bits of k are the coordinates: k = 5 is x = 1, y = 0, z = 1. The first channel differs by
  // 1000 from one k to the next, so reading the wrong texel shows in the result.
  for (int k = 0; k < 8; ++k) {
    const int16_t t[4] = {int16_t(1000 * k - 3000), int16_t(-2000 * k), int16_t(k), 32767};
    img.set_texel(k & 1, (k >> 1) & 1, k >> 2, t);
  }
  // For the settings without filtering, lane 0 must be wholly outside, hence -1.5. For the linear
  // ones 0.25 is enough, since the taps are then texels -1 and 0.
  struct {
    unsigned index;
    float v;  // lane 0's x, in texel units
  } rows[] = {{0, -1.5f}, {16, 0.25f}, {8, -1.5f}, {24, 0.25f}};
  for (const auto& row : rows)
    for (bool transposed : {false, true}) {
      // One over the size of 2, which turns the texel units of all four lanes into normalized
      // coordinates.
      const float s = row.index & 8 ? 0.5f : 1.0f;
      quad3d::Coords c;
      c.set(0, row.v * s, 0.5f * s, 0.5f * s);
      c.set(1, 0.5f * s, 0.5f * s, 1.5f * s);
      c.set(2, 1.5f * s, 1.5f * s, 0.5f * s);
      c.set(3, 0.5f * s, 1.5f * s, 1.5f * s);
      quad3d::Result16 got{};
      const bool faulted =
          testlib::faults([&] { got = quad3d::read4(b, transposed, row.index, img.descriptor(), c); });
      EXPECT_FALSE(faulted) << host::build_name(b) << " " << testlib::setting(row.index);
      EXPECT_EQ(got, quad3d::read4(b, transposed, row.index + 2, img.descriptor(), c))
          << host::build_name(b) << " " << testlib::setting(row.index);
    }
}

// Unnormalized bilinear none span of one sample at the last texel of a 4 x 1
// image that ends at an inaccessible page: the three samples past count lie
// beyond the image and read its last texel.
TEST_P(NoneBounds, SpanSamplesPastCountAtTheEndOfTheImage) {
  const Build b = GetParam();
  host::ImageSpec spec;
  spec.width = 4;
  spec.height = 1;
  spec.guard = ImageSpec::Guard::after;
  host::Image img;
  std::string error;
  ASSERT_TRUE(img.create(spec, testlib::constants(), &error)) << error;
  for (int x = 0; x < 4; ++x) {
    // Every channel changes with x, so a sample that came from a neighbouring texel would differ
    // from the last one.
    const int16_t t[4] = {int16_t(9000 * x - 16000), int16_t(x), int16_t(-x), int16_t(30000 - x)};
    img.set_texel(x, 0, 0, t);
  }
  // The group covers x = 3.5, 4.5, 5.5 and 6.5. Even the requested sample has a second tap at
  // texel 4, just past the image, although its weight is zero.
  const SpanCase s{3.5f, 0.5f, 1.0f, 0.0f, 0, 1};
  for (bool transposed : {false, true}) {
    bool faulted = false;
    const std::vector<float> got = span_samples(b, transposed, 16, img.descriptor(), s, &faulted);
    // Stops the test here, because after a fault there are no results worth comparing.
    ASSERT_FALSE(faulted) << host::build_name(b) << (transposed ? " channel-major" : "");
    // The expected value comes from the single-sample member of the same none setting, read at the
    // centre of the last texel.
    const __m128 last = reinterpret_cast<FloatRead>(
        testlib::tables(b).transposed[host::tslot::read_2d + 16])(img.descriptor(),
                                                                   _mm_setr_ps(3.5f, 0.5f, 0, 0));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(memcmp(&got[4 * k], &last, 16), 0)
          << host::build_name(b) << (transposed ? " channel-major" : "") << " sample " << k;
  }
}

// Supplies the builds to run with; without it the TEST_P bodies above would have no parameters.
IMG_INSTANTIATE_PER_BUILD(NoneBounds);

}  // namespace
