// Vibration: headless runs open no device, a machine without one stays still, and neither
// complains; every rumble asked for is counted.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/platform/haptics.h"
#include "engine/platform/log.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
namespace haptics = engine::haptics;

class HapticsTest : public ::testing::Test {
 protected:
  HapticsTest() { engine::Log::SetConsole(false); }
  ~HapticsTest() override {
    haptics::Close();
    engine::Log::SetConsole(true);
  }
};

TEST_F(HapticsTest, HeadlessRunsOpenNothingButCountRumbles) {
  engine::Engine eng;  // headless
  LogCapture log;
  const int before = haptics::RumbleCount();
  EXPECT_FALSE(haptics::Ensure());
  EXPECT_FALSE(haptics::Rumble(0.5f, 100));
  EXPECT_FALSE(haptics::IsOpen());
  haptics::Stop();
  EXPECT_EQ(haptics::RumbleCount(), before + 1);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(HapticsTest, AWindowedRunWithoutADeviceStaysStillWithoutComplaint) {
  engine::EngineConfig cfg;
  cfg.headless = false;
  engine::Engine eng(cfg);
  LogCapture log;
  const bool open = haptics::Ensure();
  EXPECT_EQ(haptics::Ensure(), open) << "looked for once";
  // Nothing to feel, whatever the machine has.
  for (float s : {0.0f, -1.0f, std::nanf("")}) EXPECT_FALSE(haptics::Rumble(s, 100)) << s;
  EXPECT_FALSE(haptics::Rumble(1.0f, 0));
  if (!open) {
    EXPECT_FALSE(haptics::Rumble(1.0f, 50));
  }
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
  haptics::Close();
  EXPECT_FALSE(haptics::IsOpen());
}

}  // namespace
