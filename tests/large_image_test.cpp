// Images at the limits: sides of 2^23, pitches of 2^31 and just below 2^32,
// and texels more than 4 GiB (up to nearly 2^40 bytes) from the first one.
// Every read and write family reaches the far corners of such images in
// every build: the 64-bit address rule and the unsigned 32 x 32-bit gather
// offsets both have to get there. The images are address space only: the
// host maps them without reserving memory, and the tests touch no page but
// those of the texels they paint, read and write.
#include <immintrin.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/library.h"
#include "tests/support/quad_calls.h"
#include "tests/support/ref_int.h"
#include "tests/support/ref_prim.h"
#include "tests/support/span_calls.h"
#include "tests/support/write_calls.h"

namespace {

using host::Build;
using host::ImageKind;
using img::ImageDescriptor;
namespace tslot = host::tslot;
namespace slot = host::slot;

constexpr int64_t kSide = int64_t(1) << 23;

struct Shape {
  ImageKind kind;
  int64_t width, height, depth, row_pitch, slice_pitch;
};

// 2D: a row of 2^23 texels on rows 2^31 and 2^32 - 8 bytes apart (the last
// row 12 GiB on), and 2^23 rows 64 KiB apart (the last 512 GiB on).
const Shape k2d[] = {
    {ImageKind::image2d, kSide, 4, 1, int64_t(1) << 31, 0},
    {ImageKind::image2d, kSide, 4, 1, 0xFFFFFFF8, 0},
    {ImageKind::image2d, 16, kSide, 1, int64_t(1) << 16, 0},
};
// 3D images and 2D arrays: a side of 2^23 with pitches of 2^31 and just
// below 2^32, and 2^23 slices or layers 128 KiB apart (nearly 2^40 bytes).
const Shape k3d[] = {
    {ImageKind::image3d, kSide, 2, 3, int64_t(1) << 31, 0xFFFFFFF0},
    {ImageKind::image3d, 4, 4, kSide, 32, int64_t(1) << 17},
};
const Shape kArrays2d[] = {
    {ImageKind::array2d, kSide, 2, 3, int64_t(1) << 31, 0xFFFFFFF8},
    {ImageKind::array2d, 4, 4, kSide, 32, int64_t(1) << 17},
};
// 1D images and 1D arrays.
const Shape k1d[] = {
    {ImageKind::image1d, kSide, 1, 1, 0, 0},
    {ImageKind::array1d, kSide, 1, 3, 0, 0xFFFFFFF8},
    {ImageKind::array1d, 4, 1, kSide, 0, int64_t(1) << 16},
};

std::string describe(const Shape& s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height) + " x " +
         std::to_string(s.depth) + ", pitches " + std::to_string(s.row_pitch) + " / " +
         std::to_string(s.slice_pitch);
}

// The channels painted at texel (x, y, z): both signs and the extremes.
void texel_value(int64_t x, int64_t y, int64_t z, int16_t out[4]) {
  const uint64_t n = uint64_t(x * 7919 + y * 104729 + z * 1299709 + 1) * 0x9E3779B97F4A7C15ull;
  out[0] = int16_t(n >> 7), out[1] = int16_t(n >> 23), out[2] = int16_t(n >> 39);
  out[3] = (x + y + z) % 3 == 0 ? int16_t(-32768) : int16_t(32767 - int16_t(n >> 55));
}

struct At {
  int64_t x, y, z;
};

enum class Result { f, i, u };

// The four result words of a read of texel p.
void expected(At p, Result r, uint32_t out[4]) {
  int16_t ch[4];
  texel_value(p.x, p.y, p.z, ch);
  for (int k = 0; k < 4; ++k)
    out[k] = r == Result::f   ? ref::bits(ref::decode(ch[k]))
             : r == Result::i ? uint32_t(int32_t(ch[k]))
                              : uint32_t(uint16_t(ch[k]));
}

