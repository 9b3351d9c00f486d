#pragma once
// The game's one registration: every module's component types and template rules, and the
// start sequence's hearing of the run events. Programs call it once before they load a
// template (main, the tools, the benchmarks, the tests of the whole game).

namespace game {

void RegisterAll();

}  // namespace game
