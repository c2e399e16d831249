// The host layer: what it refuses (with a message naming the problem), the
// records it fills, how it picks a build, and the guard pages around images.
#include <dlfcn.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>

#include "host/host.h"
#include "tests/support/library.h"
#include "tests/support/settings.h"

namespace {

using host::Image;
using host::ImageKind;
using host::ImageSpec;

// A pitch of 0 asks for the tight one, so a row 10 texels wide takes 80 bytes at 8 bytes per
// texel. For the array kinds d is the layer count, which is why a 1D array passes h = 1 before it.
// The guard side keeps its default.
ImageSpec spec(ImageKind kind, int64_t w, int64_t h = 1, int64_t d = 1, int64_t row_pitch = 0,
               int64_t slice_pitch = 0) {
  ImageSpec s;
  s.kind = kind;
  s.width = w;
  s.height = h;
  s.depth = d;
  s.row_pitch = row_pitch;
  s.slice_pitch = slice_pitch;
  return s;
}

// size[0] tells an empty record from a valid one: an image one texel wide also has max_coord[0] ==
// 0, but its size[0] is 1.0.
bool empty(const Image& im) {
  const img::ImageDescriptor& d = *im.descriptor();
  return im.extent() == 0 && d.texels == nullptr && d.read_constants == nullptr &&
         d.max_coord[0] == 0 && d.size[0] == 0.0f;
}

TEST(Host, RefusesBadImagesNamingTheProblem) {
  // Both are the first values past a limit: a side may be 2^23 itself, and a pitch must stay below
  // 2^32.
  const int64_t big = (int64_t(1) << 23) + 1;
  const int64_t p32 = int64_t(1) << 32;
  // The last row and the last slice count only the bytes they use. A slice of 4 rows at pitch 40
  // needs 3 x 40 + 32 = 152 bytes, so a slice pitch of 150 is refused. The 300-slice image spans
  // 299 x 4294967295 + 3 x 32 + 32 = 1284195221333 bytes.
  const struct {
    ImageSpec spec;
    const char* message;
  } cases[] = {
      {spec(ImageKind::image2d, 0, 4), "image width must be at least 1, got 0"},
      {spec(ImageKind::image2d, 4, 0), "image height must be at least 1, got 0"},
      {spec(ImageKind::image3d, 4, 4, 0), "image depth must be at least 1, got 0"},
      {spec(ImageKind::array2d, 4, 4, 0), "image layer count must be at least 1, got 0"},
      {spec(ImageKind::image2d, -3, 4), "image width must be at least 1, got -3"},
      {spec(ImageKind::image1d, big), "image width 8388609 exceeds 2^23"},
      {spec(ImageKind::image2d, 4, big), "image height 8388609 exceeds 2^23"},
      {spec(ImageKind::array1d, 4, 1, big), "image layer count 8388609 exceeds 2^23"},
      {spec(ImageKind::image2d, 10, 2, 1, 72), "row pitch 72 is smaller than a row of 80 bytes"},
      {spec(ImageKind::image2d, 10, 2, 1, -8), "row pitch -8 lies outside [0, 2^32)"},
      {spec(ImageKind::image2d, 10, 2, 1, p32), "row pitch 4294967296 lies outside [0, 2^32)"},
      {spec(ImageKind::image3d, 4, 4, 2, 32, p32 + 128),
       "slice pitch 4294967424 lies outside [0, 2^32)"},
      {spec(ImageKind::image3d, 4, 4, 2, 32, -128), "slice pitch -128 lies outside [0, 2^32)"},
      {spec(ImageKind::image3d, 4, 4, 2, 40, 150),
       "slice pitch 150 is smaller than a slice of 152 bytes"},
      {spec(ImageKind::array2d, 4, 4, 3, 0, 96),
       "slice pitch 96 is smaller than a slice of 128 bytes"},
      {spec(ImageKind::image1d, 4, 2), "a 1D image or 1D image array has exactly one row"},
      {spec(ImageKind::array1d, 4, 2, 3), "a 1D image or 1D image array has exactly one row"},
      {spec(ImageKind::image2d, 4, 4, 2),
       "only 3D images and image arrays have a depth or layer count"},
      // Refusals name what the caller gave and the limit it breaks.
      {spec(ImageKind::image3d, int64_t(1) << 23, 512, 2),
       "slice pitch 0 (tight) asks for height 512 x row pitch 67108864 = 34359738368 bytes, "
       "outside [0, 2^32)"},
      {spec(ImageKind::image3d, 4, 4, 300, 32, 0xFFFFFFFF),
       "image of width 4, height 4, depth 300, row pitch 32, slice pitch 4294967295 spans "
       "1284195221333 bytes, more than the limit of 2^40 = 1099511627776 bytes"},
  };
  for (const auto& c : cases) {
    Image fresh;
    std::string error;
    EXPECT_FALSE(fresh.create(c.spec, testlib::constants(), &error)) << c.message;
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(empty(fresh)) << c.message;

    // A refused re-creation leaves an existing image as it was.
    Image kept;
    ASSERT_TRUE(kept.create(spec(ImageKind::image2d, 3, 2), testlib::constants(), &error)) << error;
    // The copy holds the record, not the texels. Since the record includes the texel pointer, the
    // later memcmp also fails if the refused call moved the image to other memory, and reading the
    // texel back shows that the memory itself still holds its contents.
    const img::ImageDescriptor before = *kept.descriptor();
    const int16_t rgba[4] = {1, -2, 3, -4};
    kept.set_texel(2, 1, 0, rgba);
    EXPECT_FALSE(kept.create(c.spec, testlib::constants(), &error));
    EXPECT_EQ(memcmp(&before, kept.descriptor(), img::kDescriptorBytes), 0) << c.message;
    int16_t back[4];
    kept.get_texel(2, 1, 0, back);
    EXPECT_EQ(memcmp(back, rgba, 8), 0) << c.message;
  }
}

TEST(Host, AcceptsTheLimits) {
  const int64_t max = int64_t(1) << 23;
  // Spans may exceed 2^32 bytes although a pitch may not: the 2 x 2 image covers 4294967288 + 16
  // bytes and the three slices 2 x 4294967280 + 8. Both stay far below the 2^40 limit on the whole
  // image, and the test itself writes no texel to them.
  const ImageSpec ok[] = {
      spec(ImageKind::image1d, max),
      spec(ImageKind::array1d, 1, 1, max),
      spec(ImageKind::image2d, 2, 2, 1, 0xFFFFFFF8),  // row pitch just below 2^32
      spec(ImageKind::image3d, 1, 1, 3, 8, 0xFFFFFFF0),
      spec(ImageKind::image2d, 10, 1, 1, 8),  // one row: the pitch is never used
  };
  for (const ImageSpec& s : ok) {
    Image im;
    std::string error;
    EXPECT_TRUE(im.create(s, testlib::constants(), &error)) << error;
  }
}

TEST(Host, FillsTheDescriptorOfEachKind) {
  // max_coord is the side minus one and size the side as a float, with unused lanes at 0 and 1.0.
  // Layers always go to lane z, so six texels by nine 1D layers give max_coord {5, 0, 8, 0} and
  // leave lane y unused. A tight slice pitch is row pitch times height: 96 x 5 = 480.
  const struct {
    ImageSpec spec;
    int32_t max_coord[4];
    float size[4];
    int64_t row_pitch, slice_pitch;
  } cases[] = {
      {spec(ImageKind::image1d, 7), {6, 0, 0, 0}, {7, 1, 1, 1}, 56, 56},
      {spec(ImageKind::image2d, 10, 5), {9, 4, 0, 0}, {10, 5, 1, 1}, 80, 400},
      {spec(ImageKind::image2d, 10, 5, 1, 96), {9, 4, 0, 0}, {10, 5, 1, 1}, 96, 480},
      // 2D images do not use the slice pitch; one that would not fit is 0.
      {spec(ImageKind::image2d, 2, 2, 1, 0xFFFFFFF8), {1, 1, 0, 0}, {2, 2, 1, 1}, 0xFFFFFFF8, 0},
      {spec(ImageKind::image3d, 3, 4, 5), {2, 3, 4, 0}, {3, 4, 5, 1}, 24, 96},
      {spec(ImageKind::image3d, 3, 4, 5, 32, 200), {2, 3, 4, 0}, {3, 4, 5, 1}, 32, 200},
      {spec(ImageKind::array1d, 6, 1, 9), {5, 0, 8, 0}, {6, 1, 9, 1}, 48, 48},
      {spec(ImageKind::array2d, 2, 3, 4), {1, 2, 3, 0}, {2, 3, 4, 1}, 16, 48},
  };
  for (const auto& c : cases) {
    Image im;
    std::string error;
    ASSERT_TRUE(im.create(c.spec, testlib::constants(), &error)) << error;
    const img::ImageDescriptor& d = *im.descriptor();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(d.max_coord[k], c.max_coord[k]) << "lane " << k;
      EXPECT_EQ(d.size[k], c.size[k]) << "lane " << k;
    }
    EXPECT_EQ(d.row_pitch, c.row_pitch);
    EXPECT_EQ(d.slice_pitch, c.slice_pitch);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&d) % 16, 0u);
    EXPECT_EQ(d.read_constants, testlib::constants().read_origin());
    EXPECT_EQ(d.write_constants, testlib::constants().write_origin());
    // The last texel byte ends a page (the guard page follows).
    EXPECT_EQ((reinterpret_cast<uintptr_t>(d.texels) + im.extent()) % size_t(getpagesize()), 0u);
    // What create() fills in must pass the same check that the hand-broken records below fail, so
    // a rule added to one has to hold in the other.
    EXPECT_TRUE(host::check_descriptor(d, c.spec.kind, &error)) << error;
  }
}

