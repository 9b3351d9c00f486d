// The save file: its exact text, reading rules, the save modes, atomic saves and TimeRecoder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/platform/files.h"
#include "kit/persistence.h"
#include "tests/support/test_support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using Qo_DataCenter::DataModel;
using Qo_DataCenter::DataProcessor;
using QoFile::FileManager;
using QoFile::SaveMode;
namespace fs = std::filesystem;

// What a save writes for a record that holds only defaults. Tests compare the whole text, so key
// order, the lack of spaces and whole floats written without a decimal point all matter. The
// health number appears under two keys, HealthCenter and healthCenter.
const char* kFresh =
    "{\"LevelData\":{\"LevelNumber\":0},\"CoinCenter\":{\"CoinNumber\":0},\"HealthCenter\":{"
    "\"HealthNumber\":0},\"ActorName\":null,\"Enemy\":{\"Health\":21,\"Name\":\"NameQo\"},"
    "\"V3Data_2\":null,\"V3Data_1\":{\"x\":12,\"y\":21,\"z\":31},\"LastTime\":\"\","
    "\"healthCenter\":{\"HealthNumber\":0}}";

class PersistenceTest : public testing_support::EngineTest {
 protected:
  // Each test works in a directory of its own. The template is a char array because mkdtemp writes
  // the final name into it. The record and the clock are static, so both are reset to keep one
  // test's state out of the next; the record is loaded on first access, after the data directory
  // is set.
  PersistenceTest() {
    char tmpl[] = "/tmp/ts_persist_XXXXXX";
    dir = mkdtemp(tmpl);
    engine::Files::SetDataDir(dir);
    DataProcessor::Reset();
    TimeRecoder::Now = nullptr;
  }
  ~PersistenceTest() override {
    DataProcessor::Reset();
    TimeRecoder::Now = nullptr;
    fs::remove_all(dir);
  }
  std::string SavePath() const { return dir + "/BaseDataJson.Json"; }
  // Binary mode keeps the bytes exactly as given, and the temporary stream closes the file at the
  // end of the statement, so the text is complete before anything reads it.
  void Put(const std::string& text) const { std::ofstream(SavePath(), std::ios::binary) << text; }
  // The marker keeps an absent file distinct from an empty one in comparisons.
  std::string Get() const { return engine::Files::ReadText(SavePath()).value_or("<missing>"); }
  std::string dir;
};

// Builds a wall-clock time with no time zone attached, so the expected texts are the same on every
// machine: At(2026, 3, 4, 5, 6, 7) is saved as "2026-03-04 05:06:07".
LocalTime At(int y, unsigned m, unsigned d, int h, int mi = 0, int s = 0) {
  using namespace std::chrono;
  return local_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST_F(PersistenceTest, FirstLaunchWritesTheExactLine) {
  LogCapture log;
  // The capture above must already exist, since this first access loads the record and creates the
  // file.
  DataModel& d = DataProcessor::Data();
  EXPECT_EQ(Get(), "{}");  // created by the first load
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Create " + SavePath()));
  EXPECT_TRUE(log.Contains("EndCreate"));
  EXPECT_EQ(d.Enemy->Health, 21);
  EXPECT_EQ(d.V3Data_1->GetVector3(), glm::vec3(12, 21, 31));
  EXPECT_FALSE(d.ActorName);
  EXPECT_FALSE(d.V3Data_2);

  d.LevelData()->LevelNumber = 1;  // the level refresh runs before the save
  TimeRecoder::Now = [] { return At(2026, 3, 4, 5, 6, 7); };
  // The component saves within its first frame, which is why the file still reads "{}" until then.
  Make("Clock").AddComponent<TimeRecoder>();
  Frames(1);
  EXPECT_EQ(Get(),
            "{\"LevelData\":{\"LevelNumber\":1},\"CoinCenter\":{\"CoinNumber\":0},"
            "\"HealthCenter\":{\"HealthNumber\":0},\"ActorName\":null,\"Enemy\":{\"Health\":21,"
            "\"Name\":\"NameQo\"},\"V3Data_2\":null,\"V3Data_1\":{\"x\":12,\"y\":21,\"z\":31},"
            "\"LastTime\":\"2026-03-04 05:06:07\",\"healthCenter\":{\"HealthNumber\":0}}");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "First launch: no earlier play time recorded"));
}

