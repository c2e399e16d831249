/*
 * Predicts the symbol name that belongs in each slot of a build's two function tables and compares
 * it with the name found in the loaded library. expected walks a region list to find the slot's
 * sub-table and splits the offset into sampler bits; reason turns a disallowed combination into a
 * trap name, and word spells an allowed one. check resolves the stored addresses through the
 * symbol table and collects mismatches as text.
 */
#include "tools/table_check.h"

#include <dlfcn.h>

#include "tools/elf_symbols.h"

namespace tablecheck {
namespace {

// Selects the rules in reason: ints allows nearest, unnormalized, non-repeating samplers alone,
// int_results bans linear filtering, and floats has neither limit.
enum class Sub { floats, ints, int_results };

const char* const kAddress[8] = {"clamp_none", "clamp", "clamp_edge", "clamp_repeat",
                                 "clamp_mirrored_repeat", nullptr, nullptr, nullptr};

// The trap reason for index i in a sub-table of kind k, or "" for a member.
std::string reason(Sub k, unsigned i) {
  // Bits 0-2 hold the address mode, bit 3 normalized, bits 4-5 the filter and bits 6-7 the mip
  // mode, so i must stay below 256. For example 25 is 1 + 8 + 16: clamp, normalized, linear.
  const unsigned mip = i >> 6, filter = (i >> 4) & 3, norm = (i >> 3) & 1, addr = i & 7;
  static const char* const mips[4] = {
      "", "linear_mip_filtering_is_not_a_feature_of_OpenCL_1_0",
      "anisotropic_mip_filtering_is_not_a_feature_of_OpenCL_1_0", "unknown_mip_mode"};
  // The first failing test names the trap, so the order matters: an index with both a mip mode and
  // a bad address mode reports the mip mode.
  if (mip) return mips[mip];
  if (filter == 2) return "anisotropic_filtering_is_not_a_feature_of_OpenCL_1_0";
  if (filter == 3) return "unknown_filter_mode";
  if (!kAddress[addr]) return "unknown_address_mode";
  const bool repeatish = addr == 3 || addr == 4;
  // Repeat is tested before norm: index 11 (address 3, norm 1) gets the repeat message, not the
  // normalized one.
  if (k == Sub::ints) {
    if (repeatish) return std::string("integer_coords_may_not_use_") + kAddress[addr];
    if (norm) return "integer_coords_may_not_use_normalized_coords";
    if (filter) return "integer_coords_must_use_nearest_filter_mode";
    return "";
  }
  if (k == Sub::int_results && filter)
    return "read_imagei_and_read_imageu_must_use_nearest_filter_mode";
  if (repeatish && !norm) return std::string(kAddress[addr]) + "_must_use_normalized_coords";
  return "";
}

// Call this after reason has returned "": that rules out a null kAddress entry and leaves the
// filter at 0 or 1.
std::string word(Sub k, unsigned i) {
  const unsigned filter = (i >> 4) & 3, norm = (i >> 3) & 1, addr = i & 7;
  if (k == Sub::ints) return kAddress[addr];
  return std::string(norm ? "normalized_" : "unnormalized_") + (filter ? "linear_" : "nearest_") +
         kAddress[addr];
}

// Covers slots first to first + count - 1. kind and stem_1d are not read when count is 1.
struct Region {
  unsigned first;
  unsigned count;  // 256 for a sampler sub-table, 1 for a single slot
  Sub kind;
  const char* stem;
  const char* stem_1d;  // own members at indices 17 and 25
};

// The regions follow each other without a gap, each first being the previous first + count, and
// end at slot 1026. Adding one in the middle shifts every later first.
const Region kPlain[] = {
    {0, 256, Sub::floats, "read4_2d_ff", nullptr},
    {256, 256, Sub::floats, "read4_3d_ff", nullptr},
    {512, 1, Sub::floats, "write4_2d_fi_clamp_none", nullptr},
    {513, 256, Sub::floats, "read_array_2d_ff", nullptr},
    {769, 1, Sub::floats, "write_array_2d_fi_clamp_none", nullptr},
    {770, 256, Sub::floats, "read8_2d_ff", nullptr},
    {1026, 1, Sub::floats, "write8_2d_fi_clamp_none", nullptr},
};

// Gapless as well, up to slot 6154. Repeated stems are intended: slots 17 and 529 share sampler
// index 17, but the region at 0 alone has separate 1D members.
const Region kTransposed[] = {
    {0, 256, Sub::floats, "read_2d_ff", "read_1d_ff"},
    {256, 256, Sub::ints, "read_2d_fi", nullptr},
    {512, 256, Sub::floats, "read_2d_ff", nullptr},
    {768, 256, Sub::floats, "read4_2d_ff", nullptr},
    {1024, 256, Sub::ints, "read_3d_fi", nullptr},
    {1280, 256, Sub::floats, "read_3d_ff", nullptr},
    {1536, 256, Sub::floats, "read4_3d_ff", nullptr},
    {1792, 256, Sub::floats, "read_2d_arr_ff", "read_1d_arr_ff"},
    {2048, 256, Sub::ints, "read_2d_arr_fi", nullptr},
    {2304, 256, Sub::floats, "read_2d_arr_ff", nullptr},
    {2560, 1, Sub::floats, "write_2d_fi_clamp_none", nullptr},
    {2561, 1, Sub::floats, "write4_2d_fi_clamp_none", nullptr},
    {2562, 1, Sub::floats, "write_3d_fi_clamp_none", nullptr},
    {2563, 256, Sub::floats, "read_array_2d_ff", nullptr},
    {2819, 1, Sub::floats, "write_array_2d_fi_clamp_none", nullptr},
    {2820, 256, Sub::ints, "read_2d_ii", nullptr},
    {3076, 256, Sub::int_results, "read_2d_if", nullptr},
    {3332, 256, Sub::ints, "read_3d_ii", nullptr},
    {3588, 256, Sub::int_results, "read_3d_if", nullptr},
    {3844, 256, Sub::ints, "read_2d_arr_ii", nullptr},
    {4100, 256, Sub::int_results, "read_2d_arr_if", nullptr},
    {4356, 1, Sub::floats, "write_2d_ii_clamp_none", nullptr},
    {4357, 1, Sub::floats, "write_3d_ii_clamp_none", nullptr},
    {4358, 256, Sub::ints, "read_2d_ui", nullptr},
    {4614, 256, Sub::int_results, "read_2d_uf", nullptr},
    {4870, 256, Sub::ints, "read_3d_ui", nullptr},
    {5126, 256, Sub::int_results, "read_3d_uf", nullptr},
    {5382, 256, Sub::ints, "read_2d_arr_ui", nullptr},
    {5638, 256, Sub::int_results, "read_2d_arr_uf", nullptr},
    {5894, 1, Sub::floats, "write_2d_ui_clamp_none", nullptr},
    {5895, 1, Sub::floats, "write_3d_ui_clamp_none", nullptr},
    {5896, 1, Sub::floats, "convert_pixel", nullptr},
    {5897, 256, Sub::floats, "read8_2d_ff", nullptr},
    {6153, 1, Sub::floats, "write8_2d_fi_clamp_none", nullptr},
    {6154, 1, Sub::floats, "write8_array_2d_fi_clamp_none", nullptr},
};

}  // namespace

std::string expected(bool plain, unsigned slot, host::Build b) {
  const Region* begin = plain ? kPlain : kTransposed;
  const size_t n = plain ? sizeof kPlain / sizeof *kPlain : sizeof kTransposed / sizeof *kTransposed;
  const std::string tail = std::string(plain ? "" : "_transposed") + "_snorm16_rgba_" +
                           host::build_name(b);
  for (const Region* r = begin; r != begin + n; ++r) {
    if (slot < r->first || slot >= r->first + r->count) continue;
    if (r->count == 1) return std::string("__") + r->stem + tail;
    const unsigned i = slot - r->first;
    const std::string why = reason(r->kind, i);
    // A trap name carries neither layout nor build suffix, unlike a member's.
    if (!why.empty()) return "__illegal_sampler_mode__" + why;
    const char* stem = r->stem_1d && (i == 17 || i == 25) ? r->stem_1d : r->stem;
    return std::string("__") + stem + "_" + word(r->kind, i) + tail;
  }
  return "";
}

Report check(const host::Tables& t) {
  Report r;
  elfsym::SymbolTable syms;
  std::string error;
  // The table's own address tells the loader which library's symbols to read.
  if (!elfsym::load_for(reinterpret_cast<const void*>(t.plain), &syms, &error)) {
    r.problems.push_back(error);
    return r;
  }
  for (int which = 0; which < 2; ++which) {
    const bool plain = which == 0;
    const host::Slot* slots = plain ? t.plain : t.transposed;
    const unsigned count = plain ? host::kPlainSlots : host::kTransposedSlots;
    const std::string table = std::string(plain ? "__FunctionTable_" : "__FunctionTableTransposed_") +
                              host::build_name(t.build);
    const elfsym::Symbol* sym = syms.find(table);
    // A slot is an 8-byte pointer, so the symbol's size proves the slot count.
    if (!sym || sym->size != 8ull * count)
      r.problems.push_back(table + " does not hold " + std::to_string(count) + " slots");
    for (unsigned s = 0; s < count; ++s) {
      const std::string want = expected(plain, s, t.build);
      const std::string got = syms.name_at(reinterpret_cast<uintptr_t>(slots[s]));
      const bool trap = want.rfind("__illegal_sampler_mode__", 0) == 0;
      if (got != want) {
        // Caps the list at 20 entries, so a table shifted by one slot does not print thousands of
        // lines.
        if (r.problems.size() < 20)
          r.problems.push_back(table + "[" + std::to_string(s) + "] holds '" + got +
                               "', expected '" + want + "'");
        continue;
      }
      if (trap) ++r.traps;
    }
  }
  return r;
}

}  // namespace tablecheck
