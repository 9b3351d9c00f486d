/*
 * Turns a frame's pointer and key events into state the game can query, and plays such events back
 * from a text script. Parse reads the script line by line into events sorted by frame, frame times
 * and an end frame. ScriptPlayer walks these with cursors that only move forward and appends each
 * frame's share to an InputFrame, the form BeginFrame takes. Frames must therefore be asked for
 * one by one in rising order, or events and releases are passed over.
 */
#include "engine/platform/input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "engine/platform/files.h"

namespace engine {

// The down, up and claimed flags last one frame, while held_ and position_ carry over. A press and
// its release in the same frame set both flags and leave held_ false.
void Input::BeginFrame(const InputFrame& frame) {
  down_this_frame_ = false;
  up_this_frame_ = false;
  claimed_ = false;
  for (const PointerEvent& e : frame.pointer) {
    // An Up's position is ignored: ScriptPlayer sends it as zero, and the pointer stays where it
    // last was.
    if (e.kind != PointerEvent::Kind::Up) position_ = e.position;
    switch (e.kind) {
      case PointerEvent::Kind::Down:
        down_this_frame_ = true;
        held_ = true;
        break;
      case PointerEvent::Kind::Up:
        up_this_frame_ = true;
        held_ = false;
        break;
      case PointerEvent::Kind::Move:
        break;
    }
  }
  keys_.assign(frame.keys_down.begin(), frame.keys_down.end());
}

// Ignores case. The sizes are compared first because std::equal reads as many characters of `name`
// as the key has.
bool Input::KeyDown(std::string_view name) const {
  for (auto& k : keys_)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return true;
  return false;
}

// --- script ---

namespace {
// Splits at spaces, tabs and '\r', so lines ending in CRLF read the same. The words are views into
// `line`, not copies; the click branch of Parse relies on that.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j;
  }
  return w;
}

bool ParseLong(std::string_view s, long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseFloat(std::string_view s, float& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "<W>x<H>", each 1..16384 (the sizes a screen may have).
bool ParseScreen(std::string_view s, int& w, int& h) {
  const size_t x = s.find('x');
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view t, int& out) {
    auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && out >= 1 && out <= 16384;
  };
  return whole(s.substr(0, x), w) && whole(s.substr(x + 1), h);
}
}  // namespace

InputScript InputScript::Parse(std::string_view text, std::string_view source) {
  InputScript script;
  size_t line_no = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = Words(line);
    if (w.empty()) {
      if (end == text.size()) break;
      continue;
    }
    auto fail = [&](const std::string& what) {
      throw std::runtime_error(std::string(source) + ":" + std::to_string(line_no) + ": " + what);
    };
    if (w[0] == "screen") {
      if (!script.events.empty() || !script.frame_times.empty() || script.end_frame >= 0)
        fail("the 'screen' line must come before the first event");
      if (w.size() != 2 || !ParseScreen(w[1], script.screen_width, script.screen_height))
        fail("expected 'screen WxH' with sizes 1..16384");
      continue;
    }
    ScriptEvent e{};
    if (!ParseLong(w[0], e.frame) || e.frame < 0)
      fail("expected a frame number, got '" + std::string(w[0]) + "'");
    if (e.frame > kMaxFrame)
      fail("frame " + std::string(w[0]) + " is out of range (0.." + std::to_string(kMaxFrame) +
           ")");
    if (w.size() < 2) fail("missing event after the frame number");
    const std::string_view verb = w[1];
    // `n` counts the frame number and the verb too: "12 down 300 400" is 4 words, and the message
    // speaks of 4 - 2 = 2 arguments.
    auto need = [&](size_t n) {
      if (w.size() != n)
        fail("'" + std::string(verb) + "' takes " + std::to_string(n - 2) + " argument(s)");
    };
    auto point = [&] {
      need(4);
      if (!ParseFloat(w[2], e.position.x) || !ParseFloat(w[3], e.position.y))
        fail("expected two numbers for the position");
    };
    if (verb == "down") {
      e.kind = ScriptEvent::Kind::Down;
      point();
    } else if (verb == "move") {
      e.kind = ScriptEvent::Kind::Move;
      point();
    } else if (verb == "up") {
      need(2);
      e.kind = ScriptEvent::Kind::Up;
    } else if (verb == "tap") {
      point();
      // "10 tap 5 5" stores a Down for frame 10 here, then reuses `e` as the Up for frame 11,
      // which the push after the chain stores.
      e.kind = ScriptEvent::Kind::Down;
      script.events.push_back(e);
      e.kind = ScriptEvent::Kind::Up;
      e.frame += 1;
    } else if (verb == "dt") {
      need(3);
      // The range test below is negated so that NaN, which from_chars accepts, fails it.
      double dt = 0.0;
      // A live frame can stall for long (the clock counts at most a third of a second of it).
      if (!ParseDouble(w[2], dt) || !(dt >= 0.0 && dt <= 3600.0))
        fail("'dt' takes a frame time in seconds, 0..3600");
      // FrameTime's cursor and Length's use of back() need this order, since frame_times is not
      // sorted afterwards.
      if (!script.frame_times.empty() && script.frame_times.back().frame >= e.frame)
        fail("'dt' lines must name frames in rising order");
      script.frame_times.push_back({e.frame, dt});
      continue;
    } else if (verb == "end") {
      need(2);
      script.end_frame = std::max(script.end_frame, e.frame);
      continue;
    } else if (verb == "key") {
      need(3);
      e.kind = ScriptEvent::Kind::Key;
      e.text = std::string(w[2]);
    } else if (verb == "click") {
      if (w.size() < 3) fail("'click' takes a UI object name");
      e.kind = ScriptEvent::Kind::Click;
      // Names may hold spaces: the rest of the line.
      const size_t start = static_cast<size_t>(w[2].data() - line.data());
      // For "5 click Play Again" the offset of w[2] gives "Play Again", inner spaces kept. A name
      // cannot hold '#', as the line was cut there before.
      std::string_view rest = line.substr(start);
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
        rest.remove_suffix(1);
      e.text = std::string(rest);
    } else {
      fail("unknown event '" + std::string(verb) + "' (down, move, up, tap, key, click, dt, end)");
    }
    script.events.push_back(e);
    if (end == text.size()) break;
  }
  // Stability keeps file order within a frame: after "10 tap 5 5", a line "11 down 8 8" shares
  // frame 11 with the tap's Up, and the release must come before the new press.
  std::stable_sort(script.events.begin(), script.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return script;
}

