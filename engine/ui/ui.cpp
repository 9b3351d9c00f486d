/*
 * Creates a named scene object, gives it a RectTransform, then returns the part callers configure
 * next: the Canvas for a root, the rectangle for a child.
 */
#include "engine/ui/ui.h"

namespace engine::ui {

Canvas& CreateCanvas(Scene& scene, std::string name) {
  SceneObject& o = scene.CreateObject(std::move(name));
  o.AddComponent<RectTransform>();
  return o.AddComponent<Canvas>();
}

RectTransform& CreateElement(SceneObject& parent, std::string name, glm::vec2 size) {
  SceneObject& o = parent.GetScene().CreateObject(std::move(name), &parent);
  auto& rt = o.AddComponent<RectTransform>();
  rt.SetSizeDelta(size);
  return rt;
}

}  // namespace engine::ui
