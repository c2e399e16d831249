// Four-sample bilinear 2D reads through their table slots in every build and
// both layouts: each fetch path against a scalar reference of the path choice
// and blends, lanes against the single-sample read, the channel-major result
// against the texel-major one, and reads kept inside the image by guard pages.
#include <immintrin.h>
#include <math.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/abi_call.h"
#include "tests/support/library.h"
#include "tests/support/quad_calls.h"
#include "tests/support/ref_linear.h"
#include "tests/support/ref_prim.h"
#include "tests/support/settings.h"

namespace {

using host::Build;
using img::ImageDescriptor;

using testlib::kInf;
using testlib::kLinear;
using testlib::kNaN;
using testlib::setting;

enum Mode : unsigned { none = 0, border = 1, edge = 2, repeat = 3, mirrored = 4 };

// ---- scalar reference ----

// The taps of one axis, per lane, as build b computes them (the SSE2 floor
// and rint for SSE3).
ref::Axis ref_taps(Build b, unsigned index, float q, float s, int32_t m) {
  return ref::linear_axis(ref::mode_of(index), ref::normalized_of(index), q, s, m, b == Build::SSE3);
}

enum class Path { gather, border_gather, contiguous, stride2 };
const char* const kPathName[] = {"gather", "border_gather", "contiguous_run", "stride2_run"};

Path ref_path(unsigned index, const ref::Axis x[4], const ref::Axis y[4]) {
  bool outside = false, rows = true, contiguous = true, stride2 = true;
  // Lane arithmetic wraps, as the packed subtractions of the run tests do.
  auto sub = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
  for (int k = 0; k < 4; ++k) {
    outside |= (x[k].i0 | x[k].i1 | y[k].i0 | y[k].i1) < 0;
    rows &= y[k].i0 == y[0].i0 && y[k].i1 == y[0].i1;
    contiguous &= sub(x[k].i0, k) == x[0].i0 && sub(x[k].i1, k) == x[0].i1;
    stride2 &= sub(x[k].i0, 2 * k) == x[0].i0 && sub(x[k].i1, 2 * k) == x[0].i1 &&
               x[k].i1 == sub(x[k].i0, -1);
  }
  if ((index & 7) == border && outside) return Path::border_gather;
  if (rows && contiguous) return Path::contiguous;
  if (rows && stride2) return Path::stride2;
  return Path::gather;
}

float lerp(float a, float b, float w) { return a + w * (b - a); }

struct Sample16 {
  float v[16];  // texel-major: sample k, channel c at 4k + c
};

// The four samples the reads should return, texel-major, and their path.
Sample16 ref_read4(Build b, unsigned index, const host::Image& img, const float xs[4],
                   const float ys[4], Path* path_out = nullptr) {
  const ImageDescriptor& d = *img.descriptor();
  ref::Axis x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = ref_taps(b, index, xs[k], d.size[0], d.max_coord[0]);
    y[k] = ref_taps(b, index, ys[k], d.size[1], d.max_coord[1]);
  }
  const Path path = ref_path(index, x, y);
  if (path_out) *path_out = path;
  bool x_collapsed = true, y_collapsed = true;
  for (int k = 0; k < 4; ++k) {
    x_collapsed &= x[k].i0 == x[k].i1;
    y_collapsed &= y[k].i0 == y[k].i1;
  }
  Sample16 out;
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 4; ++c) {
      auto raw = [&](int32_t i, int32_t j) {
        int16_t t[4];
        img.get_texel(i, j, 0, t);
        return t[c];
      };
      auto corner = [&](int32_t i, int32_t j) {
        return (i | j) < 0 ? 0.0f : ref::decode(raw(i, j));
      };
      auto row = [&](int32_t j) {
        if (path == Path::stride2) {
          const int32_t r0 = raw(x[k].i0, j) < -32767 ? -32767 : raw(x[k].i0, j);
          const int32_t r1 = raw(x[k].i1, j) < -32767 ? -32767 : raw(x[k].i1, j);
          return (float(r0) + x[k].w * float(r1 - r0)) * ref::kScale;
        }
        const float a = corner(x[k].i0, j);
        return x_collapsed ? a : lerp(a, corner(x[k].i1, j), x[k].w);
      };
      const float r0 = row(y[k].i0);
      out.v[4 * k + c] = y_collapsed ? r0 : lerp(r0, row(y[k].i1), y[k].w);
    }
  }
  return out;
}

// ---- calls through the tables ----

