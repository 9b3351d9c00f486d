// Checks every template in an assets folder and reports all problems at once:
//   check_templates [ASSETS_DIR]
// Exit code 0 when every template is sound, 1 when any has a problem, 2 for a usage error.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/assets/template.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "game/register.h"

int main(int argc, char** argv) {
  game::RegisterAll();  // every component type and template rule of the game
  if (argc > 2 || (argc == 2 && std::string(argv[1]).rfind("-", 0) == 0)) {
    std::fprintf(stderr, "usage: check_templates [ASSETS_DIR]\n");
    return 2;
  }
  engine::EngineConfig cfg;
  cfg.headless = true;
  if (argc == 2) cfg.assets_dir = argv[1];
  engine::Log::SetConsole(false);
  engine::Engine eng(cfg);
  if (!std::filesystem::is_directory(eng.AssetsDir())) {
    std::fprintf(stderr, "check_templates: %s: no such folder\n", eng.AssetsDir().c_str());
    return 2;
  }
  engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(eng);
  size_t files = 0, bad_files = 0, problems = 0;
  for (const auto& [name, path] : lib.Catalogue()) {
    ++files;
    std::vector<engine::TemplateProblem> found;
    if (const engine::Template* t = lib.LoadFile(path))
      found = lib.Check(*t);
    else
      found = lib.LastProblems();
    if (found.empty()) continue;
    ++bad_files;
    problems += found.size();
    for (const auto& p : found) std::printf("%s\n", p.Text().c_str());
  }
  if (files == 0) {
    std::printf("%s: no templates (no .json files under scenes/, levels/ or prefabs/)\n",
                eng.AssetsDir().c_str());
    ++problems;
  }
  std::printf("%zu template%s checked, %zu problem%s in %zu file%s\n", files, files == 1 ? "" : "s",
              problems, problems == 1 ? "" : "s", bad_files, bad_files == 1 ? "" : "s");
  return problems ? 1 : 0;
}
