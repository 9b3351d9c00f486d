// The crowd workload on the engine's own scene objects and components, beside the same workload
// on bare Bullet (a separate program, built outside this tree; see docs/PERFORMANCE.md):
//   a static floor 10 x 1 x 400 (top at y = 0, from z = 0 to 400); N dynamic capsules (radius
//   0.3, height 1.8, mass 1, no damping) in grids of 6 x 5 at a 0.8 pitch, ceil(N / 30) grids
//   spread evenly from z = 20 to 380; a kinematic runner capsule moving +z at 8 units/s and
//   wrapping to z = 0 at 400, with a sphere trigger of radius 1 riding on it (a child object)
//   that knocks every member entering it with an impulse of 5 along
//   normalize(away_xz + (0, 0.3, 1)). Gravity 9.8, 50 Hz steps. The runner meets the floor
//   only, the trigger the crowd only. BM_Crowd/N/freeze: freeze 1 freezes the members'
//   rotation, as the game's crowd prefab does.
//
// Each iteration is one pair of runs: the engine's (in this process) and, when the environment
// names the bare-Bullet program in CROWD_REFERENCE, the reference's (a child process, given
// CROWD_FREEZE), the two going first in turn. Counters: the medians over the pairs of each
// side's median ms per step, of the pair ratios (engine / bare; mean_ratio: the same of each
// run's mean step, which weighs the heavy steps too), and the entry, awake and fallen
// counts (fallen: members whose centre ended below the floor's top); the bare program prints no
// fallen count. Each pair's line on stderr also gives the engine's checksum of the members' final
// positions (x + 3y + 7z summed, as the bare program sums them): a change that must not alter the
// simulation keeps it. CROWD_STEPS sets the steps per run (3000), CROWD_PAIRS the pairs a case (5).
// CROWD_JITTER and CROWD_CONTACT_TEST (below) are for comparing the crowd's behaviour;
// CROWD_OFFSET puts each member's capsule above its object, as the game's are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "bench/alloc_counter.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;
constexpr float kLength = 400.0f, kWidth = 10.0f;
constexpr float kRadius = 0.3f, kHeight = 1.8f, kSpeed = 8.0f, kImpulse = 5.0f;
constexpr float kTriggerRadius = 1.0f, kPitch = 0.8f;
constexpr int kCols = 6, kRows = 5;
constexpr int kFloorLayer = 0, kRunnerLayer = 8, kTriggerLayer = 9;
constexpr int kCrowdLayer = 15;  // the members' layer in this workload

struct Result {
  double median_ms = 0.0;
  double mean_ms = 0.0;
  long entries = 0;
  int awake = 0;
  int fallen = -1;        // -1: not reported
  double checksum = 0.0;  // of the members' final positions, as the bare program sums them
  long steady_allocs = 0;
};

struct Knock : Component {
  long entries = 0;
  void TriggerEntered(Collider& other) override {
    RigidBody* b = other.AttachedBody();
    if (!b || b->IsKinematic()) return;
    ++entries;
    glm::vec3 d = other.Owner().Position() - Owner().Position();
    d.y = 0.0f;
    d = glm::length(d) < 0.001f ? glm::vec3(0, 0, 1) : glm::normalize(d);
    b->AddForce(glm::normalize(d + glm::vec3(0, 0.3f, 1)) * kImpulse, ForceMode::Impulse);
  }
};

int Steps() {
  const char* s = std::getenv("CROWD_STEPS");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 3000;
}

// With CROWD_JITTER, run k of a case moves each member sideways by its own amount under 0.1 mm
// (0: none), so the runs of a case are equivalent runs of a chaotic crowd and their counts show
// its spread.
bool Jitter() {
  const char* s = std::getenv("CROWD_JITTER");
  return s && std::atoi(s) != 0;
}
float Shift(int run, int member) {
  if (run == 0) return 0.0f;
  const uint32_t h = (static_cast<uint32_t>(member) + 1u) * 2654435761u ^
                     static_cast<uint32_t>(run) * 40503u * 2246822519u;
  return 1e-7f * static_cast<float>(static_cast<int>((h >> 8) % 2001u) - 1000);
}

// CROWD_OFFSET=1: each member's object stands at its feet, its capsule centred half its height
// above (the game's crowd members are made so), instead of the object at the capsule's centre.
bool Offset() {
  const char* s = std::getenv("CROWD_OFFSET");
  return s && std::atoi(s) != 0;
}

