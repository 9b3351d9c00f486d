// Level progression: placement, next, reload, skip, the wrap to level 1, the test level, the
// events and their order, and the level-bound objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/scene.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "kit/persistence.h"
#include "levelflow/bind_level.h"
#include "levelflow/level_controller.h"
#include "levelflow/level_message.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::LogLevel;
using engine::SceneObject;

class LevelTest : public ::testing::Test {
 protected:
  LevelTest() {
    char tmpl[] = "/tmp/ts_levels_XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/assets/levels");
    engine::Files::SetDataDir(dir + "/data");
    Qo_DataCenter::DataProcessor::Reset();
    engine::Log::SetConsole(false);
  }
  ~LevelTest() override {
    eng.reset();
    Qo_DataCenter::DataProcessor::Reset();
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
  }
  // LEVELn: a level message of variant `type` and one object naming the level.
  void Level(int n, int type = 0) {
    std::ofstream(dir + "/assets/levels/LEVEL" + std::to_string(n) + ".json")
        << R"({ "name": "L)" << n << R"(", "position": [0, 0, )" << n * 100 << R"(],
               "children": [ { "name": "Msg", "components": { "LevelMessage": { "CurrentLevel": )"
        << type << R"( } } } ] })";
  }
  // The scene: a level root and the controller, which places its first level in frame 1.
  void Start(bool test_level = false) {
    engine::EngineConfig cfg;
    cfg.assets_dir = dir + "/assets";
    eng = std::make_unique<engine::Engine>(cfg);
    root = &eng->GetScene().CreateObject("LevelRoot");
    root->SetPosition({0, 0, 1});
    if (test_level) eng->GetScene().CreateObject("MyTestLevel", root);
    lc = &eng->GetScene().CreateObject("Controller").AddComponent<LevelController>();
    lc->CurrentLevelInScene = engine::Ref<SceneObject>(root);
    auto rec = [this](const char* what) {
      return QoEvent::NoneEvent::ListenerType::Keyed(
          this, what[0], [this, what] { events.push_back(std::string(what) + " " + Placed()); });
    };
    lc->E_LevelRefresh.Add(rec("refresh"));
    lc->E_NextLevel.Add(rec("next"));
    lc->E_ReloadLevel.Add(rec("reload"));
  }
  // What stands under the level root: "L2", or "-" for nothing.
  std::string Placed() const {
    std::string s;
    for (SceneObject* c : root->Children()) s += (s.empty() ? "" : ",") + c->Name();
    return s.empty() ? "-" : s;
  }
  void Frame(bool equals_key = false) {
    engine::InputFrame f;
    if (equals_key) f.keys_down.push_back("=");
    eng->RunFrame(0.02, f);  // one physics step a frame
  }

  std::string dir;
  std::unique_ptr<engine::Engine> eng;
  SceneObject* root = nullptr;
  LevelController* lc = nullptr;
  std::vector<std::string> events;
};

TEST_F(LevelTest, EqualsKeyWalksTheLevelsAndWrapsToOne) {
  for (int n = 1; n <= 3; ++n) Level(n);
  Start();
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"refresh L1"}));
  // The instance keeps the world pose of its template under the root.
  EXPECT_EQ(lc->CurrentLevel()->Position(), glm::vec3(0, 0, 100));
  events.clear();
  std::vector<int> numbers;
  for (int i = 0; i < 3; ++i) {
    Frame(true);  // the request: old level gone, the new one not there yet
    Frame();      // one physics step later it stands
    numbers.push_back(lc->CurrentLevelNum);
  }
  EXPECT_EQ(numbers, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(events, (std::vector<std::string>{"next -", "refresh L2", "next -", "refresh L3",
                                              "next -", "refresh L1"}));
  EXPECT_EQ(root->ChildCount(), 1u);
  EXPECT_EQ(Qo_DataCenter::DataProcessor::Data().LevelData()->LevelNumber, 1);
}

TEST_F(LevelTest, ATestLevelInTheSceneIsLevelZero) {
  Level(1);
  Level(2);
  Start(true);
  LogCapture log;
  Frame();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Qo_log:当前存在测试关卡!"));
  EXPECT_EQ(lc->CurrentLevelNum, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"refresh MyTestLevel"}));  // at once
  // A reload looks for LEVEL0, finds none and places level 1.
  lc->ReloadLevel();
  Frame();
  EXPECT_EQ(lc->CurrentLevelNum, 1);
  EXPECT_EQ(Placed(), "L1");
  EXPECT_EQ(events.back(), "refresh L1");
  EXPECT_EQ(events[1], "reload -");
  Frame(true);
  Frame();
  EXPECT_EQ(Placed(), "L2");
}

