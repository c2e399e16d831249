// Fuzz target for the entry points: draws an image (sides 1 to 64, padded
// pitches, any texel values, texels against an inaccessible page on either
// side), a build, an entry point of a built family and coordinates of any
// bits, calls the slot through the host layer and checks
//  - no access outside the image (a fault is the crash libFuzzer reports)
//    for every read, whatever its coordinates, and for the writes inside the
//    range the caller must keep;
//  - the result equals the scalar reference wherever the rules define it;
//  - float results of finite texels lie in [-1, 1], NaN only where the
//    reference gives NaN;
//  - reads change no byte of the image pages, writes change only their
//    texel;
//  - no result depends on the padding between rows and slices or on the
//    slack between the texels and the guard page: those bytes hold a word
//    that no texel channel holds, in either byte order, so that a result
//    read from them differs from the reference, and every read runs a
//    second time with another such word there and must give the same
//    results, lanes the rules leave open included.
#include <fuzzer/FuzzedDataProvider.h>
#include <immintrin.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/families.h"
#include "host/host.h"
#include "tests/support/ref_prim.h"

namespace fuzz {

[[noreturn]] void fail(const char* what, const Call& c) {
  fprintf(stderr, "finding: %s\n  %s\n", what, c.describe().c_str());
  abort();
}

namespace {

struct Env {
  host::Library library;
  host::Tables tables[3];
  host::Build builds[3];
  int build_count = 0;
  host::Constants biased{true};
  host::Constants unbiased{false};
};

Env& env() {
  static Env* e = [] {
    auto* e = new Env;
    std::string error;
    if (!e->library.load(&error, IMG_FUZZ_LIBRARY_PATH)) {
      fprintf(stderr, "%s\n", error.c_str());
      abort();
    }
    for (host::Build b : host::kBuilds) {
      if (!host::cpu_supports(b)) continue;
      if (!e->library.tables(b, &e->tables[e->build_count], &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
      }
      e->builds[e->build_count++] = b;
    }
    return e;
  }();
  return *e;
}

uint64_t next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// The four channels of a texel from one draw: any 16 bits each, or the
// values where decoding and the raw widenings turn.
void draw_texel(uint64_t& s, unsigned mode, int16_t out[4]) {
  static const int16_t special[] = {-32768, -32767, -32766, -16384, -1, 0, 1, 16384, 32766, 32767};
  const uint64_t r = next(s);
  for (int k = 0; k < 4; ++k) {
    const uint32_t v = uint32_t(r >> (16 * k)) & 0xFFFFu;
    out[k] = mode == 0   ? int16_t(v)
             : mode == 1 ? special[v % (sizeof special / sizeof special[0])]
                         : int16_t(int32_t(v % 7) - 3);
  }
}

// The image's accessible pages: the texels, the padding between rows and
// slices, and the slack between the texels and the far guard page.
struct Pages {
  unsigned char* lo;
  unsigned char* hi;
};

Pages pages_of(const host::Image& image) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(image.texel(0)), end = first + image.extent();
  return {reinterpret_cast<unsigned char*>(first / page * page),
          reinterpret_cast<unsigned char*>((end + page - 1) / page * page)};
}

// Writes the padding word into every byte of the pages that no texel holds,
// its low byte at even distances from the first texel byte: a channel read
// from there gives the word or, at an odd distance, its bytes swapped.
void fill_padding(const host::Image& image, const Pages& p, uint16_t word) {
  const unsigned char* first = image.texel(0);
  auto fill = [&](unsigned char* from, unsigned char* to) {
    for (unsigned char* q = from; q < to; ++q) *q = uint8_t(word >> (8 * ((q - first) & 1)));
  };
  const host::ImageSpec& s = image.spec();
  unsigned char* at = p.lo;
  for (int64_t z = 0; z < s.depth; ++z)
    for (int64_t y = 0; y < s.height; ++y) {
      unsigned char* row = image.texel(0, y, z);
      fill(at, row);
      at = row + s.width * 8;
    }
  fill(at, p.hi);
}

// Channel values the texels hold, one bit each.
struct Used {
  uint64_t bits[65536 / 64] = {};
  void add(uint16_t v) { bits[v >> 6] |= uint64_t(1) << (v & 63); }
  bool has(uint16_t v) const { return bits[v >> 6] >> (v & 63) & 1; }
};

// A padding word whose two bytes both lie in [low, high] and that no texel
// channel holds in either byte order, searched from a point the seed picks.
// With both bytes in [0x40, 0x7F] it decodes to at least 0.5, with both in
// [0x81, 0xBF] to at most -0.5 (never -1, which two encodings share, nor 0).
bool padding_word(const Used& used, unsigned low, unsigned high, uint64_t seed, uint16_t* out) {
  const unsigned span = high - low + 1, n = span * span;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned k = unsigned((seed + i) % n);
    const uint16_t w = uint16_t((low + k / span) << 8 | (low + k % span));
    const uint16_t swapped = uint16_t(w << 8 | w >> 8);
    if (!used.has(w) && !used.has(swapped)) {
      *out = w;
      return true;
    }
  }
  return false;
}

// Results of a read as the families hand them to observe(): recorded on the
// first call, compared on the second, which sees other padding words.
struct Observed {
  bool replay = false;
  std::vector<uint32_t> results;
  size_t next = 0;
  uint16_t padding[2] = {};  // first call, second call
} observed;

}  // namespace

