#pragma once
// Logging at info, warning and error level through spdlog. Texts are logged exactly as given
// (UTF-8). Counts of warnings and errors feed the run summary; LogCapture records lines for tests.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// Every line also goes to this file as "LEVEL text"; empty closes it. Throws when it cannot open.
void SetFile(const std::string& path);
// Console output (stderr) on or off; on by default.
void SetConsole(bool on);
int Warnings();
int Errors();
void ResetCounts();
const char* LevelName(LogLevel level);  // "INFO", "WARNING", "ERROR"
}  // namespace Log

struct LogLine {
  LogLevel level;
  std::string text;
};

// Records every line logged while it lives (nests).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  size_t Count(LogLevel level) const;
  void Clear() { lines_.clear(); }
  void Add(LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); }

 private:
  std::vector<LogLine> lines_;
};

}  // namespace engine
