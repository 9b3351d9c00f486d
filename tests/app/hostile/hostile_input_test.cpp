// Files and input made by an adversary: JSON nested tens of thousands deep, pointer positions
// that are not numbers or overflow, links planted where the game writes, levels without a
// runner or with a hundred thousand members, a broken animation file. Each is refused with a
// message naming the file and the place; nothing crashes, hangs or writes elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/controller.h"
#include "engine/app/app.h"
#include "engine/assets/template.h"
#include "engine/core/engine.h"
#include "engine/core/json_read.h"
#include "engine/core/scene.h"
#include "engine/platform/files.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "game/game.h"
#include "game/register.h"
#include "kit/persistence.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_settings.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "tests/app/hostile/copied_game.h"

namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// A file that cannot be opened reads as an empty string, with no error.
// DeepJsonIsRefusedWithTheFileAndThePlace leans on that when it saves the old text of a file that
// may not exist yet.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// n arrays, one inside the other.
std::string Nested(size_t n) {
  // Nested(3) is "[[[]]]": two bytes a level, so Nested(5000) is 10,000 bytes.
  return std::string(n, '[') + std::string(n, ']');
}

// n nodes, each the only child of the one before.
std::string NestedChildren(size_t n) {
  // NestedChildren(2) is {"children": [{"children": []}]}. Each node adds two levels of nesting,
  // its object and its array, and the innermost list is empty.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "{\"children\": [";
  for (size_t i = 0; i < n; ++i) s += "]}";
  return s;
}

// The helpers are public because the case tables call Problems through a HostileInput&, and a test
// class derived from this one could not reach a protected member that way.
class HostileInput : public CopiedGame {
 public:
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next line reads it. It makes no folders: the parent of rel must exist.
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(dir / rel, std::ios::binary | std::ios::trunc) << text;
  }
  // Parsed anew at each call, so a test may change its copy freely. It reads the file as it stands
  // now, including what a test has put there.
  ojson Level1() { return ojson::parse(Slurp(dir / "assets/levels/LEVEL1.json")); }
  // An engine on the copied assets, no scene.
  void Bare() {
    // Unlike Start, this runs no start-up hooks on the engine, so a test can put files in place
    // and ask the template library about them without a level being played.
    RegisterGame();
    engine::EngineConfig cfg;
    cfg.assets_dir = (dir / "assets").string();
    cfg.headless = true;
    eng = std::make_unique<engine::Engine>(cfg);
  }
  // Only the first of the n frames gets the given input and the rest get none, so a tap is not
  // repeated. With n = 0 the input is dropped.
  void Run(int n, engine::InputFrame first = {}) {
    for (int i = 0; i < n; ++i)
      eng->RunFrame(1.0 / 60.0, i == 0 ? std::move(first) : engine::InputFrame{});
  }
  // The script is numbered from its own frame 0, whatever the engine has run so far. Two frames
  // are needed: the press goes in the first and the release in the second.
  void Click(const char* name) {
    engine::ScriptPlayer player(
        engine::InputScript::Parse("0 click " + std::string(name) + "\n", "test"));
    for (long f = 0; f < 2; ++f) {
      engine::InputFrame in;
      player.Fill(f, in);
      eng->RunFrame(1.0 / 60.0, in);
    }
  }
  // Press and release arrive within one frame here, unlike Click, which spreads them over two.
  static engine::InputFrame Tap(float x, float y) {
    engine::InputFrame f;
    f.pointer.push_back({engine::PointerEvent::Kind::Down, {x, y}});
    f.pointer.push_back({engine::PointerEvent::Kind::Up, {x, y}});
    return f;
  }
  // Looked up at each call and not kept, since the tests replace the engine and its scene goes
  // with it.
  LevelController* Levels() { return eng->GetScene().FindFirstActive<LevelController>(); }
  // The problems of a template file of the copied assets, one text.
  std::string Problems(const std::string& name) {
    // The library is cleared first so that a file rewritten under the same name is read again. A
    // file that cannot be loaded gives no template and its problems come from LastProblems; one
    // that loads is put through Check. A good file gives an empty text.
    auto& lib = engine::TemplateLibrary::Of(*eng);
    lib.Clear();
    std::string text;
    const engine::Template* t = lib.Find(name);
    for (const auto& p : t ? lib.Check(*t) : lib.LastProblems()) text += p.Text() + "\n";
    return text;
  }
};

