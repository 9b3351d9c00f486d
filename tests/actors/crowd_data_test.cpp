// The shipped levels' crowd and set-piece data, and the checker rules that guard it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "actors/column.h"
#include "actors/npc_group_trigger.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/layers.h"
#include "tests/actors/crowd_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::SceneObject;

// The crowd layer's number and name are the game's; the shipped layer table agrees with them.
TEST(CrowdRules, TheShippedLayerTableNamesTheCrowdLayer) {
  const auto t =
      engine::LayerTable::Load(std::string(TS_SOURCE_DIR) + "/assets/physics_layers.json");
  EXPECT_EQ(t.Name(game::kCrowdLayer), game::kCrowdLayerName);
  EXPECT_EQ(t.Find(game::kCrowdLayerName), game::kCrowdLayer);
}

// The checker (tools/check-templates) reports a member whose body and Type disagree, and anything
// but crowd bodies on the crowd layer; it names the file and the object.
TEST(CrowdRules, TheCheckerReportsEveryMemberWhoseColoursDisagree) {
  char tmpl[] = "/tmp/ts_crowd_rules_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  fs::create_directories(dir + "/prefabs");
  fs::create_directories(dir + "/levels");
  fs::copy_file(std::string(TS_SOURCE_DIR) + "/assets/prefabs/CrowdMember.json",
                dir + "/prefabs/CrowdMember.json");
  std::ofstream(dir + "/levels/LEVEL1.json") << R"({"name": "LEVEL1", "children": [
    {"name": "Crowd_0", "children": [
      {"template": "CrowdMember", "name": "NPC_0", "overrides": {"Body": {"components": {
        "HumanoidBody": {"Material": "Red"}, "Actor_Npc_Ragdoll": {"Type": 2}}}}},
      {"template": "CrowdMember", "name": "NPC_1", "overrides": {"Body": {"components": {
        "HumanoidBody": {"Material": "Red"}, "Actor_Npc_Ragdoll": {"Type": 3}}}}},
      {"template": "CrowdMember", "name": "NPC_2", "overrides": {"Body": {"components": {
        "HumanoidBody": {"Material": "None"}}}}},
      {"template": "CrowdMember", "name": "NPC_3", "overrides": {
        "Body": {"components": {"HumanoidBody": {"Material": "Blue"}, "Actor_Npc_Ragdoll": {"Type": 3}}},
        "PM": {"components": {"ActiveRagdoll": {"BodyLayer": 15}}}}},
      {"name": "Stray", "layer": 15, "components": {"SphereCollider": {}}}]}]})";
  engine::Log::SetConsole(false);
  {
    engine::EngineConfig cfg;
    cfg.assets_dir = dir;
    engine::Engine eng(cfg);
    auto& lib = engine::TemplateLibrary::Of(eng);
    EXPECT_TRUE(lib.Check(*lib.Find("CrowdMember")).empty());
    std::vector<std::string> texts;
    for (const auto& p : lib.Check(*lib.Find("LEVEL1"))) texts.push_back(p.Text());
    EXPECT_EQ(
        texts,
        (std::vector<std::string>{
            R"(levels/LEVEL1.json: object "LEVEL1/Crowd_0/NPC_1/Body": Actor_Npc_Ragdoll.Type is Blue (3) but the body is painted "Red")",
            R"(levels/LEVEL1.json: object "LEVEL1/Crowd_0/NPC_2/Body": Actor_Npc_Ragdoll.Type is White (1) but the body is painted "None")",
            R"(levels/LEVEL1.json: object "LEVEL1/Crowd_0/Stray": SphereCollider on the crowd layer (15) without Actor_Npc_Ragdoll: the recolouring wave finds it and passes it over)",
            R"(levels/LEVEL1.json: object "LEVEL1/Crowd_0/NPC_3/PM": ActiveRagdoll puts its bodies on the crowd layer (15), where the recolouring wave finds them without Actor_Npc_Ragdoll: give it another BodyLayer)"}));
  }
  engine::Log::SetConsole(true);
  fs::remove_all(dir);
}

