#pragma once
// The overlay's texture table, shared with the renderer that uploads it.
#include <vector>

#include "engine/render/overlay.h"

namespace engine::render {

struct OverlayTexture {
  int w = 0, h = 0;
  Overlay::Format format = Overlay::Format::RGBA8;
  bool smooth = true;
  std::vector<uint8_t> pixels;
  uint64_t version = 1;  // bumped on every change, so the GPU copy knows when to refresh
  bool alive = false;
};
std::vector<OverlayTexture>& OverlayTextures();

}  // namespace engine::render
