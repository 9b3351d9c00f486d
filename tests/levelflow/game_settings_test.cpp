// The settings file: what the reader takes and refuses, and the store that keeps a broken file
// until the player changes a setting and then keeps its text beside the new one.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/files.h"
#include "levelflow/game_settings.h"
#include "tests/support/test_support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
namespace fs = std::filesystem;

// A key absent from the text leaves its flag at true, so each row spells out all three flags:
// {"Sound":false} has to give false, true, true.
TEST(SettingsParse, GoodFiles) {
  const struct {
    const char* text;
    bool sound, vibration, marks;
    const char* other;  // the unknown keys kept, as JSON
  } cases[] = {
      {"{}", true, true, true, "{}"},
      {"{\"Sound\":false}", false, true, true, "{}"},
      {"{\"Sound\":true,\"Vibration\":false,\"ColourMarks\":false}", true, false, false, "{}"},
      {" \n{ \"ColourMarks\" : false }\n\n", true, true, false, "{}"},
      // A later version's keys stay for the next save, in order.
      {"{\"Music\":0.5,\"Sound\":false,\"Lang\":\"fr\"}", false, true, true,
       "{\"Music\":0.5,\"Lang\":\"fr\"}"},
      // A byte-order mark, as some editors write it.
      {"\xEF\xBB\xBF{\"Vibration\":false}", true, false, true, "{}"},
      // Escaped names are the same names.
      {"{\"\\u0053ound\":false}", false, true, true, "{}"},
  };
  for (const auto& c : cases) {
    SettingsParse p = ParseSettings(c.text);
    // Stops the test here on a refused text, because the checks below dereference p.settings.
    ASSERT_TRUE(p.settings) << c.text << ": " << p.error;
    EXPECT_EQ(p.settings->Sound, c.sound) << c.text;
    EXPECT_EQ(p.settings->Vibration, c.vibration) << c.text;
    EXPECT_EQ(p.settings->ColourMarks, c.marks) << c.text;
    // Compares the dumped text rather than the values, so the order of the kept keys counts too:
    // Music has to come before Lang.
    EXPECT_EQ(p.settings->Other.dump(), c.other) << c.text;
  }
}

// Each row gives a fragment the error must contain, not the whole message, so wording around the
// fragment can change without breaking the test.
TEST(SettingsParse, BadFilesSayWhatIsWrong) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "empty"},
      {"  \n\t", "empty"},
      {"{\"Sound\":false", "not valid JSON at line 1, column"},
      {"{\"Sound\":false}\n{}", "not valid JSON at line 2"},
      {"[true, false]", "holds an array, not an object of settings"},
      {"true", "holds true, not an object of settings"},
      {"null", "holds null, not an object"},
      {"\"Sound\"", "holds the string \"Sound\", not an object"},
      {"{\"Sound\":\"off\"}", "\"Sound\" must be true or false, not the string \"off\""},
      {"{\"Vibration\":0}", "\"Vibration\" must be true or false, not the number 0"},
      {"{\"ColourMarks\":null}", "\"ColourMarks\" must be true or false, not null"},
      {"{\"Sound\":{\"on\":true}}", "\"Sound\" must be true or false, not an object"},
      {"{\"Sound\":1e999}", "the number 1e999 is too large"},
      {"{\"Sound\":\"\xff\xfe\"}", "not valid JSON"},
      {"{\"Sound\":\"" + std::string(200, 'x') + "\"}", "not the string \"xxxx"},
      {std::string(kMaxSettingsBytes + 1, ' '), "too large for a settings file"},
      {std::string(5000, '[') + std::string(5000, ']'),
       "$[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"
       "[0"
       "...: nested deeper than 256 arrays and objects (line 1, column 257)"},
  };
  for (const auto& c : cases) {
    SettingsParse p = ParseSettings(c.text);
    // The texts are cut to 60 characters in failure output, since one row has 10,000 brackets and
    // another is longer than kMaxSettingsBytes.
    EXPECT_FALSE(p.settings) << c.text.substr(0, 60);
    EXPECT_NE(p.error.find(c.says), std::string::npos)
        << c.text.substr(0, 60) << " gave: " << p.error;
    // The deep-nesting row is the hard one: a path written out for 256 levels of "[0]" would take
    // 768 characters, so the reader has to shorten it with "..." to stay under 300.
    EXPECT_LT(p.error.size(), 300u) << "an error a player can read";
  }
}

