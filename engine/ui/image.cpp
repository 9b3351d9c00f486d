/*
 * Builds the quads of a coloured or textured rectangle. The setters store a value and mark the
 * geometry dirty when the result may differ. Populate then chooses between a grid of nine quads,
 * for a sliced texture, and one quad that may be cut at the fill amount. RoundedRectTexture makes
 * a white image with its shape in the alpha channel; the Corner field shares one such image and
 * uses slicing to give it the wanted radius.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

void Image::SetType(Type t) {
  if (t == type_) return;
  type_ = t;
  SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod m) {
  if (m == fill_method_) return;
  fill_method_ = m;
  SetVerticesDirty();
}

void Image::SetFillOrigin(FillOrigin o) {
  if (o == fill_origin_) return;
  fill_origin_ = o;
  SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
  // NaN is handled first because std::clamp would pass it through, and as it never equals itself
  // the test below would then see a change on every call.
  amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
  if (amount == fill_amount_) return;
  fill_amount_ = amount;
  // A simple image does not show the amount. The stored value takes effect once SetType selects
  // Filled, which marks the geometry dirty itself.
  if (type_ == Type::Filled) SetVerticesDirty();
}

void Image::SetTexture(std::shared_ptr<const PixelImage> texture) {
  texture_ = std::move(texture);
  SetVerticesDirty();
}

void Image::SetSliced(float texture_border, float border) {
  // A negative border becomes 0, which turns slicing off, since Populate wants both borders above
  // 0.
  slice_texture_border_ = std::max(texture_border, 0.0f);
  slice_border_ = std::max(border, 0.0f);
  SetVerticesDirty();
}

void Image::Populate(VertexList& vh) {
  const RectTransform* rt = Rect();
  if (!rt) return;
  const ui::Rect r = rt->LocalRect();
  // The size checks guard the divisions below. A filled image does not take this branch, so its
  // texture is stretched whole and then cut.
  if (type_ == Type::Simple && texture_ && texture_->width > 0 && texture_->height > 0 &&
      slice_border_ > 0.0f && slice_texture_border_ > 0.0f) {
    // Three columns and rows: fixed corners, stretched edges and middle.
    const float b = std::min({slice_border_, r.size.x * 0.5f, r.size.y * 0.5f});
    const glm::vec2 tb(slice_texture_border_ / static_cast<float>(texture_->width),
                       slice_texture_border_ / static_cast<float>(texture_->height));
    // b is at most half of each side, so the inner grid lines cannot cross. A 200 x 40 rectangle
    // with a border of 30 gets b = 20: the top and bottom rows meet and the middle row has no
    // height.
    const float xs[4] = {r.min.x, r.min.x + b, r.Max().x - b, r.Max().x};
    const float ys[4] = {r.min.y, r.min.y + b, r.Max().y - b, r.Max().y};
    const float us[4] = {0.0f, tb.x, 1.0f - tb.x, 1.0f};
    const float vs[4] = {0.0f, tb.y, 1.0f - tb.y, 1.0f};
    const glm::vec4 c = Color();
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        UIVertex q[4];
        // Grid lines of the cell's corners in the order AddQuad expects. Column 1, row 0 gives
        // (1,0), (1,1), (2,1), (2,0).
        const int cx[4] = {col, col, col + 1, col + 1}, cy[4] = {row, row + 1, row + 1, row};
        for (int k = 0; k < 4; ++k) {
          q[k].position = {xs[cx[k]], ys[cy[k]], 0.0f};
          q[k].uv = {us[cx[k]], vs[cy[k]]};
          q[k].color = c;
        }
        vh.AddQuad(q);
      }
    return;
  }
  glm::vec2 lo = r.min, hi = r.Max();
  glm::vec2 uv_lo(0.0f), uv_hi(1.0f);
  if (type_ == Type::Filled) {
    // Adds no vertices at all rather than a quad of zero width.
    if (fill_amount_ <= 0.0f) return;
    const int axis = fill_method_ == FillMethod::Horizontal ? 0 : 1;
    // The texture is cut, not squeezed: the uv follows the cut edge.
    if (fill_origin_ == FillOrigin::Start) {
      // With lo = -100, a width of 200 and an amount of 0.25, Start ends the quad at -50 with uv
      // 0.25, while End begins it at 50 with uv 0.75.
      hi[axis] = lo[axis] + r.size[axis] * fill_amount_;
      uv_hi[axis] = fill_amount_;
    } else {
      lo[axis] = hi[axis] - r.size[axis] * fill_amount_;
      uv_lo[axis] = 1.0f - fill_amount_;
    }
  }
  const glm::vec4 c = Color();
  UIVertex q[4];
  q[0].position = {lo.x, lo.y, 0.0f};
  q[0].uv = {uv_lo.x, uv_lo.y};
  q[1].position = {lo.x, hi.y, 0.0f};
  q[1].uv = {uv_lo.x, uv_hi.y};
  q[2].position = {hi.x, hi.y, 0.0f};
  q[2].uv = {uv_hi.x, uv_hi.y};
  q[3].position = {hi.x, lo.y, 0.0f};
  q[3].uv = {uv_hi.x, uv_lo.y};
  for (UIVertex& v : q) v.color = c;
  vh.AddQuad(q);
}

std::shared_ptr<const PixelImage> RoundedRectTexture(int size, float corner_radius) {
  auto img = std::make_shared<PixelImage>();
  img->width = img->height = size;
  img->channels = 4;
  // Colour stays white even where alpha falls to 0, so filtering along the edge does not blend in
  // a dark fringe.
  img->pixels.assign(static_cast<size_t>(size) * size * 4, 255);
  // Capping r at half the size keeps r <= size - r, the order of bounds that std::clamp needs
  // below.
  const float r = std::clamp(corner_radius, 0.0f, size * 0.5f);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Distance outside the rounded rectangle, anti-aliased over one pixel.
      const float px = x + 0.5f, py = y + 0.5f;
      // The nearest point of the rectangle shrunk by r on each side; the outline lies at distance
      // r from it.
      const float cx = std::clamp(px, r, size - r), cy = std::clamp(py, r, size - r);
      const float d = std::hypot(px - cx, py - cy) - r;
      // d = -0.5 or less gives alpha 255, d = 0 gives 128, and d = 0.5 or more gives 0.
      const float a = std::clamp(0.5f - d, 0.0f, 1.0f);
      img->pixels[(static_cast<size_t>(y) * size + x) * 4 + 3] =
          static_cast<uint8_t>(std::lround(a * 255.0f));
    }
  }
  return img;
}

TS_REGISTER_COMPONENT(Image) {
  using J = nlohmann::json;
  type.Field(
          "Color", "vector",
          [](Image& im, const J& j, FieldContext& c) {
            glm::vec4 v(1.0f);
            FieldCodec<glm::vec4>::Set(v, j, im.Owner(), c);
            im.SetColor(v);
          },
          [](const Image& im) -> J {
            const glm::vec4 c = im.Color();
            return J::array({c.x, c.y, c.z, c.w});
          })
      .Field(
          "Filled", "bool",
          [](Image& im, const J& j, FieldContext& c) {
            if (!j.is_boolean()) return c.Problem("expected bool");
            im.SetType(j.get<bool>() ? Image::Type::Filled : Image::Type::Simple);
          },
          [](const Image& im) -> J { return im.GetType() == Image::Type::Filled; })
      .Field(
          "FillVertical", "bool",
          [](Image& im, const J& j, FieldContext& c) {
            if (!j.is_boolean()) return c.Problem("expected bool");
            im.SetFillMethod(j.get<bool>() ? Image::FillMethod::Vertical
                                           : Image::FillMethod::Horizontal);
          },
          [](const Image& im) -> J { return im.GetFillMethod() == Image::FillMethod::Vertical; })
      .Field(
          "FillAmount", "float",
          [](Image& im, const J& j, FieldContext& c) {
            if (!j.is_number()) return c.Problem("expected float");
            im.SetFillAmount(j.get<float>());
          },
          [](const Image& im) -> J { return im.FillAmount(); })
      // Rounded corners of this radius in local units (half the size: a circle or a pill);
      // 0 leaves the image square.
      .Field("Corner", "float", [](Image& im, const J& j, FieldContext& c) {
        if (!j.is_number() || j.get<float>() < 0.0f) return c.Problem("expected a float >= 0");
        const float radius = j.get<float>();
        if (radius == 0.0f) return;
        // Made on the first non-zero Corner and then shared. The radius is half the size, so the
        // texture is a full circle and each 64-pixel slice is one quarter of it. The uv lines fall
        // at 0, 0.5, 0.5 and 1, so the middle cells stretch the circle's centre lines.
        static const std::shared_ptr<const PixelImage> round = RoundedRectTexture(128, 64.0f);
        im.SetTexture(round);
        im.SetSliced(64.0f, radius);
      });
}

}  // namespace engine::ui
