#pragma once
// The girl waiting at the finish line: when the runner reaches the line she moves to the rescue
// point and is then carried off by her carrier.
#include "engine/core/ref.h"
#include "kit/mono_singleton.h"

namespace engine {
class SceneObject;
}

class FinishGirl : public MonoSingleton<FinishGirl> {
 public:
  // Moves to where PYPosition stands now (2 s, linear), turning to its facing; then she is
  // lifted onto ParentTransform (the runner's carry point): its child, at its origin and in its
  // pose, so she goes where it goes, and her animator's "IsCarried" is set (she sits there).
  void FinishGirlMoveToPYPosition();

  engine::SceneObject* GetPYPosition() const { return PYPosition.Get(); }
  engine::SceneObject* GetParentTransform() const { return ParentTransform.Get(); }

 private:
  friend struct FinishGirlFields;
  engine::Ref<engine::SceneObject> PYPosition;       // the rescue point
  engine::Ref<engine::SceneObject> ParentTransform;  // the carrier she is attached to
};
