#pragma once
// Levels are templates named "LEVEL" + number. The level controller keeps exactly one level
// instance under the level root, replaces it on request (next, reload, skip), wraps to level 1
// when the next number has no template, and tells the game when a level has been placed.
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

// What a level may hold (docs/levels.md): the game refuses to place one beyond, naming it, and
// the checker reports it. The largest shipped level has about 1,100 objects and 130 members.
inline constexpr size_t kMaxLevelObjects = 20000;
inline constexpr size_t kMaxLevelCrowdMembers = 2000;
// The tags the game finds the runner and the finish line by: a level holds one of each.
inline constexpr const char* kRunnerTag = "Player";
inline constexpr const char* kFinishTag = "FinishLine";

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
  void NothingPlaced();
  void WriteLevelToRecord();
  const engine::Template* LevelTemplate(int number) const;
  // Places the level under the level root, or refuses it with an error naming it (beyond the
  // limits, or without its one runner and one finish line): null then, nothing placed.
  engine::SceneObject* Place(const engine::Template& level, engine::SceneObject& root);
  // Place, falling back to level 1 (as for a missing level) when the level is refused.
  engine::SceneObject* PlaceOrFirst(const engine::Template& level, engine::SceneObject& root);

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
