// The library as the tests see it: loaded once through the host layer, with
// the tables of every build and the symbol names of every slot.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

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
// Name of the function a slot points to.
std::string slot_name(host::Build b, bool plain, unsigned slot);

// Shared constant records with the default uint_bias pair.
const host::Constants& constants();

// Parameterised tests over the three builds.
class PerBuild : public testing::TestWithParam<host::Build> {};
std::string build_param_name(const testing::TestParamInfo<host::Build>& info);
#define IMG_INSTANTIATE_PER_BUILD(suite) \
  INSTANTIATE_TEST_SUITE_P(AllBuilds, suite, testing::ValuesIn(host::kBuilds), testlib::build_param_name)

// Every build in both layouts (texel-major, then channel-major), for the
// tests that compare the builds or hold a row of each.
struct BuildLayout {
  host::Build build;
  bool transposed;
};
std::vector<BuildLayout> build_layouts();

}  // namespace testlib
