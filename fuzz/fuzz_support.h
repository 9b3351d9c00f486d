#pragma once
// Shared bits of the fuzz targets: a quiet log, a scratch folder, and the rule every loader keeps:
// bad input ends in an exception that names what is wrong (std::exception with a message);
// anything else (a crash, a hang, a sanitizer report, an empty message) is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/platform/log.h"

namespace fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A scratch folder for this process, removed at exit.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    engine::Log::SetConsole(false);
    std::string tmpl = (std::filesystem::temp_directory_path() / "ts_fuzz_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    static std::string keep = tmpl;
    std::atexit([] { std::filesystem::remove_all(keep); });
    return tmpl;
  }();
  return dir;
}

inline void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) std::abort();
}

// A rejected input must say why.
inline void Rejected(const std::exception& e) {
  if (std::string_view(e.what()).empty()) {
    std::fprintf(stderr, "a loader rejected its input without a message\n");
    std::abort();
  }
}

[[noreturn]] inline void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz
