// Material files: any text gives a material or a message saying what is wrong.
#include "engine/render/material.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    engine::render::MaterialPtr m = engine::render::ParseMaterial(fuzz::Text(data, size), "Fuzz");
    if (!m) fuzz::Finding("a material parsed to nothing");
  } catch (const std::exception& e) {
    fuzz::Rejected(e);
  }
  return 0;
}
