// The desktop's data folder: SDL's pref path (it honours XDG_DATA_HOME and creates the folder).
#include <SDL.h>

#include <stdexcept>

#include "engine/platform/files_backend.h"

namespace engine::Files::backend {

std::string DefaultDataDir(const std::string& organisation, const std::string& app) {
  char* p = SDL_GetPrefPath(organisation.c_str(), app.c_str());
  if (!p)
    throw std::runtime_error(std::string("no persistent data folder (set HOME or XDG_DATA_HOME, or "
                                         "pass --data-dir): ") +
                             SDL_GetError());
  std::string dir = p;
  SDL_free(p);
  return dir;
}

void Written(const std::string&) {}

}  // namespace engine::Files::backend
