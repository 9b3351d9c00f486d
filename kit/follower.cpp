/*
 * Moves actors after their targets once per frame. FollowTarget puts FollowTargetGlobal on the
 * global host and appends a new Follower_v3 to the static registry; from then on Frame calls
 * DriveAll, which calls Action on each registered follower, and Action runs following() and the
 * update callback. Callbacks may kill, add or re-sort followers in the middle of a pass, so
 * removals and sorts raise listVersion and each pass has its own number. World-space followers
 * keep an offset taken at construction and pass each new position through a per-axis mask.
 */
#include "kit/follower.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/vector_text.h"
#include "engine/platform/block_pool.h"
#include "engine/platform/log.h"
#include "engine/time/frame_rate.h"

namespace {
constexpr const char* kKilledStatus = "[FIX]The current follower has been destroyed!";
constexpr const char* kKilledContinue = "[FIX]The follower has been destroyed!";
constexpr const char* kLayerTooBig = "layers can not over than 111";
}  // namespace

// --- Follower ---

Follower::Ptr Follower::OnUpdate(Callback _CallBack) {
  onUpdate = std::move(_CallBack);
  // Self() needs a shared_ptr that already owns the follower, so these chained setters cannot be
  // called from a constructor.
  return Self();
}

Follower::Ptr Follower::OnPause(Callback _CallBack) {
  onPause = std::move(_CallBack);
  return Self();
}

Follower::Ptr Follower::OnKill(Callback _CallBack) {
  onKill = std::move(_CallBack);
  return Self();
}

void Follower::SetCallOrder(int order) {
  callOrder = order;
  ReorderTheFollowerList();
}

void Follower::SetCurrentStatus(FollowerStatus s) {
  // Killed is final here; Kill itself writes the field directly.
  if (currentStatus == FollowerStatus::Killed) {
    engine::Log::Error(kKilledStatus);
    return;
  }
  currentStatus = s;
}

void Follower::Kill() {
  Ptr keep = Self();  // the registry may hold the last owner
  currentStatus = FollowerStatus::Killed;
  // The callback sees the status Killed while the follower is still registered. The list is
  // searched only afterwards, because the callback may have changed it.
  if (onKill) onKill();
  auto it = std::find(followersList.begin(), followersList.end(), keep);
  if (it != followersList.end()) {
    followersList.erase(it);
    ListChanged();
  }
  engine::Log::Info("Remove a Follower!!!!!");
}

void Follower::Action() {
  switch (currentStatus) {
    case FollowerStatus::Paused:
      pause();
      return;
    case FollowerStatus::Killed:
      return;
    case FollowerStatus::Following:
      break;
  }
  // Without the guard, a TransformLostError leaves through DriveAll and ends the pass. With it,
  // only that exception type is caught; others still pass through.
  if (!enableUnsafeMode) {
    following();
    if (onUpdate) onUpdate();
    return;
  }
  try {
    following();
    if (onUpdate) onUpdate();
  } catch (const TransformLostError& e) {
    engine::Log::Warning(std::string("Transform Lost! :") + e.what());
    // Erasing from the registry during the pass is allowed: DriveAll holds its own pointer and
    // notices the new listVersion.
    Kill();
  }
}

void Follower::ReorderTheFollowerList() {
  auto& l = followersList;
  // Writing i + 1 < size keeps an empty list from wrapping the unsigned size below zero. Equal
  // orders can change places: with a(2), b(2), c(1) the first swap gives c, b, a.
  for (size_t i = 0; i + 1 < l.size(); ++i)
    for (size_t j = i + 1; j < l.size(); ++j)
      if (l[j]->callOrder < l[i]->callOrder) std::swap(l[i], l[j]);
  ListChanged();
}

