// Whole runs of the game, headless, through its command line: walking the levels with the "="
// key, the save file across two launches, own scenes and levels, broken level files, and the
// template checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using e2e::Slurp;

using e2e::GameRun;
using e2e::Shell;

// Each test builds its input files with Put, launches the game with Game, and judges the run by
// its exit code, its log and the JSON summary. All launches within a test share dir, so the save
// file under dir/data carries over from one to the next unless the test deletes or overwrites it;
// the tests of a second launch depend on that. TearDown removes the whole tree, even after a
// failed ASSERT.
class Levels : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override { dir = e2e::TestDir("e2e"); }
  void TearDown() override { fs::remove_all(dir); }

  // An ofstream does not create missing folders, so the parents are made first. The temporary
  // stream closes at the end of its statement, which means the file is complete before a launch
  // can read it. An existing file is replaced.
  fs::path Put(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << text;
    return dir / rel;
  }
  GameRun Game(const std::string& args) { return e2e::PlayGame(dir, args); }
  // An input script pressing "=" at the given frames.
  std::string Keys(std::initializer_list<int> frames) {
    // With no frames the script holds just this comment line, so the game runs without a key
    // press. Each call overwrites input.txt, so only the latest script exists.
    std::string s = "# walk the levels\n";
    for (int f : frames) s += std::to_string(f) + " key =\n";
    return Put("input.txt", s).string();
  }
};

TEST_F(Levels, TheEqualsKeyWalksTheLevelsAndWraps) {
  struct Case {
    std::initializer_list<int> presses;
    int level;
  };
  // A fresh save starts at level 1 and each press moves one level on: nine presses reach level 10,
  // and the tenth wraps back to 1.
  const Case cases[] = {{{}, 1},
                        {{10}, 2},
                        {{10, 30}, 3},
                        {{10, 20, 30, 40, 50, 60, 70, 80, 90}, 10},
                        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 1}};
  for (const Case& c : cases) {
    // The save records the level reached. Left in place, it would make the next case start where
    // the previous one ended instead of at level 1.
    fs::remove_all(dir / "data");
    GameRun r = Game("--frames 120 --input " + Keys(c.presses));
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_TRUE(r.summary.is_object()) << r.out;
    EXPECT_EQ(r.summary["level"], c.level);
    EXPECT_EQ(r.summary["game_state"], "BeforeStart");
    // LEVEL7's second controller logs "Cancel Event bind;" at error level when its level goes.
    const bool left_seven = c.presses.size() >= 7;
    // The sixth press arrives at level 7 and the seventh leaves it, so the runs of nine and ten
    // presses expect exactly one error and the shorter ones none.
    EXPECT_EQ(r.summary["errors"], left_seven ? 1 : 0) << r.log;
    if (left_seven) {
      EXPECT_NE(r.log.find("ERROR Cancel Event bind;\n"), std::string::npos) << r.log;
    }
  }
}

TEST_F(Levels, FirstAndSecondLaunch) {
  GameRun first = Game("--frames 5");
  ASSERT_EQ(first.code, 0);
  const std::string save = (dir / "data" / "BaseDataJson.Json").string();
  // One search string spans both lines, so the INFO line must directly follow the WARNING.
  EXPECT_NE(first.log.find("WARNING Create " + save + "\nINFO EndCreate\n"), std::string::npos)
      << first.log;
  EXPECT_NE(first.log.find("INFO First launch: no earlier play time recorded"), std::string::npos);
  const std::string text = Slurp(save);
  // rfind with position 0 can match only at the very start, which makes this a prefix check that
  // also pins the order of the keys.
  ASSERT_EQ(text.rfind("{\"LevelData\":{\"LevelNumber\":1},\"CoinCenter\":{\"CoinNumber\":0},", 0),
            0u)
      << text;
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The only blank of the line is the one inside the launch time.
  EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 1);

  // The second launch finds the file, reports a short absence as an empty line and saves.
  Put("data/BaseDataJson.Json",
      "{\"LastTime\":\"2001-02-03 04:05:06\",\"Extra\":1,\"Enemy\":{\"Health\":5}}");
  GameRun second = Game("--frames 5");
  EXPECT_EQ(second.log.find("Create"), std::string::npos);
  EXPECT_NE(second.log.find("INFO You haven't been play for "), std::string::npos) << second.log;
  const std::string again = Slurp(save);
  // Saving drops the unknown key, keeps the given Health of 5, fills in the absent Name and
  // replaces the old launch time.
  EXPECT_EQ(again.find("Extra"), std::string::npos);
  EXPECT_NE(again.find("\"Enemy\":{\"Health\":5,\"Name\":\"Monster\"}"), std::string::npos);
  EXPECT_EQ(again.find("2001-02-03"), std::string::npos);
}