TEST(Host, CheckDescriptorRefusesHandBrokenDescriptors) {
  Image im2, im3;
  std::string error;
  ASSERT_TRUE(im2.create(spec(ImageKind::image2d, 10, 5), testlib::constants(), &error)) << error;
  ASSERT_TRUE(im3.create(spec(ImageKind::image3d, 10, 5, 3), testlib::constants(), &error)) << error;
  using D = img::ImageDescriptor;
  const ImageKind k2 = ImageKind::image2d, k3 = ImageKind::image3d;
  // Each change is built so that the named rule is the one reported. Setting max_coord.x to -1
  // together with size 0.0 keeps size = max_coord + 1, which leaves only the sign to refuse.
  // 5.0000005f is the next float above 5, so the size comparison has to be exact, and NaN must
  // fail it too. The shifts by 16 and 0x50 keep the constants 16-byte aligned, so they reach the
  // overlap check instead of the alignment check.
  const struct {
    ImageKind kind;
    const char* message;
    void (*breaks)(D&);
  } cases[] = {
      {k2, "size.x is not max_coord.x + 1", [](D& d) { d.size[0] = 9.0f; }},
      {k2, "size.y is not max_coord.y + 1", [](D& d) { d.size[1] = 5.0000005f; }},
      {k2, "size.y is not max_coord.y + 1", [](D& d) { d.size[1] = testlib::kNaN; }},
      {k2, "max_coord.x is negative", [](D& d) { d.max_coord[0] = -1, d.size[0] = 0.0f; }},
      {k2, "side x exceeds 2^23", [](D& d) { d.max_coord[0] = 1 << 23, d.size[0] = 8388609.0f; }},
      {k2, "unused lane z must hold max_coord 0 and size 1.0", [](D& d) { d.size[2] = 0.0f; }},
      {k2, "unused lane w must hold max_coord 0 and size 1.0",
       [](D& d) { d.max_coord[3] = 1, d.size[3] = 2.0f; }},
      {k2, "the read constants are missing or not 16-byte aligned",
       [](D& d) { d.read_constants += 8; }},
      {k2, "the write constants are missing or not 16-byte aligned",
       [](D& d) { d.write_constants += 4; }},
      {k2, "the read constants are missing or not 16-byte aligned",
       [](D& d) { d.read_constants = nullptr; }},
      {k2, "the read and write constants share one address",
       [](D& d) { d.write_constants = d.read_constants; }},
      // Records that overlap: an entry of one at an entry of the other.
      {k2, "the read constant round_limit and the write constant channel_mask share one address",
       [](D& d) { d.write_constants = d.read_constants + 16; }},
      {k2, "the read constant scale and the write constant write_lower_clamp share one address",
       [](D& d) { d.write_constants = d.read_constants - 0x50; }},
      {k2, "the image descriptor has no texels", [](D& d) { d.texels = nullptr; }},
      {k2, "row pitch 4294967296 lies outside [0, 2^32)",
       [](D& d) { d.row_pitch = int64_t(1) << 32; }},
      {k2, "slice pitch -1 lies outside [0, 2^32)", [](D& d) { d.slice_pitch = -1; }},
      // Pitches that do not hold a row or a slice.
      {k2, "row pitch 72 is smaller than a row of 80 bytes", [](D& d) { d.row_pitch = 72; }},
      {k3, "row pitch 8 is smaller than a row of 80 bytes", [](D& d) { d.row_pitch = 8; }},
      {k3, "row pitch 0 is smaller than a row of 80 bytes", [](D& d) { d.row_pitch = 0; }},
      {k3, "slice pitch 399 is smaller than a slice of 400 bytes", [](D& d) { d.slice_pitch = 399; }},
      {k3, "slice pitch 0 is smaller than a slice of 400 bytes", [](D& d) { d.slice_pitch = 0; }},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh copy that is first shown to pass, so the refusal comes from
    // the one change. The copy needs its own alignas(16) because the check also tests the address
    // of the record.
    alignas(16) D d = *(c.kind == k2 ? im2 : im3).descriptor();
    ASSERT_TRUE(host::check_descriptor(d, c.kind, &error)) << error;
    c.breaks(d);
    error.clear();
    EXPECT_FALSE(host::check_descriptor(d, c.kind, &error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
  // The same descriptors read as a 1D image or a 1D image array have a used
  // lane y.
  EXPECT_FALSE(host::check_descriptor(*im2.descriptor(), ImageKind::image1d, &error));
  EXPECT_EQ(error, "unused lane y must hold max_coord 0 and size 1.0");
  EXPECT_FALSE(host::check_descriptor(*im3.descriptor(), ImageKind::array1d, &error));
  EXPECT_EQ(error, "unused lane y must hold max_coord 0 and size 1.0");
  // Pitches that only unused rows or slices would need: one row, one slice.
  for (ImageKind kind : {ImageKind::image2d, ImageKind::image3d, ImageKind::array2d}) {
    Image one;
    ASSERT_TRUE(one.create(spec(kind, 10, 1), testlib::constants(), &error)) << error;
    alignas(16) D d = *one.descriptor();
    // Pitch 0 is refused above for the 3D image of five rows and three slices, but with one row
    // and one slice no address depends on a pitch.
    d.row_pitch = 0, d.slice_pitch = 0;
    EXPECT_TRUE(host::check_descriptor(d, kind, &error)) << error;
  }
}

// A runtime fills descriptors in its own memory: the address is tested
// before anything reads the record (a byte buffer, no misaligned object).
TEST(Host, CheckDescriptorTestsTheRecordAddress) {
  Image im;
  std::string error;
  ASSERT_TRUE(im.create(spec(ImageKind::image2d, 10, 5), testlib::constants(), &error)) << error;
  // The 16 extra bytes let the record start at offsets 0, 4, 8, 12 and 16 without leaving the
  // buffer; only 0 and 16 are aligned and accepted.
  alignas(16) unsigned char buffer[16 + img::kDescriptorBytes];
  for (size_t at = 0; at <= 16; at += 4) {
    memset(buffer, 0xEE, sizeof buffer);
    memcpy(buffer + at, im.descriptor(), img::kDescriptorBytes);
    error.clear();
    // Passing const void* hands over a plain address, so no reference to a misaligned descriptor
    // is formed before the check has looked at it.
    const bool ok = host::check_descriptor(static_cast<const void*>(buffer + at), ImageKind::image2d,
                                           &error);
    EXPECT_EQ(ok, at % 16 == 0) << at << ": " << error;
    if (at % 16) {
      char where[32];
      snprintf(where, sizeof where, "%#llx", (unsigned long long)(uintptr_t)(buffer + at));
      EXPECT_EQ(error, std::string("the image descriptor at ") + where + " is not 16-byte aligned");
    }
  }
  EXPECT_FALSE(host::check_descriptor(static_cast<const void*>(nullptr), ImageKind::image2d, &error));
  EXPECT_EQ(error, "there is no image descriptor");
}

TEST(Host, SamplerIndexFromWords) {
  // The index is the mode number plus 8 for normalized coordinates plus 16 for linear filtering.
  // Mode numbers run from clamp_none = 0 to clamp_mirrored_repeat = 4, so clamp_edge, normalized
  // and linear give 2 + 8 + 16 = 26. Words must match exactly, including their case.
  const struct {
    const char* address;
    bool normalized;
    const char* filter;
    int index;  // -1: refused
    const char* message;
  } cases[] = {
      {"clamp_none", false, "nearest", 0, ""},
      {"clamp", false, "nearest", 1, ""},
      {"clamp_edge", true, "linear", 26, ""},
      {"clamp_repeat", true, "nearest", 11, ""},
      {"clamp_mirrored_repeat", true, "linear", 28, ""},
      {"repeat", true, "nearest", -1, "unknown address mode 'repeat'"},
      {"CLAMP", false, "nearest", -1, "unknown address mode 'CLAMP'"},
      {"", false, "nearest", -1, "unknown address mode ''"},
      {"clamp", false, "bilinear", -1, "unknown filter mode 'bilinear'"},
      {"clamp", false, "anisotropic", -1, "unknown filter mode 'anisotropic'"},
  };
  for (const auto& c : cases) {
    // 999 is no valid index, so finding it unchanged after a refusal shows that nothing was
    // written to the output.
    unsigned index = 999;
    std::string error;
    const bool ok = host::sampler_index(c.address, c.normalized, c.filter, &index, &error);
    if (c.index < 0) {
      EXPECT_FALSE(ok) << c.message;
      EXPECT_EQ(error, c.message);
      EXPECT_EQ(index, 999u) << "index written on failure";
    } else {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(index, unsigned(c.index)) << c.address << " " << c.filter;
    }
  }
}

// Reads the lane as bits, so the comparison tells apart values that compare equal as floats, such
// as 0.0 and -0.0. offset is in bytes from the record's origin and may be negative or positive;
// the copy needs no alignment.
uint32_t lane_bits(const unsigned char* origin, int offset, int lane) {
  uint32_t v;
  memcpy(&v, origin + offset + 4 * lane, 4);
  return v;
}
// Halves step by 2 bytes, so eight of them fill the same 16 bytes as four lanes of lane_bits.
uint16_t half_bits(const unsigned char* origin, int offset, int lane) {
  uint16_t v;
  memcpy(&v, origin + offset + 2 * lane, 2);
  return v;
}

TEST(Host, ConstantRecordsHoldTheFormatValues) {
  for (bool bias : {true, false}) {
    host::Constants c(bias);
    const unsigned char* r = c.read_origin();
    const unsigned char* w = c.write_origin();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 16, 0u);
    EXPECT_NE(r, w);
    // The words are the IEEE single-precision bits of each value, and all four lanes must repeat
    // them because the records are read as whole vectors. Of these entries only uint_bias32
    // depends on the constructor argument: 32768 with the bias, 0 without it.
    const struct {
      const unsigned char* origin;
      int offset;
      uint32_t bits;
      const char* name;
    } entries[] = {
        {r, img::rc::scale, 0x38000100, "scale"},
        {r, img::rc::half_texel, 0x3F000000, "half_texel"},
        {r, img::rc::lower_clamp, 0xBF800000, "lower_clamp"},
        {r, img::rc::unit, 0x3F800000, "unit"},
        {r, img::rc::round_limit, 0x4B000000, "round_limit"},
        {r, img::rc::lane_step, 0x40800000, "lane_step"},
        {w, img::wc::write_scale, 0x46FFFE00, "write_scale"},
        {w, img::wc::write_upper_clamp, 0x3F800000, "write_upper_clamp"},
        {w, img::wc::write_lower_clamp, 0xBF800000, "write_lower_clamp"},
        {w, img::wc::channel_mask, 0x0000FFFF, "channel_mask"},
        {w, img::wc::uint_bias32, bias ? 32768u : 0u, "uint_bias32"},
        {w, img::wc::abs_mask, 0x7FFFFFFF, "abs_mask"},
    };
    for (const auto& e : entries)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lane_bits(e.origin, e.offset, k), e.bits) << e.name << " lane " << k;
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(lane_bits(r, img::rc::lane_index, k), uint32_t(k)) << "lane_index";
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(half_bits(r, img::rc::raw_lower_clamp, k), 0x8001) << "raw_lower_clamp";
      EXPECT_EQ(half_bits(w, img::wc::uint_bias16, k), bias ? 0x8000 : 0) << "uint_bias16";
    }
    // The relations the entry points rely on.
    float scale, lower;
    memcpy(&scale, r + img::rc::scale, 4);
    memcpy(&lower, r + img::rc::lower_clamp, 4);
    // 0x8001 read as a signed 16-bit number is -32767, and its product with scale must round to
    // exactly -1.0. scale is 2^-15 x (1 + 2^-15), so the exact product is -(1 - 2^-30), which
    // rounds to -1.0. The volatile load makes the multiplication happen at run time instead of
    // being folded.
    volatile float raw = -32767.0f;
    EXPECT_EQ(raw * scale, lower) << "raw_lower_clamp x scale = lower_clamp";
  }
  host::Constants c;
  // 2147483648.0f is 2^31, whose bits are 0x4F000000; the setter has to replace all four lanes,
  // not just the first.
  c.set_round_limit(2147483648.0f);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(lane_bits(c.read_origin(), img::rc::round_limit, k), 0x4F000000u);
}

