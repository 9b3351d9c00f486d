#include "autopilot/autopilot.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_npc_ragdoll.h"
#include "actors/move_no_head_back.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/vector_text.h"
#include "engine/platform/input.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/level_controller.h"
#include "levelflow/npc_type.h"
#include "levelflow/public_data.h"

using engine::render::MeshRendererBase;

namespace {

Autopilot* g_current = nullptr;

constexpr float kStep = 0.5f;     // the planner's metres along the track
constexpr int kSteps = 70;        // 35 m: as far as a crowd reads on the screen
constexpr float kLane = 0.1f;     // the planner's metres across
constexpr int kColours = 5;       // NpcType's colours
constexpr float kRunner = 0.32f;  // the runner's half-width
constexpr float kMargin = 0.12f;  // room kept besides what touches
// How far from a gate's side the runner's middle keeps to be sure of the gate's colour: the
// runner's reach into a gate (the half of its 0.9 m trigger) and some room.
constexpr float kGateIn = 0.55f;
// Small enough that a float still tells "blocked in 3 m" from "blocked in 30 m" on top of it.
constexpr float kInf = 1e6f;
// A step within the margin of what may not be touched, but not touching it: taken only when
// every way is that close.
constexpr float kTight = 3.0f;
// Touching: the member's and the runner's sides meet, or all but.
constexpr float kTouch = 0.02f;
// Room kept from what may not be touched, beyond the margin: members knocked into others push
// them about, and the view is a moment old.
constexpr int kRoom = 5;
constexpr float kRoomCost = 0.3f;
constexpr float kBlinkLook = 0.3f;   // seconds back a colour change reads as a blink
constexpr float kRead = 0.4f;        // a button is read this long before it is tapped
constexpr double kViewRate = 120.0;  // views kept a second, at most
// A member's motion is read over this long (the physics moves it in steps, not every frame).
constexpr double kMotionLook = 0.1;
// Slower than this it stands (or drifts too little to matter before it is passed).
constexpr float kStill = 0.5f;
// A moving member is taken to go on as it goes for this long at most.
constexpr float kFollow = 1.0f;
// And to slow down at this rate at most (metres a second each second): a member knocked flying
// skids to a stop in well under a second.
constexpr float kSkid = 15.0f;
// Room kept from a moving member of another colour: its path is a guess.
constexpr float kMovingMargin = 0.15f;

float MoveCost(int step, int lanes) {
  return 0.02f * static_cast<float>(lanes) * (1.0f + 2.0f * static_cast<float>(step) / kSteps);
}

uint8_t ColourOf(const engine::render::Material* m, size_t skip = 0) {
  if (!m) return Autopilot::kNoColour;
  const std::string& n = m->Name();
  if (n.size() <= skip) return Autopilot::kNoColour;
  const std::optional<NpcType> t = NpcTypeFromName(std::string_view(n).substr(skip));
  return t ? static_cast<uint8_t>(*t) : Autopilot::kNoColour;
}

// The world box of a renderer's mesh, flat on the track.
bool Footprint(const MeshRendererBase& r, Autopilot::Sight& s, glm::vec3& centre, float& radius) {
  const engine::render::MeshPtr& mesh = r.GetMesh();
  if (!mesh) return false;
  const glm::mat4& m = r.Owner().LocalToWorld();
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 c((i & 1) ? mesh->bounds_max.x : mesh->bounds_min.x,
                      (i & 2) ? mesh->bounds_max.y : mesh->bounds_min.y,
                      (i & 4) ? mesh->bounds_max.z : mesh->bounds_min.z);
    const glm::vec3 w = glm::vec3(m * glm::vec4(c, 1.0f));
    lo = glm::min(lo, w);
    hi = glm::max(hi, w);
  }
  // A tall piece beside the track that has started to tip over is going to lie across the
  // track from where it stands: a person sees where it will land before it is down.
  const float height = mesh->bounds_max.y - mesh->bounds_min.y;
  const glm::vec3 up = glm::normalize(glm::vec3(m[1]));
  const glm::vec3 base = glm::vec3(m[3]);
  if (height > 2.0f && up.y < 0.995f && std::abs(base.x) > 1.0f) {
    const float half = 0.5f * (mesh->bounds_max.x - mesh->bounds_min.x);
    const float end = base.x - std::copysign(height, base.x);
    lo.x = std::min(lo.x, std::min(end, base.x) - half);
    hi.x = std::max(hi.x, std::max(end, base.x) + half);
    lo.z = std::min(lo.z, base.z - half);
    hi.z = std::max(hi.z, base.z + half);
  }
  s.x0 = lo.x;
  s.x1 = hi.x;
  s.z0 = lo.z;
  s.z1 = hi.z;
  centre = (lo + hi) * 0.5f;
  radius = glm::length(hi - lo) * 0.5f;
  // Above a runner's head (a banner, a lamp's arm) does not touch it.
  return lo.y < 1.8f;
}

}  // namespace

