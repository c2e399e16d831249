/*
 * Builds the state the tests share on first use and keeps it for the whole run. Asking for symbols
 * pulls in the SSE3 tables, which pull in the library; a failed load at any stage prints its error
 * and aborts.
 */
#include "tests/support/library.h"

#include <stdio.h>
#include <stdlib.h>

namespace testlib {

host::Library& library() {
  // Held by pointer and never deleted, so no destructor runs at exit while entry points may still
  // be in use.
  static host::Library* lib = [] {
    auto* l = new host::Library;
    std::string error;
    if (!l->load(&error)) {
      fprintf(stderr, "%s\n", error.c_str());
      abort();
    }
    return l;
  }();
  return *lib;
}

const host::Tables& tables(host::Build b) {
  static host::Tables t[3];
  static bool loaded[3];
  // The build's integer value is the index, so it must stay within 0 to 2.
  const int k = int(b);
  if (!loaded[k]) {
    std::string error;
    if (!library().tables(b, &t[k], &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      abort();
    }
    loaded[k] = true;
  }
  return t[k];
}

const elfsym::SymbolTable& symbols() {
  static elfsym::SymbolTable* s = [] {
    auto* table = new elfsym::SymbolTable;
    std::string error;
    if (!elfsym::load_for(reinterpret_cast<const void*>(tables(host::Build::SSE3).plain), table,
                          &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      abort();
    }
    return table;
  }();
  return *s;
}

host::Slot slot_at(host::Build b, bool transposed, unsigned slot) {
  // The slot is not range-checked, and numbering can differ between the two tables.
  const host::Tables& t = tables(b);
  return transposed ? t.transposed[slot] : t.plain[slot];
}

std::string slot_name(host::Build b, bool transposed, unsigned slot) {
  return symbols().name_at(reinterpret_cast<uintptr_t>(slot_at(b, transposed, slot)));
}

const host::Constants& constants() {
  static host::Constants* c = new host::Constants(true);
  return *c;
}

std::string build_param_name(const testing::TestParamInfo<host::Build>& info) {
  return host::build_name(info.param);
}

}  // namespace testlib
