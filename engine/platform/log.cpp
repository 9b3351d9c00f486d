/*
 * Sends log lines to the console and an optional file through one spdlog logger, and counts
 * warnings and errors. Write is the way in for the level methods: it counts, hands the line to the
 * registered LogCapture objects, then logs it. The shared State holds the sinks; SetFile and
 * SetConsole change it and call Rebuild, without which the logger would keep its earlier sink
 * list.
 */
#include "engine/platform/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    default:
      return spdlog::level::err;
  }
}

LogLevel FromSpd(spdlog::level::level_enum l) {
  if (l >= spdlog::level::err) return LogLevel::Error;
  if (l == spdlog::level::warn) return LogLevel::Warning;
  return LogLevel::Info;
}

// Writes "LEVEL text" lines to a FILE*.
class LineSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LineSink(FILE* f, bool owned, std::string path = {})
      : file_(f), owned_(owned), path_(std::move(path)) {}
  ~LineSink() override {
    if (owned_ && file_) std::fclose(file_);
  }

 protected:
  // base_sink calls this holding its mutex. Level and payload are written directly, so no spdlog
  // pattern applies; the payload need not end in a null, hence the explicit length.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const char* name = Log::LevelName(FromSpd(msg.level));
    const bool written =
        std::fprintf(file_, "%s %.*s\n", name, static_cast<int>(msg.payload.size()),
                     msg.payload.data()) >= 0;
    if (!written) Failed(errno);
  }
  // stdio may buffer the line, so a full disk can show up here and not in sink_it_.
  void flush_() override {
    if (std::fflush(file_) != 0) Failed(errno);
  }

 private:
  // A log file that cannot be written (a full disk, /dev/full) is said once on standard error;
  // the game goes on, the console still has every line.
  void Failed(int err) {
    if (path_.empty() || failed_) return;
    failed_ = true;
    std::fprintf(stderr, "%s: the log file cannot be written: %s (later lines are lost)\n",
                 path_.c_str(), std::strerror(err));
  }

  FILE* file_;
  bool owned_;
  std::string path_;  // of a log file; empty for the console
  bool failed_ = false;
};

struct State {
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<LineSink> console;
  std::shared_ptr<LineSink> file;
  std::vector<LogCapture*> captures;
  int warnings = 0;
  int errors = 0;
  bool console_on = true;

  State() {
    console = std::make_shared<LineSink>(stderr, false);
    logger = std::make_shared<spdlog::logger>("game", console);
    logger->set_level(spdlog::level::trace);
    // Flushes after each line, so what was logged before a crash has left the process's own
    // buffer.
    logger->flush_on(spdlog::level::trace);
  }
  void Rebuild() {
    auto& sinks = logger->sinks();
    sinks.clear();
    if (console_on) sinks.push_back(console);
    if (file) sinks.push_back(file);
  }
};

// Built on first use, so a line can be logged even from another file's static initialiser.
State& S() {
  static State s;
  return s;
}

}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARNING";
    default:
      return "ERROR";
  }
}

void Log::Write(LogLevel level, std::string_view text) {
  State& s = S();
  if (level == LogLevel::Warning) ++s.warnings;
  if (level == LogLevel::Error) ++s.errors;
  // Captures are served apart from the sinks: they get lines even with the console off and no file
  // set.
  for (LogCapture* c : s.captures) c->Add(level, text);
  // The text goes in as a finished message, not a format string, so braces in it are printed as
  // they are.
  s.logger->log(ToSpd(level), spdlog::string_view_t(text.data(), text.size()));
}

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::SetFile(const std::string& path) {
  State& s = S();
  // The logger's sink list still holds the old sink; its file is closed when Rebuild clears that
  // list.
  s.file.reset();
  if (!path.empty()) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error(path + ": cannot open the log file for writing");
    s.file = std::make_shared<LineSink>(f, true, path);
  }
  s.Rebuild();
}

void Log::SetConsole(bool on) {
  S().console_on = on;
  S().Rebuild();
}

int Log::Warnings() {
  return S().warnings;
}
int Log::Errors() {
  return S().errors;
}
void Log::ResetCounts() {
  S().warnings = 0;
  S().errors = 0;
}

LogCapture::LogCapture() {
  S().captures.push_back(this);
}

// Write calls through the raw pointers in the list, so a capture must leave it before it dies.
LogCapture::~LogCapture() {
  auto& c = S().captures;
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

// Matches a whole line, not a part of one: "disk" does not find "disk full".
bool LogCapture::Contains(std::string_view text) const {
  for (auto& l : lines_)
    if (l.text == text) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (auto& l : lines_)
    if (l.level == level && l.text == text) return true;
  return false;
}

size_t LogCapture::Count(LogLevel level) const {
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                           [&](const LogLine& l) { return l.level == level; }));
}

}  // namespace engine
