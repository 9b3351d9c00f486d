// Whole runs through gates, blades and crowds: small levels written over a copy of the game's
// assets (the runner, the camera rig, the start girl and a short track, plus the pieces under
// test) and the shipped LEVEL1. A gate recolours the runner; a blade in its path kills it and
// the same blade beside the path does not; a crowd of its colour is knocked over, one member of
// another colour kills it; after a death the game slows to 0.3, the fail panel brings it back to
// 1 and its button reloads the level; "=" during the death places the next level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using e2e::Slurp;

// A crowd member of `colour` (Yellow 0, White 1, Red 2, Blue 3, None 4), painted alike.
json Member(const std::string& name, double x, double z, int colour) {
  static const char* names[] = {"Yellow", "White", "Red", "Blue", "None"};
  return {{"template", "CrowdMember"},
          {"name", name},
          {"position", {x, 0, z}},
          {"overrides",
           {{"Body",
             {{"components",
               {{"HumanoidBody", {{"Material", names[colour]}}},
                {"Actor_Npc_Ragdoll", {{"Type", colour}}}}}}}}}};
}

// A group at z with its trigger reaching 4 m toward the runner; no recolouring wave.
json Group(double z, const json& members) {
  return {{"name", "Crowd"},
          {"position", {0, 0, z}},
          {"components",
           {{"NPCGroupTrigger", {{"VariationsPos", json::array()}, {"DeffuseCount", 0}}},
            {"BoxCollider", {{"IsTrigger", true}, {"Size", {6, 3, 6}}, {"Center", {0, 1.5, -2}}}}}},
          {"children", members}};
}

json Saw(double x, double z) {
  return {{"template", "DamageProp"}, {"name", "Saw"}, {"position", {x, 0, z}}};
}

class DeathE2E : public ::testing::Test {
 protected:
  fs::path dir, assets;
  std::string log;
  void SetUp() override {
    dir = e2e::TestDir("death_e2e");
    assets = dir / "assets";
  }
  void TearDown() override { fs::remove_all(dir); }

  // The game's assets with LEVEL1 (and LEVEL2, a copy of it) made of `pieces`.
  void Levels(const json& pieces, int another_colour = 4) {
    fs::copy(fs::path(TS_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    for (const char* n : {"LEVEL1", "LEVEL2"}) {
      json level = LevelJson(n, another_colour);
      level["children"].back()["children"] = pieces;
      std::ofstream(assets / "levels" / (std::string(n) + ".json")) << level.dump(1);
    }
    fs::remove(assets / "levels/LEVEL3.json");
  }
  static json LevelJson(const std::string& name, int another_colour) {
    std::ostringstream s;
    s << R"({"name": ")" << name << R"(", "children": [
    {"name": "LevelMessage", "components": {"LevelMessage": {"CurrentLevel": 0, "AnotherColor": )"
      << another_colour << R"(}}},
    {"template": "Runner", "components": {"Move_NoHeadBack": {"BackLine": "../CameraRig/Main Camera/BackLine"}}},
    {"name": "Finish", "tag": "FinishLine", "position": [0, 0, 1000]},
    {"template": "CameraRig", "overrides": {"Main Camera": {"components": {"CameraMove":
      {"GO_SBPos": "../../Intro/GO_SBPos", "LookAtSB": "../../Intro/LookAtSB"}}}}},
    {"name": "Intro", "children": [
      {"name": "StartGirl", "position": [-5, -0.6, 14], "rotation": [0, 215, 0],
       "components": {"HumanoidBody": {"Material": "Girl"}, "Animator": {"Controller": "girl"}, "StartGirl": {}}},
      {"name": "GO_SBPos", "position": [-8.5, 1.2, 9]},
      {"name": "LookAtSB", "position": [-5, 0.6, 14]}]},
    {"template": "Track", "position": [0, 0, -14]},
    {"name": "Ground", "position": [0, -0.6, 60], "components": {"BoxCollider": {"Size": [160, 1, 300], "Center": [0, -0.5, 0]}}},
    {"name": "Pieces", "children": []}]})";
    return json::parse(s.str());
  }

  // Runs the game headless at 60 fps; the summary line (null json when there is none).
  json Run(int frames, const std::string& script, bool own_levels = true) {
    const e2e::GameRun r =
        e2e::PlayGame(dir, "--frames " + std::to_string(frames) + e2e::InputArgs(dir, script) +
                               (own_levels ? " --assets " + assets.string() : std::string()));
    EXPECT_EQ(r.code, 0) << r.out;
    log = r.log;
    return r.summary;
  }
  // Error lines of the log other than the crowd's diagnostics ("1" on a collapse, "21" on a
  // core contact), and how many of each of those there were.
  struct Errors {
    int other = 0, collapses = 0, cores = 0;
    std::string lines;
  };
  Errors ErrorLines() const {
    Errors e;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ERROR ", 0) != 0) continue;
      const std::string text = line.substr(6);
      if (text == "1")
        ++e.collapses;
      else if (text == "21")
        ++e.cores;
      else {
        ++e.other;
        e.lines += line + "\n";
      }
    }
    return e;
  }
  static constexpr const char* kTap = "10 click TapToStart\n";
  // The run begins in frame 179 at (0, 0, 0) and the runner covers 12 m a second.
  static int FrameAt(double z) { return 179 + static_cast<int>(z / 12.0 * 60.0); }
};

