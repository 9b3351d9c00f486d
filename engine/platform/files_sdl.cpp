// The desktop's data folder: SDL's pref path. On Linux it is worked out here, the same way SDL
// does (so that finding the data folder does not open SDL and the libraries it brings, which a
// headless run otherwise never needs); elsewhere SDL gives it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/platform/files_backend.h"

#if defined(__linux__) && !defined(__ANDROID__)
#include <sys/stat.h>
#else
#include <SDL.h>
#endif

namespace engine::Files::backend {

#if defined(__linux__) && !defined(__ANDROID__)

// $XDG_DATA_HOME/<organisation>/<app>/, else $HOME/.local/share/<organisation>/<app>/ (without an
// organisation, <app>/ straight under it); every missing folder is made, for this user only.
std::string DefaultDataDir(const std::string& organisation, const std::string& app) {
  std::string dir;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg) {
    dir = xdg;
  } else if (home && *home) {
    dir = std::string(home) + "/.local/share";
  } else {
    throw std::runtime_error(
        "no persistent data folder (set HOME or XDG_DATA_HOME, or pass --data-dir): neither "
        "XDG_DATA_HOME nor HOME environment is set");
  }
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (!organisation.empty()) dir += "/" + organisation;
  dir += "/" + app + "/";
  for (size_t i = 1; i < dir.size(); ++i) {
    if (dir[i] != '/') continue;
    const std::string folder = dir.substr(0, i);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error(folder + ": cannot create the data folder: " + std::strerror(errno));
  }
  return dir;
}

#else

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

#endif

void Written(const std::string&) {}

}  // namespace engine::Files::backend
