// Checker rules about a level as a whole (tools/check-templates): one runner that can play (a
// sane size, on the track, a colour), one finish line, and no more crowd members and objects
// than a level may hold (objects beyond the limit are counted before anything is built). The
// game refuses to place a level beyond the limits or without its runner and finish line; the
// checker says so before anyone plays it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "actors/register.h"
#include "engine/assets/template.h"
#include "engine/core/scene_object.h"
#include "levelflow/level_controller.h"
#include "levelflow/level_message.h"

namespace {

// A runner smaller or larger than this passes through or over everything.
constexpr float kMinRunnerScale = 0.1f;
constexpr float kMaxRunnerScale = 10.0f;
// On the track: 6 m wide, its top at y = 0; a level is a few hundred metres long.
constexpr float kTrackHalfWidth = 3.0f;
constexpr float kMaxRunnerHeight = 1.0f;
constexpr float kMaxRunnerDistance = 10000.0f;

void Tagged(const engine::SceneObject& o, const char* tag,
            std::vector<const engine::SceneObject*>& out) {
  std::vector<const engine::SceneObject*> todo{&o};
  while (!todo.empty()) {
    const engine::SceneObject* x = todo.back();
    todo.pop_back();
    if (x->CompareTag(tag)) out.push_back(x);
    for (size_t i = x->ChildCount(); i-- > 0;) todo.push_back(x->Child(i));
  }
}

std::string Text(const glm::vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

void CheckRunner(const engine::SceneObject& runner, std::vector<engine::RuleFinding>& out) {
  const glm::vec3 s = runner.LossyScale();
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(s[i]) >= kMinRunnerScale && std::fabs(s[i]) <= kMaxRunnerScale)) {
      out.push_back({&runner, "the runner's scale " + Text(s) + " is not between 0.1 and 10"});
      break;
    }
  const glm::vec3 p = runner.Position();
  if (!(std::fabs(p.x) <= kTrackHalfWidth && std::fabs(p.y) <= kMaxRunnerHeight &&
        std::fabs(p.z) <= kMaxRunnerDistance))
    out.push_back({&runner, "the runner stands at " + Text(p) + ", off the track (x within 3, " +
                                "y within 1, z within 10000)"});
  const Actor* actor = runner.GetComponent<Actor>();
  if (!actor) {
    out.push_back({&runner, "the runner has no Actor: it has no colour"});
  } else if (std::string(NpcTypeName(actor->InitType)).empty()) {
    out.push_back({&runner, "the runner's Actor.InitType " +
                                std::to_string(static_cast<int>(actor->InitType)) +
                                " is not a colour (Yellow 0, White 1, Red 2, Blue 3, None 4)"});
  }
}

void CheckLevel(const engine::SceneObject& root, std::vector<engine::RuleFinding>& out) {
  // A level is the tree that carries the level's message; prefabs are checked on their own.
  std::vector<LevelMessage*> messages;
  root.GetComponentsInChildren(messages, true);
  if (messages.empty()) return;

  std::vector<const engine::SceneObject*> runners, finishes;
  Tagged(root, kRunnerTag, runners);
  Tagged(root, kFinishTag, finishes);
  if (runners.size() != 1)
    out.push_back({nullptr, std::to_string(runners.size()) + " runners (objects tagged \"" +
                                kRunnerTag + "\"): a level has exactly one"});
  for (const engine::SceneObject* r : runners) CheckRunner(*r, out);
  if (finishes.size() != 1)
    out.push_back({nullptr, std::to_string(finishes.size()) + " finish lines (objects tagged \"" +
                                kFinishTag + "\"): a level has exactly one"});

  std::vector<Actor_Npc_Ragdoll*> members;
  root.GetComponentsInChildren(members, true);
  if (members.size() > kMaxLevelCrowdMembers)
    out.push_back({nullptr, std::to_string(members.size()) +
                                " crowd members: a level holds at most " +
                                std::to_string(kMaxLevelCrowdMembers)});
}

}  // namespace

void AddLevelRules() {
  engine::TemplateLibrary::AddRule("level", CheckLevel);
  // A template of more objects than a level may hold is not even built by the checker.
  engine::TemplateLibrary::SetCheckLimit(kMaxLevelObjects);
}
