// A look at the renderer: a stretch of track with gates, props, a runner of each colour, a
// trail, confetti and the radial blur; or, with --crowd N, N humanoids in a block.
//   render_showcase [--crowd N] [--blur] [app options: --frames, --screenshot, --screen ...]
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/humanoid.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/procedural.h"
#include "engine/render/trail.h"
#include "engine/render/window.h"

using namespace engine;
using namespace engine::render;

namespace {

// Builds one of two demo scenes and hands it to the app's loop. main() takes out its own two
// flags, stores them in these globals and registers Setup as a hook before RunApp, so the values
// are fixed by the time Setup reads them. Setup places the camera, the sun and either the crowd or
// the track; after that only the components it attached move things, Stride turning bones and Run
// carrying the runner along.
int g_crowd = 0;
bool g_blur = false;

// The mesh string serves twice, as the object's name and as the key for GetMesh. Yaw is in degrees
// about the vertical axis.
SceneObject& Prop(Scene& s, const char* mesh, std::vector<MaterialPtr> mats, glm::vec3 pos,
                  float yaw = 0.0f) {
  SceneObject& o = s.CreateObject(mesh);
  o.SetPosition(pos);
  o.SetEulerAngles({0, yaw, 0});
  auto& r = o.AddComponent<MeshRenderer>();
  r.SetMesh(GetMesh(mesh));
  r.SetMaterials(std::move(mats));
  return o;
}

// The ground around the track, as the levels have it (a plane half a metre below the top).
void Ground(Scene& s, glm::vec3 pos, glm::vec3 scale) {
  SceneObject& g = Prop(s, "Plane", {LoadMaterial("Ground")}, pos);
  g.SetLocalScale(scale);
  // Prop has just added the MeshRenderer, so this lookup finds one.
  g.GetComponent<MeshRenderer>()->cast_shadows = false;
}

// Swings arms and legs so the skinning shows.
class Stride : public Component {
 public:
  float phase = 0.0f;
  // Must be filled from BuildHumanoid before the first Frame(), which dereferences the bones
  // unchecked.
  Humanoid body;

