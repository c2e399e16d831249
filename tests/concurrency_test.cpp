// Concurrent use: reader threads call every built read family of every build
// (single-, four- and eight-sample reads and span reads) on shared images
// while writer threads store disjoint texels of the same images through
// every built write family. Every read result must equal the
// serial run, and the written texels must end as the serial writes leave them.
#include <immintrin.h>
#include <string.h>

#include <array>
#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "tests/support/abi_call.h"
#include "tests/support/library.h"
#include "tests/support/ref_prim.h"
#include "tests/support/write_calls.h"

namespace {

using D = host::ImageDescriptor;
using host::Build;

uint64_t next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// The images: readers use the lower half of each (rows, slices or layers
// 0 to half - 1), writers the upper half. The 2D image is twice as wide as
// high: the eight-texel writes take columns 64 to 127 of the writers' rows.
struct Images {
  host::Image image2d, image3d, array2d, image1d, array1d;
  static constexpr int kSide2d = 64, kSide3d = 16, kLayers = 8;

  Images() {
    std::string error;
    auto make = [&](host::Image& im, host::ImageKind kind, int64_t w, int64_t h, int64_t d,
                    int64_t pad) {
      host::ImageSpec s;
      s.kind = kind, s.width = w, s.height = h, s.depth = d;
      s.row_pitch = w * 8 + pad;
      EXPECT_TRUE(im.create(s, testlib::constants(), &error)) << error;
      uint64_t seed = 0x9E3779B97F4A7C15ull ^ uint64_t(w * 131 + h * 17 + d);
      for (int64_t z = 0; z < d; ++z)
        for (int64_t y = 0; y < h; ++y)
          for (int64_t x = 0; x < w; ++x) {
            uint64_t r = next(seed);
            int16_t t[4];
            memcpy(t, &r, 8);
            im.set_texel(x, y, z, t);
          }
    };
    make(image2d, host::ImageKind::image2d, 2 * kSide2d, kSide2d, 1, 24);
    make(image3d, host::ImageKind::image3d, kSide3d, kSide3d, kSide3d, 8);
    make(array2d, host::ImageKind::array2d, kSide3d, kSide3d, kLayers, 0);
    make(image1d, host::ImageKind::image1d, kSide2d, 1, 1, 0);
    make(array1d, host::ImageKind::array1d, kSide2d, 1, kLayers, 0);
  }
};

// One read: slot, image and coordinate bits; every single-sample read takes
// the descriptor in rdi and the coordinate in xmm0 and returns xmm0.
struct Read {
  Build build;
  unsigned slot;
  const host::Image* image;
  uint32_t coord[4];
  // Four-sample reads: x[4] in coord, y[4] and (3D) z[4]; eight-sample
  // reads: x[8], y[8] in x8, y8; results through the assembly caller.
  // Span reads: origin in coord, step in y, first and count.
  enum Kind { single, four, four3d, eight, span } kind = single;
  bool plain = false;
  uint32_t y[4] = {}, z[4] = {};
  float x8[8] = {}, y8[8] = {};
  int32_t first = 0;
  uint64_t count = 0;
};
using ReadFn = __m128i (*)(const D*, __m128i);

// Up to 32 samples (span reads), texel-major or channel-major as stored.
struct Result {
  alignas(32) uint32_t v[128];
};

Result call(const Read& r) {
  Result out{};
  const host::Slot fn = testlib::slot_at(r.build, !r.plain, r.slot);
  const D* d = r.image->descriptor();
  const bool ymm = r.build == Build::AVX10;
  switch (r.kind) {
    case Read::single:
      _mm_store_si128(reinterpret_cast<__m128i*>(out.v),
                      reinterpret_cast<ReadFn>(fn)(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.coord))));
      return out;
    case Read::span: {
      const __m128 o = _mm_loadu_ps(reinterpret_cast<const float*>(r.coord));
      const __m128 st = _mm_loadu_ps(reinterpret_cast<const float*>(r.y));
      float* p = reinterpret_cast<float*>(out.v);
      if (r.plain)
        reinterpret_cast<int (*)(const D*, __m128, __m128, int32_t, uint64_t, float*)>(fn)(d, o, st, r.first,
                                                                                         r.count, p);
      else
        reinterpret_cast<int (*)(const D*, __m128, __m128, int32_t, uint64_t, float*, float*, float*, float*)>(
            fn)(d, o, st, r.first, r.count, p, p + 32, p + 64, p + 96);
      return out;
    }
    case Read::eight: {
      AbiFrame f{};
      f.gpr[0] = reinterpret_cast<uint64_t>(out.v);
      f.gpr[1] = reinterpret_cast<uint64_t>(d);
      if (ymm) {
        f.use_ymm = 1;
        memcpy(f.vec[0], r.x8, 32);
        memcpy(f.vec[1], r.y8, 32);
      } else {
        memcpy(&f.stack[0], r.x8, 32);
        memcpy(&f.stack[4], r.y8, 32);
        f.stack_words = 8;
      }
      abi_call(reinterpret_cast<const void*>(fn), &f);
      return out;
    }
    default: {
      AbiFrame f{};
      f.gpr[0] = reinterpret_cast<uint64_t>(d);
      memcpy(f.vec[0], r.coord, 16);
      memcpy(f.vec[1], r.y, 16);
      memcpy(f.vec[2], r.z, 16);
      f.use_ymm = ymm;
      abi_call(reinterpret_cast<const void*>(fn), &f);
      for (int j = 0; j < 4; ++j) memcpy(out.v + 4 * j, ymm ? &f.out[j / 2][16 * (j % 2)] : f.out[j], 16);
      return out;
    }
  }
}

