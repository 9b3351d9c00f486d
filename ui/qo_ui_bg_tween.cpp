/*
 * Builds panel entrance and exit timelines; setup such as the starting pose is applied at once,
 * before the timeline plays.
 */
#include "ui/qo_ui_bg_tween.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_tween.h"

using engine::Ease;
using engine::Timeline;
using engine::ui::RectTransform;
namespace tw = engine::tween;

Timeline Qo_Ui_BgTween::DownBounceIn(RectTransform& _TS) {
  engine::SceneObject& o = _TS.Owner();
  const float H = static_cast<float>(engine::Engine::Current().GetInput().ScreenHeight());
  // Read before the element is moved up, as it is the height to land on. With a screen height of
  // 1000 the element starts at y0 + 1000, drops to y0, then bounces to y0 + 200 and y0 + 100.
  const float y0 = _TS.AnchoredPosition().y;
  o.SetActive(true);
  _TS.SetAnchoredPosition(_TS.AnchoredPosition() + glm::vec2(0.0f, H));
  Timeline t = tw::NewTimeline();
  t.Append(engine::ui::tween::AnchoredY(_TS, y0, 0.2f))
      .Append(tw::LocalY(o, y0 + 0.2f * H, 0.06f))
      .Append(tw::LocalY(o, y0, 0.1f))
      .Append(tw::LocalY(o, y0 + 0.1f * H, 0.1f))
      .Append(tw::LocalY(o, y0, 0.1f));
  return t.SetEase(Ease::InCubic);
}

Timeline Qo_Ui_BgTween::CenterAppearIn(RectTransform& _RT) {
  engine::SceneObject& o = _RT.Owner();
  o.SetLocalScale(glm::vec3(0.1f));
  Timeline t = tw::NewTimeline();
  t.Append(tw::LocalScale(o, 1.0f, 0.3f));
  return t;
}

Timeline Qo_Ui_BgTween::CenterDisappearOut(RectTransform& _RT) {
  engine::SceneObject& o = _RT.Owner();
  o.SetLocalScale(glm::vec3(1.0f));
  Timeline t = tw::NewTimeline();
  t.Append(tw::LocalScale(o, 1.3f, 0.1f)).Append(tw::LocalScale(o, 0.1f, 0.3f));
  engine::Ref<engine::SceneObject> ref(o);
  // The object may be gone by the end, hence the Ref. Full scale is restored so that the next
  // showing does not start at a tenth.
  return t.OnComplete([ref] {
    if (!ref) return;
    ref->SetLocalScale(glm::vec3(1.0f));
    ref->SetActive(false);
  });
}