class Big {
 public:
  explicit Big(const Shape& s) {
    host::ImageSpec spec;
    spec.kind = s.kind;
    spec.width = s.width, spec.height = s.height, spec.depth = s.depth;
    spec.row_pitch = s.row_pitch, spec.slice_pitch = s.slice_pitch;
    ok_ = image_.create(spec, testlib::constants(), &error_);
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const ImageDescriptor* d() const { return image_.descriptor(); }
  int64_t w() const { return image_.spec().width; }
  int64_t h() const { return image_.spec().height; }
  int64_t depth() const { return image_.spec().depth; }
  // The corners of the image (all eight where it has depth).
  std::vector<At> corners() const {
    std::vector<At> out;
    for (int64_t z : {int64_t(0), depth() - 1})
      for (int64_t y : {int64_t(0), h() - 1})
        for (int64_t x : {int64_t(0), w() - 1}) {
          const At p{x, y, z};
          bool seen = false;
          for (const At& q : out) seen |= q.x == p.x && q.y == p.y && q.z == p.z;
          if (!seen) out.push_back(p);
        }
    return out;
  }
  void paint(At p) const {
    int16_t v[4];
    texel_value(p.x, p.y, p.z, v);
    image_.set_texel(p.x, p.y, p.z, v);
  }
  void paint_corners() const {
    for (const At& p : corners()) paint(p);
  }
  void get(At p, int16_t out[4]) const { image_.get_texel(p.x, p.y, p.z, out); }

 private:
  host::Image image_;
  bool ok_ = false;
  std::string error_;
};

std::string show(At p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

void expect_words(const uint32_t* got, const uint32_t* want, const std::string& what) {
  EXPECT_EQ(memcmp(got, want, 16), 0) << what << ": got " << std::hex << got[0] << " " << got[1]
                                      << " " << got[2] << " " << got[3] << ", want " << want[0]
                                      << " " << want[1] << " " << want[2] << " " << want[3];
}

// Sampler settings whose reads at texel centres give the texel itself:
// nearest unnormalized and normalized clamp to edge, bilinear clamp to
// border and to edge.
constexpr unsigned kNearestEdge = 2, kNearestNormEdge = 10, kLinearBorder = 17, kLinearEdge = 18;
constexpr unsigned kCentreSettings[] = {kNearestEdge, kNearestNormEdge, kLinearBorder, kLinearEdge};

// The coordinates of texel p's centre under a setting; layers (arrays)
// stay whole and unnormalized.
void centre(unsigned index, const ImageDescriptor* d, At p, bool array, float q[4]) {
  const int64_t at[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; ++a) {
    const bool layer = array && a == 2;
    const float u = layer ? float(at[a]) : float(at[a]) + 0.5f;
    q[a] = (index & 8) && !layer ? u / d->size[a] : u;
  }
  q[3] = 0.0f;
}

using ReadFF = __m128 (*)(const ImageDescriptor*, __m128);
using ReadIF = __m128i (*)(const ImageDescriptor*, __m128);

uint32_t* store(__m128 v, uint32_t out[4]) {
  _mm_storeu_ps(reinterpret_cast<float*>(out), v);
  return out;
}
uint32_t* store(__m128i v, uint32_t out[4]) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  return out;
}

// Single-sample reads with float and integer coordinates, float and
// integer results, of one image kind at every point of `points`.
void single_reads(Build b, const Big& im, const std::vector<At>& points, unsigned float_first,
                  const unsigned int_first[3], const unsigned if_first[2], bool array) {
  const host::Slot* t = testlib::tables(b).transposed;
  uint32_t got[4], want[4];
  for (const At& p : points) {
    expected(p, Result::f, want);
    for (unsigned index : kCentreSettings) {
      float q[4];
      centre(index, im.d(), p, array, q);
      const ReadFF fn = calls::as<ReadFF>(t[float_first + index]);
      expect_words(store(fn(im.d(), _mm_loadu_ps(q)), got), want,
                   "float read, setting " + std::to_string(index) + " at " + show(p));
    }
    if (!int_first) continue;
    const __m128i c = _mm_setr_epi32(int32_t(p.x), int32_t(p.y), int32_t(p.z), 0);
    for (unsigned mode = 0; mode < 3; ++mode) {
      expected(p, Result::f, want);
      expect_words(store(calls::as<calls::ReadF>(t[int_first[0] + mode])(im.d(), c), got), want,
                   "fi read at " + show(p));
      expected(p, Result::i, want);
      expect_words(store(calls::as<calls::ReadI>(t[int_first[1] + mode])(im.d(), c), got), want,
                   "ii read at " + show(p));
      expected(p, Result::u, want);
      expect_words(store(calls::as<calls::ReadI>(t[int_first[2] + mode])(im.d(), c), got), want,
                   "ui read at " + show(p));
    }
    for (unsigned index : {kNearestEdge, kNearestNormEdge}) {
      float q[4];
      centre(index, im.d(), p, array, q);
      for (int r = 0; r < 2; ++r) {
        expected(p, r ? Result::u : Result::i, want);
        const ReadIF fn = calls::as<ReadIF>(t[if_first[r] + index]);
        expect_words(store(fn(im.d(), _mm_loadu_ps(q)), got), want,
                     std::string(r ? "uf" : "if") + " read, setting " + std::to_string(index) +
                         " at " + show(p));
      }
    }
  }
}

// Sample k of a four-sample result, whatever the layout.
void sample_of(const quadcall::Quad& r, bool transposed, int k, uint32_t out[4]) {
  for (int ch = 0; ch < 4; ++ch) memcpy(&out[ch], &r.v[transposed ? 4 * ch + k : 4 * k + ch], 4);
}

class LargeImage : public testlib::PerBuild {};

TEST_P(LargeImage, TwoDimensionalReads) {
  const Build b = GetParam();
  for (const Shape& s : k2d) {
    SCOPED_TRACE(describe(s));
    Big im(s);
    ASSERT_TRUE(im.ok()) << im.error();
    const int64_t w = im.w(), h = im.h();
    im.paint_corners();
    // The last eight texels of the last row and the last four of the last
    // column, for the runs.
    for (int64_t i = 0; i < 8; ++i) im.paint({w - 8 + i, h - 1, 0});
    for (int64_t j = 0; j < 4; ++j) im.paint({w - 1, h - 4 + j, 0});
    const std::vector<At> corners = im.corners();
    const unsigned int_first[3] = {tslot::read_2d_fi, tslot::read_2d_ii, tslot::read_2d_ui};
    const unsigned if_first[2] = {tslot::read_2d_if, tslot::read_2d_uf};
    single_reads(b, im, corners, tslot::read_2d, int_first, if_first, false);

    // Four samples at the four corners, eight at the corners and the
    // texels beside the far one.
    const At eight[8] = {corners[0], corners[1], corners[2], corners[3],
                         {w - 2, h - 1, 0}, {w - 1, h - 2, 0}, {w - 3, h - 1, 0}, {w - 1, h - 3, 0}};
    for (unsigned index : kCentreSettings)
      for (bool transposed : {false, true}) {
        const std::string what = std::string(transposed ? "channel-major" : "texel-major") +
                                 ", setting " + std::to_string(index);
        float x[8], y[8];
        for (int k = 0; k < 8; ++k) {
          float q[4];
          centre(index, im.d(), eight[k], false, q);
          x[k] = q[0], y[k] = q[1];
        }
        const quadcall::Quad r4 =
            quadcall::read4(b, testlib::member(b, transposed, testlib::kRead4_2d, index), im.d(), x, y);
        alignas(32) float r8[32];
        quadcall::read8(b, testlib::member(b, transposed, testlib::kRead8_2d, index), im.d(), x, y, r8);
        for (int k = 0; k < 8; ++k) {
          uint32_t want[4], got4[4], got8[4];
          expected(eight[k], Result::f, want);
          if (k < 4) sample_of(r4, transposed, k, got4);
          for (int ch = 0; ch < 4; ++ch) memcpy(&got8[ch], &r8[transposed ? 8 * ch + k : 4 * k + ch], 4);
          if (k < 4) expect_words(got4, want, "four-sample read, " + what + " at " + show(eight[k]));
          expect_words(got8, want, "eight-sample read, " + what + " at " + show(eight[k]));
        }
      }

    // Span reads: along the last row to its end, and down the last column
    // to the far corner.
    const struct {
      At from;
      float dx, dy;
    } runs[] = {{{w - 8, h - 1, 0}, 1.0f, 0.0f}, {{w - 1, h - 4, 0}, 0.0f, 1.0f}};
    for (unsigned index : kCentreSettings)
      for (const auto& run : runs)
        for (bool transposed : {false, true}) {
          const std::string what = std::string(transposed ? "channel-major" : "texel-major") +
                                   " span, setting " + std::to_string(index) + " from " +
                                   show(run.from) + (run.dx != 0.0f ? " along x" : " along y");
          const uint64_t count = run.dx != 0.0f ? 8 : 4;
          float o[4], st[4] = {run.dx, run.dy, 0.0f, 0.0f};
          centre(index, im.d(), run.from, false, o);
          if (index & 8) st[0] /= im.d()->size[0], st[1] /= im.d()->size[1];
          alignas(16) float out[4][32];
          const host::Slot fn = testlib::member(b, transposed, testlib::kSpan2d, index);
          int r;
          if (transposed)
            r = calls::as<spancall::PlanesSpan>(fn)(im.d(), _mm_loadu_ps(o), _mm_loadu_ps(st), 0,
                                                    count, out[0], out[1], out[2], out[3]);
          else
            r = calls::as<spancall::PlainSpan>(fn)(im.d(), _mm_loadu_ps(o), _mm_loadu_ps(st), 0,
                                                   count, out[0]);
          EXPECT_EQ(r, 0) << what;
          for (uint64_t i = 0; i < count; ++i) {
            const At p{run.from.x + int64_t(i) * int64_t(run.dx),
                       run.from.y + int64_t(i) * int64_t(run.dy), 0};
            uint32_t want[4], got[4];
            expected(p, Result::f, want);
            for (int ch = 0; ch < 4; ++ch)
              memcpy(&got[ch], transposed ? &out[ch][i] : &out[0][4 * i + ch], 4);
            expect_words(got, want, what + ", sample " + std::to_string(i));
          }
        }
  }
}

// The colour a write is given for texel p: it encodes to p's channels.
void colour_of(At p, float out[4]) {
  int16_t ch[4];
  texel_value(p.x, p.y, p.z, ch);
  for (int k = 0; k < 4; ++k) out[k] = ref::decode(ch[k]);
}

// Whether texel p holds what a write of colour_of(p) stores.
void expect_written(const Big& im, At p, const std::string& what) {
  int16_t want[4], got[4];
  float c[4];
  colour_of(p, c);
  for (int k = 0; k < 4; ++k) want[k] = ref::encode(c[k]);
  im.get(p, got);
  EXPECT_EQ(memcmp(got, want, 8), 0) << what << " at " << show(p);
}

// Single-texel writes of float, signed and unsigned colours at every
// point, each checked.
void single_writes(Build b, const Big& im, const std::vector<At>& points, bool three_d) {
  const host::Slot* t = testlib::tables(b).transposed;
  const unsigned fi = three_d ? tslot::write_3d_fi : tslot::write_2d_fi;
  const unsigned ii = three_d ? tslot::write_3d_ii : tslot::write_2d_ii;
  const unsigned ui = three_d ? tslot::write_3d_ui : tslot::write_2d_ui;
  for (const At& p : points) {
    const __m128i c = _mm_setr_epi32(int32_t(p.x), int32_t(p.y), int32_t(p.z), 0);
    float colour[4];
    colour_of(p, colour);
    calls::as<calls::WriteF>(t[fi])(im.d(), _mm_loadu_ps(colour), c);
    expect_written(im, p, "float write");
    int16_t ch[4], got[4], want[4];
    texel_value(p.x, p.y, p.z, ch);
    const int32_t* bias = reinterpret_cast<const int32_t*>(im.d()->write_constants +
                                                           img::wc::uint_bias32);
    const int16_t* bias16 = reinterpret_cast<const int16_t*>(im.d()->write_constants +
                                                             img::wc::uint_bias16);
    for (int unsigned_colour = 0; unsigned_colour < 2; ++unsigned_colour) {
      // Values the write saturates (signed) or biases (unsigned).
      int32_t v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = unsigned_colour ? int32_t(uint16_t(ch[k])) + (k == 3 ? 70000 : 0)
                               : int32_t(ch[k]) * (k == 3 ? 3 : 1);
        want[k] = unsigned_colour ? ref::encode_uint(uint32_t(v[k]), bias[k], bias16[k])
                                  : ref::sat16(v[k]);
      }
      calls::as<calls::WriteI>(t[unsigned_colour ? ui : ii])(
          im.d(), _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), c);
      im.get(p, got);
      EXPECT_EQ(memcmp(got, want, 8), 0)
          << (unsigned_colour ? "unsigned" : "signed") << " write at " << show(p);
    }
  }
}

