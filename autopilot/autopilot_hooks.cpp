/*
 * Adds the command-line options and the callbacks that create, drive and report on the player
 * model. An option's text is checked by its own callback, and the setup callback parses it again
 * into the component's fields. The input and summary callbacks look the component up through
 * Autopilot::Current() and do nothing when it is null.
 */
#include "autopilot/autopilot_hooks.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "autopilot/autopilot.h"
#include "autopilot/register.h"
#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace autopilot {

namespace {

// The whole text must be a number: "0.3" passes, but "0.3s" fails although out has by then been
// set to 0.3.
bool Seconds(const std::string& v, float& out) {
  const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

std::string CheckSeconds(const std::string& v, float most) {
  float s = 0;
  if (!Seconds(v, s)) return "'" + v + "' is not a number of seconds";
  // The negated form also turns away "nan", which from_chars parses but which fails both
  // comparisons.
  if (!(s >= 0.0f && s <= most)) return "'" + v + "' is not in 0.." + std::to_string(int(most));
  return {};
}

}  // namespace

void AddHooks(engine::AppHooks& hooks) {
  RegisterAutopilotComponents();
  hooks.flags.push_back({"--autopilot", "", nullptr});
  hooks.flags.push_back({"--reaction", "S", [](const std::string& v) {
                           return CheckSeconds(v, Autopilot::kMaxReaction);
                         }});
  hooks.flags.push_back(
      {"--demo-after", "S", [](const std::string& v) { return CheckSeconds(v, 3600.0f); }});
  hooks.setup.push_back([](engine::Engine& e, const engine::AppOptions& opt) {
    engine::SceneObject& o = e.GetScene().CreateObject("Autopilot");
    auto& pilot = o.AddComponent<Autopilot>();
    pilot.Engaged = opt.GameFlag("--autopilot") != nullptr;
    if (const std::string* r = opt.GameFlag("--reaction")) Seconds(*r, pilot.Reaction);
    // The demo is for a person at a window; a script (a replay too: it holds the demo's finger
    // if one played) is the player already.
    pilot.DemoAfter = e.Headless() || !opt.input_file.empty() ? 0.0f : 20.0f;
    // Comes after the default above, so an explicit value wins even in a headless or scripted run.
    if (const std::string* d = opt.GameFlag("--demo-after")) Seconds(*d, pilot.DemoAfter);
  });
  hooks.input.push_back([](engine::Engine& e, engine::InputFrame& frame) {
    if (Autopilot* a = Autopilot::Current()) a->AddInput(e, frame);
  });
  hooks.summary.push_back([](engine::Engine&, nlohmann::json& summary) {
    Autopilot* a = Autopilot::Current();
    // The key is left out when the model was not engaged and has counted no run.
    if (!a || (!a->Engaged && a->Runs() == 0)) return;
    summary["autopilot"] = {{"reaction", a->Reaction},
                            {"runs", a->Runs()},
                            {"wins", a->Wins()},
                            {"deaths", a->Deaths()},
                            {"demo", a->InDemo()}};
  });
}

}  // namespace autopilot