Autopilot* Autopilot::Current() {
  return g_current;
}

void Autopilot::Created() {
  g_current = this;
}

void Autopilot::Destroyed() {
  if (g_current == this) g_current = nullptr;
}

void Autopilot::Collect(engine::Engine& engine) {
  candidates_.clear();
  engine::Scene& scene = engine.GetScene();
  std::vector<Actor_Npc_Ragdoll*> members;
  scene.FindAllActive(members);
  for (Actor_Npc_Ragdoll* m : members)
    candidates_.push_back({Kind::Member,
                           engine::Ref<engine::SceneObject>(&m->Owner()),
                           engine::Ref<Actor_Npc_Ragdoll>(m),
                           {},
                           kNoColour});
  std::vector<MeshRendererBase*> renderers;
  scene.FindAllActive(renderers);
  for (MeshRendererBase* r : renderers) {
    // What the renderer belongs to: a hazard or a gate is tagged on itself or an ancestor.
    for (engine::SceneObject* o = &r->Owner(); o; o = o->Parent()) {
      const bool hazard = o->CompareTag("DamageProps");
      const bool gate = o->CompareTag("EFDoor");
      if (!hazard && !gate) continue;
      if (r->Owner().Name() == "ColourMark" || r->Owner().Name() == "ColourMarkBack") break;
      uint8_t colour = kNoColour;
      if (gate) {
        bool has = false;
        colour = ColourOf(r->MaterialFor(1, has), 4);  // its glass, "Gate<Colour>"
        if (colour == kNoColour) break;
      }
      candidates_.push_back({hazard ? Kind::Hazard : Kind::Gate,
                             engine::Ref<engine::SceneObject>(o),
                             {},
                             engine::Ref<MeshRendererBase>(r),
                             colour});
      break;
    }
  }
  per_view_ = candidates_.size();
  sights_.assign(slots_ * per_view_, Sight{});
  stored_ = 0;
}

int Autopilot::Delayed(double now) const {
  for (size_t k = 0; k < stored_; ++k) {
    const size_t i = (newest_ + slots_ - k) % slots_;
    if (views_[i].time <= now - Reaction + 1e-6) return static_cast<int>(i);
  }
  return -1;
}

