#include "memvars.h"

#include <unordered_map>

#include "strings.h"

namespace rt {

namespace {
std::unordered_map<std::string, Value>& Vars() {
  static std::unordered_map<std::string, Value> vars;
  return vars;
}

// Names are kept in upper case; plain ASCII names (the usual ones) skip the
// Unicode case mapping.
std::string Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) return Upper(name);
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return key;
}
}  // namespace

void MemVarPut(std::string_view name, Value value) { Vars()[Key(name)] = std::move(value); }

const Value* MemVarFind(std::string_view name) {
  auto it = Vars().find(Key(name));
  return it == Vars().end() ? nullptr : &it->second;
}

bool MemVarExists(std::string_view name) { return MemVarFind(name) != nullptr; }

Value MemVarGet(std::string_view name) {
  const Value* v = MemVarFind(name);
  return v ? *v : Value();
}

void MemVarRelease(std::string_view name) { Vars().erase(Key(name)); }

void MemVarReleaseAll() { Vars().clear(); }

}  // namespace rt