TEST(Host, BuildSelection) {
  const host::Build best = host::best_build();
  EXPECT_TRUE(host::cpu_supports(best));
  for (host::Build b : host::kBuilds) {
    // Relies on the Build values being ordered by capability. A build above the best one must be
    // unsupported; nothing is claimed here about the builds below it, except that SSE3 must run,
    // which is checked after the loop.
    if (int(b) > int(best)) {
      EXPECT_FALSE(host::cpu_supports(b)) << host::build_name(b);
    }
  }
  EXPECT_TRUE(host::cpu_supports(host::Build::SSE3));

  for (const char* word : {"SSE3", "SSE41", "AVX10"}) {
    host::Build b;
    ASSERT_TRUE(host::parse_build(word, &b)) << word;
    EXPECT_STREQ(host::build_name(b), word);
  }
  for (const char* word : {"sse3", "SSE4", "AVX2", "", "AVX10 "}) {
    // The preset value shows whether a refused word still wrote to the output. Matching is exact:
    // lower case, the empty word and a trailing space are all refused.
    host::Build b = host::Build::SSE41;
    EXPECT_FALSE(host::parse_build(word, &b)) << word;
    EXPECT_EQ(b, host::Build::SSE41);
  }

  // A Library of its own, so the one shared through testlib stays loaded and the calls below meet
  // the state before any load.
  host::Library unloaded;
  host::Tables t;
  std::string error;
  EXPECT_FALSE(unloaded.tables(best, &t, &error));
  EXPECT_EQ(error, "the library is not loaded");
  EXPECT_FALSE(unloaded.load(&error, "/nonexistent/libsnorm16img.so"));
  EXPECT_NE(error.find("cannot load /nonexistent/libsnorm16img.so"), std::string::npos) << error;
}

