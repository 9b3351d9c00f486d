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
  // Moves to where PYPosition stands now (2 s, linear); then she is put at ParentTransform's
  // position and becomes its child, keeping her world pose, so she goes where it goes.
  void FinishGirlMoveToPYPosition();

  engine::SceneObject* GetPYPosition() const { return PYPosition.Get(); }
  engine::SceneObject* GetParentTransform() const { return ParentTransform.Get(); }

 private:
  friend struct FinishGirlFields;
  engine::Ref<engine::SceneObject> PYPosition;       // the rescue point
  engine::Ref<engine::SceneObject> ParentTransform;  // the carrier she is attached to
};
