/*
 * Subscribes on creation, then at a level refresh switches its object's direct children on or off
 * together.
 */
#include "levelflow/bind_level.h"

#include <vector>

#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "levelflow/level_controller.h"
#include "levelflow/level_message.h"

void BindLevel::Created() {
  if (LevelController* lc = LevelController::Instance())
    lc->E_LevelRefresh.Add(this, &BindLevel::OnLevelRefresh);  // leaves with this component
}

void BindLevel::OnLevelRefresh() {
  LevelMessage* msg = LevelMessage::Instance();
  if (!msg) return;
  const bool show = BoundLevel == msg->CurrentLevel;
  // Copied as Refs first, so a change to the child list during SetActive cannot upset the loop;
  // the test skips a child gone by its turn.
  std::vector<engine::Ref<engine::SceneObject>> kids(Owner().Children().begin(),
                                                     Owner().Children().end());
  for (auto& k : kids)
    if (k) k->SetActive(show);
}

TS_REGISTER_COMPONENT(BindLevel) {
  type.Field("BoundLevel", &BindLevel::BoundLevel);
}
