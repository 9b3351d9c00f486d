// Curve assets (assets/curves/<Name>.json): any file loads or is refused naming the file; a
// loaded curve evaluates anywhere to a number.
#include <cmath>
#include <filesystem>

#include "engine/tween/curve.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::filesystem::create_directories(fuzz::ScratchDir() + "/curves");
    return fuzz::ScratchDir();
  }();
  fuzz::WriteFile(dir + "/curves/Fuzz.json", fuzz::Text(data, size));
  try {
    engine::CurveAsset a = engine::LoadCurveAssetFrom(dir, "Fuzz");
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 1e9f}) (void)a.curve.Evaluate(t);
  } catch (const std::exception& e) {
    fuzz::Rejected(e);
  }
  return 0;
}
