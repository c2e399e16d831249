// The host layer: what it refuses (with a message naming the problem), the
// records it fills, how it picks a build, and the guard pages around images.
#include <dlfcn.h>
#include <math.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/host.h"
#include "tests/support/library.h"

namespace {

using host::Image;
using host::ImageKind;
using host::ImageSpec;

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

bool empty(const Image& im) {
  const img::ImageDescriptor& d = *im.descriptor();
  return im.extent() == 0 && d.texels == nullptr && d.read_constants == nullptr &&
         d.max_coord[0] == 0 && d.size[0] == 0.0f;
}

TEST(Host, RefusesBadImagesNamingTheProblem) {
  const int64_t big = (int64_t(1) << 23) + 1;
  const int64_t p32 = int64_t(1) << 32;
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
    EXPECT_TRUE(host::check_descriptor(d, c.spec.kind, &error)) << error;
  }
}

TEST(Host, CheckDescriptorRefusesHandBrokenDescriptors) {
  Image im;
  std::string error;
  ASSERT_TRUE(im.create(spec(ImageKind::image2d, 10, 5), testlib::constants(), &error)) << error;
  const struct {
    const char* message;
    void (*breaks)(img::ImageDescriptor&);
  } cases[] = {
      {"size.x is not max_coord.x + 1", [](img::ImageDescriptor& d) { d.size[0] = 9.0f; }},
      {"size.y is not max_coord.y + 1", [](img::ImageDescriptor& d) { d.size[1] = 5.0000005f; }},
      {"size.y is not max_coord.y + 1", [](img::ImageDescriptor& d) { d.size[1] = NAN; }},
      {"max_coord.x is negative",
       [](img::ImageDescriptor& d) { d.max_coord[0] = -1, d.size[0] = 0.0f; }},
      {"side x exceeds 2^23",
       [](img::ImageDescriptor& d) { d.max_coord[0] = 1 << 23, d.size[0] = 8388609.0f; }},
      {"unused lane z must hold max_coord 0 and size 1.0",
       [](img::ImageDescriptor& d) { d.size[2] = 0.0f; }},
      {"unused lane w must hold max_coord 0 and size 1.0",
       [](img::ImageDescriptor& d) { d.max_coord[3] = 1, d.size[3] = 2.0f; }},
      {"the read constants are missing or not 16-byte aligned",
       [](img::ImageDescriptor& d) { d.read_constants += 8; }},
      {"the write constants are missing or not 16-byte aligned",
       [](img::ImageDescriptor& d) { d.write_constants += 4; }},
      {"the read constants are missing or not 16-byte aligned",
       [](img::ImageDescriptor& d) { d.read_constants = nullptr; }},
      {"the read and write constants share one address",
       [](img::ImageDescriptor& d) { d.write_constants = d.read_constants; }},
      {"the image descriptor has no texels", [](img::ImageDescriptor& d) { d.texels = nullptr; }},
      {"row pitch 4294967296 lies outside [0, 2^32)",
       [](img::ImageDescriptor& d) { d.row_pitch = int64_t(1) << 32; }},
      {"slice pitch -1 lies outside [0, 2^32)",
       [](img::ImageDescriptor& d) { d.slice_pitch = -1; }},
  };
  for (const auto& c : cases) {
    alignas(16) img::ImageDescriptor d = *im.descriptor();
    ASSERT_TRUE(host::check_descriptor(d, ImageKind::image2d, &error)) << error;
    c.breaks(d);
    error.clear();
    EXPECT_FALSE(host::check_descriptor(d, ImageKind::image2d, &error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
  // The same descriptor read as a 1D image has a used lane y.
  EXPECT_FALSE(host::check_descriptor(*im.descriptor(), ImageKind::image1d, &error));
  EXPECT_EQ(error, "unused lane y must hold max_coord 0 and size 1.0");
}

TEST(Host, SamplerIndexFromWords) {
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

uint32_t lane_bits(const unsigned char* origin, int offset, int lane) {
  uint32_t v;
  memcpy(&v, origin + offset + 4 * lane, 4);
  return v;
}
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
    volatile float raw = -32767.0f;
    EXPECT_EQ(raw * scale, lower) << "raw_lower_clamp x scale = lower_clamp";
  }
  host::Constants c;
  c.set_round_limit(2147483648.0f);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(lane_bits(c.read_origin(), img::rc::round_limit, k), 0x4F000000u);
}

TEST(Host, BuildSelection) {
  const host::Build best = host::best_build();
  EXPECT_TRUE(host::cpu_supports(best));
  for (host::Build b : host::kBuilds) {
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
    host::Build b = host::Build::SSE41;
    EXPECT_FALSE(host::parse_build(word, &b)) << word;
    EXPECT_EQ(b, host::Build::SSE41);
  }

  // Forcing a build gives exactly that build's two tables.
  host::Library& lib = testlib::library();
  for (host::Build b : host::kBuilds) {
    if (!host::cpu_supports(b)) continue;
    host::Tables t;
    std::string error;
    ASSERT_TRUE(lib.tables(b, &t, &error)) << error;
    EXPECT_EQ(t.build, b);
    const std::string suffix = host::build_name(b);
    EXPECT_EQ(reinterpret_cast<const void*>(t.plain),
              dlsym(lib.handle(), ("__FunctionTable_" + suffix).c_str()));
    EXPECT_EQ(reinterpret_cast<const void*>(t.transposed),
              dlsym(lib.handle(), ("__FunctionTableTransposed_" + suffix).c_str()));
  }
  host::Library unloaded;
  host::Tables t;
  std::string error;
  EXPECT_FALSE(unloaded.tables(best, &t, &error));
  EXPECT_EQ(error, "the library is not loaded");
  EXPECT_FALSE(unloaded.load(&error, "/nonexistent/libsnorm16img.so"));
  EXPECT_NE(error.find("cannot load /nonexistent/libsnorm16img.so"), std::string::npos) << error;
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
      if (guard == ImageSpec::Guard::after)
        EXPECT_TRUE(faults(read_byte, end)) << "a read just past the image";
      else
        EXPECT_TRUE(faults(read_byte, first - 1)) << "a read just before the image";
      im.protect(true);
      EXPECT_TRUE(faults(read_byte, first)) << "a protected image";
      im.protect(false);
      EXPECT_FALSE(faults(read_byte, first));
    }
  }
}

}  // namespace
