// A number too large for a double (1e999) in any JSON file the game reads is reported like any
// other bad value: the file, the place in the file and what is wrong. Nothing aborts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/anim/clip.h"
#include "engine/anim/controller.h"
#include "engine/assets/template.h"
#include "engine/core/json_read.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/tween/curve.h"
#include "kit/persistence.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

class JsonReadersTest : public testing_support::EngineTest {
 protected:
  static std::string Dir() { return testing_support::TempPath("json_readers"); }
  // The name may hold a folder, as in "curves/Pop.json", so the parents are made first. An
  // existing file is overwritten.
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path_in = std::filesystem::path(Dir()) / name;
    std::filesystem::create_directories(path_in.parent_path());
    const std::string path = path_in.string();
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // reader opens the file.
    std::ofstream(path) << text;
    return path;
  }
  // The message the reader gives, or "" when it accepted the text.
  static std::string Thrown(const std::function<void()>& read) {
    try {
      read();
    } catch (const std::exception& e) {
      // The text is copied out here because what() points into the exception, which ends with this
      // block.
      return e.what();
    }
    return "";
  }
};

TEST_F(JsonReadersTest, ParseNamesThePathOfANumberTooLarge) {
  const struct {
    const char* text;
    // The path starts at $ for the root, and a key with a space is put in brackets and quotes. The
    // column is that of the number's last character: 1e999 at the start of a line ends in column
    // 5.
    const char* message;
  } cases[] = {
      {"1e999", "$: the number 1e999 is too large (line 1, column 5)"},
      {R"({"a": {"b": [1, 2, -1e999]}})",
       "$.a.b[2]: the number -1e999 is too large (line 1, column 25)"},
      {"{\n  \"odd key\": [{\"x\": 1}, {\"y\": 1E400}]\n}",
       "$[\"odd key\"][1].y: the number 1E400 is too large (line 2, column 35)"},
      {R"({"a": 1,})",
       "not valid JSON at line 1, column 9: syntax error while parsing object key - "
       "unexpected '}'; expected string literal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Thrown([&] { ParseJson(c.text); }), c.message) << c.text;
    EXPECT_EQ(Thrown([&] { ParseOrderedJson(c.text); }), c.message) << c.text;
  }
  // 1e300 is still below the largest double, about 1.8e308, so it is accepted.
  const nlohmann::ordered_json j = ParseOrderedJson(R"({"z": [1, {"q": null}], "a": 1e300})");
  EXPECT_EQ(j.dump(), R"({"z":[1,{"q":null}],"a":1e+300})");  // order and values kept
}

TEST_F(JsonReadersTest, EveryReaderNamesTheFileAndThePlace) {
  // The readers are stored as functions and run one by one in the loop below, so a case writes its
  // file just before reading it; that is why two cases can share curves/Pop.json.
  const struct {
    const char* reader;
    std::function<std::string()> read;
    std::string expected;  // the message contains this
  } cases[] = {
      {"template",
       [this] {
         const std::string path =
             Write("LEVEL9.json", R"({"name": "L", "position": [0, 1e999, 0]})");
         auto& lib = TemplateLibrary::Of(eng);
         // This loader returns null instead of throwing and keeps the reason in LastProblems. An
         // accepted file gives an empty string, which fails the search below.
         if (lib.LoadFile(path)) return std::string();
         return lib.LastProblems().at(0).Text();
       },
       "LEVEL9.json: $.position[1]: the number 1e999 is too large (line 1, column 35)"},
      {"material",
       [] { return Thrown([] { render::ParseMaterial(R"({"colour": [1e999, 0, 0]})", "Red"); }); },
       "$.colour[0]: the number 1e999 is too large"},
      {"clip",
       [this] {
         const std::string path =
             Write("run.clip.json", R"({"clips": {"Run": {"length": 1e999}}})");
         return Thrown([&] { anim::ReadJsonFile(path); });
       },
       "run.clip.json: $.clips.Run.length: the number 1e999 is too large"},
      {"save file",
       [] {
         // No file is written: the reader takes the text, and the name passed with it goes into
         // the message.
         return Thrown(
             [] { Qo_DataCenter::DataModel::FromJson(R"({"level": 1e999})", "save.json"); });
       },
       "save.json: $.level: the number 1e999 is too large"},
      {"save file, too large for a float",
       [] {
         // 1e39 fits a double but not a float, whose limit is about 3.4e38. It gets past the check
         // for numbers too large for a double and is caught where the field is read, so the
         // message has no line or column.
         return Thrown([] {
           Qo_DataCenter::DataModel::FromJson(R"({"healthCenter": {"HealthNumber": 1e39}})",
                                              "save.json");
         });
       },
       "save.json: healthCenter.HealthNumber: number too large for a float"},
      {"material, too large for a float",
       [] { return Thrown([] { render::ParseMaterial(R"({"colour": [1, 1e39, 0]})", "Red"); }); },
       "$.colour[1]: expected a number that fits a float"},
      {"clip, too large for a float",
       [this] {
         const std::string path =
             Write("big.clips.json", R"({"clips": {"Run": {"length": 1, "events": [
               {"time": 1e39, "name": "Step"}]}}})");
         return Thrown([&] {
           anim::ClipSet set;
           anim::LoadClipFile(path, set);
         });
       },
       "big.clips.json: clip \"Run\": an event must be {\"time\": seconds"},
      {"controller, too large for a float",
       [] {
         anim::ClipSet clips;
         // The state refers to this clip by name, so the set holds it and the speed is left as the
         // value to complain about.
         clips["Run"] = std::make_shared<anim::Clip>();
         const auto doc = nlohmann::json::parse(R"({"states": {"Run": {"clip": "Run",
           "speed": 1e39}}})");
         return Thrown([&] { anim::ParseController(doc, "runner.controller.json", clips); });
       },
       "runner.controller.json: state \"Run\": \"speed\" must be a number of at least 0 that "
       "fits a float"},
      {"curve asset",
       [this] {
         Write("curves/Pop.json", R"({"Curve": {"keys": [{"time": 0, "value": 1e999}]}})");
         return Thrown([this] { LoadCurveAssetFrom(Dir(), "Pop"); });
       },
       "Pop.json: $.Curve.keys[0].value: the number 1e999 is too large (line 1, column 46)"},
      {"curve asset, too large for a float",
       [this] {
         // Replaces the file of the case before, so the reader must take the new text; index 1 is
         // the second key.
         Write("curves/Pop.json",
               R"({"Curve": {"keys": [{"time": 0, "value": 0}, {"time": 1e39, "value": 1}]}})");
         return Thrown([this] { LoadCurveAssetFrom(Dir(), "Pop"); });
       },
       "Pop.json: $.Curve.keys[1].time: expected a number that fits a float"},
      {"physics layers",
       [this] {
         const std::string path = Write("physics_layers.json", R"({"names": {"15": 1e999}})");
         return Thrown([&] { LayerTable::Load(path); });
       },
       "physics_layers.json\": $.names.15: the number 1e999 is too large (line 1, column 22)"},
  };
  for (const auto& c : cases) {
    const std::string got = c.read();
    // Looks for a part of the message, since the full one can start with the temporary directory.
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.reader << ": " << got;
  }
}

TEST_F(JsonReadersTest, ATemplateFieldTooLargeForAFloatIsAProblemNotInfinity) {
  const std::string path =
      Write("Big.json", R"({"name": "B", "components": {"BoxCollider": {"Size": [1, 1e39, 1]}}})");
  auto& lib = TemplateLibrary::Of(eng);
  // The file loads, because 1e39 is valid JSON and fits a double; the float limit shows up when
  // Check goes through the template.
  const Template* t = lib.LoadFile(path);
  ASSERT_NE(t, nullptr);
  const auto problems = lib.Check(*t);
  ASSERT_EQ(problems.size(), 1u);
  // The place is the whole Size field, without the index of the bad entry.
  EXPECT_EQ(problems[0].where, "$.components.BoxCollider.Size");
}

}  // namespace
