#pragma once
// Named ease curves: each QoEases member names a curve asset (assets/curves/<Name>.json of type
// "Qo_Ease") that SetEase gives a tween or a timeline.
#include <string_view>

#include "engine/tween/tween.h"

enum class QoEases { Shake = 0, Bounce = 1 };

std::string_view QoEasesName(QoEases ease);

namespace QoEaseExtension {

// Loads the asset on every call. A missing or broken asset, or one of another type, is logged
// as an error and leaves the tween's ease as it was.
engine::Tween& SetEase(engine::Tween& t, QoEases ease);
engine::Timeline& SetEase(engine::Timeline& t, QoEases ease);
// The same on a tween expression in the middle of a chain:
//   tl.Append(QoEaseExtension::SetEase(tw::LocalY(o, 2.0f, 0.3f), QoEases::Bounce).SetDelay(0.1f));
engine::Tween SetEase(engine::Tween&& t, QoEases ease);
engine::Timeline SetEase(engine::Timeline&& t, QoEases ease);

}  // namespace QoEaseExtension
