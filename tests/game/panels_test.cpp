// The result panels as the main scene ships them: hidden until asked for, the panel's pop-in and
// then its close button's, the button clickable once both stand (about 1.35 s), one click per
// showing, listeners added once, the fail panel's time scale and sound, the W test key in every
// game state, and tweens that outlive no component they write to.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "actors/qo_audio_manager.h"
#include "engine/assets/template.h"
#include "engine/audio/audio.h"
#include "engine/platform/files.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "kit/persistence.h"
#include "kit/qo_input.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "tests/support/test_support.h"
#include "ui/qo_ui_animation.h"
#include "ui/state_ui_panel_controller.h"
#include "ui/ui_panel_base.h"

using namespace engine;
using engine::ui::Button;
using engine::ui::RectTransform;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 0.01;

bool Has(const SceneObject& o, std::string_view type) {
  for (const auto& c : o.Components())
    if (c->TypeName() == type) return true;
  return false;
}

// The shipped scene's audio manager and canvas over a level controller playing fixture levels.
fs::path MakeAssets(const fs::path& dir) {
  fs::create_directories(dir / "levels");
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "levels" / "LEVEL1.json") << R"({ "name": "One" })";
  std::ofstream(dir / "levels" / "LEVEL2.json") << R"({ "name": "Two" })";
  std::ifstream in(TS_SOURCE_DIR "/assets/scenes/Main.json");
  const nlohmann::ordered_json main = nlohmann::ordered_json::parse(in);
  nlohmann::ordered_json audio, canvas;
  for (const auto& c : main["children"]) {
    if (c["name"] == "Canvas") canvas = c;
    if (c["name"] == "Managers")
      for (const auto& m : c["children"])
        if (m["name"] == "AudioManager") audio = m;
  }
  nlohmann::ordered_json scene = {
      {"name", "Fixture"},
      {"children",
       {{{"name", "LC"},
         {"components",
          {{"LevelController", {{"CurrentLevelNum", 1}, {"CurrentLevelInScene", "../Root"}}}}}},
        {{"name", "Root"}},
        audio,
        canvas}}};
  std::ofstream(dir / "scenes" / "Fixture.json") << scene.dump(1);
  return dir;
}

}  // namespace

class StateUIPanelControllerTest : public ::testing::Test {
 protected:
  StateUIPanelControllerTest() { engine::Log::SetConsole(false); }
  ~StateUIPanelControllerTest() override {
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
    GameManager::GameState = ::GameState::BeforeStart;
  }

