/*
 * Starts tweens that drive UI properties through the shared tween system. Each public function
 * packs its goal into a vec4 and hands On a plug, a getter and setter pair that reads and writes
 * one property through an untyped pointer. Scalars travel in the x lane and the unused lanes stay
 * zero.
 */
#include "engine/ui/ui_tween.h"

#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui::tween {

namespace {
// The pointer began as a Component in On, so the cast relies on that base sitting at the start of
// the object.
RectTransform* Rt(void* s) {
  return static_cast<RectTransform*>(s);
}

constexpr TweenPlug kAnchored{
    TweenMix::Lerp, [](void* s) { return glm::vec4(Rt(s)->AnchoredPosition(), 0, 0); },
    [](void* s, const glm::vec4& v) { Rt(s)->SetAnchoredPosition(glm::vec2(v)); }};
constexpr TweenPlug kAnchoredY{
    TweenMix::Lerp, [](void* s) { return glm::vec4(Rt(s)->AnchoredPosition().y, 0, 0, 0); },
    [](void* s, const glm::vec4& v) { Rt(s)->SetAnchoredY(v.x); }};
// Casts to Graphic, so one plug serves images and texts alike; it must not be paired with a
// RectTransform.
constexpr TweenPlug kAlpha{
    TweenMix::Lerp, [](void* s) { return glm::vec4(static_cast<Graphic*>(s)->Alpha(), 0, 0, 0); },
    [](void* s, const glm::vec4& v) { static_cast<Graphic*>(s)->SetAlpha(v.x); }};
constexpr TweenPlug kFill{
    TweenMix::Lerp,
    [](void* s) { return glm::vec4(static_cast<Image*>(s)->FillAmount(), 0, 0, 0); },
    [](void* s, const glm::vec4& v) { static_cast<Image*>(s)->SetFillAmount(v.x); }};

// The component owns the tween (it dies with it); the object is the target KillAll finds.
Tween On(Component& c, const TweenPlug& plug, const glm::vec4& to, float d) {
  return engine::tween::System().Start(&c, &c, plug, to, d).SetTarget(c.Owner());
}
}  // namespace

Tween AnchoredPosition(RectTransform& rt, glm::vec2 to, float d) {
  return On(rt, kAnchored, glm::vec4(to, 0, 0), d);
}
Tween AnchoredY(RectTransform& rt, float y, float d) {
  return On(rt, kAnchoredY, glm::vec4(y, 0, 0, 0), d);
}
Tween Alpha(Graphic& g, float alpha, float d) {
  return On(g, kAlpha, glm::vec4(alpha, 0, 0, 0), d);
}
Tween FillAmount(Image& image, float amount, float d) {
  return On(image, kFill, glm::vec4(amount, 0, 0, 0), d);
}

}  // namespace engine::ui::tween
