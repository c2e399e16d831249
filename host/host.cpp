/*
 * Opens a shared library of per-processor function tables and sets up the images and constant
 * records that go with it. A caller loads a Library, asks it for the two slot tables of a build,
 * makes a Constants and hands that to Image::create, which maps guarded pages and fills a
 * descriptor. The descriptor stores plain pointers to the texels and to both constant records, so
 * the Constants must outlive any use of the images made from it. Image::create puts its own
 * descriptor through check_descriptor, the test that callers can also run on descriptors filled
 * elsewhere. Failures come back as false, with the reason written through an error pointer that
 * may be null.
 */
#include "host/host.h"

#include <cpuid.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef IMG_LIBRARY_PATH
#define IMG_LIBRARY_PATH "libsnorm16img.so"
#endif

namespace host {

namespace {

// Floats hold every integer up to 2^24 exactly, so a side within this limit converts to float
// without rounding and check_fields() can compare sizes with !=.
constexpr int64_t kMaxSide = int64_t(1) << 23;
// Exclusive bound. With sides of at most 2^23, a side times a pitch stays below 2^55, so the
// int64_t products in this code cannot overflow.
constexpr int64_t kPitchLimit = int64_t(1) << 32;
// The most bytes from the first to one past the last texel byte the host
// maps for one image.
constexpr int64_t kMaxExtent = int64_t(1) << 40;

// Returns false in every case, so a caller can report and leave with one return statement.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// xgetbv faults unless the operating system has enabled it, which the OSXSAVE bit reports.
// cpu_supports() therefore tests osxsave earlier in its && chain, and that order must stay.
uint64_t xcr0() {
  uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t(hi) << 32) | lo;
}

size_t page_size() { return size_t(sysconf(_SC_PAGESIZE)); }

}  // namespace

// These words are also what parse_build() accepts and the suffixes of the symbols that
// Library::tables() looks up, so changing one changes all three.
const char* build_name(Build b) {
  switch (b) {
    case Build::SSE3: return "SSE3";
    case Build::SSE41: return "SSE41";
    case Build::AVX10: return "AVX10";
  }
  return "?";
}

bool parse_build(const std::string& word, Build* out) {
  for (Build b : kBuilds)
    if (word == build_name(b)) {
      *out = b;
      return true;
    }
  return false;
}

bool cpu_supports(Build b) {
  unsigned a, bx, c, d;
  // __get_cpuid returns 0 when the processor lacks the requested leaf; the four outputs are then
  // not set.
  if (!__get_cpuid(1, &a, &bx, &c, &d)) return false;
  const bool sse2 = d & bit_SSE2, ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
  const bool avx = c & bit_AVX, osxsave = c & bit_OSXSAVE;
  switch (b) {
    case Build::SSE3: return sse2;
    case Build::SSE41: return sse2 && ssse3 && sse41;
    case Build::AVX10:
      // The operating system must save the xmm and ymm state.
      return sse2 && ssse3 && sse41 && avx && osxsave && (xcr0() & 6) == 6;
  }
  return false;
}

// Goes from the most demanding build down, since a processor that passes the AVX10 test also
// passes the SSE41 one.
Build best_build() {
  if (cpu_supports(Build::AVX10)) return Build::AVX10;
  if (cpu_supports(Build::SSE41)) return Build::SSE41;
  return Build::SSE3;
}

Library::~Library() {
  // Closing the handle can unmap the library, so slot pointers obtained from tables() must not be
  // used after this object is gone.
  if (handle_) dlclose(handle_);
}

bool Library::load(std::string* error, const char* path) {
  const std::string wanted = path ? path : IMG_LIBRARY_PATH;
  if (handle_) {
    // Paths are compared as text: "./a.so" and "a.so" count as different even if they name one
    // file.
    if (wanted == path_) return true;
    return fail(error, "the library is already loaded from " + path_ + "; cannot load " + wanted +
                           " in its place");
  }
  path_ = wanted;
  // RTLD_NOW makes unresolved functions fail here and not at a first call later. RTLD_LOCAL keeps
  // the symbols out of the global scope, so they are looked up through handle_. After a failure
  // handle_ stays null, and a later call may try any path.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    return fail(error, "cannot load " + path_ + ": " + (why ? why : "unknown error"));
  }
  return true;
}

