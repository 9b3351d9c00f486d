#pragma once
// The screen-space follower: keeps a UI element over a world object by projecting the target
// through a 3D camera onto the canvas every frame. Follower_EasyUse builds a world-space or a
// screen-space follower from values set in a template.
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "kit/follower.h"

// Raised by the operations a screen-space follower does not support.
struct NotImplementedError : std::logic_error {
  using std::logic_error::logic_error;
};

class Follower_RT : public Follower {
 public:
  // The element must be anchored at the centre of a parent that spans the canvas; the canvas
  // root gives the canvas size.
  Follower_RT(engine::ui::RectTransform& _Actor, engine::SceneObject& _Target,
              engine::render::Camera& _3DCamera, engine::ui::RectTransform& _Canvas);

  void Pause() override;
  void Continue(bool _IsResetDistance) override;           // the flag makes no difference here
  Ptr SetApproachMode(ApproachMode, int, float) override;  // not implemented
  Ptr SetFollowLayer(int, int) override;                   // not implemented
  Ptr SetFollowLayer(int) override;                        // not implemented
  Ptr SetFollowLayer(const std::string&, const std::string&) override;  // does nothing

  engine::ui::RectTransform* Element() const { return Actor.Get(); }

 protected:
  void following() override;
  void pause() override {}

 private:
  glm::vec2 GetAnchorPos() const;

  engine::Ref<engine::ui::RectTransform> Actor;  // the base class's Actor stays empty
  engine::Ref<engine::render::Camera> Camera3D;
  engine::Ref<engine::ui::RectTransform> CanvasBase;
};

class QoTools {
 public:
  // The anchored position, on the canvas whose root is `_Canvas`, of a world point as seen by
  // `_Camera`: the offset from the canvas centre in canvas units.
  static glm::vec2 US_WorldToOrviAnchoredPos(const glm::vec3& position,
                                             const engine::render::Camera& _Camera,
                                             const engine::ui::RectTransform& _Canvas);
};

// The canvas size in canvas units of a canvas root.
glm::vec2 CanvasSizeOf(const engine::ui::RectTransform& canvas_root);

class Follower_EasyUse : public engine::Component {
 public:
  enum class Follow_Type : int32_t { WorldSpace = 0, ScreenSpace = 1 };

  Follow_Type Type = Follow_Type::WorldSpace;
  engine::Ref<engine::SceneObject> Target;
  std::shared_ptr<Follower> follower;

  void StartFollow();
  void SetFollowLayer(const std::string& layers);
  void Continue();
  void Pause();
  glm::vec3 LerpRadio() const { return lerpLayerRadio; }
  void SetLerpRadio(const glm::vec3& v);

  // Template fields (the editor-set values).
  bool FollowInAwake = false;
  int order = 0;
  engine::Ref<engine::render::Camera> camera_;
  engine::Ref<engine::ui::RectTransform> Canvas;
  glm::vec3 lerpLayerRadio{1.0f, 1.0f, 1.0f};
  std::string FollowLayer = "111";

 protected:
  void Created() override;

 private:
  void SetLayer();
};