// Float coordinates of one axis that keep every tap in texels [lo, hi) of
// an axis of size s, for the address mode (repeat modes see the same
// values as normalized coordinates of the unreflected range).
float band(uint64_t& seed, int lo, int hi, int s, bool normalized) {
  float u = float(lo) + 0.5f + float(next(seed) % uint64_t((hi - lo - 1) * 64)) / 64.0f;
  return normalized ? u / float(s) : u;
}

// x: anything the mode accepts, without leaving the row.
float free_x(uint64_t& seed, unsigned mode, int s, bool normalized, bool linear) {
  static const uint32_t special[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x80000000u,
                                     0x4F000000u, 0xCF000000u, 0x7F7FFFFFu, 0xBF800000u};
  const uint64_t r = next(seed);
  if (mode == 0) return band(seed, 0, s, s, normalized);  // the caller's range
  // repeat modes: finite values only keep a defined result; R1 keeps the
  // others inside the image too, and their results still repeat serially.
  if (r % 4 == 0) return ref::from_bits(special[(r >> 8) % 8]);
  float u = float(int64_t(r >> 16) % (4 * s) - s) + float((r >> 8) & 63) / 64.0f;
  (void)linear;
  return normalized ? u / float(s) : u;
}

// The reads of every built read family, each with coordinates that stay in
// the readers' half of the image.
std::vector<Read> reads(const Images& im) {
  std::vector<Read> out;
  uint64_t seed = 12345;
  const int s2 = Images::kSide2d, s3 = Images::kSide3d, layers = Images::kLayers;
  for (Build b : host::kBuilds) {
    auto add = [&](unsigned slot, const host::Image& image, float x, float y, float z) {
      Read r{b, slot, &image, {ref::bits(x), ref::bits(y), ref::bits(z), uint32_t(next(seed))}};
      out.push_back(r);
    };
    auto add_int = [&](unsigned slot, const host::Image& image, int32_t x, int32_t y, int32_t z) {
      Read r{b, slot, &image, {uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(next(seed))}};
      out.push_back(r);
    };
    for (unsigned first : {host::tslot::read_2d_fi, host::tslot::read_2d_ii, host::tslot::read_2d_ui,
                           host::tslot::read_3d_fi, host::tslot::read_3d_ii, host::tslot::read_3d_ui,
                           host::tslot::read_2d_arr_fi, host::tslot::read_2d_arr_ii,
                           host::tslot::read_2d_arr_ui}) {
      const bool three_d = first == host::tslot::read_3d_fi || first == host::tslot::read_3d_ii ||
                           first == host::tslot::read_3d_ui;
      const bool array = first == host::tslot::read_2d_arr_fi ||
                         first == host::tslot::read_2d_arr_ii || first == host::tslot::read_2d_arr_ui;
      const host::Image& image = three_d ? im.image3d : array ? im.array2d : im.image2d;
      const int w = three_d || array ? s3 : s2;
      for (unsigned mode = 0; mode < 3; ++mode)
        for (int k = 0; k < 8; ++k) {
          const uint64_t r = next(seed);
          int32_t x = mode == 0 ? int32_t(r % uint64_t(w)) : int32_t(r % uint64_t(3 * w)) - w;
          if (mode && k == 0) x = INT32_MIN;
          if (mode && k == 1) x = INT32_MAX;
          // The readers' half: rows (2D), slices (3D) or layers (arrays).
          const int32_t y = three_d ? int32_t((r >> 20) % uint64_t(w))
                                    : int32_t((r >> 20) % uint64_t((array ? w : s2) / (array ? 1 : 2)));
          const int32_t z = three_d ? int32_t((r >> 40) % uint64_t(s3 / 2))
                                    : int32_t((r >> 40) % uint64_t(layers / 2)) - (array && k == 2 ? 100 : 0);
          add_int(first + mode, image, x, y, z);
        }
    }
    // Nearest float, signed and unsigned results.
    for (unsigned index : {0u, 1u, 2u, 8u, 9u, 10u, 11u, 12u}) {
      const unsigned mode = index & 7;
      const bool n = index & 8;
      for (int k = 0; k < 6; ++k) {
        for (unsigned first : {host::tslot::read_2d, host::tslot::read_2d_if, host::tslot::read_2d_uf})
          add(first + index, im.image2d, free_x(seed, mode, s2, n, false), band(seed, 0, s2 / 2, s2, n), 0.0f);
        for (unsigned first : {host::tslot::read_3d, host::tslot::read_3d_if, host::tslot::read_3d_uf})
          add(first + index, im.image3d, free_x(seed, mode, s3, n, false), free_x(seed, mode, s3, n, false),
              band(seed, 0, s3 / 2, s3, n));
        for (unsigned first : {host::tslot::read_2d_arr, host::tslot::read_2d_arr_if, host::tslot::read_2d_arr_uf})
          add(first + index, im.array2d, free_x(seed, mode, s3, n, false), free_x(seed, mode, s3, n, false),
              band(seed, 0, layers / 2, layers, false));
        add(host::tslot::read_1d + index, im.image1d, free_x(seed, mode, s2, n, false), 0.5f, 0.0f);
        add(host::tslot::read_1d_arr + index, im.array1d, free_x(seed, mode, s2, n, false), 0.5f,
            float(int(next(seed) % 20) - 5));
      }
    }
    // Bilinear and trilinear reads; every tap of y (2D), z (3D) stays in
    // the readers' half.
    for (unsigned index : {16u, 17u, 18u, 24u, 25u, 26u, 27u, 28u}) {
      const unsigned mode = index & 7;
      const bool n = index & 8;
      for (int k = 0; k < 6; ++k) {
        add(host::tslot::read_2d + index, im.image2d, free_x(seed, mode, s2, n, true),
            band(seed, 0, s2 / 2, s2, n), 0.0f);
        add(host::tslot::read_3d + index, im.image3d, free_x(seed, mode, s3, n, true),
            free_x(seed, mode, s3, n, true), band(seed, 0, s3 / 2, s3, n));
        add(host::tslot::read_2d_arr + index, im.array2d, free_x(seed, mode, s3, n, true),
            free_x(seed, mode, s3, n, true), float(int(next(seed) % 20) - 5));
        add(host::tslot::read_1d + index, im.image1d, free_x(seed, mode, s2, n, true), 0.5f, 0.0f);
        add(host::tslot::read_1d_arr + index, im.array1d, free_x(seed, mode, s2, n, true), 0.5f,
            float(int(next(seed) % 20) - 5));
      }
    }
    // Several-register reads: reps calls of every setting of `settings`,
    // both layouts; fill(r, mode, normalized, k) sets the coordinates.
    auto several = [&](std::initializer_list<unsigned> settings, unsigned plain_first,
                       unsigned transposed_first, const host::Image& image, Read::Kind kind, int reps,
                       auto fill) {
      for (unsigned index : settings)
        for (bool plain : {false, true})
          for (int k = 0; k < reps; ++k) {
            Read r{b, (plain ? plain_first : transposed_first) + index, &image, {}};
            r.kind = kind, r.plain = plain;
            fill(r, index & 7, bool(index & 8), index, k);
            out.push_back(r);
          }
    };
    const auto kNearest = {0u, 1u, 2u, 8u, 9u, 10u, 11u, 12u};
    const auto kLinear = {16u, 17u, 18u, 24u, 25u, 26u, 27u, 28u};
    const auto kEvery = {0u, 1u, 2u, 8u, 9u, 10u, 11u, 12u, 16u, 17u, 18u, 24u, 25u, 26u, 27u, 28u};
    // Four-sample 2D nearest reads, both layouts.
    several(kNearest, host::slot::read4_2d, host::tslot::read4_2d, im.image2d, Read::four, 4,
            [&](Read& r, unsigned mode, bool n, unsigned, int) {
              for (int l = 0; l < 4; ++l) {
                r.coord[l] = ref::bits(free_x(seed, mode, s2, n, false));
                r.y[l] = ref::bits(band(seed, 0, s2 / 2, s2, n));
              }
            });
    // Four-sample 2D bilinear reads, both layouts, with runs and stride-two
    // runs among them.
    several(kLinear, host::slot::read4_2d, host::tslot::read4_2d, im.image2d, Read::four, 4,
            [&](Read& r, unsigned mode, bool n, unsigned, int k) {
              const float x0 = free_x(seed, mode, s2, n, true), y0 = band(seed, 0, s2 / 2, s2, n);
              for (int l = 0; l < 4; ++l) {
                const float step = float(k % 3) * (n ? 1.0f / float(s2) : 1.0f);
                r.coord[l] = ref::bits(k == 3 ? free_x(seed, mode, s2, n, true) : x0 + float(l) * step);
                r.y[l] = ref::bits(y0);
              }
              if (mode == 0)  // both taps inside
                for (int l = 0; l < 4; ++l) r.coord[l] = ref::bits(band(seed, 0, s2, s2, n));
            });
    // Four-sample 3D nearest and trilinear reads, both layouts; every z tap
    // in the readers' slices.
    several(kEvery, host::slot::read4_3d, host::tslot::read4_3d, im.image3d, Read::four3d, 3,
            [&](Read& r, unsigned mode, bool n, unsigned index, int) {
              for (int l = 0; l < 4; ++l) {
                r.coord[l] = ref::bits(free_x(seed, mode, s3, n, index >= 16));
                r.y[l] = ref::bits(free_x(seed, mode, s3, n, index >= 16));
                r.z[l] = ref::bits(band(seed, 0, s3 / 2, s3, n));
              }
            });
    // Eight-sample reads, every setting, both layouts.
    several(kEvery, host::slot::read8_2d, host::tslot::read8_2d, im.image2d, Read::eight, 2,
            [&](Read& r, unsigned mode, bool n, unsigned index, int) {
              for (int l = 0; l < 8; ++l) {
                r.x8[l] = free_x(seed, mode, s2, n, index >= 16);
                r.y8[l] = band(seed, 0, s2 / 2, s2, n);
              }
            });
    // Span reads, all sixteen settings (the clamp-to-border and
    // clamp-to-edge bodies among them), both layouts: rows, slanted lines
    // that stay in the readers' rows, fractional and constant steps.
    several(kEvery, host::slot::span_2d, host::tslot::span_2d, im.image2d, Read::span, 5,
            [&](Read& r, unsigned mode, bool n, unsigned index, int k) {
              const float unit = n ? 1.0f / float(s2) : 1.0f;
              const float steps[5][2] = {{1, 0}, {2, 0}, {-1, 0.25f}, {0.3f, 0}, {0, 0}};
              const float x0 = mode == 0 ? float(20 + k) * unit : free_x(seed, mode, s2, n, index >= 16);
              const float origin[4] = {x0, band(seed, 4, s2 / 2 - 12, s2, n), 0.0f, 0.0f};
              const float step[4] = {steps[k][0] * unit, steps[k][1] * unit, 0.0f, 0.0f};
              memcpy(r.coord, origin, 16);
              memcpy(r.y, step, 16);
              r.first = int32_t(next(seed) % 9) - 4;
              r.count = 1 + next(seed) % 32;
              if (mode == 0) r.first = 0, r.count = 1 + next(seed) % 16;  // every position inside
            });
  }
  return out;
}

