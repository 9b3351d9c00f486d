#include "engine/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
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

constexpr size_t kTempLetters = 6;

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

namespace {
// "<file>.<six letters>.tmp": the temporaries of a file, told apart from any other file of the
// folder by that form (and the plain "<file>.tmp" of earlier versions).
bool IsTemporaryOf(const std::string& name, const std::string& file) {
  if (name == file + ".tmp") return true;
  constexpr size_t kTail = 1 + kTempLetters + 4;  // ".ab12CD.tmp"
  return name.size() == file.size() + kTail && name.compare(0, file.size(), file) == 0 &&
         name[file.size()] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// Temporaries left by a save that was cut off (the game killed mid-write). Only regular files
// go: a link or anything else of that name is not ours and stays, and so does what it points
// at.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& file) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsTemporaryOf(name, file)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

// Makes a new temporary file beside `path` under a name no other file has, created here and
// now (never an existing file, never through a link); its descriptor, its name in `tmp`.
int CreateTemporary(const std::string& path, std::string& tmp) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<uint64_t> counter{0};
  uint64_t seed =
      static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t x = seed + 0xBF58476D1CE4E5B9ull * ++counter;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    tmp = path + ".";
    for (size_t i = 0; i < kTempLetters; ++i, x /= 62) tmp += kLetters[x % 62];
    tmp += ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
}  // namespace

void WriteTextAtomic(const std::string& path, const std::string& text) {
  // A new temporary file each time, under a name of its own: a link or file planted under a
  // name the game would use is never opened. A crash leaves at most one behind, which the next
  // save of the file removes.
  const std::filesystem::path file(path);
  RemoveLeftovers(file.parent_path(), file.filename().string());
  std::string tmp;
  const int fd = CreateTemporary(path, tmp);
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
  // Append mode creates the file without truncating one that appeared since the check.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
  std::fclose(f);
  backend::Written(path);
}

}  // namespace engine::Files