void Autopilot::Observe(engine::Engine& engine) {
  engine::Scene& scene = engine.GetScene();
  engine::SceneObject* runner = scene.FindWithTag("Player");
  if (runner != runner_.Get()) {
    runner_ = engine::Ref<engine::SceneObject>(runner);
    Collect(engine);
  }
  // A new view, or the newest one again when the frames come faster than the views are kept.
  if (stored_ == 0 || clock_ - views_[newest_].time >= 1.0 / kViewRate - 1e-9) {
    newest_ = (newest_ + 1) % slots_;
    stored_ = std::min(stored_ + 1, slots_);
  }
  View& v = views_[newest_];
  v = View{};
  v.time = clock_;
  v.frame = static_cast<long>(engine.GetClock().FrameCount());
  glm::vec2 at;
  v.start_shown = engine::ScriptPlayer::ResolveClick("TapToStart", at);
  v.run_shown = engine::ScriptPlayer::ResolveClick("ReGameBTN", at);
  v.win_shown = engine::ScriptPlayer::ResolveClick("WinCloseBtn", at);
  v.fail_shown = engine::ScriptPlayer::ResolveClick("FailCloseBtn", at);
  v.finger_x = drag_;
  v.finger_down = finger_down_;
  Sight* out = sights_.data() + newest_ * per_view_;
  std::fill(out, out + per_view_, Sight{});
  engine::render::Camera* cam = engine::render::Camera::Main(engine);
  if (!cam) return;
  if (runner && cam->Sees(runner->Position() + glm::vec3(0, 0.9f, 0), 0.6f)) {
    if (auto* body = runner->GetComponentInChildren<engine::render::SkinnedMeshRenderer>()) {
      v.runner_seen = true;
      v.runner_colour = ColourOf(body->GetMaterial().get());
      v.runner_x = runner->Position().x;
      v.runner_z = runner->Position().z;
    }
  }
  for (size_t j = 0; j < per_view_; ++j) {
    const Candidate& c = candidates_[j];
    engine::SceneObject* o = c.object.Get();
    if (!o || !o->ActiveInHierarchy()) continue;
    Sight& s = out[j];
    if (c.kind == Kind::Member) {
      Actor_Npc_Ragdoll* m = c.member.Get();
      engine::render::SkinnedMeshRenderer* body = m ? m->Renderer() : nullptr;
      if (!body || !body->IsEnabled() || !body->Owner().ActiveInHierarchy()) continue;
      const glm::vec4 sphere = body->BoundingSphere();
      if (sphere.y < 0.45f) continue;  // lying on the ground: nothing to run into
      if (!cam->Sees(glm::vec3(sphere), 1.0f)) continue;
      const glm::vec3 p = o->Position();
      s = {Kind::Member, ColourOf(body->GetMaterial().get()), p.x - 0.3f, p.x + 0.3f, p.z - 0.3f,
           p.z + 0.3f};
    } else {
      MeshRendererBase* r = c.renderer.Get();
      if (!r || !r->IsEnabled() || !r->Owner().ActiveInHierarchy()) continue;
      glm::vec3 centre;
      float radius = 0;
      Sight f;
      if (!Footprint(*r, f, centre, radius) || !cam->Sees(centre, radius)) continue;
      f.kind = c.kind;
      f.colour = c.colour;
      s = f;
    }
  }
  // How the members seen move: against the newest view at least kMotionLook older.
  for (size_t k = 1; k < stored_; ++k) {
    const size_t slot = (newest_ + slots_ - k) % slots_;
    const double span = clock_ - views_[slot].time;
    if (span < kMotionLook) continue;
    if (span > 3 * kMotionLook) break;
    const Sight* before = sights_.data() + slot * per_view_;
    for (size_t j = 0; j < per_view_; ++j) {
      Sight& s = out[j];
      const Sight& b = before[j];
      if (s.kind != Kind::Member || b.kind != Kind::Member) continue;
      s.vx = 0.5f * ((s.x0 + s.x1) - (b.x0 + b.x1)) / static_cast<float>(span);
      s.vz = 0.5f * ((s.z0 + s.z1) - (b.z0 + b.z1)) / static_cast<float>(span);
    }
    break;
  }
}