// Matches part of a line, and only at error level: the same words in a warning do not count.
bool LoggedError(const engine::LogCapture& log, const std::string& part) {
  for (const engine::LogLine& l : log.Lines())
    if (l.level == engine::LogLevel::Error && l.text.find(part) != std::string::npos) return true;
  return false;
}

std::string Errors(const engine::LogCapture& log) {
  std::string s;
  for (const engine::LogLine& l : log.Lines())
    if (l.level == engine::LogLevel::Error) s += l.text + "\n";
  return s;
}

// Each case puts one too deep file in place, reads it through the code that normally loads it, and
// expects both the start of the path to the deep value and the depth limit in the message. Only
// the start of the path is compared, as the whole one may run on for hundreds of steps.
TEST_F(HostileInput, DeepJsonIsRefusedWithTheFileAndThePlace) {
  const std::string deep = Nested(48000);
  const struct {
    const char* name;
    std::string file, text;
    std::function<std::string(HostileInput&)> read;
    std::string expected;  // the message holds this
  } cases[] = {
      {"a deep value in a level, a key after it", "assets/levels/LEVEL2.json",
       "{\"zz\": " + deep + ", \"name\": \"LEVEL2\"}",
       [](HostileInput& t) { return t.Problems("LEVEL2"); }, "levels/LEVEL2.json: $.zz[0][0][0]"},
      {"deep children in a level", "assets/levels/LEVEL2.json",
       "{\"name\": \"LEVEL2\", \"children\": [" + NestedChildren(20000) + "]}",
       [](HostileInput& t) { return t.Problems("LEVEL2"); },
       "levels/LEVEL2.json: $.children[0].children[0].children[0]"},
      {"a deep value in a scene", "assets/scenes/Main.json", "{\"a\": {\"b\": " + deep + "}}",
       [](HostileInput& t) { return t.Problems("Main"); }, "scenes/Main.json: $.a.b[0][0]"},
      // 10 KB: within the settings' size cap.
      {"a deep value in the settings", "data/Settings.json", "{\"Extra\": " + Nested(5000) + "}",
       [](HostileInput&) {
         // Load reports through the log, so the capture has to exist before the call.
         engine::LogCapture log;
         GameSettings::Load();
         return Errors(log);
       },
       "Settings.json: $.Extra[0][0]"},
      {"a deep value in the record", "data/BaseDataJson.Json", "{\"Enemy\": " + Nested(5000) + "}",
       [](HostileInput&) {
         // The record reports by throwing, unlike the settings. If nothing is thrown the empty
         // string below fails both expectations.
         try {
           Qo_DataCenter::DataProcessor::Data();
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
         return std::string();
       },
       "BaseDataJson.Json: $.Enemy[0][0]"},
  };
  for (const auto& c : cases) {
    Bare();
    // Put cannot create the folder for the two cases under data.
    fs::create_directories(dir / "data");
    const std::string original = Slurp(dir / c.file);
    Put(c.file, c.text);
    const std::string got = c.read(*this);
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.name << ": " << got.substr(0, 300);
    // Arrays and objects count together towards the 256, so a chain of child nodes uses it up
    // twice as fast as plain arrays.
    EXPECT_NE(got.find("nested deeper than 256 arrays and objects"), std::string::npos)
        << c.name << ": " << got.substr(0, 300);
    Put(c.file, original);
    // The record and the settings are held in static state that outlives the engine. Without these
    // resets a later case could be answered from what an earlier one loaded.
    Qo_DataCenter::DataProcessor::Reset();
    GameSettings::Reset();
  }
}

// These inputs stay under the depth limit, so they reach the checks behind it: 120 child nodes
// make 240 levels, and the outer object and its list bring that to 242 of 256. Nested(250) inside
// the outer object is 251.
TEST_F(HostileInput, DeepButAllowedValuesBuildAndBadOnesAreQuotedShort) {
  Bare();
  // Deep children within the bound: every object is made.
  Put("assets/levels/LEVEL2.json",
      "{\"name\": \"LEVEL2\", \"children\": [" + NestedChildren(120) + "]}");
  EXPECT_EQ(Problems("LEVEL2"), "");
  // A deep bad value, and a long one: the message quotes a short beginning of it.
  for (const std::string& bad : {Nested(250), "\"" + std::string(100000, 'x') + "\""}) {
    Put("assets/levels/LEVEL2.json", "{\"name\": \"LEVEL2\", \"position\": " + bad + "}");
    const std::string got = Problems("LEVEL2");
    EXPECT_NE(got.find("levels/LEVEL2.json: $.position: expected an array of 3 numbers, got "),
              std::string::npos)
        << got.substr(0, 300);
    // The bound covers the whole message, path included, while the long value alone is 100,000
    // characters. The dots looked for next show that the quote was cut.
    EXPECT_LT(got.size(), 200u) << got.substr(0, 300);
    EXPECT_NE(got.find("..."), std::string::npos) << got;
  }
  // In the settings the same.
  const SettingsParse parsed = ParseSettings("{\"Sound\": \"" + std::string(100000, 'y') + "\"}");
  EXPECT_FALSE(parsed.settings);
  // ParseSettings is called on the text directly and returns its error, so no file or log is
  // involved.
  EXPECT_LT(parsed.error.size(), 120u) << parsed.error.substr(0, 300);
}

TEST_F(HostileInput, MovesThatAreNotNumbersOrOverflowLeaveTheRunnerFiniteAndItStillDies) {
  Start();
  Run(30);
  Click("TapToStart");
  // The run begins only after the opening shot, so this waits frame by frame for up to 600 frames,
  // ten seconds of game time.
  for (int i = 0; i < 600 && GameManager::GameState != GameState::Normal; ++i) Run(1);
  ASSERT_EQ(GameManager::GameState, GameState::Normal);
  engine::SceneObject* runner = eng->GetScene().FindWithTag("Player");
  ASSERT_NE(runner, nullptr);
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  // 3e38 is still a finite float, the largest being about 3.4e38, but the step from 3e38 to -3e38
  // is -6e38 and overflows to minus infinity. The order of the list therefore matters. The last
  // entry is an ordinary point, the one where the pointer went down.
  const glm::vec2 moves[] = {{nan, 500},     {500, nan},       {inf, 500},
                             {-inf, -inf},   {3e38f, 0},       {-3e38f, 0},
                             {3e38f, 3e38f}, {-3e38f, -3e38f}, {540, 900}};
  // The bound on x also catches a runner that is finite but thrown far sideways. A NaN fails it
  // too, as every comparison with NaN is false.
  auto expect_finite = [&](const char* when) {
    const glm::vec3 p = runner->Position();
    const glm::vec3 e = runner->EulerAngles();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << when;
    EXPECT_TRUE(std::isfinite(e.y)) << when;
    EXPECT_LE(std::fabs(p.x), 3.0f) << when;
  };
  // The press has a frame to itself, so each move that follows arrives with the pointer already
  // held.
  engine::InputFrame down;
  down.pointer.push_back({engine::PointerEvent::Kind::Down, {540, 900}});
  Run(1, down);
  for (const glm::vec2& m : moves) {
    // One move a frame, checked straight after, so a failure belongs to a single step.
    engine::InputFrame f;
    f.pointer.push_back({engine::PointerEvent::Kind::Move, m});
    Run(1, f);
    expect_finite("after a move");
  }
  engine::InputFrame up;
  up.pointer.push_back({engine::PointerEvent::Kind::Up, {}});
  Run(1, up);
  // Straight on down the middle of the first level: the saw at z = 44 kills it.
  for (int i = 0; i < 1800 && GameManager::GameState == GameState::Normal; ++i) {
    Run(1);
    expect_finite("running on");
  }
  // The loop also ends after 1800 frames or on a win, so the state is compared with Fail and not
  // merely with "no longer Normal".
  EXPECT_EQ(GameManager::GameState, GameState::Fail);
}

TEST_F(HostileInput, ALinkPlantedAtATemporaryNameIsLeftAloneAndItsTargetUntouched) {
  const fs::path data = dir / "data", victim = dir / "victim.txt";
  // The folder must be there before the links can be made in it, and the links before anything is
  // saved.
  fs::create_directories(data);
  Put("victim.txt", "precious");
  for (const char* name : {"BaseDataJson.Json.tmp", "Settings.json.tmp"})
    fs::create_symlink(victim, data / name);
  Bare();
  Qo_DataCenter::DataProcessor::Data().CoinCenter()->CoinNumber = 7;
  Qo_DataCenter::DataProcessor::Save();
  GameSettings::Load();
  // The sound is flipped, not set to a fixed value, so that the setting really changes whatever
  // was loaded.
  GameSettings::SetSound(!GameSettings::Current().Sound);
  EXPECT_EQ(Slurp(victim), "precious");
  for (const char* name : {"BaseDataJson.Json.tmp", "Settings.json.tmp"})
    EXPECT_TRUE(fs::is_symlink(data / name)) << name;
  // symlink_status looks at the name itself. Asking about the path directly would follow a link
  // and report its target as a regular file.
  for (const char* name : {"BaseDataJson.Json", "Settings.json"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / name))) << name;
  }
  // The record is written as compact JSON, so the text has no space after the colon.
  EXPECT_NE(Slurp(data / "BaseDataJson.Json").find("\"CoinNumber\":7"), std::string::npos);
  // A link planted at the file itself is replaced, not written through.
  fs::remove(data / "Settings.json");
  fs::create_symlink(victim, data / "Settings.json");
  engine::Files::WriteTextAtomic((data / "Settings.json").string(), "{}");
  EXPECT_EQ(Slurp(victim), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "Settings.json")));
}

