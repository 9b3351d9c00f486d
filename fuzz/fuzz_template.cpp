// Level and prefab templates: any file is loaded and checked (a dry build with every component
// type of the game registered) without a crash; problems come back as lines naming the file.
// The file is a level in a copy of the shipped assets, so it can place the real prefabs, and
// itself.
#include <filesystem>

#include "engine/assets/template.h"
#include "engine/core/engine.h"
#include "fuzz/fuzz_support.h"
#include "game/register.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::Engine* eng = [] {
    game::RegisterAll();  // every component type a template may name
    const std::string assets = fuzz::ScratchDir() + "/assets";
    fs::copy(std::string(TS_SOURCE_DIR) + "/assets", assets, fs::copy_options::recursive);
    engine::EngineConfig cfg;
    cfg.assets_dir = assets;
    return new engine::Engine(cfg);
  }();
  fuzz::WriteFile(eng->AssetsDir() + "/levels/LEVELFUZZ.json", fuzz::Text(data, size));
  engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(*eng);
  lib.Clear();
  if (const engine::Template* t = lib.Find("LEVELFUZZ")) {
    for (const engine::TemplateProblem& p : lib.Check(*t))
      if (p.what.empty()) fuzz::Finding("a template problem without a text: " + p.Text());
  } else if (lib.LastProblems().empty()) {
    fuzz::Finding("a broken template was refused without saying why");
  }
  return 0;
}
