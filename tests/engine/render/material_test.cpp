// Materials as resources and the material list of renderers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "engine/core/scene_object.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::render;

namespace {

// These tests load materials by name from JSON files, either the engine's own or ones written to
// temporary folders, and then check their values, their sharing and how a renderer holds them.
// Loaded materials stay in a cache that outlives a single test, so the fixture clears it before
// and after each one. Several checks compare pointers, not contents, and they hold only while the
// cache is left alone between the two loads.
class MaterialTest : public testing_support::EngineTest {
 protected:
  MaterialTest() { ClearMaterialCache(); }
  // Cleared again so that materials from temporary folders do not reach tests that come later in
  // the same process.
  ~MaterialTest() override { ClearMaterialCache(); }
};

TEST_F(MaterialTest, TheFiveColourMaterialsLoadByNameAndAreShared) {
  for (const char* name : {"Yellow", "White", "Red", "Blue", "None"}) {
    MaterialPtr m = LoadMaterial(name);
    ASSERT_TRUE(m) << name;
    EXPECT_EQ(m->Name(), name);
    EXPECT_EQ(m->Shader(), "Lit");
    // Compares pointers: a second copy with equal contents would fail.
    EXPECT_EQ(LoadMaterial(name), m) << "a second load gives the same material";
  }
  EXPECT_GT(LoadMaterial("Red")->Colour().r, 0.8f);
  EXPECT_GT(LoadMaterial("Blue")->Colour().b, 0.8f);
}

TEST_F(MaterialTest, MissingOrUnsafeNamesGiveNothingAndLogNothing) {
  LogCapture log;
  // "../materials/Red" would lead back to a file that exists if it were simply joined to the
  // folder, so a null result shows that the name itself is refused.
  for (const char* name : {"Purple", "", "../materials/Red", "/etc/passwd", "."})
    EXPECT_EQ(LoadMaterial(name), nullptr) << name;
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MaterialTest, BrokenFilesAreReportedWithTheirPath) {
  const std::filesystem::path dir = testing_support::TempPath("material_test");
  std::filesystem::create_directories(dir / "materials");
  // Each problem is only a part of the expected message. 1e39 is a valid JSON number but lies
  // beyond the largest float, about 3.4e38, so it must be reported and not turned into infinity.
  const struct {
    const char* name;
    const char* text;
    const char* problem;
  } cases[] = {
      {"NotJson", "{colour: }", "not valid JSON"},
      {"BadColour", R"({"colour": [1, 0]})", "\"colour\" must be an array of 3 or 4 numbers"},
      {"BadFloat", R"({"floats": {"_Level": "high"}})",
       "$.floats._Level: expected a number that fits a float"},
      {"BigFloat", R"({"floats": {"_Level": 1e39}})", "$.floats._Level: expected a number"},
      {"BigColour", R"({"colour": [1, 0, 1e39]})", "$.colour[2]: expected a number"},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream(dir / "materials" / (std::string(c.name) + ".json")) << c.text;
    LogCapture log;
    EXPECT_EQ(LoadMaterialFrom(dir.string(), c.name), nullptr) << c.name;
    // An assertion, because the next lines read the first log line. It also checks that one broken
    // file gives one message, not several.
    ASSERT_EQ(log.Lines().size(), 1u) << c.name;
    EXPECT_NE(log.Lines()[0].text.find((dir / "materials" / c.name).string()), std::string::npos);
    EXPECT_NE(log.Lines()[0].text.find(c.problem), std::string::npos) << log.Lines()[0].text;
  }
  std::filesystem::remove_all(dir);
}

// Two assets folders with a material of the same name, looked up by turns: each gives its own,
// before and after the cache is cleared.
TEST_F(MaterialTest, EachFolderGivesItsOwnMaterialOfAName) {
  const std::filesystem::path root = testing_support::TempPath("material_folders_test");
  const std::string a = (root / "a").string(), b = (root / "b").string();
  for (const auto& [dir, colour] : {std::pair{a, "[1, 0, 0]"}, {b, "[0, 0, 1]"}}) {
    std::filesystem::create_directories(std::filesystem::path(dir) / "materials");
    std::ofstream(std::filesystem::path(dir) / "materials" / "Paint.json")
        << R"({"colour": )" << colour << "}";
  }
  // In each round the first turn meets an empty cache and the later turns a filled one; the second
  // round has to read the files again.
  for (int round = 0; round < 2; ++round) {
    // Taking the folders by turns would expose a cache that looks only at the name, or one that
    // remembers just the last folder.
    for (int turn = 0; turn < 3; ++turn) {
      const MaterialPtr from_a = LoadMaterialFrom(a, "Paint"),
                        from_b = LoadMaterialFrom(b, "Paint");
      ASSERT_TRUE(from_a && from_b);
      // The file gives three numbers, and alpha comes out as 1.
      EXPECT_EQ(from_a->Colour(), glm::vec4(1, 0, 0, 1));
      EXPECT_EQ(from_b->Colour(), glm::vec4(0, 0, 1, 1));
      EXPECT_EQ(LoadMaterialFrom(a, "Paint"), from_a) << "shared within its folder";
      // A failed lookup between the good ones must not disturb what either folder gives on the
      // next turn.
      EXPECT_EQ(LoadMaterialFrom(b, "Missing"), nullptr);
    }
    ClearMaterialCache();
  }
  std::filesystem::remove_all(root);
}

TEST_F(MaterialTest, FloatParametersKeepTheirNames) {
  MaterialPtr m = MakeMaterial("RadialBlur");
  EXPECT_FALSE(m->HasFloat("_Level"));
  // The second argument is what comes back when the name has not been set.
  EXPECT_FLOAT_EQ(m->GetFloat("_Level", 7.0f), 7.0f);
  m->SetFloat("_Level", 10.0f);
  m->SetFloat("_CenterX", 0.5f);
  // Setting a name again replaces its value in place: three calls leave two entries, and "_Level"
  // stays first.
  m->SetFloat("_Level", 12.0f);
  EXPECT_FLOAT_EQ(m->GetFloat("_Level"), 12.0f);
  ASSERT_EQ(m->Floats().size(), 2u);
  EXPECT_EQ(m->Floats()[0].first, "_Level");
}

TEST_F(MaterialTest, RepaintReplacesTheWholeListWithOneElement) {
  auto& smr = Make("Body").AddComponent<SkinnedMeshRenderer>();
  smr.SetMaterials({LoadMaterial("White"), LoadMaterial("Blue"), LoadMaterial("Yellow")});
  ASSERT_EQ(smr.Materials().size(), 3u);

  smr.SetMaterials({LoadMaterial("Red")});
  ASSERT_EQ(smr.Materials().size(), 1u);
  // Holds because both loads give the same cached material.
  EXPECT_EQ(smr.GetMaterial(), LoadMaterial("Red"));

  // The same colour again: the very same material, nothing changes.
  const MaterialPtr before = smr.GetMaterial();
  smr.SetMaterials({LoadMaterial("Red")});
  EXPECT_EQ(smr.GetMaterial(), before);

  // A missing resource leaves one empty entry: drawn as missing, the list still has one element.
  smr.SetMaterials({LoadMaterial("NoSuchColour")});
  ASSERT_EQ(smr.Materials().size(), 1u);
  EXPECT_EQ(smr.GetMaterial(), nullptr);
  // A null material alone cannot tell an empty entry from no entry at all, so MaterialFor reports
  // that through this flag.
  bool has_entry = false;
  EXPECT_EQ(smr.MaterialFor(0, has_entry), nullptr);
  EXPECT_TRUE(has_entry);
  // A submesh beyond the list has no entry and is not drawn.
  smr.MaterialFor(1, has_entry);
  // The flag was true after the call for submesh 0, so false here shows that the call for submesh
  // 1 wrote it.
  EXPECT_FALSE(has_entry);
}

}  // namespace
