// The settings file's reader: any text gives settings or an error that says what is wrong (it
// never throws), and settings that load are written to a line that loads back to the same
// settings and the same line.
#include <string>

#include "fuzz/fuzz_support.h"
#include "levelflow/game_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  SettingsParse parsed;
  try {
    parsed = ParseSettings(text);
  } catch (const std::exception& e) {
    fuzz::Finding(std::string("the settings reader threw: ") + e.what());
  }
  if (!parsed.settings) {
    if (parsed.error.empty()) fuzz::Finding("settings refused without a message");
    return 0;
  }
  if (!parsed.error.empty()) fuzz::Finding("settings both read and refused: " + parsed.error);
  const std::string saved = SettingsText(*parsed.settings);
  const SettingsParse again = ParseSettings(saved);
  if (!again.settings) fuzz::Finding("saved settings do not load: " + again.error + "\n" + saved);
  if (!(*again.settings == *parsed.settings))
    fuzz::Finding("saved settings load as other settings:\n" + saved);
  if (SettingsText(*again.settings) != saved) fuzz::Finding("saved settings change:\n" + saved);
  return 0;
}