class ShippedLevels : public crowd_testing::CrowdStage, public ::testing::WithParamInterface<int> {
 protected:
  SceneObject& Level() {
    SceneObject& root = Make("LevelRoot");
    return Place("LEVEL" + std::to_string(GetParam()), {0, 0, 0}, &root);
  }
};

// Gates carry their colour after an eight-character prefix, which is what the runner reads.
TEST_P(ShippedLevels, GatesNameTheirColourAfterTheirPrefix) {
  SceneObject& level = Level();
  int gates = 0;
  for (SceneObject* o : level.Find("Obstacles")->Children()) {
    if (!o->CompareTag("EFDoor")) continue;
    ++gates;
    ASSERT_GT(o->Name().size(), 8u) << o->Name();
    EXPECT_TRUE(NpcTypeFromName(o->Name().substr(8))) << o->Name();
  }
  EXPECT_GE(gates, 1);  // the first level teaches one gate
}

// Every group wakes from a trigger ahead of its first row and spreads its wave from points among
// its members; every member is on the crowd layer with its ragdoll off it. A knocked member's
// limbs meet the track, the blades and the standing crowd, and fly through the waking boxes,
// which only wake for the runner.
TEST_P(ShippedLevels, CrowdGroupsHaveTheirTriggerAndWaveCentres) {
  SceneObject& level = Level();
  const auto layers =
      engine::LayerTable::Load(std::string(TS_SOURCE_DIR) + "/assets/physics_layers.json");
  int groups = 0;
  for (SceneObject* g : level.Children()) {
    if (g->Name().rfind("Crowd_", 0) != 0) continue;
    ++groups;
    auto* trigger = g->GetComponent<NPCGroupTrigger>();
    ASSERT_TRUE(trigger) << g->Name();
    auto* box = g->GetComponent<engine::BoxCollider>();
    ASSERT_TRUE(box && box->IsTrigger()) << g->Name();
    EXPECT_LT(box->Center().z - box->Size().z / 2, -5.0f) << g->Name() << " wakes too late";
    EXPECT_GE(box->Size().x, 6.0f) << g->Name();
    ASSERT_FALSE(trigger->VariationsPos.empty()) << g->Name();
    // Fair waves: the tell lasts longer than a reaction, and nothing changes within a second of
    // the runner.
    EXPECT_GE(trigger->WarnTime, 0.4f) << g->Name();
    EXPECT_GE(trigger->MinWarning, 1.0f) << g->Name();
    std::vector<Actor_Npc_Ragdoll*> members;
    g->GetComponentsInChildren(members, true);
    EXPECT_GE(members.size(), 10u);
    for (const auto& p : trigger->VariationsPos) {
      ASSERT_TRUE(p) << g->Name();
      float nearest = 1e9f;
      for (auto* m : members) {
        glm::vec3 d = m->Owner().Position() - p->Position();
        d.y = 0;
        nearest = std::min(nearest, glm::length(d));
      }
      EXPECT_LT(nearest, 0.5f) << g->Name() << "/" << p->Name() << " reaches nobody";
    }
    for (auto* m : members) {
      EXPECT_EQ(m->Owner().Layer(), game::kCrowdLayer);
      ASSERT_TRUE(m->_NPC_PM);
      const int limbs = m->_NPC_PM->BodyLayer;
      EXPECT_NE(limbs, game::kCrowdLayer);
      EXPECT_FALSE(layers.Collide(limbs, g->Layer())) << g->Name();
      for (const char* meets : {"Default", "Blades", "Crowd"})
        EXPECT_TRUE(layers.Collide(limbs, layers.Find(meets))) << meets;
    }
  }
  EXPECT_GE(groups, 2);
}