// One write of a built write family, to texels that only it writes.
struct Write {
  Build build;
  int kind;  // 0 float, 1 signed, 2 unsigned, 3 four texels, 4 texel-major four, 5 run, 6 texel-major run,
             // 7 eight texels, 8 texel-major eight
  bool three_d;
  int32_t x, y, z;
  uint32_t colour[32];
};

void write(const Images& im, const Write& w) {
  const host::Tables& t = testlib::tables(w.build);
  const host::Image& image = w.three_d ? im.image3d : im.image2d;
  const D* d = image.descriptor();
  alignas(16) int32_t coord[4] = {w.x, w.y, w.z, 0};
  const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(coord));
  const __m128i col = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.colour));
  auto v = [&](int k) { return _mm_loadu_ps(reinterpret_cast<const float*>(w.colour) + 4 * k); };
  using Wf = void (*)(const D*, __m128, __m128i);
  using Wi = void (*)(const D*, __m128i, __m128i);
  using W4 = void (*)(const D*, __m128, __m128, __m128, __m128, __m128i);
  switch (w.kind) {
    case 0:
      reinterpret_cast<Wf>(t.transposed[w.three_d ? host::tslot::write_3d_fi : host::tslot::write_2d_fi])(
          d, _mm_castsi128_ps(col), c);
      break;
    case 1:
      reinterpret_cast<Wi>(t.transposed[w.three_d ? host::tslot::write_3d_ii : host::tslot::write_2d_ii])(d, col, c);
      break;
    case 2:
      reinterpret_cast<Wi>(t.transposed[w.three_d ? host::tslot::write_3d_ui : host::tslot::write_2d_ui])(d, col, c);
      break;
    case 3:
    case 4:
      reinterpret_cast<W4>(testlib::member(w.build, w.kind == 3, testlib::kWrite4_2d))(
          d, v(0), v(1), v(2), v(3), c);
      break;
    case 5: {
      alignas(16) float planes[4][4];
      for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 4; ++i) memcpy(&planes[ch][i], &w.colour[4 * i + ch], 4);
      reinterpret_cast<int (*)(const D*, int64_t, int64_t, uint64_t, const float*, const float*,
                               const float*, const float*)>(t.transposed[host::tslot::write_array_2d_fi])(
          d, w.x, w.y, 4, planes[0], planes[1], planes[2], planes[3]);
      break;
    }
    case 6: {
      alignas(16) float elements[16];
      memcpy(elements, w.colour, sizeof elements);
      reinterpret_cast<int (*)(const D*, int64_t, int64_t, uint64_t, const float*)>(
          t.plain[host::slot::write_array_2d])(d, w.x, w.y, 4, elements);
      break;
    }
    case 7:
    case 8: {
      alignas(32) float v8[4][8];
      memcpy(v8, w.colour, sizeof v8);
      calls::call_write8(w.build, testlib::member(w.build, w.kind == 7, testlib::kWrite8_2d), d, v8,
                         coord);
      break;
    }
  }
}

