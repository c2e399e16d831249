// Images laid out so that reads of texels a read must not touch fault: each
// row sits alone in its page, against the gap page that follows it (rows at
// the end of their page, Guard::after) or precedes it (rows at the start,
// Guard::before), with a gap row between slices or layers. Any texel left or
// right of a row (by the placement), above, below, in front of or behind the
// image lies in an inaccessible page, and protect_except() also shuts the
// pages of rows a read is not meant to touch.
#pragma once

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "host/host.h"
#include "tests/support/ref_linear.h"

namespace testlib {

class GuardedImage {
 public:
  // width at most a page of texels; kind image2d, image3d, array2d, array1d,
  // image1d.
  GuardedImage(host::ImageKind kind, int64_t width, int64_t height, int64_t depth,
               host::ImageSpec::Guard guard, const host::Constants& constants) {
    const int64_t page = sysconf(_SC_PAGESIZE);
    page_ = page;
    host::ImageSpec s;
    s.kind = kind;
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.row_pitch = 2 * page;
    s.slice_pitch = 2 * page * (height + 1);
    s.guard = guard;
    ok_ = image_.create(s, constants, &error_);
    if (!ok_) return;
    // Distinct channel values per texel, both signs and the extremes.
    for (int64_t k = 0; k < depth; ++k)
      for (int64_t j = 0; j < height; ++j)
        for (int64_t i = 0; i < width; ++i) {
          const uint64_t n = uint64_t(i * 7919 + j * 104729 + k * 1299709 + 1) * 0x9E3779B97F4A7C15ull;
          int16_t c[4] = {int16_t(n >> 7), int16_t(n >> 23), int16_t(n >> 39),
                          int16_t((i + j + k) % 3 == 0 ? -32768 : int16_t(n >> 48))};
          image_.set_texel(i, j, k, c);
        }
    protect_except(nullptr);
  }
  ~GuardedImage() {
    if (ok_) image_.protect(false);
  }

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const host::Image& image() const { return image_; }
  const img::ImageDescriptor* descriptor() const { return image_.descriptor(); }
  img::ImageDescriptor* mutable_descriptor() { return image_.mutable_descriptor(); }

  ref::Layout layout() const {
    const img::ImageDescriptor& d = *image_.descriptor();
    ref::Layout l;
    l.texels = d.texels;
    l.row_pitch = d.row_pitch;
    l.slice_pitch = d.slice_pitch;
    for (int a = 0; a < 3; ++a) {
      l.size[a] = d.size[a];
      l.max[a] = d.max_coord[a];
    }
    return l;
  }

  // Leaves accessible only the pages of rows (j, k) that hold a corner of
  // reads; with reads null, the pages of every row of the image.
  void protect_except(const ref::Reads* reads) const {
    const host::ImageSpec& s = image_.spec();
    std::set<uintptr_t> open;
    for (int64_t k = 0; k < s.depth; ++k)
      for (int64_t j = 0; j < s.height; ++j) {
        bool wanted = !reads;
        if (reads)
          for (const ref::Corner& c : *reads) wanted |= c.j == j && c.k == k;
        if (wanted) open.insert(page_of(image_.texel(0, j, k)));
      }
    const uintptr_t first = page_of(image_.texel(0, 0, 0));
    const uintptr_t last = page_of(image_.texel(0, 0, 0) + image_.extent() - 1);
    for (uintptr_t p = first; p <= last; p += uintptr_t(page_))
      mprotect(reinterpret_cast<void*>(p), size_t(page_),
               open.count(p) ? PROT_READ | PROT_WRITE : PROT_NONE);
  }

 private:
  uintptr_t page_of(const void* p) const {
    return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(page_ - 1);
  }
  host::Image image_;
  bool ok_ = false;
  std::string error_;
  int64_t page_ = 4096;
};

// Runs f and reports whether it touched an inaccessible page (SIGSEGV or
// SIGBUS); the faulting call is abandoned.
namespace fault_detail {
inline sigjmp_buf* jump_target = nullptr;
inline void on_fault(int) { siglongjmp(*jump_target, 1); }
}  // namespace fault_detail

template <class F>
bool faults(F&& f) {
  sigjmp_buf here;
  struct sigaction sa = {}, old_segv, old_bus;
  sa.sa_handler = fault_detail::on_fault;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, &old_segv);
  sigaction(SIGBUS, &sa, &old_bus);
  fault_detail::jump_target = &here;
  volatile bool faulted = true;
  if (sigsetjmp(here, 1) == 0) {
    f();
    faulted = false;
  }
  sigaction(SIGSEGV, &old_segv, nullptr);
  sigaction(SIGBUS, &old_bus, nullptr);
  fault_detail::jump_target = nullptr;
  return faulted;
}

}  // namespace testlib