TEST_P(LargeImage, TwoDimensionalWrites) {
  const Build b = GetParam();
  const calls::Write4 write4_plain = calls::as<calls::Write4>(testlib::tables(b).plain[slot::write4_2d]);
  const calls::Write4 write4_cm =
      calls::as<calls::Write4>(testlib::tables(b).transposed[tslot::write4_2d_fi]);
  for (const Shape& s : k2d) {
    SCOPED_TRACE(describe(s));
    Big im(s);
    ASSERT_TRUE(im.ok()) << im.error();
    const int64_t w = im.w(), h = im.h();
    single_writes(b, im, im.corners(), false);

    // Four and eight texels, and runs of 13 (unaligned head and tail), at
    // the start of the first row and at the end of the last.
    for (int64_t y : {int64_t(0), h - 1}) {
      for (bool transposed : {false, true}) {
        const std::string layout = transposed ? "channel-major" : "texel-major";
        {
          const int64_t x = y ? w - 4 : 0;
          float c[4][4], v[4][4];
          for (int t = 0; t < 4; ++t) colour_of({x + t, y, 0}, c[t]);
          for (int t = 0; t < 4; ++t)
            for (int ch = 0; ch < 4; ++ch) v[t][ch] = transposed ? c[ch][t] : c[t][ch];
          (transposed ? write4_cm : write4_plain)(
              im.d(), _mm_loadu_ps(v[0]), _mm_loadu_ps(v[1]), _mm_loadu_ps(v[2]),
              _mm_loadu_ps(v[3]), _mm_setr_epi32(int32_t(x), int32_t(y), 0, 0));
          for (int t = 0; t < 4; ++t) expect_written(im, {x + t, y, 0}, "four-texel write, " + layout);
        }
        {
          const int64_t x = y ? w - 8 : 0;
          float c[8][4], v[4][8];
          for (int t = 0; t < 8; ++t) colour_of({x + t, y, 0}, c[t]);
          for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 8; ++i) v[k][i] = transposed ? c[i][k] : c[k + (i / 4) * 4][i % 4];
          const int32_t at[4] = {int32_t(x), int32_t(y), 0, 0};
          calls::call_write8(b, testlib::member(b, transposed, testlib::kWrite8_2d), im.d(), v, at);
          for (int t = 0; t < 8; ++t)
            expect_written(im, {x + t, y, 0}, "eight-texel write, " + layout);
        }
        if (w >= 13) {
          constexpr int kRun = 13;
          const int64_t x = y ? w - kRun : 0;
          alignas(16) float elements[kRun][4];
          alignas(16) float planes[4][16];  // each plane 16-aligned
          for (int t = 0; t < kRun; ++t) {
            colour_of({x + t, y, 0}, elements[t]);
            for (int ch = 0; ch < 4; ++ch) planes[ch][t] = elements[t][ch];
          }
          const int r =
              transposed
                  ? calls::as<calls::WriteRunT>(testlib::tables(b).transposed[tslot::write_array_2d_fi])(
                        im.d(), x, y, kRun, planes[0], planes[1], planes[2], planes[3])
                  : calls::as<calls::WriteRun>(testlib::tables(b).plain[slot::write_array_2d])(
                        im.d(), x, y, kRun, &elements[0][0]);
          EXPECT_EQ(r, 1);
          for (int t = 0; t < kRun; ++t) expect_written(im, {x + t, y, 0}, "run write, " + layout);
        }
      }
    }
  }
}

