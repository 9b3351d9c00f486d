/*
 * Exposes the level's two editor-set facts as named fields for a template to fill.
 */
#include "levelflow/level_message.h"

#include "engine/core/fields.h"

TS_REGISTER_COMPONENT(LevelMessage) {
  type.Field("CurrentLevel", &LevelMessage::CurrentLevel)
      .Field("AnotherColor", &LevelMessage::AnotherColor);
}