 protected:
  void Frame() override {
    // The phase is in radians and advances 9 per second of clock time, so a full stride takes 2π /
    // 9, about 0.7 s, whatever the frame rate.
    phase += GetScene().GetEngine().GetClock().DeltaTime() * 9.0f;
    const float s = std::sin(phase) * 35.0f;
    using namespace rig;
    body.bones[UpperLegL]->SetLocalEulerAngles({s, 0, 0});
    body.bones[UpperLegR]->SetLocalEulerAngles({-s, 0, 0});
    // A knee bends further only while its own thigh angle is negative, and keeps 10 degrees
    // otherwise. At s = -35 the left knee is at 35 * 1.2 + 10 = 52 degrees and the right one at
    // 10.
    body.bones[LowerLegL]->SetLocalEulerAngles({std::max(0.0f, -s) * 1.2f + 10.0f, 0, 0});
    body.bones[LowerLegR]->SetLocalEulerAngles({std::max(0.0f, s) * 1.2f + 10.0f, 0, 0});
    // Each arm swings against the leg on its own side, at nine tenths of its angle.
    body.bones[UpperArmL]->SetLocalEulerAngles({-s * 0.9f, 0, -8.0f});
    body.bones[UpperArmR]->SetLocalEulerAngles({s * 0.9f, 0, 8.0f});
    body.bones[LowerArmL]->SetLocalEulerAngles({-35.0f, 0, 0});
    body.bones[LowerArmR]->SetLocalEulerAngles({-35.0f, 0, 0});
    body.bones[Spine]->SetLocalEulerAngles({6.0f, std::sin(phase) * 6.0f, 0});
  }
};

void Setup(Engine& e, const AppOptions&) {
  Scene& s = e.GetScene();
  SceneObject& cam_obj = s.CreateObject("Main Camera");
  cam_obj.SetTag("MainCamera");
  auto& cam = cam_obj.AddComponent<Camera>();
  cam.SetFieldOfView(60.0f);
  SceneObject& sun = s.CreateObject("Sun");
  sun.SetEulerAngles({50.0f, -30.0f, 0.0f});
  sun.AddComponent<DirectionalLight>();

  const char* colours[] = {"Yellow", "White", "Red", "Blue", "None"};
  // A count of zero or less falls through to the track scene.
  if (g_crowd > 0) {
    cam_obj.SetPosition({0, 9.0f, -9.0f});
    cam_obj.FaceTowards({0, 0, 10.0f});
    Prop(s, "Track(60,16)", {LoadMaterial("Props"), LoadMaterial("Props")}, {0, 0, -6});
    Ground(s, {0, -0.6f, 10.0f}, {16.0f, 1.0f, 30.0f});
    const int cols = 15;
    for (int i = 0; i < g_crowd; ++i) {
      SceneObject& npc = s.CreateObject("NPC_" + std::to_string(i));
      // Rows of 15 centred on x = 0, 0.9 apart both ways. For i = 16: column 1, row 1, so x = (1 -
      // 7) * 0.9 = -5.4 and z = 0.9.
      npc.SetPosition({(static_cast<float>(i % cols) - (cols - 1) * 0.5f) * 0.9f, 0,
                       static_cast<float>(i / cols) * 0.9f});
      npc.SetEulerAngles({0, 180.0f, 0});
      auto& st = npc.AddComponent<Stride>();
      // Modulo 4 leaves out the last entry, "None"; the track scene's modulo 5 uses it too.
      st.body = BuildHumanoid(npc, LoadMaterial(colours[i % 4]));
      // A different starting phase keeps neighbours from stepping in unison.
      st.phase = static_cast<float>(i) * 0.7f;
    }
    return;
  }

  cam_obj.SetPosition({0, 5.2f, -6.5f});
  cam_obj.FaceTowards({0, 0.6f, 7.0f});
  Ground(s, {0, -0.6f, 30.0f}, {16.0f, 1.0f, 30.0f});
  Prop(s, "Track", {LoadMaterial("Props"), LoadMaterial("Props")}, {0, 0, -10});
  Prop(s, "GateFrame(2.6)", {LoadMaterial("Props"), LoadMaterial("GateBlue")}, {-1.45f, 0, 14});
  Prop(s, "GateFrame(2.6)", {LoadMaterial("Props"), LoadMaterial("GateWhite")}, {1.45f, 0, 14});
  Prop(s, "Blade", {LoadMaterial("Metal")}, {-1.6f, 0, 9.0f}, 90.0f);
  Prop(s, "Spike", {LoadMaterial("Props")}, {1.8f, 0, 6.5f});
  Prop(s, "Column", {LoadMaterial("Props")}, {-4.2f, 0, 11.0f});
  Prop(s, "Lamp", {LoadMaterial("Props")}, {3.6f, 0, 9.0f}, 180.0f);
  Prop(s, "FinishArch", {LoadMaterial("Props")}, {0, 0, 30.0f});
  Prop(s, "Carrier", {LoadMaterial("Props")}, {0, 0, 24.0f});

  // The runner (red, with a trail) and a crowd of each colour.
  SceneObject& runner = s.CreateObject("Runner");
  runner.SetPosition({0.2f, 0, 0.5f});
  auto& rs = runner.AddComponent<Stride>();
  rs.body = BuildHumanoid(runner, LoadMaterial("Red"));
  auto& trail = runner.AddComponent<MotionTrail>();
  trail.Colour = {1.0f, 0.55f, 0.6f, 0.7f};
  trail.StartWidth = 0.6f;
  // Longer than the 0.35 s default, so more of the weaving path stays visible behind the runner.
  trail.Time = 0.9f;
  class Run : public Component {
   protected:
    void Frame() override {
      // The position comes from the absolute time rather than from added steps, so it replaces the
      // one set in Setup at the first Frame(). The runner weaves 1.4 to either side while moving
      // forward one unit per second.
      const double t = GetScene().GetEngine().GetClock().Time();
      Owner().SetPosition(
          {static_cast<float>(std::sin(t * 3.0) * 1.4), 0.0f, 0.5f + static_cast<float>(t) * 1.0f});
    }
  };
  runner.AddComponent<Run>();
  for (int i = 0; i < 16; ++i) {
    SceneObject& npc = s.CreateObject("NPC");
    const float x = -2.2f + static_cast<float>(i % 4) * 1.45f;
    // Integer division gives the row, and odd columns stand 0.3 further back. For i = 5: 5 + 1.2 +
    // 0.3 = 6.5, placed at z = 12.5 once the 6 below is added.
    const float z = 5.0f + static_cast<float>(i / 4) * 1.2f + (i % 2) * 0.3f;
    npc.SetPosition({x, 0, z + 6.0f});
    // Spreads the headings repeatably, without a random source: i * 37 % 40 lies in 0..39, so the
    // yaw lies in 160..199. For i = 5, 185 % 40 = 25 gives 185.
    npc.SetEulerAngles({0, 180.0f + static_cast<float>(i * 37 % 40) - 20.0f, 0});
    auto& st = npc.AddComponent<Stride>();
    st.body = BuildHumanoid(npc, LoadMaterial(colours[i % 5]));
    st.phase = static_cast<float>(i);
  }
  SceneObject& confetti = s.CreateObject("Confetti");
  confetti.SetPosition({0, 0.5f, 8.0f});
  auto& ps = confetti.AddComponent<ParticleSystem>();
  ParticleSystem::MakeConfetti(ps);
  ps.Play();
  // Reached only in the track scene, since the crowd branch has returned by now.
  if (g_blur) cam.post_material = LoadMaterial("RadialBlur");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    // Takes the next argument as the count, and atoi turns text that is no number into 0, which
    // means the track. A trailing --crowd without a value goes on to RunApp like any other option.
    if (!std::strcmp(argv[i], "--crowd") && i + 1 < argc)
      g_crowd = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--blur"))
      g_blur = true;
    else
      args.push_back(argv[i]);
  }
  Hooks().program = "render_showcase";
  Hooks().make_window = MakeWindow;
  Hooks().setup.push_back(Setup);
  return RunApp(static_cast<int>(args.size()), args.data());
}
