/*
 * Holds one settings record for the run and moves it between memory and a JSON file. Loading
 * replaces the record and leaves a FileState that decides how a later save treats the file on
 * disk. The single-setting calls copy the record, change one member and hand it to Set, which
 * compares, stores, saves and then raises the change event. Parsing and building the text touch no
 * shared state, so they work without the store.
 */
#include "levelflow/game_settings.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/core/json_read.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace {

// The order in which the known keys are written. A key added here needs its branch in Member too,
// because SettingsText uses the member pointer without a null test.
constexpr const char* kKeys[] = {"Sound", "Vibration", "ColourMarks"};

bool Settings::*Member(std::string_view key) {
  if (key == "Sound") return &Settings::Sound;
  if (key == "Vibration") return &Settings::Vibration;
  if (key == "ColourMarks") return &Settings::ColourMarks;
  return nullptr;
}

// What a value is, for an error: "the string \"yes\"", "the number 1", "an array".
std::string Describe(const nlohmann::ordered_json& j) {
  switch (j.type()) {
    case nlohmann::ordered_json::value_t::null:
      return "null";
    case nlohmann::ordered_json::value_t::object:
      return "an object";
    case nlohmann::ordered_json::value_t::array:
      return "an array";
    case nlohmann::ordered_json::value_t::string:
      return "the string " + engine::JsonExcerpt(j);
    case nlohmann::ordered_json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    default:
      return "the number " + engine::JsonExcerpt(j);
  }
}

// True for empty text as well; the four characters are the whitespace JSON allows.
bool OnlySpace(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// The store of this run.
enum class FileState {
  Unread,      // not looked at: changes are not saved
  Missing,     // no file (or no data folder): the defaults, saved on the first change
  Good,        // read; saving replaces it
  Broken,      // read but refused: kept aside on the first save
  Unreadable,  // there but not readable: never overwritten unread
};
struct Store {
  Settings current;
  FileState state = FileState::Unread;
  std::string broken_text;  // a Broken file's text
  engine::Event<> changed;
};
// Built on the first call, so the store is ready even for a caller that runs during static
// initialisation.
Store& S() {
  static Store s;
  return s;
}

// Raises no change event, even when the values differ from those held before.
void LoadFile() {
  Store& s = S();
  s.current = Settings{};
  s.broken_text.clear();
  // Set before the path is asked for: with no data folder the early return leaves Missing, so a
  // later change still tries to save.
  s.state = FileState::Missing;
  std::string path;
  try {
    path = GameSettings::FilePath();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(GameSettings::kFileName) + ": settings not read: " + e.what());
    return;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) return;
  if (status.type() != std::filesystem::file_type::regular) {
    engine::Log::Error(path +
                       ": not a settings file (not a regular file): the default settings "
                       "hold and nothing is written there");
    s.state = FileState::Unreadable;
    return;
  }
  const auto size = std::filesystem::file_size(path, ec);
  // Tested before reading, so an oversized file is never loaded: 65536 bytes pass, 65537 do not.
  // If the size cannot be had, ReadText decides.
  if (!ec && size > kMaxSettingsBytes) {
    engine::Log::Error(
        path + ": " + std::to_string(size) + " bytes, too large for a settings file (at most " +
        std::to_string(kMaxSettingsBytes) + "): the default settings hold; the file is kept");
    s.state = FileState::Unreadable;  // too large to keep a copy of: never overwritten
    return;
  }
  std::optional<std::string> text = engine::Files::ReadText(path);
  if (!text) {
    engine::Log::Error(path + ": cannot be read: the default settings hold; the file is kept");
    s.state = FileState::Unreadable;
    return;
  }
  SettingsParse parsed = ParseSettings(*text);
  if (!parsed.settings) {
    engine::Log::Error(path + ": " + parsed.error +
                       ": the default settings hold; the file is kept until a setting changes");
    s.state = FileState::Broken;
    s.broken_text = std::move(*text);
    return;
  }
  s.current = std::move(*parsed.settings);
  s.state = FileState::Good;
}