InputScript InputScript::Load(const std::string& path) {
  const std::optional<std::string> text = Files::ReadText(path);
  if (!text) throw std::runtime_error(path + ": cannot open the input script");
  return Parse(*text, path);
}

namespace {
ScriptPlayer::ClickResolver g_resolver = nullptr;
}

void ScriptPlayer::SetClickResolver(ClickResolver r) {
  g_resolver = r;
}

bool ScriptPlayer::ResolveClick(std::string_view name, glm::vec2& centre) {
  return g_resolver && g_resolver(name, centre);
}

long InputScript::Length() const {
  // Frames count from 0, so an event on frame 10 needs 11 frames and a click there 12, while "10
  // end" is already a count and stands as 10. For an empty script the -1 becomes 0.
  long last = end_frame;
  for (const ScriptEvent& e : events)
    // A click releases one frame after its press.
    last = std::max(last, e.kind == ScriptEvent::Kind::Click ? e.frame + 2 : e.frame + 1);
  if (!frame_times.empty()) last = std::max(last, frame_times.back().frame + 1);
  return std::max(last, 0L);
}

// A script written for 1080x1920 and played on 540x960 gets a scale of 0.5 both ways. Parse
// refuses sizes below 1, which keeps the divisors from being zero.
void ScriptPlayer::SetScreen(int width, int height) {
  scale_ = {static_cast<float>(width) / static_cast<float>(script_.screen_width),
            static_cast<float>(height) / static_cast<float>(script_.screen_height)};
}

// next_time_ ends up as the number of entries at or before `frame`, so the entry before it is in
// force. With entries for frames 0 and 100, frame 50 gives next_time_ = 1 and entry 0.
double ScriptPlayer::FrameTime(long frame, double fallback) {
  const auto& times = script_.frame_times;
  while (next_time_ < times.size() && times[next_time_].frame <= frame) ++next_time_;
  return next_time_ > 0 ? times[next_time_ - 1].dt : fallback;
}

void ScriptPlayer::Fill(long frame, InputFrame& out) {
  while (next_ < script_.events.size() && script_.events[next_].frame < frame) ++next_;
  while (next_ < script_.events.size() && script_.events[next_].frame == frame) {
    const ScriptEvent& e = script_.events[next_++];
    switch (e.kind) {
      case ScriptEvent::Kind::Down:
        out.pointer.push_back({PointerEvent::Kind::Down, e.position * scale_});
        break;
      case ScriptEvent::Kind::Move:
        out.pointer.push_back({PointerEvent::Kind::Move, e.position * scale_});
        break;
      case ScriptEvent::Kind::Up:
        out.pointer.push_back({PointerEvent::Kind::Up, {}});
        break;
      case ScriptEvent::Kind::Key:
        out.keys_down.push_back(e.text);
        break;
      case ScriptEvent::Kind::Click: {
        glm::vec2 c(0.0f);
        if (!ResolveClick(e.text, c))
          throw std::runtime_error("frame " + std::to_string(frame) +
                                   ": click: no UI element named \"" + e.text + "\" is shown");
        // The resolver's point is already on the playing screen, so it is not scaled.
        out.pointer.push_back({PointerEvent::Kind::Down, c});
        pending_up_.push_back(frame + 1);
        break;
      }
    }
  }
  // Releases the clicks pressed one frame ago; one pressed in this call holds frame + 1 and waits.
  for (size_t i = 0; i < pending_up_.size();) {
    if (pending_up_[i] == frame) {
      out.pointer.push_back({PointerEvent::Kind::Up, {}});
      pending_up_.erase(pending_up_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace engine