// Every colour a member can be painted in stands out from the track's tiles as drawn (the
// track's material times the tiles' own colours): a CIE 1976 colour difference of 20 or more.
TEST_P(ShippedLevels, EveryCrowdColourStandsOutFromTheTrack) {
  auto lab = [](glm::vec3 c) {
    auto lin = [](float u) {
      return u <= 0.04045f ? u / 12.92f : std::pow((u + 0.055f) / 1.055f, 2.4f);
    };
    const glm::vec3 l(lin(c.r), lin(c.g), lin(c.b));
    const glm::vec3 xyz(glm::dot(l, {0.4124f, 0.3576f, 0.1805f}) / 0.95047f,
                        glm::dot(l, {0.2126f, 0.7152f, 0.0722f}),
                        glm::dot(l, {0.0193f, 0.1192f, 0.9505f}) / 1.08883f);
    auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
    return glm::vec3(116 * f(xyz.y) - 16, 500 * (f(xyz.x) - f(xyz.y)), 200 * (f(xyz.y) - f(xyz.z)));
  };
  SceneObject& level = Level();
  SceneObject* track = level.Find("Track");
  ASSERT_TRUE(track);
  auto* r = track->GetComponent<engine::render::MeshRenderer>();
  ASSERT_TRUE(r && r->GetMesh() && r->GetMaterial());
  const glm::vec3 tint(r->GetMaterial()->Colour());
  std::vector<glm::vec3> tiles;  // the colours of the faces looking up, drawn in that material
  const engine::render::Mesh& mesh = *r->GetMesh();
  const engine::render::Submesh top =
      mesh.submeshes.empty()
          ? engine::render::Submesh{0, static_cast<uint32_t>(mesh.indices.size())}
          : mesh.submeshes[0];
  for (uint32_t i = top.first; i < top.first + top.count; ++i) {
    const engine::render::Vertex& v = mesh.vertices[mesh.indices[i]];
    if (v.normal.y < 0.9f || v.position.y < -0.01f) continue;
    const glm::vec3 c = tint * glm::vec3(v.colour) / 255.0f;
    if (std::find(tiles.begin(), tiles.end(), c) == tiles.end()) tiles.push_back(c);
  }
  ASSERT_FALSE(tiles.empty());
  for (NpcType t : {NpcType::Yellow, NpcType::White, NpcType::Red, NpcType::Blue, NpcType::None}) {
    const auto m = engine::render::LoadMaterial(NpcTypeName(t));
    ASSERT_TRUE(m) << NpcTypeName(t);
    for (const glm::vec3& tile : tiles)
      EXPECT_GE(glm::length(lab(glm::vec3(m->Colour())) - lab(tile)), 20.0f)
          << NpcTypeName(t) << " on a tile of " << tile.r << ", " << tile.g << ", " << tile.b;
  }
}

// Pieces fall across the track, and the ground under them holds them.
TEST_P(ShippedLevels, SetPiecesFallAcrossTheTrackOntoTheGround) {
  SceneObject& level = Level();
  ASSERT_TRUE(level.Find("Ground")->GetComponent<engine::BoxCollider>());
  std::vector<SceneObject*> pieces;
  for (SceneObject* o : level.Find("SetPieces")->Children()) {
    const bool right = o->Position().x > 0;
    if (auto* c = o->GetComponent<Column>()) {
      EXPECT_EQ(c->IsLeft, right) << o->Name();
      c->BeginFallDown();
    } else if (auto* l = o->GetComponent<Lamp>()) {
      EXPECT_EQ(l->IsLeft, right) << o->Name();
      ToppleSetPiece(*o, l->TargetRotate, l->IsLeft);
    } else {
      ADD_FAILURE() << o->Name() << " is neither a column nor a lamp";
    }
    pieces.push_back(o);
  }
  Seconds(2.0);
  for (SceneObject* o : pieces) {
    // The top of the piece points over the track.
    const float inward = o->Position().x < 0 ? 1.0f : -1.0f;
    EXPECT_GT(o->Up().x * inward, 0.9f) << o->Name();
  }
  Seconds(4.0);
  for (SceneObject* o : pieces) EXPECT_GT(o->Position().y, -1.5f) << o->Name();
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevels, ::testing::Range(1, 11));

}  // namespace
