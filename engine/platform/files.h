#pragma once
// Files: the persistent data folder and whole-file text access.
#include <optional>
#include <string>

namespace engine::Files {

// The persistent data folder (with a trailing '/'): the override when one was set (--data-dir),
// else SDL's pref path. Throws std::runtime_error when neither can be had.
std::string DataDir();
void SetDataDir(const std::string& dir);  // creates it when missing
// The names of the default data folder (SDL's pref path: <organisation>/<app>); the game sets
// them at start (RunApp passes AppHooks' names on).
void SetAppName(const std::string& organisation, const std::string& app);

bool Exists(const std::string& path);
// Whole-file text; nullopt when the file cannot be opened.
std::optional<std::string> ReadText(const std::string& path);
// Writes atomically: a temporary file in the same folder (<path>.<six letters>.tmp, a new name
// created exclusively, never through a link), written whole and fsync'ed, renamed over the old
// one, then the folder fsync'ed; a crash leaves the old file or the new one, never a torn or
// empty one (and at most one temporary file, removed by the next write of that file). Throws
// std::runtime_error naming the file and the system's reason (a full disk, a read-only folder) on
// failure; the old file is then untouched and the temporary file removed.
void WriteTextAtomic(const std::string& path, const std::string& text);
// Creates an empty file if none exists. Throws on failure.
void Create(const std::string& path);

}  // namespace engine::Files
