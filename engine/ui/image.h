#pragma once
// A rectangle of colour, optionally textured, optionally drawn only up to a fill amount.
#include <memory>

#include "engine/ui/graphic.h"

namespace engine::ui {

class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical };
  // Where a fill starts: the left / bottom edge, or the right / top edge.
  enum class FillOrigin { Start, End };

  Type GetType() const { return type_; }
  void SetType(Type t);
  FillMethod GetFillMethod() const { return fill_method_; }
  void SetFillMethod(FillMethod m);
  FillOrigin GetFillOrigin() const { return fill_origin_; }
  void SetFillOrigin(FillOrigin o);
  // Kept within 0..1 (a NaN counts as 0). Only a filled image shows it.
  float FillAmount() const { return fill_amount_; }
  void SetFillAmount(float amount);

  // Optional texture (shared: many images may use one), stretched over the rectangle.
  void SetTexture(std::shared_ptr<const PixelImage> texture);
  const PixelImage* Texture() const override { return texture_.get(); }
  // Nine-slice drawing of a simple image: the texture's outer `texture_border` pixels keep
  // `border` local units at any size (rounded corners stay round); 0 stretches the whole
  // texture.
  void SetSliced(float texture_border, float border);

 protected:
  void Populate(VertexList& vh) override;

 private:
  Type type_ = Type::Simple;
  FillMethod fill_method_ = FillMethod::Horizontal;
  FillOrigin fill_origin_ = FillOrigin::Start;
  float fill_amount_ = 1.0f;
  float slice_texture_border_ = 0.0f;
  float slice_border_ = 0.0f;
  std::shared_ptr<const PixelImage> texture_;
};

// A white rounded rectangle texture (corner radius in pixels of a size x size image), for
// panels and buttons tinted by their colour.
std::shared_ptr<const PixelImage> RoundedRectTexture(int size, float corner_radius);

}  // namespace engine::ui
