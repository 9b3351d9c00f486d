#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
std::vector<std::string> g_calls;

class Recorder : public Component {
 public:
  explicit Recorder(std::string id) : id_(std::move(id)) {}
  std::function<void()> on_frame;

 protected:
  void Created() override { g_calls.push_back(id_ + ".Created"); }
  void Enabled() override { g_calls.push_back(id_ + ".Enabled"); }
  void FirstFrame() override { g_calls.push_back(id_ + ".FirstFrame"); }
  void Frame() override {
    g_calls.push_back(id_ + ".Frame");
    if (on_frame) on_frame();
  }
  void AfterFrame() override { g_calls.push_back(id_ + ".AfterFrame"); }
  void Disabled() override { g_calls.push_back(id_ + ".Disabled"); }
  void Destroyed() override { g_calls.push_back(id_ + ".Destroyed"); }

 private:
  std::string id_;
};

class Idle : public Component {};

class Lifecycle : public testing_support::EngineTest {
 protected:
  Lifecycle() { g_calls.clear(); }
  std::vector<std::string> Take() {
    auto c = g_calls;
    g_calls.clear();
    return c;
  }
};
using V = std::vector<std::string>;
}  // namespace

TEST_F(Lifecycle, CallsRunInOrderOverFrames) {
  SceneObject& o = Make("o");
  o.AddComponent<Recorder>("a");
  EXPECT_EQ(Take(), (V{"a.Created", "a.Enabled"}));
  Frames(1);
  EXPECT_EQ(Take(), (V{"a.FirstFrame", "a.Frame", "a.AfterFrame"}));
  Frames(1);
  EXPECT_EQ(Take(), (V{"a.Frame", "a.AfterFrame"}));
  scene().Destroy(o);
  EXPECT_EQ(Take(), (V{"a.Disabled", "a.Destroyed"}));
}

TEST_F(Lifecycle, InactiveObjectCreatesComponentsWhenFirstActive) {
  SceneObject& o = Make("o");
  o.SetActive(false);
  o.AddComponent<Recorder>("a");
  Frames(2);
  EXPECT_TRUE(Take().empty());
  o.SetActive(true);
  EXPECT_EQ(Take(), (V{"a.Created", "a.Enabled"}));
  Frames(1);
  EXPECT_EQ(Take(), (V{"a.FirstFrame", "a.Frame", "a.AfterFrame"}));
  o.SetActive(false);
  EXPECT_EQ(Take(), (V{"a.Disabled"}));
  o.SetActive(true);
  EXPECT_EQ(Take(), (V{"a.Enabled"}));  // created once only
}

TEST_F(Lifecycle, ActiveInHierarchyFollowsParents) {
  SceneObject& p = Make("p");
  SceneObject& c = Make("c", &p);
  c.AddComponent<Recorder>("c");
  Take();
  p.SetActive(false);
  EXPECT_TRUE(c.ActiveSelf());
  EXPECT_FALSE(c.ActiveInHierarchy());
  EXPECT_EQ(Take(), (V{"c.Disabled"}));
  c.SetActive(false);
  p.SetActive(true);
  EXPECT_TRUE(Take().empty());  // the child itself is still off
  c.SetActive(true);
  EXPECT_EQ(Take(), (V{"c.Enabled"}));
}

TEST_F(Lifecycle, EnabledFlagRunsEnabledAndDisabledCalls) {
  SceneObject& o = Make("o");
  auto& r = o.AddComponent<Recorder>("a");
  Take();
  r.SetEnabled(false);
  r.SetEnabled(false);
  EXPECT_EQ(Take(), (V{"a.Disabled"}));
  Frames(1);
  EXPECT_TRUE(Take().empty());  // no FirstFrame while disabled
  r.SetEnabled(true);
  Frames(1);
  EXPECT_EQ(Take(), (V{"a.Enabled", "a.FirstFrame", "a.Frame", "a.AfterFrame"}));
}

TEST_F(Lifecycle, BatchBuildsTreeThenCreatesInTreeOrder) {
  scene().BeginBatch();
  SceneObject& root = Make("root");
  SceneObject& kid = Make("kid", &root);
  kid.AddComponent<Recorder>("kid");
  root.AddComponent<Recorder>("root");
  EXPECT_TRUE(Take().empty());
  scene().EndBatch();
  EXPECT_EQ(Take(), (V{"root.Created", "root.Enabled", "kid.Created", "kid.Enabled"}));
}

