#pragma once
// Pointer and keyboard state for one frame. The window build feeds it from SDL events (mouse and
// finger alike), the headless build from the --input script; game code reads only this.
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct PointerEvent {
  enum class Kind { Down, Move, Up };
  Kind kind;
  glm::vec2 position;  // screen pixels, origin bottom-left
};

// Everything that happened since the previous frame.
struct InputFrame {
  // Room for a frame's events that the app's frame keeps from the start, so the first touch of
  // a run (or a script's first tap) takes nothing from the heap; Clear keeps it.
  static constexpr size_t kRoom = 16;
  void Reserve() {
    pointer.reserve(kRoom);
    keys_down.reserve(kRoom);
  }
  std::vector<PointerEvent> pointer;
  std::vector<std::string> keys_down;  // SDL key names: "W", "B", "="
  void Clear() {
    pointer.clear();
    keys_down.clear();
  }
};

class Input {
 public:
  // Step 1 of the frame: takes the events of this frame.
  void BeginFrame(const InputFrame& frame);

  // Primary pointer (button 0 / first finger).
  bool PointerDown() const { return down_this_frame_; }
  bool PointerUp() const { return up_this_frame_; }
  bool PointerHeld() const { return held_; }
  glm::vec2 PointerPosition() const { return position_; }
  bool KeyDown(std::string_view name) const;

  int ScreenWidth() const { return width_; }
  int ScreenHeight() const { return height_; }
  void SetScreenSize(int w, int h) {
    width_ = w;
    height_ = h;
  }

  // Pointer events claimed by the UI this frame do not reach game input: the UI calls this
  // when a press lands on a button.
  void ClaimPointer() { claimed_ = true; }
  bool PointerClaimed() const { return claimed_; }

 private:
  bool down_this_frame_ = false;
  bool up_this_frame_ = false;
  bool held_ = false;
  bool claimed_ = false;
  glm::vec2 position_{0.0f};
  std::vector<std::string> keys_;
  int width_ = 1080;
  int height_ = 1920;
};

// The --input script: one event a line, '#' comments.
//   <frame> down <x> <y> | move <x> <y> | up | tap <x> <y> | key <NAME> | click <UI object name>
// A tap is a down on its frame and an up on the next. A recorded session (--record) adds
//   screen <W>x<H>        (before the first event) the screen the points were written for
//   <frame> dt <seconds>  the frame time from that frame on (a live session's real frame times)
//   <frame> end           the session ended after that many frames
struct ScriptEvent {
  enum class Kind { Down, Move, Up, Key, Click };
  long frame;
  Kind kind;
  glm::vec2 position{0.0f};
  std::string text;  // key name or UI object name
};

struct InputScript {
  // The last frame a script line may name (a tap or click releases one frame later). About 190
  // days at 60 frames a second; bounding it keeps frame arithmetic away from overflow.
  static constexpr long kMaxFrame = 1'000'000'000;
  static constexpr size_t kMaxScriptBytes = 16 * 1024 * 1024;  // a file larger is refused
  // The screen the script was written for: its points are mapped onto the screen it plays on.
  // A script without a "screen" line was written for the default headless screen.
  int screen_width = 1080;
  int screen_height = 1920;
  std::vector<ScriptEvent> events;  // sorted by frame, stable
  struct FrameTime {
    long frame;
    double dt;
  };
  std::vector<FrameTime> frame_times;  // sorted by frame
  long end_frame = -1;                 // the "end" line's frame; -1 when there is none
  // The number of frames the script needs to play whole: past its last event (a tap's or
  // click's release included) and to its "end" line.
  long Length() const;
  // Throws std::runtime_error naming the line and what is wrong.
  static InputScript Parse(std::string_view text, std::string_view source_name);
  static InputScript Load(const std::string& path);
};

// Hands the scripted events frame by frame to an InputFrame. Clicks are resolved to a screen
// point by the resolver (the UI provides it); an unknown name is reported through `on_error`.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(InputScript script) : script_(std::move(script)) {
    pending_up_.reserve(InputFrame::kRoom);
  }
  using ClickResolver = bool (*)(std::string_view name, glm::vec2& centre);
  static void SetClickResolver(ClickResolver r);
  // The screen point a click on that shown UI element lands on; false when none is shown.
  static bool ResolveClick(std::string_view name, glm::vec2& centre);
  // The screen the events land on: their points are scaled from the script's own screen.
  void SetScreen(int width, int height);
  // Fills `out` with the events of `frame`.
  void Fill(long frame, InputFrame& out);
  // The frame time the script sets for `frame` (its last "dt" line at or before it), else
  // `fallback`. Frames are asked in order.
  double FrameTime(long frame, double fallback);
  const InputScript& Script() const { return script_; }

 private:
  InputScript script_;
  glm::vec2 scale_{1.0f};
  size_t next_time_ = 0;
  size_t next_ = 0;
  std::vector<long> pending_up_;  // frames at which a tap or click releases
};

}  // namespace engine
