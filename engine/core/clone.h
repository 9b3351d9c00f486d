#pragma once
// Copying a live object: its whole tree (names, tags, layers, activation, local poses) and every
// component of a registered type with the values of its registered fields, read back through
// the registry. A reference the copy holds that points into the original tree points at the
// matching object of the copy; one that points outside keeps its target. The copy is made in
// one batch: it wakes (Created, Enabled) only once it stands whole.
//
// Left out: components of unregistered types and write-only fields (a hand-written setter with
// no getter keeps its default); each is logged once per type and field.
#include "engine/core/scene_object.h"

namespace engine {

// The copy is placed under `parent` (null: the scene's root) with the original's local pose.
SceneObject& CloneObject(SceneObject& original, SceneObject* parent);
// The copy is placed beside the original, under the same parent.
SceneObject& CloneObject(SceneObject& original);

}  // namespace engine