Autopilot::Plan Autopilot::PlanWay(const Sight* sights, size_t count, const Sight* older,
                                   size_t older_views, float x, float z, uint8_t colour,
                                   float reach, float speed, float lag) {
  PublicDATA* data = PublicDATA::Instance();
  const float left = data ? data->LeftBoard : -2.4f;
  const float right = data ? data->RightBoard : 2.4f;
  const int lanes = std::max(2, static_cast<int>(std::lround((right - left) / kLane)) + 1);
  const size_t cells = static_cast<size_t>(kSteps) * lanes;
  if (blocked_.size() < cells) {
    blocked_.resize(cells);
    tight_.resize(cells);
    gate_.resize(cells);
    cost_.resize(cells * kColours);
  }
  std::fill(blocked_.begin(), blocked_.begin() + cells, 0);
  std::fill(tight_.begin(), tight_.begin() + cells, 0);
  std::fill(gate_.begin(), gate_.begin() + cells, kNoColour);
  auto lane_of = [&](float wx) {
    return std::clamp(static_cast<int>(std::lround((wx - left) / kLane)), 0, lanes - 1);
  };
  auto mark = [&](float x0, float x1, float z0, float z1, uint8_t bits, uint8_t gate,
                  std::vector<uint8_t>& layer) {
    const int k0 = std::max(0, static_cast<int>(std::floor((z0 - z) / kStep)));
    const int k1 = std::min(kSteps - 1, static_cast<int>(std::floor((z1 - z) / kStep)));
    if (k1 < k0 || x1 < left - kLane || x0 > right + kLane) return;
    const int i0 = lane_of(x0), i1 = lane_of(x1);
    for (int k = k0; k <= k1; ++k)
      for (int i = i0; i <= i1; ++i) {
        layer[k * lanes + i] |= bits;
        if (gate != kNoColour) gate_[k * lanes + i] = gate;
      }
  };
  constexpr uint8_t kAll = (1u << kColours) - 1;
  for (size_t j = 0; j < count; ++j) {
    const Sight& s = sights[j];
    if (s.kind == Kind::None) continue;
    if (s.kind == Kind::Gate) {
      // Wholly inside, the runner takes the gate's colour. Near its side post it may brush the
      // gate beside as well and come out in either colour: no way through there.
      mark(s.x0 + kGateIn, s.x1 - kGateIn, s.z0, s.z1, 0, s.colour, blocked_);
      for (const float edge : {s.x0, s.x1})
        if (edge > left + kGateIn && edge < right - kGateIn)
          mark(edge - kGateIn, edge + kGateIn, s.z0, s.z1, kAll, kNoColour, blocked_);
      continue;
    }
    const float r = kRunner + kMargin, touch = kRunner + kTouch;
    uint8_t bits = kAll;
    if (s.kind == Kind::Member && s.colour != kNoColour) {
      bits = static_cast<uint8_t>(kAll & ~(1u << s.colour));
      // Drawn in another colour a moment before: a tell, it may be either.
      for (size_t v = 0; v < older_views; ++v) {
        const Sight& o = older[v * count + j];
        if (o.kind == Kind::Member && o.colour != s.colour) bits = kAll;
      }
    }
    if (s.kind != Kind::Member || std::abs(s.vx) + std::abs(s.vz) < kStill) {
      mark(s.x0 - r, s.x1 + r, s.z0 - r, s.z1 + r, bits, kNoColour, tight_);
      mark(s.x0 - touch, s.x1 + touch, s.z0 - touch, s.z1 + touch, bits, kNoColour, blocked_);
      continue;
    }
    // A moving member: at each step, where it may be when the runner gets there. At most it
    // goes on as it went, for kFollow seconds; at least it skids to a stop as a knocked member
    // does on the track.
    const float m = kRunner + kMovingMargin;
    const float v = std::hypot(s.vx, s.vz), ux = s.vx / v, uz = s.vz / v;
    const float stop = v / kSkid;
    for (int k = 0; k < kSteps; ++k) {
      const float t = lag + static_cast<float>(k) * kStep / speed;
      const float ts = std::min(t, stop);
      const float near = v * ts - 0.5f * kSkid * ts * ts, far = v * std::min(t, kFollow);
      const float ax = ux * near, bx = ux * far, az = uz * near, bz = uz * far;
      const float zk = z + (static_cast<float>(k) + 0.5f) * kStep;
      if (zk < s.z0 + std::min(az, bz) - m || zk > s.z1 + std::max(az, bz) + m) continue;
      mark(s.x0 + std::min(ax, bx) - m, s.x1 + std::max(ax, bx) + m, zk, zk, bits, kNoColour,
           tight_);
      if (zk < s.z0 + std::min(az, bz) - touch || zk > s.z1 + std::max(az, bz) + touch) continue;
      mark(s.x0 + std::min(ax, bx) - touch, s.x1 + std::max(ax, bx) + touch, zk, zk, bits,
           kNoColour, blocked_);
    }
  }

  // Backward over the steps: the cheapest way on from each lane in each colour. The way asks
  // for less than the quickest swipe, so that the finger has some in hand.
  const int spread = std::max(1, static_cast<int>(std::floor(0.6f * reach * kStep / kLane)));
  auto cost = [&](int k, int i, int c) -> float& { return cost_[(k * lanes + i) * kColours + c]; };
  auto blocked = [&](int k, int i, int c) { return (blocked_[k * lanes + i] >> c) & 1u; };
  auto tight = [&](int k, int i, int c) { return (tight_[k * lanes + i] >> c) & 1u; };
  // Keep a lane's room from what may not be touched.
  auto room = [&](int k, int i, int c) {
    float v = 0.0f;
    for (int d = 1; d <= kRoom; ++d) {
      const float near = kRoomCost * static_cast<float>(kRoom + 1 - d) / kRoom;
      if (i - d >= 0 && (blocked(k, i - d, c) || tight(k, i - d, c))) v += near;
      if (i + d < lanes && (blocked(k, i + d, c) || tight(k, i + d, c))) v += near;
    }
    return tight(k, i, c) ? v + kTight : v;
  };
  for (int c = 0; c < kColours; ++c)
    for (int i = 0; i < lanes; ++i)
      cost(kSteps - 1, i, c) = blocked(kSteps - 1, i, c) ? kInf : room(kSteps - 1, i, c);
  for (int k = kSteps - 2; k >= 0; --k)
    for (int c = 0; c < kColours; ++c)
      for (int i = 0; i < lanes; ++i) {
        float best = kInf;
        if (!blocked(k, i, c))
          for (int j = std::max(0, i - spread); j <= std::min(lanes - 1, i + spread); ++j) {
            const uint8_t g = gate_[(k + 1) * lanes + j];
            const int nc = g == kNoColour ? c : g;
            // A move made later costs more: a person steers for the way as soon as it is seen,
            // not at the last moment.
            best = std::min(best, cost(k + 1, j, nc) + MoveCost(k, std::abs(j - i)));
          }
        // A blocked cell near is worse than one far ahead.
        cost(k, i, c) =
            blocked(k, i, c) ? kInf + static_cast<float>(kSteps - k) : best + room(k, i, c);
      }

  // Forward along the cheapest way for a few steps.
  Plan plan;
  const int c0 = colour < kColours ? colour : static_cast<int>(NpcType::None);
  int i = lane_of(x), c = c0;
  const int look = 1;
  float total = cost(0, i, c);
  for (int k = 0; k < look && k + 1 < kSteps; ++k) {
    int best_j = i, best_c = c;
    float best = kInf * 10;
    for (int j = std::max(0, i - spread); j <= std::min(lanes - 1, i + spread); ++j) {
      const uint8_t g = gate_[(k + 1) * lanes + j];
      const int nc = g == kNoColour ? c : g;
      const float v = cost(k + 1, j, nc) + MoveCost(k, std::abs(j - i));
      if (v < best) {
        best = v;
        best_j = j;
        best_c = nc;
      }
    }
    i = best_j;
    c = best_c;
  }
  plan.target_x = left + static_cast<float>(i) * kLane;
  plan.sideways = static_cast<float>(spread) * kLane / kStep;
  plan.clear = total < kInf;
  return plan;
}

