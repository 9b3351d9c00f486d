// The sound cues on one source and the win screen's confetti: the master switch, one cue cutting
// the other, confetti started by the panel and left to fade by the next level refresh, and the
// refresh listener leaving with a manager that lives in a level.
#include <SDL_mixer.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "actors/qo_audio_manager.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/render/particles.h"
#include "levelflow/level_controller.h"
#include "tests/support/set_field.h"
#include "tests/support/test_support.h"
#include "ui/ui_ef_manager.h"

using namespace engine;
using engine::audio::AudioSource;
using engine::audio::LoadClip;
using engine::render::ParticleSystem;

namespace {

using testing_support::SetField;

class AudioCueTest : public testing_support::EngineTest {
 protected:
  ~AudioCueTest() override { audio::device::Close(); }
  SceneObject& obj = Make("AudioManager");
  AudioSource& source = obj.AddComponent<AudioSource>();
  Qo_AudioManager& manager = [this]() -> Qo_AudioManager& {
    auto& m = obj.AddComponent<Qo_AudioManager>();
    for (const char* cue : {"HumanHit", "Win", "Lose"}) SetField(m, "Qo_AudioManager", cue, cue);
    return m;
  }();
};

TEST_F(AudioCueTest, EachCuePutsItsClipIntoTheOneSourceAndPlaysIt) {
  const std::pair<EN_Audio, const char*> cues[] = {
      {EN_Audio::HumanHit, "HumanHit"}, {EN_Audio::Win, "Win"}, {EN_Audio::Lose, "Lose"}};
  int plays = 0;
  for (auto [cue, clip] : cues) {
    manager.Play(cue);
    EXPECT_EQ(source.Clip(), LoadClip(clip));
    EXPECT_EQ(source.PlayCount(), ++plays);
  }
  // A value outside the three replays the current clip.
  manager.Play(static_cast<EN_Audio>(7));
  EXPECT_EQ(source.Clip(), LoadClip("Lose"));
  EXPECT_EQ(source.PlayCount(), ++plays);
}

TEST_F(AudioCueTest, WithCanPlayOffNothingPlaysAndTheClipStays) {
  manager.Play(EN_Audio::Win);
  manager.CanPlay = false;
  manager.Play(EN_Audio::Lose);
  manager.Play(EN_Audio::HumanHit);
  EXPECT_EQ(source.Clip(), LoadClip("Win"));
  EXPECT_EQ(source.PlayCount(), 1);
}

TEST_F(AudioCueTest, ASecondCueCutsTheFirst) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // a real mixer without a sound card
  eng.SetHeadless(false);
  manager.Play(EN_Audio::Win);
  ASSERT_TRUE(audio::device::IsOpen()) << SDL_GetError();
  EXPECT_TRUE(source.IsPlaying());
  manager.Play(EN_Audio::HumanHit);
  EXPECT_TRUE(source.IsPlaying());
  EXPECT_EQ(source.Clip(), LoadClip("HumanHit"));
  EXPECT_EQ(Mix_Playing(-1), 1) << "one cue at a time";
}

TEST(AudioCueScene, AManagerWithoutASourceIsSilentAndSaysSo) {
  engine::Log::SetConsole(false);
  engine::LogCapture log;
  {
    Engine eng;
    auto& m = eng.GetScene().CreateObject("Mute").AddComponent<Qo_AudioManager>();
    m.Play(EN_Audio::Win);  // nothing to play on, nothing breaks
  }
  engine::Log::SetConsole(true);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find("has no audio source"), std::string::npos);
}

