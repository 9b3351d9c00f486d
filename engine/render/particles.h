#pragma once
// Particle systems: emission over time and in bursts from a cone or a box around the object,
// simple physics (gravity, drag), colours picked from a list, and two looks: fluttering
// confetti cards and soft round puffs. Play and Stop act on the child systems too; the default
// stop only ends emission, so live particles finish their lives.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/platform/block_pool.h"

namespace engine::render {

class ParticleSystem : public Component {
 public:
  enum class Look { Confetti, Puff };
  enum class StopBehaviour { StopEmitting, StopEmittingAndClear };
  struct Burst {
    float time = 0.0f;  // seconds into the cycle
    int count = 10;
  };

  // Settings.
  float Duration = 2.0f;  // one emission cycle, seconds
  bool Looping = true;
  bool PlayOnAwake = false;
  glm::vec2 Lifetime{1.5f, 2.5f};  // seconds, random in the range
  glm::vec2 Speed{3.0f, 6.0f};     // m/s along the emission direction
  glm::vec2 Size{0.1f, 0.18f};     // metres
  float Rate = 20.0f;              // particles a second while emitting
  std::vector<Burst> Bursts;       // in time order; fired in every cycle
  glm::vec3 Gravity{0.0f, -3.0f, 0.0f};
  float Drag = 1.2f;        // velocity lost per second, as a fraction
  float ConeAngle = 25.0f;  // degrees around the object's up axis
  glm::vec3 BoxSize{0.0f};  // emission volume around the object (0: a point)
  std::vector<glm::vec4> Colours{glm::vec4(1.0f)};
  Look look = Look::Confetti;
  int MaxParticles = 1000;
  float Spin = 540.0f;     // degrees a second, random sign
  bool WorldSpace = true;  // particles stay where they were born
  // Drawn after the interface, without the scene's depth: world-space particles that show over
  // the UI (the win screen's confetti raining over its panel).
  bool OverInterface = false;

  // Control. `with_children`: also every particle system below this object.
  void Play(bool with_children = true);
  void Stop(bool with_children = true, StopBehaviour how = StopBehaviour::StopEmitting);
  void Clear(bool with_children = true);
  void Emit(int count);
  // Moves every live particle, and turns its velocity, by `motion` (a rigid motion in world
  // space): particles that should stay put on the screen while their camera moves.
  void Carry(const glm::mat4& motion);
  bool IsPlaying() const { return emitting_ || !particles_.empty(); }
  bool IsEmitting() const { return emitting_; }
  size_t ParticleCount() const { return particles_.size(); }

  // The confetti of the win screen: a wide burst of bright cards, then a steady fall.
  static void MakeConfetti(ParticleSystem& ps);

  struct Particle {
    glm::vec3 position;
    glm::vec3 velocity;
    glm::vec4 colour;
    glm::vec3 axis;  // spin axis
    float angle;
    float spin;  // degrees a second
    float size;
    float age;
    float life;
  };
  const PoolVector<Particle>& Particles() const { return particles_; }
  // Advances the system by dt seconds of game time (the renderer's animation step).
  void Step(float dt);

 protected:
  void Created() override;
  void Enabled() override;
  void Disabled() override;

 private:
  float Rand();  // [0, 1)
  float Range(glm::vec2 r) { return r.x + (r.y - r.x) * Rand(); }
  void Spawn();

  PoolVector<Particle> particles_;  // from the block pool: puffs and confetti come in play
  bool emitting_ = false;
  float cycle_time_ = 0.0f;
  float rate_carry_ = 0.0f;
  size_t next_burst_ = 0;
  uint64_t rng_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace engine::render
