/*
 * Turns a runtime type into a short readable name by demangling it and dropping namespaces, those
 * inside template arguments too.
 */
#include "engine/core/type_name.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace engine {

std::string BareTypeName(const std::type_info& ti) {
  int status = 0;
  // __cxa_demangle allocates with malloc, so the result goes back through free; on failure the raw
  // name is used.
  std::unique_ptr<char, void (*)(void*)> d(
      abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && d ? std::string(d.get()) : std::string(ti.name());
  for (const std::string anon = "(anonymous namespace)::";;) {
    const size_t at = full.find(anon);
    if (at == std::string::npos) break;
    full.erase(at, anon.size());
  }
  // Drop every namespace qualifier ("a::b::C<x::Y>" -> "C<Y>").
  std::string out;
  size_t word_start = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    if (full[i] == ':' && i + 1 < full.size() && full[i + 1] == ':') {
      // Drops the word just copied: in C<x::Y> only x goes, since word_start sits after the
      // bracket.
      out.resize(word_start);
      ++i;
      continue;
    }
    out.push_back(full[i]);
    const char c = full[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) word_start = out.size();
  }
  return out;
}

}  // namespace engine
