// The --input script parser: any text parses or is refused naming the line; a parsed script
// plays through without trouble.
#include <algorithm>
#include <cmath>

#include "engine/platform/input.h"
#include "fuzz/fuzz_support.h"

namespace {
bool Resolve(std::string_view name, glm::vec2& centre) {
  if (name.size() % 2) return false;  // some names are shown, some are not
  centre = {10.0f, 20.0f};
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::InputScript script;
  try {
    script = engine::InputScript::Parse(fuzz::Text(data, size), "fuzz.input");
  } catch (const std::exception& e) {
    fuzz::Rejected(e);
    return 0;
  }
  for (const engine::ScriptEvent& e : script.events)
    if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y))
      fuzz::Finding("a script position that is not a finite number");
  if (!std::is_sorted(script.events.begin(), script.events.end(),
                      [](const auto& a, const auto& b) { return a.frame < b.frame; }))
    fuzz::Finding("script events out of frame order");
  // Play the frames the events name (a sparse walk: frames can be far apart).
  engine::ScriptPlayer::SetClickResolver(&Resolve);
  engine::ScriptPlayer player(script);
  engine::InputFrame frame;
  long last = -1;
  for (const engine::ScriptEvent& e : script.events) {
    for (long f : {e.frame, e.frame + 1}) {
      if (f <= last) continue;
      last = f;
      frame.Clear();
      try {
        player.Fill(f, frame);
      } catch (const std::exception& ex) {
        fuzz::Rejected(ex);  // a click on a name that is not shown
      }
    }
  }
  return 0;
}