// An object switched off and on again while its batch is being built (a prefab placed with its
// own "active" overridden) still wakes only when the batch ends, once the tree stands.
TEST_F(Lifecycle, ReactivationInsideBatchWaitsForItsEnd) {
  scene().BeginBatch();
  SceneObject& root = Make("root");
  SceneObject& kid = Make("kid", &root);
  kid.AddComponent<Recorder>("kid");
  root.SetActive(false);
  root.SetActive(true);
  kid.SetActive(false);
  kid.SetActive(true);
  root.AddComponent<Recorder>("root");
  EXPECT_TRUE(Take().empty());
  scene().EndBatch();
  EXPECT_EQ(Take(), (V{"root.Created", "root.Enabled", "kid.Created", "kid.Enabled"}));
}

// A component that, when created, builds a small subtree of its own beside itself.
class SiblingSpawner : public Component {
 protected:
  void Created() override {
    Scene& s = GetScene();
    s.BeginBatch();
    s.CreateObject("spawned", Owner().Parent()).AddComponent<Recorder>("spawned");
    s.EndBatch();
  }
};

TEST_F(Lifecycle, BatchOpenedWhileAnotherWakesIsWokenToo) {
  scene().BeginBatch();
  SceneObject& root = Make("root");
  Make("kid", &root).AddComponent<SiblingSpawner>();
  scene().EndBatch();
  EXPECT_EQ(Take(), (V{"spawned.Created", "spawned.Enabled"}));
  EXPECT_NE(root.Find("spawned"), nullptr);
}

// Destroys another component of its object from one of its lifecycle calls.
class SiblingKiller : public Component {
 public:
  Ref<Component> victim;

 protected:
  void Created() override { Kill(); }
  void Destroyed() override { Kill(); }

 private:
  void Kill() {
    if (victim) GetScene().Destroy(*victim);
  }
};

// A handler that destroys a sibling component must not make the walk over the object's
// components skip the one after it.
TEST_F(Lifecycle, SiblingDestroyedByHandlerSkipsNoComponent) {
  {  // while waking: the killer takes out the component before it
    SceneObject& o = Make("o");
    o.SetActive(false);
    auto& a = o.AddComponent<Recorder>("a");
    o.AddComponent<SiblingKiller>().victim = &a;
    o.AddComponent<Recorder>("c");
    o.SetActive(true);
    EXPECT_EQ(Take(),
              (V{"a.Created", "a.Enabled", "a.Disabled", "a.Destroyed", "c.Created", "c.Enabled"}));
  }
  {  // while destroying the object
    SceneObject& o = Make("p");
    auto& killer = o.AddComponent<SiblingKiller>();
    killer.victim = &o.AddComponent<Recorder>("b");
    o.AddComponent<Recorder>("c");
    Take();
    scene().Destroy(o);
    EXPECT_EQ(Take(), (V{"b.Disabled", "b.Destroyed", "c.Disabled", "c.Destroyed"}));
  }
}

TEST_F(Lifecycle, DestroyRunsChildrenFirstAndRefsGoDead) {
  SceneObject& p = Make("p");
  SceneObject& c = Make("c", &p);
  p.AddComponent<Recorder>("p");
  auto& rc = c.AddComponent<Recorder>("c");
  Ref<SceneObject> rp(&p), rcobj(&c);
  Ref<Recorder> rcomp(&rc);
  Take();
  scene().Destroy(p);
  EXPECT_EQ(Take(), (V{"c.Disabled", "c.Destroyed", "p.Disabled", "p.Destroyed"}));
  EXPECT_FALSE(rp);
  EXPECT_FALSE(rcobj);
  EXPECT_FALSE(rcomp);
  EXPECT_EQ(rcomp.Get(), nullptr);
  EXPECT_TRUE(scene().Roots().empty());
  Frames(1);  // memory released at the end of the frame; the refs stay safe
  EXPECT_FALSE(rp);
}

TEST_F(Lifecycle, DestroyDuringFramePassIsSafe) {
  SceneObject& a = Make("a");
  SceneObject& b = Make("b");
  SceneObject& c = Make("c");
  auto& ra = a.AddComponent<Recorder>("a");
  b.AddComponent<Recorder>("b");
  auto& rc = c.AddComponent<Recorder>("c");
  Frames(1);
  Take();
  // a destroys b (later in the list), c destroys its own object mid-call.
  Ref<SceneObject> rb(&b);
  ra.on_frame = [&] {
    if (SceneObject* o = rb.Get()) scene().Destroy(*o);
  };
  rc.on_frame = [&] { scene().Destroy(c); };
  Frames(1);
  EXPECT_EQ(Take(), (V{"a.Frame", "b.Disabled", "b.Destroyed", "c.Frame", "c.Disabled",
                       "c.Destroyed", "a.AfterFrame"}));
  Frames(1);
  EXPECT_EQ(Take(), (V{"a.Frame", "a.AfterFrame"}));
}

