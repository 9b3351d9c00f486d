// Trails, particles and the overlay queue: their behaviour over frames, without GL.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/render/overlay.h"
#include "engine/render/particles.h"
#include "engine/render/trail.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::render;

namespace {

class EffectsTest : public testing_support::EngineTest {};

TEST_F(EffectsTest, TrailLaysPointsByDistanceOnlyWhileEmittingAndFadesAfter) {
  SceneObject& runner = Make("Runner");
  auto& trail = runner.AddComponent<MotionTrail>();
  trail.MinVertexDistance = 0.5f;
  trail.Time = 0.3f;
  trail.Offset = glm::vec3(0.0f);
  Frames(1);
  ASSERT_EQ(trail.Points().size(), 1u);
  runner.SetPosition({0, 0, 0.3f});  // closer than the minimum distance: no new point
  Frames(1);
  EXPECT_EQ(trail.Points().size(), 1u);
  runner.SetPosition({0, 0, 0.6f});
  Frames(1);
  EXPECT_EQ(trail.Points().size(), 2u);
  EXPECT_EQ(trail.Points().back().position, glm::vec3(0, 0, 0.6f));
  EXPECT_EQ(trail.Head(), glm::vec3(0, 0, 0.6f));

  trail.SetEmitting(false);
  runner.SetPosition({0, 0, 5.0f});
  Frames(1);
  EXPECT_EQ(trail.Points().size(), 2u) << "switching off lays nothing but keeps the ribbon";
  Frames(30);  // half a second: longer than a point lives
  EXPECT_TRUE(trail.Points().empty());
}

TEST_F(EffectsTest, ParticlesPlayAndStopWithTheirChildren) {
  SceneObject& root = Make("Confetti");
  SceneObject& child = Make("Sparkles", &root);
  auto& a = root.AddComponent<ParticleSystem>();
  auto& b = child.AddComponent<ParticleSystem>();
  for (ParticleSystem* p : {&a, &b}) {
    p->Rate = 0.0f;
    p->Bursts = {{0.0f, 50}};
    p->Lifetime = {1.0f, 1.0f};
    p->Looping = false;
    p->Duration = 5.0f;
  }
  EXPECT_FALSE(a.IsPlaying());
  a.Play();
  EXPECT_TRUE(b.IsEmitting()) << "children play too";
  Frames(1);
  EXPECT_EQ(a.ParticleCount(), 50u);
  EXPECT_EQ(b.ParticleCount(), 50u);

  // Stop emitting: live particles finish their lives, nothing is cleared at once.
  a.Stop();
  EXPECT_FALSE(b.IsEmitting());
  EXPECT_TRUE(a.IsPlaying());
  Frames(1);
  EXPECT_EQ(a.ParticleCount(), 50u);
  Frames(70);
  EXPECT_EQ(a.ParticleCount(), 0u);
  EXPECT_FALSE(b.IsPlaying());

  // Stopping what is not running is harmless; stopping with clear empties at once.
  a.Stop();
  a.Play(false);
  EXPECT_FALSE(b.IsEmitting()) << "without children only this system plays";
  Frames(1);
  a.Stop(true, ParticleSystem::StopBehaviour::StopEmittingAndClear);
  EXPECT_EQ(a.ParticleCount(), 0u);
}

TEST_F(EffectsTest, ALoopingSystemFiresItsBurstsInEveryCycle) {
  auto& p = Make("Sparks").AddComponent<ParticleSystem>();
  p.Rate = 0.0f;
  p.Duration = 0.5f;
  p.Bursts = {{0.0f, 10}, {0.2f, 5}};
  p.Lifetime = {10.0f, 10.0f};
  p.Play();
  Frames(66);  // 1.1 s: the cycles starting at 0, 0.5 and 1.0 s
  EXPECT_EQ(p.ParticleCount(), 3u * 10u + 2u * 5u);
}

TEST_F(EffectsTest, ParticleRateAndCapHold) {
  auto& p = Make("Puff").AddComponent<ParticleSystem>();
  p.Rate = 60.0f;
  p.Lifetime = {10.0f, 10.0f};
  p.MaxParticles = 100;
  p.Play();
  Frames(60);  // one second at 60 a second
  EXPECT_NEAR(static_cast<double>(p.ParticleCount()), 60.0, 1.0);
  Frames(120);
  EXPECT_EQ(p.ParticleCount(), 100u);
}

TEST_F(EffectsTest, OverlayQueuesInOrderAndDropsStaleFrames) {
  Overlay::ClearQueue();
  const uint8_t grey[4] = {200, 200, 200, 255};
  const auto tex = Overlay::CreateTexture(1, 1, Overlay::Format::RGBA8, grey);
  EXPECT_NE(tex, Overlay::kWhite);
  EXPECT_EQ(Overlay::TextureSize(tex), glm::ivec2(1, 1));
  const OverlayVertex v{{10, 10}, {0, 0}, {1, 1, 1, 1}};
  const OverlayVertex tri[4] = {v, v, v, v};  // one triangle and a stray vertex
  Overlay::Draw(Overlay::kWhite, tri);
  Overlay::Draw(Overlay::kWhite, std::span(tri, 3));
  Overlay::Draw(tex, std::span(tri, 3));
  Overlay::Draw(12345, std::span(tri, 3));  // unknown: drawn white
  ASSERT_EQ(Overlay::Batches().size(), 3u);
  EXPECT_EQ(Overlay::Batches()[0].count, 6u) << "consecutive draws of one texture merge";
  EXPECT_EQ(Overlay::Batches()[1].texture, tex);
  EXPECT_EQ(Overlay::Batches()[2].texture, Overlay::kWhite);
  EXPECT_EQ(Overlay::Vertices().size(), 12u);

  Frames(1);  // a headless frame never presents: the next submission starts afresh
  Overlay::Draw(tex, std::span(tri, 3));
  EXPECT_EQ(Overlay::Batches().size(), 1u);
  Overlay::DestroyTexture(tex);
  EXPECT_EQ(Overlay::TextureSize(tex), glm::ivec2(0, 0));
  EXPECT_FALSE(Overlay::UpdateTexture(tex, grey));
  EXPECT_EQ(Overlay::CreateTexture(0, 4, Overlay::Format::R8, nullptr), Overlay::kWhite);
  Overlay::ClearQueue();
}

}  // namespace
