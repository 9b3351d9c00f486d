/*
 * Keeps the path of the data folder and reads and writes whole files. An explicit SetDataDir wins;
 * otherwise DataDir asks the platform backend once, using the names from SetAppName, and keeps the
 * answer. Writers call backend::Written after success, so that the platform can persist the
 * change.
 */
#include "engine/platform/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/platform/files_backend.h"

namespace engine::Files {

namespace {
std::string g_data_dir;
std::string g_organisation;
std::string g_app = "game";

// An empty path stays empty; a slash alone would mean the root folder.
std::string WithSlash(std::string d) {
  if (!d.empty() && d.back() != '/') d.push_back('/');
  return d;
}
}  // namespace

void SetDataDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error(dir + ": cannot create the data folder: " + ec.message());
  // create_directories accepts a folder that already exists, so one that is read-only is caught
  // here. g_data_dir changes only after both checks.
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error(dir + ": cannot write to the data folder: " + std::strerror(errno));
  g_data_dir = WithSlash(dir);
}

void SetAppName(const std::string& organisation, const std::string& app) {
  g_organisation = organisation;
  g_app = app;
}

std::string DataDir() {
  if (g_data_dir.empty()) g_data_dir = WithSlash(backend::DefaultDataDir(g_organisation, g_app));
  return g_data_dir;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  // An empty file yields an empty string, not nullopt.
  ss << in.rdbuf();
  return ss.str();
}

void WriteTextAtomic(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw std::runtime_error(tmp + ": cannot open for writing: " + std::strerror(errno));
  // The data has to reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                  std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const int close_rc = std::fclose(f);
  if (!ok || close_rc != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error(tmp + ": write failed: " + std::strerror(errno));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string err = std::strerror(errno);
    std::remove(tmp.c_str());
    throw std::runtime_error(path + ": cannot replace the file: " + err);
  }
  backend::Written(path);
}

void Create(const std::string& path) {
  if (Exists(path)) return;
  // Append mode creates the file without truncating one that appeared since the check.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
  std::fclose(f);
  backend::Written(path);
}

}  // namespace engine::Files