TEST_F(Lifecycle, ComponentLookups) {
  SceneObject& root = Make("root");
  SceneObject& kid = Make("kid", &root);
  auto& r = kid.AddComponent<Recorder>("k");
  EXPECT_EQ(root.GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &r);
  EXPECT_EQ(kid.GetComponentInParent<Recorder>(), &r);
  EXPECT_EQ(scene().FindFirstActive<Recorder>(), &r);
  kid.SetActive(false);
  EXPECT_EQ(scene().FindFirstActive<Recorder>(), nullptr);
  EXPECT_EQ(root.GetComponentInChildren<Recorder>(true), &r);
  kid.SetActive(true);
  scene().Destroy(r);
  EXPECT_EQ(kid.GetComponent<Recorder>(), nullptr);
}

namespace {
// A registered family: a Prop, a Crate that is a Prop, and a Barrel that is a Crate but is not
// registered itself (its type tests cannot lean on a registered kind).
class Prop : public Component {};
class Crate : public Prop {};
class Barrel : public Crate {};
}  // namespace
TS_REGISTER_TEST_COMPONENT(Prop) {}
TS_REGISTER_TEST_COMPONENT(Crate) {}

TEST_F(Lifecycle, LookupsByTypeFindDerivedComponentsAndNoOthers) {
  // Each object's answers, asked in an order where a remembered answer for one kind would
  // mislead the next: a kind's answer is its own.
  SceneObject& root = Make("root");
  SceneObject& a = Make("a", &root);
  SceneObject& b = Make("b", &root);
  SceneObject& c = Make("c", &root);
  Prop& prop = a.AddComponent<Prop>();
  Crate& crate = b.AddComponent<Crate>();
  Barrel& barrel = c.AddComponent<Barrel>();
  struct Case {
    SceneObject* o;
    Component* as_prop;
    Component* as_crate;
    Component* as_barrel;
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& k : {Case{&a, &prop, nullptr, nullptr}, Case{&b, &crate, &crate, nullptr},
                          Case{&c, &barrel, &barrel, &barrel}}) {
      SCOPED_TRACE(k.o->Name());
      EXPECT_EQ(k.o->GetComponent<Prop>(), k.as_prop);
      EXPECT_EQ(k.o->GetComponent<Crate>(), k.as_crate);
      EXPECT_EQ(k.o->GetComponent<Barrel>(), k.as_barrel);
      EXPECT_EQ(k.o->GetComponent<Recorder>(), nullptr);
    }
  std::vector<Crate*> crates;
  root.GetComponentsInChildren(crates);
  EXPECT_EQ(crates, (std::vector<Crate*>{&crate, &barrel}));
}

TEST_F(Lifecycle, RefsStayDeadWhenTheMemoryOfWhatTheyNamedIsReused) {
  // Objects and their liveness records are handed out again once freed: a ref kept from before
  // must not come back to life on the newcomer.
  std::vector<Ref<SceneObject>> old_objects;
  std::vector<Ref<Recorder>> old_components;
  for (int i = 0; i < 50; ++i) {
    SceneObject& o = Make("old" + std::to_string(i));
    old_components.emplace_back(&o.AddComponent<Recorder>("old"));
    old_objects.emplace_back(&o);
    scene().Destroy(o);
  }
  Frames(1);  // the memory goes back at the end of the frame
  std::vector<Ref<SceneObject>> fresh;
  for (int i = 0; i < 50; ++i) {
    SceneObject& o = Make("new" + std::to_string(i));
    o.AddComponent<Recorder>("new");
    fresh.emplace_back(&o);
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(old_objects[i]) << i;
    EXPECT_FALSE(old_components[i]) << i;
    EXPECT_EQ(old_objects[i].Get(), nullptr);
    ASSERT_TRUE(fresh[i]) << i;
    EXPECT_EQ(fresh[i]->Name(), "new" + std::to_string(i));
  }
}

TEST_F(Lifecycle, IdleComponentsLeaveTheFrameList) {
  SceneObject& o = Make("o");
  for (int i = 0; i < 10; ++i) o.AddComponent<Idle>();
  o.AddComponent<Recorder>("r");
  EXPECT_EQ(scene().FrameListSize(), 11u);
  Frames(1);
  EXPECT_EQ(scene().FrameListSize(), 1u);
}

