#pragma once
// A TrueType font rasterised once into a coverage atlas (stb_truetype), with the metrics that
// text layout needs. Fonts are found at run time among the system's fonts.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/graphic.h"

namespace engine::ui {

struct Glyph {
  // The glyph's box relative to the pen on the baseline, y up, in atlas pixels.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Its place in the atlas (uv, v up).
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float advance = 0;
  bool visible = false;  // spaces have an advance but no box
};

class Font {
 public:
  // Loads a TrueType file and bakes its Latin glyphs and a few symbols at `pixel_height`. Throws
  // std::runtime_error naming the file when it cannot be read or parsed.
  static std::shared_ptr<Font> Load(const std::string& path, float pixel_height = 64.0f);
  // The game's default font (bold sans), loaded once; null (logged once) when none is installed.
  static std::shared_ptr<Font> Default();
  // Where Default() looks, in order.
  static std::vector<std::string> DefaultSearchPaths();

  ~Font();

  const std::string& Path() const { return path_; }
  float PixelHeight() const { return pixel_height_; }
  // Metrics in atlas pixels; multiply by (size / PixelHeight()) for a font size.
  float Ascent() const { return ascent_; }
  float Descent() const { return descent_; }  // negative
  float LineGap() const { return line_gap_; }
  // The glyph of a code point; unknown ones give '?'.
  const Glyph& GetGlyph(uint32_t codepoint) const;
  float Kerning(uint32_t a, uint32_t b) const;
  const std::shared_ptr<PixelImage>& Atlas() const { return atlas_; }

 private:
  Font() = default;
  std::string path_;
  float pixel_height_ = 64.0f;
  float ascent_ = 0, descent_ = 0, line_gap_ = 0;
  float scale_ = 1.0f;
  std::vector<unsigned char> ttf_;
  struct Info;
  std::unique_ptr<Info> info_;
  std::unordered_map<uint32_t, Glyph> glyphs_;
  Glyph missing_;
  std::shared_ptr<PixelImage> atlas_;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace engine::ui
