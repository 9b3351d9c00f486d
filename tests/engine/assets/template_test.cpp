// Templates: building trees, nested prefabs with overrides, references, and the problems a
// level designer gets back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::Ref;
using engine::SceneObject;

// Shared by all Probe instances, whichever engine they live in. The fixture's constructor empties
// it, so a test sees only the calls made since its own start.
std::vector<std::string> g_calls;  // lifecycle calls of the probes, in order

// Templates give the value as an integer: 1 arrives as Blue, while 1.5 is reported as a problem.
enum class Hue { Red = 0, Blue = 1 };

// Carries one field of each kind the tests set from JSON (float, int, enum, vector, string and
// object reference) and logs its own lifecycle calls.
class Probe : public engine::Component {
 public:
  float Speed = 1.0f;
  int Count = 0;
  Hue Colour = Hue::Red;
  glm::vec3 Offset{0.0f};
  std::string Label;
  Ref<SceneObject> Target;
  // Not registered below, so a template cannot set it. It stays false until Created has run with a
  // resolved Target.
  bool target_seen_at_creation = false;

 protected:
  // Target is sampled during the call itself. Looked at afterwards, a reference resolved too late
  // could not be told from one resolved in time.
  void Created() override {
    target_seen_at_creation = static_cast<bool>(Target);
    g_calls.push_back("Created " + Owner().Name());
  }
  void Enabled() override { g_calls.push_back("Enabled " + Owner().Name()); }
};

// The strings are the keys used in the JSON. Their order matters too: the unknown-field message
// lists them as registered, and ProblemsNameTheFileAndThePlaceAndTheRestIsBuilt compares that
// text.
TS_REGISTER_TEST_COMPONENT(Probe) {
  type.Field("Speed", &Probe::Speed)
      .Field("Count", &Probe::Count)
      .Field("Colour", &Probe::Colour)
      .Field("Offset", &Probe::Offset)
      .Field("Label", &Probe::Label)
      .Field("Target", &Probe::Target);
}

// Gives a test its own temporary assets folder and an engine that starts only when first asked
// for. The usual order is Write the files, then Place or Lib, then look at the tree.
class TemplateTest : public ::testing::Test {
 protected:
  TemplateTest() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/ts_templates_XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/levels");
    fs::create_directories(dir + "/prefabs");
    engine::Log::SetConsole(false);
    g_calls.clear();
  }
  // The engine goes first, while the folder its assets_dir points to still exists; only then is
  // the folder deleted.
  ~TemplateTest() override {
    eng.reset();
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
  }
  // The path is relative to the assets folder, and its subfolder must exist already; the
  // constructor makes only levels and prefabs. The temporary stream closes at the end of the
  // statement, so the text is on disk before the next line runs.
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(dir + "/" + rel) << text;
  }
  // Builds the engine on the first call and returns the same one afterwards, so files written
  // before that call are in place when it starts.
  engine::Engine& Eng() {
    if (!eng) {
      engine::EngineConfig cfg;
      cfg.assets_dir = dir;
      eng = std::make_unique<engine::Engine>(cfg);
    }
    return *eng;
  }
  engine::TemplateLibrary& Lib() { return engine::TemplateLibrary::Of(Eng()); }
  // An unknown name fails the test but does not stop it, and null comes back, so callers assert
  // the result before using it.
  SceneObject* Place(const std::string& name, SceneObject* parent = nullptr) {
    const engine::Template* t = Lib().Find(name);
    EXPECT_TRUE(t) << name;
    return t ? Lib().Instantiate(*t, parent) : nullptr;
  }

  std::string dir;
  // Null until Eng() is called.
  std::unique_ptr<engine::Engine> eng;
};

// A file given by its full path is named from the assets folder when it lies in it, whether
// the folder was given as a full path or relative to the working folder.
TEST_F(TemplateTest, AFileInTheAssetsIsNamedFromThem) {
  Write("levels/Broken.json", "{");
  // The second pass names the same folder relative to the working folder, while LoadFile still
  // gets the full path, so the two forms have to be matched up.
  for (const std::string& assets : {dir, fs::relative(dir).string()}) {
    SCOPED_TRACE(assets);
    engine::EngineConfig cfg;
    cfg.assets_dir = assets;
    engine::Engine e(cfg);
    engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(e);
    EXPECT_EQ(lib.LoadFile(dir + "/levels/Broken.json"), nullptr);
    ASSERT_FALSE(lib.LastProblems().empty());
    EXPECT_EQ(lib.LastProblems()[0].file, "levels/Broken.json");
  }
}

