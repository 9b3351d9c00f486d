// The game under hostile conditions, in process: the screen shrunk to one pixel and back, a
// frame ten seconds long, level files replaced while it runs. Each gives a clear message where
// something is wrong and the game goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/files.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "engine/ui/canvas.h"
#include "game/game.h"
#include "game/register.h"
#include "kit/persistence.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "tests/app/hostile/copied_game.h"

namespace {

namespace fs = std::filesystem;

class Hostile : public CopiedGame {
 protected:
  long frame = 0;

  void Run(int n, double dt = 1.0 / 60.0, engine::InputFrame first = {}) {
    for (int i = 0; i < n; ++i, ++frame) eng->RunFrame(dt, i == 0 ? first : engine::InputFrame{});
  }
  static engine::InputFrame Tap(float x, float y) {
    engine::InputFrame f;
    f.pointer.push_back({engine::PointerEvent::Kind::Down, {x, y}});
    f.pointer.push_back({engine::PointerEvent::Kind::Up, {x, y}});
    return f;
  }
  // A click on a shown UI element, as a script's "click" makes it: a press, a release next frame.
  void Click(const char* name) {
    engine::ScriptPlayer player(
        engine::InputScript::Parse("0 click " + std::string(name) + "\n", "test"));
    for (long f = 0; f < 2; ++f, ++frame) {
      engine::InputFrame in;
      player.Fill(f, in);
      eng->RunFrame(1.0 / 60.0, in);
    }
  }
  static engine::InputFrame Key(const char* name) {
    engine::InputFrame f;
    f.keys_down.push_back(name);
    return f;
  }
  LevelController* Levels() { return eng->GetScene().FindFirstActive<LevelController>(); }
};

bool LoggedError(const engine::LogCapture& log, const std::string& part) {
  for (const engine::LogLine& l : log.Lines())
    if (l.level == engine::LogLevel::Error && l.text.find(part) != std::string::npos) return true;
  return false;
}

// The scene's canvases have a finite, positive scale (nothing divided by a zero-sized screen).
std::vector<engine::ui::Canvas*> Canvases(engine::Engine& e) {
  std::vector<engine::ui::Canvas*> out;
  e.GetScene().FindAllActive(out);
  return out;
}

void ExpectSaneCanvases(engine::Engine& e) {
  for (engine::ui::Canvas* c : Canvases(e)) {
    EXPECT_TRUE(std::isfinite(c->ScaleFactor()));
    EXPECT_GT(c->ScaleFactor(), 0.0f);
  }
}

TEST_F(Hostile, ScreenShrunkToOnePixelAndBackAndATenSecondFrame) {
  engine::LogCapture log;
  Start();
  Run(60);
  std::vector<float> scales;
  for (engine::ui::Canvas* c : Canvases(*eng)) scales.push_back(c->ScaleFactor());

  // One pixel: the game goes on, taps and drags land somewhere and nothing divides by zero.
  eng->GetInput().SetScreenSize(1, 1);
  Run(30, 1.0 / 60.0, Tap(0.0f, 0.0f));
  Run(30, 1.0 / 60.0, Tap(0.5f, 0.5f));
  ExpectSaneCanvases(*eng);
  // And back: the layout is the one of before.
  eng->GetInput().SetScreenSize(1080, 1920);
  Run(5);
  size_t i = 0;
  for (engine::ui::Canvas* c : Canvases(*eng)) {
    if (i < scales.size()) {
      EXPECT_FLOAT_EQ(c->ScaleFactor(), scales[i]);
    }
    ++i;
  }

  // A run started, then a frame of ten seconds (the phone slept): physics takes its capped
  // step, tweens and timers jump, and the frames after it run as usual.
  Click("TapToStart");
  Run(1, 10.0);  // in the opening shot
  Run(180);
  ASSERT_EQ(GameManager::GameState, GameState::Normal);
  Run(1, 10.0);  // in the run
  Run(120);
  Run(1, 10.0);
  Run(60);
  ExpectSaneCanvases(*eng);
  std::string errors;
  for (const engine::LogLine& l : log.Lines())
    if (l.level == engine::LogLevel::Error && l.text != "1" && l.text != "21")  // the game's own
      errors += l.text + "\n";
  EXPECT_EQ(errors, "");
  ASSERT_NE(Levels(), nullptr);
}

TEST_F(Hostile, LevelFilesReplacedWhileTheGameRuns) {
  engine::LogCapture log;
  Start();
  Run(30);
  ASSERT_NE(Levels(), nullptr);
  ASSERT_EQ(Levels()->CurrentLevelNum, 1);
  const fs::path levels = dir / "assets/levels";
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string level2 = slurp(levels / "LEVEL2.json");
  // The next level is cut in half, as a copy onto it that was stopped would leave it, and the
  // placed level is deleted.
  std::ofstream(levels / "LEVEL2.json", std::ios::trunc) << level2.substr(0, level2.size() / 2);
  fs::remove(levels / "LEVEL1.json");

  // On to level 2: it is broken, named in an error, and the first level comes instead, from
  // what was read of it before it was deleted.
  Run(1, 1.0 / 60.0, Key("="));
  Run(30);
  EXPECT_TRUE(LoggedError(log, "levels/LEVEL2.json: $: not valid JSON"));
  EXPECT_EQ(Levels()->CurrentLevelNum, 1);
  EXPECT_NE(Levels()->CurrentLevel(), nullptr);
  // And again: the same, the game goes on.
  Run(1, 1.0 / 60.0, Key("="));
  Run(30);
  EXPECT_EQ(Levels()->CurrentLevelNum, 1);
  EXPECT_NE(Levels()->CurrentLevel(), nullptr);
}

TEST_F(Hostile, ALevelReplacedByAnotherBeforeItIsReachedIsPlayedAsItNowStands) {
  engine::LogCapture log;
  Start();
  Run(30);
  const fs::path levels = dir / "assets/levels";
  fs::copy_file(levels / "LEVEL3.json", levels / "LEVEL2.json",
                fs::copy_options::overwrite_existing);
  Run(1, 1.0 / 60.0, Key("="));
  Run(30);
  EXPECT_EQ(Levels()->CurrentLevelNum, 2);
  EXPECT_NE(Levels()->CurrentLevel(), nullptr);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
