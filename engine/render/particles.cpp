/*
 * Simulates particles on the CPU and leaves an array of live ones for the renderer to turn into
 * triangles. Being enabled puts a system in the renderer's list, from which RenderSystem::Animate
 * steps it in game time. Step first ages and moves the live particles, then turns the cycle clock,
 * the bursts and the rate into calls of Emit, which spawns up to the cap. Play, Stop and Clear
 * change just the emission state and the array.
 */
#include "engine/render/particles.h"

#include <glm/gtc/constants.hpp>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/render/render_system.h"

namespace engine::render {

namespace {
// Counts up with each system created, so systems that start from the same rng_ value still draw
// different numbers.
uint64_t g_seed = 1;
// The static list works as a stack: a call made from inside f appends above base and trims back to
// it, so the outer loop keeps its entries. This needs GetComponentsInChildren to append, not
// replace.
template <typename F>
void ForSystems(ParticleSystem& self, bool with_children, F f) {
  if (!with_children) return f(self);
  static PoolVector<ParticleSystem*> all;  // reused (the game's thread only)
  const size_t base = all.size();
  self.Owner().GetComponentsInChildren(all, true);
  for (size_t i = base; i < all.size(); ++i) f(*all[i]);
  all.resize(base);
}
}  // namespace

// An xorshift step; a state of zero would stay zero. The top 24 bits fit a float exactly, so the
// largest result is 16777215 / 16777216, below 1.
float ParticleSystem::Rand() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 7;
  rng_ ^= rng_ << 17;
  return static_cast<float>(rng_ >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Created() {
  rng_ ^= (g_seed++) * 0xD1B54A32D192ED03ull;
  // Room for every particle the system may hold, so emitting never allocates.
  if (MaxParticles > 0) particles_.reserve(static_cast<size_t>(MaxParticles));
  if (PlayOnAwake) Play(false);
}

void ParticleSystem::Play(bool with_children) {
  ForSystems(*this, with_children, [](ParticleSystem& p) {
    // A system already emitting keeps its place in the cycle; a stopped one starts afresh with its
    // live particles untouched.
    if (p.emitting_) return;
    p.emitting_ = true;
    p.cycle_time_ = 0.0f;
    p.rate_carry_ = 0.0f;
    p.next_burst_ = 0;
  });
}

void ParticleSystem::Stop(bool with_children, StopBehaviour how) {
  ForSystems(*this, with_children, [how](ParticleSystem& p) {
    p.emitting_ = false;
    if (how == StopBehaviour::StopEmittingAndClear) p.particles_.clear();
  });
}

void ParticleSystem::Clear(bool with_children) {
  ForSystems(*this, with_children, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) Spawn();
}

// The mat3 drops the translation, so velocity and axis only turn. The motion must be rigid, or
// axis would lose the unit length that angleAxis needs when the card is drawn.
void ParticleSystem::Carry(const glm::mat4& motion) {
  const glm::mat3 turn(motion);
  for (Particle& p : particles_) {
    p.position = glm::vec3(motion * glm::vec4(p.position, 1.0f));
    p.velocity = turn * p.velocity;
    p.axis = turn * p.axis;
  }
}

void ParticleSystem::Spawn() {
  if (static_cast<int>(particles_.size()) >= MaxParticles) return;
  const SceneObject& o = Owner();
  // A direction inside the cone around the object's up axis.
  const float half = glm::radians(glm::clamp(ConeAngle, 0.0f, 180.0f));
  // An even draw of the cosine spreads directions evenly over the cone's cap; an even angle would
  // crowd them in the middle. With ConeAngle 90 and a draw of 0.5, cos_t is 0.5, which is 60
  // degrees off the axis.
  const float cos_t = 1.0f - Rand() * (1.0f - std::cos(half));
  const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
  const float phi = glm::two_pi<float>() * Rand();
  const glm::vec3 local_dir(sin_t * std::cos(phi), cos_t, sin_t * std::sin(phi));
  const glm::vec3 local_pos = (glm::vec3(Rand(), Rand(), Rand()) - 0.5f) * BoxSize;
  Particle p;
  p.position = o.TransformPoint(local_pos);
  p.velocity = glm::normalize(o.TransformDirection(local_dir)) * Range(Speed);
  p.colour =
      Colours.empty()
          ? glm::vec4(1.0f)
          : Colours[std::min(Colours.size() - 1, static_cast<size_t>(Rand() * Colours.size()))];
  // The small z keeps normalize from a zero vector when the three draws are all 0.5.
  p.axis = glm::normalize(glm::vec3(Rand() - 0.5f, Rand() - 0.5f, Rand() - 0.5f) +
                          glm::vec3(0.0f, 0.0f, 1e-3f));
  p.angle = Rand() * 360.0f;
  p.spin = Spin * (0.5f + Rand()) * (Rand() < 0.5f ? -1.0f : 1.0f);
  p.size = Range(Size);
  p.age = 0.0f;
  // Kept above zero because the drawing divides age by life.
  p.life = std::max(Range(Lifetime), 1e-3f);
  particles_.push_back(p);
}

void ParticleSystem::Step(float dt) {
  if (dt <= 0.0f) return;
  // Age and move; the dead are swapped out (their order does not matter).
  const float drag = std::max(0.0f, 1.0f - Drag * dt);
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.life) {
      // The particle moved in from the back has not been stepped yet, so i stays where it is.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    // The drag factor is held at zero or more, so a long step stops a particle instead of
    // reversing it.
    p.velocity = p.velocity * drag + Gravity * dt;
    if (look == Look::Confetti) {
      // Cards flutter: they fall slower the faster they spin edge-on.
      p.velocity.y = std::max(p.velocity.y, -2.2f);
    }
    p.position += p.velocity * dt;
    p.angle += p.spin * dt;
    ++i;
  }
  if (!emitting_) return;
  // The loop below stops at the first burst not yet due, so Bursts must be in time order.
  cycle_time_ += dt;
  // Every burst of the cycle fires once, when the cycle reaches its time (a new cycle starts
  // again from the first).
  while (next_burst_ < Bursts.size() && Bursts[next_burst_].time <= cycle_time_)
    Emit(Bursts[next_burst_++].count);
  // The fraction is carried over: Rate 40 at dt 0.02 adds 0.8, so the first step emits none and
  // the second, at 1.6, emits one and keeps 0.6.
  rate_carry_ += Rate * dt;
  const int n = static_cast<int>(rate_carry_);
  rate_carry_ -= static_cast<float>(n);
  Emit(n);
  if (cycle_time_ >= Duration) {
    if (Looping) {
      // Subtracting keeps the overshoot, so cycles do not drift; the new cycle's bursts are looked
      // at in the next step.
      cycle_time_ -= Duration;
      next_burst_ = 0;
    } else {
      emitting_ = false;
    }
  }
}

// A cycle emits 140 + 40 * 3 = 260 cards and none lives past 4 seconds, so about 440 overlap, well
// under MaxParticles.
void ParticleSystem::MakeConfetti(ParticleSystem& ps) {
  ps.look = Look::Confetti;
  ps.Duration = 3.0f;
  ps.Looping = true;
  ps.Lifetime = {2.5f, 4.0f};
  ps.Speed = {7.0f, 13.0f};
  ps.Size = {0.12f, 0.2f};
  ps.Rate = 40.0f;
  ps.Bursts = {{0.0f, 140}};
  ps.Gravity = {0.0f, -9.0f, 0.0f};
  ps.Drag = 1.6f;
  ps.ConeAngle = 35.0f;
  ps.Spin = 500.0f;
  ps.MaxParticles = 1200;
  ps.Colours = {{1.0f, 0.25f, 0.35f, 1.0f}, {1.0f, 0.8f, 0.1f, 1.0f},   {0.2f, 0.6f, 1.0f, 1.0f},
                {0.3f, 0.9f, 0.45f, 1.0f},  {0.85f, 0.35f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
}

void ParticleSystem::Enabled() {
  RenderLists::Add(RenderSystem::Of(GetScene().GetEngine()).Lists().particles, this);
}
void ParticleSystem::Disabled() {
  if (auto* rs = GetScene().GetEngine().FindSystem<RenderSystem>())
    RenderLists::Remove(rs->Lists().particles, this);
}

TS_REGISTER_COMPONENT(ParticleSystem) {
  // True overwrites the settings the preset covers, including values set before it; false changes
  // nothing.
  type.Field("Confetti", "bool", [](ParticleSystem& p, const nlohmann::json& j, FieldContext& ctx) {
    if (!j.is_boolean()) return ctx.Problem("expected a bool");
    if (j.get<bool>()) ParticleSystem::MakeConfetti(p);
  });
  type.Field("Duration", &ParticleSystem::Duration).Field("Looping", &ParticleSystem::Looping);
  type.Field("PlayOnAwake", &ParticleSystem::PlayOnAwake)
      .Field("Lifetime", &ParticleSystem::Lifetime);
  type.Field("Speed", &ParticleSystem::Speed).Field("Size", &ParticleSystem::Size);
  type.Field("Rate", &ParticleSystem::Rate).Field("Gravity", &ParticleSystem::Gravity);
  type.Field("Drag", &ParticleSystem::Drag).Field("ConeAngle", &ParticleSystem::ConeAngle);
  type.Field("BoxSize", &ParticleSystem::BoxSize).Field("Colours", &ParticleSystem::Colours);
  type.Field("MaxParticles", &ParticleSystem::MaxParticles).Field("Spin", &ParticleSystem::Spin);
  type.Field("OverInterface", &ParticleSystem::OverInterface);
  type.Field(
      "Puff", "bool",
      [](ParticleSystem& p, const nlohmann::json& j, FieldContext& ctx) {
        if (!j.is_boolean()) return ctx.Problem("expected a bool");
        p.look = j.get<bool>() ? ParticleSystem::Look::Puff : ParticleSystem::Look::Confetti;
      },
      [](const ParticleSystem& p) -> nlohmann::json {
        return p.look == ParticleSystem::Look::Puff;
      });
  type.Field(
          "Bursts", "list",
          [](ParticleSystem& p, const nlohmann::json& j, FieldContext& ctx) {
            if (!j.is_array()) return ctx.Problem("expected [[time, count], ...]");
            p.Bursts.clear();
            for (auto& b : j) {
              if (!b.is_array() || b.size() != 2 || !b[0].is_number() || !b[1].is_number_integer())
                return ctx.Problem("a burst is [time, count]");
              p.Bursts.push_back({b[0].get<float>(), b[1].get<int>()});
            }
          })
      .CopiedBy([](const ParticleSystem& from, ParticleSystem& to) { to.Bursts = from.Bursts; });
}

}  // namespace engine::render
