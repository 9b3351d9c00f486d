/*
 * Keeps collapsed ragdolls in a list ordered by collapse and walks it backwards once per frame, so
 * the newest claim the free places first. Entries come in through Track and leave at the start of
 * Frame; in between, each carries the timers and flags that decide whether its ragdoll is slept,
 * woken or left alone.
 */
#include "actors/ragdoll_budget.h"

#include <algorithm>
#include <optional>

#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"

void RagdollBudget::Collapsed(engine::ActiveRagdoll& ragdoll) {
  static engine::Ref<RagdollBudget> budget;  // the last one found, if it is this scene's
  // The static outlives a scene, so a budget from another scene is looked up afresh.
  if (!budget || !budget->IsActiveAndEnabled() || &budget->GetScene() != &ragdoll.GetScene())
    budget = engine::Ref<RagdollBudget>(ragdoll.GetScene().FindFirstActive<RagdollBudget>());
  if (budget) budget->Track(ragdoll);
}

void RagdollBudget::Track(engine::ActiveRagdoll& ragdoll) {
  for (const Entry& e : ragdolls_)
    if (e.ragdoll.Get() == &ragdoll) return;  // collapsing again keeps its place
  ragdolls_.push_back({engine::Ref<engine::ActiveRagdoll>(&ragdoll)});
}

int RagdollBudget::Simulating() const {
  int n = 0;
  for (const Entry& e : ragdolls_)
    if (e.ragdoll && !e.ragdoll->Asleep()) ++n;
  return n;
}

void RagdollBudget::Frame() {
  // Must come before the walk, which dereferences every entry unchecked; the survivors keep their
  // order.
  std::erase_if(ragdolls_, [](const Entry& e) {
    return !e.ragdoll || !e.ragdoll->IsActiveAndEnabled() ||
           e.ragdoll->State() != engine::RagdollState::Dead;
  });
  const engine::render::Camera* cam = engine::render::Camera::Main(GetScene().GetEngine());
  const std::optional<engine::render::Frustum> view =
      cam ? std::optional(cam->ViewFrustum()) : std::nullopt;
  engine::Engine& eng = GetScene().GetEngine();
  const float dt = eng.GetClock().DeltaTime();
  const glm::vec3 light = engine::render::DirectionalLight::Direction(eng);
  int free = std::max(MaxAwake, 0);
  for (auto it = ragdolls_.rbegin(); it != ragdolls_.rend(); ++it) {  // the latest first
    engine::ActiveRagdoll& r = *it->ragdoll;
    if (!r.Settled()) continue;  // not posed yet: it has not started to fall
    it->age += dt;
    const float speed = r.CoreSpeed();
    it->moved = it->moved || speed > SettleSpeed;
    // One frame at or above SettleSpeed restarts the count.
    it->still = speed < SettleSpeed ? it->still + dt : 0.0f;
    const glm::vec4 s = r.BoundingSphere();
    const glm::vec3 c(s);
    // Seen: the ragdoll, or its shadow on the ground (y = 0) for a ragdoll above it.
    const bool seen = !view || view->Sees(c, s.w + ViewMargin) ||
                      (c.y > 0.0f && light.y < -0.1f &&
                       view->Sees(c - light * (c.y / light.y), s.w + ViewMargin));
    // Only a ragdoll still awake is marked held, so one that was already asleep is not woken on
    // its return.
    if (!seen) {
      if (!r.Asleep()) {
        it->held = true;
        r.Sleep();
      }
      continue;
    }
    if (it->held) {  // back in view: it falls on from where it was stopped
      it->held = false;
      r.WakeUp();
      // May take free below 0: the woken ragdoll runs regardless, and older ones find no place.
      --free;
      continue;
    }
    if (r.Asleep()) continue;
    // With MaxAwake 8 and ten awake in view, the newest eight bring free to 0 and the other two
    // sleep once settled.
    if (free > 0)
      --free;
    else if ((it->moved || it->age > 1.0f) && it->still >= SettleTime)
      r.Sleep();
  }
}

TS_REGISTER_COMPONENT(RagdollBudget) {
  type.Field("MaxAwake", &RagdollBudget::MaxAwake)
      .Field("SettleSpeed", &RagdollBudget::SettleSpeed)
      .Field("SettleTime", &RagdollBudget::SettleTime)
      .Field("ViewMargin", &RagdollBudget::ViewMargin);
}