void Autopilot::Press(engine::InputFrame& frame, glm::vec2 at) {
  frame.pointer.push_back({engine::PointerEvent::Kind::Down, at});
  finger_ = at;
  finger_down_ = true;
}

void Autopilot::Release(engine::InputFrame& frame) {
  if (!finger_down_) return;
  frame.pointer.push_back({engine::PointerEvent::Kind::Up, finger_});
  finger_down_ = false;
}

void Autopilot::Drag(engine::InputFrame& frame, float x) {
  drag_ += x - finger_.x;
  finger_.x = x;
  frame.pointer.push_back({engine::PointerEvent::Kind::Move, finger_});
}

void Autopilot::Tap(engine::InputFrame& frame, const char* button) {
  glm::vec2 at;
  if (!engine::ScriptPlayer::ResolveClick(button, at)) return;
  Release(frame);
  Press(frame, at);
  release_next_ = true;
  tapped_at_ = clock_;
}

void Autopilot::Report(const char* what) const {
  const LevelController* lc = LevelController::Instance();
  engine::Log::Info("autopilot: " + std::string(what) + " level " +
                    std::to_string(lc ? lc->CurrentLevelNum : 0) + ", last seen at " +
                    engine::VectorText(glm::vec3(last_seen_.x, 0.0f, last_seen_.y)) + " in frame " +
                    std::to_string(last_frame_));
}