TEST_F(HostileInput, TheCheckerHoldsALevelToOneSaneRunnerOneFinishAndItsLimits) {
  Bare();
  // The return type is spelled out because a plain lambda would return a copy, and the cases would
  // then edit that copy and leave the level as it was. A level without the object throws, so a
  // case cannot pass by changing nothing.
  auto runner = [](ojson& level) -> ojson& {
    for (auto& c : level["children"])
      if (c.value("template", "") == "Runner") return c;
    throw std::runtime_error("no runner in LEVEL1");
  };
  auto obstacles = [](ojson& level) -> ojson& {
    for (auto& c : level["children"])
      if (c.value("name", "") == "Obstacles") return c;
    throw std::runtime_error("no obstacles in LEVEL1");
  };
  const struct {
    const char* name;
    std::function<void(ojson&)> change;
    const char* expected;  // "" for a good level
  } cases[] = {
      {"the shipped level", [](ojson&) {}, ""},
      {"no runner",
       [&](ojson& l) {
         auto& kids = l["children"];
         // After an erase the next element slides into slot i, so i steps back to look at it. At i
         // = 0 the unsigned index wraps round and the loop's ++i brings it back to 0.
         for (size_t i = 0; i < kids.size(); ++i)
           if (kids[i].value("template", "") == "Runner") kids.erase(i--);
       },
       "0 runners (objects tagged \"Player\"): a level has exactly one"},
      {"two runners", [&](ojson& l) { l["children"].push_back(runner(l)); },
       "2 runners (objects tagged \"Player\"): a level has exactly one"},
      {"a runner of scale 0",
       [&](ojson& l) {
         runner(l)["scale"] = {0, 0, 0};
       },
       "the runner's scale (0, 0, 0) is not between 0.1 and 10"},
      {"a runner far away",
       [&](ojson& l) {
         runner(l)["position"] = {0, 0, 3e38};
       },
       "the runner stands at (0, 0, 3e+38), off the track"},
      {"a runner of no colour",
       [&](ojson& l) {
         runner(l)["components"]["Actor"] = {{"InitType", 9}};
       },
       "the runner's Actor.InitType 9 is not a colour"},
      {"no finish line",
       [&](ojson& l) {
         auto& kids = obstacles(l)["children"];
         for (size_t i = 0; i < kids.size(); ++i)
           if (kids[i].value("template", "") == "FinishLine") kids.erase(i--);
       },
       "0 finish lines (objects tagged \"FinishLine\"): a level has exactly one"},
      {"too many crowd members",
       [&](ojson& l) {
         // The <= adds one more than the limit: 2001 members on top of the 31 in the shipped level
         // make the 2032 of the message.
         for (size_t i = 0; i <= kMaxLevelCrowdMembers; ++i)
           l["children"].push_back({{"template", "CrowdMember"}, {"position", {0, 0, 200}}});
       },
       "2032 crowd members: a level holds at most 2000"},
      {"too many objects",
       [&](ojson& l) {
         // The added objects alone reach the limit of 20000, and the shipped level's own take it
         // past. They are empty, so no rule about their content is needed to refuse the level.
         for (size_t i = 0; i < kMaxLevelObjects; ++i) l["children"].push_back(ojson::object());
       },
       "objects: a level holds at most 20000"},
  };
  for (const auto& c : cases) {
    // Each case starts from the shipped level and is written over LEVEL2, so changes do not pile
    // up and LEVEL1 stays whole as their source.
    ojson level = Level1();
    c.change(level);
    Put("assets/levels/LEVEL2.json", level.dump());
    const std::string got = Problems("LEVEL2");
    // An empty expectation needs its own test: searching for an empty string succeeds in any text.
    if (std::string(c.expected).empty())
      EXPECT_EQ(got, "") << c.name;
    else
      EXPECT_NE(got.find(c.expected), std::string::npos) << c.name << ": " << got;
  }
}

