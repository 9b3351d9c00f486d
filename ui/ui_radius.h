#pragma once
// Bends a UI element onto a circular arc, quad by quad: a line of text (one quad per letter)
// then follows a circle like lettering on a badge.
#include "engine/ui/graphic.h"

class UIRadius : public engine::ui::MeshModifier {
 public:
  // Radius of the arc in the element's units: positive arches the line (its ends bend down),
  // negative sags it (its ends bend up), 0 leaves it straight.
  int radius = 100;
  // A quad whose centre is x units from the pivot lands spaceCoff * x units along the arc.
  float spaceCoff = 1.0f;

  void ModifyMesh(engine::ui::VertexList& vh) override;
};