void Autopilot::AddInput(engine::Engine& engine, engine::InputFrame& frame) {
  const bool real = !frame.pointer.empty() || !frame.keys_down.empty();
  const float dt = engine.GetClock().UnscaledDeltaTime();
  clock_ += dt;
  const size_t want =
      static_cast<size_t>(std::ceil((std::min(Reaction, kMaxReaction) + 0.6f) * kViewRate)) + 4;
  if (slots_ != want) {
    slots_ = want;
    views_.assign(slots_, View{});
    newest_ = 0;
    stored_ = 0;
    runner_ = {};
  }
  Observe(engine);
  const View& now = views_[newest_];

  if (demo_ && real) {
    // The player is back: the game is theirs, from the start screen.
    if (finger_down_) {
      frame.pointer.insert(frame.pointer.begin(), {engine::PointerEvent::Kind::Up, finger_});
      finger_down_ = false;
    }
    demo_ = false;
    release_next_ = false;
    idle_ = 0;
    if (!now.start_shown)
      if (LevelController* lc = LevelController::Instance()) lc->ReloadLevel();
    return;
  }
  if (!Engaged && !demo_) {
    idle_ = (now.start_shown && !real) ? idle_ + dt : 0.0;
    if (DemoAfter > 0 && idle_ >= DemoAfter) {
      demo_ = true;
      idle_ = 0;
      tapped_at_ = clock_ - Reaction - 1.0;  // what it saw before counts
    }
    if (!demo_) return;
  }
  if (real) return;  // the player's own finger this frame
  Act(engine, frame);
}

