#pragma once
// The hostile tests' fixture: the game's registrations and start-up hooks, a copy of the shipped
// assets and a data folder of the test's own (under the temporary folder, gone after the test),
// and the record, the settings and the game state as a first launch finds them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "game/game.h"
#include "game/register.h"
#include "kit/persistence.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_settings.h"
#include "levelflow/game_state.h"

class CopiedGame : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::unique_ptr<engine::Engine> eng;

  void SetUp() override {
    namespace fs = std::filesystem;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("ts_hostile_" + std::to_string(::getpid()) + "_" +
                                       test->test_suite_name() + "_" + test->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(std::string(TS_SOURCE_DIR) + "/assets", dir / "assets", fs::copy_options::recursive);
    engine::Files::SetDataDir((dir / "data").string());
    Qo_DataCenter::DataProcessor::Reset();
    GameSettings::Reset();
    GameManager::GameState = GameState::BeforeStart;
    engine::Log::SetConsole(false);
  }
  void TearDown() override {
    eng.reset();
    Qo_DataCenter::DataProcessor::Reset();
    GameSettings::Reset();
    engine::Log::SetConsole(true);
    std::filesystem::remove_all(dir);
  }
  // Every component type and rule of the game, and its start-up hooks: once per process.
  static void RegisterGame() {
    static const bool registered = [] {
      game::RegisterAll();
      return true;
    }();
    (void)registered;
    game::Setup(engine::Hooks());  // hooks already set up get nothing twice
  }
  // The game as the executable starts it: the engine on the copied assets, then the start-up
  // hooks (the main scene).
  void Start() {
    RegisterGame();
    engine::EngineConfig cfg;
    cfg.assets_dir = (dir / "assets").string();
    eng = std::make_unique<engine::Engine>(cfg);
    engine::AppOptions opt;
    opt.headless = true;
    for (auto& setup : engine::Hooks().setup) setup(*eng, opt);
  }
};