void Follower::DriveAll() {
  // Numbers start at 1 while a new follower's lastPass is 0, so a new one is never taken for
  // already driven.
  const uint64_t pass = ++passNumber;
  size_t i = 0;
  while (i < followersList.size()) {
    // A copy, not a reference: Action may erase this entry or make the vector reallocate.
    Ptr f = followersList[i];
    if (f->lastPass == pass) {
      ++i;
      continue;
    }
    f->lastPass = pass;
    // Example: in A, B, C, B kills itself at index 1, leaving A, C. Going on to index 2 would miss
    // C; the restart at 0 skips the stamped A and drives C.
    const uint64_t version = listVersion;
    f->Action();
    // A removal or a re-sort moved the others: look again from the start; the stamps skip
    // those already driven. Appends alone change nothing before i.
    i = listVersion == version ? i + 1 : 0;
  }
}

void Follower::ResetAll() {
  followersList.clear();
  ListChanged();
  enableUnsafeMode = true;
}

int Follower::ParseLayer(const std::string& bits) {
  if (bits.empty()) throw std::invalid_argument("follow layer \"\" is not a binary number");
  int v = 0;
  for (char c : bits) {
    if (c != '0' && c != '1')
      throw std::invalid_argument("follow layer \"" + bits + "\" is not a binary number");
    // Checked before doubling: v is at most 2^29 here, so the result is at most 2^30 + 1 and fits
    // an int. "101" goes 1, 2, 5.
    if (v > (1 << 29)) throw std::invalid_argument("follow layer \"" + bits + "\" is too long");
    v = v * 2 + (c - '0');
  }
  return v;
}

// --- Follower_v3 ---

Follower_v3::Follower_v3(engine::SceneObject& _Actor, engine::SceneObject& _Target) {
  // Target minus actor, so the goal is the target minus this offset. With the target at x 5 and
  // the actor at 2 the offset is 3; when the target reaches 9, the goal is 6.
  deltaPos = _Target.Position() - _Actor.Position();
  Actor = engine::Ref<engine::SceneObject>(&_Actor);
  Target = engine::Ref<engine::SceneObject>(&_Target);
}

Follower::Ptr Follower_v3::SetApproachMode(ApproachMode _mode, int _LerpLayer, float _LerpRatio) {
  approachMode = _mode;
  LerpRatio = _LerpRatio;
  LerpLayer_Motion = _LerpLayer;
  return Self();
}

Follower::Ptr Follower_v3::SetFollowLayer(int _Motions) {
  if (_Motions > 7) engine::Log::Error(kLayerTooBig);
  FollowLayer_Motion = _Motions;
  return Self();
}

Follower::Ptr Follower_v3::SetFollowLayer(int _Motions, int) {
  return SetFollowLayer(_Motions);
}

Follower::Ptr Follower_v3::SetFollowLayer(const std::string& _Motions,
                                          const std::string& _Rotations) {
  // Both strings are parsed before either mask is written, so a malformed one throws and leaves
  // the old masks in place.
  const int m = ParseLayer(_Motions);
  const int r = ParseLayer(_Rotations);
  if (m > 7 || r > 7) engine::Log::Error(kLayerTooBig);
  FollowLayer_Motion = m;
  FollowLayer_Rotation = r;
  return Self();
}

// Looks both objects up afresh on each call, as either may have been destroyed since the last
// frame. The pointers are for immediate use and must not be stored.
void Follower_v3::Objects(engine::SceneObject*& actor, engine::SceneObject*& target) const {
  actor = Actor.Get();
  target = Target.Get();
  if (!actor) throw TransformLostError("the follower's actor has been destroyed");
  if (!target) throw TransformLostError("the follower's target has been destroyed");
}

void Follower_v3::ResetDeltaPos() {
  engine::SceneObject *a, *t;
  Objects(a, t);
  const glm::vec3 tp = t->Position(), ap = a->Position();
  // Takes the present distance as the new offset. Continue reaches this outside Action's guard, so
  // a lost object throws to the caller.
  deltaPos = tp - ap;
  engine::Log::Error(engine::VectorText(tp) + " " + engine::VectorText(ap));
}

glm::vec3 Follower_v3::ApplyFollowLayer(const glm::vec3& goal, const glm::vec3& actor) const {
  // An axis whose bit is off keeps the actor's own coordinate: mask 5 (binary 101) takes x and z
  // from the goal and leaves y alone.
  return {(FollowLayer_Motion & 4) ? goal.x : actor.x, (FollowLayer_Motion & 2) ? goal.y : actor.y,
          (FollowLayer_Motion & 1) ? goal.z : actor.z};
}

