#pragma once
// The 2D overlay: screen-space triangles drawn over the finished 3D image (after the post
// pass), in submission order, every frame. Positions are pixels with the origin at the
// bottom-left (like the pointer); each vertex has a uv and an RGBA colour that multiplies the
// texture. Submit from anywhere in the frame (a Frame/AfterFrame call or a system's Render);
// what was submitted during a frame is drawn when that frame is presented, then dropped.
// Works without a window too (headless runs simply never draw), so UI code needs no checks.
//
//   using engine::render::Overlay;
//   static auto font = Overlay::CreateTexture(256, 256, Overlay::Format::R8, atlas_pixels);
//   Overlay::Draw(font, vertices);  // vertices.size() is a multiple of 3
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <span>

namespace engine::render {

struct OverlayVertex {
  glm::vec2 position;  // pixels, bottom-left origin
  glm::vec2 uv;        // texture coordinates, (0, 0) = first pixel row of the data given
  glm::vec4 colour;    // RGBA 0..1, multiplies the texture
};

class Overlay {
 public:
  using TextureId = uint32_t;
  // The built-in 1x1 white texture: plain coloured triangles.
  static constexpr TextureId kWhite = 0;
  enum class Format {
    RGBA8,  // 4 bytes a pixel
    R8,     // 1 byte a pixel, drawn as white with that alpha (font atlases, masks)
  };

  // Pixels row by row, w x h, tightly packed. `smooth`: linear filtering (else nearest).
  // Returns a new id (never kWhite). Sizes must be 1..8192.
  static TextureId CreateTexture(int w, int h, Format format, const uint8_t* pixels,
                                 bool smooth = true);
  // Replaces the pixels (same size and format); false for an unknown id.
  static bool UpdateTexture(TextureId id, const uint8_t* pixels);
  static void DestroyTexture(TextureId id);
  static glm::ivec2 TextureSize(TextureId id);  // (0, 0) for an unknown id

  // Queues triangles (three vertices each; a trailing partial triangle is ignored). An unknown
  // texture id draws as kWhite.
  static void Draw(TextureId texture, std::span<const OverlayVertex> triangles);
  // Clips what is drawn after this to a pixel rectangle (bottom-left x, y, width, height);
  // ClearClip() ends it. Queued like triangles, so it applies in submission order.
  static void SetClip(int x, int y, int w, int h);
  static void ClearClip();

  // The scene's effects drawn over the interface (particle systems with OverInterface) go here
  // in the queue, under whatever is queued after this call, instead of over everything: the
  // win screen's confetti falls behind its panel. The first mark of a frame counts.
  static void MarkEffects();
  // The batch the effects are drawn before (Batches().size(): after everything).
  static size_t EffectsBatch();

  // The queue as it stands (the renderer reads it at present, then clears it).
  struct Batch {
    TextureId texture;
    uint32_t first;   // first vertex
    uint32_t count;   // vertices
    glm::ivec4 clip;  // w < 0: no clip
  };
  static std::span<const Batch> Batches();
  static std::span<const OverlayVertex> Vertices();
  static void ClearQueue();
};

}  // namespace engine::render
