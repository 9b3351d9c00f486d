// Synthesised clips and audio sources: headless runs stay silent, the dummy device plays, and a
// new play cuts the old one.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::audio;

namespace {

// Measures the samples themselves, so a change to the synthesis that makes a cue too long, too
// loud, too faint or abrupt at its ends is caught without listening.
TEST(AudioClips, TheThreeCuesAreSynthesisedCleanly) {
  const struct {
    const char* name;
    float min_s, max_s;
  } cues[] = {{"HumanHit", 0.1f, 0.4f}, {"Win", 0.6f, 1.6f}, {"Lose", 0.6f, 1.6f}};
  for (const auto& c : cues) {
    ClipPtr clip = LoadClip(c.name);
    ASSERT_TRUE(clip) << c.name;
    EXPECT_EQ(LoadClip(c.name), clip) << "made once";
    EXPECT_GE(clip->Length(), c.min_s) << c.name;
    EXPECT_LE(clip->Length(), c.max_s) << c.name;
    // Held as an int because the magnitude of the lowest 16-bit sample, 32768, doesn't fit in an
    // int16_t.
    int peak = 0;
    double energy = 0.0;
    for (int16_t s : clip->Samples()) {
      peak = std::max(peak, std::abs(static_cast<int>(s)));
      // Summed as a double, since squares of thousands of samples outgrow an int. The root of the
      // mean of this sum is the RMS level: samples all at +1500 or -1500 would give just 1500 and
      // fail the check below.
      energy += static_cast<double>(s) * s;
    }
    EXPECT_LT(peak, 32000) << c.name << " has headroom (no clipping)";
    EXPECT_GT(std::sqrt(energy / clip->Samples().size()), 1500.0) << c.name << " is audible";
    // Starts and ends near silence: no click.
    EXPECT_LT(std::abs(clip->Samples().front()), 2000) << c.name;
    EXPECT_LT(std::abs(clip->Samples().back()), 2000) << c.name;
  }
  EXPECT_EQ(LoadClip("Explosion"), nullptr);
  EXPECT_EQ(synth::Win(), synth::Win()) << "deterministic";
}

class AudioTest : public testing_support::EngineTest {
 protected:
  // The device belongs to the audio module, not to the engine, so it is closed here for the next
  // test to start without one. This runs before the base fixture is torn down.
  ~AudioTest() override { device::Close(); }
};

TEST_F(AudioTest, HeadlessRunsOpenNoDeviceButCountPlays) {
  auto& src = Make("Audio").AddComponent<AudioSource>();
  src.SetClip(LoadClip("Win"));
  src.Play();
  EXPECT_FALSE(device::IsOpen());
  EXPECT_FALSE(src.IsPlaying());
  EXPECT_EQ(src.PlayCount(), 1);
}

TEST_F(AudioTest, APlayCutsTheCueBeforeAndStartsTheNewOneFromTheBeginning) {
  // Must come before the first Play() with a clip, as that is what opens the device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // opens without a sound card
  eng.SetHeadless(false);
  auto& src = Make("Audio").AddComponent<AudioSource>();
  src.Play();  // no clip yet: nothing plays, nothing breaks
  src.SetClip(LoadClip("Lose"));
  src.Play();
  ASSERT_TRUE(device::IsOpen()) << SDL_GetError();
  EXPECT_TRUE(src.IsPlaying());
  src.SetClip(LoadClip("HumanHit"));
  src.Play();
  EXPECT_TRUE(src.IsPlaying());
  // -1 counts over all channels. "Lose" lasts at least 0.6 s, so without the cut it would still be
  // sounding and the count would be 2.
  EXPECT_EQ(Mix_Playing(-1), 1) << "one source, one cue at a time";
  auto& other = Make("Other").AddComponent<AudioSource>();
  other.SetClip(LoadClip("Win"));
  other.Play();
  EXPECT_EQ(Mix_Playing(-1), 2) << "another source has its own channel";
  src.Stop();
  EXPECT_FALSE(src.IsPlaying());
}

TEST_F(AudioTest, AReopenedDeviceGivesEverySourceAChannelOfItsOwnAgain) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng.SetHeadless(false);
  auto& before = Make("Before").AddComponent<AudioSource>();
  before.SetClip(LoadClip("Win"));
  before.Play();
  ASSERT_TRUE(device::IsOpen()) << SDL_GetError();
  // Closed in the middle of a cue, so "Before" is left with whatever it remembered of the old
  // device.
  device::Close();

  auto& after = Make("After").AddComponent<AudioSource>();
  after.SetClip(LoadClip("Lose"));
  after.Play();
  ASSERT_TRUE(device::IsOpen()) << SDL_GetError();
  EXPECT_FALSE(before.IsPlaying()) << "its cue went with the old device";
  // A channel number kept from the old device could now be the one "After" plays on; stopping it
  // would silence the wrong source.
  before.Stop();
  EXPECT_TRUE(after.IsPlaying()) << "stopping one source leaves the other's cue alone";
  before.Play();
  EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(AudioTest, MutingSilencesTheMixerBeforeAndAfterTheDeviceOpens) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng.SetHeadless(false);
  // There is no mixer yet to turn down, so the setting has to be remembered and applied when
  // Play() opens the device.
  device::SetMuted(true);  // the player's setting, read before any sound
  auto& src = Make("Audio").AddComponent<AudioSource>();
  src.SetClip(LoadClip("Win"));
  src.Play();
  ASSERT_TRUE(device::IsOpen()) << SDL_GetError();
  EXPECT_TRUE(device::IsMuted());
  EXPECT_EQ(Mix_MasterVolume(-1), 0) << "muted as it opened";
  device::SetMuted(false);
  EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
  device::SetMuted(true);
  EXPECT_EQ(Mix_MasterVolume(-1), 0) << "what plays now goes quiet too";
  EXPECT_TRUE(src.IsPlaying()) << "muted, not stopped";
  // The setting lives outside this test's engine, so it is put back.
  device::SetMuted(false);
}

}  // namespace
