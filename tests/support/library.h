// The library as the tests see it: loaded once through the host layer, with
// the tables of every build and the symbol names of every slot.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/host.h"
#include "tools/elf_symbols.h"

namespace host {
// Prints a build by name in test output.
inline void PrintTo(Build b, std::ostream* os) { *os << build_name(b); }
}  // namespace host

namespace testlib {

// The loaded library (loads it on first use; aborts the test run on failure).
host::Library& library();
// The tables of build b (every build is tested on this machine).
const host::Tables& tables(host::Build b);
// Symbol names of the library.
const elfsym::SymbolTable& symbols();
// The entry point in a slot of build b's channel-major (transposed) or
// texel-major (plain) table, and the name of its symbol.
host::Slot slot_at(host::Build b, bool transposed, unsigned slot);
std::string slot_name(host::Build b, bool transposed, unsigned slot);

// The first slots of a family that both tables hold, and its member of a
// sampler index in either layout.
struct SlotPair {
  unsigned plain, transposed;
};
constexpr SlotPair kRead4_2d{host::slot::read4_2d, host::tslot::read4_2d};
constexpr SlotPair kRead4_3d{host::slot::read4_3d, host::tslot::read4_3d};
constexpr SlotPair kRead8_2d{host::slot::read8_2d, host::tslot::read8_2d};
constexpr SlotPair kSpan2d{host::slot::span_2d, host::tslot::span_2d};
constexpr SlotPair kWrite4_2d{host::slot::write4_2d, host::tslot::write4_2d_fi};
constexpr SlotPair kWrite8_2d{host::slot::write8_2d, host::tslot::write8_2d_fi};
constexpr SlotPair kWriteArray2d{host::slot::write_array_2d, host::tslot::write_array_2d_fi};
inline host::Slot member(host::Build b, bool transposed, SlotPair family, unsigned index = 0) {
  return slot_at(b, transposed, (transposed ? family.transposed : family.plain) + index);
}

// Shared constant records with the default uint_bias pair.
const host::Constants& constants();

// Parameterised tests over the three builds.
class PerBuild : public testing::TestWithParam<host::Build> {};
std::string build_param_name(const testing::TestParamInfo<host::Build>& info);
#define IMG_INSTANTIATE_PER_BUILD(suite) \
  INSTANTIATE_TEST_SUITE_P(AllBuilds, suite, testing::ValuesIn(host::kBuilds), testlib::build_param_name)

}  // namespace testlib