TEST_F(PersistenceTest, ReadingRules) {
  struct Case {
    const char* name;
    const char* file;
    const char* saved;  // what saving it back writes; null: same as a fresh record
  };
  // The last two cases show rules that are easy to miss. Both health keys feed one number: 1
  // followed by 2 is saved as 2 under both, and a file with only HealthCenter still fills
  // healthCenter. An Enemy object without a name gets "Monster", while a missing Enemy gets the
  // fresh record's 21 and "NameQo". An explicit null for V3Data_1 stays null instead of taking its
  // default.
  const Case cases[] = {
      {"empty object", "{}", nullptr},
      {"unknown key dropped", "{\"Coins\":5,\"LevelData\":{\"LevelNumber\":0,\"Extra\":[1]}}",
       nullptr},
      {"whole floats in either form", "{\"V3Data_1\":{\"x\":12.0,\"y\":21,\"z\":31.0}}", nullptr},
      {"negative zero saved as 0",
       "{\"V3Data_1\":{\"x\":12,\"y\":21,\"z\":31},"
       "\"HealthCenter\":{\"HealthNumber\":-0.0},\"healthCenter\":{\"HealthNumber\":-0.0}}",
       nullptr},
      {"float forms",
       "{\"HealthCenter\":{\"HealthNumber\":0.1},\"V3Data_2\":{\"x\":-3,\"y\":2.5,\"z\":1e20}}",
       "{\"LevelData\":{\"LevelNumber\":0},\"CoinCenter\":{\"CoinNumber\":0},\"HealthCenter\":{"
       "\"HealthNumber\":0.1},\"ActorName\":null,\"Enemy\":{\"Health\":21,\"Name\":\"NameQo\"},"
       "\"V3Data_2\":{\"x\":-3,\"y\":2.5,\"z\":1e+20},\"V3Data_1\":{\"x\":12,\"y\":21,\"z\":31},"
       "\"LastTime\":\"\",\"healthCenter\":{\"HealthNumber\":0.1}}"},
      {"later key wins, nested defaults, nulls",
       "{\"HealthCenter\":{\"HealthNumber\":1},\"healthCenter\":{\"HealthNumber\":2},"
       "\"Enemy\":{\"Health\":3},\"V3Data_1\":null,\"ActorName\":\"Q\\\"o\"}",
       "{\"LevelData\":{\"LevelNumber\":0},\"CoinCenter\":{\"CoinNumber\":0},\"HealthCenter\":{"
       "\"HealthNumber\":2},\"ActorName\":\"Q\\\"o\",\"Enemy\":{\"Health\":3,\"Name\":"
       "\"Monster\"},\"V3Data_2\":null,\"V3Data_1\":null,\"LastTime\":\"\",\"healthCenter\":{"
       "\"HealthNumber\":2}}"},
  };
  for (const Case& c : cases) {
    DataProcessor::Reset();
    Put(c.file);
    // Nothing has been loaded since the reset, so Save reads the file first and then writes it
    // back; this makes the case a full round trip.
    DataProcessor::Save();
    EXPECT_EQ(Get(), c.saved ? c.saved : kFresh) << c.name;
  }
  // A level number set on a record loaded from "{}" is what gets written.
  DataProcessor::Reset();
  Put("{}");
  DataProcessor::Data().LevelData()->LevelNumber = 3;
  DataProcessor::Save();
  EXPECT_NE(Get().find("{\"LevelData\":{\"LevelNumber\":3},"), std::string::npos);
}