class HostPerBuild : public testlib::PerBuild {};

// Forcing a build gives exactly that build's two tables.
TEST_P(HostPerBuild, ForcedBuildGivesItsTwoTables) {
  const host::Build b = GetParam();
  if (!host::cpu_supports(b)) GTEST_SKIP() << "this machine cannot run the build";
  host::Library& lib = testlib::library();
  host::Tables t;
  std::string error;
  ASSERT_TRUE(lib.tables(b, &t, &error)) << error;
  EXPECT_EQ(t.build, b);
  // The build's name is also the suffix of the exported symbols, so SSE41 is looked up as
  // __FunctionTable_SSE41. Looking up both symbols through the library's own handle catches
  // swapped tables as well as tables of another build.
  const std::string suffix = host::build_name(b);
  EXPECT_EQ(reinterpret_cast<const void*>(t.plain),
            dlsym(lib.handle(), ("__FunctionTable_" + suffix).c_str()));
  EXPECT_EQ(reinterpret_cast<const void*>(t.transposed),
            dlsym(lib.handle(), ("__FunctionTableTransposed_" + suffix).c_str()));
}

IMG_INSTANTIATE_PER_BUILD(HostPerBuild);

TEST(Host, SecondLoadFromAnotherPathIsRefused) {
  host::Library lib;
  std::string error;
  ASSERT_TRUE(lib.load(&error)) << error;
  // Handle and path are saved before the refused load, to show that it neither replaces nor
  // unloads the library; tables() must still work afterwards.
  void* const handle = lib.handle();
  const std::string path = lib.path();
  EXPECT_TRUE(lib.load(&error, path.c_str())) << "the same path again";
  EXPECT_TRUE(lib.load(&error)) << "the default path again";
  EXPECT_FALSE(lib.load(&error, "/elsewhere/libsnorm16img.so"));
  EXPECT_EQ(error, "the library is already loaded from " + path +
                       "; cannot load /elsewhere/libsnorm16img.so in its place");
  EXPECT_EQ(lib.handle(), handle);
  EXPECT_EQ(lib.path(), path);
  host::Tables t;
  EXPECT_TRUE(lib.tables(host::best_build(), &t, &error)) << error;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature. The feature
// test sits in a nested #if because a preprocessor without __has_feature could not parse it on the
// same line as the defined() test.
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

// Runs fn in a child process whose address space is capped at its present
// size plus `room` bytes; fn's return value is the child's exit status (0:
// every check held), -1 when the child died.
int in_capped_child(int (*fn)(), size_t room) {
  // The child inherits unwritten stdio buffers, so they are flushed before the fork to keep
  // pending output from appearing twice. For the same reason the child leaves through _exit, which
  // runs no exit handlers of the test program.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    size_t pages = 0;
    // The first number in statm is the total size of the address space in pages, which is the
    // quantity RLIMIT_AS limits in bytes. If it cannot be read or the cap cannot be set, the child
    // exits with 100, a status the functions run here do not use themselves.
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%zu", &pages) != 1) pages = 0;
      fclose(f);
    }
    const rlimit cap = {pages * size_t(getpagesize()) + room, RLIM_INFINITY};
    if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(100);
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit status keeps only 8 bits, so fn must return values from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A re-creation the address space cannot hold (2^23 x 8192 texels, 512 GiB
// of address space) is refused and leaves the 4 x 4 image as it was.
int recreate_beyond_the_cap() {
  std::string error;
  Image im;
  if (!im.create(spec(ImageKind::image2d, 4, 4), testlib::constants(), &error)) return 1;
  const int16_t rgba[4] = {7, -7, 32767, -32768};
  im.set_texel(3, 3, 0, rgba);
  const img::ImageDescriptor before = *im.descriptor();
  if (im.create(spec(ImageKind::image2d, int64_t(1) << 23, 8192), testlib::constants(), &error))
    return 2;
  // Compares only the start of the message; searching backwards from position 0 can match nowhere
  // else.
  if (error.rfind("cannot map ", 0) != 0) return 3;
  if (memcmp(&before, im.descriptor(), img::kDescriptorBytes) != 0) return 4;
  if (im.spec().width != 4 || im.extent() != 4 * 4 * 8) return 5;
  int16_t back[4];
  im.get_texel(3, 3, 0, back);
  if (memcmp(back, rgba, 8) != 0) return 6;
  return 0;
}

TEST(Host, FailedMappingKeepsTheImage) {
  // Called before the fork, so the constants are already set up when the child's address space is
  // capped. The 64 MiB of room is enough for the small image but nowhere near the 512 GiB one.
  testlib::constants();
  EXPECT_EQ(in_capped_child(recreate_beyond_the_cap, size_t(64) << 20), 0);
}

// Constants whose block cannot be allocated: no write through the failed
// allocation, ok() reports it and images refuse the absent records.
int constants_without_memory() {
  // Use up the heap the cap leaves, in blocks that chain through themselves.
  void* chain = nullptr;
  // Each block stores the address of the previous one in its first bytes, so the list needs no
  // memory beyond the blocks themselves. The loop ends when malloc returns null, which the cap
  // guarantees will happen.
  while (void* p = malloc(64)) {
    memcpy(p, &chain, sizeof chain);
    chain = p;
  }
  // The nothrow form turns a failed allocation of the object into a null pointer instead of an
  // exception. The failure under test is the other one, where the object exists but its records
  // could not be allocated.
  host::Constants* c = new (std::nothrow) host::Constants(true);
  void* spare = nullptr;
  if (!c) {  // the heap ran out before the object: give back one block for it
    spare = chain;
    // The link is read out before the block is freed, since its contents are gone afterwards. One
    // 64-byte block goes back, meant for the object alone.
    memcpy(&chain, chain, sizeof chain);
    free(spare);
    c = new (std::nothrow) host::Constants(true);
    if (!c) return 11;
  }
  const bool absent = c->read_origin() == nullptr && c->write_origin() == nullptr;
  // Must run while the records are absent and do nothing: a write through the null origin would
  // kill the child, and the parent would see -1.
  c->set_round_limit(1.0f);
  // The outcome is held in absent until the heap is usable again, because the std::string messages
  // below may need to allocate.
  while (chain) {  // room for the messages
    void* next;
    memcpy(&next, chain, sizeof next);
    free(chain);
    chain = next;
  }
  if (!absent) return 12;
  std::string error;
  if (c->ok(&error)) return 13;
  if (error != "cannot allocate the constant records (1024 bytes)") return 14;
  Image im;
  if (im.create(spec(ImageKind::image2d, 4, 4), *c, &error)) return 15;
  if (error != "cannot allocate the constant records (1024 bytes)") return 16;
  delete c;
  return 0;
}

TEST(Host, ConstantsReportAFailedAllocation) {
  if (kSanitizedAllocator) GTEST_SKIP() << "the sanitizer's allocator aborts instead of failing";
  // With no room added the heap cannot grow past the address space already mapped, so the malloc
  // loop soon runs dry. Only the child is exhausted; the parent's constants are checked
  // afterwards.
  EXPECT_EQ(in_capped_child(constants_without_memory, 0), 0);
  std::string error;
  EXPECT_TRUE(testlib::constants().ok(&error)) << error;
}

// Runs fn in a child process; true when the child dies of a memory fault.
bool faults(void (*fn)(const unsigned char*), const unsigned char* p) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGSEGV, SIG_DFL);  // no sanitizer report, just the signal
    signal(SIGBUS, SIG_DFL);
    fn(p);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS);
}
// The volatile access forces the load to take place although its value is discarded; without it
// the read could be dropped and no fault would occur.
void read_byte(const unsigned char* p) { (void)*static_cast<const volatile unsigned char*>(p); }

