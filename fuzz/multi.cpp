// Fuzz families of the several-sample entry points: eight-texel writes,
// four-sample 2D bilinear and 3D nearest and trilinear reads (against the
// single-sample read of the same build, lane by lane), eight-sample reads
// (against two four-sample reads) and span reads (against the four-sample
// read at each position, whole groups stored and nothing past them).
#include <immintrin.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/families.h"
#include "tests/support/abi_call.h"
#include "tests/support/ref_linear.h"
#include "tests/support/ref_prim.h"

namespace fuzz {
namespace {

using D = host::ImageDescriptor;
using K = host::ImageKind;

constexpr unsigned kNearest[] = {0, 1, 2, 8, 9, 10, 11, 12};
constexpr unsigned kLinear[] = {16, 17, 18, 24, 25, 26, 27, 28};
constexpr unsigned kAll[] = {0, 1, 2, 8, 9, 10, 11, 12, 16, 17, 18, 24, 25, 26, 27, 28};

bool same(uint32_t a, uint32_t b) {
  const float fa = ref::from_bits(a), fb = ref::from_bits(b);
  return a == b || (fa != fa && fb != fb);
}
float fabs_(float v) { return ref::from_bits(ref::bits(v) & 0x7FFFFFFFu); }
bool close(uint32_t a, uint32_t b, float bound) {
  const float fa = ref::from_bits(a), fb = ref::from_bits(b);
  return fa == fa && fb == fb && fabs_(fa - fb) <= bound;
}

// Whether clamp_none defines the result of a coordinate: nearest u > -1
// (NaN accepted), bilinear both taps inside (0 <= u - 0.5 <= max).
bool none_ok(bool linear, bool normalized, float q, float s, int32_t max) {
  const float u = normalized ? q * s : q;
  if (!linear) return !(u <= -1.0f);
  const float t = u + -0.5f;
  return t >= 0.0f && t <= float(max);
}

// Whether the single-sample read defines lane q of an axis of size s and
// largest index max, and for bilinear clamp to border whether the scaled
// coordinate is finite (the several-sample reads may give NaN where the
// single-sample read gives the border there).
bool lane_defined(unsigned index, float q, float s, int32_t max, bool sse2) {
  const unsigned mode = index & 7;
  const bool normalized = index & 8;
  if (mode == 0 && !none_ok(index & 16, normalized, q, s, max)) return false;
  if (!defined_lane(mode, normalized, q, s, sse2)) return false;
  if ((index & 16) && mode == 1) {
    const float u = normalized ? q * s : q;
    if (u - u != 0.0f) return false;
  }
  return true;
}

// Four-sample read through the assembly caller: x, y (and z) in xmm0-xmm2,
// poisoned upper halves on AVX10; the sixteen result words as the registers
// hold them.
struct Quad {
  uint32_t v[16];
  uint32_t at(bool plain, int k, int ch) const { return plain ? v[4 * k + ch] : v[4 * ch + k]; }
};

Quad call_read4(const Call& c, host::Slot fn, const float* x, const float* y, const float* z,
                uint8_t upper) {
  AbiFrame f{};
  f.gpr[0] = reinterpret_cast<uint64_t>(c.image->descriptor());
  memcpy(f.vec[0], x, 16);
  memcpy(f.vec[1], y, 16);
  if (z) memcpy(f.vec[2], z, 16);
  const bool ymm = c.build == host::Build::AVX10;
  f.use_ymm = ymm;
  for (int r = 0; r < 3; ++r) memset(f.vec[r] + 16, upper, 16);
  abi_call(reinterpret_cast<const void*>(fn), &f);
  if (f.saved_ok != kAllCalleeSaved) fail("several-sample read broke a callee-saved register", c);
  Quad q;
  for (int j = 0; j < 4; ++j) memcpy(q.v + 4 * j, ymm ? &f.out[j / 2][16 * (j % 2)] : f.out[j], 16);
  return q;
}

host::Slot read4_fn(const Call& c, bool three_d, unsigned index) {
  const unsigned s = three_d ? (c.plain ? host::slot::read4_3d : host::tslot::read4_3d)
                             : (c.plain ? host::slot::read4_2d : host::tslot::read4_2d);
  return c.plain ? c.tables->plain[s + index] : c.tables->transposed[s + index];
}

// The single-sample float read of a setting at q (x, y, z, w).
void read1(const Call& c, bool three_d, unsigned index, const float q[4], uint32_t out[4]) {
  const host::Slot fn = c.tables->transposed[(three_d ? host::tslot::read_3d : host::tslot::read_2d) + index];
  _mm_storeu_ps(reinterpret_cast<float*>(out),
                reinterpret_cast<__m128 (*)(const D*, __m128)>(fn)(c.image->descriptor(), _mm_loadu_ps(q)));
}

void check_range16(const Call& c, const uint32_t* v, int n, bool nan_allowed) {
  for (int i = 0; i < n; i += 4) check_range(c, v + i, nan_allowed);
}

// Lane coordinates of `axes` axes: fresh draws, or the previous lane again,
// one or two texels on (runs and stride-two runs). A group of four starts
// with a fresh draw, except lanes 4-7 of an eight-sample read, which may go
// on from lane 3 (one run over both groups).
void draw_lanes(Draw& d, const Call& c, unsigned index, int axes, int lanes, float (*q)[8]) {
  const host::ImageDescriptor& desc = *c.image->descriptor();
  const bool normalized = index & 8;
  for (int a = 0; a < axes; ++a)
    for (int k = 0; k < lanes; ++k) {
      const float s = desc.size[a], step = normalized ? 1.0f / s : 1.0f;
      const int how = k % 4 || k == 4 ? d.in.ConsumeIntegralInRange<int>(0, 3) : 0;
      q[a][k] = how == 0 ? d.coord(s, normalized)
                : how == 1 ? q[a][k - 1]
                           : q[a][k - 1] + float(how - 1) * step;
    }
}

// Whether the bilinear four-sample 2D read takes its stride-two run path
// (raw-word blends) for these lanes: every lane inside, on the same two
// rows, x taps apart by one and lanes apart by two texels. Undefined lanes
// leave the path open.
bool stride2(unsigned index, const D& desc, const float* x, const float* y, bool all_defined) {
  if (!all_defined) return true;
  const ref::Mode m = ref::mode_of(index);
  const bool n = ref::normalized_of(index);
  ref::Axis ax[4], ay[4];
  for (int k = 0; k < 4; ++k) {
    ax[k] = ref::linear_axis(m, n, x[k], desc.size[0], desc.max_coord[0]);
    ay[k] = ref::linear_axis(m, n, y[k], desc.size[1], desc.max_coord[1]);
  }
  auto sub = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
  for (int k = 0; k < 4; ++k) {
    if (m == ref::Mode::border && (ax[k].i0 | ax[k].i1 | ay[k].i0 | ay[k].i1) < 0) return false;
    if (ay[k].i0 != ay[0].i0 || ay[k].i1 != ay[0].i1) return false;
    if (sub(ax[k].i0, 2 * k) != ax[0].i0 || sub(ax[k].i1, 2 * k) != ax[0].i1 ||
        ax[k].i1 != sub(ax[k].i0, -1))
      return false;
  }
  return true;
}

// Stride-two raw-word blends against decode-then-blend: four roundings of
// values of magnitude at most 1 on each side.
constexpr float kRawBound = 0x1p-22f;

// Four-sample reads: 2D bilinear, 3D nearest and trilinear, both layouts.
// Every defined lane equals the single-sample read of its build (within
// kRawBound on the stride-two path); every lane lies in [-1, 1].
template <bool three_d, bool linear>
bool read4(Draw& d, Call& c) {
  const unsigned* set = linear ? kLinear : kNearest;
  const unsigned index = set[d.in.ConsumeIntegralInRange<size_t>(0, 7)];
  c.plain = d.in.ConsumeBool();
  c.slot = (three_d ? (c.plain ? host::slot::read4_3d : host::tslot::read4_3d)
                    : (c.plain ? host::slot::read4_2d : host::tslot::read4_2d)) + index;
  const host::ImageDescriptor& desc = *c.image->descriptor();
  const bool sse2 = c.build == host::Build::SSE3;
  float q[3][8];
  const int axes = three_d ? 3 : 2;
  draw_lanes(d, c, index, axes, 4, q);
  memcpy(c.arg, q[0], 16);
  memcpy(c.arg2, q[1], 16);
  const Quad got = call_read4(c, read4_fn(c, three_d, index), q[0], q[1], three_d ? q[2] : nullptr,
                              d.in.ConsumeIntegral<uint8_t>());
  check_range16(c, got.v, 16, linear);
  bool defined[4], all = true;
  for (int k = 0; k < 4; ++k) {
    defined[k] = true;
    for (int a = 0; a < axes; ++a)
      defined[k] &= lane_defined(index, q[a][k], desc.size[a], desc.max_coord[a], sse2);
    all &= defined[k];
  }
  const bool raw = linear && !three_d && stride2(index, desc, q[0], q[1], all);
  for (int k = 0; k < 4; ++k) {
    if (!defined[k]) continue;
    const float lane[4] = {q[0][k], q[1][k], three_d ? q[2][k] : ref::from_bits(d.bits32()),
                           ref::from_bits(d.bits32())};
    uint32_t want[4];
    read1(c, three_d, index, lane, want);
    for (int ch = 0; ch < 4; ++ch) {
      const uint32_t g = got.at(c.plain, k, ch);
      if (!same(g, want[ch]) && !(raw && close(g, want[ch], kRawBound)))
        fail("four-sample read lane differs from the single-sample read", c);
    }
  }
  return true;
}

// Eight-sample 2D reads, every setting, both layouts: the result at the
// hidden pointer (rax returns it) is the four-sample read of lanes 0-3 and
// that of lanes 4-7; nothing around the 128 bytes changes.
bool read8(Draw& d, Call& c) {
  const unsigned index = kAll[d.in.ConsumeIntegralInRange<size_t>(0, 15)];
  c.plain = d.in.ConsumeBool();
  c.slot = (c.plain ? host::slot::read8_2d : host::tslot::read8_2d) + index;
  float q[3][8];
  draw_lanes(d, c, index, 2, 8, q);
  memcpy(c.arg, q[0], 16);
  memcpy(c.arg2, q[1], 16);
  alignas(64) static unsigned char block[64 + 128 + 64];
  memset(block, 0xA5, sizeof block);
  // 32-aligned on AVX10, 16-aligned (not always 32) on the SSE builds.
  const size_t off = c.build == host::Build::AVX10 ? 64 : 48 + 16 * d.in.ConsumeIntegralInRange<size_t>(0, 1);
  float* result = reinterpret_cast<float*>(block + off);
  AbiFrame f{};
  f.gpr[0] = reinterpret_cast<uint64_t>(result);
  f.gpr[1] = reinterpret_cast<uint64_t>(c.image->descriptor());
  if (c.build == host::Build::AVX10) {
    f.use_ymm = 1;
    memcpy(f.vec[0], q[0], 32);
    memcpy(f.vec[1], q[1], 32);
  } else {
    memcpy(&f.stack[0], q[0], 32);
    memcpy(&f.stack[4], q[1], 32);
    f.stack_words = 8;
  }
  const host::Slot fn = c.fn();
  abi_call(reinterpret_cast<const void*>(fn), &f);
  if (f.saved_ok != kAllCalleeSaved) fail("eight-sample read broke a callee-saved register", c);
  if (f.rax != reinterpret_cast<uint64_t>(result)) fail("eight-sample read returned another rax", c);
  for (size_t i = 0; i < sizeof block; ++i)
    if ((i < off || i >= off + 128) && block[i] != 0xA5) fail("eight-sample read wrote outside its result", c);
  uint32_t got[32];
  memcpy(got, result, 128);
  check_range16(c, got, 32, index & 16);
  const host::Slot f4 = read4_fn(c, false, index);
  const Quad lo = call_read4(c, f4, q[0], q[1], nullptr, 0), hi = call_read4(c, f4, q[0] + 4, q[1] + 4, nullptr, 0);
  for (int k = 0; k < 8; ++k)
    for (int ch = 0; ch < 4; ++ch) {
      const uint32_t want = (k < 4 ? lo : hi).at(c.plain, k % 4, ch);
      if (got[c.plain ? 4 * k + ch : 8 * ch + k] != want)
        fail("eight-sample read differs from its two four-sample reads", c);
    }
  return true;
}

// Eight consecutive texels of one row, texel-major (vector k: texel k, then
// texel k + 4) or channel-major, through the assembly caller: colours on the
// stack (SSE builds) or in ymm0-ymm3 (AVX10), the coordinate in xmm0 or xmm4.
bool write8(Draw& d, Call& c) {
  const host::ImageSpec& s = c.image->spec();
  if (s.width < 8) return false;
  c.plain = d.in.ConsumeBool();
  c.slot = c.plain ? host::slot::write8_2d : host::tslot::write8_2d_fi;
  const int64_t x = d.in.ConsumeIntegralInRange<int64_t>(0, s.width - 8);
  const int64_t y = d.in.ConsumeIntegralInRange<int64_t>(0, s.height - 1);
  c.arg[0] = uint32_t(x), c.arg[1] = uint32_t(y), c.arg[2] = d.bits32(), c.arg[3] = d.bits32();
  float colour[8][4];  // texel t, channel ch
  for (auto& t : colour)
    for (float& v : t) v = d.colour();
  float vec[4][8];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 8; ++i)
      vec[k][i] = c.plain ? colour[k + (i / 4) * 4][i % 4] : colour[i][k];
  memcpy(c.arg2, vec[0], 16);
  c.written = {size_t(c.image->texel(x, y) - c.image->texel(0)), 64};
  AbiFrame f{};
  f.gpr[0] = reinterpret_cast<uint64_t>(c.image->descriptor());
  if (c.build == host::Build::AVX10) {
    f.use_ymm = 1;
    for (int k = 0; k < 4; ++k) memcpy(f.vec[k], vec[k], 32);
    memcpy(f.vec[4], c.arg, 16);
  } else {
    for (int k = 0; k < 4; ++k) memcpy(&f.stack[4 * k], vec[k], 32);
    f.stack_words = 16;
    memcpy(f.vec[0], c.arg, 16);
  }
  abi_call(reinterpret_cast<const void*>(c.fn()), &f);
  if (f.saved_ok != kAllCalleeSaved) fail("eight-texel write broke a callee-saved register", c);
  for (int t = 0; t < 8; ++t) {
    int16_t want[4], got[4];
    for (int ch = 0; ch < 4; ++ch) want[ch] = ref::encode(colour[t][ch]);
    memcpy(got, c.image->texel(x + t, y), 8);
    if (memcmp(got, want, 8) != 0) fail("eight-texel write differs from the reference", c);
  }
  return true;
}

// One unit in the last place of a finite v (the smallest normal's for zero
// and denormals).
float ulp(float v) {
  const uint32_t e = ref::bits(v) & 0x7F800000u;
  if (e == 0x7F800000u) return 0.0f;
  return ref::from_bits(e > (23u << 23) ? e - (23u << 23) : 0x00800000u);
}

// Span reads (read_array_2d_ff), every setting, both layouts.
constexpr uint32_t kCanary = 0x7FBADBADu;
constexpr unsigned kSpanMax = 28;  // samples; keeps an input cheap

float span_step(Draw& d, float s, bool normalized) {
  static const uint32_t special[] = {0x00000000u, 0x80000000u, 0x7FC00000u, 0x7F800000u,
                                     0xFF800000u, 0x4E800000u /* 2^30 */, 0x4D000000u /* 2^27 */,
                                     0x4C000000u /* 2^25 */, 0x33D6BF95u /* 1e-7 */, 0x7E967699u};
  switch (d.in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
    case 1: {  // whole texels: the integer-step runs
      const float k = float(d.in.ConsumeIntegralInRange<int>(-3, 3));
      return normalized ? k / s : k;
    }
    case 2: {  // fractions of a texel
      const float k = float(d.in.ConsumeIntegralInRange<int>(-16, 16)) * 0.1f;
      return normalized ? k / s : k;
    }
    case 3: return ref::from_bits(special[d.in.ConsumeIntegralInRange<size_t>(0, std::size(special) - 1)]);
    case 4: return d.coord(s, normalized);
    default: return ref::from_bits(d.bits32());
  }
}

int32_t span_first(Draw& d) {
  static const int32_t special[] = {(1 << 21) - 1, 1 << 21,   (1 << 22) - 7, 1 << 22,
                                    (1 << 23) - 8, 1 << 24,   1 << 26,       INT32_MAX - 3,
                                    INT32_MAX,     INT32_MIN, -(1 << 24),    -(1 << 22)};
  switch (d.in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return special[d.in.ConsumeIntegralInRange<size_t>(0, std::size(special) - 1)];
    case 1: return d.in.ConsumeIntegral<int32_t>();
    default: return d.in.ConsumeIntegralInRange<int32_t>(-12, 12);
  }
}

bool span(Draw& d, Call& c) {
  const unsigned index = kAll[d.in.ConsumeIntegralInRange<size_t>(0, 15)];
  c.plain = d.in.ConsumeBool();
  c.slot = (c.plain ? host::slot::span_2d : host::tslot::span_2d) + index;
  const host::ImageDescriptor& desc = *c.image->descriptor();
  const bool normalized = index & 8, linear = index & 16;
  // Lanes 2 and 3 of origin and step are no span arguments: any bits.
  float o[4], st[4];
  for (int a = 0; a < 4; ++a) {
    const float other = ref::from_bits(d.bits32());
    o[a] = a < 2 ? d.coord(desc.size[a], normalized) : other;
    st[a] = a < 2 ? (a == 1 && d.in.ConsumeBool() ? 0.0f : span_step(d, desc.size[a], normalized))
                  : ref::from_bits(d.bits32());
  }
  const int32_t first = span_first(d);
  uint64_t count = d.in.ConsumeIntegralInRange<uint64_t>(0, kSpanMax);
  if (d.in.ConsumeIntegralInRange<int>(0, 15) == 0) count = ~uint64_t(0) - d.in.ConsumeIntegralInRange<uint64_t>(0, 2);
  const uint64_t n = 4 * ((count + 3) >> 2);
  memcpy(c.arg, o, 16);
  memcpy(c.arg2, st, 16);
  c.arg[2] = uint32_t(first), c.arg[3] = uint32_t(count);
  // Positions of samples 0 to n - 1 as the rules give them: origin plus
  // step times float(first + sample); the clamp-to-edge body caps the
  // origin at 2^30 and keeps y where the y step is zero.
  const bool exact = first >= -(1 << 23) && first <= (1 << 23) - int32_t(kSpanMax) - 4;
  float px[kSpanMax + 4], py[kSpanMax + 4];
  auto capped = [](float v) { return v < 1073741824.0f ? v : 1073741824.0f; };
  const float ox = index == 18 ? capped(o[0]) : o[0], oy = index == 18 ? capped(o[1]) : o[1];
  for (uint64_t i = 0; i < n; ++i) {
    const float t = float(int32_t(uint32_t(first) + uint32_t(i)));
    px[i] = ox + st[0] * t;
    py[i] = index == 18 && st[1] == 0.0f ? oy : oy + st[1] * t;
  }
  // Outputs 16-aligned, canaries on both sides.
  alignas(16) static float buf[4][4 * (kSpanMax + 4) + 16];
  for (auto& b : buf)
    for (float& v : b) memcpy(&v, &kCanary, 4);
  float* out[4] = {buf[0] + 4, buf[1] + 4, buf[2] + 4, buf[3] + 4};
  // A count whose groups wrap to none reads nothing, but for a constant
  // span (both steps zero), which makes its one single-sample read first.
  const bool wraps = n == 0 && count != 0 && !(st[0] == 0.0f && st[1] == 0.0f);
  if (getenv("FUZZ_TRACE"))
    fprintf(stderr, "span %u plain %d origin %a %a step %a %a first %d count %llu\n", index, c.plain,
            double(o[0]), double(o[1]), double(st[0]), double(st[1]), first, (unsigned long long)count);
  if (wraps) c.image->protect(true);
  const __m128 vo = _mm_loadu_ps(o), vs = _mm_loadu_ps(st);
  int r;
  if (c.plain)
    r = reinterpret_cast<int (*)(const D*, __m128, __m128, int32_t, uint64_t, float*)>(c.fn())(
        &desc, vo, vs, first, count, out[0]);
  else
    r = reinterpret_cast<int (*)(const D*, __m128, __m128, int32_t, uint64_t, float*, float*, float*,
                                 float*)>(c.fn())(&desc, vo, vs, first, count, out[0], out[1], out[2], out[3]);
  if (wraps) c.image->protect(false);
  if (r != 0) fail("span read returned other than 0", c);
  // Exactly the whole groups stored.
  for (int p = 0; p < 4; ++p) {
    const size_t used = c.plain ? (p == 0 ? 4 * n : 0) : n;
    for (size_t i = 0; i < std::size(buf[p]); ++i)
      if ((i < 4 || i >= 4 + used) && ref::bits(buf[p][i]) != kCanary)
        fail("span read stored outside its whole groups", c);
  }
  auto sample = [&](uint64_t i, int ch) {
    return ref::bits(c.plain ? out[0][4 * i + ch] : out[ch][i]);
  };
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t v[4];
    for (int ch = 0; ch < 4; ++ch) v[ch] = sample(i, ch);
    check_range(c, v, linear);
  }
  if (!exact) return true;  // positions no longer exact in float
  const host::Slot f4 = read4_fn(c, false, index);
  // The unnormalized nearest clamp-to-border body copies a row at one texel
  // a sample from the texel of the exact origin + t, where the rounded
  // position can lie in the next texel (an origin of 15.999999 and t = 17
  // give 33.0 in float, texel 32 exactly): such a span may store the texel
  // at the exact position's centre.
  const bool row_copy = index == 1 && st[0] == 1.0f && st[1] == 0.0f;
  for (uint64_t g = 0; g < n / 4; ++g) {
    const Quad q = call_read4(c, f4, px + 4 * g, py + 4 * g, nullptr, 0);
    float cx[4];
    for (int k = 0; k < 4; ++k) {
      const double t = double(int32_t(uint32_t(first) + uint32_t(4 * g + uint64_t(k))));
      cx[k] = float(floor(double(ox) + t)) + 0.5f;
    }
    const Quad centre = row_copy ? call_read4(c, f4, cx, py + 4 * g, nullptr, 0) : q;
    for (int k = 0; k < 4; ++k) {
      const uint64_t i = 4 * g + uint64_t(k);
      uint32_t single[4] = {0, 0, 0, 0};
      if (index == 18) {
        const float lane[4] = {px[i], py[i], 0.0f, 0.0f};
        read1(c, false, index, lane, single);
      }
      for (int ch = 0; ch < 4; ++ch) {
        const uint32_t got = sample(i, ch), want = q.at(c.plain, k, ch);
        if (same(got, want)) continue;
        if (row_copy && same(got, centre.at(c.plain, k, ch))) continue;
        // The bilinear clamp-to-border body stores the border for a
        // position it finds outside before computing it, and blends raw
        // words on its integer-step runs; the clamp-to-edge body blends raw
        // words with the origin's weights.
        // Their integer-step runs keep the origin's weights, which differ
        // from those of the rounded position by up to an ulp of it, and
        // which round themselves by up to half an ulp of |origin| + 0.5
        // where origin - 0.5 lies past a power of two that the origin does
        // not (an origin of -7.9999986 has its weight to 2^-20, a position
        // 2.0000014 to 2^-23); each on channel differences of at most 2.
        const float moved = 2.0f * (ulp(px[i]) + ulp(py[i])) + ulp(fabs_(ox) + 0.5f) +
                            ulp(fabs_(oy) + 0.5f);
        // The bilinear clamp-to-border body: any value in range at a
        // position that is not finite, and its whole-span test looks at the
        // counted samples only, so that the ones past count may be zeros.
        if (index == 17 && (px[i] - px[i] != 0.0f || py[i] - py[i] != 0.0f)) continue;
        if (index == 17 && i >= count && got == 0) continue;
        if (index == 17 && ((ref::from_bits(want) != ref::from_bits(want) && got == 0) ||
                            close(got, want, kRawBound + moved)))
          continue;
        if (index == 18 && (close(got, want, 0x1p-20f + moved) || close(got, single[ch], 0x1p-20f + moved)))
          continue;
        fprintf(stderr, "  sample %llu channel %d at (%a, %a): got %08x want %08x single %08x\n",
                (unsigned long long)i, ch, double(px[i]), double(py[i]), got, want, single[ch]);
        fail("span sample differs from the four-sample read at its position", c);
      }
    }
  }
  return true;
}

}  // namespace

extern const Family kWrite8;
const Family kWrite8{"write8_2d_fi", K::image2d, write8};
extern const Family kRead4Linear;
const Family kRead4Linear{"read4_2d_ff linear", K::image2d, read4<false, true>};
extern const Family kRead8;
const Family kRead8{"read8_2d_ff", K::image2d, read8};
extern const Family kRead4_3dNearest;
const Family kRead4_3dNearest{"read4_3d_ff nearest", K::image3d, read4<true, false>};
extern const Family kRead4_3dLinear;
const Family kRead4_3dLinear{"read4_3d_ff linear", K::image3d, read4<true, true>};
extern const Family kSpan;
const Family kSpan{"read_array_2d_ff", K::image2d, span};

}  // namespace fuzz
