#include "actors/npc_group_trigger.h"

#include <cmath>

#include "actors/actor_npc_ragdoll.h"
#include "actors/move_no_head_back.h"

#include <algorithm>
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "engine/time/frame_rate.h"
#include "levelflow/layers.h"

void NPCGroupTrigger::TriggerEntered(engine::Collider& other) {
  if (!other.Owner().CompareTag("Player")) return;
  runner_ = engine::Ref<engine::SceneObject>(&other.Owner());
  BeginMove();
  BeginVariation();
}

void NPCGroupTrigger::BeginVariation() {
  StartRoutine(IE_BeginVariation());
}

void NPCGroupTrigger::Created() {
  // Sized with the level: waking the group, its wave's queries and its tells allocate nothing
  // during the run (every member can be showing the tell at once).
  Owner().GetComponentsInChildren(members_, true);
  members_.reserve(members_.size() + 8);
  found_.reserve(std::max<size_t>(64, 2 * members_.size()));
  warned_.reserve(members_.size());
}

void NPCGroupTrigger::BeginMove() {
  members_.clear();
  Owner().GetComponentsInChildren(members_);
  for (Actor_Npc_Ragdoll* m : members_) m->Status = NPCStatus::Normal;
  if (warned_.capacity() < members_.size()) warned_.reserve(members_.size());
}

bool NPCGroupTrigger::Knocked(const Actor_Npc_Ragdoll& m) {
  return m.Status == NPCStatus::Failing || m.Status == NPCStatus::Died;
}

float NPCGroupTrigger::TimeToReach(float member_z, float runner_z, float speed) {
  const float gap = member_z - kContactReach - runner_z;
  if (speed <= 0.01f) return gap < 0.0f ? -1.0f : 1e6f;
  return gap / speed;
}

void NPCGroupTrigger::Warn(Actor_Npc_Ragdoll& m, NpcType to) {
  for (Warned& w : warned_)
    if (w.member.Get() == &m) {
      w.to = to;  // the runner's colour changed meanwhile: the tell shows the new one
      return;
    }
  if (m.Type == to) return;
  // A member already knocked over flies for the runner: repainting it in the air would make the
  // knock itself a trap (the runner catches up with what it threw).
  if (Knocked(m)) return;
  if (engine::SceneObject* r = runner_.Get(); r && MinWarning > 0.0f) {
    const float t = TimeToReach(m.Owner().Position().z, r->Position().z, RunnerSpeed());
    // Too close to steer around once seen, or beside or behind the runner: it keeps its colour.
    if (t < MinWarning) return;
  }
  if (WarnTime <= 0.0f) {
    m.WaveTo(to);
    return;
  }
  warned_.push_back({engine::Ref<Actor_Npc_Ragdoll>(&m), m.Type, to, WarnTime});
  m.Puff();  // the tell's start catches the eye
  if (!telling_) {
    telling_ = true;
    StartRoutine(IE_Tells());
  }
}

float NPCGroupTrigger::RunnerSpeed() {
  engine::SceneObject* r = runner_.Get();
  if (!r) return 0.0f;
  if (const auto* move = r->GetComponent<Move_NoHeadBack>()) return move->ForwardSpeed();
  const double now = Owner().GetScene().GetEngine().GetClock().Time();
  const float z = r->Position().z;
  if (seen_time_ >= 0.0 && now > seen_time_)
    seen_speed_ = static_cast<float>((z - seen_z_) / (now - seen_time_));
  if (now != seen_time_) {
    seen_z_ = z;
    seen_time_ = now;
  }
  return seen_speed_;
}

void NPCGroupTrigger::StepWarnings(float dt) {
  size_t kept = 0;
  for (size_t i = 0; i < warned_.size(); ++i) {
    Warned w = warned_[i];
    Actor_Npc_Ragdoll* m = w.member.Get();
    if (!m) continue;
    if (Knocked(*m)) {  // knocked during its tell: it keeps the colour it had
      PaintCrowdBody(m->Renderer(), w.from);
      continue;
    }
    w.left -= dt;
    if (w.left <= 0.0f) {
      m->WaveTo(w.to);
      m->Puff();
      continue;
    }
    // Blink: the coming colour in the second half of every period.
    const float shown = WarnTime - w.left;
    const bool coming = std::fmod(shown, kBlinkPeriod) >= kBlinkPeriod * 0.5f;
    PaintCrowdBody(m->Renderer(), coming ? w.to : w.from);
    warned_[kept++] = w;
  }
  warned_.resize(kept);
}

engine::Routine NPCGroupTrigger::IE_Tells() {
  engine::Engine& eng = Owner().GetScene().GetEngine();
  StepWarnings(0.0f);
  while (!warned_.empty()) {
    co_await engine::NextFrame{};
    if (!IsEnabled()) break;
    StepWarnings(eng.GetClock().DeltaTime());
  }
  telling_ = false;
}

engine::Routine NPCGroupTrigger::IE_BeginVariation() {
  engine::Engine& eng = Owner().GetScene().GetEngine();
  engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(eng);
  float r = 0.3f;
  // DeffuseCount passes are DeffuseCount frames at 60 a second: the wave lasts that long in game
  // time and grows as far at any frame rate (one pass a frame; a frame of 1/60 s gives exactly
  // DeffuseCount passes). Without this a 120 Hz phone's wave ended at 0.53 and a 30 Hz one's
  // at 1.23, reaching other members.
  const double lasts = (static_cast<double>(DeffuseCount) - 0.25) * engine::kReferenceFrameTime;
  for (double t = 0.0; DeffuseCount > 0 && t < lasts;) {
    for (size_t i = 0; i < VariationsPos.size(); ++i) {
      engine::SceneObject* p = VariationsPos[i].Get();
      if (!p) continue;
      physics.OverlapSphere(p->Position(), r, engine::LayerBit(game::kCrowdLayer), found_);
      for (engine::Collider* c : found_) {
        // Only crowd bodies belong on the crowd layer; anything else there is passed over.
        auto* m = c->Owner().GetComponent<Actor_Npc_Ragdoll>();
        if (!m) continue;
        if (!Fair()) {
          m->Variation();
        } else if (const std::optional<NpcType> to = WaveColour()) {
          Warn(*m, *to);
        }
      }
    }
    co_await engine::NextFrame{};
    if (!IsEnabled()) co_return;
    const float dt = eng.GetClock().DeltaTime();
    t += dt;
    r += dt * EnemyDeffuseSpeed;
  }
}

TS_REGISTER_COMPONENT(NPCGroupTrigger) {
  type.Field("VariationsPos", &NPCGroupTrigger::VariationsPos)
      .Field("DeffuseCount", &NPCGroupTrigger::DeffuseCount)
      .Field("EnemyDeffuseSpeed", &NPCGroupTrigger::EnemyDeffuseSpeed)
      .Field("WarnTime", &NPCGroupTrigger::WarnTime)
      .Field("MinWarning", &NPCGroupTrigger::MinWarning)
      .Method("BeginVariation", &NPCGroupTrigger::BeginVariation);
}
