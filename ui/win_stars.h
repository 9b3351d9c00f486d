#pragma once
// The win panel's stars: each time the panel shows, as many gold stars as the run earned (the
// share of the crowd of the runner's colour it knocked over), the rest as outlines.
#include "engine/core/component.h"

class WinStars : public engine::Component {
 public:
  // The stars shown last (0 before the panel first showed).
  int Shown() const { return shown; }
  // The caption for `stars` of three: "★ ★ ☆".
  static const char* Caption(int stars);

 protected:
  void Enabled() override;

 private:
  int shown = 0;
};
