#pragma once
// The platform's side of Files (files_sdl.cpp on the desktop, web/files_web.cpp in the browser).
#include <string>

namespace engine::Files::backend {

// The persistent data folder when none was set (named after the organisation and the app where
// the platform keeps one per app). Throws std::runtime_error when there is none.
std::string DefaultDataDir(const std::string& organisation, const std::string& app);
// A file was written or created: the browser copies the data folder to its persistent storage.
void Written(const std::string& path);

}  // namespace engine::Files::backend