TEST(Host, GuardPagesAroundImages) {
  for (ImageSpec::Guard guard : {ImageSpec::Guard::after, ImageSpec::Guard::before}) {
    for (ImageKind kind : {ImageKind::image2d, ImageKind::image3d}) {
      ImageSpec s = spec(kind, 5, 3, kind == ImageKind::image3d ? 2 : 1);
      s.guard = guard;
      Image im;
      std::string error;
      ASSERT_TRUE(im.create(s, testlib::constants(), &error)) << error;
      const unsigned char* first = im.descriptor()->texels;
      const unsigned char* end = first + im.extent();
      EXPECT_FALSE(faults(read_byte, first));
      EXPECT_FALSE(faults(read_byte, end - 1));
      // Only the guarded side is tested. The images take 120 and 240 bytes, less than a page, so
      // the byte beyond the other end shares a page with the image and can be read.
      if (guard == ImageSpec::Guard::after)
        EXPECT_TRUE(faults(read_byte, end)) << "a read just past the image";
      else
        EXPECT_TRUE(faults(read_byte, first - 1)) << "a read just before the image";
      // Protection covers the texels themselves, so even the first byte faults until
      // protect(false) makes it readable again.
      im.protect(true);
      EXPECT_TRUE(faults(read_byte, first)) << "a protected image";
      im.protect(false);
      EXPECT_FALSE(faults(read_byte, first));
    }
  }
}

}  // namespace
