/*
 * Turns a QoEases member into a curve loaded by name and gives it to a tween or timeline. LoadEase
 * reports failure as a null pointer, on which the SetEase overloads leave the ease alone.
 */
#include "ui/qo_ease_extension.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/platform/log.h"
#include "engine/tween/curve.h"

std::string_view QoEasesName(QoEases ease) {
  switch (ease) {
    case QoEases::Shake:
      return "Shake";
    case QoEases::Bounce:
      return "Bounce";
  }
  return "";
}

namespace {
std::shared_ptr<const engine::AnimationCurve> LoadEase(QoEases ease) {
  const std::string name(QoEasesName(ease));
  try {
    engine::CurveAsset asset = engine::LoadCurveAsset(name);
    if (asset.type != "Qo_Ease") {
      engine::Log::Error("curve asset \"" + name + "\" is of type \"" + asset.type +
                         "\", not Qo_Ease: ease unchanged");
      return nullptr;
    }
    return std::make_shared<const engine::AnimationCurve>(std::move(asset.curve));
  } catch (const std::exception& e) {
    // A failed load costs the animation its curve but does not stop the caller.
    engine::Log::Error(std::string(e.what()) + ": ease unchanged");
    return nullptr;
  }
}
}  // namespace

namespace QoEaseExtension {

engine::Tween& SetEase(engine::Tween& t, QoEases ease) {
  if (auto curve = LoadEase(ease)) t.SetEase(std::move(curve));
  return t;
}

engine::Timeline& SetEase(engine::Timeline& t, QoEases ease) {
  if (auto curve = LoadEase(ease)) t.SetEase(std::move(curve));
  return t;
}

engine::Tween SetEase(engine::Tween&& t, QoEases ease) {
  // The named parameter t is an lvalue, so this picks the reference overload rather than calling
  // itself. Returning by value lets the result outlive the temporary.
  return SetEase(t, ease);
}

engine::Timeline SetEase(engine::Timeline&& t, QoEases ease) {
  return SetEase(t, ease);
}

}  // namespace QoEaseExtension