// A crowd member prefab whose component aims at its own child.
const char* kMember = R"({
  "name": "Member", "tag": "NPC_PM", "layer": 15,
  "components": { "Probe": { "Speed": 2.5, "Target": "Body/Head", "Label": "member" } },
  "children": [ { "name": "Body", "children": [ { "name": "Head", "position": [0, 1.7, 0] } ] } ]
})";

TEST_F(TemplateTest, NestedPrefabsWithOverridesAndReferences) {
  Write("prefabs/Member.json", kMember);
  Write("levels/LEVEL1.json", R"({
    "name": "Level", "position": [0, 0, 100],
    "children": [
      { "template": "Member", "name": "A", "position": [1, 0, 0] },
      { "template": "prefabs/Member", "name": "B", "position": [-1, 0, 5],
        "components": { "Probe": { "Count": 3, "Colour": 1, "Offset": [1, 2, 3] } },
        "overrides": { "Body/Head": { "active": false, "tag": "NPC_PM_CORE" } } },
      { "name": "Boss", "components": { "Probe": { "Target": "../A" } } }
    ]
  })");
  LogCapture log;
  SceneObject* level = Place("LEVEL1");
  ASSERT_TRUE(level);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  SceneObject* a = level->Find("A");
  SceneObject* b = level->Find("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Tag(), "NPC_PM");
  EXPECT_EQ(a->Layer(), 15);
  // Child positions are local: the level stands at z = 100, so A's (1, 0, 0) becomes (1, 0, 100)
  // in the world.
  EXPECT_EQ(a->Position(), glm::vec3(1, 0, 100));
  Probe* pa = a->GetComponent<Probe>();
  Probe* pb = b->GetComponent<Probe>();
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(b->Components().size(), 1u);  // the override changed the prefab's Probe
  EXPECT_EQ(pa->Speed, 2.5f);
  EXPECT_EQ(pa->Count, 0);
  // B's own Probe entry lists only Count, Colour and Offset, so Speed keeps the prefab's 2.5.
  EXPECT_EQ(pb->Speed, 2.5f);
  EXPECT_EQ(pb->Count, 3);
  EXPECT_EQ(pb->Colour, Hue::Blue);
  EXPECT_EQ(pb->Offset, glm::vec3(1, 2, 3));
  // Each instance's reference names its own head.
  EXPECT_EQ(pa->Target.Get(), a->Find("Body/Head"));
  EXPECT_EQ(pb->Target.Get(), b->Find("Body/Head"));
  EXPECT_FALSE(b->Find("Body/Head")->ActiveSelf());
  EXPECT_EQ(b->Find("Body/Head")->Tag(), "NPC_PM_CORE");
  EXPECT_TRUE(a->Find("Body/Head")->ActiveSelf());
  // Reference paths start at the component's own object: "../A" goes from Boss up to the level and
  // down to A.
  EXPECT_EQ(level->Find("Boss")->GetComponent<Probe>()->Target.Get(), a);
  // The whole tree stood before the first Created: references are already resolved there.
  EXPECT_TRUE(pa->target_seen_at_creation);
  // Objects come in the order of the file, and each one is created and enabled before the next is
  // created.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Created A", "Enabled A", "Created B", "Enabled B",
                                               "Created Boss", "Enabled Boss"}));
}

TEST_F(TemplateTest, UnderAParentTheWorldPoseStays) {
  Write("levels/LEVEL2.json", R"({ "name": "L", "position": [0, 0, 10], "rotation": [0, 90, 0] })");
  SceneObject& root = Eng().GetScene().CreateObject("LevelRoot");
  root.SetPosition({5, 0, 0});
  SceneObject* l = Place("LEVEL2", &root);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Parent(), &root);
  EXPECT_NEAR(glm::length(l->Position() - glm::vec3(0, 0, 10)), 0.0f, 1e-5f);
  // The file's position is taken as a world position. The unrotated parent stands at x = 5, so the
  // local x is 0 - 5 = -5.
  EXPECT_NEAR(glm::length(l->LocalPosition() - glm::vec3(-5, 0, 10)), 0.0f, 1e-5f);
}

