#include "engine/platform/files.h"

#include <fcntl.h>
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

std::string WithSlash(std::string d) {
  if (!d.empty() && d.back() != '/') d.push_back('/');
  return d;
}
}  // namespace

void SetDataDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error(dir + ": cannot create the data folder: " + ec.message());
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
  ss << in.rdbuf();
  return ss.str();
}

namespace {
// Writes all of `text` to fd, going on after short writes and interrupted calls.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Flushes the folder holding `path`, so that a rename in it survives a power cut.
void SyncFolder(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // the rename stands; only its durability is not forced
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

void WriteTextAtomic(const std::string& path, const std::string& text) {
  // One temporary name per file: a crash leaves at most this one behind, and the next save
  // truncates and reuses it.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(tmp + ": cannot open for writing: " + std::strerror(errno));
  const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int err = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    ::unlink(tmp.c_str());
    throw std::runtime_error(tmp + ": write failed: " + std::strerror(ok ? errno : err));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    throw std::runtime_error(path + ": cannot replace the file: " + why);
  }
  SyncFolder(path);
  backend::Written(path);
}

void Create(const std::string& path) {
  if (Exists(path)) return;
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
  std::fclose(f);
  backend::Written(path);
}

}  // namespace engine::Files
