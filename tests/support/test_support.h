#pragma once
// Shared test fixture: a fresh headless engine per test, and a frame helper.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace testing_support {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() { engine::Log::SetConsole(false); }
  ~EngineTest() override { engine::Log::SetConsole(true); }
  engine::Engine eng;
  engine::Scene& scene() { return eng.GetScene(); }
  engine::SceneObject& Make(const std::string& name, engine::SceneObject* parent = nullptr) {
    return eng.GetScene().CreateObject(name, parent);
  }
  // Runs n frames of dt seconds with no input (or the given input on the first).
  void Frames(int n, double dt = 1.0 / 60.0, const engine::InputFrame& first = {}) {
    for (int i = 0; i < n; ++i) eng.RunFrame(dt, i == 0 ? first : engine::InputFrame{});
  }
};

}  // namespace testing_support
