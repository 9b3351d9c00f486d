// The runner's colour: names, painting, the start colour.
#include "actors/actor.h"

#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/render/humanoid.h"
#include "engine/render/mesh_renderer.h"
#include "tests/support/test_support.h"

namespace {

TEST(NpcTypeNames, EveryColourRoundTripsAndOthersAreRefused) {
  for (NpcType t : {NpcType::Yellow, NpcType::White, NpcType::Red, NpcType::Blue, NpcType::None}) {
    EXPECT_EQ(NpcTypeFromName(NpcTypeName(t)), t);
    EXPECT_EQ(ParseNpcType(NpcTypeName(t)), t);
  }
  // 9 lies beyond the last index, 4, so the range check has to catch it before the table is read.
  EXPECT_STREQ(NpcTypeName(static_cast<NpcType>(9)), "");
  // The four cases cover wrong case, an empty name, a trailing space and an unknown colour. The
  // empty one matters because "" is also what NpcTypeName returns for an invalid value.
  for (const char* bad : {"red", "", "Red ", "Green"}) {
    EXPECT_FALSE(NpcTypeFromName(bad).has_value()) << bad;
    EXPECT_THROW(ParseNpcType(bad), std::invalid_argument) << bad;
  }
}

class ActorTest : public testing_support::EngineTest {
 protected:
  // InitType can be set after AddComponent because the actor reads it no earlier than the first
  // frame. The body starts with the Red material whatever colour is asked for.
  Actor& MakeRunner(NpcType init) {
    engine::SceneObject& runner = Make("Runner");
    engine::SceneObject& body = Make("Body", &runner);
    body.AddComponent<engine::render::HumanoidBody>().Material = "Red";
    Actor* a = &runner.AddComponent<Actor>();
    a->InitType = init;
    return *a;
  }
};

TEST_F(ActorTest, TakesItsStartColourBeforeTheFirstFrameWithoutRepainting) {
  Actor& a = MakeRunner(NpcType::Blue);
  ASSERT_NE(a.Renderer(), nullptr);
  // The body is Red and the start colour Blue, so a repaint in the first frame would change this
  // list.
  const auto before = a.Renderer()->Materials();
  EXPECT_EQ(a.Type, NpcType::None);
  Frames(1);
  EXPECT_EQ(a.Type, NpcType::Blue);
  EXPECT_EQ(a.Renderer()->Materials(), before);
}

TEST_F(ActorTest, PaintsAOneElementListAndAMissingMaterialIsAnEmptyEntry) {
  Actor& a = MakeRunner(NpcType::Red);
  Frames(1);
  a.Type = NpcType::Blue;
  a.ChangeToColor();
  ASSERT_EQ(a.Renderer()->Materials().size(), 1u);
  ASSERT_TRUE(a.Renderer()->Materials()[0]);
  EXPECT_EQ(a.Renderer()->Materials()[0], engine::render::LoadMaterial("Blue"));
  a.ChangeToInitColor();
  EXPECT_EQ(a.Type, NpcType::Red);
  EXPECT_EQ(a.Renderer()->Materials()[0], engine::render::LoadMaterial("Red"));
  // 7 is outside the range 0 to 4. The list must still hold one element, an empty one, rather than
  // shrink or keep the Red material painted before.
  a.Type = static_cast<NpcType>(7);  // no such material
  a.ChangeToColor();
  ASSERT_EQ(a.Renderer()->Materials().size(), 1u);
  EXPECT_FALSE(a.Renderer()->Materials()[0]);
}

}  // namespace
