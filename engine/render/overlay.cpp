/*
 * Keeps the overlay's textures and one queue of triangles shared by the whole program, for a
 * renderer to read as batches. Each call that queues something or sets queue state goes through
 * Touch first, which empties the queue when the frame count has moved on. Draw then appends
 * vertices and extends the last batch where texture, clip and effects mark allow, so submission
 * order is kept with few batches. Texture ids are indices into a list whose destroyed slots are
 * used again.
 */
#include "engine/render/overlay.h"

#include <algorithm>
#include <cstdint>

#include <vector>

#include "engine/core/engine.h"
#include "engine/render/overlay_internal.h"

namespace engine::render {

namespace {
struct Queue {
  std::vector<OverlayVertex> vertices;
  std::vector<Overlay::Batch> batches;
  glm::ivec4 clip{0, 0, -1, -1};
  // No real frame count, so the first Touch() clears the queue and takes on the current frame.
  uint64_t frame = UINT64_MAX;
  size_t effects_at = SIZE_MAX;  // the batch the effects go before; none marked
};
Queue& Q() {
  static Queue q;
  return q;
}

// What was queued in an earlier frame is stale: a headless run never presents.
void Touch() {
  Queue& q = Q();
  Engine* e = Engine::CurrentOrNull();
  const uint64_t f = e ? e->GetClock().FrameCount() : 0;
  if (q.frame != f) {
    // This resets the clip and the effects mark too, so neither carries over into the next frame.
    Overlay::ClearQueue();
    q.frame = f;
  }
}
}  // namespace

std::vector<OverlayTexture>& OverlayTextures() {
  // Slot 0 is kWhite. Updating and destroying refuse it and the search for a free slot starts at
  // 1, so it stays alive as the fallback for unknown ids.
  static std::vector<OverlayTexture> textures(
      1, OverlayTexture{1, 1, Overlay::Format::RGBA8, true, {255, 255, 255, 255}, 1, true});
  return textures;
}

Overlay::TextureId Overlay::CreateTexture(int w, int h, Format format, const uint8_t* pixels,
                                          bool smooth) {
  if (w < 1 || h < 1 || w > 8192 || h > 8192) return kWhite;
  auto& t = OverlayTextures();
  const size_t bytes = static_cast<size_t>(w) * h * (format == Format::RGBA8 ? 4 : 1);
  OverlayTexture tex{w, h, format, smooth, {}, 1, true};
  if (pixels)
    tex.pixels.assign(pixels, pixels + bytes);
  else
    tex.pixels.assign(bytes, 0);
  for (size_t i = 1; i < t.size(); ++i)
    if (!t[i].alive) {
      // The version carries on from the slot's last texture, so a copy made from the old one can
      // be told apart: created at 1, destroyed at 2, used again at 3.
      tex.version = t[i].version + 1;
      t[i] = std::move(tex);
      return static_cast<TextureId>(i);
    }
  t.push_back(std::move(tex));
  return static_cast<TextureId>(t.size() - 1);
}

bool Overlay::UpdateTexture(TextureId id, const uint8_t* pixels) {
  auto& t = OverlayTextures();
  if (id == kWhite || id >= t.size() || !t[id].alive || !pixels) return false;
  // The caller must supply the full image, w * h * 4 bytes for RGBA8 or w * h for R8; the length
  // cannot be checked here.
  std::copy(pixels, pixels + t[id].pixels.size(), t[id].pixels.begin());
  ++t[id].version;
  return true;
}

void Overlay::DestroyTexture(TextureId id) {
  auto& t = OverlayTextures();
  if (id == kWhite || id >= t.size() || !t[id].alive) return;
  // The slot stays in the list, so other ids keep their meaning, and its pixel memory is given
  // back.
  t[id].alive = false;
  t[id].pixels.clear();
  t[id].pixels.shrink_to_fit();
  ++t[id].version;
}

glm::ivec2 Overlay::TextureSize(TextureId id) {
  auto& t = OverlayTextures();
  if (id >= t.size() || !t[id].alive) return {0, 0};
  return {t[id].w, t[id].h};
}

void Overlay::Draw(TextureId texture, std::span<const OverlayVertex> triangles) {
  Touch();
  Queue& q = Q();
  // Seven vertices queue six; fewer than three queue nothing and make no batch.
  const size_t n = triangles.size() - triangles.size() % 3;
  if (n == 0) return;
  auto& t = OverlayTextures();
  if (texture >= t.size() || !t[texture].alive) texture = kWhite;
  const auto first = static_cast<uint32_t>(q.vertices.size());
  q.vertices.insert(q.vertices.end(), triangles.begin(),
                    triangles.begin() + static_cast<std::ptrdiff_t>(n));
  // Nothing drawn after the effects' mark joins a batch from before it.
  const bool after_mark = q.effects_at == q.batches.size();
  if (!after_mark && !q.batches.empty() && q.batches.back().texture == texture &&
      q.batches.back().clip == q.clip && q.batches.back().first + q.batches.back().count == first)
    q.batches.back().count += static_cast<uint32_t>(n);
  else
    q.batches.push_back({texture, first, static_cast<uint32_t>(n), q.clip});
}

void Overlay::SetClip(int x, int y, int w, int h) {
  Touch();
  // A negative width would read as no clip, so it becomes 0, an empty rectangle.
  Q().clip = {x, y, std::max(w, 0), std::max(h, 0)};
}

void Overlay::ClearClip() {
  Touch();
  Q().clip = {0, 0, -1, -1};
}

void Overlay::MarkEffects() {
  Touch();
  Queue& q = Q();
  if (q.effects_at == SIZE_MAX) q.effects_at = q.batches.size();
}

size_t Overlay::EffectsBatch() {
  const Queue& q = Q();
  // With no mark, SIZE_MAX comes down to the batch count, which puts the effects after everything.
  return std::min(q.effects_at, q.batches.size());
}

// The span views the queue's own storage, so it must not be held across a later Draw or
// ClearQueue.
std::span<const Overlay::Batch> Overlay::Batches() {
  return Q().batches;
}

std::span<const OverlayVertex> Overlay::Vertices() {
  return Q().vertices;
}

void Overlay::ClearQueue() {
  Queue& q = Q();
  q.vertices.clear();
  q.batches.clear();
  q.clip = {0, 0, -1, -1};
  q.effects_at = SIZE_MAX;
}

}  // namespace engine::render
