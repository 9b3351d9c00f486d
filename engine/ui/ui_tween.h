#pragma once
// Tweens of UI properties on the tween core: anchored position, anchored y, a graphic's alpha
// and an image's fill. Like the core's ready-made tweens they target the element's scene object,
// so killing every tween of an object stops these too, and they die with it.
#include "engine/tween/tween.h"

namespace engine::ui {

class RectTransform;
class Graphic;
class Image;

namespace tween {

Tween AnchoredPosition(RectTransform& rt, glm::vec2 to, float duration);
Tween AnchoredY(RectTransform& rt, float y, float duration);
// The alpha of an image or a text; the colour is kept.
Tween Alpha(Graphic& g, float alpha, float duration);
Tween FillAmount(Image& image, float amount, float duration);

}  // namespace tween
}  // namespace engine::ui