// The goal without smoothing; in Lerp mode the actor may still be on its way there.
glm::vec3 Follower_v3::GetCalculatedMovePosition() const {
  engine::SceneObject *a, *t;
  Objects(a, t);
  return ApplyFollowLayer(t->Position() - deltaPos, a->Position());
}

void Follower_v3::Pause() {
  SetCurrentStatus(FollowerStatus::Paused);
}

void Follower_v3::Continue(bool IsResetDistance) {
  if (IsResetDistance) ResetDeltaPos();
  if (CurrentStatus() == FollowerStatus::Killed) {
    engine::Log::Error(kKilledContinue);
    return;
  }
  SetCurrentStatus(FollowerStatus::Following);
}

void Follower_v3::following() {
  engine::SceneObject *a, *t;
  Objects(a, t);
  const glm::vec3 A = a->Position();
  const glm::vec3 G = t->Position() - deltaPos;
  if (approachMode == ApproachMode::Immediately) {
    a->SetPosition(ApplyFollowLayer(G, A));
    return;
  }
  // Each 1/60 s of real time closes the fraction LerpLayerRatio of the remaining distance on
  // each smoothed axis (at 60 Hz, each frame), so the follower trails as far behind at any frame
  // rate; the slow motion of a death does not slow the camera's rise over it.
  const float dt = engine::Engine::Current().GetClock().UnscaledDeltaTime();
  auto lerp = [dt](float from, float to, float t) {
    // With ratio 0.1 at 60 Hz, an actor at 0 with its goal at 10 moves to 1, then to 1.9. The
    // clamp keeps a ratio outside 0 to 1 from overshooting or moving away.
    return from + (to - from) * engine::PerFrameApproach(std::clamp(t, 0.f, 1.f), dt);
  };
  // Bit 1 is x and bit 4 is z here, the reverse of ApplyFollowLayer. An axis without its bit jumps
  // straight to the goal.
  const glm::vec3 S{(LerpLayer_Motion & 1) ? lerp(A.x, G.x, LerpLayerRatio.x) : G.x,
                    (LerpLayer_Motion & 2) ? lerp(A.y, G.y, LerpLayerRatio.y) : G.y,
                    (LerpLayer_Motion & 4) ? lerp(A.z, G.z, LerpLayerRatio.z) : G.z};
  a->SetPosition(ApplyFollowLayer(S, A));
}

// --- FollowTargetGlobal ---

std::shared_ptr<Follower_v3> FollowTargetGlobal::NewFollower(engine::SceneObject& _Actor,
                                                             engine::SceneObject& _Target) {
  // From the block pool: a follower made in play (the death shot's) takes nothing from the heap.
  auto f = std::allocate_shared<Follower_v3>(engine::PoolAllocator<Follower_v3>(), _Actor, _Target);
  // The registry shares ownership, so the follower keeps running even if the caller drops the
  // result. Appending needs no ListChanged, since earlier indices stay valid; the new entry stays
  // last until the next sort.
  Follower::followersList.push_back(f);
  return f;
}

void FollowTargetGlobal::ClearFollower() {
  Follower::followersList.clear();
  Follower::ReorderTheFollowerList();  // sorts nothing, but a running pass sees the change
}

void FollowTargetGlobal::Created() {
  GlobalBase::Created();
  // Room, not a limit: beyond it the vector grows as usual.
  Follower::followersList.reserve(kFollowerRoom);
}

void FollowTargetGlobal::Frame() {
  Follower::DriveAll();
}

std::shared_ptr<Follower_v3> FollowTargetExtend::FollowTarget(engine::SceneObject& _TS,
                                                              engine::SceneObject& _Target) {
  // Without this component on the host nothing would call DriveAll, and the follower would never
  // move.
  QoGlobal::Instance()->AddGlobal<FollowTargetGlobal>();
  return FollowTargetGlobal::NewFollower(_TS, _Target);
}

TS_REGISTER_COMPONENT(FollowTargetGlobal) {}
