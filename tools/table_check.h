// An independent model of what every slot of the six tables must hold, and a
// check of a loaded build's tables against it.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace tablecheck {

// The entry-point name a slot must hold ("__illegal_sampler_mode__..." for a
// trap). plain selects FunctionTable, otherwise FunctionTableTransposed.
std::string expected(bool plain, unsigned slot, host::Build b);

struct Report {
  unsigned traps = 0;
  std::vector<std::string> problems;             // empty when every slot is right
};

// Names every slot through the library's .symtab and compares it with the
// model.
Report check(const host::Tables& t);

}  // namespace tablecheck