void Save() {
  Store& s = S();
  if (s.state == FileState::Unread) return;
  std::string path;
  try {
    path = GameSettings::FilePath();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(GameSettings::kFileName) + ": settings not saved: " + e.what());
    return;
  }
  if (s.state == FileState::Unreadable) {
    engine::Log::Error(path +
                       ": settings not saved: the file there could not be read, so it is "
                       "not overwritten (the change holds for this run)");
    return;
  }
  try {
    // The old text is written aside before the settings file is replaced. If that copy fails, the
    // state stays Broken and the next change tries again; once it is made, the state moves on, so
    // a later retry does not write the copy twice.
    if (s.state == FileState::Broken) {
      const std::string kept = path + GameSettings::kBrokenSuffix;
      engine::Files::WriteTextAtomic(kept, s.broken_text);
      engine::Log::Warning(path + ": the unreadable settings are kept in " + kept);
      s.state = FileState::Good;
      s.broken_text.clear();
    }
    engine::Files::WriteTextAtomic(path, SettingsText(s.current));
    s.state = FileState::Good;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("settings not saved: ") + e.what());
  }
}

// Works on a copy, because Set compares the new record with the current one and would see no
// difference if the store were edited in place.
void Change(bool Settings::*member, bool on) {
  Settings next = GameSettings::Current();
  next.*member = on;
  GameSettings::Set(next);
}

}  // namespace

// All or nothing: values gather in a local record that is handed out only at the end.
// {"Sound":false,"Vibration":1} gives an error about Vibration, and the false for Sound is dropped
// with it.
SettingsParse ParseSettings(std::string_view text) {
  SettingsParse out;
  if (text.size() > kMaxSettingsBytes) {
    out.error = std::to_string(text.size()) + " bytes, too large for a settings file (at most " +
                std::to_string(kMaxSettingsBytes) + ")";
    return out;
  }
  if (OnlySpace(text)) {
    out.error = "empty, no settings in it";
    return out;
  }
  nlohmann::ordered_json j;
  try {
    j = engine::ParseOrderedJson(text);
  } catch (const std::exception& e) {
    out.error = e.what();
    return out;
  }
  if (!j.is_object()) {
    out.error = "holds " + Describe(j) + ", not an object of settings";
    return out;
  }
  Settings s;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (bool Settings::*m = Member(it.key())) {
      if (!it.value().is_boolean()) {
        out.error = "\"" + it.key() + "\" must be true or false, not " + Describe(it.value());
        return out;
      }
      s.*m = it.value().get<bool>();
    } else {
      s.Other[it.key()] = it.value();
    }
  }
  out.settings = std::move(s);
  return out;
}

std::string SettingsText(const Settings& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const char* key : kKeys) j[key] = s.*Member(key);
  for (auto it = s.Other.begin(); it != s.Other.end(); ++it) j[it.key()] = it.value();
  // An indent of -1 keeps the text on one line, and the replace handler substitutes invalid UTF-8
  // where dump would otherwise throw. With Sound off and an unknown "Lang" the text is
  // {"Sound":false,"Vibration":true,"ColourMarks":true,"Lang":"en"}.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Refers to the live record, so a later Set or Load shows through it; copy it to keep the old
// values.
const Settings& GameSettings::Current() {
  return S().current;
}

void GameSettings::Load() {
  LoadFile();
}

bool GameSettings::Loaded() {
  // True after a Load that failed too, since every path through LoadFile leaves a state other than
  // Unread.
  return S().state != FileState::Unread;
}

void GameSettings::SetSound(bool on) {
  Change(&Settings::Sound, on);
}
void GameSettings::SetVibration(bool on) {
  Change(&Settings::Vibration, on);
}
void GameSettings::SetColourMarks(bool on) {
  Change(&Settings::ColourMarks, on);
}

void GameSettings::Set(const Settings& s) {
  if (Current() == s) return;
  // Stored first because Save writes the stored record, and listeners then read the new values. A
  // save that fails is logged and the change is still announced.
  S().current = s;
  Save();
  S().changed.Raise();
}

engine::Event<>& GameSettings::Changed() {
  return S().changed;
}

std::string GameSettings::FilePath() {
  // Joined without a separator, so the folder string has to end in one.
  return engine::Files::DataDir() + kFileName;
}

// Keeps the listeners, raises nothing and leaves the file alone.
void GameSettings::Reset() {
  Store& s = S();
  s.current = Settings{};
  s.state = FileState::Unread;
  s.broken_text.clear();
}