// Writes of every built write family, each to its own texels of the
// writers' half: in the 2D image a group of four texels (eight for the
// eight-texel writes, in columns 64 to 127), in the 3D image one.
std::vector<Write> writes() {
  std::vector<Write> out;
  uint64_t seed = 777;
  int group = 0;
  for (Build b : host::kBuilds)
    for (int kind = 0; kind < 7; ++kind)
      for (int k = 0; k < 24; ++k, ++group) {
        Write w{b, kind, false, 0, 0, 0, {}};
        for (uint32_t& c : w.colour) {
          const uint64_t r = next(seed);
          c = kind == 1 || kind == 2 ? uint32_t(r) >> (r % 17)
                                     : ref::bits(float(int64_t(r >> 8) % 5000 - 2500) / 2000.0f);
        }
        // 2D: groups of four texels in rows 32 to 63.
        w.x = (group % 16) * 4;
        w.y = 32 + group / 16;
        out.push_back(w);
        if (kind <= 2) {  // and one texel of a 3D slice 8 to 15
          Write w3 = w;
          w3.three_d = true;
          w3.x = group % 16, w3.y = (group / 16) % 16, w3.z = 8 + group / 256;
          out.push_back(w3);
        }
      }
  // Eight-texel writes: groups of eight texels in columns 64 to 127.
  int group8 = 0;
  for (Build b : host::kBuilds)
    for (int kind = 7; kind < 9; ++kind)
      for (int k = 0; k < 24; ++k, ++group8) {
        Write w{b, kind, false, 64 + (group8 % 8) * 8, 32 + group8 / 8, int32_t(next(seed)), {}};
        for (uint32_t& c : w.colour) c = ref::bits(float(int64_t(next(seed) >> 8) % 5000 - 2500) / 2000.0f);
        out.push_back(w);
      }
  return out;
}

