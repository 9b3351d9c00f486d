// Animation clip files: any file loads or is refused naming it; loaded clips sample anywhere.
#include <cmath>

#include "engine/anim/clip.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loader takes a path, so the input bytes go through a scratch file that each run
  // overwrites.
  const std::string path = fuzz::ScratchDir() + "/fuzz.clips.json";
  fuzz::WriteFile(path, fuzz::Text(data, size));
  engine::anim::ClipSet clips;
  try {
    engine::anim::LoadClipFile(path, clips);
  } catch (const std::exception& e) {
    fuzz::Rejected(e);
    return 0;
  }
  for (const auto& [name, clip] : clips) {
    // Written as a negated comparison so that a NaN length is caught as well as zero or a negative
    // one.
    if (!(clip->length > 0.0f)) fuzz::Finding("clip " + name + " has no length");
    for (double elapsed : {0.0, 0.1, 0.5, 1.0, 7.3, 1e6}) {
      const float t = clip->LocalTime(elapsed);
      if (!std::isfinite(t)) fuzz::Finding("clip " + name + ": local time is not finite");
      // The samples are discarded; this loop only has to run without a crash or sanitizer report.
      for (const engine::anim::BoneTrack& track : clip->tracks) {
        (void)clip->SampleRotation(track, t);
        (void)clip->SamplePosition(track, t);
      }
    }
  }
  return 0;
}