void observe(const Call& c, const uint32_t* v, int n) {
  Observed& o = observed;
  for (int i = 0; i < n; ++i) {
    if (!o.replay) {
      o.results.push_back(v[i]);
      continue;
    }
    if (o.next >= o.results.size() || o.results[o.next] != v[i]) {
      char what[160];
      snprintf(what, sizeof what,
               "a result changed with the padding words (%04x, then %04x): %08x, then %08x",
               o.padding[0], o.padding[1],
               o.next < o.results.size() ? o.results[o.next] : 0u, v[i]);
      fail(what, c);
    }
    ++o.next;
  }
}

float Draw::coord(float size, bool normalized) {
  static const uint32_t special[] = {
      0x7FC00000u, 0xFFC00000u, 0x7F800001u,  // NaNs
      0x7F800000u, 0xFF800000u,               // infinities
      0x00000000u, 0x80000000u,               // zeros
      0x00000001u, 0x80000001u,               // denormals
      0x3F000000u, 0xBF000000u, 0x3F800000u, 0xBF800000u, 0x3F7FFFFFu, 0x3F800001u,
      0x4B000000u, 0x4B000001u, 0xCB000000u,  // 2^23
      0x4F000000u, 0xCF000000u, 0x4EFFFFFFu, 0xCEFFFFFFu,  // 2^31
      0x4F800000u, 0xCF800000u, 0x4F7FFFFFu, 0xCF7FFFFFu,  // 2^32
      0x7F7FFFFFu, 0xFF7FFFFFu, 0x7E967699u, 0x2EDBE6FFu, 0xAEDBE6FFu};
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return ref::from_bits(in.ConsumeIntegral<uint32_t>());
    case 1: return ref::from_bits(special[in.ConsumeIntegralInRange<size_t>(0, std::size(special) - 1)]);
    default: {
      // Near the texel grid: whole, half and quarter texels around the
      // image, nudged by a few units in the last place.
      int k = in.ConsumeIntegralInRange<int>(-3 * 64, 4 * 64);
      float v = float(k) * 0.25f;
      if (normalized) v = v / size;
      uint32_t b = ref::bits(v);
      int nudge = in.ConsumeIntegralInRange<int>(-3, 3);
      if (v != 0.0f) b = uint32_t(int32_t(b) + nudge);
      return ref::from_bits(b);
    }
  }
}

int32_t Draw::int_coord(int32_t max) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegral<int32_t>();
    case 1: {
      static const int32_t special[] = {INT32_MIN, INT32_MIN + 1, -65536, -2, -1, 0, 1, INT32_MAX - 1,
                                        INT32_MAX};
      return special[in.ConsumeIntegralInRange<size_t>(0, std::size(special) - 1)];
    }
    default: return in.ConsumeIntegralInRange<int32_t>(-3, max + 3);
  }
}

float Draw::colour() {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return coord(1.0f, false);
    case 1: return ref::from_bits(in.ConsumeIntegral<uint32_t>());
    default: {
      // k / 32767 and the ties half-way between, nudged.
      int k = in.ConsumeIntegralInRange<int>(-32769 * 2, 32769 * 2);
      uint32_t b = ref::bits(float(k) * 0.5f / 32767.0f);
      if (k != 0) b = uint32_t(int32_t(b) + in.ConsumeIntegralInRange<int>(-2, 2));
      return ref::from_bits(b);
    }
  }
}

uint32_t Draw::bits32() { return in.ConsumeIntegral<uint32_t>(); }

std::string Call::describe() const {
  char line[512];
  const host::ImageSpec& s = image->spec();
  snprintf(line, sizeof line,
           "build %s slot %s%u (%s) image %lldx%lldx%lld pitches %lld/%lld guard %s "
           "args %08x %08x %08x %08x | %08x %08x %08x %08x padding %04x",
           host::build_name(build), plain ? "plain " : "", slot, family->name, (long long)s.width,
           (long long)s.height, (long long)s.depth, (long long)s.row_pitch,
           (long long)s.slice_pitch, s.guard == host::ImageSpec::Guard::after ? "after" : "before",
           arg[0], arg[1], arg[2], arg[3], arg2[0], arg2[1], arg2[2], arg2[3],
           observed.padding[observed.replay]);
  return line;
}

