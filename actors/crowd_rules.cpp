// Checker rules about crowds (tools/check-templates): a member's colour is written twice, as its
// body's material and as its Type, and the recolouring wave expects nothing but crowd bodies on
// the crowd layer.
#include <string>
#include <vector>

#include "actors/actor_npc.h"
#include "actors/actor_npc_ragdoll.h"
#include "actors/register.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/assets/template.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/humanoid.h"
#include "levelflow/layers.h"

namespace {

// Compares names, not colours: the body's material must carry the very name that NpcTypeName gives
// for the member's Type. A member with no HumanoidBody on its own object is passed over, since
// there is nothing to compare.
template <typename Member>
void CheckColours(const engine::SceneObject& root, std::vector<engine::RuleFinding>& out) {
  std::vector<Member*> members;
  root.GetComponentsInChildren(members, true);
  for (Member* m : members) {
    const auto* body = m->Owner().template GetComponent<engine::render::HumanoidBody>();
    if (!body || body->Material == NpcTypeName(m->Type)) continue;
    // A Type outside the colours has an empty name, so the finding says "not a colour" and the
    // number after it is what identifies the bad value.
    const std::string type = NpcTypeName(m->Type);
    out.push_back({&m->Owner(), std::string(m->TypeName()) + ".Type is " +
                                    (type.empty() ? "not a colour" : type) + " (" +
                                    std::to_string(static_cast<int>(m->Type)) +
                                    ") but the body is painted \"" + body->Material + "\""});
  }
}

// Works in two passes: first the colliders found in the tree, then the layer that an ActiveRagdoll
// will give its bodies, worked out from its settings. The messages spell the layer out as 15, so
// they must change together with kCrowdLayer.
void CheckCrowdLayer(const engine::SceneObject& root, std::vector<engine::RuleFinding>& out) {
  std::vector<engine::Collider*> colliders;
  root.GetComponentsInChildren(colliders, true);
  for (engine::Collider* c : colliders)
    if (c->Owner().Layer() == game::kCrowdLayer && !c->Owner().GetComponent<Actor_Npc_Ragdoll>())
      out.push_back({&c->Owner(), std::string(c->TypeName()) +
                                      " on the crowd layer (15) without Actor_Npc_Ragdoll: the "
                                      "recolouring wave finds it and passes it over"});
  std::vector<engine::ActiveRagdoll*> ragdolls;
  root.GetComponentsInChildren(ragdolls, true);
  for (engine::ActiveRagdoll* r : ragdolls) {
    // A negative BodyLayer stands for the ragdoll object's own layer: -1 on an object on layer 15
    // gives 15 and is reported, while 0 on the same object gives 0 and passes.
    const int layer = r->BodyLayer < 0 ? r->Owner().Layer() : r->BodyLayer;
    if (layer == game::kCrowdLayer)
      out.push_back({&r->Owner(),
                     "ActiveRagdoll puts its bodies on the crowd layer (15), where the "
                     "recolouring wave finds them without Actor_Npc_Ragdoll: give it another "
                     "BodyLayer"});
  }
}

}  // namespace

void AddCrowdRules() {
  engine::TemplateLibrary::AddRule("crowd member colour",
                                   [](const engine::SceneObject& root, auto& out) {
                                     CheckColours<Actor_Npc_Ragdoll>(root, out);
                                     CheckColours<Actor_Npc>(root, out);
                                   });
  engine::TemplateLibrary::AddRule("crowd layer", CheckCrowdLayer);
}
