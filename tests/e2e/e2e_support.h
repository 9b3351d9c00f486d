#pragma once
// What every playthrough test needs to read back from a run of the game.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace e2e {

// A file's whole text ("" when it cannot be read).
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace e2e
