#pragma once
// How the last won run went, for the win panel: the runner writes it at the win (the share of
// the crowd of its colour it knocked over, as stars), the panel reads it.
struct RunScore {
  static inline int Stars = 3;  // 1..3
};