TEST_F(DeathE2E, AFullWidthGateTurnsTheRunnerBlue) {
  Levels(json::array(
      {{{"template", "ColourGate"},
        {"name", "ColGate_Blue"},
        {"position", {0, 0, 15}},
        {"components",
         {{"MeshRenderer", {{"Mesh", "GateFrame(5.6)"}, {"Materials", {"Props", "GateBlue"}}}},
          {"BoxCollider", {{"Size", {5.6, 3.0, 0.3}}}}}}}}));
  json before = Run(FrameAt(13), kTap);
  EXPECT_EQ(before["runner"]["colour"], "Red");
  json s = Run(FrameAt(20), kTap);
  EXPECT_EQ(s["game_state"], "Normal");
  EXPECT_EQ(s["runner"]["colour"], "Blue");
  EXPECT_EQ(s["runner"]["status"], "Run");
  EXPECT_EQ(s["errors"], 0) << log;
}

TEST_F(DeathE2E, ABladeInThePathKillsAndTheSameBladeBesideItDoesNot) {
  Levels(json::array({Saw(0, 20)}));
  json dead = Run(FrameAt(25), kTap);
  EXPECT_EQ(dead["game_state"], "Fail");
  EXPECT_EQ(dead["runner"]["status"], "Dead");
  EXPECT_LT(dead["runner"]["position"][2].get<double>(), 20.0);
  EXPECT_NEAR(dead["time_scale"].get<double>(), 0.3, 1e-6);
  EXPECT_EQ(dead["visible"], (json{"LevelNumberCUR", "ProgressBar"}));
  EXPECT_EQ(dead["errors"], 0) << log;

  fs::remove_all(assets);
  Levels(json::array({Saw(2.3, 20)}));
  json alive = Run(FrameAt(25), kTap);
  EXPECT_EQ(alive["game_state"], "Normal");
  EXPECT_EQ(alive["runner"]["status"], "Run");
  EXPECT_GT(alive["runner"]["position"][2].get<double>(), 24.0);
  EXPECT_EQ(alive["errors"], 0) << log;
}

// Five members of the runner's colour in its path fly and collapse ("1" each) while it runs on;
// the same group with one blue member in the middle kills it.
TEST_F(DeathE2E, ACrowdOfTheRunnersColourIsKnockedOverAndOneOtherColourKills) {
  const json red =
      // Left and right of the runner's line by turns, 2 m apart: each flies off ahead and to
      // its side, past the next one.
      json::array({Member("A", -0.35, 0, 2), Member("B", 0.35, 2, 2), Member("C", -0.35, 4, 2),
                   Member("D", 0.35, 6, 2), Member("E", -0.35, 8, 2)});
  Levels(json::array({Group(20, red)}));
  // The hit animation ends in the collapse 1.15 s after the knock.
  json s = Run(FrameAt(45), kTap);
  EXPECT_EQ(s["game_state"], "Normal");
  EXPECT_EQ(s["runner"]["status"], "Run");
  EXPECT_GT(s["runner"]["position"][2].get<double>(), 44.0);
  const Errors e = ErrorLines();
  EXPECT_EQ(e.other, 0) << e.lines;
  // Knocked members fly until their hit animation ends in the collapse ("1" each); those left
  // behind are switched off by the back wall.
  json mid = Run(FrameAt(26), kTap);
  EXPECT_EQ(mid["runner"]["status"], "Run");
  EXPECT_GE(mid["crowd"]["knocked"].get<int>() + mid["crowd"]["collapsed"].get<int>(), 4)
      << mid["crowd"];

  json mixed = red;
  mixed[2] = Member("C", -0.35, 4, 3);
  fs::remove_all(assets);
  Levels(json::array({Group(20, mixed)}));
  json d = Run(FrameAt(30), kTap);
  EXPECT_EQ(d["game_state"], "Fail");
  EXPECT_EQ(d["runner"]["status"], "Dead");
  EXPECT_EQ(ErrorLines().other, 0) << ErrorLines().lines;
  // The fail panel names the colour that killed.
  json panel = Run(FrameAt(24) + 260, kTap);
  EXPECT_NE(std::find(panel["visible"].begin(), panel["visible"].end(), "FailUI"),
            panel["visible"].end())
      << panel.dump();
  EXPECT_NE(log.find("INFO FailUI: A blue one! Touch only your colour\n"), std::string::npos)
      << log;
}

