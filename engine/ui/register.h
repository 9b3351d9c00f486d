#pragma once
// Registers this module's component types: the canvas, rectangles, images, texts and buttons.

namespace engine {

void RegisterUiComponents();

}  // namespace engine
