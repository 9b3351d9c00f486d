#pragma once
// A text element: lines of UTF-8 text in a font, aligned in the element's rectangle, one quad
// per visible glyph (spaces advance the pen and draw nothing).
#include <memory>
#include <string>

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

class Text : public Graphic {
 public:
  const std::string& GetText() const { return text_; }
  void SetText(std::string text);
  // Font size in the canvas's units (the height of the font's em box).
  float FontSize() const { return font_size_; }
  void SetFontSize(float size);
  TextAlign Alignment() const { return align_; }
  void SetAlignment(TextAlign a);
  // Null: the default font.
  void SetFont(std::shared_ptr<Font> font);
  Font* GetFont() const;
  // The width of the widest line at the current size, in local units.
  float PreferredWidth() const;

  const PixelImage* Texture() const override;

 protected:
  void Populate(VertexList& vh) override;

 private:
  std::string text_;
  float font_size_ = 40.0f;
  TextAlign align_ = TextAlign::MiddleCenter;
  std::shared_ptr<Font> font_;
};

}  // namespace engine::ui