TEST_F(Lifecycle, ErrorInACallIsLoggedAndTheFrameGoesOn) {
  SceneObject& o = Make("o");
  auto& a = o.AddComponent<Recorder>("a");
  o.AddComponent<Recorder>("b");
  Frames(1);
  Take();
  a.on_frame = [] { throw std::runtime_error("boom"); };
  LogCapture log;
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
  EXPECT_EQ(Take(), (V{"a.Frame", "b.Frame", "a.AfterFrame", "b.AfterFrame"}));
}

// The public walk: a handler that destroys a sibling and adds another skips no live component,
// visits none that is dead, and reaches the one added meanwhile.
TEST_F(Lifecycle, PublicComponentWalkSurvivesHandlersChangingTheObject) {
  SceneObject& o = Make("o");
  auto& a = o.AddComponent<Idle>();
  auto& b = o.AddComponent<Idle>();
  auto& c = o.AddComponent<Idle>();
  std::vector<Component*> seen;
  o.ForEachComponent([&](Component& comp) {
    seen.push_back(&comp);
    if (&comp == &a) {
      scene().Destroy(a);  // itself: the walk goes on with b
      scene().Destroy(c);  // a later sibling: never visited
      o.AddComponent<Idle>();
    }
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], &a);
  EXPECT_EQ(seen[1], &b);
  EXPECT_EQ(seen[2], o.Components().back().get());
}

// Adds a component to its own object from Destroyed.
class AddsOnDestroy : public Component {
 protected:
  void Destroyed() override { Owner().AddComponent<Recorder>("late"); }
};

// A component added to an object that is being (or has been) destroyed this frame is refused:
// no lifecycle call, its ref is dead, and the frames after run cleanly.
TEST_F(Lifecycle, AddingAComponentToADestroyedObjectIsRefused) {
  LogCapture log;
  SceneObject& o = Make("o");
  o.AddComponent<AddsOnDestroy>();
  SceneObject& p = Make("p");
  scene().Destroy(o);
  scene().Destroy(p);
  Ref<Component> late(&p.AddComponent<Recorder>("after"));
  EXPECT_FALSE(late);
  EXPECT_EQ(Take(), V{});
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "a component cannot be added to \"p\": the object has been destroyed"));
  Frames(3);
  EXPECT_EQ(Take(), V{});
  EXPECT_EQ(scene().FrameListSize(), 0u);
}

// Makes a child under its own object from Destroyed, as an effect spawner might.
class SpawnsOnDestroy : public Component {
 public:
  Ref<SceneObject> spawned;

 protected:
  void Destroyed() override {
    SceneObject& child = GetScene().CreateObject("spark", &Owner());
    child.AddComponent<Recorder>("spark");
    spawned = &child;
  }
};

// An object made under a parent while the parent is being destroyed goes with the parent instead
// of outliving it with a freed parent.
TEST_F(Lifecycle, ObjectCreatedUnderAParentBeingDestroyedIsDestroyedWithIt) {
  LogCapture log;
  SceneObject& root = Make("root");
  SceneObject& o = Make("o", &root);
  auto& spawner = o.AddComponent<SpawnsOnDestroy>();
  const size_t before = scene().ObjectCount();
  scene().Destroy(root);
  EXPECT_FALSE(spawner.spawned);
  EXPECT_NE(spawner.spawned.Raw(), nullptr);
  EXPECT_EQ(scene().ObjectCount(), before - 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "\"spark\" is created under \"o\" while that is destroyed: it is "
                           "destroyed with it"));
  EXPECT_EQ(Take(), V{});  // the refused component got no lifecycle call
  Frames(2);
  EXPECT_TRUE(scene().Roots().empty());
  // Re-parenting under an object being destroyed is refused the same way.
  SceneObject& keep = Make("keep");
  SceneObject& gone = Make("gone");
  scene().Destroy(gone);
  keep.SetParent(&gone);
  EXPECT_EQ(keep.Parent(), nullptr);
}

// Throws something that is not a std::exception from its frame call.
class ThrowsInt : public Component {
 public:
  int frames = 0;

 protected:
  void Frame() override {
    ++frames;
    throw 42;
  }
};

// The guarded boundary catches anything thrown: the frame goes on and the next frames run.
TEST_F(Lifecycle, ErrorsThatAreNotStdExceptionsAreCaughtAtTheBoundary) {
  LogCapture log;
  SceneObject& o = Make("o");
  auto& t = o.AddComponent<ThrowsInt>();
  o.AddComponent<Recorder>("after");
  Take();
  Frames(2);
  EXPECT_EQ(t.frames, 2);
  EXPECT_EQ(Take(), (V{"after.FirstFrame", "after.Frame", "after.AfterFrame", "after.Frame",
                       "after.AfterFrame"}));
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "an error that is not a std::exception was thrown"));
}
