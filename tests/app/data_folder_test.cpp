// The game's executable with a data folder it cannot write to (read-only, full) or no assets:
// a clear message, the game runs on, and the record on disk is the one from before.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct GameRun {
  int code;
  std::string err;
  nlohmann::json summary;
};

GameRun Game(const fs::path& work, const std::string& args) {
  const fs::path out = work / "out.txt", err = work / "err.txt";
  const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ") +
                          TS_GAME_BIN + " --headless " + args + " >" + out.string() + " 2>" +
                          err.string();
  GameRun r{testing_support::Shell(cmd).code, Slurp(err), {}};
  std::string text = Slurp(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  r.summary = nlohmann::json::parse(text.substr(text.find_last_of('\n') + 1), nullptr, false);
  return r;
}

class DataFolder : public ::testing::Test {
 protected:
  fs::path work, data;
  bool mounted = false;
  void SetUp() override {
    work = fs::temp_directory_path() /
           ("ts_datafolder_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    data = work / "data";
    fs::create_directories(data);
  }
  void TearDown() override {
    if (mounted) ::umount(data.c_str());
    fs::remove_all(work);
  }
  // A small file system of its own for the data folder (needs the right to mount).
  bool MountSmall(const char* size) {
    mounted = ::mount("tmpfs", data.c_str(), "tmpfs", 0, size) == 0;
    return mounted;
  }
};

TEST_F(DataFolder, AFullFolderKeepsTheRecordAndTheGameRunsAReadOnlyOneIsRefused) {
  if (!MountSmall("size=16k")) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  // A first launch makes the record.
  GameRun first = Game(work, "--frames 2 --data-dir " + data.string());
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string record = Slurp(data / "BaseDataJson.Json");
  ASSERT_FALSE(record.empty());

  // The disk fills up: the save fails with the system's reason, the old record stays whole and
  // no temporary file is left.
  { std::ofstream(data / "filler") << std::string(64 * 1024, 'x'); }
  GameRun full = Game(work, "--frames 60 --data-dir " + data.string());
  EXPECT_EQ(full.code, 0) << full.err;
  EXPECT_EQ(full.summary["frames"], 60);
  EXPECT_NE(full.err.find("BaseDataJson.Json.tmp: write failed: No space left on device"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(Slurp(data / "BaseDataJson.Json"), record);
  EXPECT_FALSE(fs::exists(data / "BaseDataJson.Json.tmp"));

  // Read-only: the game will not start on a folder it cannot save to, and says so.
  fs::remove(data / "filler");
  ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k"), 0);
  GameRun ro = Game(work, "--frames 60 --data-dir " + data.string());
  EXPECT_EQ(ro.code, 3) << ro.err;
  EXPECT_NE(ro.err.find(data.string() + ": cannot write to the data folder: Read-only file system"),
            std::string::npos)
      << ro.err;
  EXPECT_EQ(Slurp(data / "BaseDataJson.Json"), record);

  // Nor on one that cannot even be made.
  GameRun none = Game(work, "--frames 2 --data-dir " + (data / "sub").string());
  EXPECT_EQ(none.code, 3);
  EXPECT_NE(none.err.find((data / "sub").string() + ": cannot create the data folder"),
            std::string::npos)
      << none.err;
}

TEST_F(DataFolder, MissingAssetsFolderIsRefusedAndAnEmptyOneRunsOn) {
  GameRun missing = Game(
      work, "--frames 30 --data-dir " + data.string() + " --assets " + (work / "nowhere").string());
  EXPECT_EQ(missing.code, 3);
  EXPECT_NE(missing.err.find((work / "nowhere").string() + ": no such assets folder"),
            std::string::npos)
      << missing.err;

  fs::create_directories(work / "empty");
  GameRun empty = Game(
      work, "--frames 30 --data-dir " + data.string() + " --assets " + (work / "empty").string());
  EXPECT_EQ(empty.code, 0) << empty.err;
  ASSERT_TRUE(empty.summary.is_object());
  EXPECT_EQ(empty.summary["frames"], 30);
  EXPECT_NE(empty.err.find("no main scene: " + (work / "empty").string() +
                           "/scenes/Main.json is missing"),
            std::string::npos)
      << empty.err;
}

}  // namespace