TEST_F(TemplateTest, ProblemsNameTheFileAndThePlaceAndTheRestIsBuilt) {
  Write("prefabs/Member.json", kMember);
  // The stray brace is what the parser trips over. On the second line, two spaces, the quoted key
  // (columns 3 to 12), colon, space, bracket and space put it at column 17.
  Write("prefabs/Broken.json", "{ \"name\": \"Broken\",\n  \"children\": [ }");
  Write("prefabs/Loop.json", R"({ "children": [ { "template": "Loop" } ] })");
  Write("levels/LEVEL1.json", R"({
    "name": "Level",
    "children": [
      { "name": "Good", "components": { "Probe": { "Count": 7 } } },
      { "name": "C1", "components": { "Crowd": { "Speed": 1 } } },
      { "name": "C2", "components": { "Probe": { "Sped": 1, "Count": 2 } } },
      { "name": "C3", "components": { "Probe": { "Target": "../Nobody" } } },
      { "name": "C4", "components": { "Probe": { "Count": "three", "Colour": 1.5 } } },
      { "template": "Missing" },
      { "template": "Broken" },
      { "template": "Loop" },
      { "name": "C5", "positon": [0, 0, 0], "layer": 40 },
      { "template": "Member", "overrides": { "Body/Tail": { "active": false } } }
    ]
  })");
  // Problems follow the order of the file, except for the reference of children[3], which comes
  // last because references are resolved after the tree is built. Loop's problem names the
  // prefab's file, since the faulty placement is written there.
  const std::vector<std::string> expected = {
      "levels/LEVEL1.json: $.children[1].components.Crowd: unknown component \"Crowd\"",
      "levels/LEVEL1.json: $.children[2].components.Probe.Sped: unknown field \"Sped\" of Probe "
      "(fields: Speed, Count, Colour, Offset, Label, Target)",
      "levels/LEVEL1.json: $.children[4].components.Probe.Count: expected int (on \"Level/C4\")",
      "levels/LEVEL1.json: $.children[4].components.Probe.Colour: expected an enum value (int) "
      "(on \"Level/C4\")",
      "levels/LEVEL1.json: $.children[5].template: no usable template named \"Missing\"",
      "levels/LEVEL1.json: $.children[6].template: no usable template named \"Broken\"",
      "prefabs/Loop.json: $.children[0].template: \"Loop\" places itself",
      "levels/LEVEL1.json: $.children[8].positon: unknown key \"positon\"",
      "levels/LEVEL1.json: $.children[8].layer: expected a layer number 0..31, got 40",
      "levels/LEVEL1.json: $.children[9].overrides[\"Body/Tail\"]: no object \"Body/Tail\" inside "
      "\"Member\"",
      "levels/LEVEL1.json: $.children[3].components.Probe.Target: reference \"../Nobody\" "
      "resolves to nothing (on \"Level/C3\")",
  };
  LogCapture log;
  SceneObject* level = Place("LEVEL1");
  ASSERT_TRUE(level);
  std::vector<std::string> got;
  for (auto& p : Lib().LastProblems()) got.push_back(p.Text());
  // Stops the test on a different count, since the loop below indexes got by the positions in
  // expected.
  ASSERT_EQ(got.size(), expected.size());
  // Only the start of each text is compared, so a message may go on with further detail.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(got[i].substr(0, expected[i].size()), expected[i]) << i;
  for (auto& g : got) EXPECT_TRUE(log.Contains(engine::LogLevel::Error, g)) << g;
  // The broken prefab's own parse error names its file, line and column.
  EXPECT_TRUE([&] {
    // rfind with position 0 tests whether the line starts with the text. The log is searched
    // because the level's own problem list says only that Broken is unusable.
    for (auto& l : log.Lines())
      if (l.text.rfind("prefabs/Broken.json: $: not valid JSON at line 2, column 17", 0) == 0)
        return true;
    return false;
  }());
  // Everything else stands, with the good values.
  EXPECT_EQ(level->Find("Good")->GetComponent<Probe>()->Count, 7);
  // The misspelt field is skipped on its own; the component and its other field survive.
  EXPECT_EQ(level->Find("C2")->GetComponent<Probe>()->Count, 2);
  EXPECT_TRUE(level->Find("C1"));
  // The placement gives no name, so the object keeps the prefab's own, and the override that found
  // no target does no harm to the rest.
  EXPECT_TRUE(level->Find("Member/Body/Head"));
  // Ten entries less two. Loop still counts: its outer object stands, and only the placement
  // inside it is refused.
  EXPECT_EQ(level->ChildCount(), 8u);  // the missing and the broken prefab are left out
}