// CROWD_CONTACT_TEST=bullet: capsules meet the floor through Bullet's general convex test instead
// of the engine's capsule-box test, for comparing the crowd's behaviour under both.
void UseBulletsGeneralTest(PhysicsWorld& world) {
  const char* s = std::getenv("CROWD_CONTACT_TEST");
  if (!s || std::string(s) != "bullet") return;
  auto* d = static_cast<btCollisionDispatcher*>(world.Native().getDispatcher());
  btCollisionConfiguration* config = d->getCollisionConfiguration();
  for (const auto& [a, b] : {std::pair{CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                             std::pair{BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE}})
    d->registerCollisionCreateFunc(a, b, config->getCollisionAlgorithmCreateFunc(a, b));
}

Result RunEngine(int n, bool freeze, int steps, int jitter) {
  Engine engine;
  PhysicsWorld& world = PhysicsWorld::Of(engine);
  UseBulletsGeneralTest(world);
  world.SetGravity({0, -9.8f, 0});
  LayerTable layers;
  for (int l : {kFloorLayer, kRunnerLayer, kTriggerLayer}) layers.Set(l, l, false);
  layers.Set(kFloorLayer, kTriggerLayer, false);
  layers.Set(kRunnerLayer, kCrowdLayer, false);
  layers.Set(kRunnerLayer, kTriggerLayer, false);
  world.SetLayers(layers);

  Scene& s = engine.GetScene();
  SceneObject& floor = s.CreateObject("Floor");
  floor.SetLayer(kFloorLayer);
  floor.SetPosition({0, -0.5f, kLength / 2});
  floor.AddComponent<BoxCollider>().SetSize({kWidth, 1, kLength});
  world.Flush();  // the floor joins first, as in the bare program

  std::vector<RigidBody*> crowd;
  const int per = kCols * kRows, grids = (n + per - 1) / per;
  const float gap = grids > 1 ? (380.0f - 20.0f) / static_cast<float>(grids - 1) : 0.0f;
  for (int i = 0; i < n; ++i) {
    const int g = i / per, k = i % per;
    SceneObject& o = s.CreateObject("Member");
    o.SetLayer(kCrowdLayer);
    o.SetPosition({(static_cast<float>(k % kCols) - (kCols - 1) * 0.5f) * kPitch + Shift(jitter, i),
                   Offset() ? 0.0f : kHeight / 2,
                   20.0f + static_cast<float>(g) * gap + static_cast<float>(k / kCols) * kPitch});
    auto& c = o.AddComponent<CapsuleCollider>();
    c.SetRadius(kRadius);
    c.SetHeight(kHeight);
    if (Offset()) c.SetCenter({0, kHeight / 2, 0});
    auto& b = o.AddComponent<RigidBody>();
    b.SetDamping(0.0f, 0.0f);
    b.SetFreezeRotation(freeze);
    crowd.push_back(&b);
  }
  glm::vec3 pos(0, kHeight / 2 + 0.01f, 0);
  SceneObject& runner = s.CreateObject("Runner");
  runner.SetLayer(kRunnerLayer);
  runner.SetPosition(pos);
  runner.AddComponent<RigidBody>().SetKinematic(true);
  auto& body = runner.AddComponent<CapsuleCollider>();
  body.SetRadius(kRadius);
  body.SetHeight(kHeight);
  SceneObject& sensor = s.CreateObject("Sensor", &runner);
  sensor.SetLayer(kTriggerLayer);
  auto& trigger = sensor.AddComponent<SphereCollider>();
  trigger.SetRadius(kTriggerRadius);
  trigger.SetTrigger(true);
  Knock& knock = sensor.AddComponent<Knock>();
  world.Flush();

  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(steps));
  long before = 0;
  for (int f = 0; f < steps; ++f) {
    if (f == steps / 2) before = bench::g_allocs.load();
    const auto a = std::chrono::steady_clock::now();
    pos.z += kSpeed * kStep;
    if (pos.z > kLength) pos.z = 0.0f;
    runner.SetPosition(pos);
    world.FixedStep(kStep);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  Result r;
  r.steady_allocs = bench::g_allocs.load() - before;
  for (double m : ms) r.mean_ms += m;
  r.mean_ms /= static_cast<double>(ms.size());
  std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
  r.median_ms = ms[ms.size() / 2];
  r.entries = knock.entries;
  r.fallen = 0;
  for (RigidBody* b : crowd) {
    r.awake += b->IsSleeping() ? 0 : 1;
    const glm::vec3 p = b->Owner().Position() + glm::vec3(0, Offset() ? kHeight / 2 : 0.0f, 0);
    r.fallen += p.y < 0.0f ? 1 : 0;
    r.checksum += static_cast<double>(p.x) + 3.0 * p.y + 7.0 * p.z;
  }
  return r;
}

// Runs the bare-Bullet program and reads its line, or returns false.
bool RunReference(const std::string& path, int n, bool freeze, int steps, Result& r) {
  if (path.find('\'') != std::string::npos) return false;
  setenv("CROWD_FREEZE", freeze ? "1" : "0", 1);
  const std::string cmd = "'" + path + "' " + std::to_string(n) + " " + std::to_string(steps);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512] = {};
  bool ok = false;
  while (std::fgets(line, sizeof line, p)) {
    double median = 0, mean = 0;
    long entries = 0;
    int awake = 0;
    const char* m = std::strstr(line, "median_ms=");
    const char* e = std::strstr(line, "entries=");
    const char* w = std::strstr(line, "awake_end=");
    const char* a = std::strstr(line, "ms_per_frame=");
    if (m && e && w && std::sscanf(m, "median_ms=%lf", &median) == 1 &&
        std::sscanf(e, "entries=%ld", &entries) == 1 &&
        std::sscanf(w, "awake_end=%d", &awake) == 1) {
      r.median_ms = median;
      r.mean_ms = a && std::sscanf(a, "ms_per_frame=%lf", &mean) == 1 ? mean : 0.0;
      r.entries = entries;
      r.awake = awake;
      ok = true;
    }
  }
  return pclose(p) == 0 && ok;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

void BM_Crowd(benchmark::State& state) {
  Log::SetConsole(false);
  const int n = static_cast<int>(state.range(0));
  const bool freeze = state.range(1) != 0;
  const int steps = Steps();
  const char* ref = std::getenv("CROWD_REFERENCE");
  std::vector<double> ours, bare, ratio, mean_ratio, entries, awake, fallen, bare_entries,
      bare_awake;
  double allocs = 0;
  bool first_ours = true;
  int run = 0;
  for (auto _ : state) {
    Result e, b;
    bool have_b = false;
    if (!first_ours && ref) have_b = RunReference(ref, n, freeze, steps, b);
    e = RunEngine(n, freeze, steps, Jitter() ? run : 0);
    ++run;
    if (first_ours && ref) have_b = RunReference(ref, n, freeze, steps, b);
    first_ours = !first_ours;
    state.SetIterationTime(e.median_ms / 1000.0);
    ours.push_back(e.median_ms);
    entries.push_back(static_cast<double>(e.entries));
    awake.push_back(e.awake);
    fallen.push_back(e.fallen);
    allocs = std::max(allocs, static_cast<double>(e.steady_allocs));
    std::fprintf(
        stderr, "n=%d freeze=%d engine median_ms=%.4f entries=%ld awake=%d fallen=%d checksum=%.3f",
        n, freeze ? 1 : 0, e.median_ms, e.entries, e.awake, e.fallen, e.checksum);
    if (have_b) {
      bare.push_back(b.median_ms);
      ratio.push_back(e.median_ms / b.median_ms);
      if (b.mean_ms > 0.0) mean_ratio.push_back(e.mean_ms / b.mean_ms);
      bare_entries.push_back(static_cast<double>(b.entries));
      bare_awake.push_back(b.awake);
      std::fprintf(stderr,
                   " | bare median_ms=%.4f entries=%ld awake=%d | ratio %.3f, of means %.3f",
                   b.median_ms, b.entries, b.awake, e.median_ms / b.median_ms,
                   b.mean_ms > 0.0 ? e.mean_ms / b.mean_ms : 0.0);
    } else if (ref) {
      state.SkipWithError("the bare-Bullet program in CROWD_REFERENCE did not run");
    }
    std::fprintf(stderr, "\n");
  }
  state.counters["ms_per_step"] = Median(ours);
  state.counters["entries"] = Median(entries);
  state.counters["awake"] = Median(awake);
  state.counters["fallen"] = Median(fallen);
  state.counters["steady_allocs"] = allocs;
  if (Jitter()) {  // the spread of the equivalent runs
    auto [e0, e1] = std::minmax_element(entries.begin(), entries.end());
    auto [a0, a1] = std::minmax_element(awake.begin(), awake.end());
    auto [f0, f1] = std::minmax_element(fallen.begin(), fallen.end());
    state.counters["entries_min"] = *e0;
    state.counters["entries_max"] = *e1;
    state.counters["awake_min"] = *a0;
    state.counters["awake_max"] = *a1;
    state.counters["fallen_min"] = *f0;
    state.counters["fallen_max"] = *f1;
  }
  if (!bare.empty()) {
    state.counters["bare_ms_per_step"] = Median(bare);
    state.counters["ratio"] = Median(ratio);
    if (!mean_ratio.empty()) state.counters["mean_ratio"] = Median(mean_ratio);
    state.counters["bare_entries"] = Median(bare_entries);
    state.counters["bare_awake"] = Median(bare_awake);
  }
}
int Pairs() {
  const char* s = std::getenv("CROWD_PAIRS");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 5;
}

BENCHMARK(BM_Crowd)
    ->ArgNames({"n", "freeze"})
    ->ArgsProduct({{100, 300, 1000}, {0, 1}})
    ->Iterations(Pairs())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
