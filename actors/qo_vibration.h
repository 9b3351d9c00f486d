#pragma once
// The game's rumbles: a short one when the runner hits a crowd member (asked for with the hit
// cue) and a long one when the runner dies. They play on the device's haptics where it has them
// (engine/platform/haptics.h) and nowhere else.
#include <cstdint>

#include "engine/core/ref.h"
#include "kit/mono_singleton.h"

class Move_NoHeadBack;

enum class EN_Vibration : int32_t {
  Hit = 0,    // the runner touches a crowd member
  Death = 1,  // the runner dies
};

class Qo_Vibration : public MonoSingleton<Qo_Vibration> {
 public:
  // Master switch: the player's vibration setting.
  bool CanPlay = true;
  float HitStrength = 0.35f;  // 0..1
  int HitMs = 45;
  float DeathStrength = 0.9f;
  int DeathMs = 380;

  // Plays the rumble of `_vibration` unless CanPlay is off.
  void Play(EN_Vibration _vibration);
  // Rumbles played so far (each asked of the device, which may have none).
  int PlayCount() const { return plays; }

  // The manager of the scene without a search and without an error when there is none (the
  // cue that asks for the hit rumble plays in scenes without one).
  static Qo_Vibration* Registered() { return registered.Get(); }

 protected:
  void Created() override;
  // Watches the runner: its status turning Dead plays the death rumble.
  void AfterFrame() override;

 private:
  static inline engine::Ref<Qo_Vibration> registered;
  engine::Ref<Move_NoHeadBack> runner;
  bool runnerDead = false;
  int searchIn = 0;  // frames until the next search for a runner
  int plays = 0;
};