void Autopilot::Act(engine::Engine& engine, engine::InputFrame& frame) {
  if (release_next_) {
    Release(frame);
    release_next_ = false;
    return;
  }
  const int d = Delayed(clock_);
  if (d < 0) return;
  const View& v = views_[d];
  const bool fresh = v.time > tapped_at_;  // seen after the last tap

  // The end of a run: the panels.
  if (v.win_shown || v.fail_shown) {
    Release(frame);
    if (!was_won_ && v.win_shown) {
      ++wins_;
      Report("won");
    }
    if (!was_failed_ && v.fail_shown) {
      ++deaths_;
      Report("lost");
    }
    was_won_ = v.win_shown;
    was_failed_ = v.fail_shown;
    was_running_ = false;
    if (!fresh) return;
    if (read_since_ < 0) read_since_ = v.time;
    if (v.time - read_since_ < kRead) return;
    read_since_ = -1;
    if (demo_) {
      // The demo leaves the player's progress alone: the same level again, and the game back.
      demo_ = false;
      idle_ = 0;
      tapped_at_ = clock_;
      if (LevelController* lc = LevelController::Instance()) lc->ReloadLevel();
      return;
    }
    Tap(frame, v.win_shown ? "WinCloseBtn" : "FailCloseBtn");
    return;
  }
  was_won_ = was_failed_ = false;

  if (v.start_shown) {
    Release(frame);
    was_running_ = false;
    if (!fresh) return;
    if (read_since_ < 0) read_since_ = v.time;
    if (v.time - read_since_ < kRead) return;
    read_since_ = -1;
    Tap(frame, "TapToStart");
    return;
  }
  read_since_ = -1;
  if (!v.run_shown || !v.runner_seen) return;
  if (!was_running_) ++runs_;
  was_running_ = true;
  last_seen_ = glm::vec2(v.runner_x, v.runner_z);
  last_frame_ = v.frame;

  const int w = engine.GetInput().ScreenWidth(), h = engine.GetInput().ScreenHeight();
  if (!finger_down_) {
    Press(frame, glm::vec2(0.5f * static_cast<float>(w), 0.3f * static_cast<float>(h)));
    return;
  }
  const float dt = engine.GetClock().UnscaledDeltaTime();
  const float mpp = Move_NoHeadBack::MetresPerPixel();
  if (!(mpp > 0.0f)) return;
  PublicDATA* data = PublicDATA::Instance();
  const float left = data ? data->LeftBoard : -2.4f;
  const float right = data ? data->RightBoard : 2.4f;

  // Where the runner is now: where it was seen, moved by the drag given since.
  const float x = std::clamp(v.runner_x + (drag_ - v.finger_x) * mpp, left, right);
  float vz = 12.0f;
  for (size_t k = 1; k < stored_; ++k) {
    const View& o = views_[(d + slots_ - k) % slots_];
    if (o.time < v.time - 0.25) {
      if (o.runner_seen && v.time > o.time) vz = (v.runner_z - o.runner_z) / float(v.time - o.time);
      break;
    }
  }
  vz = std::max(vz, 1.0f);
  const float z = v.runner_z + vz * static_cast<float>(clock_ - v.time);
  // Its colour: as seen, or the last gate it has run through since.
  uint8_t colour = v.runner_colour;
  const Sight* seen = sights_.data() + static_cast<size_t>(d) * per_view_;
  for (size_t j = 0; j < per_view_; ++j) {
    const Sight& s = seen[j];
    if (s.kind == Kind::Gate && s.z1 >= v.runner_z && s.z0 <= z && x >= s.x0 && x <= s.x1)
      colour = s.colour;
  }
  // The views just before the one it acts on, for the blinking.
  size_t older = 0;
  while (older < 8 && older + 1 < stored_) {
    const View& o = views_[(d + slots_ - older - 1) % slots_];
    if (o.time < v.time - kBlinkLook) break;
    ++older;
  }
  // Older views lie before `d` in the ring: copy them out in order (the ring may wrap).
  merged_.resize(older * per_view_);
  for (size_t k = 0; k < older; ++k) {
    const size_t slot = (d + slots_ - k - 1) % slots_;
    std::copy(sights_.begin() + slot * per_view_, sights_.begin() + (slot + 1) * per_view_,
              merged_.begin() + k * per_view_);
  }
  const float swipe_px = static_cast<float>(w) / kSwipeSeconds;  // pixels a second
  const float cap = data ? 0.9f * data->MaxMoveSpeed : 10.0f;    // metres a second
  const float reach = std::min(cap, swipe_px * mpp) / vz;
  const Plan plan = PlanWay(seen, per_view_, merged_.data(), older, x, z, colour, reach, vz,
                            static_cast<float>(clock_ - v.time));
  // The finger goes no faster than the way was planned for (it leaves room to spare below the
  // quickest swipe and the steering's cap), so the runner keeps to the way between its steps.
  const float max_px = plan.sideways * vz * dt / mpp;  // this frame

  float move = (plan.target_x - x) / mpp;
  if (std::abs(plan.target_x - x) < 0.03f) return;
  move = std::clamp(move, -max_px, max_px);
  float fx = finger_.x + move;
  // The screen's edge: lift the finger and put it down again in the middle.
  const float margin = 0.04f * static_cast<float>(w);
  if (fx < margin || fx > static_cast<float>(w) - margin) {
    Release(frame);
    return;
  }
  Drag(frame, fx);
}

TS_REGISTER_COMPONENT(Autopilot) {
  type.Field("Reaction", &Autopilot::Reaction)
      .Field("DemoAfter", &Autopilot::DemoAfter)
      .Field("Engaged", &Autopilot::Engaged);
}