// A level controller placing fixture levels from a folder of its own, and a confetti rig with
// two effects, the first with a child effect.
class ConfettiTest : public ::testing::Test {
 protected:
  ConfettiTest() {
    engine::Log::SetConsole(false);
    std::filesystem::create_directories(dir / "levels");
    std::ofstream(dir / "levels" / "LEVEL1.json") << R"({ "name": "One" })";
  }
  ~ConfettiTest() override {
    engine::Log::SetConsole(true);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ts_confetti_" + std::to_string(::getpid()));
  Engine eng{[this] {
    EngineConfig c;
    c.assets_dir = dir.string();
    return c;
  }()};
  Scene& scene = eng.GetScene();
  SceneObject& root = scene.CreateObject("LevelRoot");
  SceneObject& level = scene.CreateObject("TestLevel", &root);
  LevelController& lc = [this]() -> LevelController& {
    auto& c = scene.CreateObject("LC").AddComponent<LevelController>();
    c.CurrentLevelInScene = Ref<SceneObject>(root);
    return c;
  }();

  // A confetti rig under `parent`: two effects, the first with a child effect.
  struct Rig {
    UIEFManager* manager;
    std::vector<ParticleSystem*> systems;  // A, A's child, B
  };
  Rig MakeRig(SceneObject* parent) {
    SceneObject& rig = scene.CreateObject("Rig", parent);
    auto& a = scene.CreateObject("ConfettiA", &rig).AddComponent<ParticleSystem>();
    auto& child = scene.CreateObject("Sparkle", &a.Owner()).AddComponent<ParticleSystem>();
    auto& b = scene.CreateObject("ConfettiB", &rig).AddComponent<ParticleSystem>();
    for (ParticleSystem* p : {&a, &child, &b}) ParticleSystem::MakeConfetti(*p);
    auto& m = rig.AddComponent<UIEFManager>();
    SetField(m, "UIEFManager", "ConfettiA", "ConfettiA");
    SetField(m, "UIEFManager", "ConfettiB", "ConfettiB");
    return {&m, {&a, &child, &b}};
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) eng.RunFrame(1.0 / 60.0, {});
  }
};

TEST_F(ConfettiTest, EmitStartsBothWithChildrenAndARefreshStopsEmittingLeavingTheParticles) {
  Rig rig = MakeRig(nullptr);
  Frames(2);  // the first refresh (the test level) while no confetti runs: harmless
  for (ParticleSystem* p : rig.systems) EXPECT_FALSE(p->IsPlaying());
  rig.manager->ConfettiEmit();
  Frames(30);
  std::vector<size_t> alive;
  for (ParticleSystem* p : rig.systems) {
    EXPECT_TRUE(p->IsEmitting());
    alive.push_back(p->ParticleCount());
    EXPECT_GT(alive.back(), 100u);
  }
  lc.ReloadLevel();
  Frames(2);  // the next level stands after a physics step and is announced
  ASSERT_NE(lc.CurrentLevel(), nullptr);
  EXPECT_EQ(lc.CurrentLevel()->Name(), "One");
  for (size_t i = 0; i < rig.systems.size(); ++i) {
    EXPECT_FALSE(rig.systems[i]->IsEmitting());
    EXPECT_GT(rig.systems[i]->ParticleCount(), alive[i] / 2) << "live particles fade on their own";
  }
  Frames(300);  // 5 s: longer than any confetti card lives
  for (ParticleSystem* p : rig.systems) EXPECT_EQ(p->ParticleCount(), 0u);
}

// Every refresh stops it: the next level, a reload, the next level again (a wrap to level 1).
TEST_F(ConfettiTest, EveryLevelRefreshStopsTheConfetti) {
  Rig rig = MakeRig(nullptr);
  Frames(2);
  for (int step = 0; step < 3; ++step) {
    rig.manager->ConfettiEmit();
    Frames(5);
    for (ParticleSystem* p : rig.systems) ASSERT_TRUE(p->IsEmitting());
    if (step == 1)
      lc.ReloadLevel();
    else
      lc.NextLevel();
    Frames(2);
    ASSERT_NE(lc.CurrentLevel(), nullptr);
    for (ParticleSystem* p : rig.systems) EXPECT_FALSE(p->IsEmitting());
  }
}

TEST_F(ConfettiTest, AManagerInALevelTakesItsRefreshListenerWithIt) {
  const size_t before = lc.E_LevelRefresh.Count();
  Rig rig = MakeRig(&level);
  EXPECT_EQ(lc.E_LevelRefresh.Count(), before + 1);
  Ref<UIEFManager> manager(rig.manager);
  Frames(2);
  lc.ReloadLevel();  // destroys the test level with its rig
  EXPECT_FALSE(manager);
  EXPECT_EQ(lc.E_LevelRefresh.Count(), before);
  Frames(3);  // the refresh of the new level runs without it
  EXPECT_NE(lc.CurrentLevel(), nullptr);
}

}  // namespace