bool Library::tables(Build b, Tables* out, std::string* error, bool allow_unsupported) const {
  if (!handle_) return fail(error, "the library is not loaded");
  if (!allow_unsupported && !cpu_supports(b))
    return fail(error, std::string("this processor cannot run the ") + build_name(b) + " build");
  // For Build::SSE41 the two names are __FunctionTable_SSE41 and __FunctionTableTransposed_SSE41.
  const std::string plain = std::string("__FunctionTable_") + build_name(b);
  const std::string transposed = std::string("__FunctionTableTransposed_") + build_name(b);
  void* p = dlsym(handle_, plain.c_str());
  void* t = dlsym(handle_, transposed.c_str());
  // If both symbols are absent the message names the plain one. *out is written only after both
  // are found, so a refusal leaves it untouched.
  if (!p || !t) return fail(error, "the library does not export " + (p ? transposed : plain));
  out->build = b;
  out->plain = static_cast<const Slot*>(p);
  out->transposed = static_cast<const Slot*>(t);
  return true;
}

namespace {
constexpr size_t kConstantBlockBytes = 0x400;
}  // namespace

Constants::Constants(bool uint_bias) {
  block_ = static_cast<unsigned char*>(aligned_alloc(64, kConstantBlockBytes));
  if (!block_) return;  // ok() reports it; the origins stay null
  // Bytes between entries are never read; fill them with NaN patterns.
  memset(block_, 0xFF, kConstantBlockBytes);
  // Each origin lies 0x60 bytes into its own 0x200-byte half, so small negative offsets still fall
  // inside the block. 0x60 and 0x260 are multiples of 16, which keeps both origins at the
  // alignment check_fields() demands.
  read_origin_ = block_ + 0x60;
  write_origin_ = block_ + 0x200 + 0x60;
  auto f4 = [](unsigned char* origin, int offset, float v) {
    float* p = reinterpret_cast<float*>(origin + offset);
    for (int k = 0; k < 4; ++k) p[k] = v;
  };
  auto i4 = [](unsigned char* origin, int offset, int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t* p = reinterpret_cast<int32_t*>(origin + offset);
    p[0] = a, p[1] = b, p[2] = c, p[3] = d;
  };
  auto h8 = [](unsigned char* origin, int offset, int16_t v) {
    int16_t* p = reinterpret_cast<int16_t*>(origin + offset);
    for (int k = 0; k < 8; ++k) p[k] = v;
  };
  namespace rc = img::rc;
  namespace wc = img::wc;
  f4(read_origin_, rc::scale, 1.0f / 32767.0f);
  f4(read_origin_, rc::half_texel, 0.5f);
  f4(read_origin_, rc::lower_clamp, -1.0f);
  f4(read_origin_, rc::unit, 1.0f);
  // 8388608 is 2^23; a float of that magnitude or more has no fraction bits left.
  f4(read_origin_, rc::round_limit, 8388608.0f);
  i4(read_origin_, rc::lane_index, 0, 1, 2, 3);
  // Raw -32768 times 1/32767 is about -1.00003, below the -1 in lower_clamp; -32767 is the raw
  // value that scales to -1.
  h8(read_origin_, rc::raw_lower_clamp, -32767);
  f4(read_origin_, rc::lane_step, 4.0f);
  f4(write_origin_, wc::write_scale, 32767.0f);
  f4(write_origin_, wc::write_upper_clamp, 1.0f);
  f4(write_origin_, wc::write_lower_clamp, -1.0f);
  i4(write_origin_, wc::channel_mask, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
  const int32_t bias = uint_bias ? 32768 : 0;
  i4(write_origin_, wc::uint_bias32, bias, bias, bias, bias);
  // int16_t cannot hold +32768, but -32768 has the same 16 bits, 0x8000, as the low half of the
  // 32-bit bias.
  h8(write_origin_, wc::uint_bias16, uint_bias ? int16_t(-32768) : int16_t(0));
  i4(write_origin_, wc::abs_mask, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
}

Constants::~Constants() { free(block_); }

bool Constants::ok(std::string* error) const {
  if (block_) return true;
  return fail(error, "cannot allocate the constant records (" +
                         std::to_string(kConstantBlockBytes) + " bytes)");
}

// Changes the record in place. Descriptors hold its address and not a copy, so all images created
// from this object see the new value.
void Constants::set_round_limit(float v) {
  if (!block_) return;
  float* p = reinterpret_cast<float*>(read_origin_ + img::rc::round_limit);
  for (int k = 0; k < 4; ++k) p[k] = v;
}

namespace {

// A 1D array has depth but no rows: its layers are addressed by z while y stays 0. create() and
// check_fields() both rest on these three predicates.
bool is_array(ImageKind k) { return k == ImageKind::array1d || k == ImageKind::array2d; }
bool has_rows(ImageKind k) {
  return k == ImageKind::image2d || k == ImageKind::image3d || k == ImageKind::array2d;
}
bool has_depth(ImageKind k) { return k == ImageKind::image3d || is_array(k); }

bool check_side(const char* what, int64_t v, std::string* error) {
  if (v < 1) return fail(error, std::string("image ") + what + " must be at least 1, got " + std::to_string(v));
  if (v > kMaxSide)
    return fail(error, std::string("image ") + what + " " + std::to_string(v) + " exceeds 2^23");
  return true;
}

bool check_pitch(const char* what, int64_t v, std::string* error) {
  if (v < 0 || v >= kPitchLimit)
    return fail(error, std::string(what) + " " + std::to_string(v) + " lies outside [0, 2^32)");
  return true;
}

}  // namespace

Image::~Image() { release(); }

// Back to the empty state: no pages, and a descriptor that points nowhere.
void Image::release() {
  // mapping_bytes_ counts the guard pages too, so this returns the whole reservation.
  if (mapping_) munmap(mapping_, mapping_bytes_);
  mapping_ = nullptr;
  mapping_bytes_ = 0;
  pages_ = nullptr;
  pages_bytes_ = 0;
  extent_ = 0;
  spec_ = ImageSpec{};
  descriptor_ = ImageDescriptor{};
}

bool Image::create(const ImageSpec& in, const Constants& constants, std::string* error) {
  // Work on a copy: the caller may pass this image's own spec(), which release() resets before the
  // new spec is stored.
  ImageSpec s = in;
  if (!constants.ok(error)) return false;
  if (!check_side("width", s.width, error)) return false;
  if (!has_rows(s.kind) && s.height != 1)
    return fail(error, "a 1D image or 1D image array has exactly one row");
  if (!check_side("height", s.height, error)) return false;
  if (!has_depth(s.kind) && s.depth != 1)
    return fail(error, "only 3D images and image arrays have a depth or layer count");
  const char* depth_word = is_array(s.kind) ? "layer count" : "depth";
  if (!check_side(depth_word, s.depth, error)) return false;
  const int64_t row_bytes = s.width * 8;
  if (s.row_pitch == 0) s.row_pitch = row_bytes;
  if (!check_pitch("row pitch", s.row_pitch, error)) return false;
  // With a single row the pitch is never stepped over, so any pitch in range is accepted then.
  if (s.height > 1 && s.row_pitch < row_bytes)
    return fail(error, "row pitch " + std::to_string(s.row_pitch) + " is smaller than a row of " +
                           std::to_string(row_bytes) + " bytes");
  // The last row counts without its padding. Width 3, height 2 and row pitch 32 give 1 * 32 + 24 =
  // 56 bytes.
  const int64_t plane_bytes = (s.height - 1) * s.row_pitch + row_bytes;
  if (s.slice_pitch == 0) {
    // The tight pitch does include the padding of the last row: 2 * 32 = 64 in the same example.
    // Kinds without rows step from layer to layer by the texel bytes alone, whatever the row
    // pitch.
    s.slice_pitch = has_rows(s.kind) ? s.height * s.row_pitch : row_bytes;
    // A 2D image of height 2^20 with row pitch 4096 reaches exactly 2^32 here and gets slice pitch
    // 0; a 3D image of that shape is refused.
    if (s.slice_pitch >= kPitchLimit) {
      // 1D and 2D images never use the slice pitch: a tight one that does
      // not fit below 2^32 must not make a valid image fail.
      if (!has_depth(s.kind))
        s.slice_pitch = 0;
      else
        return fail(error, "slice pitch 0 (tight) asks for height " + std::to_string(s.height) +
                               " x row pitch " + std::to_string(s.row_pitch) + " = " +
                               std::to_string(s.slice_pitch) + " bytes, outside [0, 2^32)");
    }
  }
  if (!check_pitch("slice pitch", s.slice_pitch, error)) return false;
  if (s.depth > 1 && s.slice_pitch < plane_bytes)
    return fail(error, "slice pitch " + std::to_string(s.slice_pitch) +
                           " is smaller than a slice of " + std::to_string(plane_bytes) + " bytes");
  // The bounds above keep this below 2^56, so the uint64_t conversion in the message loses
  // nothing. An extent of exactly 2^40 still passes.
  const unsigned __int128 extent =
      (unsigned __int128)(s.depth - 1) * uint64_t(s.slice_pitch) + uint64_t(plane_bytes);
  if (extent > (unsigned __int128)kMaxExtent)
    return fail(error, "image of width " + std::to_string(in.width) + ", height " +
                           std::to_string(in.height) + ", " + depth_word + " " +
                           std::to_string(in.depth) + ", row pitch " +
                           std::to_string(in.row_pitch) + ", slice pitch " +
                           std::to_string(in.slice_pitch) + " spans " +
                           std::to_string(uint64_t(extent)) + " bytes, more than the limit of 2^40 = " +
                           std::to_string(kMaxExtent) + " bytes");

  // Map and fill the new image before giving up the old one: a refusal at
  // any step leaves the image as it was.
  const size_t page = page_size();
  // Rounds up to whole pages. An extent of 56 with 4096-byte pages gives a body of 4096 and, with
  // the two guards, a mapping of 12288.
  const size_t body = (size_t(extent) + page - 1) / page * page;
  const size_t mapping_bytes = body + 2 * page;
  // Everything starts inaccessible and only the middle is opened below, which leaves the first and
  // last page as guards. MAP_NORESERVE asks for no swap reservation, which matters for very large
  // extents. Fresh anonymous pages read as zero, so a new image starts with zero texels.
  void* m = mmap(nullptr, mapping_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (m == MAP_FAILED) return fail(error, "cannot map " + std::to_string(mapping_bytes) + " bytes");
  unsigned char* mapping = static_cast<unsigned char*>(m);
  unsigned char* pages = mapping + page;
  if (mprotect(pages, body, PROT_READ | PROT_WRITE) != 0) {
    munmap(mapping, mapping_bytes);
    return fail(error, "cannot make the image pages accessible");
  }
  // Guard::after moves the texels up until their last byte touches the rear guard: 56 bytes in a
  // 4096-byte body start at offset 4040. An overrun then faults at its first byte, while an
  // underrun first crosses the 4040 accessible bytes in front. Guard::before swaps the two cases.
  unsigned char* texels = s.guard == ImageSpec::Guard::after ? pages + body - size_t(extent) : pages;

  // The alignment is required, because check_descriptor() refuses an address that is not a
  // multiple of 16.
  alignas(16) ImageDescriptor d{};
  d.max_coord[0] = int32_t(s.width - 1);
  d.max_coord[1] = int32_t(s.height - 1);
  d.max_coord[2] = int32_t(s.depth - 1);
  d.max_coord[3] = 0;
  d.size[0] = float(s.width);
  d.size[1] = float(s.height);
  d.size[2] = float(s.depth);
  d.size[3] = 1.0f;
  d.row_pitch = s.row_pitch;
  d.slice_pitch = s.slice_pitch;
  d.texels = texels;
  d.read_constants = constants.read_origin();
  d.write_constants = constants.write_origin();
  if (!check_descriptor(d, s.kind, error)) {
    munmap(mapping, mapping_bytes);
    return false;
  }

  // Nothing below can fail, so the old image is dropped only now.
  release();
  mapping_ = mapping;
  mapping_bytes_ = mapping_bytes;
  pages_ = pages;
  pages_bytes_ = body;
  extent_ = size_t(extent);
  spec_ = s;
  descriptor_ = d;
  return true;
}

// Does no bounds check. With row pitch 32 and slice pitch 64, texel (1, 1, 1) lies at 8 + 32 + 64
// = 104 bytes. The pitches come from the descriptor, so changes made through mutable_descriptor()
// count here.
unsigned char* Image::texel(int64_t x, int64_t y, int64_t z) const {
  return descriptor_.texels + x * 8 + y * descriptor_.row_pitch + z * descriptor_.slice_pitch;
}

// memcpy needs no alignment, and a pitch need not be a multiple of 8, so a texel may lie at any
// address. const covers the object only; the mapped memory is still written.
void Image::set_texel(int64_t x, int64_t y, int64_t z, const int16_t rgba[4]) const {
  memcpy(texel(x, y, z), rgba, 8);
}

void Image::get_texel(int64_t x, int64_t y, int64_t z, int16_t rgba[4]) const {
  memcpy(rgba, texel(x, y, z), 8);
}

// Covers the body alone, so the guard pages stay inaccessible in both states. While the body is
// protected, set_texel() and get_texel() fault.
void Image::protect(bool inaccessible) const {
  if (pages_) mprotect(pages_, pages_bytes_, inaccessible ? PROT_NONE : PROT_READ | PROT_WRITE);
}

namespace {

struct Entry {
  const char* name;
  int offset;
};
// These two tables drive the overlap test in check_fields(). An entry added to a record must be
// listed here as well, or a clash with it goes unnoticed.
constexpr Entry kReadEntries[] = {
    {"scale", img::rc::scale},         {"half_texel", img::rc::half_texel},
    {"lower_clamp", img::rc::lower_clamp}, {"unit", img::rc::unit},
    {"round_limit", img::rc::round_limit}, {"lane_index", img::rc::lane_index},
    {"raw_lower_clamp", img::rc::raw_lower_clamp}, {"lane_step", img::rc::lane_step}};
constexpr Entry kWriteEntries[] = {
    {"write_scale", img::wc::write_scale},
    {"write_upper_clamp", img::wc::write_upper_clamp},
    {"write_lower_clamp", img::wc::write_lower_clamp},
    {"channel_mask", img::wc::channel_mask},
    {"uint_bias32", img::wc::uint_bias32},
    {"uint_bias16", img::wc::uint_bias16},
    {"abs_mask", img::wc::abs_mask}};

// The fields of a descriptor held in an aligned object.
bool check_fields(const ImageDescriptor& d, ImageKind kind, std::string* error) {
  if (!d.texels) return fail(error, "the image descriptor has no texels");
  if (!d.read_constants || reinterpret_cast<uintptr_t>(d.read_constants) % 16)
    return fail(error, "the read constants are missing or not 16-byte aligned");
  if (!d.write_constants || reinterpret_cast<uintptr_t>(d.write_constants) % 16)
    return fail(error, "the write constants are missing or not 16-byte aligned");
  // Distinct origins are not enough, because two records placed close together can still collide
  // at some pair of offsets; the loops below test each pair.
  if (d.read_constants == d.write_constants)
    return fail(error, "the read and write constants share one address");
  // Both records are 16-aligned, so two entries share bytes exactly when
  // they share an address; the bytes between entries may hold anything.
  for (const Entry& r : kReadEntries)
    for (const Entry& w : kWriteEntries)
      if (d.read_constants + r.offset == d.write_constants + w.offset)
        return fail(error, std::string("the read constant ") + r.name +
                               " and the write constant " + w.name + " share one address");
  // The lanes a kind uses: x, y where it has rows, z where it has slices or
  // layers (a 1D image array has layers on one row).
  const bool used[4] = {true, has_rows(kind), has_depth(kind), false};
  static const char* lane[] = {"x", "y", "z", "w"};
  for (int k = 0; k < 4; ++k) {
    if (!used[k] && !(d.max_coord[k] == 0 && d.size[k] == 1.0f))
      return fail(error, std::string("unused lane ") + lane[k] +
                             " must hold max_coord 0 and size 1.0");
    if (d.max_coord[k] < 0)
      return fail(error, std::string("max_coord.") + lane[k] + " is negative");
    // Widened before adding, since max_coord may be the largest int32_t. Past this test the sum is
    // at most 2^23, so the next comparison can add in plain int.
    if (int64_t(d.max_coord[k]) + 1 > kMaxSide)
      return fail(error, std::string("side ") + lane[k] + " exceeds 2^23");
    // A NaN size is refused too, because NaN compares unequal to everything.
    if (d.size[k] != float(d.max_coord[k] + 1))
      return fail(error, std::string("size.") + lane[k] + " is not max_coord." + lane[k] + " + 1");
  }
  if (!check_pitch("row pitch", d.row_pitch, error)) return false;
  if (!check_pitch("slice pitch", d.slice_pitch, error)) return false;
  const int64_t row_bytes = (int64_t(d.max_coord[0]) + 1) * 8;
  if (d.max_coord[1] > 0 && d.row_pitch < row_bytes)
    return fail(error, "row pitch " + std::to_string(d.row_pitch) + " is smaller than a row of " +
                           std::to_string(row_bytes) + " bytes");
  // Computed only after the sides and pitches have passed their range tests, which keep the
  // product within int64_t.
  const int64_t plane_bytes = int64_t(d.max_coord[1]) * d.row_pitch + row_bytes;
  if (has_depth(kind) && d.max_coord[2] > 0 && d.slice_pitch < plane_bytes)
    return fail(error, "slice pitch " + std::to_string(d.slice_pitch) +
                           " is smaller than a slice of " + std::to_string(plane_bytes) + " bytes");
  return true;
}

}  // namespace

bool check_descriptor(const void* descriptor, ImageKind kind, std::string* error) {
  // The address is tested as a number: no reference to the record exists
  // yet, so no compiler may take its alignment for granted.
  const uintptr_t at = reinterpret_cast<uintptr_t>(descriptor);
  if (!descriptor) return fail(error, "there is no image descriptor");
  if (at % 16) {
    char where[32];
    snprintf(where, sizeof where, "%#llx", static_cast<unsigned long long>(at));
    return fail(error, std::string("the image descriptor at ") + where +
                           " is not 16-byte aligned");
  }
  // The copy gives check_fields() a properly aligned object to refer to, even when the caller's
  // memory never held a C++ object of this type.
  ImageDescriptor d{};
  memcpy(&d, descriptor, img::kDescriptorBytes);  // bytes 72 and on are never read
  return check_fields(d, kind, error);
}

bool check_descriptor(const ImageDescriptor& d, ImageKind kind, std::string* error) {
  return check_descriptor(static_cast<const void*>(&d), kind, error);
}

bool sampler_index(const std::string& address, bool normalized, const std::string& filter,
                   unsigned* index, std::string* error) {
  // The position of a word is the mode number passed to img::sampler::index, so the order matters:
  // "clamp_edge" gives 2. *index is written only when both words are known.
  static const char* modes[] = {"clamp_none", "clamp", "clamp_edge", "clamp_repeat",
                                "clamp_mirrored_repeat"};
  int mode = -1;
  for (int k = 0; k < 5; ++k)
    if (address == modes[k]) mode = k;
  if (mode < 0) return fail(error, "unknown address mode '" + address + "'");
  unsigned f;
  if (filter == "nearest")
    f = img::sampler::nearest;
  else if (filter == "linear")
    f = img::sampler::linear;
  else
    return fail(error, "unknown filter mode '" + filter + "'");
  *index = img::sampler::index(unsigned(mode), normalized, f);
  return true;
}

}  // namespace host
