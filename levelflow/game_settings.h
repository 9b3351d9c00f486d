#pragma once
// The player's settings (sound, vibration, colour marks) and their own small file in the data
// folder, "Settings.json", apart from the player's record:
//
//   {"Sound":true,"Vibration":true,"ColourMarks":true}
//
// Every key is optional (a missing one takes its default, on); keys this version does not know
// are kept as they stand and written back. A file that cannot be read or is not such an object
// is reported as an error naming the file and what is wrong; the defaults hold for the run and
// the file is left untouched until the player changes a setting. That first save keeps the old
// text beside the new file, as "Settings.json.broken", so nothing the player had is lost.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/event.h"

struct Settings {
  bool Sound = true;        // the cues play; off mutes the mixer too
  bool Vibration = true;    // a rumble on a hit and on death, where the device can
  bool ColourMarks = true;  // shapes beside the colours on gates, crowds and the runner
  // Keys of the file this version does not know, in their order.
  nlohmann::ordered_json Other = nlohmann::ordered_json::object();

  friend bool operator==(const Settings&, const Settings&) = default;
};

// A parse gives settings, or an error saying what is wrong (without the file's name).
struct SettingsParse {
  std::optional<Settings> settings;
  std::string error;
};

// The largest settings file read (a bigger one is refused unread).
inline constexpr size_t kMaxSettingsBytes = 64 * 1024;

// Reads a settings file's text: a JSON object whose "Sound", "Vibration" and "ColourMarks" are
// true or false when present. Never throws.
SettingsParse ParseSettings(std::string_view text);
// The file's text: one line, the known keys first, then the others as they were read.
std::string SettingsText(const Settings& s);

// The settings of this run, class-wide. Load() reads the file in the data folder (the main
// scene's SettingsApply does it at the start); from then on every change is saved (an atomic
// write). Before any Load the defaults hold and changes stay in memory.
class GameSettings {
 public:
  static constexpr const char* kFileName = "Settings.json";
  static constexpr const char* kBrokenSuffix = ".broken";

  // The settings now.
  static const Settings& Current();
  // Reads the file (again), replacing the settings held; problems are logged, naming the file.
  static void Load();
  static bool Loaded();
  // Changes one setting: saved and announced when it differs from the value now.
  static void SetSound(bool on);
  static void SetVibration(bool on);
  static void SetColourMarks(bool on);
  // Changes them all (the unknown keys too): saved and announced when they differ.
  static void Set(const Settings& s);
  // Raised after every change.
  static engine::Event<>& Changed();
  // The settings file's path in the data folder (throws when there is no data folder).
  static std::string FilePath();
  // Back to the defaults, unloaded (tests).
  static void Reset();
};