TEST_F(LevelTest, SkipToLevel) {
  for (int n = 1; n <= 3; ++n) Level(n);
  Start();
  Frame();
  lc->SkipToLevel(-1);  // like the next level, without the request event
  Frame();
  EXPECT_EQ(Placed(), "L2");
  lc->SkipToLevel(99);
  Frame();
  EXPECT_EQ(lc->CurrentLevelNum, 1);
  EXPECT_EQ(Placed(), "L1");
  for (auto& e : events) EXPECT_EQ(e.rfind("refresh", 0), 0u) << e;
}

TEST_F(LevelTest, RequestsWhileNothingStandsChangeNothing) {
  Level(1);
  Level(2);
  Start();
  Frame();
  lc->NextLevel();
  events.clear();
  LogCapture log;
  lc->NextLevel();  // still pending
  lc->ReloadLevel();
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_EQ(lc->CurrentLevelNum, 2);
  EXPECT_TRUE(events.empty());
  Frame();
  EXPECT_EQ(events, (std::vector<std::string>{"refresh L2"}));
}

TEST_F(LevelTest, FirstPlacementFailures) {
  {
    Start();  // no LEVEL1 at all
    LogCapture log;
    Frame();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "空关卡引用"));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Placed(), "-");
  }
  Level(1);
  eng.reset();
  Start();
  eng->GetScene().CreateObject("Stray1", root);
  eng->GetScene().CreateObject("Stray2", root);
  LogCapture log;
  Frame();
  EXPECT_TRUE(
      log.Contains(LogLevel::Error,
                   "Qo_log : Error ! Can not exist multiple GO under the [CurrentLevelInScene]"));
  EXPECT_EQ(Placed(), "Stray1,Stray2,L1");  // the extra children stay
}

TEST_F(LevelTest, WrappingWithoutLevelOneIsReported) {
  Level(2);
  Start();
  lc->CurrentLevelNum = 2;
  Frame();
  fs::remove(dir + "/assets/levels/LEVEL2.json");
  engine::TemplateLibrary::Of(*eng).Clear();
  events.clear();
  LogCapture log;
  lc->NextLevel();
  Frame();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "空关卡引用: there is no LEVEL1 template to place"));
  EXPECT_EQ(events, (std::vector<std::string>{"next -"}));
  EXPECT_EQ(Placed(), "-");
}

TEST_F(LevelTest, BindLevelShowsItsChildrenForItsVariant) {
  Level(1, 0);
  Level(2, 1);
  Start();
  SceneObject& bound = eng->GetScene().CreateObject("Type2Scenery");
  SceneObject& kid = eng->GetScene().CreateObject("Arch", &bound);
  SceneObject& grandkid = eng->GetScene().CreateObject("Flag", &kid);
  grandkid.SetActive(false);
  bound.AddComponent<BindLevel>().BoundLevel = LevelType::Type2;
  Frame();
  EXPECT_FALSE(kid.ActiveSelf());  // level 1 is Type1
  EXPECT_TRUE(bound.ActiveSelf());
  Frame(true);
  Frame();
  EXPECT_TRUE(kid.ActiveSelf());        // level 2 is Type2
  EXPECT_FALSE(grandkid.ActiveSelf());  // deeper descendants are not touched
  // A bound object that goes away takes its listener with it.
  eng->GetScene().Destroy(bound);
  Frame(true);
  Frame();
  EXPECT_EQ(Placed(), "L1");
}

TEST_F(LevelTest, AnUnreadableSaveDoesNotStopTheLevel) {
  Level(1);
  fs::create_directories(dir + "/data");
  std::ofstream(dir + "/data/BaseDataJson.Json") << "";
  Start();
  LogCapture log;
  Frame();
  EXPECT_TRUE(log.Contains(LogLevel::Error, Qo_DataCenter::kEmptyRecordMessage));
  EXPECT_EQ(events, (std::vector<std::string>{"refresh L1"}));  // later listeners still hear it
  EXPECT_EQ(engine::Files::ReadText(dir + "/data/BaseDataJson.Json").value(), "");
}

}  // namespace
