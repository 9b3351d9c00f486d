#include "engine/platform/replay.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace engine {

SessionRecorder::~SessionRecorder() {
  if (file_) std::fclose(file_);
}

bool SessionRecorder::Open(const std::string& path, int screen_width, int screen_height,
                           std::string& error, long cap_bytes) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = path + ": cannot write the replay: " + std::strerror(errno);
    return false;
  }
  path_ = path;
  cap_ = cap_bytes;
  written_ = 0;
  last_dt_ = -1.0;
  capped_ = false;
  char line[160];
  const int n =
      std::snprintf(line, sizeof line,
                    "# a recorded session: play it again with --input %s\n"
                    "screen %dx%d\n",
                    std::filesystem::path(path).filename().c_str(), screen_width, screen_height);
  Write(line, n);
  std::fflush(file_);
  return true;
}

void SessionRecorder::Write(const char* text, int length) {
  if (!file_ || capped_ || length <= 0) return;
  if (written_ + length > cap_) {
    // The note fits: the cap leaves room for it.
    static const char kNote[] = "# the recording stops here: it reached its size cap\n";
    std::fwrite(kNote, 1, sizeof kNote - 1, file_);
    capped_ = true;
    return;
  }
  std::fwrite(text, 1, static_cast<size_t>(length), file_);
  written_ += length;
}

void SessionRecorder::Frame(long frame, const InputFrame& input, double dt) {
  if (!file_ || capped_) return;
  char line[160];
  // A frame time is written when it changes: a fixed-step run has one line, a live one a line a
  // frame. %.17g gives the double back exactly.
  if (dt != last_dt_) {
    Write(line, std::snprintf(line, sizeof line, "%ld dt %.17g\n", frame, dt));
    last_dt_ = dt;
  }
  for (const PointerEvent& e : input.pointer) {
    switch (e.kind) {
      case PointerEvent::Kind::Down:
        Write(line,
              std::snprintf(line, sizeof line, "%ld down %.9g %.9g\n", frame,
                            static_cast<double>(e.position.x), static_cast<double>(e.position.y)));
        break;
      case PointerEvent::Kind::Move:
        Write(line,
              std::snprintf(line, sizeof line, "%ld move %.9g %.9g\n", frame,
                            static_cast<double>(e.position.x), static_cast<double>(e.position.y)));
        break;
      case PointerEvent::Kind::Up:
        Write(line, std::snprintf(line, sizeof line, "%ld up\n", frame));
        break;
    }
  }
  for (const std::string& key : input.keys_down) {
    // A script's key is one word; the game's keys are ("W", "=", "F3"). A name with a space
    // ("Left Shift") is kept as a note.
    const bool one_word = key.find_first_of(" \t#") == std::string::npos && !key.empty();
    Write(line, std::snprintf(line, sizeof line, one_word ? "%ld key %.60s\n" : "# %ld key %.60s\n",
                              frame, key.c_str()));
  }
  std::fflush(file_);
}

void SessionRecorder::Close(long frames) {
  if (!file_) return;
  char line[64];
  Write(line, std::snprintf(line, sizeof line, "%ld end\n", frames));
  std::fclose(file_);
  file_ = nullptr;
}

std::string NewSessionReplay(const std::string& data_dir, int keep) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(data_dir) / "replays";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec))
    throw std::runtime_error(dir.string() + ": cannot make the replays folder: " + ec.message());
  std::vector<fs::path> sessions;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.rfind("session-", 0) == 0 && e.path().extension() == ".txt")
      sessions.push_back(e.path());
  }
  // The names start with the time, so their order is the sessions' order.
  std::sort(sessions.begin(), sessions.end());
  const size_t room = static_cast<size_t>(std::max(keep - 1, 0));
  for (size_t i = 0; i + room < sessions.size(); ++i) fs::remove(sessions[i], ec);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char stamp[32], name[80];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // Milliseconds, so that sessions started within one second still sort in their order.
  std::snprintf(name, sizeof name, "session-%s.%03ld-%d.txt", stamp, now.tv_nsec / 1000000,
                static_cast<int>(::getpid()));
  return (dir / name).string();
}

}  // namespace engine
