// Keyframed curves, their data assets, and curves used as eases.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/clone.h"
#include "engine/core/fields.h"
#include "engine/tween/curve.h"
#include "engine/tween/curve_field.h"
#include "engine/tween/ease.h"
#include "tests/support/test_support.h"

using engine::AnimationCurve;
using engine::Keyframe;

namespace {

// Both curves run from 0 to 1, so the times -1 and 2 check that the nearest end value is returned
// instead of an extrapolation.
TEST(AnimationCurve, HermiteBetweenKeysAndClampedOutside) {
  const AnimationCurve line = AnimationCurve::Linear();
  const AnimationCurve smooth = AnimationCurve::EaseInOut();
  struct Case {
    float t, line, smooth;
  };
  // With flat end tangents the Hermite form reduces to 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125
  // = 0.15625, and at 0.75 it is 1.6875 - 0.84375 = 0.84375.
  for (Case c : {Case{-1.0f, 0.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f}, Case{0.25f, 0.25f, 0.15625f},
                 Case{0.5f, 0.5f, 0.5f}, Case{0.75f, 0.75f, 0.84375f}, Case{1.0f, 1.0f, 1.0f},
                 Case{2.0f, 1.0f, 1.0f}}) {
    EXPECT_NEAR(line.Evaluate(c.t), c.line, 1e-6f) << c.t;
    EXPECT_NEAR(smooth.Evaluate(c.t), c.smooth, 1e-6f) << c.t;
  }
}

TEST(AnimationCurve, KeysSortAndReplaceAndStepTangentsHold) {
  AnimationCurve c;
  EXPECT_EQ(c.Evaluate(0.5f), 0.0f);  // empty
  const float inf = std::numeric_limits<float>::infinity();
  c.AddKey({1.0f, 4.0f, 0, 0});
  // Added after the key at 1 but expected at index 0, so insertion has to sort. The infinite out
  // tangent turns the segment to the next key into a step.
  c.AddKey({0.0f, 2.0f, 0, inf});
  c.AddKey({1.0f, 3.0f, 0, 0});  // replaces the key at 1
  ASSERT_EQ(c.Keys().size(), 2u);
  EXPECT_EQ(c.Keys()[0].time, 0.0f);
  EXPECT_EQ(c.Evaluate(0.99f), 2.0f);  // a step holds the left value
  EXPECT_EQ(c.Evaluate(1.0f), 3.0f);
  // With one key there is no segment to interpolate, so a time before it clamps to its value, 7.
  EXPECT_EQ(AnimationCurve({{0.5f, 7.0f, 0, 0}}).Evaluate(0.0f), 7.0f);
}

TEST(AnimationCurve, JsonRoundTripAndErrorsNameThePlace) {
  const AnimationCurve c({{0, 0, 0, 2}, {0.5f, 1.2f, 0, 0}, {1, 1, 0, 0}});
  const AnimationCurve back = AnimationCurve::FromJson(c.ToJson(), "test");
  // Two samples fall on either side of the key at 0.5, so both segments are compared. The tangents
  // here are finite; step keys are covered by the clone test below.
  for (float t : {0.1f, 0.3f, 0.6f, 0.9f}) EXPECT_FLOAT_EQ(back.Evaluate(t), c.Evaluate(t));

  struct Bad {
    const char* json;
    const char* says;
  };
  // The caller's prefix "Wobble.json: $" is extended with the path to the bad element. -1e39 is a
  // valid double but exceeds a float's range of about 3.4e38, so checking that it is a number is
  // not enough.
  for (Bad b : {Bad{R"({"keys": 3})", "Wobble.json: $: a curve needs a \"keys\" array"},
                Bad{R"({"keys": [{"time": 0}]})", "Wobble.json: $.keys[0]: a key needs \"value\""},
                Bad{R"({"keys": [{"time": 0, "value": 1, "inTangent": true}]})",
                    "Wobble.json: $.keys[0].inTangent: expected a number that fits a float, or"},
                Bad{R"({"keys": [{"time": 0, "value": 1, "outTangent": -1e39}]})",
                    "Wobble.json: $.keys[0].outTangent: expected a number"}}) {
    try {
      AnimationCurve::FromJson(nlohmann::json::parse(b.json), "Wobble.json: $");
      // Reached when nothing was thrown. The failure is non-fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted " << b.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Wobble.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

// A component with a curve field, as the ease testers have.
struct Wobbler : engine::Component {
  AnimationCurve Curve;
};
TS_REGISTER_TEST_COMPONENT(Wobbler) {
  // The string is the key that FindField looks up below, so renaming it here breaks that lookup.
  type.Field("Curve", &Wobbler::Curve);
}

class CurveField : public testing_support::EngineTest {};

// The field reads back, so a clone copies the curve key for key (steps too); a bad key is a
// problem that names it.
TEST_F(CurveField, AClonedObjectCopiesTheCurveAndABadKeyIsNamed) {
  const float inf = std::numeric_limits<float>::infinity();
  auto& w = Make("Wobble").AddComponent<Wobbler>();
  // The middle key has different in and out tangents, -1 and 3, so a copy that swapped or merged
  // them would fail.
  w.Curve = AnimationCurve({{0, 0, 0, inf}, {0.4f, 2.5f, -1, 3}, {1, 1, 0.5f, 0}});
  auto* copy = engine::CloneObject(w.Owner()).GetComponent<Wobbler>();
  ASSERT_NE(copy, nullptr);
  // If both pointers named one component, the loop below would compare the curve with itself and
  // prove nothing.
  ASSERT_NE(copy, &w);
  const auto& a = w.Curve.Keys();
  const auto& b = copy->Curve.Keys();
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // Exact equality also works for the infinite tangent, where a tolerance check would subtract
    // infinity from infinity and get NaN.
    EXPECT_EQ(b[i].time, a[i].time) << i;
    EXPECT_EQ(b[i].value, a[i].value) << i;
    EXPECT_EQ(b[i].in_tangent, a[i].in_tangent) << i;
    EXPECT_EQ(b[i].out_tangent, a[i].out_tangent) << i;
  }

  // Collects problems so the test can read them. A curve refers to no objects, so Resolve can
  // return null, and Defer runs its callback at once.
  struct Context : engine::FieldContext {
    std::vector<std::string> problems;
    engine::SceneObject* Resolve(const std::string&) override { return nullptr; }
    void Defer(engine::Callback<void()> fn) override { fn(); }
    void Problem(const std::string& what) override { problems.push_back(what); }
  } ctx;
  const engine::FieldInfo* field =
      engine::ComponentRegistry::Get().Find("Wobbler")->FindField("Curve");
  ASSERT_NE(field, nullptr);
  // The first key is valid and the second has a time too large for a float, so the reported index
  // must be 1.
  field->set(*copy, nlohmann::json::parse(R"({"keys": [{"time": 0, "value": 0},
                                                      {"time": 1e39, "value": 1}]})"),
             ctx);
  ASSERT_EQ(ctx.problems.size(), 1u);
  EXPECT_EQ(ctx.problems[0], "curve.keys[1].time: expected a number that fits a float");
}

class CurveAssets : public testing_support::EngineTest {};

TEST_F(CurveAssets, BounceAssetIsTheOutBounceAndShakeSettlesAtOne) {
  const engine::CurveAsset bounce = engine::LoadCurveAsset("Bounce");
  EXPECT_EQ(bounce.type, "Qo_Ease");
  // Steps of 0.025 include both ends. At 0.5, for example, both sides should give 0.765625.
  for (int i = 0; i <= 40; ++i) {
    const float t = i / 40.0f;
    EXPECT_NEAR(bounce.curve.Evaluate(t), engine::EaseValue(engine::Ease::OutBounce, t, 1.0f),
                1e-4f)
        << t;
  }
  const engine::CurveAsset shake = engine::LoadCurveAsset("Shake");
  EXPECT_EQ(shake.type, "Qo_Ease");
  EXPECT_FLOAT_EQ(shake.curve.Evaluate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(shake.curve.Evaluate(1.0f), 1.0f);
  bool above = false, below = false;  // it wiggles about its end value
  for (int i = 1; i < 100; ++i) {
    const float v = shake.curve.Evaluate(i / 100.0f);
    above |= v > 1.05f;
    // The curve starts at 0, so early samples are low for any ease. Counting from 0.31 on means a
    // dip below 0.95 is a real swing back.
    below |= v < 0.95f && i > 30;
  }
  EXPECT_TRUE(above && below);
}

TEST_F(CurveAssets, MissingOrBrokenAssetNamesTheFile) {
  const std::filesystem::path dir = testing_support::TempPath("curve_assets");
  std::filesystem::create_directories(dir / "curves");
  // The temporary stream closes at the end of the statement, so the truncated text is on disk
  // before the loader reads it.
  std::ofstream(dir / "curves" / "Broken.json") << "{\"Curve\": {\"keys\": [";
  std::ofstream(dir / "curves" / "NoCurve.json") << "{\"type\": \"Qo_Ease\"}";
  struct Case {
    const char* name;
    const char* says;
  };
  // The cases fail at successive stages: no file to read, text that does not parse, and valid JSON
  // without the curve.
  for (Case c : {Case{"Missing", "cannot read"}, Case{"Broken", "not valid JSON"},
                 Case{"NoCurve", "\"Curve\""}}) {
    try {
      engine::LoadCurveAssetFrom(dir.string(), c.name);
      ADD_FAILURE() << c.name;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(std::string(c.name) + ".json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
  // The checks in the loop are non-fatal, so a failed expectation still reaches this cleanup.
  std::filesystem::remove_all(dir);
}

}  // namespace