TEST_P(LargeImage, VolumeReadsAndWrites) {
  const Build b = GetParam();
  for (const Shape& s : k3d) {
    SCOPED_TRACE(describe(s));
    Big im(s);
    ASSERT_TRUE(im.ok()) << im.error();
    im.paint_corners();
    const std::vector<At> corners = im.corners();
    ASSERT_EQ(corners.size(), 8u);
    const unsigned int_first[3] = {tslot::read_3d_fi, tslot::read_3d_ii, tslot::read_3d_ui};
    const unsigned if_first[2] = {tslot::read_3d_if, tslot::read_3d_uf};
    single_reads(b, im, corners, tslot::read_3d, int_first, if_first, false);
    // Four-sample 3D reads: the eight corners in two calls.
    for (unsigned index : kCentreSettings)
      for (bool transposed : {false, true})
        for (int half = 0; half < 2; ++half) {
          float x[4], y[4], z[4];
          for (int k = 0; k < 4; ++k) {
            float q[4];
            centre(index, im.d(), corners[4 * half + k], false, q);
            x[k] = q[0], y[k] = q[1], z[k] = q[2];
          }
          const host::Slot fn = testlib::member(b, transposed, testlib::kRead4_3d, index);
          const quadcall::Quad r = quadcall::read4_3d(b, fn, im.d(), x, y, z);
          for (int k = 0; k < 4; ++k) {
            uint32_t want[4], got[4];
            expected(corners[4 * half + k], Result::f, want);
            sample_of(r, transposed, k, got);
            expect_words(got, want,
                         std::string("four-sample 3D read, ") +
                             (transposed ? "channel-major" : "texel-major") + ", setting " +
                             std::to_string(index) + " at " + show(corners[4 * half + k]));
          }
        }
    single_writes(b, im, corners, true);
  }
  for (const Shape& s : kArrays2d) {
    SCOPED_TRACE(describe(s));
    Big im(s);
    ASSERT_TRUE(im.ok()) << im.error();
    im.paint_corners();
    const unsigned int_first[3] = {tslot::read_2d_arr_fi, tslot::read_2d_arr_ii,
                                   tslot::read_2d_arr_ui};
    const unsigned if_first[2] = {tslot::read_2d_arr_if, tslot::read_2d_arr_uf};
    single_reads(b, im, im.corners(), tslot::read_2d_arr, int_first, if_first, true);
  }
}

TEST_P(LargeImage, OneDimensionalReads) {
  const Build b = GetParam();
  for (const Shape& s : k1d) {
    SCOPED_TRACE(describe(s));
    Big im(s);
    ASSERT_TRUE(im.ok()) << im.error();
    im.paint_corners();
    const bool array = s.kind == ImageKind::array1d;
    single_reads(b, im, im.corners(), array ? tslot::read_1d_arr : tslot::read_1d, nullptr,
                 nullptr, array);
  }
}

IMG_INSTANTIATE_PER_BUILD(LargeImage);

}  // namespace
