#pragma once
// The SDL window (also registered as the app's window factory). Tests and tools that run their
// own loop make one here; null when no window or GL 3.3 context can be made.
#include <memory>

#include "engine/app/app.h"

namespace engine::render {
std::unique_ptr<AppWindow> MakeWindow(Engine& engine, const AppOptions& opt);
}