TEST(SettingsParse, TheTextReadsBackTheSame) {
  Settings s;
  s.Sound = false;
  s.ColourMarks = false;
  s.Other["Music"] = 0.25;
  const std::string text = SettingsText(s);
  // The known settings come first in a fixed order, Vibration included although it was never set,
  // and the unknown keys follow. 0.25 is exact in binary, so its text and the value read back
  // cannot differ by rounding.
  EXPECT_EQ(text, "{\"Sound\":false,\"Vibration\":true,\"ColourMarks\":false,\"Music\":0.25}");
  SettingsParse p = ParseSettings(text);
  ASSERT_TRUE(p.settings);
  EXPECT_EQ(*p.settings, s);
}

// Whether a line of `level` holds `text`.
bool Logged(const LogCapture& log, LogLevel level, const std::string& text) {
  for (const engine::LogLine& l : log.Lines())
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

// Gives each test an empty data folder of its own. GameSettings is reached through static calls
// and outlives a test, so it is reset on the way in and on the way out; otherwise one test's
// settings would show up in the next.
class SettingsStore : public testing_support::EngineTest {
 protected:
  SettingsStore() {
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char tmpl[] = "/tmp/ts_settings_XXXXXX";
    dir = mkdtemp(tmpl);
    engine::Files::SetDataDir(dir);
    GameSettings::Reset();
  }
  ~SettingsStore() override {
    GameSettings::Reset();
    fs::remove_all(dir);
  }
  // The suffix goes after the extension: ".broken" gives Settings.json.broken in the same folder.
  std::string Path(const char* suffix = "") const { return dir + "/Settings.json" + suffix; }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // following Load.
  void Put(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }
  // A file that cannot be read compares as "<missing>", so the failed check shows it instead of
  // value() throwing.
  std::string Get(const char* suffix = "") const {
    return engine::Files::ReadText(Path(suffix)).value_or("<missing>");
  }
  std::string dir;
};

TEST_F(SettingsStore, NoFileGivesTheDefaultsAndTheFirstChangeWritesIt) {
  LogCapture log;
  int changes = 0;
  engine::Subscription sub = GameSettings::Changed().Subscribe([&] { ++changes; });
  GameSettings::Load();
  EXPECT_EQ(GameSettings::Current(), Settings{});
  EXPECT_FALSE(fs::exists(Path())) << "nothing is written until a setting changes";
  GameSettings::SetSound(true);  // the value it has: no change
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(fs::exists(Path()));
  GameSettings::SetSound(false);
  EXPECT_EQ(changes, 1);
  // A save writes the whole record, not just the setting that changed.
  EXPECT_EQ(Get(), "{\"Sound\":false,\"Vibration\":true,\"ColourMarks\":true}");
  EXPECT_EQ(testing_support::TemporariesOf(Path()), 0u);
  // A missing file is the normal first launch, so it must not log a warning or an error.
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);

  // The next launch reads it.
  GameSettings::Reset();
  // After the reset, the false below can only come from the file written above.
  GameSettings::Load();
  EXPECT_FALSE(GameSettings::Current().Sound);
  EXPECT_TRUE(GameSettings::Current().Vibration);
}

