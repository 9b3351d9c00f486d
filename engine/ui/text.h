#pragma once
// A text element: lines of UTF-8 text in a font, aligned in the element's rectangle, one quad
// per visible glyph (spaces advance the pen and draw nothing).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/font.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

enum class TextAlign {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

struct Rect;

class Text : public Graphic {
 public:
  // Room every text keeps for its string from the start: a caption or a panel line set in play
  // (the fail panel's cause) is copied into it without taking from the heap.
  static constexpr size_t kKeptRoom = 63;
  Text() { text_.reserve(kKeptRoom); }
  const std::string& GetText() const { return text_; }
  // Copied into the text's own buffer, which keeps its room.
  void SetText(std::string_view text);
  // Font size in the canvas's units (the height of the font's em box).
  float FontSize() const { return font_size_; }
  void SetFontSize(float size);
  TextAlign Alignment() const { return align_; }
  void SetAlignment(TextAlign a);
  // Null: the default font.
  void SetFont(std::shared_ptr<Font> font);
  Font* GetFont() const;
  // An outline around every glyph: `width` canvas units of `colour` (alpha 0: none), drawn under
  // the glyphs, so a caption reads over any sky, gate or crowd.
  glm::vec4 OutlineColour() const { return outline_colour_; }
  float OutlineWidth() const { return outline_width_; }
  void SetOutline(glm::vec4 colour, float width);
  // The width of the widest line at the current size, in local units.
  float PreferredWidth() const;

  const PixelImage* Texture() const override;

 protected:
  void Populate(VertexList& vh) override;

 private:
  // One copy of every glyph, shifted by `shift`, in `colour`.
  void Emit(VertexList& vh, const Font& font, const std::vector<uint32_t>& cps, float k,
            float ascent, float line_h, float top, int col, const ui::Rect& r, glm::vec2 shift,
            glm::vec4 colour) const;
  std::string text_;
  float font_size_ = 40.0f;
  TextAlign align_ = TextAlign::MiddleCenter;
  std::shared_ptr<Font> font_;
  glm::vec4 outline_colour_{0.0f};
  float outline_width_ = 0.0f;
};

}  // namespace engine::ui
