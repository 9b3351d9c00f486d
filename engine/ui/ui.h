#pragma once
// The UI module in one include, with helpers that build canvases and elements in code.
#include <string>

#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::ui {

// A root object with a canvas (and its rectangle, fitted to the screen).
Canvas& CreateCanvas(Scene& scene, std::string name = "Canvas");
// A child element with a rectangle of the given size, anchored and pivoted at its centre.
RectTransform& CreateElement(SceneObject& parent, std::string name,
                             glm::vec2 size = {100.0f, 100.0f});

}  // namespace engine::ui
