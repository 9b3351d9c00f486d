// Tweens and timelines: one pool of slots per engine, stepped in the frame's tween phase.
// Sections, in file order (search for "// --- name ---"):
//   slots               Step, TweenSlot: what one pooled tween or timeline holds
//   playing             plugs, guarded callbacks, cycles and loops, easing, start values,
//                       writing a value at a time (TweenAt, PlayAt)
//   the system          TweenSystem: allocating and releasing slots, the pass over them,
//                       timelines (Place, MoveTo, AdvanceTimeline), starting and killing tweens
//   handles             the chain calls on Tween and Timeline (ease, loops, delay, callbacks)
//   timeline building   Tween::SetRelative; Append, Join, Insert, pauses and callbacks, Length
//   ready-made tweens   engine::tween: position, rotation, scale, alpha and their plugs
#include "engine/tween/tween.h"

#include "engine/platform/block_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/guarded.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"

namespace engine {

// --- slots ---

namespace detail {

// Stands for no slot, in steps that have no tween.
constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();

enum class SlotKind : unsigned char { Tween, Timeline };
// A slot goes from Live to Dead in MarkDead and from Dead to Free in Release. While Dead it is out
// of reach of handles, but its callbacks still exist, so one that is running can finish.
enum class SlotState : unsigned char { Free, Live, Dead };
enum class Placement : unsigned char { Append, Join, Insert, Pause, Callback };

struct Step {
  Placement placement = Placement::Append;
  uint32_t slot = kNoSlot;  // the step's tween; none for pauses and callbacks
  float at = 0.0f;          // Insert: the start; Pause: the length
  // start and end are filled in by Place, in seconds from the timeline's beginning, its delay not
  // included.
  float start = 0.0f;
  float end = 0.0f;
  bool done = false;  // this cycle: the callback ran / the tween's completion ran
  Callback<void()> call;
  LifelineHold call_owner;  // a callback step's owner (empty: none)
};

// One pooled tween or timeline. Slots never move (chunks), so callbacks may hold references
// while the pool grows; a killed slot is released only after the tween step's pass.
struct TweenSlot {
  // Raised each time the slot dies. A handle remembers the value it was made with, so it does not
  // reach a later tween that reuses the slot.
  uint32_t generation = 1;
  SlotKind kind = SlotKind::Tween;
  SlotState state = SlotState::Free;
  bool paused = false;
  bool started = false;  // tweens: start value read; timelines: steps placed and playing
  bool placed = false;
  bool nested = false;  // a step of a timeline, played by it
  bool relative = false;
  unsigned char calling = 0;  // 1: running on_update, 2: running on_complete
  bool has_pending = false;
  LoopType loop_type = LoopType::Restart;
  int loops = 1;
  // Counted by hand: whoever sets it calls Retain, and Release or the system's destructor gives it
  // back.
  Lifeline* life = nullptr;   // the target
  LifelineHold subject_life;  // the owner of the subject (the value written), when there is one
  void* subject = nullptr;
  const TweenPlug* plug = nullptr;
  float duration = 0.0f;
  float delay = 0.0f;
  // Seconds since the start, with the delay and all cycles included. It does not advance for a
  // timeline's step, which gets its time from the timeline.
  double elapsed = 0.0;
  Ease ease = kDefaultEase;
  float overshoot = kDefaultOvershoot;
  float period = 0.0f;
  EaseFunction ease_fn;
  std::shared_ptr<const AnimationCurve> curve;
  // For an Add tween, to is the whole amount and last the part already applied. For the other
  // mixes, Startup may rewrite to into an absolute end value.
  glm::vec4 from{0.0f}, to{0.0f}, last{0.0f};
  Callback<void()> on_update, on_complete, pending;
  LifelineHold update_owner, complete_owner, pending_owner;  // the callbacks' owners
  Callback<glm::vec4()> get_fn;
  Callback<void(const glm::vec4&)> set_fn;
  // Timelines.
  PoolVector<Step> steps;  // from the block pool: panels build timelines in play
  float length = 0.0f;
  float position = 0.0f;  // playhead within the cycle, after the timeline's ease
  // The cycle the playhead stands in; AdvanceTimeline raises it one at a time until it reaches the
  // cycle the clock asks for.
  int64_t cycle = 0;
};

}  // namespace detail

using detail::kNoSlot;
using detail::Placement;
using detail::SlotKind;
using detail::SlotState;
using detail::Step;
using detail::TweenSlot;

// --- playing ---

namespace {

// Handles hold a serial, not a pointer. A destroyed system leaves null at its place and serials
// are not reused, so a handle may outlive its system and simply finds nothing.
std::vector<TweenSystem*>& Registry() {
  static std::vector<TweenSystem*> systems{nullptr};  // serial 0 is the empty handle
  return systems;
}

glm::vec4 FromQuat(const glm::quat& q) {
  return {q.x, q.y, q.z, q.w};
}
// glm's constructor takes w first, while the vector stores it last. Normalizing also brings a
// value that is not of unit length back to a rotation.
glm::quat ToQuat(const glm::vec4& v) {
  return glm::normalize(glm::quat(v.w, v.x, v.y, v.z));
}

// Getter/setter tweens: the subject is the slot itself.
template <TweenMix M>
constexpr TweenPlug kCustomPlug{
    M, [](void* s) { return static_cast<TweenSlot*>(s)->get_fn(); },
    [](void* s, const glm::vec4& v) { static_cast<TweenSlot*>(s)->set_fn(v); }};

// The slot keeps the pointer, so the plugs need static storage; each mix has one shared constant.
const TweenPlug* CustomPlug(TweenMix mix) {
  switch (mix) {
    case TweenMix::Lerp:
      return &kCustomPlug<TweenMix::Lerp>;
    case TweenMix::Slerp:
      return &kCustomPlug<TweenMix::Slerp>;
    case TweenMix::Euler:
      return &kCustomPlug<TweenMix::Euler>;
    case TweenMix::Add:
      return &kCustomPlug<TweenMix::Add>;
  }
  return &kCustomPlug<TweenMix::Lerp>;
}

// Runs a slot's update (1) or completion (2) callback. The callback may replace itself through
// its handle; the replacement is kept aside until the running one returns.
void RunCallback(TweenSlot& s, unsigned char which) {
  Callback<void()>& f = which == 1 ? s.on_update : s.on_complete;
  // A dead callback owner silences only this callback; the tween itself plays on.
  if (!f || (which == 1 ? s.update_owner : s.complete_owner).Dead()) return;
  const unsigned char outer = s.calling;
  s.calling = which;
  Guarded(f);
  s.calling = outer;
  // The replacement moves in only when no outer run of the same callback is left on the stack,
  // since assigning destroys the old closure.
  if (s.has_pending && outer != which) {
    s.has_pending = false;
    (which == 1 ? s.on_update : s.on_complete) = std::move(s.pending);
    (which == 1 ? s.update_owner : s.complete_owner) = std::move(s.pending_owner);
    s.pending = nullptr;
    s.pending_owner = LifelineHold();
  }
}

// The target or the owner of the written value has been destroyed: the tween dies silently.
bool Gone(const TweenSlot& s) {
  // A tween without a target is not gone by this test; it plays until it ends or is killed.
  return (s.life && !s.life->alive) || s.subject_life.Dead();
}

// -1 means endless; a count of 0 plays once.
int Cycles(const TweenSlot& s) {
  return s.loops < 0 ? -1 : std::max(1, s.loops);
}

// The delay counts once, not per cycle: a delay of 0.5 and 3 cycles of 2 s give 6.5 s. An endless
// tween gets infinity, which elapsed time never reaches.
double TotalTime(const TweenSlot& s, float cycle_length) {
  if (s.loops < 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(s.delay) + static_cast<double>(cycle_length) * Cycles(s);
}

// The cycle and the time within it at u seconds past the delay.
void CycleAt(const TweenSlot& s, double u, float length, int64_t& cycle, double& ct) {
  const int loops = Cycles(s);
  // Without a length there is nothing to divide by; the result is the last cycle, or cycle 0 when
  // endless.
  if (length <= 0.0f) {
    cycle = loops > 0 ? loops - 1 : 0;
    ct = 0.0;
    return;
  }
  cycle = static_cast<int64_t>(std::floor(u / length));
  ct = u - static_cast<double>(cycle) * length;
  // Keeps the very end inside the last cycle. With a length of 2 and 3 loops, u = 5 gives cycle 2
  // at 1 s; u = 6 would give cycle 3 at 0 s, and becomes cycle 2 at 2 s.
  if (loops > 0 && cycle >= loops) {
    cycle = loops - 1;
    ct = length;
  }
}

// A curve goes before a custom function, and that before the built-in ease. The curve gets
// progress from 0 to 1, the other two get seconds.
float EaseOf(const TweenSlot& s, float t, float d) {
  if (d <= 0.0f) return 1.0f;
  if (s.curve) return s.curve->Evaluate(t / d);
  if (s.ease_fn) return s.ease_fn(t, d, s.overshoot, s.period);
  return EaseValue(s.ease, t, d, s.overshoot, s.period);
}

// Brings an angle difference into -180..180 degrees: 350 becomes -10 and -270 becomes 90.
float WrapHalfTurn(float d) {
  d = std::fmod(d, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

// First play of a single tween: the start value is read now.
void Startup(TweenSlot& s) {
  s.started = true;
  // An Add tween does not read its subject: it starts from nothing applied and hands out
  // increments.
  if (s.plug->mix == TweenMix::Add) {
    s.from = glm::vec4(0.0f);
    s.last = glm::vec4(0.0f);
    return;
  }
  // Reading at first play rather than at creation lets a delayed tween, or a later step of a
  // timeline, start from whatever value stands there by then.
  s.from = s.plug->get(s.subject);
  switch (s.plug->mix) {
    case TweenMix::Lerp:
      if (s.relative) s.to = s.from + s.to;
      break;
    case TweenMix::Slerp:
      // Multiplying on the right applies the extra rotation about the object's own axes.
      if (s.relative) s.to = FromQuat(ToQuat(s.from) * ToQuat(s.to));
      break;
    case TweenMix::Euler:
      // An absolute target takes the short way on each axis: from 350 to 10 the end becomes 370, a
      // turn of 20 degrees. A relative amount is kept whole, so 720 still means two turns.
      if (s.relative) {
        s.to = s.from + s.to;
      } else {
        for (int i = 0; i < 3; ++i) s.to[i] = s.from[i] + WrapHalfTurn(s.to[i] - s.from[i]);
      }
      break;
    case TweenMix::Add:
      break;
  }
}

void Write(TweenSlot& s, float p) {
  switch (s.plug->mix) {
    case TweenMix::Lerp:
    case TweenMix::Euler:
      // At the ends the value is exactly the start or the end (from + (to - from) is not to).
      s.plug->set(s.subject, p == 1.0f ? s.to : p == 0.0f ? s.from : s.from + (s.to - s.from) * p);
      break;
    case TweenMix::Slerp:
      s.plug->set(s.subject, p == 1.0f   ? s.to
                             : p == 0.0f ? s.from
                                         : FromQuat(glm::slerp(ToQuat(s.from), ToQuat(s.to), p)));
      break;
    // Only the change since the last write is applied, so other code may turn the object
    // meanwhile. With 90 degrees in all, progress 0.25 and then 0.5 apply 22.5 each time.
    case TweenMix::Add: {
      const glm::vec4 v = s.to * p;
      s.plug->set(s.subject, v - s.last);
      s.last = v;
      break;
    }
  }
}

// Writes a single tween's value at t seconds from its start (delay included). False while it
// has not begun.
bool TweenAt(TweenSlot& s, double t) {
  if (!s.started) {
    if (t < s.delay) return false;
    Startup(s);
  }
  // Once started, a tween can be played backward by its timeline into its own delay. The clamp
  // then keeps writing the start value.
  const double u = std::max(0.0, t - s.delay);
  int64_t cycle;
  double ct;
  CycleAt(s, u, s.duration, cycle, ct);
  // Odd cycles of a yoyo run backward. Time is mirrored before easing: with a duration of 2, 0.5 s
  // into such a cycle is eased as 1.5 s.
  const bool back = s.loop_type == LoopType::Yoyo && (cycle & 1);
  float p;
  if (s.duration <= 0.0f) {
    // A tween without duration jumps straight to its end, or back to its start when its last cycle
    // runs backward.
    p = back ? 0.0f : 1.0f;
  } else {
    const float pt = static_cast<float>(back ? s.duration - ct : ct);
    p = EaseOf(s, pt, s.duration);
  }
  Write(s, p);
  return true;
}

enum class Played { NotYet, Written, Failed };

// TweenAt with the getter and setter guarded: they may be game code (value tweens). A tween whose
// access throws is logged and stopped.
Played PlayAt(TweenSlot& s, double t) {
  // Failed stands unless the lambda gets to its assignment, so a getter, setter or ease that
  // throws leaves it in place.
  Played played = Played::Failed;
  Guarded([&] { played = TweenAt(s, t) ? Played::Written : Played::NotYet; });
  return played;
}

// The time a step takes up in its timeline: a delay of 0.5 and two loops of 1 s give 2.5 s.
float StepSpan(const TweenSlot& c) {
  return c.delay + c.duration * std::max(1, c.loops);
}

}  // namespace

// --- the system ---

TweenSystem::TweenSystem(Engine&) {
  // The serial is the index this system is about to get in the registry. Index 0 is taken, so the
  // first system gets 1.
  serial_ = static_cast<uint32_t>(Registry().size());
  Registry().push_back(this);
  active_.reserve(1024);
  free_.reserve(1024);
  dead_.reserve(256);
}

TweenSystem::~TweenSystem() {
  Registry()[serial_] = nullptr;  // handles go empty before any closure is destroyed
  for (auto& chunk : chunks_)
    for (uint32_t i = 0; i < kChunk; ++i)
      if (Lifeline* l = chunk[i].life) {
        // This count was taken by hand, so destroying the chunks alone would not give it back.
        chunk[i].life = nullptr;
        l->Release();
      }
  chunks_.clear();
}

TweenSlot& TweenSystem::At(uint32_t index) const {
  return chunks_[index / kChunk][index % kChunk];
}

TweenSystem* TweenSystem::FromSerial(uint32_t serial) {
  auto& r = Registry();
  return serial < r.size() ? r[serial] : nullptr;
}

// The one check behind the handle calls. A handle goes empty as soon as the target is destroyed,
// even before the next pass kills the tween.
TweenSlot* TweenSystem::SlotFor(uint32_t index, uint32_t generation) {
  if (index >= chunks_.size() * kChunk) return nullptr;
  TweenSlot& s = At(index);
  if (s.generation != generation || s.state != SlotState::Live) return nullptr;
  if (Gone(s)) return nullptr;
  return &s;
}

uint32_t TweenSystem::Allocate() {
  if (free_.empty()) {
    const auto base = static_cast<uint32_t>(chunks_.size() * kChunk);
    // Growing adds a new block and leaves the existing ones where they are, so references to slots
    // stay valid.
    chunks_.push_back(std::make_unique<TweenSlot[]>(kChunk));
    // Pushed from high to low, so the lowest index of the new chunk is handed out first.
    for (uint32_t i = kChunk; i-- > 0;) free_.push_back(base + i);
  }
  const uint32_t index = free_.back();
  free_.pop_back();
  TweenSlot& s = At(index);
  // Resets the plain fields only; callbacks, owners and steps were already emptied by Release. The
  // generation must keep its value, or old handles would match again. The caller has to add the
  // index to active_.
  s.kind = SlotKind::Tween;
  s.state = SlotState::Live;
  s.paused = s.started = s.placed = s.nested = s.relative = s.has_pending = false;
  s.calling = 0;
  s.loop_type = LoopType::Restart;
  s.loops = 1;
  s.subject = nullptr;
  s.plug = nullptr;
  s.duration = s.delay = 0.0f;
  s.elapsed = 0.0;
  s.ease = kDefaultEase;
  s.overshoot = kDefaultOvershoot;
  s.period = 0.0f;
  s.from = s.to = s.last = glm::vec4(0.0f);
  s.length = s.position = 0.0f;
  s.cycle = 0;
  return index;
}

// Frees nothing, so it may be called from a callback in the middle of a pass. A second call on the
// same slot does nothing, and a timeline takes its steps along.
void TweenSystem::MarkDead(TweenSlot& s) {
  if (s.state != SlotState::Live) return;
  s.state = SlotState::Dead;
  ++s.generation;
  dirty_ = true;
  if (s.kind == SlotKind::Timeline)
    for (Step& st : s.steps)
      if (st.slot != kNoSlot) MarkDead(At(st.slot));
}

void TweenSystem::Release(uint32_t index) {
  TweenSlot& s = At(index);
  // Sweep has dropped the steps from active_, so the timeline's list is what leads to them. They
  // go before that list is cleared.
  for (Step& st : s.steps)
    if (st.slot != kNoSlot) Release(st.slot);
  s.steps.clear();  // keeps its capacity for the slot's next timeline
  s.state = SlotState::Free;
  if (Lifeline* l = s.life) {
    s.life = nullptr;
    l->Release();
  }
  s.on_update = nullptr;
  s.on_complete = nullptr;
  s.pending = nullptr;
  s.update_owner = s.complete_owner = s.pending_owner = LifelineHold();
  s.subject_life = LifelineHold();
  s.get_fn = nullptr;
  s.set_fn = nullptr;
  s.ease_fn = nullptr;
  s.curve.reset();
  // Comes last: a closure destroyed above may start a tween, which must not be given this slot
  // while it is half cleared.
  free_.push_back(index);
}

void TweenSystem::Sweep() {
  if (!dirty_) return;
  // Lowered before the work, so a kill made while closures are destroyed raises it again for the
  // next sweep.
  dirty_ = false;
  size_t w = 0;
  for (size_t i = 0; i < active_.size(); ++i) {
    const uint32_t index = active_[i];
    TweenSlot& s = At(index);
    // A nested step is neither kept nor queued for release: it leaves active_ here and is released
    // with its timeline.
    if (s.nested) continue;  // its timeline owns it now
    if (s.state == SlotState::Live)
      active_[w++] = index;
    else
      dead_.push_back(index);
  }
  active_.resize(w);
  // Released last: destroying a closure may run code that starts or kills tweens.
  for (size_t i = 0; i < dead_.size(); ++i) Release(dead_[i]);
  dead_.clear();
}

void TweenSystem::Tween(float dt) {
  // Tweens started during this pass (by callbacks) wait for the next step.
  const size_t n = active_.size();
  // Looping by index matters, because a callback that starts a tween can make active_ grow and
  // move. Nothing is removed until Sweep.
  for (size_t i = 0; i < n; ++i) Advance(active_[i], dt);
  Sweep();
}

void TweenSystem::Advance(uint32_t index, float dt) {
  TweenSlot& s = At(index);
  if (s.state != SlotState::Live || s.nested) return;
  // Target or owner destroyed: die silently, paused or not (a paused one would keep its slot).
  if (Gone(s)) return MarkDead(s);
  if (s.paused) return;
  if (s.kind == SlotKind::Timeline) return AdvanceTimeline(s, dt);
  // The update callback may kill its own tween. A changed generation shows that, and nothing more
  // may then be done with it.
  const uint32_t gen = s.generation;
  s.elapsed += dt;
  const double total = TotalTime(s, s.duration);
  const bool done = s.elapsed >= total;
  // The last write uses the exact total, not the overshot time: with a total of 1 s, a frame that
  // ends at 1.016 s still writes the value at 1 s.
  const Played played = PlayAt(s, done ? total : s.elapsed);
  if (played == Played::Failed) return MarkDead(s);
  if (played == Played::NotYet) return;
  RunCallback(s, 1);
  if (s.generation != gen || !done) return;
  // The update callback may have destroyed the target, in which case the completion callback is
  // not run.
  if (Gone(s)) return MarkDead(s);
  // Dead before the completion callback runs: inside it the tween's handle is already empty and
  // KillAll does not count it. The closure itself stays until the next Sweep.
  MarkDead(s);
  RunCallback(s, 2);
}

// Lays out the steps in list order. Append 1 s, Join 2 s, Append 0.5 s start at 0, 0 and 2, for a
// length of 2.5 s.
void TweenSystem::Place(TweenSlot& tl) {
  float end_total = 0.0f, last_start = 0.0f;
  for (Step& st : tl.steps) {
    float span = 0.0f;
    if (st.slot != kNoSlot) span = StepSpan(At(st.slot));
    if (st.placement == Placement::Pause) span = st.at;
    switch (st.placement) {
      case Placement::Append:
      case Placement::Pause:
      case Placement::Callback:
        st.start = end_total;
        break;
      case Placement::Join:
        // Join shares the start of the step listed just before it, whatever its kind.
        st.start = last_start;
        break;
      case Placement::Insert:
        st.start = st.at;
        break;
    }
    st.end = st.start + span;
    last_start = st.start;
    // An inserted step may end before the others do, so the maximum is kept, and the next Append
    // goes after everything placed so far.
    end_total = std::max(end_total, st.end);
  }
  tl.length = end_total;
}

// Moves a timeline's playhead to w (within one cycle), playing the steps it passes: forward in
// step order, backward in reverse order. A move that stays where it is goes the way the cycle
// runs (`cycle_forward`): at a yoyo's turn the playhead already stands on the end, and passing it
// forward again would run its callbacks and its last step's completion a second time. False when
// the timeline died on the way.
bool TweenSystem::MoveTo(TweenSlot& tl, float w, uint32_t gen, bool cycle_forward) {
  const float cur = tl.position;
  const bool forward = w > cur || (w == cur && cycle_forward);
  const size_t n = tl.steps.size();
  for (size_t k = 0; k < n; ++k) {
    Step& st = tl.steps[forward ? k : n - 1 - k];
    // Skips steps that do not touch the stretch from cur to w. Both ends count: moving from 0.9 to
    // 1.1 plays a callback at 1.0, and a move ending exactly at 1.0 does too.
    if (forward ? (st.start > w || st.end < cur) : (st.start > cur || st.end < w)) continue;
    if (st.placement == Placement::Pause) continue;
    if (st.placement == Placement::Callback) {
      // Callbacks run on forward moves only, and done holds them to one run per cycle even if the
      // playhead rests on them.
      if (forward && !st.done && st.call && !st.call_owner.Dead()) {
        st.done = true;
        Guarded(st.call);
      }
    } else {
      TweenSlot& c = At(st.slot);
      // Only this step drops out; the rest of the timeline plays on.
      if (Gone(c)) continue;  // this step's target is gone
      // Clamped to the step's span, so a jump right past a step still writes its end: for a step
      // from 2 to 3, a playhead at 5 gives 1 s. Moving back past its start gives 0.
      const double lt = std::clamp(static_cast<double>(w - st.start), 0.0,
                                   static_cast<double>(st.end - st.start));
      const Played played = PlayAt(c, lt);
      if (played == Played::Failed) st.done = true;  // no completion for a broken step
      if (played != Played::Written) continue;
      RunCallback(c, 1);
      // The step's update callback may have killed the timeline, and its steps with it; the
      // completion must not run then.
      if (tl.generation != gen) return false;
      if (forward && lt >= st.end - st.start && !st.done) {
        st.done = true;
        RunCallback(c, 2);
      }
    }
    if (tl.generation != gen) return false;
  }
  tl.position = w;
  return true;
}

void TweenSystem::AdvanceTimeline(TweenSlot& s, float dt) {
  const uint32_t gen = s.generation;
  // Done on the first advance, even during the delay. From then on AddStep refuses new steps, so
  // the layout stays valid.
  if (!s.placed) {
    Place(s);
    s.placed = true;
  }
  s.elapsed += dt;
  const double total = TotalTime(s, s.length);
  const bool done = s.elapsed >= total;
  const double t = done ? total : s.elapsed;
  if (t < s.delay) return;
  s.started = true;
  const float D = s.length;
  int64_t target;
  double ct;
  CycleAt(s, t - s.delay, D, target, ct);
  // With no length all steps stand at 0, so one move plays them and no cycles are walked.
  if (D <= 0.0f) {
    if (!MoveTo(s, 0.0f, gen, true)) return;
  } else {
    // Finishes each cycle the frame has passed, so a long frame skips no step. With a length of 1
    // and 2.5 s gone by, the steps play to the end twice before the playhead settles at 0.5.
    while (s.cycle < target) {
      const bool back = s.loop_type == LoopType::Yoyo && (s.cycle & 1);
      if (!MoveTo(s, back ? 0.0f : D, gen, !back)) return;
      ++s.cycle;
      // The next cycle may run its callbacks and completions again.
      for (Step& st : s.steps) st.done = false;
      // Rewinding plays the steps backward in reverse order, so each gives back its start value. A
      // yoyo stays where it is and turns round.
      if (s.loop_type == LoopType::Restart && !MoveTo(s, 0.0f, gen, false)) return;
    }
    const bool back = s.loop_type == LoopType::Yoyo && (s.cycle & 1);
    const float pos = static_cast<float>(back ? D - ct : ct);
    // The timeline's ease bends the playhead, and each step's own ease applies on top. An ease
    // that overshoots is held at the ends, as no steps lie beyond them.
    const float w = std::clamp(D * EaseOf(s, pos, D), 0.0f, D);
    if (!MoveTo(s, w, gen, !back)) return;
  }
  RunCallback(s, 1);
  if (s.generation != gen || !done) return;
  if (Gone(s)) return MarkDead(s);
  MarkDead(s);
  RunCallback(s, 2);
}

engine::Tween TweenSystem::Start(LiveObject* owner, void* subject, const TweenPlug& plug,
                                 const glm::vec4& to, float duration) {
  const uint32_t index = Allocate();
  TweenSlot& s = At(index);
  s.plug = &plug;
  s.subject = subject;
  s.to = to;
  s.duration = std::max(0.0f, duration);
  if (owner) {
    s.life = owner->GetLifeline();
    s.life->Retain();
  }
  // Held apart from life, which DoTarget can change: the tween still dies when the owner of the
  // written value does.
  s.subject_life = LifelineHold(owner);
  active_.push_back(index);
  return engine::Tween(serial_, index, s.generation);
}

engine::Tween TweenSystem::StartCustom(LiveObject* owner, Callback<glm::vec4()> get,
                                       Callback<void(const glm::vec4&)> set, TweenMix mix,
                                       const glm::vec4& to, float duration) {
  engine::Tween t = Start(owner, nullptr, *CustomPlug(mix), to, duration);
  // The getter is not called before the tween first plays, so get and set can be filled in after
  // Start.
  TweenSlot& s = At(t.index_);
  s.get_fn = std::move(get);
  s.set_fn = std::move(set);
  // The plugs for custom tweens look up the functions in the slot. Pointing at it works because
  // slots do not move.
  s.subject = &s;
  return t;
}

engine::Timeline TweenSystem::NewTimeline() {
  const uint32_t index = Allocate();
  TweenSlot& s = At(index);
  s.kind = SlotKind::Timeline;
  // A linear playhead lets the steps run at the speed they were given.
  s.ease = Ease::Linear;
  active_.push_back(index);
  return engine::Timeline(serial_, index, s.generation);
}

// Matches by the target's lifeline and skips nested steps. A timeline counts as one, under the
// target it has itself, and no completion callbacks run.
int TweenSystem::KillAll(const LiveObject& target) {
  int n = 0;
  Lifeline* l = target.GetLifeline();
  for (size_t i = 0; i < active_.size(); ++i) {
    TweenSlot& s = At(active_[i]);
    if (s.state == SlotState::Live && !s.nested && s.life == l) {
      MarkDead(s);
      ++n;
    }
  }
  return n;
}

int TweenSystem::KillAll() {
  int n = 0;
  for (size_t i = 0; i < active_.size(); ++i) {
    TweenSlot& s = At(active_[i]);
    if (s.state == SlotState::Live && !s.nested) {
      MarkDead(s);
      ++n;
    }
  }
  return n;
}

// Paused and delayed tweens count too; steps inside a timeline do not.
bool TweenSystem::IsTweening(const LiveObject& target) const {
  Lifeline* l = target.GetLifeline();
  for (uint32_t i : active_) {
    const TweenSlot& s = At(i);
    if (s.state == SlotState::Live && !s.nested && s.life == l && !Gone(s)) return true;
  }
  return false;
}

size_t TweenSystem::LiveCount() const {
  size_t n = 0;
  for (uint32_t i : active_) {
    const TweenSlot& s = At(i);
    if (s.state == SlotState::Live && !s.nested && !Gone(s)) ++n;
  }
  return n;
}

// Accounts for each slot in the pool as free, top-level, a step, or lost, meaning that no list
// leads to it.
TweenSystem::Census TweenSystem::TakeCensus() const {
  Census c;
  std::vector<unsigned char> seen(PoolSize(), 0);
  auto mark = [&](auto&& self, uint32_t i, bool top) -> void {
    if (seen[i]) return;
    seen[i] = 1;
    ++(top ? c.top : c.steps);
    for (const Step& st : At(i).steps)
      if (st.slot != kNoSlot) self(self, st.slot, false);
  };
  for (uint32_t i : free_) seen[i] = 2, ++c.free;
  // A step just taken into a timeline may still be listed in active_ until the next sweep; it is
  // counted through its timeline instead.
  for (uint32_t i : active_)
    if (!At(i).nested) mark(mark, i, true);
  for (uint32_t i : dead_) mark(mark, i, true);
  for (size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) ++c.lost;
  return c;
}

// --- handles ---

namespace detail {

TweenSlot* TweenHandle::Slot() const {
  if (!system_) return nullptr;
  TweenSystem* sys = TweenSystem::FromSerial(system_);
  return sys ? sys->SlotFor(index_, generation_) : nullptr;
}

// False during the delay, as started is set only after it.
bool TweenHandle::IsPlaying() const {
  TweenSlot* s = Slot();
  return s && !s->paused && s->started;
}

bool TweenHandle::IsPaused() const {
  TweenSlot* s = Slot();
  return s && s->paused;
}

// The length of one cycle, without delay or loops.
float TweenHandle::Duration() const {
  TweenSlot* s = Slot();
  if (!s) return 0.0f;
  if (s->kind == SlotKind::Tween) return s->duration;
  return static_cast<const Timeline*>(this)->Length();
}

float TweenHandle::Elapsed() const {
  TweenSlot* s = Slot();
  return s ? static_cast<float>(s->elapsed) : 0.0f;
}

// The delay is taken off first: with a delay of 0.5 and a duration of 2, an elapsed time of 5
// gives 2 completed loops.
int TweenHandle::CompletedLoops() const {
  TweenSlot* s = Slot();
  if (!s) return 0;
  const float d = s->kind == SlotKind::Tween ? s->duration : Duration();
  if (d <= 0.0f) return 0;
  const double u = s->elapsed - s->delay;
  if (u <= 0.0) return 0;
  return static_cast<int>(std::floor(u / d));
}

// The completion callback does not run. The slot keeps its contents until the next sweep, so a
// tween may kill itself from its own callback.
void TweenHandle::Kill() {
  TweenSlot* s = Slot();
  if (!s) return;
  if (s->nested) {
    Log::Warning("a timeline's step is killed with its timeline, not on its own");
    return;
  }
  TweenSystem::FromSerial(system_)->MarkDead(*s);
}

void TweenHandle::DoEase(Ease e, float overshoot, float period) {
  if (TweenSlot* s = Slot()) {
    s->ease = e;
    s->overshoot = overshoot;
    s->period = period;
    // EaseOf looks at the curve and the function first, so both must go for a named ease to take
    // effect.
    s->ease_fn = nullptr;
    s->curve.reset();
  }
}

void TweenHandle::DoEase(EaseFunction f) {
  if (TweenSlot* s = Slot()) {
    s->ease_fn = std::move(f);
    s->curve.reset();
  }
}

void TweenHandle::DoEase(std::shared_ptr<const AnimationCurve> c) {
  if (TweenSlot* s = Slot()) {
    s->curve = std::move(c);
    s->ease_fn = nullptr;
  }
}

void TweenHandle::DoLoops(int loops, LoopType type) {
  if (TweenSlot* s = Slot()) {
    s->loops = loops < 0 ? -1 : std::max(1, loops);
    s->loop_type = type;
    // An endless step would leave its timeline without a meaningful length.
    if (s->nested && s->loops < 0) {
      Log::Warning("a timeline's step cannot loop without end; it plays once");
      s->loops = 1;
    }
  }
}

void TweenHandle::DoDelay(float seconds) {
  if (TweenSlot* s = Slot()) s->delay = std::max(0.0f, seconds);
}

void TweenHandle::DoTarget(LiveObject* target) {
  if (TweenSlot* s = Slot()) {
    Lifeline* old = s->life;
    s->life = target ? target->GetLifeline() : nullptr;
    // The new target is retained before the old one is released, so setting the same target again
    // cannot drop its last count in between.
    if (s->life) s->life->Retain();
    if (old) old->Release();
  }
}

void TweenHandle::DoOnUpdate(Callback<void()> f, const LiveObject* owner) {
  TweenSlot* s = Slot();
  if (!s) return;
  if (s->calling == 1) {
    s->pending = std::move(f);
    s->pending_owner = LifelineHold(owner);
    s->has_pending = true;
  } else {
    s->on_update = std::move(f);
    s->update_owner = LifelineHold(owner);
  }
}

void TweenHandle::DoOnComplete(Callback<void()> f, const LiveObject* owner) {
  TweenSlot* s = Slot();
  if (!s) return;
  // Reached only for a timeline's step: a tween or timeline on its own is already dead when its
  // completion runs, so its handle finds no slot.
  if (s->calling == 2) {
    s->pending = std::move(f);
    s->pending_owner = LifelineHold(owner);
    s->has_pending = true;
  } else {
    s->on_complete = std::move(f);
    s->complete_owner = LifelineHold(owner);
  }
}

void TweenHandle::DoPause(bool paused) {
  TweenSlot* s = Slot();
  if (!s) return;
  if (s->nested) {
    Log::Warning("a timeline's step is paused with its timeline, not on its own");
    return;
  }
  s->paused = paused;
}

}  // namespace detail

// --- timeline building ---

Tween& Tween::SetRelative(bool on) {
  // Read once, at first play; setting it later changes nothing.
  if (TweenSlot* s = Slot()) s->relative = on;
  return *this;
}

void Timeline::AddStep(int placement, float at, const engine::Tween* t, Callback<void()> f,
                       const LiveObject* owner) {
  TweenSlot* tl = Slot();
  if (!tl || tl->kind != SlotKind::Timeline) return;
  if (tl->started || tl->placed) {
    Log::Warning("a timeline takes no more steps once it has started playing");
    return;
  }
  Step st;
  st.placement = static_cast<Placement>(placement);
  st.at = std::max(0.0f, at);
  if (t) {
    TweenSlot* c = t->Slot();
    // Slot indices belong to one system, so a tween of another engine cannot be a step. One
    // already nested would be played and released twice.
    if (!c || t->system_ != system_ || c->nested || c->started) {
      Log::Warning("a timeline takes only a live tween that has not started playing");
      return;
    }
    c->nested = true;
    // A step cannot be resumed by its own handle, since DoPause refuses steps, so an earlier pause
    // is lifted here.
    c->paused = false;
    if (c->loops < 0) c->loops = 1;
    st.slot = t->index_;
    // The timeline takes over the first target it meets and dies with it, while the loss of
    // another step's target only drops that step. It needs its own count because each slot
    // releases its own.
    if (!tl->life && c->life) {
      tl->life = c->life;
      tl->life->Retain();
    }
    // Makes the next sweep take the step out of active_.
    TweenSystem::FromSerial(system_)->dirty_ = true;
  }
  st.call = std::move(f);
  st.call_owner = LifelineHold(owner);
  tl->steps.push_back(std::move(st));
}

Timeline& Timeline::Append(const engine::Tween& t) {
  AddStep(static_cast<int>(Placement::Append), 0.0f, &t, nullptr);
  return *this;
}
Timeline& Timeline::Join(const engine::Tween& t) {
  AddStep(static_cast<int>(Placement::Join), 0.0f, &t, nullptr);
  return *this;
}
Timeline& Timeline::Insert(float at, const engine::Tween& t) {
  AddStep(static_cast<int>(Placement::Insert), at, &t, nullptr);
  return *this;
}
Timeline& Timeline::AppendPause(float seconds) {
  AddStep(static_cast<int>(Placement::Pause), seconds, nullptr, nullptr);
  return *this;
}
Timeline& Timeline::AppendCallback(Callback<void()> f) {
  // An empty callback adds no step at all.
  if (f) AddStep(static_cast<int>(Placement::Callback), 0.0f, nullptr, std::move(f));
  return *this;
}
Timeline& Timeline::AppendCallback(const LiveObject& owner, Callback<void()> f) {
  if (f) AddStep(static_cast<int>(Placement::Callback), 0.0f, nullptr, std::move(f), &owner);
  return *this;
}

float Timeline::Length() const {
  TweenSlot* s = Slot();
  if (!s || s->kind != SlotKind::Timeline) return 0.0f;
  TweenSystem* sys = TweenSystem::FromSerial(system_);
  // Laid out afresh on each call until the timeline first advances, so the length may be asked for
  // while steps are still being added.
  if (!s->placed) sys->Place(*s);
  return s->length;
}

// --- ready-made tweens ---

namespace tween {

namespace {

// The subject must have been stored as a SceneObject pointer, as On does; a pointer of another
// type would not survive the cast.
SceneObject* Obj(void* s) {
  return static_cast<SceneObject*>(s);
}

constexpr TweenPlug kPosition{TweenMix::Lerp,
                              [](void* s) { return glm::vec4(Obj(s)->Position(), 0.0f); },
                              [](void* s, const glm::vec4& v) { Obj(s)->SetPosition(v); }};
constexpr TweenPlug kLocalPosition{
    TweenMix::Lerp, [](void* s) { return glm::vec4(Obj(s)->LocalPosition(), 0.0f); },
    [](void* s, const glm::vec4& v) { Obj(s)->SetLocalPosition(v); }};
constexpr TweenPlug kHeight{TweenMix::Lerp,
                            [](void* s) { return glm::vec4(Obj(s)->Position().y, 0, 0, 0); },
                            [](void* s, const glm::vec4& v) {
                              // The position is read again on each write and only y is replaced,
                              // so another tween can move x and z at the same time. The single
                              // value travels in the vector's x.
                              glm::vec3 p = Obj(s)->Position();
                              p.y = v.x;
                              Obj(s)->SetPosition(p);
                            }};
constexpr TweenPlug kLocalY{TweenMix::Lerp,
                            [](void* s) { return glm::vec4(Obj(s)->LocalPosition().y, 0, 0, 0); },
                            [](void* s, const glm::vec4& v) {
                              glm::vec3 p = Obj(s)->LocalPosition();
                              p.y = v.x;
                              Obj(s)->SetLocalPosition(p);
                            }};
constexpr TweenPlug kRotation{TweenMix::Slerp, [](void* s) { return FromQuat(Obj(s)->Rotation()); },
                              [](void* s, const glm::vec4& v) { Obj(s)->SetRotation(ToQuat(v)); }};
constexpr TweenPlug kLocalRotation{
    TweenMix::Slerp, [](void* s) { return FromQuat(Obj(s)->LocalRotation()); },
    [](void* s, const glm::vec4& v) { Obj(s)->SetLocalRotation(ToQuat(v)); }};
constexpr TweenPlug kEuler{TweenMix::Euler,
                           [](void* s) { return glm::vec4(Obj(s)->EulerAngles(), 0.0f); },
                           [](void* s, const glm::vec4& v) { Obj(s)->SetEulerAngles(v); }};
constexpr TweenPlug kLocalEuler{
    TweenMix::Euler, [](void* s) { return glm::vec4(Obj(s)->LocalEulerAngles(), 0.0f); },
    [](void* s, const glm::vec4& v) { Obj(s)->SetLocalEulerAngles(v); }};
// The getter only fills its place: Startup returns for an Add tween before reading it.
constexpr TweenPlug kTurn{TweenMix::Add, [](void*) { return glm::vec4(0.0f); },
                          [](void* s, const glm::vec4& d) { Obj(s)->Turn(d); }};
constexpr TweenPlug kLocalScale{TweenMix::Lerp,
                                [](void* s) { return glm::vec4(Obj(s)->LocalScale(), 0.0f); },
                                [](void* s, const glm::vec4& v) { Obj(s)->SetLocalScale(v); }};
template <int Axis>
constexpr TweenPlug kScaleAxis{
    TweenMix::Lerp, [](void* s) { return glm::vec4(Obj(s)->LocalScale()[Axis], 0, 0, 0); },
    [](void* s, const glm::vec4& v) {
      glm::vec3 sc = Obj(s)->LocalScale();
      sc[Axis] = v.x;
      Obj(s)->SetLocalScale(sc);
    }};
constexpr TweenPlug kAlpha{
    TweenMix::Lerp, [](void* s) { return glm::vec4(static_cast<glm::vec4*>(s)->a, 0, 0, 0); },
    [](void* s, const glm::vec4& v) { static_cast<glm::vec4*>(s)->a = v.x; }};

Tween On(SceneObject& o, const TweenPlug& plug, const glm::vec4& to, float d) {
  return System().Start(&o, &o, plug, to, d);
}

}  // namespace

// Looked up on each call, so a tween goes to the engine that is current when it is made.
TweenSystem& System() {
  return Engine::Current().GetSystem<TweenSystem>();
}

Tween Position(SceneObject& o, const glm::vec3& to, float d) {
  return On(o, kPosition, glm::vec4(to, 0), d);
}
Tween LocalPosition(SceneObject& o, const glm::vec3& to, float d) {
  return On(o, kLocalPosition, glm::vec4(to, 0), d);
}
Tween Height(SceneObject& o, float y, float d) {
  return On(o, kHeight, glm::vec4(y, 0, 0, 0), d);
}
Tween LocalY(SceneObject& o, float y, float d) {
  return On(o, kLocalY, glm::vec4(y, 0, 0, 0), d);
}
Tween Rotation(SceneObject& o, const glm::quat& to, float d) {
  return On(o, kRotation, FromQuat(to), d);
}
Tween LocalRotation(SceneObject& o, const glm::quat& to, float d) {
  return On(o, kLocalRotation, FromQuat(to), d);
}
Tween Rotation(SceneObject& o, const glm::vec3& e, float d) {
  return On(o, kEuler, glm::vec4(e, 0), d);
}
Tween LocalRotation(SceneObject& o, const glm::vec3& e, float d) {
  return On(o, kLocalEuler, glm::vec4(e, 0), d);
}
// Turns by the full amount, so 720 makes two turns, where Rotation with angles takes the short way
// to its target.
Tween Turn(SceneObject& o, const glm::vec3& degrees, float d) {
  return On(o, kTurn, glm::vec4(degrees, 0), d);
}
Tween LocalScale(SceneObject& o, float s, float d) {
  return On(o, kLocalScale, glm::vec4(s, s, s, 0), d);
}
Tween LocalScale(SceneObject& o, const glm::vec3& to, float d) {
  return On(o, kLocalScale, glm::vec4(to, 0), d);
}
Tween LocalScaleX(SceneObject& o, float x, float d) {
  return On(o, kScaleAxis<0>, glm::vec4(x, 0, 0, 0), d);
}
Tween LocalScaleY(SceneObject& o, float y, float d) {
  return On(o, kScaleAxis<1>, glm::vec4(y, 0, 0, 0), d);
}
Tween LocalScaleZ(SceneObject& o, float z, float d) {
  return On(o, kScaleAxis<2>, glm::vec4(z, 0, 0, 0), d);
}
// Only the owner's life is watched, so the colour must live as long as the owner; a member of it
// does.
Tween Alpha(LiveObject& owner, glm::vec4& colour, float alpha, float d) {
  return System().Start(&owner, &colour, kAlpha, glm::vec4(alpha, 0, 0, 0), d);
}

Timeline NewTimeline() {
  return System().NewTimeline();
}
int KillAll(const LiveObject& target) {
  return System().KillAll(target);
}
bool IsTweening(const LiveObject& target) {
  return System().IsTweening(target);
}

}  // namespace tween

}  // namespace engine
