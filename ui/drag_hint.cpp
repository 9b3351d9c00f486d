/*
 * Decides each frame whether the drag hint is up, and swings its hand while it is. A level refresh
 * clears the dragged flag, and a press during a run sets it, which hides the hint until the next
 * refresh.
 */
#include "ui/drag_hint.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "kit/qo_input.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"

void DragHint::Created() {
  if (LevelController* lc = LevelController::Instance())
    lc->E_LevelRefresh.Add(this, &DragHint::OnLevelRefresh);
  // Matches showing = false; Frame touches Hint only on a change, so a hint left active would stay
  // up.
  if (Hint) Hint->SetActive(false);
}

void DragHint::OnLevelRefresh() {
  dragged = false;
}

void DragHint::Frame() {
  LevelController* lc = LevelController::Instance();
  const bool run = GameManager::GameState == GameState::Normal && QoInput::CanInput();
  if (run && QoInput::isPressDown) dragged = true;
  const bool show = run && !dragged && lc && lc->CurrentLevelNum == 1;
  if (show != showing) {
    showing = show;
    // Each showing starts the hand from the centre, since sin(0) is 0.
    clock = 0.0f;
    if (Hint) Hint->SetActive(show);
  }
  if (!showing || !Hand) return;
  clock += engine::Engine::Current().GetClock().UnscaledDeltaTime();
  if (auto* rt = Hand->GetComponent<engine::ui::RectTransform>()) {
    // With a Period of 1.6, a clock of 0.4 is a quarter turn and puts the hand at +Sweep; 1.2 puts
    // it at -Sweep.
    const float phase = clock / Period * 6.2831853f;
    const glm::vec2 at = rt->AnchoredPosition();
    rt->SetAnchoredPosition({Sweep * std::sin(phase), at.y});
  }
}

struct DragHintFields {
  static void Register(engine::TypeBuilder<DragHint>& type) {
    type.Field("Hint", &DragHint::Hint)
        .Field("Hand", &DragHint::Hand)
        .Field("Sweep", &DragHint::Sweep)
        .Field("Period", &DragHint::Period);
  }
};

TS_REGISTER_COMPONENT(DragHint) {
  DragHintFields::Register(type);
}
