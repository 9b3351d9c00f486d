// Buttons: clicks from pointer presses, listener order, interactable, claimed presses, and the
// --input script's clicks; mesh modifiers on rebuilds.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Drives buttons and mesh modifiers through whole engine frames: each helper turns a canvas point
// into screen pixels and hands RunFrame one pointer event, and the tests then look at which
// listeners ran. Canvas points count from the middle of the canvas, so {0, 0} is the screen's
// centre. The canvas member is built before the constructor body runs, which lets that first frame
// fit it; without the fit, Px would map points with a stale scale.
class UiInputTest : public testing_support::EngineTest {
 protected:
  UiInputTest() { Frames(1); }  // the canvas fits the 1080 x 1920 screen
  Canvas& canvas = CreateCanvas(scene());
  Button& MakeButton(const std::string& name, glm::vec2 at, glm::vec2 size = {200, 100}) {
    RectTransform& rt = CreateElement(canvas.Owner(), name, size);
    rt.SetAnchoredPosition(at);
    rt.Owner().AddComponent<Image>();
    return rt.Owner().AddComponent<Button>();
  }
  glm::vec2 Px(glm::vec2 canvas_point) { return canvas.CanvasToScreen(canvas_point); }
  void Down(glm::vec2 px) { eng.RunFrame(1.0 / 60, {{{PointerEvent::Kind::Down, px}}, {}}); }
  // The release carries an empty position. A tap at {0, 300} still clicks, so the spot that counts
  // is that of the last Down or Move, not this one.
  void Up() { eng.RunFrame(1.0 / 60, {{{PointerEvent::Kind::Up, {}}}, {}}); }
  void Move(glm::vec2 px) { eng.RunFrame(1.0 / 60, {{{PointerEvent::Kind::Move, px}}, {}}); }
  // Press and release go in two separate frames; the one-frame case is tested on its own below.
  void Tap(glm::vec2 px) {
    Down(px);
    Up();
  }
};

// Counts listener calls into a log.
struct Recorder {
  std::vector<std::string> calls;
  // The callback keeps a pointer to this recorder, so the recorder has to outlive the last click
  // of the button it listens to.
  engine::Callback<void()> Note(std::string s) {
    return [this, s] { calls.push_back(s); };
  }
};

// Shifts the mesh by a distance far larger than the elements, so one look at x tells how many
// times it ran on a mesh: -5 becomes 995 after one pass and would be 1995 after two.
class Modifier : public MeshModifier {
 public:
  int calls = 0;
  void ModifyMesh(VertexList& vh) override {
    ++calls;
    for (UIVertex& v : vh.Vertices()) v.position.x += 1000.0f;
  }
};

// Destroys another component of its element (once) while it rewrites the mesh.
class KillingModifier : public MeshModifier {
 public:
  Ref<Component> victim;
  void ModifyMesh(VertexList&) override {
    // The reference is tested first because the mesh may be rebuilt again after the victim is
    // gone.
    if (victim) GetScene().Destroy(*victim);
  }
};
}  // namespace

TEST_F(UiInputTest, ListenersRunInOrderAddedAndCanBeRemoved) {
  Button& b = MakeButton("Start", {0, 0});
  Recorder r;
  b.OnClick().Add(r.Note("first"));
  const auto second = b.OnClick().Add(r.Note("second"));
  b.OnClick().Add(r.Note("third"));
  Tap(Px({0, 0}));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(b.OnClick().Remove(second));
  // An id works once: removing it a second time reports false and leaves the other listeners
  // alone.
  EXPECT_FALSE(b.OnClick().Remove(second));
  r.calls.clear();
  Tap(Px({90, 40}));  // near the corner, still inside
  EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "third"}));
}

TEST_F(UiInputTest, ListenersAddedOrRemovedDuringAClickTakeEffectNextTime) {
  Button& b = MakeButton("B", {0, 0});
  Recorder r;
  // Declared ahead of the first listener, which captures it by reference; the real id exists only
  // after the second Add below.
  ClickEvent::Id later = 0;
  b.OnClick().Add([&] {
    r.calls.push_back("a");
    b.OnClick().Remove(later);
    b.OnClick().Add(r.Note("added"));
  });
  later = b.OnClick().Add(r.Note("removed"));
  b.Click();
  // The click runs the listeners it started with: "removed" is still called though its id was
  // dropped before its turn, and "added" waits for the next click.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"a", "removed"}));
}