TEST_F(PersistenceTest, BadFilesFailTheLoadAndStayAsTheyAre) {
  struct Case {
    const char* name;
    const char* file;
    const char* message;  // part of the error's text
  };
  // The messages name the place of the error, either the file or the path of the field such as
  // LevelData.LevelNumber, so a broken save can be found from the log text alone.
  const Case cases[] = {
      {"empty file", "", Qo_DataCenter::kEmptyRecordMessage},
      {"JSON null", "null", Qo_DataCenter::kEmptyRecordMessage},
      {"not JSON", "{\"LevelData\":", "BaseDataJson.Json: not valid JSON"},
      {"not an object", "[1,2]", "expected a JSON object"},
      {"null for an integer", "{\"LevelData\":{\"LevelNumber\":null}}",
       "LevelData.LevelNumber: Can't assign null to an instance of type int"},
      {"text for a float", "{\"V3Data_1\":{\"x\":\"1\"}}", "V3Data_1.x: expected a number"},
  };
  for (const Case& c : cases) {
    DataProcessor::Reset();
    Put(c.file);
    // The failures may differ in exception type, so the loop catches the common base and compares
    // the text.
    try {
      DataProcessor::Data();
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
    // A failed load must not replace the player's file with defaults.
    EXPECT_EQ(Get(), c.file) << c.name;
    // Still not loaded: the next access tries again and succeeds once the file is mended.
    Put("{}");
    EXPECT_EQ(DataProcessor::Data().Enemy->Health, 21) << c.name;
  }
  DataProcessor::Reset();
  Put("");
  // The loop accepts any standard exception, so the type thrown for an empty file is pinned here.
  EXPECT_THROW(DataProcessor::Data(), std::invalid_argument);
}

TEST_F(PersistenceTest, SaveModes) {
  const std::string there = dir + "/there.txt", missing = dir + "/missing.txt";
  struct Case {
    SaveMode mode;
    bool exists;
    LogLevel level;
    std::string log;  // expected log line ("" for none)
    std::string after;
  };
  // Each of the three modes is tried with and without an existing file. A refused save logs an
  // error and leaves things alone: Create keeps "old", and Override makes no file.
  const Case cases[] = {
      {SaveMode::Create, true, LogLevel::Error, "Exist File but you wanna create new ", "old"},
      {SaveMode::Create, false, LogLevel::Warning, "Create ", "new"},
      {SaveMode::Override, true, LogLevel::Info, "", "new"},
      {SaveMode::Override, false, LogLevel::Error, "No File but you wanna override ", "<none>"},
      {SaveMode::OverrideOrCreate, true, LogLevel::Info, "", "new"},
      {SaveMode::OverrideOrCreate, false, LogLevel::Warning, "Create ", "new"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/file.txt";
    // Removes what the previous case left, so that c.exists alone decides whether a file is there.
    fs::remove(path);
    if (c.exists) std::ofstream(path) << "old";
    LogCapture log;
    FileManager::SaveStringToFile("new", path, c.mode);
    EXPECT_EQ(engine::Files::ReadText(path).value_or("<none>"), c.after);
    if (c.log.empty())
      EXPECT_TRUE(log.Lines().empty());
    else
      EXPECT_TRUE(log.Contains(c.level, c.log + path)) << c.log;
  }
}

TEST_F(PersistenceTest, ACrashDuringASaveLeavesTheOldFileWhole) {
  Put(kFresh);
  DataProcessor::Data().ActorName = std::string(1 << 20, 'x');  // a save far above the limit
  // fork copies unwritten stdio buffers, so they are emptied first to keep the child from printing
  // the parent's pending output again.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel kills the writer (SIGXFSZ) as the file grows past 4 KiB: a crash mid-write.
    rlimit none{0, 0}, small{4096, 4096};
    // SIGXFSZ dumps core by default; a limit of zero avoids leaving a core file behind.
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &small);
    // An exception must not unwind into the test runner inside the child, which would then go on
    // as a second copy of it.
    try {
      DataProcessor::Save();
    } catch (...) {
    }
    // Reached only if the limit did not kill the child. _exit skips destructors, so the fixture
    // does not delete the directory the parent still uses, and the normal exit makes the signal
    // check below fail.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // The old text survives because the new one was being written to a separate temporary file.
  EXPECT_EQ(Get(), kFresh);
  // What the crash left: the cut-off new text.
  EXPECT_EQ(testing_support::TemporariesOf(SavePath()), 1u);
  // The next launch loads the old record, and its save replaces the file cleanly.
  DataProcessor::Reset();
  // The reset before this stands for a restart: the parent's record in memory still held the long
  // name, and saving that would not give the fresh text.
  EXPECT_EQ(DataProcessor::Data().Enemy->Name, "NameQo");
  DataProcessor::Save();
  EXPECT_EQ(Get(), kFresh);
  EXPECT_EQ(testing_support::TemporariesOf(SavePath()), 0u);
}

TEST_F(PersistenceTest, TimeAway) {
  struct Case {
    int hours_ago;
    const char* line;  // null: nothing is logged
  };
  // Days are whole days rounded down: 26 hours give 1, and 24 * 9 + 23 = 239 hours give 9, one
  // hour short of 10. Below a day the line counts hours, and 3 hours is too short to mention.
  const Case cases[] = {{26, "You haven't been play for 1 days"},
                        {5, "You haven't been play for 5 hours"},
                        {3, nullptr},
                        {24 * 9 + 23, "You haven't been play for 9 days"}};
  const LocalTime now = At(2026, 6, 10, 12);
  for (const Case& c : cases) {
    DataProcessor::Reset();
    // For 26 hours ago the file holds "2026-06-09 10:00:00", since now is noon on the 10th.
    Put("{\"LastTime\":\"" + TimeRecoder::Format(now - std::chrono::hours(c.hours_ago)) + "\"}");
    TimeRecoder::Now = [now] { return now; };
    Make("Clock").AddComponent<TimeRecoder>();
    LogCapture log;
    Frames(1);
    if (c.line)
      EXPECT_TRUE(log.Contains(LogLevel::Info, c.line)) << c.hours_ago;
    else
      EXPECT_EQ(log.Count(LogLevel::Info), 0u) << c.hours_ago;
    // The time is saved even when no line is logged, so the next absence is counted from this
    // launch.
    EXPECT_NE(Get().find("\"LastTime\":\"2026-06-10 12:00:00\""), std::string::npos);
  }
}

// The file is valid JSON and loads; only the date inside it cannot be read. Saving the current
// time would overwrite that value, so the component logs the error and leaves the file alone.
TEST_F(PersistenceTest, UnreadableLastTimeSavesNothing) {
  const std::string file = "{\"LastTime\":\"last tuesday\"}";
  Put(file);
  Make("Clock").AddComponent<TimeRecoder>();
  LogCapture log;
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, SavePath() + ": LastTime \"last tuesday\" is not a "
                                                         "date and time"));
  EXPECT_EQ(Get(), file);
}

