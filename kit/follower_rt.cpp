/*
 * Keeps a UI element over a world object as a camera sees it, and provides a component that sets
 * up either kind of follower from its fields. Each frame following() projects the target to the
 * screen and rescales the result to canvas units; the registry and its pass are those of the
 * world-space followers. Follower_EasyUse picks the kind by Type in StartFollow, then forwards
 * pause, continue and layer calls to the follower it made, and these do nothing before one exists.
 */
#include "kit/follower_rt.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/vector_text.h"
#include "engine/platform/block_pool.h"
#include "engine/platform/log.h"
#include "engine/ui/canvas.h"

namespace {
constexpr const char* kNotForScreen = "a screen-space follower has no follow layers or approach";

// Measures from the screen's centre and scales pixels to canvas units. On an 800 by 600 screen
// with a 1600 by 1200 canvas, the screen point (600, 150) gives (400, -300).
glm::vec2 AnchoredPos(const glm::vec3& world, const engine::render::Camera& cam,
                      const engine::ui::RectTransform& canvas) {
  const engine::Input& in = cam.GetScene().GetEngine().GetInput();
  const glm::vec3 s = cam.WorldToScreenPoint(world);
  const float w = static_cast<float>(in.ScreenWidth()), h = static_cast<float>(in.ScreenHeight());
  const glm::vec2 size = CanvasSizeOf(canvas);
  return {(s.x - w / 2) / w * size.x, (s.y - h / 2) / h * size.y};
}
}  // namespace

glm::vec2 CanvasSizeOf(const engine::ui::RectTransform& canvas_root) {
  // The Canvas component's size wins; a rectangle without one on its own object counts with its
  // own size.
  if (auto* c = canvas_root.Owner().GetComponent<engine::ui::Canvas>()) return c->Size();
  return canvas_root.Size();
}

Follower_RT::Follower_RT(engine::ui::RectTransform& _Actor, engine::SceneObject& _Target,
                         engine::render::Camera& _3DCamera, engine::ui::RectTransform& _Canvas) {
  Target = engine::Ref<engine::SceneObject>(&_Target);
  // This Actor holds the element's RectTransform, whereas the one declared in Follower refers to a
  // SceneObject and is not set here.
  Actor = engine::Ref<engine::ui::RectTransform>(&_Actor);
  Camera3D = engine::Ref<engine::render::Camera>(&_3DCamera);
  CanvasBase = engine::Ref<engine::ui::RectTransform>(&_Canvas);
}

glm::vec2 Follower_RT::GetAnchorPos() const {
  // Each reference is tested before the dereferences below. Under Action the throw ends in Kill
  // when the guard is on; a direct caller has to handle it.
  if (!Target) throw TransformLostError("the follower's target has been destroyed");
  if (!Camera3D) throw TransformLostError("the follower's camera has been destroyed");
  if (!CanvasBase) throw TransformLostError("the follower's canvas has been destroyed");
  return AnchoredPos(Target->Position(), *Camera3D, *CanvasBase);
}

void Follower_RT::following() {
  if (!Actor) throw TransformLostError("the follower's element has been destroyed");
  Actor->SetAnchoredPosition(GetAnchorPos());
}

void Follower_RT::Pause() {
  SetCurrentStatus(FollowerStatus::Paused);
}

// The flag has no effect, as the position is computed anew from the target each frame and there is
// no stored offset to reset.
void Follower_RT::Continue(bool) {
  SetCurrentStatus(FollowerStatus::Following);
}

Follower::Ptr Follower_RT::SetApproachMode(ApproachMode, int, float) {
  throw NotImplementedError(kNotForScreen);
}

Follower::Ptr Follower_RT::SetFollowLayer(int, int) {
  throw NotImplementedError(kNotForScreen);
}

Follower::Ptr Follower_RT::SetFollowLayer(int) {
  throw NotImplementedError(kNotForScreen);
}

// Accepts and ignores the layers instead of throwing like the other overloads:
// Follower_EasyUse::StartFollow ends with this call for both kinds of follower.
Follower::Ptr Follower_RT::SetFollowLayer(const std::string&, const std::string&) {
  return Self();
}

glm::vec2 QoTools::US_WorldToOrviAnchoredPos(const glm::vec3& position,
                                             const engine::render::Camera& _Camera,
                                             const engine::ui::RectTransform& _Canvas) {
  return AnchoredPos(position, _Camera, _Canvas);
}

// --- Follower_EasyUse ---

