#pragma once
// The player model: plays the game the way a person does, for the start screen's demo and for
// level designers (`--autopilot [--reaction S]`).
//
// It looks only at the picture: the objects inside the camera's view (crowd members, blades and
// spikes, fallen pieces, gates, the runner itself) with the colours they are drawn in, and the
// buttons shown on the screen. What it saw is kept for `Reaction` seconds before it acts on it,
// as a person's eyes and hands lag; its own finger it knows at once (where it put it), so it
// predicts where the runner is now from what it saw then and how far it has dragged since. Its
// finger moves at a person's pace, no faster than a quick swipe. It knows nothing of the level
// files, the game's states or what is to come: a member the wave is about to repaint is seen
// blinking between two colours and is kept clear of in both.
//
// Each frame (before the frame runs) it records what the last frame showed and plans a way
// along the track from its delayed view: a search over the next metres, lane by lane, that
// keeps clear of every member of another colour than the runner's and of every hazard, and
// follows the colour changes of the gates on the way. Then it moves its finger toward the
// first step of that way, through the steering's own gain (Move_NoHeadBack::MetresPerPixel).
//
// The demo: on the start screen, after `DemoAfter` seconds without a touch or a key, it plays
// the level; any touch or key gives the game back (the level is placed again, at the start
// screen). The demo never taps the win panel on, so it never moves the player's progress.
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Engine;
struct InputFrame;
namespace render {
class MeshRendererBase;
}
}  // namespace engine

class Actor_Npc_Ragdoll;

class Autopilot : public engine::Component {
 public:
  float Reaction = 0.3f;    // seconds between seeing and acting
  float DemoAfter = 20.0f;  // idle seconds on the start screen before the demo plays; 0: never
  bool Engaged = false;     // playing (the command line's --autopilot sets it)

  // A quick swipe: the finger crosses the screen's width in this many seconds, no faster.
  static constexpr float kSwipeSeconds = 0.5f;
  // The longest reaction the model keeps a view for.
  static constexpr float kMaxReaction = 10.0f;

  // The running model, or null.
  static Autopilot* Current();

  // Before each frame: records what the last frame showed and adds this frame's finger events.
  void AddInput(engine::Engine& engine, engine::InputFrame& frame);

  // What it did: runs started, won, lost; whether the demo is playing.
  int Runs() const { return runs_; }
  int Wins() const { return wins_; }
  int Deaths() const { return deaths_; }
  bool InDemo() const { return demo_; }

 protected:
  void Created() override;
  void Destroyed() override;

 public:
  // One thing seen: its footprint on the track (world x and z ranges) and the colour it is
  // drawn in (an NpcType, or kNoColour).
  enum class Kind : uint8_t { None, Member, Hazard, Gate };
  static constexpr uint8_t kNoColour = 255;
  struct Sight {
    Kind kind = Kind::None;  // None: not in view
    uint8_t colour = kNoColour;
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    // How fast it was moving on the track when seen (metres a second), from the views a moment
    // before: a member knocked flying, shoved or drifting.
    float vx = 0, vz = 0;
  };
  // One frame's view.
  struct View {
    double time = -1.0;  // the model's clock (real seconds)
    long frame = 0;      // the frame that showed it
    bool start_shown = false, run_shown = false, win_shown = false, fail_shown = false;
    bool runner_seen = false;
    uint8_t runner_colour = kNoColour;
    float runner_x = 0, runner_z = 0;
    float finger_x = 0;  // how far its own finger had dragged (pixels, summed)
    bool finger_down = false;
  };

  // The way along the track from `x` (world) in colour `colour`, over `sights`: the x to steer
  // to `ahead` metres on. `reach` is how far sideways the runner can go per metre forward;
  // `speed` is the runner's pace along the track and `lag` how old the sights are (seconds), so
  // that a moving member is kept clear of where it will be when the runner gets there.
  // Exposed for tests.
  struct Plan {
    float target_x = 0;
    bool clear = false;  // a way without a forbidden contact was found
    float sideways = 0;  // the most it moves sideways per metre forward
  };
  Plan PlanWay(const Sight* sights, size_t count, const Sight* older, size_t older_views, float x,
               float z, uint8_t colour, float reach, float speed, float lag);

 private:
  void Observe(engine::Engine& engine);
  void Act(engine::Engine& engine, engine::InputFrame& frame);
  void Collect(engine::Engine& engine);
  void Tap(engine::InputFrame& frame, const char* button);
  void Press(engine::InputFrame& frame, glm::vec2 at);
  void Release(engine::InputFrame& frame);
  void Drag(engine::InputFrame& frame, float x);
  // The view at least Reaction seconds old (the newest such), or -1.
  int Delayed(double now) const;
  // Logs the end of a run (for designers): the level and where the runner was last seen.
  void Report(const char* what) const;

  struct Candidate {
    Kind kind;
    engine::Ref<engine::SceneObject> object;
    engine::Ref<Actor_Npc_Ragdoll> member;
    engine::Ref<engine::render::MeshRendererBase> renderer;
    uint8_t colour;  // a gate's colour (from its glass), else unused
  };

  engine::Ref<engine::SceneObject> runner_;  // the runner the candidates were gathered for
  std::vector<Candidate> candidates_;
  std::vector<Sight> sights_;  // views x candidates, ring
  std::vector<View> views_;    // ring
  size_t slots_ = 0, per_view_ = 0, newest_ = 0, stored_ = 0;
  std::vector<uint8_t> blocked_;  // planner: steps x lanes, a bit per colour that may not pass
  std::vector<uint8_t> tight_;    // planner: the same, for passing within the margin
  std::vector<uint8_t> gate_;     // planner: steps x lanes, the colour a gate gives (or none)
  std::vector<float> cost_;       // planner: steps x lanes x colours
  std::vector<Sight> merged_;     // planner: the delayed view with blinking members doubled

  double clock_ = 0.0;  // the model's own time, real seconds
  double idle_ = 0.0;   // seconds without a real touch or key on the start screen
  bool demo_ = false;
  bool finger_down_ = false;
  glm::vec2 finger_{0.0f};
  float drag_ = 0.0f;          // pixels dragged sideways in all, lifts and all
  double tapped_at_ = -1e9;    // views before the last tap are stale
  double read_since_ = -1;     // the button in view since
  bool release_next_ = false;  // a tap's up is due
  bool was_running_ = false, was_won_ = false, was_failed_ = false;
  int runs_ = 0, wins_ = 0, deaths_ = 0;
  glm::vec2 last_seen_{0.0f};  // the runner's x and z in the last view of a run
  long last_frame_ = 0;        // and the frame that showed it
};