// The death plays at 0.3; the fail panel comes about 3.1 s later at normal speed, and its button
// reloads the same level.
TEST_F(DeathE2E, AfterADeathTheFailPanelRestoresTimeAndItsButtonReloadsTheLevel) {
  Levels(json::array({Saw(0, 20)}));
  const int death = FrameAt(19.6);
  json slow = Run(death + 120, kTap);
  EXPECT_NEAR(slow["time_scale"].get<double>(), 0.3, 1e-6);
  EXPECT_EQ(slow["game_state"], "Fail");
  json panel = Run(death + 240, kTap);
  EXPECT_EQ(panel["time_scale"], 1.0);
  EXPECT_EQ(panel["visible"], (json{"LevelNumberCUR", "ProgressBar", "FailUI", "FailCloseBtn"}));
  EXPECT_NE(log.find("INFO FailUI: A saw blade got you!\n"), std::string::npos) << log;
  const int click = death + 300;
  json again = Run(click + 30, std::string(kTap) + std::to_string(click) + " click FailCloseBtn\n");
  EXPECT_EQ(again["game_state"], "BeforeStart");
  EXPECT_EQ(again["level"], 1);
  EXPECT_EQ(again["runner"]["status"], "Idle");
  EXPECT_EQ(again["runner"]["position"], (json{0.0, 0.0, 0.0}));
  EXPECT_EQ(again["time_scale"], 1.0);
  EXPECT_EQ(again["errors"], 0) << log;
}

// "=" within the death's 5 s countdown, before and after the slow motion began: the next level
// stands, at normal speed, and nothing of the old rig or runner acts on it.
TEST_F(DeathE2E, TheNextLevelDuringTheDeathCountdownIsPlacedCleanly) {
  Levels(json::array({Saw(0, 20)}));
  const int death = FrameAt(19.6);
  for (int after : {3, 60, 200}) {
    const int key = death + after;
    // Long enough for a fail panel asked for before the key to have come.
    json s = Run(key + 240, std::string(kTap) + std::to_string(key) + " key =\n");
    EXPECT_EQ(s["level"], 2) << after;
    EXPECT_EQ(s["game_state"], "BeforeStart") << after;
    EXPECT_EQ(s["time_scale"], 1.0) << after;
    EXPECT_EQ(s["runner"]["status"], "Idle") << after;
    EXPECT_EQ(s["camera"]["position"], (json{0.0, 6.2, -6.0})) << after;
    EXPECT_EQ(s["visible"], (json{"TapToStart", "LevelNumberCUR", "ProgressBar", "SettingsBtn"}))
        << after;
    EXPECT_EQ(s["errors"], 0) << after << log;
    // And the next run on it goes as the first did.
    json r =
        Run(key + 130 + FrameAt(25) - 10, std::string(kTap) + std::to_string(key) + " key =\n" +
                                              std::to_string(key + 130) + " click TapToStart\n");
    EXPECT_EQ(r["game_state"], "Fail") << after;
  }
}

// The shipped first level: running straight ahead the runner meets something deadly before the
// finish, and dies as it should.
TEST_F(DeathE2E, OnLevel1AStraightRunEndsInADeathAndTheFailPanel) {
  json s = Run(1500, kTap, false);
  EXPECT_EQ(s["game_state"], "Fail");
  EXPECT_EQ(s["runner"]["status"], "Dead");
  EXPECT_EQ(s["time_scale"], 1.0);
  EXPECT_EQ(s["visible"], (json{"LevelNumberCUR", "ProgressBar", "FailUI", "FailCloseBtn"}));
  const Errors e = ErrorLines();
  EXPECT_EQ(e.other, 0) << e.lines;
  std::cout << "LEVEL1 straight: died at z = " << s["runner"]["position"][2] << ", " << e.collapses
            << " collapses, " << e.cores << " core contacts\n";
}

}  // namespace
