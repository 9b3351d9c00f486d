/*
 * Turns a UTF-8 string into glyph quads aligned inside the element's rectangle. Setters only store
 * a value and mark the geometry dirty; Populate later decodes the string, places the block of
 * lines and calls Emit once per copy of the glyphs. Measuring and emitting share the same line
 * splitting and kerning, so a line's width matches where its pen ends. The component fields at the
 * end go through the same setters.
 */
#include "engine/ui/text.h"

#include <algorithm>

#include "engine/core/fields.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

void Text::SetText(std::string_view text) {
  // Setting the same string again costs no rebuild, so callers may do it every frame.
  if (text == text_) return;
  text_.assign(text.data(), text.size());
  SetVerticesDirty();
}

void Text::SetFontSize(float size) {
  if (size == font_size_) return;
  font_size_ = size;
  SetVerticesDirty();
}

void Text::SetOutline(glm::vec4 colour, float width) {
  outline_colour_ = colour;
  // A negative width becomes 0, which Populate treats as no outline.
  outline_width_ = std::max(width, 0.0f);
  SetVerticesDirty();
}

void Text::SetAlignment(TextAlign a) {
  if (a == align_) return;
  align_ = a;
  SetVerticesDirty();
}

void Text::SetFont(std::shared_ptr<Font> font) {
  font_ = std::move(font);
  SetVerticesDirty();
}

Font* Text::GetFont() const {
  if (font_) return font_.get();
  // Looked up on first need and then shared by all texts without a font of their own; a null
  // result is kept as well.
  static const std::shared_ptr<Font> fallback = Font::Default();
  return fallback.get();
}

const PixelImage* Text::Texture() const {
  const Font* f = GetFont();
  return f ? f->Atlas().get() : nullptr;
}

namespace {
// Width of one line in atlas pixels.
float LineWidth(const Font& f, const std::vector<uint32_t>& cps, size_t begin, size_t end) {
  float w = 0.0f;
  for (size_t i = begin; i < end; ++i) {
    w += f.GetGlyph(cps[i]).advance;
    // Kerning applies only between neighbours on the same line, so the last glyph adds none.
    if (i + 1 < end) w += f.Kerning(cps[i], cps[i + 1]);
  }
  return w;
}

// Calls fn(begin, end) per line, with the newline left out. The loop runs one step past the last
// code point to close the final line: "a\n" gives (0, 1) and the empty line (2, 2).
template <typename F>
void ForEachLine(const std::vector<uint32_t>& cps, F&& fn) {
  size_t start = 0;
  for (size_t i = 0; i <= cps.size(); ++i)
    if (i == cps.size() || cps[i] == '\n') {
      fn(start, i);
      start = i + 1;
    }
}
}  // namespace

float Text::PreferredWidth() const {
  const Font* f = GetFont();
  if (!f) return 0.0f;
  const auto cps = DecodeUtf8(text_);
  const float k = font_size_ / f->PixelHeight();
  float w = 0.0f;
  ForEachLine(cps, [&](size_t b, size_t e) { w = std::max(w, LineWidth(*f, cps, b, e) * k); });
  return w;
}

void Text::Populate(VertexList& vh) {
  const Font* f = GetFont();
  const RectTransform* rt = Rect();
  if (!f || !rt || text_.empty()) return;
  const auto cps = DecodeUtf8(text_);
  const float k = font_size_ / f->PixelHeight();
  const float ascent = f->Ascent() * k, descent = f->Descent() * k;
  // Descent is negative, so subtracting it adds to the height.
  const float line_h = (f->Ascent() - f->Descent() + f->LineGap()) * k;
  size_t lines = 1;
  for (uint32_t c : cps) lines += c == '\n';
  // The line gap counts only between lines. With ascent 30, descent -10 and gap 4, line_h is 44
  // and three lines take 2 * 44 + 40 = 128.
  const float block_h = static_cast<float>(lines - 1) * line_h + (ascent - descent);

  const ui::Rect r = rt->LocalRect();
  // TextAlign runs row by row, three columns each: MiddleRight is 5, giving column 2 and row 1.
  // Reordering the enum would break this.
  const int col = static_cast<int>(align_) % 3, row = static_cast<int>(align_) / 3;
  float top = row == 0 ? r.Max().y : row == 1 ? r.Center().y + block_h * 0.5f : r.min.y + block_h;
  // The glyphs once per pass: the outline's copies, shifted around the glyph, then the glyphs.
  const bool outlined = outline_width_ > 0.0f && outline_colour_.a > 0.0f;
  // Eight directions at equal distance (a width of 2 moves a diagonal copy by about 1.414 on each
  // axis), then the unshifted glyphs, which must stay last to cover the outline.
  static constexpr glm::vec2 kAround[] = {
      {1, 0},  {0.7071f, 0.7071f},  {0, 1}, {-0.7071f, 0.7071f}, {-1, 0}, {-0.7071f, -0.7071f},
      {0, -1}, {0.7071f, -0.7071f}, {0, 0}};
  const size_t first = outlined ? 0 : 8;
  for (size_t pass = first; pass < 9; ++pass)
    Emit(
        vh, *f, cps, k, ascent, line_h, top, col, r, kAround[pass] * outline_width_,
        pass == 8 ? Color() : glm::vec4(glm::vec3(outline_colour_), outline_colour_.a * Color().a));
}

