// Slot rules and trap entry points shared by the two table sources. Include
// only from a table source: the traps are static, one set per table and build.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include "frame/build.h"
#include "frame/settings.h"
#include "frame/slots.h"

namespace IMG_NS {
namespace {

using Fn = void (*)();

enum class Kind { float_coords, int_coords, int_results };

enum Trap : int {
  member = -1,
  linear_mip,
  anisotropic_mip,
  unknown_mip,
  anisotropic_filter,
  unknown_filter,
  unknown_address,
  repeat_needs_normalized,
  mirrored_repeat_needs_normalized,
  int_coords_repeat,
  int_coords_mirrored_repeat,
  int_coords_normalized,
  int_coords_nearest,
  int_results_nearest,
  trap_count
};

// Which trap, if any, a sampler index holds in a sub-table of kind k.
constexpr int slot_rule(Kind k, unsigned index) {
  const unsigned address = address_of(index), filter = filter_of(index), mip = mip_of(index);
  const bool normalized = normalized_of(index);
  if (mip == 1) return linear_mip;
  if (mip == 2) return anisotropic_mip;
  if (mip == 3) return unknown_mip;
  if (filter == 2) return anisotropic_filter;
  if (filter == 3) return unknown_filter;
  if (address > img::sampler::clamp_mirrored_repeat) return unknown_address;
  const bool repeat = address == img::sampler::clamp_repeat;
  const bool mirrored_repeat = address == img::sampler::clamp_mirrored_repeat;
  switch (k) {
    case Kind::float_coords:
      if (!normalized && repeat) return repeat_needs_normalized;
      if (!normalized && mirrored_repeat) return mirrored_repeat_needs_normalized;
      return member;
    case Kind::int_coords:
      if (repeat) return int_coords_repeat;
      if (mirrored_repeat) return int_coords_mirrored_repeat;
      if (normalized) return int_coords_normalized;
      if (filter == img::sampler::linear) return int_coords_nearest;
      return member;
    case Kind::int_results:
      if (filter == img::sampler::linear) return int_results_nearest;
      if (!normalized && repeat) return repeat_needs_normalized;
      if (!normalized && mirrored_repeat) return mirrored_repeat_needs_normalized;
      return member;
  }
  return member;
}

[[noreturn]] __attribute__((noinline, cold)) void trap_exit(const char* name, size_t length) {
  char line[128];
  size_t n = length < sizeof line - 1 ? length : sizeof line - 1;
  for (size_t i = 0; i < n; ++i) line[i] = name[i];
  line[n] = '\n';
  ssize_t ignored = write(2, line, n + 1);
  (void)ignored;
  abort();
}

#define IMG_TRAP_NAME(reason) "__illegal_sampler_mode__" #reason
#define IMG_DEFINE_TRAP(id, reason)                                      \
  [[noreturn]] void trap_##id() __asm__(IMG_TRAP_NAME(reason));          \
  [[noreturn]] void trap_##id() {                                        \
    trap_exit(IMG_TRAP_NAME(reason), sizeof(IMG_TRAP_NAME(reason)) - 1); \
  }

IMG_DEFINE_TRAP(linear_mip, linear_mip_filtering_is_not_a_feature_of_OpenCL_1_0)
IMG_DEFINE_TRAP(anisotropic_mip, anisotropic_mip_filtering_is_not_a_feature_of_OpenCL_1_0)
IMG_DEFINE_TRAP(unknown_mip, unknown_mip_mode)
IMG_DEFINE_TRAP(anisotropic_filter, anisotropic_filtering_is_not_a_feature_of_OpenCL_1_0)
IMG_DEFINE_TRAP(unknown_filter, unknown_filter_mode)
IMG_DEFINE_TRAP(unknown_address, unknown_address_mode)
IMG_DEFINE_TRAP(repeat_needs_normalized, clamp_repeat_must_use_normalized_coords)
IMG_DEFINE_TRAP(mirrored_repeat_needs_normalized, clamp_mirrored_repeat_must_use_normalized_coords)
IMG_DEFINE_TRAP(int_coords_repeat, integer_coords_may_not_use_clamp_repeat)
IMG_DEFINE_TRAP(int_coords_mirrored_repeat, integer_coords_may_not_use_clamp_mirrored_repeat)
IMG_DEFINE_TRAP(int_coords_normalized, integer_coords_may_not_use_normalized_coords)
IMG_DEFINE_TRAP(int_coords_nearest, integer_coords_must_use_nearest_filter_mode)
IMG_DEFINE_TRAP(int_results_nearest, read_imagei_and_read_imageu_must_use_nearest_filter_mode)

constexpr Fn trap_fn(int t) {
  switch (t) {
    case linear_mip: return trap_linear_mip;
    case anisotropic_mip: return trap_anisotropic_mip;
    case unknown_mip: return trap_unknown_mip;
    case anisotropic_filter: return trap_anisotropic_filter;
    case unknown_filter: return trap_unknown_filter;
    case unknown_address: return trap_unknown_address;
    case repeat_needs_normalized: return trap_repeat_needs_normalized;
    case mirrored_repeat_needs_normalized: return trap_mirrored_repeat_needs_normalized;
    case int_coords_repeat: return trap_int_coords_repeat;
    case int_coords_mirrored_repeat: return trap_int_coords_mirrored_repeat;
    case int_coords_normalized: return trap_int_coords_normalized;
    case int_coords_nearest: return trap_int_coords_nearest;
    case int_results_nearest: return trap_int_results_nearest;
  }
  return nullptr;
}

// Slot i of a sampler sub-table of kind k whose member at i is m; null where
// the rules want a member that the family lacks, which the tables' static
// assertion rejects.
constexpr Fn sampler_slot(Kind k, unsigned i, Fn m) {
  int t = slot_rule(k, i);
  return t != member ? trap_fn(t) : m;
}

// A table of N entry-point addresses.
template <unsigned N>
struct Table {
  static constexpr unsigned slots = N;
  Fn slot[N];
};

template <unsigned N>
consteval bool complete(const Table<N>& t) {
  for (unsigned i = 0; i < N; ++i)
    if (!t.slot[i]) return false;
  return true;
}

}  // namespace
}  // namespace IMG_NS

// Table-source helpers: declare an entry point under its own C++ name (its
// stem) as a plain function for its address, and map a sampler index to it.
// IMG_LAYOUT is empty or _transposed.
#define IMG_TABLE_NAME(stem, word) IMG_CAT(stem##_##word, IMG_LAYOUT)
#define IMG_TABLE_DECL(stem, idx, word) IMG_TABLE_ENTRY(IMG_TABLE_NAME(stem, word))
#define IMG_TABLE_CASE(stem, idx, word) \
  case idx:                            \
    return IMG_TABLE_NAME(stem, word);
#define IMG_TABLE_ENTRY(name) IMG_TABLE_ENTRY_(name)
#define IMG_TABLE_ENTRY_(name) extern "C" void name() __asm__(IMG_ENTRY_NAME(#name));
#define IMG_CAT(a, b) IMG_CAT_(a, b)
#define IMG_CAT_(a, b) a##b