// The second launch opens where the first ended; a level past the last opens level 1, and a
// broken record opens level 1 and is left as it was.
TEST_F(Levels, ALaunchOpensAtTheLevelTheRecordHolds) {
  struct Case {
    const char* record;
    int level;
    bool kept;
  };
  const Case cases[] = {{R"({"LevelData":{"LevelNumber":7}})", 7, false},
                        {R"({"LevelData":{"LevelNumber":11}})", 1, false},
                        {R"({"LevelData":{"LevelNumber":"x"}})", 1, true}};
  const fs::path save = dir / "data" / "BaseDataJson.Json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Put("data/BaseDataJson.Json", c.record);
    GameRun r = Game("--frames 5");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.summary["level"], c.level);
    if (c.kept) {
      // An unreadable record must survive byte for byte, with an error naming the file.
      EXPECT_EQ(Slurp(save), c.record);
      EXPECT_NE(r.log.find("ERROR " + save.string() + ": "), std::string::npos) << r.log;
    } else {
      // The closing brace matters: without it, an expected level 1 would also match an unchanged
      // record holding 11.
      EXPECT_NE(Slurp(save).find("\"LevelNumber\":" + std::to_string(c.level) + "}"),
                std::string::npos);
    }
  }
  // The walk on from there is saved too, and the next launch opens at it.
  Put("data/BaseDataJson.Json", R"({"LevelData":{"LevelNumber":4}})");
  // One press takes level 4 to 5. This is an ASSERT because the next launch, which has no script,
  // can open at 5 only if this run got there.
  ASSERT_EQ(Game("--frames 30 --input " + Keys({10})).summary["level"], 5);
  EXPECT_EQ(Game("--frames 5").summary["level"], 5);
}

TEST_F(Levels, OwnSceneWithATestLevel) {
  Put("assets/levels/LEVEL1.json", R"({ "name": "One" })");
  Put("assets/levels/LEVEL2.json", R"({ "name": "Two" })");
  // LC's CurrentLevelInScene leads to its sibling Root, which already holds the child MyTest when
  // the scene opens.
  const fs::path scene = Put("scene.json", R"({
    "name": "S",
    "children": [
      { "name": "LC", "components": { "LevelController": { "CurrentLevelInScene": "../Root" } } },
      { "name": "Root", "children": [ { "name": "MyTest" } ] }
    ]
  })");
  GameRun r = Game("--frames 40 --assets " + (dir / "assets").string() + " --scene " +
                   scene.string() + " --input " + Keys({20}));
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.log.find("WARNING Qo_log:当前存在测试关卡!"), std::string::npos) << r.log;
  EXPECT_EQ(r.summary["level"], 1);  // "=" from the test level (0) places level 1
}

TEST_F(Levels, ABrokenLevelFileIsNamedAndTheGameGoesOn) {
  Put("assets/levels/LEVEL1.json", R"({ "name": "One" })");
  Put("assets/levels/LEVEL2.json", R"({ "name": "Two", "children": [
    { "name": "Gate", "components": { "NoSuchThing": {} } },
    { "name": "Ok" } ] })");
  // Without --scene the game opens scenes/Main.json from the assets folder.
  Put("assets/scenes/Main.json", R"({ "name": "M", "children": [
    { "name": "LC", "components": { "LevelController": { "CurrentLevelInScene": "../Root" } } },
    { "name": "Root" } ] })");
  GameRun r = Game("--frames 40 --assets " + (dir / "assets").string() + " --input " + Keys({10}));
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.log.find("ERROR levels/LEVEL2.json: $.children[0].components.NoSuchThing: unknown "
                       "component \"NoSuchThing\""),
            std::string::npos)
      << r.log;
  // The level number still advances although the file has an unknown component, and that one
  // component accounts for the single error.
  EXPECT_EQ(r.summary["level"], 2);
  EXPECT_EQ(r.summary["errors"], 1);
}

TEST_F(Levels, MissingMainSceneIsAnError) {
  // The folder exists but holds nothing, so what fails is finding the scene, not the assets path.
  fs::create_directories(dir / "empty");
  GameRun r = Game("--frames 3 --assets " + (dir / "empty").string());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.log.find("ERROR no main scene: "), std::string::npos) << r.log;
  // With no scene the level is null, not 0, which is the number a test level reports.
  EXPECT_TRUE(r.summary["level"].is_null());
}

TEST_F(Levels, TheCheckerPassesOurAssetsAndListsEveryProblem) {
  // The adjacent literals are joined at compile time, so TS_SOURCE_DIR has to be a string literal.
  EXPECT_EQ(Shell(std::string(TS_CHECK_BIN) + " " TS_SOURCE_DIR "/assets >/dev/null"), 0);
  // This file contributes two problems, and P.json and Q.json one each: the 4 problems in 3 files
  // of the closing line.
  Put("bad/levels/LEVEL1.json", R"({ "children": [ { "template": "Nope" }, { "naem": "x" } ] })");
  Put("bad/prefabs/P.json", "{ oops }");
  Put("bad/prefabs/Q.json",
      R"({ "components": { "LevelController": { "CurrentLevelNum": "one" } } })");
  const fs::path report = dir / "report.txt";
  EXPECT_EQ(
      Shell(std::string(TS_CHECK_BIN) + " " + (dir / "bad").string() + " >" + report.string()), 1);
  const std::string text = Slurp(report);
  for (const char* part :
       {"levels/LEVEL1.json: $.children[0].template: no usable template named \"Nope\"",
        "levels/LEVEL1.json: $.children[1].naem: unknown key \"naem\"",
        "prefabs/P.json: $: not valid JSON at line 1, column 3: syntax error",
        "prefabs/Q.json: $.components.LevelController.CurrentLevelNum: expected int",
        "3 templates checked, 4 problems in 3 files"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
