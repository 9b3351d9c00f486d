#pragma once
// Session replays: a run written down as an input script that plays it again exactly (the
// screen, every pointer and key event, every frame's time), so a fault met while playing can be
// handed over as a file and watched again, headless or in a window.
#include <cstdio>
#include <string>

#include "engine/platform/input.h"

namespace engine {

class SessionRecorder {
 public:
  // A session's file is capped: past this the recording stops (with a note saying so).
  static constexpr long kDefaultCap = 8L << 20;

  SessionRecorder() = default;
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;
  ~SessionRecorder();

  // Starts the file (replacing one there). False, with the system's reason in `error`, when it
  // cannot be made.
  bool Open(const std::string& path, int screen_width, int screen_height, std::string& error,
            long cap_bytes = kDefaultCap);
  bool IsOpen() const { return file_ != nullptr; }
  // The events and the frame time of one frame, as the engine got them. Flushed at once, so a
  // crash loses at most the frame it happened in.
  void Frame(long frame, const InputFrame& input, double dt);
  // Ends the file with "<frames> end" and closes it.
  void Close(long frames);
  bool Capped() const { return capped_; }
  const std::string& Path() const { return path_; }

 private:
  void Write(const char* text, int length);
  std::FILE* file_ = nullptr;
  std::string path_;
  long cap_ = kDefaultCap;
  long written_ = 0;
  double last_dt_ = -1.0;
  bool capped_ = false;
};

// The data folder's own replays, `<data>/replays/session-<local time>-<pid>.txt`: makes the folder,
// removes the oldest sessions so that `keep` - 1 remain, and returns the new session's path.
// Throws std::runtime_error naming the folder when it cannot be made.
std::string NewSessionReplay(const std::string& data_dir, int keep);
constexpr int kKeptSessions = 5;

}  // namespace engine