TEST(Concurrency, ReadersAndWritersOnSharedImagesMatchTheSerialRun) {
  Images im;
  const std::vector<Read> rl = reads(im);
  const std::vector<Write> wl = writes();
  if (rl.empty() && wl.empty()) GTEST_SKIP() << "no read or write family is built";

  // Serial run: every read, then every write on a second set of images.
  std::vector<Result> serial(rl.size());
  for (size_t i = 0; i < rl.size(); ++i)
    serial[i] = call(rl[i]);
  Images after;
  for (const Write& w : wl) write(after, w);

  constexpr int kReaders = 8, kWriters = 4, kRounds = 400;
  std::atomic<int> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < rl.size(); ++k) {
          const size_t i = (k + size_t(t) * 97) % rl.size();  // threads start apart
          const Result r = call(rl[i]);
          if (memcmp(r.v, serial[i].v, sizeof r.v) != 0) mismatches.fetch_add(1);
        }
    });
  for (int t = 0; t < kWriters; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round)
        for (size_t i = size_t(t); i < wl.size(); i += kWriters) write(im, wl[i]);
    });
  go.store(true);
  for (std::thread& th : threads) th.join();

  EXPECT_EQ(mismatches.load(), 0) << "reads that differed from the serial run";
  for (auto [got, want] : {std::pair{&im.image2d, &after.image2d}, std::pair{&im.image3d, &after.image3d}}) {
    ASSERT_EQ(got->extent(), want->extent());
    EXPECT_EQ(memcmp(got->texel(0), want->texel(0), got->extent()), 0)
        << "the concurrent writes left other bytes than the serial writes";
  }
}

}  // namespace