TEST_F(UiInputTest, OnlyAPressAndReleaseOverAnInteractableShownButtonClick) {
  Button& b = MakeButton("B", {0, 300});
  int clicks = 0;
  b.OnClick().Add([&] { ++clicks; });
  struct Case {
    const char* what;
    std::function<void()> act;
    int clicks;
  } cases[] = {
      {"tap inside",
       [&] {
         Tap(Px({0, 300}));
       },
       1},
      {"tap outside",
       [&] {
         Tap(Px({0, 0}));
       },
       0},
      {"press inside, release outside",
       [&] {
         Down(Px({0, 300}));
         // The button covers y from 250 to 350, so this move takes the held pointer off it before
         // the release.
         Move(Px({0, 0}));
         Up();
       },
       0},
      {"press outside, release inside",
       [&] {
         Down(Px({0, 0}));
         Move(Px({0, 300}));
         Up();
       },
       0},
      {"down and up in one frame",
       [&] {
         // Both events arrive in one frame, so the press must be handled before the release within
         // that frame or a quick tap would be lost.
         eng.RunFrame(
             1.0 / 60,
             {{{PointerEvent::Kind::Down, Px({0, 300})}, {PointerEvent::Kind::Up, {}}}, {}});
       },
       1},
      {"not interactable",
       [&] {
         b.SetInteractable(false);
         Tap(Px({0, 300}));
         b.SetInteractable(true);
       },
       0},
      {"made non-interactable while held",
       [&] {
         Down(Px({0, 300}));
         // Interactable is checked at the release as well as at the press.
         b.SetInteractable(false);
         Up();
         b.SetInteractable(true);
       },
       0},
      {"hidden",
       [&] {
         b.Owner().SetActive(false);
         Tap(Px({0, 300}));
         b.Owner().SetActive(true);
       },
       0},
  };
  // The cases share one button, so each act has to put back what it switched off; only the counter
  // is reset here.
  for (Case& c : cases) {
    clicks = 0;
    c.act();
    EXPECT_EQ(clicks, c.clicks) << c.what;
  }
}

TEST_F(UiInputTest, APressOnAButtonIsClaimedUntilItsRelease) {
  MakeButton("B", {0, 0});
  Input& in = eng.GetInput();
  Down(Px({0, 0}));
  EXPECT_TRUE(in.PointerClaimed());
  Move(Px({0, 500}));
  // The claim belongs to the press and not to the pointer's place: it holds even 500 units away
  // from the button.
  EXPECT_TRUE(in.PointerClaimed());
  Up();
  // The release frame is still claimed, so game code reading input in that frame does not take the
  // release for its own. The claim ends with the next frame.
  EXPECT_TRUE(in.PointerClaimed());
  Frames(1);
  EXPECT_FALSE(in.PointerClaimed());
  // A press beside the button is the game's.
  Down(Px({0, 400}));
  EXPECT_FALSE(in.PointerClaimed());
  Up();
  EXPECT_FALSE(in.PointerClaimed());
}

TEST_F(UiInputTest, TheTopmostButtonTakesThePress) {
  Button& under = MakeButton("Under", {0, 0});
  Button& over = MakeButton("Over", {50, 0});  // later sibling: drawn on top
  Recorder r;
  under.OnClick().Add(r.Note("under"));
  over.OnClick().Add(r.Note("over"));
  // Under spans x from -100 to 100 and Over from -50 to 150. At 20 both are hit and the later
  // sibling wins; at -80 only Under is there.
  Tap(Px({20, 0}));
  Tap(Px({-80, 0}));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"over", "under"}));
  // A rotated button is hit where it is drawn.
  over.Owner().SetLocalEulerAngles({0, 0, 90});
  r.calls.clear();
  // Turned by 90 degrees, Over spans x 0 to 100 and y -100 to 100. The point at y = 90 would miss
  // its unturned shape, which ends at y = 50.
  Tap(Px({50, 90}));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"over"}));
}

TEST_F(UiInputTest, ThePressOfTheFrameThatResizesTheScreenMeetsTheNewLayout) {
  // A button pinned to the top-right corner; the screen turns, shrinks and grows between frames
  // (a window resized, a phone rotated) and the first press after each change lands on the
  // corner where the button now is.
  Button& b = MakeButton("Corner", {0, 0}, {160, 160});
  RectTransform& rt = *b.Owner().GetComponent<RectTransform>();
  rt.SetAnchors({1, 1}, {1, 1});
  rt.SetAnchoredPosition({-100, -100});
  int clicks = 0;
  b.OnClick().Add([&] { ++clicks; });
  struct Screen {
    int w, h;
  };
  const Screen screens[] = {{1920, 1080}, {750, 1334}, {1536, 2048}, {640, 480}, {1080, 1920}};
  for (const Screen& s : screens) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    // No frame runs between this and the tap, so the press itself arrives in the frame that has to
    // refit the canvas.
    eng.GetInput().SetScreenSize(s.w, s.h);
    // The reference turned on a landscape screen.
    const float scale =
        s.w > s.h ? std::min(s.w / 1334.0f, s.h / 750.0f) : std::min(s.w / 750.0f, s.h / 1334.0f);
    // The button's centre lies 100 units in from the top and right edges. On 1920 x 1080 the scale
    // is 1920 / 1334, about 1.439, so x is about 1920 - 143.9 = 1776.1.
    const glm::vec2 corner(s.w - 100.0f * scale, s.h - 100.0f * scale);
    const int before = clicks;
    Tap(corner);
    EXPECT_EQ(clicks, before + 1);
    EXPECT_NEAR(canvas.ScreenCenter(rt).x, corner.x, 1e-2);
    EXPECT_NEAR(canvas.ScreenCenter(rt).y, corner.y, 1e-2);
  }
}

