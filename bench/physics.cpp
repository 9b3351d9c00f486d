// The crowd scene of a level: a floor, 300 capsules standing in three 10 x 10 grids on the crowd
// layer, and a kinematic runner capsule with a trigger running back and forth through them at
// 8 units per second, knocking every member it enters. 3,000 fixed steps (one minute of play).
//
// BM_CrowdEngine steps the engine's physics world (sync, step, write-back, contact diff and
// dispatch), counting heap allocations per step in the second half of the run; BM_CrowdEngineFast
// is the same with the runner at 40 units per second, so that its moves are swept;
// BM_CrowdBareBullet steps the same world with nothing but Bullet's stepSimulation, moving the
// runner's motion state and finding its entries in the manifolds by hand.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"

using namespace engine;

namespace {

constexpr int kSteps = 3000;
constexpr float kStep = 0.02f;
constexpr float kSpeed = 8.0f;
constexpr int kStandingLayer = 15;  // the standing capsules' layer

// The runner's z at a step: back and forth over the crowd.
float RunnerZ(int step, float speed = kSpeed) {
  const float span = 45.0f;
  float d = std::fmod(speed * kStep * static_cast<float>(step), 2.0f * span);
  return -5.0f + (d < span ? d : 2.0f * span - d);
}

struct Knock : Component {
  void TriggerEntered(Collider& other) override {
    if (!other.Owner().CompareTag("NPC_PM")) return;
    if (RigidBody* b = other.AttachedBody()) {
      glm::vec3 away = other.Owner().Position() - Owner().Position();
      away.y = 0.0f;
      b->AddForce(glm::normalize(away + glm::vec3(0, 0.01f, 0)) * 3.0f + glm::vec3(0, 4, 0),
                  ForceMode::Impulse);
    }
  }
};

struct CrowdScene {
  Engine engine;
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  SceneObject* runner = nullptr;
  std::vector<SceneObject*> crowd;

  CrowdScene() {
    Scene& s = engine.GetScene();
    SceneObject& floor = s.CreateObject("Floor");
    floor.SetPosition({0, -0.5f, 20});
    floor.AddComponent<BoxCollider>().SetSize({60, 1, 120});
    for (int g = 0; g < 3; ++g)
      for (int i = 0; i < 100; ++i) {
        SceneObject& o = s.CreateObject("Npc");
        o.SetTag("NPC_PM");
        o.SetLayer(kStandingLayer);
        o.SetPosition({(i % 10) * 0.9f - 4.05f, 0.9f, 5.0f + g * 12.0f + (i / 10) * 0.9f});
        o.AddComponent<RigidBody>();
        auto& c = o.AddComponent<CapsuleCollider>();
        c.SetRadius(0.3f);
        c.SetHeight(1.8f);
        crowd.push_back(&o);
      }
    runner = &s.CreateObject("Runner");
    runner->SetTag("Player");
    runner->SetPosition({0, 0.9f, RunnerZ(0)});
    runner->AddComponent<RigidBody>().SetKinematic(true);
    auto& body = runner->AddComponent<CapsuleCollider>();
    body.SetRadius(0.3f);
    body.SetHeight(1.8f);
    runner->AddComponent<SphereCollider>().SetTrigger(true);  // radius 0.5 around the chest
    runner->AddComponent<Knock>();
    world.Flush();
  }
};

void CrowdEngine(benchmark::State& state, float speed) {
  Log::SetConsole(false);
  double step_s = 0, bullet_s = 0;
  uint64_t steps = 0;
  long allocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CrowdScene scene;
    scene.world.SetTiming(true);
    state.ResumeTiming();
    long before = 0;
    for (int i = 0; i < kSteps; ++i) {
      if (i == kSteps / 2) before = bench::g_allocs.load();  // the second half: steady state
      scene.runner->SetPosition({0, 0.9f, RunnerZ(i, speed)});
      scene.world.FixedStep(kStep);
    }
    allocs += bench::g_allocs.load() - before;
    state.PauseTiming();
    step_s += scene.world.GetTiming().step_seconds;
    bullet_s += scene.world.GetTiming().bullet_seconds;
    steps += scene.world.GetTiming().steps;
    state.ResumeTiming();
  }
  state.counters["ms_per_step"] = 1000.0 * step_s / static_cast<double>(steps);
  state.counters["bullet_ms_per_step"] = 1000.0 * bullet_s / static_cast<double>(steps);
  state.counters["wrapper_share"] = (step_s - bullet_s) / step_s;
  state.counters["steady_allocs_per_step"] =
      static_cast<double>(allocs) / static_cast<double>(steps / 2);
}

void BM_CrowdEngine(benchmark::State& state) {
  CrowdEngine(state, kSpeed);
}
BENCHMARK(BM_CrowdEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CrowdEngineFast(benchmark::State& state) {
  CrowdEngine(state, 40.0f);
}
BENCHMARK(BM_CrowdEngineFast)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CrowdBareBullet(benchmark::State& state) {
  Log::SetConsole(false);
  double bullet_s = 0;
  uint64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CrowdScene scene;
    btDiscreteDynamicsWorld& w = scene.world.Native();
    btRigidBody* runner = scene.world.Native().getCollisionObjectArray().size() > 0
                              ? scene.runner->GetComponent<RigidBody>()->Native()
                              : nullptr;
    btCollisionObject* trigger = nullptr;
    for (int i = 0; i < w.getNumCollisionObjects(); ++i) {
      btCollisionObject* co = w.getCollisionObjectArray()[i];
      if (co->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) trigger = co;
    }
    std::vector<const btCollisionObject*> before, now;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) {
      const btTransform pose(btQuaternion::getIdentity(), btVector3(0, 0.9f, RunnerZ(i)));
      runner->setWorldTransform(pose);  // the engine gives bodies no motion state
      trigger->setWorldTransform(pose);
      w.stepSimulation(kStep, 0, kStep);
      now.clear();
      btDispatcher* d = w.getDispatcher();
      for (int m = 0; m < d->getNumManifolds(); ++m) {
        btPersistentManifold* pm = d->getManifoldByIndexInternal(m);
        const btCollisionObject* other = pm->getBody0() == trigger   ? pm->getBody1()
                                         : pm->getBody1() == trigger ? pm->getBody0()
                                                                     : nullptr;
        if (!other || other->isStaticObject()) continue;
        bool touching = false;
        for (int p = 0; p < pm->getNumContacts(); ++p)
          touching = touching || pm->getContactPoint(p).getDistance() < 0;
        if (!touching) continue;
        now.push_back(other);
        bool seen = false;
        for (auto* k : before) seen = seen || k == other;
        if (seen) continue;  // knocked when it entered
        btRigidBody* b = const_cast<btRigidBody*>(btRigidBody::upcast(other));
        btVector3 away = b->getWorldTransform().getOrigin() - pose.getOrigin();
        away.setY(0.01f);
        b->activate(true);
        b->applyCentralImpulse(away.normalized() * 3.0f + btVector3(0, 4, 0));
      }
      std::swap(before, now);
    }
    bullet_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    steps += kSteps;
  }
  state.counters["ms_per_step"] = 1000.0 * bullet_s / static_cast<double>(steps);
}
BENCHMARK(BM_CrowdBareBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
