#pragma once
// An object pool: a fixed stock of copies of one scene object, switched on when handed out and
// off when taken back, instead of being created and destroyed. Each copy carries a unit
// component of type T (derived from GOPoolUnit) that hears when it is made, handed out and
// taken back. Units are reused in the order they became idle.
#include <deque>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"

class GOPoolUnit : public engine::Component {
 public:
  virtual void OnInit();      // switches its object off
  virtual void OnRecovery();  // switches its object off
  virtual void OnPop();       // switches its object on
};

// The kit's example unit: a bullet pushed forward when handed out and stopped when taken back.
class Bullet_GOPOOL : public GOPoolUnit {
 public:
  void OnInit() override;
  void OnPop() override;       // adds a force of (0, 0, 10), for one physics step
  void OnRecovery() override;  // velocity back to zero
  void TriggerEntered(engine::Collider& other) override;
};

// Makes the copy of `original` under `parent` that a pool stocks: a full clone
// (engine::CloneObject: the tree and every registered component with its field values, references
// inside the tree pointing into the copy).
engine::SceneObject* CopySceneObject(engine::SceneObject& original, engine::SceneObject* parent);

namespace gopool_detail {
// Adds a T to the copy when the copier could not (an unregistered unit type).
template <typename T>
T* UnitOf(engine::SceneObject& copy) {
  if (T* t = copy.GetComponent<T>()) return t;
  return &copy.AddComponent<T>();
}
}  // namespace gopool_detail

template <typename T>
class GOPool {
  static_assert(std::is_base_of_v<GOPoolUnit, T>, "pool units derive from GOPoolUnit");

 public:
  std::deque<engine::Ref<T>> IdlePool;      // ready to hand out, objects off
  std::vector<engine::Ref<T>> InvalidPool;  // handed out, in hand-out order

  GOPool(engine::SceneObject* _OriginalGO, int _Count, engine::SceneObject* _Parent,
         bool _DefaltGOUnit = false) {
    if (!_OriginalGO) {
      engine::Log::Error("The Original GO must inherit from [GOPoolUnit]");
      return;
    }
    if (!_OriginalGO->GetComponent<T>()) {
      if (!_DefaltGOUnit) {
        engine::Log::Error("The Original GO must inherit from [GOPoolUnit]");
        return;
      }
      _OriginalGO->AddComponent<T>();
    }
    OriginalGO = engine::Ref<engine::SceneObject>(_OriginalGO);
    ParentTS = engine::Ref<engine::SceneObject>(_Parent);
    had_original_ = true;
    IncreaseCapacity(_Count);
  }

  void IncreaseCapacity(int _Count) {
    for (int i = 0; i < _Count; ++i) {
      if (!OriginalGO) {
        if (had_original_) engine::Log::Error("GOPool: the original object has been destroyed");
        return;
      }
      engine::SceneObject* copy = CopySceneObject(*OriginalGO, ParentTS.Get());
      if (!copy) return;
      T* unit = gopool_detail::UnitOf<T>(*copy);
      IdlePool.emplace_back(unit);
      unit->OnInit();
    }
  }

  // An idle unit, now handed out; null (and an error) when none is idle.
  T* Pop() {
    while (!IdlePool.empty() && !IdlePool.front()) IdlePool.pop_front();  // destroyed elsewhere
    if (IdlePool.empty()) {
      engine::Log::Error("Idle queue empty!");
      return nullptr;
    }
    T* unit = IdlePool.front().Get();
    IdlePool.pop_front();
    InvalidPool.emplace_back(unit);
    unit->OnPop();
    return unit;
  }

  void Recovery(T* _RecoveryGO) {
    auto it = InvalidPool.begin();
    for (; it != InvalidPool.end(); ++it)
      if (_RecoveryGO && it->Raw() == _RecoveryGO && *it) break;
    if (it == InvalidPool.end()) {
      engine::Log::Error("The SceneObject you are recoverying is not contained in InvalidPool");
      return;
    }
    InvalidPool.erase(it);
    IdlePool.emplace_back(_RecoveryGO);
    if (T* t = _RecoveryGO->Owner().template GetComponent<T>()) t->OnRecovery();
  }

  [[noreturn]] void RecoveryAll() {
    throw std::logic_error("GOPool.RecoveryAll: the method or operation is not implemented");
  }

 private:
  engine::Ref<engine::SceneObject> OriginalGO;
  engine::Ref<engine::SceneObject> ParentTS;
  bool had_original_ = false;
};