// A four-sample read through the assembly caller; out in the entry's own
// layout. Callee-saved registers and the rounding mode must survive.
Sample16 call_read4(Build b, bool transposed, unsigned index, const ImageDescriptor* d,
                    const float x[4], const float y[4]) {
  AbiFrame f;
  const quadcall::Quad q =
      quadcall::read4(b, testlib::member(b, transposed, testlib::kRead4_2d, index), d, x, y, &f);
  EXPECT_EQ(f.saved_ok, kAllCalleeSaved) << host::build_name(b) << " index " << index;
  EXPECT_EQ(f.mxcsr & 0xFFC0u, 0x1F80u & 0xFFC0u);
  Sample16 s;
  memcpy(s.v, q.v, sizeof s.v);
  return s;
}

Sample16 transpose(const Sample16& s) {
  Sample16 t;
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 4; ++c) t.v[4 * c + k] = s.v[4 * k + c];
  return t;
}

// The single-sample read of the same setting at (x, y).
void call_read1(Build b, unsigned index, const ImageDescriptor* d, float x, float y, float out[4]) {
  using Fn = __m128 (*)(const ImageDescriptor*, __m128);
  const Fn fn = reinterpret_cast<Fn>(testlib::tables(b).transposed[host::tslot::read_2d + index]);
  _mm_storeu_ps(out, fn(d, _mm_setr_ps(x, y, kNaN, kNaN)));
}

// Same bits, or NaN in both (the sign and payload of a NaN are not part of
// the result).
bool same(float a, float b) {
  return (isnan(a) && isnan(b)) || ref::bits(a) == ref::bits(b);
}
std::string show(const Sample16& s) {
  std::string r;
  char buf[16];
  for (int i = 0; i < 16; ++i) {
    snprintf(buf, sizeof buf, "%08x%s", ref::bits(s.v[i]), i % 4 == 3 ? " | " : " ");
    r += buf;
  }
  return r;
}

// ---- images ----

struct TestImage {
  std::unique_ptr<host::Image> img = std::make_unique<host::Image>();
  const ImageDescriptor* d() const { return img->descriptor(); }
};

// An image of random texels (extremes included); bytes of padded rows hold
// a poison pattern that no result may show.
TestImage make_image(int64_t w, int64_t h, uint32_t seed, int64_t pitch = 0,
                     host::ImageSpec::Guard guard = host::ImageSpec::Guard::after) {
  TestImage t;
  host::ImageSpec spec;
  spec.width = w;
  spec.height = h;
  spec.row_pitch = pitch;
  spec.guard = guard;
  std::string error;
  if (!t.img->create(spec, testlib::constants(), &error)) {
    ADD_FAILURE() << error;
    return t;
  }
  std::mt19937 rng(seed);
  const int16_t extremes[] = {-32768, -32767, 32767, 0, 1, -1};
  for (int64_t j = 0; j < h; ++j) {
    for (int64_t i = 0; i < w; ++i) {
      int16_t c[4];
      for (int k = 0; k < 4; ++k)
        c[k] = rng() % 8 == 0 ? extremes[rng() % 6] : int16_t(rng());
      t.img->set_texel(i, j, 0, c);
    }
    if (j + 1 < h)
      for (int64_t b = w * 8; b < t.d()->row_pitch; ++b) t.img->texel(0, j)[b] = 0x5A;
  }
  return t;
}

void set(const TestImage& t, int i, int j, int16_t r, int16_t g, int16_t b, int16_t a) {
  const int16_t c[4] = {r, g, b, a};
  t.img->set_texel(i, j, 0, c);
}

// Checks both layouts of build b against the reference, the channel-major
// read against the texel-major one, and (when built) every lane against the
// single-sample read, except on stride2_run and, under clamp to border, in
// lanes with a coordinate that is not finite after scaling. path_out: the
// path of the SSE41 reference.
void check_quad(Build b, unsigned index, const TestImage& t, const float x[4], const float y[4],
                const std::string& where, Path* path_out = nullptr) {
  Path path;
  const Sample16 want = ref_read4(b, index, *t.img, x, y, &path);
  if (path_out) {
    *path_out = path;
    if (b != Build::SSE41) ref_read4(Build::SSE41, index, *t.img, x, y, path_out);
  }
  const Sample16 plain = call_read4(b, false, index, t.d(), x, y);
  const Sample16 chan = transpose(call_read4(b, true, index, t.d(), x, y));
  for (int i = 0; i < 16; ++i) {
    if (!same(plain.v[i], want.v[i]) || ref::bits(plain.v[i]) != ref::bits(chan.v[i])) {
      ADD_FAILURE() << where << " " << setting(index) << " " << host::build_name(b) << " path "
                    << kPathName[int(path)] << "\n  want " << show(want) << "\n  plain "
                    << show(plain) << "\n  chan  " << show(chan);
      break;
    }
  }
  if (path == Path::stride2) return;
  for (int k = 0; k < 4; ++k) {
    if ((index & 7) == border) {
      const float s0 = index & 8 ? t.d()->size[0] : 1.0f, s1 = index & 8 ? t.d()->size[1] : 1.0f;
      if (!isfinite(x[k] * s0) || !isfinite(y[k] * s1)) continue;
    }
    float one[4];
    call_read1(b, index, t.d(), x[k], y[k], one);
    for (int c = 0; c < 4; ++c)
      if (!same(one[c], plain.v[4 * k + c])) {
        ADD_FAILURE() << where << " " << setting(index) << " " << host::build_name(b)
                      << " lane " << k << " differs from the single-sample read";
        break;
      }
  }
}