host::Slot Call::fn() const {
  const host::Tables& t = *tables;
  return plain ? t.plain[slot] : t.transposed[slot];
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  const std::vector<const Family*>& families = all_families();
  if (families.empty()) return 0;
  Env& e = env();
  FuzzedDataProvider in(data, size);
  Draw draw{in};

  const int b = in.ConsumeIntegralInRange<int>(0, e.build_count - 1);
  const Family& family = *families[in.ConsumeIntegralInRange<size_t>(0, families.size() - 1)];

  host::ImageSpec spec;
  spec.kind = family.kind;
  const bool rows = family.kind == host::ImageKind::image2d ||
                    family.kind == host::ImageKind::image3d ||
                    family.kind == host::ImageKind::array2d;
  const bool depth = family.kind == host::ImageKind::image3d ||
                     family.kind == host::ImageKind::array1d ||
                     family.kind == host::ImageKind::array2d;
  spec.width = in.ConsumeIntegralInRange<int64_t>(1, 64);
  spec.height = rows ? in.ConsumeIntegralInRange<int64_t>(1, 64) : 1;
  spec.depth = depth ? in.ConsumeIntegralInRange<int64_t>(1, 64) : 1;
  // Keep volumes to 2^15 texels so that an input costs little.
  if (spec.width * spec.height * spec.depth > 32768)
    spec.depth = 32768 / (spec.width * spec.height) > 0 ? 32768 / (spec.width * spec.height) : 1;
  const int64_t row_bytes = spec.width * 8;
  spec.row_pitch = row_bytes + (in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(0, 72) : 0);
  const int64_t plane = rows ? spec.height * spec.row_pitch : spec.row_pitch;
  spec.slice_pitch = plane + (in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(0, 72) : 0);
  spec.guard = in.ConsumeBool() ? host::ImageSpec::Guard::after : host::ImageSpec::Guard::before;
  const bool biased = in.ConsumeBool();

  host::Image image;
  std::string error;
  if (!image.create(spec, biased ? e.biased : e.unbiased, &error)) {
    fprintf(stderr, "host refused a valid image: %s\n", error.c_str());
    abort();
  }
  uint64_t seed = in.ConsumeIntegral<uint64_t>() | 1;
  const unsigned mode = in.ConsumeIntegralInRange<unsigned>(0, 2);
  const host::ImageSpec& s = image.spec();
  Used used;
  int16_t row[64 * 4];
  for (int64_t z = 0; z < s.depth; ++z)
    for (int64_t y = 0; y < s.height; ++y) {
      for (int64_t i = 0; i < s.width; ++i) draw_texel(seed, mode, row + 4 * i);
      for (int64_t i = 0; i < s.width * 4; ++i) used.add(uint16_t(row[i]));
      memcpy(image.texel(0, y, z), row, size_t(s.width) * 8);
    }
  // Two padding words, one decoding to at least 0.5 and one to at most
  // -0.5: a result that reads padding with any weight changes between them.
  // Only an image holding nearly every channel value leaves none, which the
  // texel draws do not reach.
  Observed& o = observed;
  o.replay = false;
  if (!padding_word(used, 0x40, 0x7F, seed, &o.padding[0]) ||
      !padding_word(used, 0x81, 0xBF, seed >> 32, &o.padding[1]))
    return 0;
  const Pages pages = pages_of(image);
  fill_padding(image, pages, o.padding[0]);
  const size_t lead = size_t(image.texel(0) - pages.lo);
  std::vector<unsigned char> before(pages.lo, pages.hi);
  // Bytes outside the written texel keep their values.
  auto unchanged = [&](const Call& c) {
    const size_t from = lead + c.written.offset, to = from + c.written.length;
    if (memcmp(pages.lo, before.data(), from) != 0 ||
        memcmp(pages.lo + to, before.data() + to, before.size() - to) != 0)
      fail("a byte outside the entry point's output changed", c);
    memcpy(before.data() + from, pages.lo + from, c.written.length);
  };

  Call call;
  call.build = e.builds[b];
  call.tables = &e.tables[b];
  call.image = &image;
  call.family = &family;
  call.biased = biased;
  auto reset = [&] {
    memset(call.arg, 0, sizeof call.arg);
    memset(call.arg2, 0, sizeof call.arg2);
    call.written = Written{};
  };
  // Several calls on one image.
  const int calls = in.ConsumeIntegralInRange<int>(1, 8);
  for (int k = 0; k < calls && in.remaining_bytes() > 0; ++k) {
    const size_t remaining = in.remaining_bytes();
    reset();
    o.results.clear();
    if (!family.run(draw, call)) continue;
    unchanged(call);
    if (call.written.length != 0 || o.results.empty()) continue;
    // The read again with the other padding word. The draws take every
    // value from the input's end, so that a provider over the same bytes
    // repeats them.
    fill_padding(image, pages, o.padding[1]);
    FuzzedDataProvider again(data, remaining);
    Draw redraw{again};
    reset();
    o.replay = true;
    o.next = 0;
    const bool ran = family.run(redraw, call);
    if (!ran || again.remaining_bytes() != in.remaining_bytes() || o.next != o.results.size()) {
      fprintf(stderr, "the second call of a read drew other arguments\n  %s\n", call.describe().c_str());
      abort();
    }
    o.replay = false;
    fill_padding(image, pages, o.padding[0]);
    unchanged(call);
  }
  return 0;
}

// The library loads before the first input, so that libFuzzer registers its
// coverage counters with those of the target.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::env();
  return 0;
}