// Without a Load, a setter changes Current() but writes nothing, so a change lasts beyond the run
// only if Load came first.
TEST_F(SettingsStore, ChangesBeforeALoadStayInMemory) {
  GameSettings::SetColourMarks(false);
  EXPECT_FALSE(GameSettings::Current().ColourMarks);
  EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(SettingsStore, ABrokenFileIsReportedKeptAndSetAsideAtTheFirstChange) {
  // Vibration is readable here but is not salvaged: one bad value makes the whole file count for
  // nothing.
  const std::string broken = "{\"Sound\": nope, \"Vibration\": false}";
  Put(broken);
  LogCapture log;
  GameSettings::Load();
  EXPECT_EQ(GameSettings::Current(), Settings{}) << "the defaults hold";
  // Has to hold before back() below, which needs a line to exist and takes the last one logged to
  // be this error.
  ASSERT_EQ(log.Count(LogLevel::Error), 1u);
  const std::string& e = log.Lines().back().text;
  EXPECT_NE(e.find(Path()), std::string::npos) << e;
  EXPECT_NE(e.find("not valid JSON at line 1"), std::string::npos) << e;
  EXPECT_EQ(Get(), broken) << "untouched until the player changes a setting";

  GameSettings::SetVibration(false);
  EXPECT_EQ(Get(".broken"), broken) << "the old text is kept beside";
  EXPECT_EQ(Get(), "{\"Sound\":true,\"Vibration\":false,\"ColourMarks\":true}");
  EXPECT_TRUE(Logged(log, LogLevel::Warning, Path(".broken")));
  // Later changes only replace the new file.
  GameSettings::SetSound(false);
  // A second save must not set the file aside again, or the good file from the first change would
  // replace the player's old text.
  EXPECT_EQ(Get(".broken"), broken);
  EXPECT_EQ(Get(), "{\"Sound\":false,\"Vibration\":false,\"ColourMarks\":true}");
}

TEST_F(SettingsStore, UnknownKeysSurviveAChange) {
  Put("{\"Music\":0.5,\"ColourMarks\":false}");
  GameSettings::Load();
  EXPECT_FALSE(GameSettings::Current().ColourMarks);
  GameSettings::SetColourMarks(true);
  // Music stood first in the file but is written after the known settings, and the two absent
  // flags are written out as true.
  EXPECT_EQ(Get(), "{\"Sound\":true,\"Vibration\":true,\"ColourMarks\":true,\"Music\":0.5}");
}

TEST_F(SettingsStore, WhatCannotBeReadIsNeverOverwritten) {
  // A folder where the file should be, and a file too large to be settings.
  fs::create_directory(Path());
  {
    // Each half has its own capture, so an error from the folder case cannot satisfy a check on
    // the oversized file.
    LogCapture log;
    GameSettings::Load();
    EXPECT_TRUE(Logged(log, LogLevel::Error, Path() + ": not a settings file"));
    GameSettings::SetSound(false);
    EXPECT_FALSE(GameSettings::Current().Sound) << "the change holds for the run";
    EXPECT_TRUE(Logged(log, LogLevel::Error, "not overwritten"));
    EXPECT_TRUE(fs::is_directory(Path()));
  }
  // fs::remove deletes a folder only when it is empty, so this also throws if the store left
  // something inside.
  fs::remove(Path());
  // Drops the Sound=false held in memory from the first half.
  GameSettings::Reset();
  // The text is kMaxSettingsBytes + 16 characters long: 15 before the padding and one brace after
  // it.
  const std::string big = "{\"Sound\":false," + std::string(kMaxSettingsBytes, ' ') + "}";
  Put(big);
  {
    LogCapture log;
    GameSettings::Load();
    // The default, not the false in the file: nothing is taken from an oversized file.
    EXPECT_TRUE(GameSettings::Current().Sound);
    EXPECT_TRUE(Logged(log, LogLevel::Error, "too large for a settings file"));
    GameSettings::SetVibration(false);
    // The size is enough to show that no save happened, as a written record would be far shorter,
    // and it keeps the padding out of failure output.
    EXPECT_EQ(Get().size(), big.size());
  }
}

}  // namespace