TEST_F(PersistenceTest, ALongLastTimeIsQuotedShortAndATooLargeFileIsKept) {
  // 50000 characters stay below the size cap, so this file is still loaded and fails only on its
  // date. The message quotes 37 of them plus "...", 40 in all.
  const std::string file = "{\"LastTime\":\"" + std::string(50000, '7') + "\"}";
  Put(file);
  Make("Clock").AddComponent<TimeRecoder>();
  LogCapture log;
  Frames(1);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text,
            SavePath() + ": LastTime \"" + std::string(37, '7') + "...\" is not a date and time");
  EXPECT_EQ(Get(), file);

  // Beyond the cap the file is not read at all; it stays, and nothing is saved over it.
  DataProcessor::Reset();
  // The name alone fills the cap of 65536 bytes, and the 16 bytes of JSON around it bring the file
  // to 65552.
  const std::string big =
      "{\"ActorName\":\"" + std::string(Qo_DataCenter::kMaxRecordBytes, 'a') + "\"}";
  Put(big);
  try {
    DataProcessor::Data();
    ADD_FAILURE() << "a record beyond the cap was read";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), SavePath() + ": " + std::to_string(big.size()) +
                                         " bytes, too large for a save file (at most 65536): the "
                                         "file is kept as it is");
  }
  EXPECT_EQ(Get(), big);
}

}  // namespace