TEST_F(TemplateTest, ResourceNames) {
  Write("levels/LEVEL1.json", R"({ "name": "One" })");
  // The fixture does not make this folder, and Write would not create it.
  fs::create_directories(dir + "/scenes");
  Write("scenes/Main.json", R"({ "name": "Main" })");
  Write("physics_layers.json", R"({ "names": [] })");  // other data: not a template
  Write("levels/Twin.json", "{}");
  Write("prefabs/Twin.json", "{}");
  Write("levels/Array.json", "[1]");
  LogCapture log;
  EXPECT_TRUE(Lib().Find("LEVEL1"));
  EXPECT_TRUE(Lib().Find("levels/LEVEL1"));
  EXPECT_TRUE(Lib().Find("Main"));
  EXPECT_FALSE(Lib().Find("physics_layers"));
  EXPECT_FALSE(Lib().Find("LEVEL9"));
  // Has to stand before the lookup of Array, which is expected to log an error.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // a missing name is no error
  EXPECT_FALSE(Lib().Find("Twin"));                   // two files: refused, with both named
  EXPECT_TRUE(Lib().Find("prefabs/Twin"));
  EXPECT_FALSE(Lib().Find("Array"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "levels/Array.json: $: a template is a JSON object, this is array"));
  // A file added later is found without restarting.
  Write("levels/LEVEL2.json", "{}");
  EXPECT_TRUE(Lib().Find("LEVEL2"));
}

TEST_F(TemplateTest, CheckRunsNoLifecycleCallAndLeavesNothing) {
  Write("prefabs/Member.json", kMember);
  const size_t before = Eng().GetScene().ObjectCount();
  auto problems = Lib().Check(*Lib().Find("Member"));
  EXPECT_TRUE(problems.empty());
  // Gives a lifecycle call that was merely put off a frame in which to show up.
  Eng().RunFrame(1.0 / 60, {});
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Eng().GetScene().ObjectCount(), before);
}

// A data rule sees the built tree with its fields and references, and its findings name the
// file and the object; the instance is gone afterwards all the same.
TEST_F(TemplateTest, RulesReportOnTheBuiltInstanceOfEveryCheck) {
  // Rules are added through the class and not through one engine's library, so the test takes its
  // own back by passing null under the same name.
  engine::TemplateLibrary::AddRule("probe count", [](const SceneObject& root, auto& out) {
    std::vector<Probe*> probes;
    // The flag takes in inactive objects as well; without it C, which is switched off, would go
    // unreported.
    root.GetComponentsInChildren(probes, true);
    for (Probe* p : probes)
      if (p->Count < 0 || (p->Target && p->Target->Name() == "Head" && p->Label == "bad"))
        out.push_back({&p->Owner(), "count " + std::to_string(p->Count)});
  });
  Write("prefabs/Member.json", kMember);
  // A passes with count 0 and label "member". B and C fail on their negative counts. D has count 0
  // and is caught only if its label was overridden and its Target already leads to Head.
  Write("levels/LEVEL1.json", R"({"name": "LEVEL1", "children": [
    {"template": "Member", "name": "A"},
    {"template": "Member", "name": "B", "components": {"Probe": {"Count": -2}}},
    {"name": "C", "active": false, "components": {"Probe": {"Count": -1}}},
    {"template": "Member", "name": "D", "components": {"Probe": {"Label": "bad"}}}]})");
  const size_t before = Eng().GetScene().ObjectCount();
  auto problems = Lib().Check(*Lib().Find("LEVEL1"));
  std::vector<std::string> texts;
  for (auto& p : problems) texts.push_back(p.Text());
  EXPECT_EQ(texts, (std::vector<std::string>{R"(levels/LEVEL1.json: object "LEVEL1/B": count -2)",
                                             R"(levels/LEVEL1.json: object "LEVEL1/C": count -1)",
                                             R"(levels/LEVEL1.json: object "LEVEL1/D": count 0)"}));
  EXPECT_TRUE(Lib().Check(*Lib().Find("Member")).empty());
  EXPECT_EQ(Eng().GetScene().ObjectCount(), before);
  EXPECT_TRUE(g_calls.empty());
  engine::TemplateLibrary::AddRule("probe count", nullptr);
  EXPECT_TRUE(Lib().Check(*Lib().Find("LEVEL1")).empty());
  // A rule that fails is one more problem; the check goes on and still leaves nothing.
  engine::TemplateLibrary::AddRule(
      "boom", [](const SceneObject&, auto&) -> void { throw std::runtime_error("no crowd here"); });
  // The exception becomes a problem placed at "$", as no object was named. It is the only one
  // because the count rule has been removed by now.
  problems = Lib().Check(*Lib().Find("LEVEL1"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Text(), R"(levels/LEVEL1.json: $: rule "boom" failed: no crowd here)");
  EXPECT_EQ(Eng().GetScene().ObjectCount(), before);
  // Left in place, this rule would add a problem to later checks in the same process.
  engine::TemplateLibrary::AddRule("boom", nullptr);
}

}  // namespace