TEST_F(UiInputTest, ScriptClicksTapTheCentreOfTheNamedShownElement) {
  Button& b = MakeButton("ReGameBTN", {-200, 500});
  int clicks = 0;
  b.OnClick().Add([&] { ++clicks; });
  ScriptPlayer player(InputScript::Parse("1 click ReGameBTN\n", "test.txt"));
  // The script presses on frame 1 and releases on a later one, so the loop runs past the press for
  // the click to complete.
  for (long f = 0; f < 4; ++f) {
    InputFrame frame;
    player.Fill(f, frame);
    if (f == 1) {
      ASSERT_EQ(frame.pointer.size(), 1u);
      EXPECT_NEAR(frame.pointer[0].position.x, Px({-200, 500}).x, 1e-3);
      EXPECT_NEAR(frame.pointer[0].position.y, Px({-200, 500}).y, 1e-3);
    }
    eng.RunFrame(1.0 / 60, frame);
  }
  EXPECT_EQ(clicks, 1);
  b.Owner().SetActive(false);
  ScriptPlayer hidden(InputScript::Parse("0 click ReGameBTN\n", "test.txt"));
  InputFrame frame;
  // A hidden element cannot be tapped, and the script fails loudly instead of clicking nothing.
  EXPECT_THROW(hidden.Fill(0, frame), std::runtime_error);
}

TEST_F(UiInputTest, ModifiersRewriteEveryRebuildAndOnlyWhileEnabled) {
  RectTransform& rt = CreateElement(canvas.Owner(), "Img", {10, 10});
  Image& im = rt.Owner().AddComponent<Image>();
  Modifier& mod = rt.Owner().AddComponent<Modifier>();
  UIVertex v;
  im.Geometry().Read(0, v);
  // Vertex 0 is the left edge of a 10 unit wide quad: -5 + 1000.
  EXPECT_EQ(v.position.x, 995.0f);
  im.Geometry();
  EXPECT_EQ(mod.calls, 1);  // nothing changed: no rebuild
  im.SetAlpha(0.5f);
  im.Geometry();
  EXPECT_EQ(mod.calls, 2);
  rt.SetSizeDelta({20, 10});
  im.Geometry().Read(0, v);
  EXPECT_EQ(mod.calls, 3);
  // The left edge is now -10, shifted once. Each rebuild starts from a fresh quad, so earlier
  // shifts do not add up.
  EXPECT_EQ(v.position.x, 990.0f);
  mod.SetEnabled(false);
  im.Geometry().Read(0, v);
  EXPECT_EQ(mod.calls, 3);
  // Disabling the modifier makes the mesh stale too: the shift is gone with no other change to the
  // image.
  EXPECT_EQ(v.position.x, -10.0f);
  // What the modifier wrote is what reaches the screen.
  mod.SetEnabled(true);
  const ScreenDrawList& dl = eng.GetSystem<UiSystem>().BuildDrawList();
  ASSERT_EQ(dl.vertices.size(), 4u);
  EXPECT_NEAR(dl.vertices[0].position.x, Px({990, 0}).x, 1e-3);
}

// A modifier that destroys a sibling modifier during a rebuild: the walk skips no other one.
TEST_F(UiInputTest, AModifierDestroyingASiblingSkipsNoOther) {
  RectTransform& rt = CreateElement(canvas.Owner(), "Img", {10, 10});
  Image& im = rt.Owner().AddComponent<Image>();
  auto& killer = rt.Owner().AddComponent<KillingModifier>();
  // The victim sits between the killer and the last modifier. A walk by index over a shrinking
  // list would step over the last one here.
  killer.victim = &rt.Owner().AddComponent<Modifier>();
  Modifier& last = rt.Owner().AddComponent<Modifier>();
  UIVertex v;
  im.Geometry().Read(0, v);
  EXPECT_EQ(last.calls, 1);
  EXPECT_EQ(v.position.x, 995.0f);  // the victim never wrote, the last one did
}
