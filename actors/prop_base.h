#pragma once
// Props that can be consumed. Nothing in the game consumes one yet: a collectable's caller
// calls BeEat() when it wants the prop gone.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine::render {
class ParticleSystem;
}

class PropBase : public engine::Component {
 public:
  virtual void BeEat() = 0;
};

// Bursts into particles when consumed. The burst (EF) must sit outside the prop's own tree:
// switching the prop off would take a child burst down with it.
class Prop_TT : public PropBase {
 public:
  void BeEat() override;

 private:
  friend struct Prop_TTFields;
  engine::Ref<engine::render::ParticleSystem> EF;
};
