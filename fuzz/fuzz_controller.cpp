// Animation state machines: any document builds a controller or is refused naming the entry.
// The clips are the shipped ones, so the states can name real clips.
#include <nlohmann/json.hpp>

#include "engine/anim/controller.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const engine::anim::ClipSet clips = [] {
    engine::anim::ClipSet c;
    engine::anim::LoadClipFile(std::string(TS_SOURCE_DIR) + "/assets/anim/humanoid.clips.json", c);
    return c;
  }();
  const std::string path = fuzz::ScratchDir() + "/fuzz.controller.json";
  fuzz::WriteFile(path, fuzz::Text(data, size));
  try {
    const nlohmann::json doc = engine::anim::ReadJsonFile(path);
    auto c = engine::anim::ParseController(doc, path, clips, "Fuzz");
    if (!c || c->states.empty()) fuzz::Finding("a controller without states was accepted");
    if (c->default_state < 0 || c->default_state >= static_cast<int>(c->states.size()))
      fuzz::Finding("the default state is out of range");
    for (const engine::anim::Transition& t : c->transitions) {
      if (t.to < 0 || t.to >= static_cast<int>(c->states.size()))
        fuzz::Finding("a transition leads nowhere");
      for (const engine::anim::Condition& k : t.conditions)
        if (k.param < 0 || k.param >= static_cast<int>(c->parameters.size()))
          fuzz::Finding("a condition names no parameter");
    }
  } catch (const std::exception& e) {
    fuzz::Rejected(e);
  }
  return 0;
}
