// What the switches do: sound off stops the cues and mutes the mixer, vibration off stops the
// rumbles; the hit rumble comes with the hit cue, by its own switch, and the death rumble once
// when the runner dies.
#include <unistd.h>

#include <filesystem>

#include "actors/move_no_head_back.h"
#include "actors/qo_audio_manager.h"
#include "actors/qo_vibration.h"
#include "actors/settings_apply.h"
#include "engine/platform/files.h"
#include "engine/platform/haptics.h"
#include "levelflow/game_settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::audio::AudioSource;

// Gives a test a fresh data folder and one Managers object that carries the audio source, the cue
// player, the rumble player and SettingsApply. The tests then switch GameSettings, or kill a
// runner, and read the CanPlay flags and play counts that follow. The settings and the mixer's
// mute outlive a single test, so both are put back when the fixture goes.
class SettingsEffectTest : public testing_support::EngineTest {
 protected:
  SettingsEffectTest() {
    char tmpl[] = "/tmp/ts_settings_fx_XXXXXX";
    // mkdtemp writes the final name over the X's in place, so tmpl has to be a writable array.
    dir = mkdtemp(tmpl);
    engine::Files::SetDataDir(dir);
    // Comes after SetDataDir, so that settings read from here on come from this test's folder.
    GameSettings::Reset();
    engine::SceneObject& m = Make("Managers");
    source = &m.AddComponent<AudioSource>();
    audio = &m.AddComponent<Qo_AudioManager>();
    rumble = &m.AddComponent<Qo_Vibration>();
    m.AddComponent<SettingsApply>();
  }
  ~SettingsEffectTest() override {
    GameSettings::Reset();
    engine::audio::device::SetMuted(false);
    fs::remove_all(dir);
  }
  std::string dir;
  AudioSource* source = nullptr;
  Qo_AudioManager* audio = nullptr;
  Qo_Vibration* rumble = nullptr;
};

TEST_F(SettingsEffectTest, TheSavedSettingsHoldFromTheStart) {
  engine::Files::WriteTextAtomic(dir + "/Settings.json", "{\"Sound\":false,\"Vibration\":false}");
  GameSettings::Reset();  // a new launch: its settings manager reads the file
  Make("SettingsManager").AddComponent<SettingsApply>();
  // No frame has run before this one, so the saved file is in place first.
  Frames(1);
  EXPECT_FALSE(audio->CanPlay);
  EXPECT_FALSE(rumble->CanPlay);
  EXPECT_TRUE(engine::audio::device::IsMuted());
}

TEST_F(SettingsEffectTest, SoundOffStopsTheCuesAndMutesTheMixer) {
  Frames(1);
  EXPECT_TRUE(audio->CanPlay);
  GameSettings::SetSound(false);
  EXPECT_FALSE(audio->CanPlay);
  EXPECT_TRUE(engine::audio::device::IsMuted());
  audio->Play(EN_Audio::Win);
  EXPECT_EQ(source->PlayCount(), 0);
  GameSettings::SetSound(true);
  EXPECT_TRUE(audio->CanPlay);
  EXPECT_FALSE(engine::audio::device::IsMuted());
  audio->Play(EN_Audio::Win);
  // One and not two: the cue refused while the sound was off is not kept for later.
  EXPECT_EQ(source->PlayCount(), 1);
}

TEST_F(SettingsEffectTest, TheHitRumbleGoesWithTheHitCueByItsOwnSwitch) {
  Frames(1);
  // The device counter belongs to the process, so the test compares with this reading and not with
  // zero.
  const int device_before = engine::haptics::RumbleCount();
  GameSettings::SetSound(false);
  audio->Play(EN_Audio::HumanHit);
  EXPECT_EQ(rumble->PlayCount(), 1) << "felt with the sound off";
  EXPECT_EQ(engine::haptics::RumbleCount(), device_before + 1);
  audio->Play(EN_Audio::Win);
  EXPECT_EQ(rumble->PlayCount(), 1) << "only the hit rumbles";
  GameSettings::SetVibration(false);
  EXPECT_FALSE(rumble->CanPlay);
  audio->Play(EN_Audio::HumanHit);
  EXPECT_EQ(rumble->PlayCount(), 1);
  EXPECT_EQ(engine::haptics::RumbleCount(), device_before + 1);
}

TEST_F(SettingsEffectTest, TheRunnersDeathRumblesOnce) {
  auto& runner = Make("Runner").AddComponent<Move_NoHeadBack>();
  Frames(2);
  runner.SetStatus(ActorStatus::Run);
  Frames(12);
  EXPECT_EQ(rumble->PlayCount(), 0);
  runner.SetStatus(ActorStatus::Dead);
  Frames(12);
  // Twelve frames in the Dead status still count one rumble, so it follows the change of status
  // and not each frame.
  EXPECT_EQ(rumble->PlayCount(), 1);
  // A level reload brings a new runner, which dies with vibration off.
  runner.Owner().GetScene().Destroy(runner.Owner());
  auto& next = Make("Runner").AddComponent<Move_NoHeadBack>();
  Frames(12);
  GameSettings::SetVibration(false);
  next.SetStatus(ActorStatus::Dead);
  Frames(12);
  // The rumble player sits on Managers and outlives the first runner, so the count still holds
  // that death's one.
  EXPECT_EQ(rumble->PlayCount(), 1);
}

}  // namespace