// ---- tests ----

// Coordinates that force each path, on a 16 x 8 image (a power of two on
// both axes, so that normalized coordinates u / size are exact).
struct PathCase {
  const char* what;
  unsigned index;
  float x[4], y[4];  // texel units; divided by the size for normalized settings
  Path path;
};
const PathCase kPathCases[] = {
    {"collapsed run", 16, {2.5f, 3.5f, 4.5f, 5.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::contiguous},
    {"blended run", 16, {2.75f, 3.75f, 4.75f, 5.75f}, {1.25f, 1.25f, 1.25f, 1.25f}, Path::contiguous},
    {"run, x collapsed, y blended", 16, {2.5f, 3.5f, 4.5f, 5.5f}, {1.25f, 1.25f, 1.25f, 1.25f}, Path::contiguous},
    {"run, y collapsed, x blended", 16, {2.75f, 3.75f, 4.75f, 5.75f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::contiguous},
    {"run, weights differ", 24, {2.7f, 3.9f, 4.6f, 5.8f}, {3.6f, 3.7f, 3.9f, 4.4f}, Path::contiguous},
    {"stride two", 16, {2.75f, 4.75f, 6.75f, 8.75f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::stride2},
    {"stride two blended", 24, {0.6f, 2.7f, 4.9f, 6.55f}, {5.2f, 5.4f, 5.3f, 5.1f}, Path::stride2},
    {"stride two collapsed x", 16, {2.5f, 4.5f, 6.5f, 8.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::gather},
    {"one lane collapsed", 16, {1.25f, 2.5f, 5.25f, 7.25f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::gather},
    {"other rows", 16, {1.0f, 2.0f, 3.0f, 4.0f}, {0.5f, 0.75f, 0.5f, 0.75f}, Path::gather},
    {"backwards", 16, {5.75f, 4.75f, 3.75f, 2.75f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::gather},
    {"last columns", 16, {12.5f, 13.5f, 14.5f, 15.5f}, {7.5f, 7.5f, 7.5f, 7.5f}, Path::contiguous},
    {"edge: lane past the edge", 18, {13.5f, 14.5f, 15.5f, 16.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::gather},
    {"edge: collapsed at the edge", 18, {0.2f, 1.5f, 2.5f, 3.5f}, {-7.0f, -7.0f, -7.0f, -7.0f}, Path::contiguous},
    {"edge: stride two beyond rows", 26, {0.75f, 2.75f, 4.75f, 6.75f}, {15.0f, 15.0f, 15.0f, 15.0f}, Path::stride2},
    {"edge: rows below", 18, {3.0f, 6.0f, 1.0f, 2.0f}, {-1.0f, -2.0f, 0.3f, 0.5f}, Path::gather},
    {"edge: NaN everywhere", 18, {kNaN, kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN, kNaN}, Path::gather},
    {"edge: infinities and huge", 18, {kInf, -kInf, 1e30f, -1e30f}, {3.2f, 3.2f, 3.2f, 3.2f}, Path::gather},
    {"edge: beyond 2^31", 18, {3e9f, -3e9f, 2147483648.0f, -2147483648.0f}, {kInf, 1e10f, -kInf, -1e10f}, Path::gather},
    {"edge: normalized NaN and infinities", 26, {kNaN, kInf, -kInf, 20.0f}, {kNaN, -kInf, 4.0f, kInf}, Path::gather},
    {"border: inside run", 17, {2.75f, 3.75f, 4.75f, 5.75f}, {1.25f, 1.25f, 1.25f, 1.25f}, Path::contiguous},
    {"border: one tap left", 17, {0.25f, 3.75f, 4.75f, 5.75f}, {1.25f, 1.25f, 1.25f, 1.25f}, Path::border_gather},
    {"border: stride two but a row outside", 17, {2.75f, 4.75f, 6.75f, 8.75f}, {0.25f, 0.25f, 0.25f, 0.25f}, Path::border_gather},
    {"border: inside stride two", 25, {2.75f, 4.75f, 6.75f, 8.75f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::stride2},
    {"border: far right", 17, {15.75f, 16.25f, 15.5f, 16.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::border_gather},
    {"border: huge", 17, {-5.0f, 3e9f, -1e30f, 2.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::border_gather},
    {"border: all rows outside", 25, {1.0f, 2.0f, 3.0f, 4.0f}, {-3.0f, -3.0f, -3.0f, -3.0f}, Path::border_gather},
    {"border: one corner inside", 17, {-0.25f, 1.5f, 2.5f, 3.5f}, {-0.25f, 1.5f, 1.5f, 1.5f}, Path::border_gather},
    {"repeat: wrapped rows run", 27, {2.75f, 3.75f, 4.75f, 5.75f}, {7.75f, 7.75f, 7.75f, 7.75f}, Path::contiguous},
    {"repeat: wrapped rows run, x collapsed", 27, {2.5f, 3.5f, 4.5f, 5.5f}, {7.75f, 7.75f, 7.75f, 7.75f}, Path::contiguous},
    {"repeat: wrapped rows stride two", 27, {1.75f, 3.75f, 5.75f, 7.75f}, {7.75f, 7.75f, 7.75f, 7.75f}, Path::stride2},
    {"repeat: wrapped column", 27, {12.75f, 13.75f, 14.75f, 15.75f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::gather},
    {"repeat: wrapped last lane, tap sums as of a run", 27, {4.75f, 5.75f, 6.75f, 15.75f}, {1.5f, 1.5f, 1.5f, 1.5f}, Path::gather},
    {"repeat: wrapped row pair, tap sums as of one row", 27, {2.75f, 3.75f, 4.75f, 5.75f}, {3.75f, 3.75f, 3.75f, 7.75f}, Path::gather},
    {"repeat: rows over periods", 27, {2.75f, 3.75f, 4.75f, 5.75f}, {2.4f, 10.4f, -5.6f, 2.4f}, Path::contiguous},
    {"mirrored: run", 28, {2.75f, 3.75f, 4.75f, 5.75f}, {1.75f, 1.75f, 1.75f, 1.75f}, Path::contiguous},
    {"mirrored: backward period", 28, {18.75f, 20.75f, 22.75f, 24.75f}, {1.75f, 1.75f, 1.75f, 1.75f}, Path::gather},
    {"mirrored: descending in backward period", 28, {29.25f, 27.25f, 25.25f, 23.25f}, {1.75f, 1.75f, 1.75f, 1.75f}, Path::stride2},
    {"mirrored: mirror lines", 28, {0.0f, 32.0f, 16.0f, 48.0f}, {4.0f, 4.0f, 4.0f, 4.0f}, Path::gather},
    {"mirrored: last column at odd integers", 28, {16.0f, 48.0f, -16.0f, 80.0f}, {2.5f, 2.5f, 2.5f, 2.5f}, Path::gather},
    {"repeat: one texel over periods", 27, {-0.4f, 15.6f, -16.4f, 31.6f}, {2.5f, 2.5f, 2.5f, 2.5f}, Path::gather},
};

class Read4Linear : public testlib::PerBuild {};

TEST_P(Read4Linear, EachPathMatchesTheReference) {
  const Build b = GetParam();
  const TestImage t = make_image(16, 8, 1);
  for (const PathCase& c : kPathCases) {
    float x[4], y[4];
    for (int k = 0; k < 4; ++k) {
      x[k] = c.index & 8 ? c.x[k] / 16.0f : c.x[k];
      y[k] = c.index & 8 ? c.y[k] / 8.0f : c.y[k];
    }
    Path path = Path::gather;
    check_quad(b, c.index, t, x, y, c.what, &path);
    EXPECT_EQ(kPathName[int(path)], std::string(kPathName[int(c.path)])) << c.what;
  }
}

// Coordinates that the periodic modes fold onto the same position give four
// bit-identical lanes in every build and layout (normalized, image 10 x 3).
TEST_P(Read4Linear, PeriodicEquivalentCoordinatesGiveIdenticalLanes) {
  const Build b = GetParam();
  const TestImage t = make_image(10, 3, 17);
  struct Case {
    const char* what;
    unsigned index;
    float x[4];
    float y;
  } cases[] = {
      {"repeat: one period apart", 27, {-0.025f, 0.975f, -1.025f, 1.975f}, 0.5f},
      {"mirrored: q, -q, 2 - q, 2 + q", 28, {0.3125f, -0.3125f, 1.6875f, 2.3125f}, 0.75f},
      {"mirrored: odd integers, last column", 28, {1.0f, 3.0f, -1.0f, 5.0f}, 0.5f},
      {"mirrored: even integers, first column", 28, {0.0f, 2.0f, -2.0f, 4.0f}, 0.5f},
  };
  for (const Case& c : cases) {
    const float y[4] = {c.y, c.y, c.y, c.y};
    check_quad(b, c.index, t, c.x, y, c.what);
    const Sample16 s = call_read4(b, false, c.index, t.d(), c.x, y);
    for (int k = 1; k < 4; ++k)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(ref::bits(s.v[4 * k + ch]), ref::bits(s.v[ch]))
            << c.what << " " << host::build_name(b) << " lane " << k;
  }
}

// raw_lerp rounds differently from decode-then-blend, so the path shows in
// the result; a raw -32768 counts as -32767 (both -1.0).
TEST_P(Read4Linear, Stride2RoundsOnRawValues) {
  const Build b = GetParam();
  for (unsigned index : {16u, 17u, 18u}) {
    const TestImage t = make_image(16, 3, 2);
    set(t, 2, 1, 1, 0, -32768, 32767);
    set(t, 3, 1, 10000, 0, 100, -32768);
    const float y[4] = {1.5f, 1.5f, 1.5f, 1.5f};
    const float stride2[4] = {2.75f, 4.75f, 6.75f, 8.75f};
    const float gather[4] = {2.75f, 9.75f, 1.25f, 4.75f};
    for (bool tr : {false, true}) {
      Sample16 s = call_read4(b, tr, index, t.d(), stride2, y);
      Sample16 g = call_read4(b, tr, index, t.d(), gather, y);
      if (tr) s = transpose(s), g = transpose(g);
      EXPECT_EQ(ref::bits(s.v[0]), 0x3D9C4D39u) << host::build_name(b) << tr;
      EXPECT_EQ(ref::bits(g.v[0]), 0x3D9C4D38u) << host::build_name(b) << tr;
      EXPECT_EQ(ref::bits(s.v[2]), 0xBF3FCE00u);
      EXPECT_EQ(ref::bits(g.v[2]), 0xBF3FCE00u);
      EXPECT_EQ(s.v[3], 0.5f);
      EXPECT_EQ(g.v[3], 0.5f);
    }
  }
}

// A channel-major border example with hand-computed values.
TEST_P(Read4Linear, BorderGatherBlendsZeroCorners) {
  const Build b = GetParam();
  const TestImage t = make_image(4, 2, 3);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) set(t, i, j, int16_t(100 * i + 10 * j), 0, 0, 32767);
  set(t, 0, 0, 32767, -32768, 16384, -16384);
  const float x[4] = {-0.25f, 1.5f, 2.25f, 4.75f}, y[4] = {0.5f, 1.0f, 0.5f, 0.5f};
  const float want[16] = {0.25f, 0.00320444349f, 0.00534073915f, 0.0f,   // R
                          -0.25f, 0.0f, 0.0f, 0.0f,                       // G
                          0.125003815f, 0.0f, 0.0f, 0.0f,                 // B
                          -0.125003815f, 1.0f, 1.0f, 0.0f};               // A
  const Sample16 s = call_read4(b, true, 17, t.d(), x, y);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(s.v[i], want[i]) << host::build_name(b) << " " << i;
  EXPECT_EQ(ref::bits(s.v[3]), 0u);  // sample 3 wholly outside: +0.0, alpha too
  EXPECT_EQ(ref::bits(s.v[15]), 0u);
  check_quad(b, 17, t, x, y, "hand example");
}

// Hand-computed border samples, texel-major, of a lane whose corners are
// partly outside: (texel set, image, coordinates, lane, expected RGBA).
TEST_P(Read4Linear, BorderPartialCornersByHand) {
  const Build b = GetParam();
  struct Case {
    const char* what;
    int w, h, ti, tj;
    int16_t texel[4];
    float x[4], y[4];
    int lane;
    float want[4];
  } cases[] = {
      {"left tap outside, weight 0.5", 4, 3, 0, 1, {32767, -32767, 100, -100},
       {-0.5f, 0.0f, 4.0f, 4.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, 1,
       {0.5f, -0.5f, 0.00152592547f, -0.00152592547f}},
      {"wholly left of the image", 4, 3, 0, 1, {32767, -32767, 100, -100},
       {-0.5f, 0.0f, 4.0f, 4.5f}, {1.5f, 1.5f, 1.5f, 1.5f}, 0, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"one corner inside", 4, 3, 0, 0, {32767, -32768, 16384, -16384},
       {-0.25f, 1.5f, 2.5f, 3.5f}, {-0.25f, 1.5f, 1.5f, 1.5f}, 0,
       {0.0625f, -0.0625f, 0.0312509537f, -0.0312509537f}},
      {"tap just below zero has weight 1", 4, 3, 0, 0, {32767, -32768, 16384, -16384},
       {0.5f - 0x1p-25f, 0.5f, 1.5f, 2.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, 0,
       {1.0f, -1.0f, 0.500015259f, -0.500015259f}},
      {"one texel, right tap outside", 1, 1, 0, 0, {32767, -32767, 16384, 0},
       {0.5f, 0.75f, 0.5f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.5f}, 1,
       {0.75f, -0.75f, 0.375011444f, 0.0f}},
      {"one texel, left tap outside", 1, 1, 0, 0, {32767, -32767, 16384, 0},
       {0.5f, 0.75f, 0.5f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.5f}, 3,
       {0.75f, -0.75f, 0.375011444f, 0.0f}},
  };
  for (const Case& c : cases) {
    const TestImage t = make_image(c.w, c.h, 5);
    set(t, c.ti, c.tj, c.texel[0], c.texel[1], c.texel[2], c.texel[3]);
    check_quad(b, 17, t, c.x, c.y, c.what);
    for (bool tr : {false, true}) {
      Sample16 s = call_read4(b, tr, 17, t.d(), c.x, c.y);
      if (tr) s = transpose(s);
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_FLOAT_EQ(s.v[4 * c.lane + ch], c.want[ch])
            << c.what << " " << host::build_name(b) << (tr ? " transposed" : "") << " " << ch;
    }
  }
}

// NaN and infinite coordinates under clamp to border: no read, and the values
// the blends give. Infinite coordinates are where the builds differ: the SSE2
// floor keeps an infinite tap coordinate's taps apart (so the lane blends
// with an infinite weight and is NaN) where the round instruction collapses
// them.
TEST_P(Read4Linear, BorderNonFiniteCoordinates) {
  const Build b = GetParam();
  const TestImage t = make_image(4, 3, 4);
  struct Case {
    const char* what;
    float x[4], y[4];
    bool lane0_nan_sse3, lane0_nan_sse41;
  } cases[] = {
      {"NaN x", {kNaN, 1.5f, 2.5f, 3.25f}, {0.7f, 0.7f, 0.7f, 0.7f}, true, true},
      {"NaN x, y outside", {kNaN, 1.5f, 2.5f, 3.25f}, {-5.0f, 0.7f, 0.7f, 0.7f}, true, true},
      {"NaN y", {1.5f, 1.5f, 2.5f, 3.25f}, {kNaN, 0.7f, 0.7f, 0.7f}, true, true},
      {"+inf x, x collapsed elsewhere (SSE3 differs)", {kInf, 0.5f, 1.5f, 2.5f}, {0.7f, 0.7f, 0.7f, 0.7f}, true, false},
      {"+inf x, x blended", {kInf, 0.7f, 1.7f, 2.7f}, {0.7f, 0.7f, 0.7f, 0.7f}, true, true},
      {"-inf y, y collapsed elsewhere (SSE3 differs)", {1.7f, 0.7f, 1.7f, 2.7f}, {-kInf, 0.5f, 1.5f, 2.5f}, true, false},
      {"huge x", {1e10f, 0.7f, 1.7f, 2.7f}, {0.7f, 0.7f, 0.7f, 0.7f}, false, false},
      {"-2^31 x", {-2147483648.0f, 0.7f, 1.7f, 2.7f}, {0.7f, 0.7f, 0.7f, 0.7f}, false, false},
  };
  for (const Case& c : cases) {
    check_quad(b, 17, t, c.x, c.y, c.what);
    const Sample16 s = call_read4(b, false, 17, t.d(), c.x, c.y);
    const bool nan = b == Build::SSE3 ? c.lane0_nan_sse3 : c.lane0_nan_sse41;
    for (int ch = 0; ch < 4; ++ch) {
      if (nan)
        EXPECT_TRUE(isnan(s.v[ch])) << c.what << " " << host::build_name(b);
      else
        EXPECT_EQ(ref::bits(s.v[ch]), 0u) << c.what << " " << host::build_name(b);
    }
  }
}

// Random quads shaped to reach every path, in every setting, on images of
// several shapes, with padded rows and tight ones.
TEST_P(Read4Linear, RandomQuadsMatchTheReference) {
  const Build b = GetParam();
  struct Shape {
    int64_t w, h, pitch;
  } shapes[] = {{16, 8, 0}, {16, 4, 200}, {1, 1, 0}, {1, 8, 0}, {8, 1, 0}, {5, 3, 0}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int seen[4] = {};
  for (const Shape& sh : shapes) {
    const TestImage t = make_image(sh.w, sh.h, uint32_t(sh.w * 31 + sh.h), sh.pitch);
    const float w = float(sh.w), h = float(sh.h);
    for (unsigned index : kLinear) {
      const unsigned mode = index & 7;
      for (int n = 0; n < 300; ++n) {
        float x[4], y[4];
        const int kind = int(rng() % 4);
        // Texel units; the contract of clamp_none keeps t in [0, max].
        const float lo = mode == none ? 0.5f : -2.0f, span = mode == none ? w - 1.0f : w + 4.0f;
        const float x0 = lo + span * unit(rng), y0 = (mode == none ? 0.5f : -2.0f) +
                                                   (mode == none ? h - 1.0f : h + 4.0f) * unit(rng);
        const float fx = float(rng() % 4) * 0.25f, fy = float(rng() % 4) * 0.25f;
        for (int k = 0; k < 4; ++k) {
          const float base = floorf(x0) + 0.5f;
          switch (kind) {
            case 0: x[k] = base + float(k) + fx; y[k] = floorf(y0) + 0.5f + fy; break;
            case 1: x[k] = base + float(2 * k) + (fx == 0.0f ? 0.25f : fx); y[k] = floorf(y0) + 0.5f + fy; break;
            case 2: x[k] = x0 + float(k) * unit(rng); y[k] = y0 + unit(rng) * 0.5f; break;
            default: x[k] = lo + span * unit(rng); y[k] = y0 + float(rng() % 2) * unit(rng); break;
          }
          if (mode == none) {
            x[k] = fminf(fmaxf(x[k], 0.5f), w - 0.5f);
            y[k] = fminf(fmaxf(y[k], 0.5f), h - 0.5f);
          }
          if (index & 8) {
            x[k] /= w;
            y[k] /= h;
            if (mode >= repeat && rng() % 4 == 0) {  // other periods, exact in float
              const float p = float(int(rng() % 7) - 3) * (mode == repeat ? 1.0f : 2.0f);
              x[k] += p;
              y[k] -= p;
            }
          }
        }
        Path path = Path::gather;
        check_quad(b, index, t, x, y, "random", &path);
        ++seen[int(path)];
      }
    }
  }
  for (int p = 0; p < 4; ++p) EXPECT_GT(seen[p], 20) << kPathName[p];
}

// stride2_run stays within a few units in the last place of decode-then-blend.
TEST_P(Read4Linear, Stride2StaysCloseToDecodeThenBlend) {
  const Build b = GetParam();
  const TestImage t = make_image(16, 8, 9);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (unsigned index : {16u, 17u, 18u, 24u, 25u, 26u, 27u, 28u}) {
    for (int n = 0; n < 500; ++n) {
      const float i0 = float(rng() % 9), fy = unit(rng) * 6.0f + 0.5f;
      float x[4], y[4];
      for (int k = 0; k < 4; ++k) {
        x[k] = i0 + 0.5f + float(2 * k) + (0.01f + 0.98f * unit(rng));
        y[k] = fy;
        if (index & 8) x[k] /= 16.0f, y[k] /= 8.0f;
      }
      Path path;
      ref_read4(Build::SSE41, index, *t.img, x, y, &path);
      if (path != Path::stride2) continue;
      const Sample16 s = call_read4(b, false, index, t.d(), x, y);
      for (int k = 0; k < 4; ++k) {
        // Decode-then-blend of the same lane alone (a gather path).
        const float xs[4] = {x[k], x[k], x[k], x[k]}, ys[4] = {y[k], y[k], y[k], y[k]};
        const Sample16 g = ref_read4(b, index, *t.img, xs, ys);
        for (int c = 0; c < 4; ++c)
          EXPECT_LE(fabsf(s.v[4 * k + c] - g.v[c]), 0x1p-22f) << setting(index);
      }
    }
  }
}

// No read leaves the image under clamp to edge, clamp to border, repeat and
// mirrored repeat for any coordinate, with the texels against the guard page
// after the image and against the one before it. Images one row high put
// every outside corner of clamp to border into a guard page.
TEST_P(Read4Linear, ReadsStayInsideTheImage) {
  const Build b = GetParam();
  const float nasty[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f, -3e9f, 2147483648.0f,
                         -2147483648.0f, 4294967296.0f, -4294967296.0f, 1e10f, 0.0f, -0.0f,
                         1.0f, -1.0f, 0.5f, 0.999999f, -1e-30f, 16.0f, 16.5f, -0.5f, 7.25f};
  const unsigned indices[] = {17, 18, 25, 26, 27, 28};
  std::mt19937 rng(5);
  struct Shape {
    int64_t w, h;
  } shapes[] = {{1, 1}, {16, 1}, {1, 5}, {9, 3}};
  for (auto guard : {host::ImageSpec::Guard::after, host::ImageSpec::Guard::before}) {
    for (const Shape& sh : shapes) {
      const TestImage t = make_image(sh.w, sh.h, 13, 0, guard);
      for (unsigned index : indices) {
        for (int n = 0; n < 400; ++n) {
          float x[4], y[4];
          for (int k = 0; k < 4; ++k) {
            x[k] = nasty[rng() % (sizeof nasty / 4)];
            y[k] = nasty[rng() % (sizeof nasty / 4)];
            if (n % 3 == 0) x[k] = (index & 8 ? 1.0f / float(sh.w) : 1.0f) * (float(k) + 0.25f);
          }
          for (bool tr : {false, true}) call_read4(b, tr, index, t.d(), x, y);
        }
        // Collapsed lanes one and two columns apart ending at the last texel
        // of the last row: a run that took a second column would read past
        // the image.
        const float w = float(sh.w), h = float(sh.h), sx = index & 8 ? 1.0f / w : 1.0f,
                    sy = index & 8 ? 1.0f / h : 1.0f;
        for (float gap : {1.0f, 2.0f}) {
          float x[4], y[4];
          for (int k = 0; k < 4; ++k) {
            x[k] = (w - 0.5f - gap * float(3 - k)) * sx;
            y[k] = (h - 0.5f) * sy;
          }
          for (bool tr : {false, true}) call_read4(b, tr, index, t.d(), x, y);
        }
      }
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(Read4Linear);

class Read4LinearAbi : public testlib::PerBuild {};

// Register interface of the bilinear members: the upper halves of the
// coordinate registers are ignored, and AVX10 returns live upper halves (no
// vzeroupper). Coordinates on texel centres sample single texels.
TEST_P(Read4LinearAbi, RegisterInterface) {
  const Build b = GetParam();
  const TestImage t = make_image(8, 4, 21);
  const float nan4[4] = {kNaN, kNaN, kNaN, kNaN}, zero4[4] = {0, 0, 0, 0};
  for (bool tr : {false, true}) {
    for (unsigned index : kLinear) {
      const float sx = index & 8 ? 8.0f : 1.0f, sy = index & 8 ? 4.0f : 1.0f;
      const float x[4] = {2.5f / sx, 3.5f / sx, 4.5f / sx, 0.5f / sx};
      const float y[4] = {1.5f / sy, 1.5f / sy, 1.5f / sy, 3.5f / sy};
      const host::Slot fn = testlib::member(b, tr, testlib::kRead4_2d, index);
      AbiFrame f;
      const quadcall::Quad a = quadcall::read4(b, fn, t.d(), x, y, &f, nan4, nan4);
      const quadcall::Quad z = quadcall::read4(b, fn, t.d(), x, y, nullptr, zero4, zero4);
      EXPECT_EQ(memcmp(a.v, z.v, sizeof a.v), 0) << setting(index) << host::build_name(b);
      const int cols[4] = {2, 3, 4, 0}, rows[4] = {1, 1, 1, 3};
      for (int k = 0; k < 4; ++k) {
        const ref::Color want = ref::decode_texel(t.img->texel(cols[k], rows[k]));
        for (int c = 0; c < 4; ++c)
          EXPECT_EQ(ref::bits(a.v[tr ? 4 * c + k : 4 * k + c]), ref::bits(want.c[c]))
              << setting(index) << " " << host::build_name(b) << (tr ? " transposed" : "");
      }
      EXPECT_EQ(f.saved_ok, kAllCalleeSaved);
      if (b == Build::AVX10) {
        int zero_uppers = 0;
        for (int reg = 0; reg < 16; ++reg) zero_uppers += abi_upper_zero(f, reg);
        EXPECT_LT(zero_uppers, 16) << "vzeroupper in a four-sample read";
      }
    }
  }
}

IMG_INSTANTIATE_PER_BUILD(Read4LinearAbi);

}  // namespace