void Text::Emit(VertexList& vh, const Font& font, const std::vector<uint32_t>& cps, float k,
                float ascent, float line_h, float top, int col, const ui::Rect& r, glm::vec2 shift,
                glm::vec4 colour) const {
  const Font* f = &font;
  float baseline = top - ascent + shift.y;
  ForEachLine(cps, [&](size_t b, size_t e) {
    const float w = LineWidth(*f, cps, b, e) * k;
    // Each line is aligned by its own width, so centred lines of different lengths share a centre.
    float pen = (col == 0 ? r.min.x : col == 1 ? r.Center().x - w * 0.5f : r.Max().x - w) + shift.x;
    for (size_t i = b; i < e; ++i) {
      const Glyph& g = f->GetGlyph(cps[i]);
      if (g.visible) {
        UIVertex q[4];
        const float x0 = pen + g.x0 * k, x1 = pen + g.x1 * k;
        const float y0 = baseline + g.y0 * k, y1 = baseline + g.y1 * k;
        q[0].position = {x0, y0, 0};
        q[0].uv = {g.u0, g.v0};
        q[1].position = {x0, y1, 0};
        q[1].uv = {g.u0, g.v1};
        q[2].position = {x1, y1, 0};
        q[2].uv = {g.u1, g.v1};
        q[3].position = {x1, y0, 0};
        q[3].uv = {g.u1, g.v0};
        for (UIVertex& v : q) v.color = colour;
        vh.AddQuad(q);
      }
      // The pen moves for invisible glyphs too, which is how spaces leave a gap.
      pen += g.advance * k;
      if (i + 1 < e) pen += f->Kerning(cps[i], cps[i + 1]) * k;
    }
    baseline -= line_h;
  });
}

TS_REGISTER_COMPONENT(Text) {
  using J = nlohmann::json;
  type.Field(
          "Text", "string",
          [](Text& t, const J& j, FieldContext& c) {
            if (!j.is_string()) return c.Problem("expected string");
            t.SetText(j.get<std::string>());
          },
          [](const Text& t) -> J { return t.GetText(); })
      .Field(
          "FontSize", "float",
          [](Text& t, const J& j, FieldContext& c) {
            if (!j.is_number()) return c.Problem("expected float");
            t.SetFontSize(j.get<float>());
          },
          [](const Text& t) -> J { return t.FontSize(); })
      .Field(
          "Alignment", "enum",
          [](Text& t, const J& j, FieldContext& c) {
            // The type test comes first so that only integers are converted, and the range matches
            // TextAlign's nine values, keeping the cast below valid.
            if (!j.is_number_integer() || j.get<int>() < 0 || j.get<int>() > 8)
              return c.Problem("expected an alignment 0..8");
            t.SetAlignment(static_cast<TextAlign>(j.get<int>()));
          },
          [](const Text& t) -> J { return static_cast<int>(t.Alignment()); })
      .Field(
          "Color", "vector",
          [](Text& t, const J& j, FieldContext& c) {
            glm::vec4 v(1.0f);
            FieldCodec<glm::vec4>::Set(v, j, t.Owner(), c);
            t.SetColor(v);
          },
          [](const Text& t) -> J {
            const glm::vec4 c = t.Color();
            return J::array({c.x, c.y, c.z, c.w});
          })
      .Field(
          "Outline", "vector",
          [](Text& t, const J& j, FieldContext& c) {
            glm::vec4 v(0.0f);
            FieldCodec<glm::vec4>::Set(v, j, t.Owner(), c);
            // Colour and width share one setter, so each field passes the other's current value
            // back and the two can be set in either order.
            t.SetOutline(v, t.OutlineWidth());
          },
          [](const Text& t) -> J {
            const glm::vec4 c = t.OutlineColour();
            return J::array({c.x, c.y, c.z, c.w});
          })
      .Field(
          "OutlineWidth", "float",
          [](Text& t, const J& j, FieldContext& c) {
            if (!j.is_number()) return c.Problem("expected float");
            t.SetOutline(t.OutlineColour(), j.get<float>());
          },
          [](const Text& t) -> J { return t.OutlineWidth(); });
}

}  // namespace engine::ui
