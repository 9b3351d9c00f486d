// The browser's data folder: /data, which the page mounts on IndexedDB (web/pre.js) and fills
// from it before main runs; every write is copied back, so the record survives a reload.
#include <emscripten/emscripten.h>

#include "engine/platform/files_backend.h"

namespace engine::Files::backend {

// The page has one game: its origin's storage is the app's own.
std::string DefaultDataDir(const std::string&, const std::string&) {
  return "/data/";
}

void Written(const std::string&) {
  EM_ASM({
    if (Module['tsPersist']) Module['tsPersist']();
  });
}

}  // namespace engine::Files::backend