// The same kinds of bad level as the checker's test, but now met by the running game, which must
// log the reason and fall back to the first level.
TEST_F(HostileInput, TheGameRefusesALevelBeyondTheLimitsOrWithoutItsRunnerOrFinish) {
  const ojson shipped = Level1();
  ojson crowded = shipped;
  for (int i = 0; i < 100000; ++i)
    crowded["children"].push_back({{"template", "CrowdMember"}, {"position", {0, 0, 200}}});
  ojson no_runner = shipped;
  auto& kids = no_runner["children"];
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i].value("template", "") == "Runner") kids.erase(i--);
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"a hundred thousand members", crowded.dump(),
       "levels/LEVEL2.json: more than 20000 objects, beyond what a level may hold: the level is "
       "not placed"},
      {"2,500 members",
       [&] {
         // A copy made and filled on the spot. 2,500 added members and the shipped 31 give 2531,
         // over the limit for members but well under the one for objects; the case above, with
         // 100,000, is stopped by the object limit instead.
         ojson l = shipped;
         for (int i = 0; i < 2500; ++i)
           l["children"].push_back({{"template", "CrowdMember"}, {"position", {0, 0, 200}}});
         return l.dump();
       }(),
       "levels/LEVEL2.json: 2531 crowd members, more than the 2000 a level may hold"},
      {"no runner", no_runner.dump(),
       "levels/LEVEL2.json: no runner (tagged \"Player\"), a level has one: the level is not "
       "placed"},
  };
  for (const auto& c : cases) {
    Put("assets/levels/LEVEL2.json", c.text);
    // The capture is made before Start and anew for each case, so an error logged for one case
    // cannot satisfy the next.
    engine::LogCapture log;
    Start();
    Run(30);
    ASSERT_EQ(Levels()->CurrentLevelNum, 1);
    // On to level 2: refused, named, and the first level comes instead, ready to start.
    engine::InputFrame key;
    // This key moves the game on to the next level. It is down for one frame, and the 30 frames
    // after it give the change time to finish.
    key.keys_down.push_back("=");
    Run(1, key);
    Run(30);
    EXPECT_TRUE(LoggedError(log, c.expected)) << c.name << ":\n" << Errors(log);
    EXPECT_EQ(Levels()->CurrentLevelNum, 1) << c.name;
    EXPECT_NE(Levels()->CurrentLevel(), nullptr) << c.name;
    EXPECT_EQ(GameManager::GameState, GameState::BeforeStart) << c.name;
    // The old engine goes before the next file is written and the next Start builds another.
    eng.reset();
  }
  // The first level itself without a finish line: nothing is placed and no run starts.
  ojson no_finish = shipped;
  for (auto& c : no_finish["children"])
    if (c.value("name", "") == "Obstacles") {
      // The finish line is a child of the Obstacles object, not of the level itself, so the search
      // goes one step further down than for the runner.
      auto& obs = c["children"];
      for (size_t i = 0; i < obs.size(); ++i)
        if (obs[i].value("template", "") == "FinishLine") obs.erase(i--);
    }
  // This comes last because the cases above need a whole LEVEL1 to fall back on. With the first
  // level refused there is nothing left to place.
  Put("assets/levels/LEVEL1.json", no_finish.dump());
  engine::LogCapture log;
  Start();
  // The tap comes in the first of 300 frames, five seconds in all, which leaves time for a run to
  // start if one could.
  Run(300, Tap(540, 900));
  EXPECT_TRUE(LoggedError(log,
                          "levels/LEVEL1.json: no finish line (tagged \"FinishLine\"), a "
                          "level has one: the level is not placed"))
      << Errors(log);
  EXPECT_EQ(Levels()->CurrentLevel(), nullptr);
  EXPECT_NE(GameManager::GameState, GameState::Normal);
}

