#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/core/guarded.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"

namespace engine {

TS_REGISTER_COMPONENT(Animator) {
  type.Field("Controller", &Animator::ControllerName)
      .Field("ApplyRootMotion", &Animator::ApplyRootMotion)
      .Field(
          "Speed", "float",
          [](Animator& a, const nlohmann::json& j, FieldContext& ctx) {
            // A number that does not fit a float is reported like a value of the wrong type, and
            // the speed stays as it was.
            if (!j.is_number() || !FitsFloat(j)) return ctx.Problem("expected float");
            a.SetSpeed(j.get<float>());
          },
          [](const Animator& a) -> nlohmann::json { return a.Speed(); });
}

namespace {
// More passes than this in one update (a huge step on a short loop) are not replayed.
constexpr int kMaxPassesPerUpdate = 4;
}  // namespace

// --- setup ---

namespace {
// Offsets in an animator's block: each array starts on a 16-byte boundary.
constexpr size_t Round16(size_t n) {
  return (n + 15) & ~size_t{15};
}
}  // namespace

Animator::~Animator() {
  FreeArrays();
}

void Animator::FreeArrays() {
  if (!block_) return;
  for (size_t i = 0; i < bone_count_; ++i) bones_[i].~Ref();
  BlockPool::Shared().Free(block_);
  block_ = nullptr;
  bone_count_ = 0;
  values_ = nullptr;
  bones_ = nullptr;
  rest_pos_ = own_rest_pos_ = pos_ = from_pos_ = nullptr;
  rest_rot_ = own_rest_rot_ = rot_ = from_rot_ = nullptr;
  pose_held_ = true;
}

void Animator::MakeArrays() {
  FreeArrays();
  if (!controller_) return;
  const anim::Controller& c = *controller_;
  const size_t n = c.bones.size();
  const bool own_rest = !c.rig_only || c.rest_position.size() != n;
  const size_t refs = Round16(n * sizeof(Ref<SceneObject>));
  const size_t vecs = Round16(n * sizeof(glm::vec3));
  const size_t quats = Round16(n * sizeof(glm::quat));
  const size_t poses = (own_rest ? 3 : 2) * (vecs + quats);
  block_ =
      static_cast<std::byte*>(BlockPool::Shared().Allocate(refs + poses + c.parameters.size()));
  std::byte* at = block_;
  bones_ = reinterpret_cast<Ref<SceneObject>*>(at);
  for (size_t i = 0; i < n; ++i) new (&bones_[i]) Ref<SceneObject>();
  bone_count_ = n;
  at += refs;
  // The pose shown starts as the rest pose (no offsets); the cross-fade's source is written
  // whenever a fade begins, before it is read.
  auto vec3s = [&](bool zero) {
    auto* p = reinterpret_cast<glm::vec3*>(at);
    if (zero) std::memset(at, 0, n * sizeof(glm::vec3));  // every float +0
    at += vecs;
    return p;
  };
  auto quat4s = [&](bool identity) {
    auto* p = reinterpret_cast<glm::quat*>(at);
    if (identity)
      for (size_t i = 0; i < n; ++i) p[i] = glm::quat(1, 0, 0, 0);
    at += quats;
    return p;
  };
  pos_ = vec3s(true);
  from_pos_ = vec3s(false);
  rot_ = quat4s(true);
  from_rot_ = quat4s(false);
  if (own_rest) {
    own_rest_pos_ = vec3s(true);
    own_rest_rot_ = quat4s(true);
    rest_pos_ = own_rest_pos_;
    rest_rot_ = own_rest_rot_;
  } else {
    rest_pos_ = c.rest_position.data();
    rest_rot_ = c.rest_rotation.data();
  }
  values_ = reinterpret_cast<uint8_t*>(at);
  for (size_t i = 0; i < c.parameters.size(); ++i) values_[i] = c.parameters[i].initial ? 1 : 0;
}

void Animator::SetController(std::shared_ptr<const anim::Controller> controller) {
  controller_ = std::move(controller);
  load_failed_ = false;
  bound_ = false;
  MakeArrays();
  if (!controller_) return;
  shown_ = Shown::Rest;
  Enter(controller_->default_state, 0.0, 0.0f);
}

bool Animator::EnsureController() {
  if (controller_) return true;
  if (load_failed_ || ControllerName.empty()) return false;
  try {
    AnimationSystem& sys =
        system_ ? *system_ : Owner().GetScene().GetEngine().GetSystem<AnimationSystem>();
    SetController(sys.Library().GetController(ControllerName));
  } catch (const anim::ControllerError& e) {
    // Said once, by the first animator that asked; every one of them stays in its rest pose.
    load_failed_ = true;
    if (e.first) Log::Error("Animator on \"" + Owner().Path() + "\": " + e.what());
    return false;
  } catch (const std::exception& e) {
    load_failed_ = true;
    Log::Error("Animator on \"" + Owner().Path() + "\": " + e.what());
    return false;
  }
  return true;
}

const anim::Controller* Animator::GetController() {
  return EnsureController() ? controller_.get() : nullptr;
}

void Animator::Bind() {
  bound_ = true;
  const anim::Controller& c = *controller_;
  const size_t n = bone_count_;  // every bone unbound: the arrays are fresh from SetController
  // A bone is the first object of its name below the owner in breadth-first order (as
  // FindDescendant finds it). The objects are walked once, each name compared only with the
  // bones that share its key, and the walk ends once every bone is found.
  constexpr size_t kInline = 48;  // a humanoid's bones and what hangs on them
  SceneObject* inline_open[kInline];
  std::vector<SceneObject*> spill;
  SceneObject** open = inline_open;
  size_t count = 0, cap = kInline;
  auto push_children = [&](const SceneObject& o) {
    const auto& kids = o.Children();
    if (count + kids.size() > cap) {
      // Out of the inline room the first time (copied over), out of the spill's later (it
      // keeps its own entries as it grows).
      if (open == inline_open) spill.assign(open, open + count);
      spill.resize(std::max(cap * 2, count + kids.size()));
      open = spill.data();
      cap = spill.size();
    }
    for (SceneObject* k : kids) open[count++] = k;
  };
  push_children(Owner());
  const bool keyed = c.name_bucket.size() >= 8 && c.name_next.size() == n;
  size_t found = 0;
  for (size_t k = 0; k < count && found < n; ++k) {
    SceneObject* o = open[k];
    const std::string& name = o->Name();
    int32_t i = keyed ? c.name_bucket[c.NameKey(name)] : (n > 0 ? 0 : -1);
    while (i >= 0) {
      const size_t slot = static_cast<size_t>(i);
      if (!bones_[slot].Raw() && c.bones[slot] == name) {
        new (&bones_[slot]) Ref<SceneObject>(o);  // over an empty one: nothing to release
        ++found;
        if (own_rest_pos_) {
          // The rig's bind pose for rig bones, else the pose found at binding.
          const int r = c.rig_bones.size() == n ? c.rig_bones[slot] : -1;
          const anim::Skeleton& rig = anim::Skeleton::Humanoid();
          own_rest_pos_[slot] =
              r >= 0 ? rig.Bone(static_cast<size_t>(r)).bind_position : o->LocalPosition();
          own_rest_rot_[slot] =
              r >= 0 ? rig.Bone(static_cast<size_t>(r)).bind_rotation : o->LocalRotation();
        }
        break;
      }
      i = keyed ? c.name_next[slot] : (slot + 1 < n ? i + 1 : -1);
    }
    if (found < n) push_children(*o);
  }
  rest_unturned_ = own_rest_pos_
                       ? std::all_of(own_rest_rot_, own_rest_rot_ + n,
                                     [](const glm::quat& q) { return q == glm::quat(1, 0, 0, 0); })
                       : c.rest_unturned;
}

std::span<const Ref<SceneObject>> Animator::Bones() {
  if (EnsureController() && !bound_) Bind();
  return {bones_, bone_count_};
}

void Animator::Enabled() {
  Engine& engine = Owner().GetScene().GetEngine();
  system_ = &engine.GetSystem<AnimationSystem>();
  system_->Add(*this);
}

void Animator::Disabled() {
  if (system_) system_->Remove(*this);
}

// --- parameters ---

int Animator::Param(std::string_view name, anim::ParamKind kind) {
  if (!EnsureController()) return -1;
  const int p = controller_->FindParameter(name);
  if (p >= 0 && controller_->parameters[static_cast<size_t>(p)].kind == kind) return p;
  const std::string n(name);
  // One warning per name for this animator. Dispatch keeps its unreceived event names in the same
  // list.
  if (std::find(warned_.begin(), warned_.end(), n) == warned_.end()) {
    warned_.push_back(n);
    Log::Warning("Animator on \"" + Owner().Path() + "\": no " +
                 (kind == anim::ParamKind::Bool ? "bool" : "trigger") + " parameter \"" + n +
                 "\" in controller \"" + controller_->name + "\"");
  }
  return -1;
}

void Animator::SetBool(std::string_view name, bool value) {
  const int p = Param(name, anim::ParamKind::Bool);
  if (p >= 0) values_[static_cast<size_t>(p)] = value ? 1 : 0;
}

bool Animator::GetBool(std::string_view name) {
  const int p = Param(name, anim::ParamKind::Bool);
  return p >= 0 && values_[static_cast<size_t>(p)] != 0;
}

void Animator::SetTrigger(std::string_view name) {
  const int p = Param(name, anim::ParamKind::Trigger);
  if (p >= 0) values_[static_cast<size_t>(p)] = 1;
}

void Animator::ResetTrigger(std::string_view name) {
  const int p = Param(name, anim::ParamKind::Trigger);
  if (p >= 0) values_[static_cast<size_t>(p)] = 0;
}

bool Animator::IsTriggerSet(std::string_view name) {
  const int p = Param(name, anim::ParamKind::Trigger);
  return p >= 0 && values_[static_cast<size_t>(p)] != 0;
}

// --- states ---

void Animator::Enter(int state, double time, float fade) {
  if (fade > 0.0f) {
    // Cross-fade from a snapshot of the pose shown now: interrupting a fade never pops. A pose
    // taken from the pass's shared poses is made again here, as the cache made it (its key says
    // what it is made of; its source is still in from_pos_ / from_rot_).
    if (!pose_held_) {
      anim::SamplePose(*controller_, *shown_key_.state, shown_key_.time, pos_, rot_);
      if (shown_key_.source != anim::PoseKey::Source::None)
        anim::BlendPose(bone_count_, from_pos_, from_rot_, shown_key_.weight, pos_, rot_);
      pose_held_ = true;
    }
    std::copy_n(pos_, bone_count_, from_pos_);
    std::copy_n(rot_, bone_count_, from_rot_);
    from_root_velocity_ = root_velocity_;
    from_source_ = anim::PoseKey::Source::None;
    from_state_ = nullptr;  // named only by a sampled source
    from_time_ = 0.0f;
    if (shown_ == Shown::Rest) {
      from_source_ = anim::PoseKey::Source::Rest;
    } else if (shown_ == Shown::Keyed && shown_key_.source == anim::PoseKey::Source::None) {
      from_source_ = anim::PoseKey::Source::Sampled;
      from_state_ = shown_key_.state;
      from_time_ = shown_key_.time;
    }
  }
  state_ = state;
  time_ = time;
  fresh_ = time <= 0.0;
  fade_total_ = fade;
  fade_elapsed_ = 0.0f;
}

void Animator::Play(std::string_view state, float normalized_time) {
  if (!EnsureController()) return;
  const int s = controller_->FindState(state);
  if (s < 0) {
    Log::Warning("Animator on \"" + Owner().Path() + "\": no state \"" + std::string(state) +
                 "\" in controller \"" + controller_->name + "\"");
    return;
  }
  PlayState(s, normalized_time);
}

void Animator::PlayState(int state, float normalized_time) {
  if (!EnsureController() || state < 0 || static_cast<size_t>(state) >= controller_->states.size())
    return;
  Enter(state,
        static_cast<double>(std::max(0.0f, normalized_time)) *
            controller_->states[static_cast<size_t>(state)].clip->length,
        0.0f);
}

std::string_view Animator::CurrentState() {
  if (!EnsureController()) return {};
  return controller_->states[static_cast<size_t>(state_)].name;
}

float Animator::NormalizedTime() {
  if (!EnsureController()) return 0.0f;
  // Not wrapped for loops: 3 s into a 2 s clip reads 1.5.
  return static_cast<float>(time_ / controller_->states[static_cast<size_t>(state_)].clip->length);
}

// --- the update ---

void Animator::Advance(float dt) {
  if (!EnsureController()) return;
  if (!bound_) Bind();
  Ref<Animator> self(this);
  const anim::Controller& c = *controller_;

  // Transitions: the first whose conditions hold fires; it consumes the triggers it tested.
  const float norm = NormalizedTime();
  for (const anim::Transition& t : c.transitions) {
    if (t.from != anim::Transition::kAny && t.from != state_) continue;
    if (t.from == anim::Transition::kAny && t.to == state_ && !t.can_self) continue;
    if (t.exit_time >= 0.0f && norm < t.exit_time) continue;
    bool ok = true;
    for (const anim::Condition& cond : t.conditions)
      if ((values_[static_cast<size_t>(cond.param)] != 0) != cond.value) ok = false;
    if (!ok) continue;
    for (const anim::Condition& cond : t.conditions)
      if (c.parameters[static_cast<size_t>(cond.param)].kind == anim::ParamKind::Trigger)
        values_[static_cast<size_t>(cond.param)] = 0;
    Enter(t.to, 0.0, t.fade);
    break;
  }

  const anim::State& st = c.states[static_cast<size_t>(state_)];
  const float step = std::max(0.0f, dt * speed_);
  const double t0 = time_;
  time_ += static_cast<double>(step * st.speed);
  fade_elapsed_ += step;
  if (ApplyRootMotion) {
    const float w = InTransition() ? fade_elapsed_ / fade_total_ : 1.0f;
    root_velocity_ = glm::mix(from_root_velocity_, st.clip->root_velocity, w);
    if (root_velocity_ != glm::vec3(0.0f))
      Owner().Translate(Owner().TransformDirection(root_velocity_) * (step * st.speed));
  }
  const bool include_start = fresh_;
  fresh_ = false;
  if (!st.clip->events.empty()) {
    FireEvents(*st.clip, t0, time_, include_start);
    if (!self || !controller_ || controller_.get() != &c) return;  // a handler tore us down
    if (!bound_) Bind();  // a handler set the same controller again: its arrays are new
  }
  WritePose();
}

void Animator::FireEvents(const anim::Clip& clip, double t0, double t1, bool include_start) {
  const double len = clip.length;
  long first = 0, last = 0;
  if (clip.loop) {
    first = static_cast<long>(std::floor(t0 / len));
    last = std::min(static_cast<long>(std::floor(t1 / len)), first + kMaxPassesPerUpdate - 1);
  } else {
    t1 = std::min(t1, len);
  }
  // The events to fire are collected first: a handler may change the state under us.
  PoolVector<const std::string*> due;  // from the block pool: events fire during play
  for (long p = first; p <= last; ++p)
    for (const anim::ClipEvent& e : clip.events) {
      const double at = static_cast<double>(p) * len + e.time;
      if ((at > t0 || (include_start && at >= t0)) && at <= t1) due.push_back(&e.name);
    }
  if (due.empty()) return;
  auto keep = controller_;  // the clip stays alive even if a handler swaps the controller
  Ref<Animator> self(this);
  for (const std::string* name : due) {
    Dispatch(*name);
    if (!self || !Owner().ActiveInHierarchy() || !IsEnabled()) return;
  }
}

void Animator::Dispatch(const std::string& event) {
  SceneObject& o = Owner();
  bool handled = false;
  // The safe walk: a handler may add or destroy components, this animator included.
  o.ForEachComponent([&](Component& comp) {
    if (&comp == this) return;
    const ComponentType* type = ComponentRegistry::Get().Find(typeid(comp));
    if (!type) return;
    const auto* fn = type->FindMethod(event);
    if (!fn) return;
    // Set before the call, so a receiver that throws is not reported as missing as well.
    handled = true;
    try {
      (*fn)(comp);
    } catch (...) {
      Log::Error("animation event \"" + event + "\" on \"" + o.Path() +
                 "\" failed: " + CurrentErrorText());
    }
  });
  if (!handled && std::find(warned_.begin(), warned_.end(), event) == warned_.end()) {
    warned_.push_back(event);
    Log::Warning("animation event \"" + event + "\" on \"" + o.Path() + "\" has no receiver");
  }
}

void Animator::WritePose() {
  const anim::Controller& c = *controller_;
  const anim::State& st = c.states[static_cast<size_t>(state_)];
  const size_t n = c.bones.size();
  anim::PoseKey key;
  key.state = &st;
  key.time = st.clip->LocalTime(time_);
  const bool fading = InTransition();
  const float w = fading ? fade_elapsed_ / fade_total_ : 1.0f;
  if (fading) {
    key.source = from_source_;
    key.from_state = from_state_;
    key.from_time = from_time_;
    key.weight = w;
  }
  // A cross-fade from a source without a key is this animator's own; every other pose is
  // named by its key and shared within the animation pass.
  const bool keyed = !fading || from_source_ != anim::PoseKey::Source::None;
  const glm::vec3* pos = pos_;
  const glm::quat* rot = rot_;
  if (keyed && system_ && system_->Poses().InPass()) {
    // The fade's source is the snapshot taken as it began, which its key describes.
    // The bones are posed from the shared pose itself; pos_ / rot_ are made again only if a
    // cross-fade needs them as its source (Enter).
    const anim::PoseCache::Pose p = system_->Poses().Get(controller_, key, from_pos_, from_rot_);
    pos = p.pos;
    rot = p.rot;
    pose_held_ = false;
  } else {
    anim::SamplePose(c, st, key.time, pos_, rot_);
    if (fading) anim::BlendPose(n, from_pos_, from_rot_, w, pos_, rot_);
    pose_held_ = true;
  }
  shown_ = keyed ? Shown::Keyed : Shown::Private;
  shown_key_ = key;
  // Rig bones rest unturned (the humanoid's bind rotations are all identity): their rotation
  // is the clip's own.
  const Ref<SceneObject>* bones = bones_;
  if (rest_unturned_) {
    for (size_t i = 0; i < n; ++i)
      if (SceneObject* b = bones[i].Get()) b->SetLocalPose(rest_pos_[i] + pos[i], rot[i]);
  } else {
    for (size_t i = 0; i < n; ++i)
      if (SceneObject* b = bones[i].Get())
        b->SetLocalPose(rest_pos_[i] + pos[i], rest_rot_[i] * rot[i]);
  }
}

// --- the system ---

AnimationSystem::AnimationSystem(Engine& engine) : library_(engine.AssetsDir()) {}

void AnimationSystem::Add(Animator& a) {
  if (a.system_slot_ != SIZE_MAX) return;
  a.system_slot_ = animators_.size();
  animators_.push_back(&a);
}

void AnimationSystem::Remove(Animator& a) {
  if (a.system_slot_ == SIZE_MAX) return;
  // Leaves a hole instead of erasing, because a handler may get here while Animate walks the list;
  // shifting the entries would skip an animator and make the stored slots wrong.
  animators_[a.system_slot_] = nullptr;
  a.system_slot_ = SIZE_MAX;
  holes_ = true;
}

void AnimationSystem::Add(anim::AfterAnimation& r) {
  if (std::find(after_.begin(), after_.end(), &r) == after_.end()) after_.push_back(&r);
}

void AnimationSystem::Remove(anim::AfterAnimation& r) {
  auto it = std::find(after_.begin(), after_.end(), &r);
  if (it != after_.end()) *it = nullptr;
  holes_ = true;
}

void AnimationSystem::Animate(float dt) {
  poses_.BeginPass();
  // Walks by index and reads the size again each time, so an animator added during the pass may
  // grow the list and is still advanced in this pass.
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i]) {
      try {
        a->Advance(dt);
      } catch (...) {
        Log::Error("animator failed: " + CurrentErrorText());
      }
    }
  poses_.EndPass();
  for (size_t i = 0; i < after_.size(); ++i)
    if (anim::AfterAnimation* r = after_[i]) Guarded([&] { r->AfterAnimate(dt); });
  if (!holes_) return;
  holes_ = false;
  // Closes the holes in order and rewrites the slots: in a list of A, hole, C, the slot of C goes
  // from 2 to 1.
  size_t w = 0;
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i]) {
      a->system_slot_ = w;
      animators_[w++] = a;
    }
  animators_.resize(w);
  after_.erase(std::remove(after_.begin(), after_.end(), nullptr), after_.end());
}

}  // namespace engine
