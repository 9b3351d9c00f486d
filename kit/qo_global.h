#pragma once
// The global host object "[QoGlobal]" and the base of the kit services that live on it.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/type_name.h"

// Base of the kit services hosted on the global object. Every instance of a subclass enters
// GlobalBases when it is created; entries are never removed (a destroyed one goes absent).
class GlobalBase : public engine::Component {
 public:
  static inline std::vector<engine::Ref<GlobalBase>> GlobalBases;

 protected:
  void Created() override;
};

class QoGlobal : public engine::Component {
 public:
  // The host: found in the scene, or created on a new object "[QoGlobal]". Never null.
  static QoGlobal* Instance();

  // Adds a T component to the host's object once per host (by T's type name).
  template <typename T>
  void AddGlobal() {
    const std::string& key = engine::BareTypeName<T>();
    for (const std::string& k : GlobalList)
      if (k == key) return;
    Owner().AddComponent<T>();
    GlobalList.push_back(key);
  }

  const std::vector<std::string>& Globals() const { return GlobalList; }

 private:
  static inline engine::Ref<QoGlobal> instance;
  std::vector<std::string> GlobalList;
};
