// Stand-in for the host runtime: loads the library, picks a build, allocates
// images, fills the descriptor and both constant records, and computes
// sampler indices and table slots. It refuses anything that breaks the
// library's rules with a message naming the problem.
//
// Floating-point environment: call every entry point with the default one,
// MXCSR 0x1F80 on x86-64 (round to nearest with ties to even, every exception
// masked, neither flush-to-zero nor denormals-are-zero). The library never
// reads or changes MXCSR. Writes round colours in the current rounding mode,
// and so does some of the SSE3 build's coordinate rounding, so another mode
// changes stored channels and sampled texels and makes the builds disagree.
// The reads compute on NaN, infinite and inexact values as ordinary data:
// with the inexact exception unmasked most reads trap (SIGFPE), and with the
// invalid one unmasked, reads of NaN coordinates or of coordinates beyond the
// 32-bit integer range may.
// Flush-to-zero and denormals-are-zero change bilinear results for tiny
// weights.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "frame/records.h"
#include "frame/settings.h"
#include "frame/slots.h"

namespace host {

using img::ImageDescriptor;

enum class Build { SSE3 = 0, SSE41 = 1, AVX10 = 2 };
constexpr Build kBuilds[] = {Build::SSE3, Build::SSE41, Build::AVX10};
const char* build_name(Build b);
// Parses "SSE3", "SSE41" or "AVX10"; false for anything else.
bool parse_build(const std::string& word, Build* out);
// Whether this processor and operating system can run the build.
bool cpu_supports(Build b);
// The fastest build this machine can run.
Build best_build();

using Slot = void (*)();

struct Tables {
  Build build;
  const Slot* plain;       // kPlainSlots slots
  const Slot* transposed;  // kTransposedSlots slots
};
constexpr unsigned kPlainSlots = img::plain_slot::count;
constexpr unsigned kTransposedSlots = img::transposed_slot::count;

// The loaded shared library.
class Library {
 public:
  Library() = default;
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads the library at path (the one built beside this host by default).
  // Loading it again from the same path does nothing and succeeds; a second
  // load from another path is refused and keeps the library already loaded.
  bool load(std::string* error, const char* path = nullptr);
  // Resolves the two tables of a build; refuses one this machine cannot run
  // unless allow_unsupported is set.
  bool tables(Build b, Tables* out, std::string* error, bool allow_unsupported = false) const;
  void* handle() const { return handle_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// The two constant records, in one aligned block.
class Constants {
 public:
  // uint_bias selects the uint_bias32 / uint_bias16 pair: true gives
  // 32768 / 0x8000, false gives 0 / 0. If the block cannot be allocated the
  // records are absent (null origins): ok() says so, and Image::create
  // refuses them.
  explicit Constants(bool uint_bias = true);
  ~Constants();
  Constants(const Constants&) = delete;
  Constants& operator=(const Constants&) = delete;
  const unsigned char* read_origin() const { return read_origin_; }
  const unsigned char* write_origin() const { return write_origin_; }
  unsigned char* mutable_read_origin() { return read_origin_; }
  unsigned char* mutable_write_origin() { return write_origin_; }
  // Whether both records exist; false with the reason in *error otherwise.
  bool ok(std::string* error = nullptr) const;
  void set_round_limit(float v);  // no effect on absent records

 private:
  unsigned char* block_ = nullptr;
  unsigned char* read_origin_ = nullptr;
  unsigned char* write_origin_ = nullptr;
};

enum class ImageKind { image1d, image2d, image3d, array1d, array2d };

struct ImageSpec {
  ImageKind kind = ImageKind::image2d;
  int64_t width = 1;
  int64_t height = 1;  // rows (2D, 3D, 2D arrays); 1 otherwise
  int64_t depth = 1;   // slices (3D) or layers (arrays); 1 otherwise
  int64_t row_pitch = 0;    // 0: tight
  int64_t slice_pitch = 0;  // 0: tight
  // Where inaccessible pages sit: after the last texel byte, or before the
  // first one.
  enum class Guard { after, before } guard = Guard::after;
};

// An image in its own pages with an inaccessible page on each side; the
// texels sit against one of the two guard pages.
class Image {
 public:
  Image() = default;
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Maps the image and fills its descriptor. A refusal (a spec that breaks
  // the rules, absent constants, memory that cannot be mapped) keeps the
  // image held before, if any, unchanged.
  bool create(const ImageSpec& spec, const Constants& constants, std::string* error);

  const ImageDescriptor* descriptor() const { return &descriptor_; }
  ImageDescriptor* mutable_descriptor() { return &descriptor_; }
  const ImageSpec& spec() const { return spec_; }
  unsigned char* texel(int64_t x, int64_t y = 0, int64_t z = 0) const;
  void set_texel(int64_t x, int64_t y, int64_t z, const int16_t rgba[4]) const;
  void get_texel(int64_t x, int64_t y, int64_t z, int16_t rgba[4]) const;
  // Bytes from the first to one past the last texel byte.
  size_t extent() const { return extent_; }
  // Makes the image memory inaccessible (true) or accessible again.
  void protect(bool inaccessible) const;

 private:
  void release();
  ImageSpec spec_;
  alignas(16) ImageDescriptor descriptor_{};
  unsigned char* mapping_ = nullptr;
  size_t mapping_bytes_ = 0;
  unsigned char* pages_ = nullptr;  // accessible pages
  size_t pages_bytes_ = 0;
  size_t extent_ = 0;
};

// Checks a descriptor against the library's rules for an image kind: its
// address, sides, pitches (rows and slices that fit them) and constant
// records. A runtime that fills descriptors in its own memory passes the
// record's address, which is tested as a number; the reference form is for
// descriptor objects (which C++ already takes to be aligned, so compilers
// may drop that test there). Reads bytes 0-71 only.
bool check_descriptor(const void* descriptor, ImageKind kind, std::string* error);
bool check_descriptor(const ImageDescriptor& d, ImageKind kind, std::string* error);

// Sampler index from the system's words: address "clamp_none", "clamp",
// "clamp_edge", "clamp_repeat", "clamp_mirrored_repeat"; filter "nearest" or
// "linear".
bool sampler_index(const std::string& address, bool normalized, const std::string& filter,
                   unsigned* index, std::string* error);

// First slots of the sub-tables and the single slots (frame/slots.h):
// slot::X in FunctionTable, tslot::X in FunctionTableTransposed.
namespace slot = img::plain_slot;
namespace tslot = img::transposed_slot;

}  // namespace host
