#include "kit/qo_input.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"

QoInput::C_InputData QoInput::InputData;

namespace {
glm::vec2 Pointer() {
  engine::Engine* e = engine::Engine::CurrentOrNull();
  return e ? e->GetInput().PointerPosition() : glm::vec2(0.0f);
}
}  // namespace

void QoInput::C_InputData::MouseDown() {
  const glm::vec2 p = Pointer();
  MouseDownPos = p;
  DeltaPos = glm::vec2(0.0f);
  MousePos = p;
}

void QoInput::C_InputData::Refresh() {
  const glm::vec2 p = Pointer();
  DeltaPos = p - MousePos;
  totalDeltaPos = MousePos - MouseDownPos;  // from the previous sample, before MousePos moves
  MousePos = p;
}

void QoInput::C_InputData::MouseUp() {
  const glm::vec2 p = Pointer();
  MousePos = p;
  totalDeltaPos = p - MouseDownPos;
}

void QoInput::C_InputData::Reset() {
  totalDeltaPos = DeltaPos = MousePos = MouseDownPos = glm::vec2(0.0f);
}

void QoInput::SetCanInput(bool on) {
  const bool was_on = canInput;
  canInput = on;
  if (!on && isPressDown) OnMouseUp();
  // A finger already down when input comes on (held through the intro, say) is taken up as a
  // press at once, so it steers from the first frame instead of waiting to be lifted.
  if (on && !was_on && !isPressDown) {
    engine::Engine* e = engine::Engine::CurrentOrNull();
    if (e && e->GetInput().PointerHeld()) OnMouseDown();
  }
}

void QoInput::OnMouseDown() {
  isPressDown = true;
  InputData.MouseDown();
  E_OnMouseDown.Raise(InputData);
}

void QoInput::OnMouse() {
  InputData.Refresh();
  E_OnMouse.Raise(InputData);
}

void QoInput::OnMouseUp() {
  isPressDown = false;
  InputData.MouseUp();
  E_OnMouseUp.Raise(InputData);
  InputData.Reset();
}

void QoInput::ResetAll() {
  E_OnMouseDown.Clear();
  E_OnMouseUp.Clear();
  E_OnMouse.Clear();
  canInput = false;
  isPressDown = false;
  InputData.Reset();
}

void QoInput::Frame() {
  const engine::Input& in = GetScene().GetEngine().GetInput();
  if (canInput) {
    // A press that landed on a UI button is the button's, not the start of a drag. The release
    // is always seen, so a gesture can never be left hanging.
    // A press already taken up when input came on this frame is not pressed again.
    if (in.PointerDown() && !in.PointerClaimed() && !isPressDown) OnMouseDown();
    if (in.PointerUp()) OnMouseUp();
  }
  if (isPressDown) OnMouse();
}

TS_REGISTER_COMPONENT(QoInput) {}
