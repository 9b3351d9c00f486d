#pragma once
// Levels are templates named "LEVEL" + number. The level controller keeps exactly one level
// instance under the level root, replaces it on request (next, reload, skip), wraps to level 1
// when the next number has no template, and tells the game when a level has been placed. At
// launch it opens at the level the player's record holds.
#include <cstdint>
#include <functional>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "kit/mono_singleton.h"
#include "kit/qo_event.h"
#include "levelflow/npc_type.h"

namespace engine {
class Template;
}

enum class LevelType : int32_t { Type1 = 0, Type2 = 1 };

// An event whose raise belongs to its owner; anyone may subscribe and unsubscribe. A component's
// listener leaves with the component.
template <typename Owner>
class OwnedEvent {
 public:
  using ListenerType = QoEvent::NoneEvent::ListenerType;
  void Add(ListenerType l) { event_.Add(std::move(l)); }
  template <typename C>
  void Add(C* target, void (C::*method)()) {
    event_.Add(target, method);
  }
  void Remove(const ListenerType& l) { event_.Remove(l); }
  template <typename C>
  void Remove(C* target, void (C::*method)()) {
    event_.Remove(target, method);
  }
  // A listener that lives as long as the returned handle (for owners that are not components).
  engine::Subscription Subscribe(std::function<void()> fn) {
    return event_.Subscribe(std::move(fn));
  }
  size_t Count() const { return event_.Count(); }

 private:
  friend Owner;
  QoEvent::NoneEvent event_;
};

class LevelController : public MonoSingleton<LevelController> {
 public:
  int32_t CurrentLevelNum = 1;  // 0 while a test level standing in the scene is played
  engine::Ref<engine::SceneObject> CurrentLevelInScene;  // the level root

  OwnedEvent<LevelController> E_LevelRefresh;  // a level instance has been placed
  OwnedEvent<LevelController> E_NextLevel;     // the next level was requested
  OwnedEvent<LevelController> E_ReloadLevel;   // a reload of the current level was requested

  void FirstIntoLevel();
  void NextLevel();
  void ReloadLevel();
  void SkipToLevel(int _SkipToLevel);

  // The level instance now in the scene (absent while a placement is pending).
  engine::SceneObject* CurrentLevel() const { return currentLevel.Get(); }

 protected:
  void Created() override;
  void FirstFrame() override;
  void Frame() override;

 private:
  // The replacement step; -1 means the number after the current one. False when there was no
  // live level to replace (nothing changed).
  bool nextLevel(int _Level);
  engine::Routine DelayInit(const engine::Template* level);
  void LevelInit();
  void WriteLevelToRecord();
  // At launch: the level number in the player's record becomes the current level.
  void RestoreLevelFromRecord();
  const engine::Template* LevelTemplate(int number) const;

  engine::Ref<engine::SceneObject> currentLevel;
};

// Editor-set facts about the current level; each level template carries its own.
class LevelMessage : public MonoSingleton<LevelMessage> {
 public:
  LevelType CurrentLevel = LevelType::Type1;
  NpcType AnotherColor = NpcType::None;
};

// Shows its object's direct children only while the current level's variant is its own.
class BindLevel : public engine::Component {
 public:
  LevelType BoundLevel = LevelType::Type1;

 protected:
  void Created() override;

 private:
  void OnLevelRefresh();
};

// Listens to the level refresh and does nothing more; the record itself is written by the
// level controller.
class DataManager : public MonoSingleton<DataManager> {
 protected:
  void Created() override;

 private:
  void OnLevelRefresh() {}
};
