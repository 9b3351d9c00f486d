#pragma once
// The primary pointer (mouse button 0, or the first finger) as three class-wide events: press,
// held (once per frame while pressed) and release. Every event hands its listeners the one
// shared gesture record. One active QoInput component in the scene gives the per-frame sample;
// the state, the switch and the listeners are class-wide and outlive any level.
#include <glm/glm.hpp>

#include "engine/core/component.h"
#include "engine/core/event.h"

class QoInput : public engine::Component {
 public:
  // The gesture record, shared by reference with every listener. Positions are screen pixels,
  // origin at the bottom-left, y up.
  class C_InputData {
   public:
    glm::vec2 DeltaPos{0.0f};      // movement since the previous sample of this gesture
    glm::vec2 MousePos{0.0f};      // pointer position at the latest sample
    glm::vec2 MouseDownPos{0.0f};  // pointer position at the press
    // Offset of the pointer from the press position (one sample behind while held).
    const glm::vec2& TotalDeltaPos() const { return totalDeltaPos; }

    void MouseDown();
    void Refresh();
    void MouseUp();
    void Reset();

   private:
    glm::vec2 totalDeltaPos{0.0f};
  };

  using InputEvent = engine::Event<C_InputData&>;

  static inline InputEvent E_OnMouseDown;
  static inline InputEvent E_OnMouseUp;
  static inline InputEvent E_OnMouse;

  static bool CanInput() { return canInput; }
  // Switching off during a press ends the gesture at once (the release step runs inside);
  // switching on while a finger is down starts one at once (the press step runs inside).
  static void SetCanInput(bool on);

  static inline bool isPressDown = false;

  static void OnMouseDown();  // the press step
  static void OnMouseUp();    // the release step

  // The shared record (for listeners that are not handed it, and for tests).
  static C_InputData& Data() { return InputData; }
  // Back to the state at program start: no listeners, input off, idle, zero record.
  static void ResetAll();

 protected:
  void Frame() override;  // the per-frame sample

 private:
  static void OnMouse();  // the held step
  static inline bool canInput = false;
  static C_InputData InputData;  // made when the class is first used
};

using C_InputData = QoInput::C_InputData;