void Follower_EasyUse::Created() {
  // With FollowInAwake off, nothing follows until other code calls StartFollow.
  if (FollowInAwake) StartFollow();
}

void Follower_EasyUse::StartFollow() {
  if (!Target) {
    engine::Log::Error("Follower_EasyUse on " + Owner().Path() + ": no Target to follow");
    return;
  }
  if (Type == Follow_Type::WorldSpace) {
    follower = FollowTargetExtend::FollowTarget(Owner(), *Target);
  } else {
    auto* element = Owner().GetComponent<engine::ui::RectTransform>();
    // All three are passed on by reference, so each must exist before the call; otherwise no
    // follower is made.
    if (!element || !camera_ || !Canvas) {
      engine::Log::Error("Follower_EasyUse on " + Owner().Path() +
                         ": a screen-space follower needs a UI element, camera_ and Canvas");
      return;
    }
    follower = FollowTargetExtend::FollowTarget(*element, *Target, *camera_, *Canvas);
  }
  // The follower is already registered at this point; setting the order re-sorts the whole
  // registry. For a world-space follower, an empty or non-binary FollowLayer then throws
  // std::invalid_argument.
  follower->SetCallOrder(order);
  SetFollowLayer(FollowLayer);
}

void Follower_EasyUse::SetFollowLayer(const std::string& layers) {
  // ParseLayer rejects an empty string, so the rotation mask is given as "0".
  if (follower) follower->SetFollowLayer(layers, "0");
}

void Follower_EasyUse::Continue() {
  // False keeps the old offset: an actor moved during the pause is drawn back to its former place
  // relative to the target.
  if (follower) follower->Continue(false);
}

void Follower_EasyUse::Pause() {
  if (follower) follower->Pause();
}

void Follower_EasyUse::SetLerpRadio(const glm::vec3& v) {
  lerpLayerRadio = v;
  engine::Log::Info(engine::VectorText(v));
  if (!follower) return;
  follower->LerpLayerRatio = v;
  // For world-space followers only, since a screen-space one throws NotImplementedError here. Mask
  // 7 smooths x, y and z; following() takes its fractions from LerpLayerRatio, which is why that
  // is set as well.
  follower->SetApproachMode(Follower::ApproachMode::Lerp, 7, 0.1f);
}

void Follower_EasyUse::SetLayer() {
  if (!follower) return;
  // A slow approach: at 60 Hz a gap of 10 shrinks by 0.3 in the first frame.
  follower->LerpLayerRatio = glm::vec3(0.03f);
  follower->SetApproachMode(Follower::ApproachMode::Lerp, 7, 0.1f);
}

// --- making screen-space followers ---

std::shared_ptr<Follower_RT> FollowTargetGlobal::NewFollower(engine::ui::RectTransform& _Actor,
                                                             engine::SceneObject& _Target,
                                                             engine::render::Camera& _Camera,
                                                             engine::ui::RectTransform& _Canvas) {
  auto f = std::allocate_shared<Follower_RT>(engine::PoolAllocator<Follower_RT>(), _Actor, _Target,
                                             _Camera, _Canvas);
  // The same registry as for world-space followers, so one pass drives both kinds, sorted together
  // by call order.
  Follower::followersList.push_back(f);
  return f;
}

std::shared_ptr<Follower_RT> FollowTargetExtend::FollowTarget(engine::ui::RectTransform& _TS,
                                                              engine::SceneObject& _Target,
                                                              engine::render::Camera& _Camera,
                                                              engine::ui::RectTransform& _Canvas) {
  // As for world-space followers, the host must have the driving component or the element would
  // stay where it is.
  QoGlobal::Instance()->AddGlobal<FollowTargetGlobal>();
  return FollowTargetGlobal::NewFollower(_TS, _Target, _Camera, _Canvas);
}

TS_REGISTER_COMPONENT(Follower_EasyUse) {
  // Target, camera_ and Canvas may stay unset; StartFollow checks those it needs and logs an
  // error.
  type.Field("Type", &Follower_EasyUse::Type)
      .Field("FollowInAwake", &Follower_EasyUse::FollowInAwake)
      .Field("Target", &Follower_EasyUse::Target)
      .Field("order", &Follower_EasyUse::order)
      .Field("camera_", &Follower_EasyUse::camera_)
      .Field("Canvas", &Follower_EasyUse::Canvas)
      .Field("lerpLayerRadio", &Follower_EasyUse::lerpLayerRadio)
      .Field("FollowLayer", &Follower_EasyUse::FollowLayer);
}
