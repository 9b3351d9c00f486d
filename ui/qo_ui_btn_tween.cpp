/*
 * Builds the entrance and attention timelines for buttons. The entrances share PopIn and differ in
 * growing time. The loops append steps with absolute targets, end each round with a pause so that
 * the motion comes in bursts, and take their loop count from the caller.
 */
#include "ui/qo_ui_btn_tween.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

using engine::Ease;
using engine::Timeline;
using engine::ui::RectTransform;
namespace tw = engine::tween;

namespace {

float ScreenHeight() {
  return static_cast<float>(engine::Engine::Current().GetInput().ScreenHeight());
}

// The completion action of the looping animations: back to normal size.
engine::Callback<void()> ResetScale(engine::SceneObject& o) {
  // The timeline can outlast the object, so the action holds a Ref and checks it.
  engine::Ref<engine::SceneObject> ref(o);
  return [ref] {
    if (ref) ref->SetLocalScale(glm::vec3(1.0f));
  };
}

// Shows the element at zero size, grows it to 1.3 in the given time and settles it at 1 in 0.3 s.
// A grow of 0.5 makes 0.8 s in all, 0.25 makes 0.55 s.
Timeline PopIn(RectTransform& rt, float grow) {
  engine::SceneObject& o = rt.Owner();
  o.SetActive(true);
  o.SetLocalScale(glm::vec3(0.0f));
  Timeline t = tw::NewTimeline();
  t.Append(tw::LocalScale(o, 1.3f, grow)).Append(tw::LocalScale(o, 1.0f, 0.3f));
  return t.SetEase(Ease::InCubic);
}

}  // namespace

Timeline Qo_UI_BtnTween::ScaleBounceIn(RectTransform& _TS) {
  return PopIn(_TS, 0.5f);
}

Timeline Qo_UI_BtnTween::ScaleBounceIn_L(RectTransform& _TS) {
  return PopIn(_TS, 0.25f);
}

Timeline Qo_UI_BtnTween::Ani_LoopBounce(RectTransform& _RT, int _Loops, float _Strength) {
  engine::SceneObject& o = _RT.Owner();
  // Strength 1 stretches to 0.9 wide and 1.2 high; 1.5 gives 0.6 and 1.8. It is a divisor, so it
  // must not be 0. The rebound to 1.1 by 0.95 does not depend on it.
  const float a = 0.9f / _Strength, b = 1.2f * _Strength;
  Timeline t = tw::NewTimeline();
  // Join runs a step beside the one just appended, so width and height change together. One round
  // lasts 2 s, pause included.
  t.Append(tw::LocalScaleX(o, a, 0.25f))
      .Join(tw::LocalScaleY(o, b, 0.25f))
      .Append(tw::LocalScaleX(o, 1.1f, 0.25f).SetEase(Ease::OutBack))
      .Join(tw::LocalScaleY(o, 0.95f, 0.25f).SetEase(Ease::OutBack))
      .Append(tw::LocalScaleX(o, a, 0.3f))
      .Join(tw::LocalScaleY(o, b, 0.3f))
      .Append(tw::LocalScaleX(o, 1.1f, 0.3f).SetEase(Ease::OutBack))
      .Join(tw::LocalScaleY(o, 0.95f, 0.3f).SetEase(Ease::OutBack))
      .Append(tw::LocalScaleX(o, 1.0f, 0.2f))
      .Join(tw::LocalScaleY(o, 1.0f, 0.2f))
      .AppendPause(0.7f);
  return t.OnComplete(ResetScale(o)).SetLoops(_Loops);
}

Timeline Qo_UI_BtnTween::Ani_LoopJump(RectTransform& _RT, int _Loops, float /*_Strength*/) {
  engine::SceneObject& o = _RT.Owner();
  // The resting height is read once, when the timeline is built, and the hops return to it, so
  // repeated rounds do not drift. A screen height of 1000 gives hops of 50.
  const float y0 = o.LocalPosition().y, h = 0.05f * ScreenHeight();
  Timeline t = tw::NewTimeline();
  t.Append(tw::LocalY(o, y0 + h, 0.25f).SetEase(Ease::OutCubic))
      .Append(tw::LocalY(o, y0, 0.25f).SetEase(Ease::InCubic))
      .Append(tw::LocalY(o, y0 + h, 0.25f).SetEase(Ease::OutCubic))
      .Append(tw::LocalY(o, y0, 0.25f).SetEase(Ease::InCubic))
      .AppendPause(0.7f);
  return t.OnComplete(ResetScale(o)).SetLoops(_Loops);
}

Timeline Qo_UI_BtnTween::Ani_LoopJump_Shake(RectTransform& _RT, int _Loops, float /*_Strength*/) {
  engine::SceneObject& o = _RT.Owner();
  const float y0 = o.LocalPosition().y, h = 0.03f * ScreenHeight();
  auto turn = [&o](float z) {
    return tw::LocalRotation(o, glm::vec3(0, 0, z), 0.1f).SetEase(Ease::Linear);
  };
  Timeline t = tw::NewTimeline();
  // Rises and leans together, swings six times between 8 and -8 degrees in the air, and
  // straightens before coming down.
  t.Append(tw::LocalY(o, y0 + h, 0.1f).SetEase(Ease::Linear)).Join(turn(-8));
  for (int i = 0; i < 3; ++i) t.Append(turn(8)).Append(turn(-8));
  t.Append(turn(0)).Append(tw::LocalY(o, y0, 0.2f).SetEase(Ease::Linear)).AppendPause(0.7f);
  return t.OnComplete(ResetScale(o)).SetLoops(_Loops);
}

Timeline Qo_UI_BtnTween::Ani_Scale_Shake(RectTransform& _RT, int _Loops, float /*_Strength*/) {
  engine::SceneObject& o = _RT.Owner();
  auto turn = [&o](float z, float d) {
    return tw::Rotation(o, glm::vec3(0, 0, z), d).SetEase(Ease::Linear);
  };
  Timeline t = tw::NewTimeline();
  // The outer turns cover 7 degrees in 0.05 s and the swings between them 14 degrees in 0.1 s, so
  // the turning speed stays the same throughout.
  t.Append(tw::LocalScale(o, 1.1f, 0.3f).SetEase(Ease::Linear)).Append(turn(-7, 0.05f));
  for (int i = 0; i < 2; ++i) t.Append(turn(7, 0.1f)).Append(turn(-7, 0.1f));
  t.Append(turn(7, 0.1f))
      .Append(turn(0, 0.05f))
      .Append(tw::LocalScale(o, 1.0f, 0.1f).SetEase(Ease::Linear))
      .AppendPause(1.0f);
  return t.OnComplete(ResetScale(o)).SetLoops(_Loops);
}