TEST_F(HostileInput, ABrokenClipFileIsReadOnceAndSaidOnce) {
  // The JSON stops in the middle of a value. It has to be in place before Start, which loads the
  // main scene and its animators.
  Put("assets/anim/humanoid.clips.json", "{\"clips\": ");
  engine::LogCapture log;
  Start();
  Run(30);
  // Every animator of the level (runner, crowd, girls) stands in its rest pose; one line says
  // why, naming the file, and the files were read once each.
  size_t broken = 0;
  for (const engine::LogLine& l : log.Lines())
    if (l.level == engine::LogLevel::Error &&
        l.text.find("humanoid.clips.json") != std::string::npos)
      ++broken;
  const std::string errors = Errors(log);
  EXPECT_GE(broken, 1u) << errors;
  auto& lib = eng->GetSystem<engine::AnimationSystem>().Library();
  // Taken once the first level stands, so any later rise means that a file was read again.
  const size_t reads = lib.FilesRead();
  // Another placement asks again: nothing is read, nothing more is said.
  engine::InputFrame key;
  key.keys_down.push_back("=");
  Run(1, key);
  Run(30);
  EXPECT_EQ(lib.FilesRead(), reads);
  // This counts over the whole capture again, first level included, so being equal to the earlier
  // count means the second placement added no line.
  size_t after = 0;
  for (const engine::LogLine& l : log.Lines())
    if (l.level == engine::LogLevel::Error &&
        l.text.find("humanoid.clips.json") != std::string::npos)
      ++after;
  EXPECT_EQ(after, broken) << Errors(log);
  // One line per controller that takes its clips from the file (runner, crowd, girl), no more.
  EXPECT_LE(broken, 3u) << errors;
}

}  // namespace
