/*
 * Parses an ELF file from disk and translates between symbol names and run-time addresses.
 * load_for asks the dynamic loader which object holds an address and hands its path and base to
 * load, which fills a symbol vector and an index from symbol value to vector position. The lookups
 * read that shared state, so a load has to succeed first. Values are kept relative to the base,
 * which is added or subtracted during each conversion.
 */
#include "tools/elf_symbols.h"

#include <dlfcn.h>
#include <elf.h>
#include <stdio.h>
#include <string.h>

namespace elfsym {

// A failure before the tables are cleared leaves the previous symbols in place, while a file that
// yields no usable symbol leaves them empty.
bool SymbolTable::load(const std::string& path, uintptr_t base, std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  if (data.size() < sizeof(Elf64_Ehdr) || memcmp(data.data(), ELFMAG, SELFMAG) != 0) {
    *error = path + " is not an ELF file";
    return false;
  }
  const Elf64_Ehdr* eh = reinterpret_cast<const Elf64_Ehdr*>(data.data());
  if (eh->e_shoff + uint64_t(eh->e_shnum) * sizeof(Elf64_Shdr) > data.size()) {
    *error = path + " has a truncated section table";
    return false;
  }
  const Elf64_Shdr* sh = reinterpret_cast<const Elf64_Shdr*>(data.data() + eh->e_shoff);
  symbols_.clear();
  by_value_.clear();
  for (unsigned i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_SYMTAB) continue;
    // In a symbol table section, sh_link is the section index of the string table that st_name
    // offsets point into.
    const Elf64_Shdr& strs = sh[sh[i].sh_link];
    const Elf64_Sym* syms = reinterpret_cast<const Elf64_Sym*>(data.data() + sh[i].sh_offset);
    const char* names = reinterpret_cast<const char*>(data.data() + strs.sh_offset);
    size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      const Elf64_Sym& s = syms[k];
      // Undefined symbols are references to other objects and have no address in this one.
      if (s.st_name == 0 || s.st_shndx == SHN_UNDEF) continue;
      const int type = ELF64_ST_TYPE(s.st_info), bind = ELF64_ST_BIND(s.st_info);
      if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
      Symbol sym;
      sym.name = names + s.st_name;
      sym.value = s.st_value;
      sym.size = s.st_size;
      sym.function = type == STT_FUNC;
      sym.global = bind == STB_GLOBAL;
      sym.weak = bind == STB_WEAK;
      // size() is taken before push_back, so it is the position this symbol is about to get.
      // Positions stay valid when the vector grows, and the multimap keeps aliases that share one
      // value.
      by_value_.emplace(sym.value, symbols_.size());
      symbols_.push_back(sym);
    }
  }
  if (symbols_.empty()) {
    *error = path + " has no .symtab";
    return false;
  }
  base_ = base;
  return true;
}

// Matches only an exact start: with base 0x7000, address 0x7120 looks up value 0x120. Among
// function aliases the first one in file order wins.
std::string SymbolTable::name_at(uintptr_t address) const {
  auto range = by_value_.equal_range(uint64_t(address - base_));
  for (auto it = range.first; it != range.second; ++it)
    if (symbols_[it->second].function) return symbols_[it->second].name;
  return "";
}

// Scans in file order and returns the first match. The pointer leads into symbols_, so a later
// load invalidates it.
const Symbol* SymbolTable::find(const std::string& name) const {
  for (const Symbol& s : symbols_)
    if (s.name == name) return &s;
  return nullptr;
}

uintptr_t SymbolTable::address_of(const std::string& name) const {
  const Symbol* s = find(name);
  return s ? base_ + uintptr_t(s->value) : 0;
}

bool load_for(const void* address, SymbolTable* out, std::string* error) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) {
    *error = "no loaded object contains the address";
    return false;
  }
  return out->load(info.dli_fname, reinterpret_cast<uintptr_t>(info.dli_fbase), error);
}

}  // namespace elfsym