  fs::path dir = MakeAssets(fs::temp_directory_path() /
                            ("ts_panels_" + std::to_string(::getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
  // The record goes to this test's own data folder (a new level number is saved at once).
  bool data_dir = [this] {
    fs::create_directories(dir / "data");
    engine::Files::SetDataDir((dir / "data").string());
    Qo_DataCenter::DataProcessor::Reset();
    return true;
  }();
  engine::LogCapture log;
  Engine eng{[this] {
    EngineConfig c;
    c.assets_dir = dir.string();
    return c;
  }()};
  Scene& scene = eng.GetScene();
  SceneObject* fixture = [this] {
    TemplateLibrary& lib = TemplateLibrary::Of(eng);
    const Template* t = lib.Find("Fixture");
    EXPECT_NE(t, nullptr);
    SceneObject* o = t ? lib.Instantiate(*t) : nullptr;
    EXPECT_TRUE(lib.LastProblems().empty()) << lib.LastProblems()[0].Text();
    return o;
  }();
  StateUIPanelController* ctl = scene.FindFirstActive<StateUIPanelController>();
  LevelController* lc = scene.FindFirstActive<LevelController>();
  Qo_AudioManager* audio = scene.FindFirstActive<Qo_AudioManager>();
  SceneObject& win = *fixture->Find("Canvas/ResultPanels/WinUI");
  SceneObject& fail = *fixture->Find("Canvas/ResultPanels/FailUI");
  ui::Canvas& canvas = *fixture->Find("Canvas")->GetComponent<ui::Canvas>();

  void OnWin() { ctl->OnWin(); }
  void OnFail() { ctl->OnFail(); }

  // Frames of kDt real seconds until `seconds` of game time have passed.
  void RunGame(double seconds, const InputFrame& first = {}) {
    const double end = eng.GetClock().Time() + seconds - 1e-6;
    bool once = true;
    while (eng.GetClock().Time() < end) {
      eng.RunFrame(kDt, once ? first : InputFrame{});
      once = false;
    }
  }
  // A tap (down, then up a frame later) on an element's centre.
  void Tap(SceneObject& element) {
    const glm::vec2 at = canvas.ScreenCenter(*element.GetComponent<RectTransform>());
    InputFrame down, up;
    down.pointer.push_back({PointerEvent::Kind::Down, at});
    up.pointer.push_back({PointerEvent::Kind::Up, at});
    eng.RunFrame(kDt, down);
    eng.RunFrame(kDt, up);
  }
  void PressW() {
    InputFrame f;
    f.keys_down.push_back("W");
    eng.RunFrame(kDt, f);
  }
  template <typename Panel>
  Panel& PanelOf(SceneObject& o) {
    return *o.GetComponent<Panel>();
  }
  int Raises(OwnedEvent<LevelController>& e) {
    auto n = std::make_shared<int>(0);
    e.Add(OwnedEvent<LevelController>::ListenerType::Keyed(n.get(), 0, [n] { ++*n; }));
    counters.push_back(n);
    return static_cast<int>(counters.size()) - 1;
  }
  std::vector<std::shared_ptr<int>> counters;
  // Errors other than the lookup's report that this scene has no confetti manager (the
  // confetti lives in the level's camera rig, which these fixture levels do not have).
  size_t OtherErrors() const {
    size_t n = 0;
    for (const auto& l : log.Lines())
      n += l.level == LogLevel::Error && l.text.find("UIEFManager is null") == std::string::npos;
    return n;
  }
};

namespace {

TEST_F(StateUIPanelControllerTest, TheShippedPanelsWaitHiddenWithTheirButtonsAndLoopsOff) {
  eng.RunFrame(kDt, {});
  for (auto [panel, btn] : {std::pair{&win, "WinCloseBtn"}, std::pair{&fail, "FailCloseBtn"}}) {
    EXPECT_FALSE(panel->ActiveSelf()) << panel->Name();
    for (const char* c : {"RectTransform", "Image", "Text"})
      EXPECT_TRUE(Has(*panel, c)) << panel->Name() << " " << c;
    UIPanelBase* base = panel->GetComponent<UIPanelBase>();
    ASSERT_TRUE(base && base->CloseBtn);
    SceneObject& b = base->CloseBtn->Owner();
    EXPECT_EQ(b.Name(), btn);
    EXPECT_EQ(b.Parent(), panel);
    for (const char* c : {"Image", "Text"}) EXPECT_TRUE(Has(b, c)) << btn << c;
    ASSERT_NE(base->CloseAnimation(), nullptr);
    EXPECT_FALSE(base->CloseAnimation()->IsEnabled()) << "its loop would run over the pop-in";
    EXPECT_NE(panel->GetComponent<ui::Image>()->Texture(), nullptr) << "a rounded card";
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

// Both panels come in the same way: the panel pops in (0.55 s) with its button hidden, then the
// button pops in (0.8 s) and its attention loop starts: clickable about 1.35 s after the call.
TEST_F(StateUIPanelControllerTest, PanelThenButtonThenLoopAndOneClickMovesTheLevelOn) {
  struct Case {
    const char* name;
    SceneObject* panel;
    std::function<void()> show;
    OwnedEvent<LevelController>* moved;  // raised by the level step of the button
  };
  const Case cases[] = {
      {"win", &win, [this] { OnWin(); }, &lc->E_NextLevel},
      {"fail", &fail, [this] { OnFail(); }, &lc->E_ReloadLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunGame(0.1);  // the first level stands
    const int moved = Raises(*c.moved);
    UIPanelBase& panel = *c.panel->GetComponent<UIPanelBase>();
    SceneObject& btn = panel.CloseBtn->Owner();
    c.show();
    EXPECT_TRUE(c.panel->ActiveSelf());
    EXPECT_FALSE(btn.ActiveSelf());
    RunGame(0.5);
    EXPECT_FALSE(btn.ActiveSelf()) << "the button waits for the panel";
    EXPECT_LT(c.panel->LocalScale().x, 1.3f);
    RunGame(0.1);  // 0.6 s: the panel stands, the button is growing
    EXPECT_FLOAT_EQ(c.panel->LocalScale().x, 1.0f);
    EXPECT_TRUE(btn.ActiveSelf());
    EXPECT_LT(btn.LocalScale().x, 0.2f);
    RunGame(0.7);  // 1.3 s
    EXPECT_FALSE(panel.CloseAnimation()->IsEnabled());
    RunGame(0.1);  // 1.4 s
    EXPECT_TRUE(panel.CloseAnimation()->IsEnabled()) << "the attention loop runs";
    EXPECT_TRUE(panel.CloseBtn->Interactable());

    Tap(btn);
    EXPECT_EQ(*counters[moved], 1);
    EXPECT_FALSE(panel.CloseBtn->Interactable());
    EXPECT_FALSE(panel.CloseAnimation()->IsEnabled()) << "the loop stops where it stands";
    Tap(btn);  // during the pop-out: nothing
    EXPECT_EQ(*counters[moved], 1);
    RunGame(0.5);
    EXPECT_FALSE(c.panel->ActiveSelf()) << "popped out";
    EXPECT_EQ(c.panel->LocalScale(), glm::vec3(1.0f));
  }
  EXPECT_EQ(lc->CurrentLevel()->Name(), "Two") << "next, then reload of level 2";
  EXPECT_EQ(OtherErrors(), 0u);
}

TEST_F(StateUIPanelControllerTest, LaterShowingsAddNoListenersAndAreClickableAgain) {
  RunGame(0.1);
  const int reloads = Raises(lc->E_ReloadLevel);
  UIPanelBase& panel = PanelOf<FailUI>(fail);
  for (int showing = 1; showing <= 3; ++showing) {
    SCOPED_TRACE(showing);
    ctl->CallFailUI(1);
    RunGame(2.5);
    EXPECT_EQ(panel.CloseBtn->OnClick().Count(), 2u);
    Tap(panel.CloseBtn->Owner());
    EXPECT_EQ(*counters[reloads], showing);
    RunGame(0.5);
  }
}

TEST_F(StateUIPanelControllerTest, OnFailComesAfterGameTimeRestoresTheTimeScaleAndPlaysLose) {
  RunGame(0.1);
  QoInput::SetCanInput(true);
  eng.GetClock().SetTimeScale(0.3f);  // the death's slow motion
  ctl->CallFailUI(1);
  RunGame(0.99);
  EXPECT_FALSE(fail.ActiveSelf());
  EXPECT_FLOAT_EQ(eng.GetClock().TimeScale(), 0.3f);
  RunGame(0.02);
  EXPECT_TRUE(fail.ActiveSelf());
  EXPECT_FLOAT_EQ(eng.GetClock().TimeScale(), 1.0f);
  EXPECT_EQ(audio->Source()->Clip(), audio::LoadClip("Lose"));
  EXPECT_EQ(audio->Source()->PlayCount(), 1);
  EXPECT_FALSE(QoInput::CanInput());
  // Nothing is cancelled: two calls bring the panel in twice.
  ctl->CallFailUI(0.5f);
  ctl->CallFailUI(0.5f);
  RunGame(0.6);
  EXPECT_EQ(audio->Source()->PlayCount(), 3);
}

TEST_F(StateUIPanelControllerTest, WShowsTheWinPanelInEveryStateAndChangesNoState) {
  RunGame(0.1);
  int plays = 0;
  for (::GameState s : {::GameState::BeforeStart, ::GameState::Normal, ::GameState::Win,
                        ::GameState::Fail, ::GameState::SavingGirl}) {
    SCOPED_TRACE(GameStateName(s));
    GameManager::GameState = s;
    eng.GetClock().SetTimeScale(0.3f);
    PressW();
    EXPECT_TRUE(win.ActiveSelf());
    EXPECT_EQ(GameManager::GameState, s);
    EXPECT_EQ(audio->Source()->Clip(), audio::LoadClip("Win"));
    EXPECT_EQ(audio->Source()->PlayCount(), ++plays);
    EXPECT_FLOAT_EQ(eng.GetClock().TimeScale(), 0.3f) << "the win leaves the time scale";
  }
  // Without a confetti manager in this scene the lookup says so, once per press.
  EXPECT_EQ(log.Count(LogLevel::Error), 5u);
  EXPECT_EQ(OtherErrors(), 0u);
}

TEST_F(StateUIPanelControllerTest, APanelOrLoopDestroyedMidTweenIsLeftAlone) {
  RunGame(0.1);
  const int reloads = Raises(lc->E_ReloadLevel);
  OnWin();
  RunGame(0.3);
  scene.Destroy(win);  // during the panel's pop-in
  OnFail();
  RunGame(0.7);
  // During the button's pop-in: its loop goes, the completion finds nothing to enable.
  UIPanelBase& panel = PanelOf<FailUI>(fail);
  Ref<Qo_UI_Animation> anim(panel.CloseAnimation());
  scene.Destroy(*anim);
  RunGame(1.5);
  EXPECT_FALSE(anim);
  EXPECT_TRUE(fail.ActiveSelf());
  EXPECT_FLOAT_EQ(panel.CloseBtn->Owner().LocalScale().x, 1.0f);
  Tap(panel.CloseBtn->Owner());  // the click steps find no loop to stop and still reload
  EXPECT_EQ(*counters[reloads], 1);
  RunGame(0.5);
  EXPECT_FALSE(fail.ActiveSelf());
  EXPECT_EQ(OtherErrors(), 0u);
}

TEST(PanelWithoutCloseButton, ItsCreationFailsNamingTheMissingButton) {
  engine::Log::SetConsole(false);
  engine::LogCapture log;
  {
    Engine eng;
    SceneObject& o = eng.GetScene().CreateObject("Broken");
    o.SetActive(false);
    o.AddComponent<WinUI>();
    o.SetActive(true);
  }
  engine::Log::SetConsole(true);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "未指定的Close Btn"));
}

// The win panel's caption says what the level caption at the top says, past the wrap to level 1
// too (the top caption counts on).
TEST_F(StateUIPanelControllerTest, TheWinCaptionAgreesWithTheLevelCaptionAfterAWrap) {
  auto caption = [this](const char* path) {
    return fixture->Find(path)->GetComponent<ui::Text>()->GetText();
  };
  RunGame(0.1);
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(lc->CurrentLevelNum, level % 2 == 1 ? 1 : 2) << "two levels, then the wrap";
    PressW();
    RunGame(2.0);
    ASSERT_TRUE(win.ActiveSelf());
    EXPECT_EQ(caption("Canvas/ResultPanels/WinUI"), "LEVEL " + std::to_string(level));
    if (level > 1) {
      EXPECT_EQ(caption("Canvas/LevelNumberCUR"), "Level " + std::to_string(level));
    }
    Tap(PanelOf<WinUI>(win).CloseBtn->Owner());
    RunGame(0.6);
  }
}

}  // namespace
