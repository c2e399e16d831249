// Reads the static symbol table of a loaded shared object, to name the
// functions that table slots point to.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace elfsym {

struct Symbol {
  std::string name;
  uint64_t value = 0;  // offset from the load base
  uint64_t size = 0;
  bool function = false;
  bool global = false;
  bool weak = false;
};

class SymbolTable {
 public:
  // Loads the .symtab of the file at path; base is the address at which the
  // object is loaded.
  bool load(const std::string& path, uintptr_t base, std::string* error);
  // The name of the function starting at address, or "" if none.
  std::string name_at(uintptr_t address) const;
  const Symbol* find(const std::string& name) const;
  // The load address of the named symbol (local symbols included), or 0.
  uintptr_t address_of(const std::string& name) const;
  const std::vector<Symbol>& symbols() const { return symbols_; }

 private:
  uintptr_t base_ = 0;
  std::vector<Symbol> symbols_;
  std::multimap<uint64_t, size_t> by_value_;
};

// Loads the symbols of the object that contains address (through dladdr).
bool load_for(const void* address, SymbolTable* out, std::string* error);

}  // namespace elfsym
