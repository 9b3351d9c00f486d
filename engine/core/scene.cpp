#include "engine/core/scene.h"

#include <algorithm>
#include <exception>

#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/platform/log.h"

namespace engine {

Scene::Scene(Engine& engine) : engine_(&engine) {}

Scene::~Scene() {
  // Done in the destructor body, while the lists that teardown and freeing use still exist.
  DestroyAll();
  CollectGarbage();
}

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
  auto* o = new SceneObject(*this, std::move(name));
  if (parent && (parent->destroying_ || !parent->Alive())) {
    // Made during its parent's destruction (from a Destroyed call, say): it goes with the parent
    // at once instead of outliving it with a freed parent.
    Log::Error("\"" + o->name_ + "\" is created under \"" + parent->name_ +
               "\" while that is destroyed: it is destroyed with it");
    // This object is neither counted nor linked to the parent, so it goes straight to the dead
    // list. The returned reference lasts until CollectGarbage.
    o->destroying_ = true;
    o->active_self_ = o->active_in_hierarchy_ = false;
    o->MarkDead();
    dead_objects_.emplace_back(o);
    return *o;
  }
  ++object_count_;
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
    o->active_in_hierarchy_ = parent->active_in_hierarchy_;
  } else {
    roots_.push_back(o);
  }
  if (batch_depth_ > 0) {
    // The stamp lets Wake skip this object until its batch ends, and lets EndBatch tell new
    // subtree tops from objects with a parent made in the same batch.
    o->batch_ = open_batch_;
    batch_objects_.emplace_back(o);
  }
  return *o;
}

void Scene::Register(Component& c) {
  c.order_ = next_order_++;
  // A component on an inactive object is created when the object first becomes active: it
  // joins the frame lists then (a level's switched-off parts, its ragdolls, cost no walk).
  if (c.Owner().ActiveInHierarchy()) List(c);
  if (batch_depth_ == 0 && c.Owner().ActiveInHierarchy()) Wake(c);
}

void Scene::List(Component& c) {
  c.listed_ = true;
  c.frame_index_ = frame_list_.size();
  frame_list_.push_back(&c);
  c.after_index_ = after_list_.size();
  after_list_.push_back(&c);
}

void Scene::Wake(Component& c) {
  if (!c.Alive()) return;
  SceneObject& o = c.Owner();
  if (o.batch_ != 0 && o.batch_ == open_batch_) return;  // its EndBatch wakes it, tree built
  if (!c.created_) {
    c.created_ = true;
    if (!c.listed_) List(c);
    Guarded([&] { c.Created(); });
  }
  if (c.Alive() && c.enabled_ && !c.live_enabled_ && o.ActiveInHierarchy()) {
    c.live_enabled_ = true;
    Guarded([&] { c.Enabled(); });
  }
  if (c.Alive() && c.live_enabled_) QueueStart(c);
}

void Scene::Sleep(Component& c) {
  // Comes before the early return, so scheduled work stops even for a component that is not
  // currently enabled.
  if (c.scheduled_ > 0) engine_->GetScheduler().StopAll(&c);
  if (!c.live_enabled_) return;
  c.live_enabled_ = false;
  Guarded([&] { c.Disabled(); });
}

void Scene::QueueStart(Component& c) {
  // started_ stays set once FirstFrame has run, so enabling a component again does not repeat that
  // call; start_queued_ keeps it from being queued twice.
  if (c.started_ || c.start_queued_) return;
  c.start_queued_ = true;
  start_queue_.push_back(&c);
}

void Scene::BeginBatch() {
  // Nested batches share the id of the outermost one, and only the end of that one wakes anything.
  if (batch_depth_++ == 0) open_batch_ = next_batch_++;
}

void Scene::EndBatch() {
  if (batch_depth_ == 0 || --batch_depth_ > 0) return;
  // Closed before any lifecycle call runs: a component that builds a batch of its own while
  // this one wakes gets that batch woken when it ends.
  const uint64_t batch = open_batch_;
  open_batch_ = 0;
  std::vector<Ref<SceneObject>> made;
  made.swap(batch_objects_);
  // Wake the tops of the new subtrees (objects whose parent was not made in this batch).
  for (auto& r : made)
    if (r && !(r->Parent() && r->Parent()->batch_ == batch)) Awaken(*r);
  // The list keeps its room for the next batch (one built in play takes nothing from the heap).
  made.clear();
  if (batch_objects_.empty()) batch_objects_.swap(made);
}

void Scene::Reserve(size_t objects, size_t components) {
  auto room = [](auto& list, size_t more) { list.reserve(list.size() + more); };
  room(frame_list_, components);
  room(after_list_, components);
  room(start_queue_, components);
  room(batch_objects_, objects);
  room(awaken_stack_, objects);
}

void Scene::Awaken(SceneObject& root) {
  Ref<SceneObject> keep(&root);
  if (!root.ActiveInHierarchy()) return;
  root.ForEachComponent([&](Component& c) {
    if (keep) Wake(c);
  });
  if (!keep) return;
  // The children as they stand now, on one stack for the whole walk: a wake that adds or
  // destroys children changes neither who is visited nor in what order, and no list is made
  // per object.
  const size_t from = awaken_stack_.size();
  awaken_stack_.insert(awaken_stack_.end(), root.children_.begin(), root.children_.end());
  const size_t to = awaken_stack_.size();
  for (size_t i = from; i < to; ++i)
    if (SceneObject* k = awaken_stack_[i].Get()) Awaken(*k);
  awaken_stack_.resize(from);
}

void Scene::RunFirstFrames() {
  // Index loop: components made during a FirstFrame join this same pass. Components that are
  // disabled or inactive stay queued until they are enabled.
  bool handled = false;
  for (size_t i = 0; i < start_queue_.size(); ++i) {
    Component* c = start_queue_[i];
    if (!c || !c->live_enabled_) continue;
    // Slot and flags are settled before the call, so a component that destroys itself in
    // FirstFrame is no longer looked for in the queue.
    start_queue_[i] = nullptr;
    handled = true;
    c->start_queued_ = false;
    c->started_ = true;
    Guarded([&] { c->FirstFrame(); });
  }
  if (handled || !start_queue_.empty())
    start_queue_.erase(std::remove(start_queue_.begin(), start_queue_.end(), nullptr),
                       start_queue_.end());
}

void Scene::RunFrames() {
  // The count is fixed up front: components registered during the pass land beyond n and get their
  // first Frame in a later pass. Access is by index because such additions can reallocate the
  // list.
  const size_t n = frame_list_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = frame_list_[i];
    if (!c || !c->started_ || !c->live_enabled_) continue;
    Guarded([&] { c->Frame(); });
    // A component whose has_frame_ is false after the call leaves the list. The slot is compared
    // again because the call may have retired the component and cleared it.
    if (!c->has_frame_ && frame_list_[i] == c) {
      frame_list_[i] = nullptr;
      frame_list_holes_ = true;
    }
  }
  if (frame_list_holes_) {
    Compact(frame_list_);
    // Retire relies on these positions, so they are renumbered after compaction: in [A, null, C],
    // C moves from 2 to 1.
    for (size_t i = 0; i < frame_list_.size(); ++i) frame_list_[i]->frame_index_ = i;
    frame_list_holes_ = false;
  }
}

void Scene::RunAfterFrames() {
  const size_t n = after_list_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = after_list_[i];
    if (!c || !c->started_ || !c->live_enabled_) continue;
    Guarded([&] { c->AfterFrame(); });
    // Separate from the frame list, so a component can drop out of one and still be called from
    // the other.
    if (!c->has_after_frame_ && after_list_[i] == c) {
      after_list_[i] = nullptr;
      after_list_holes_ = true;
    }
  }
  if (after_list_holes_) {
    Compact(after_list_);
    for (size_t i = 0; i < after_list_.size(); ++i) after_list_[i]->after_index_ = i;
    after_list_holes_ = false;
  }
}

void Scene::Compact(std::vector<Component*>& list) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void Scene::Retire(Component& c) {
  // The identity test matters because a component that already left the list keeps its old index,
  // which may now belong to another.
  if (c.frame_index_ < frame_list_.size() && frame_list_[c.frame_index_] == &c) {
    frame_list_[c.frame_index_] = nullptr;
    frame_list_holes_ = true;
  }
  if (c.after_index_ < after_list_.size() && after_list_[c.after_index_] == &c) {
    after_list_[c.after_index_] = nullptr;
    after_list_holes_ = true;
  }
  if (c.start_queued_) {
    auto it = std::find(start_queue_.begin(), start_queue_.end(), &c);
    // Cleared and not erased, since RunFirstFrames may be walking the queue by index at this
    // moment.
    if (it != start_queue_.end()) *it = nullptr;
    c.start_queued_ = false;
  }
}

void Scene::Teardown(Component& c) {
  if (!c.Alive()) return;
  // Disabled runs only if the component is live, and Destroyed only if Created was run, so the
  // calls stay paired.
  if (c.live_enabled_) {
    c.live_enabled_ = false;
    Guarded([&] { c.Disabled(); });
  }
  if (c.created_) Guarded([&] { c.Destroyed(); });
  // Read after the closing calls, so work they scheduled is dropped too.
  if (c.scheduled_ > 0) engine_->GetScheduler().DropOwner(&c);
  Retire(c);
  // Marked last, so Refs to the component still test true during Disabled and Destroyed.
  c.MarkDead();
}

void Scene::Destroy(Component& c) {
  if (!c.Alive()) return;
  Teardown(c);
  auto& comps = c.Owner().components_;
  for (auto it = comps.begin(); it != comps.end(); ++it)
    if (it->get() == &c) {
      // Ownership moves to the dead list, so a component destroying itself can still return from
      // its own method.
      dead_components_.push_back(std::move(*it));
      comps.erase(it);
      break;
    }
}

void Scene::Destroy(SceneObject& o) {
  if (o.destroying_) return;
  DestroyRecursive(o);
}

void Scene::DestroyRecursive(SceneObject& o) {
  o.destroying_ = true;
  // The children as they stand (destroying one unlinks it), kept on one stack shared by the
  // levels of the recursion: each level reads its own stretch by index and gives it back.
  static std::vector<SceneObject*> stack;
  const size_t base = stack.size(), end = base + o.children_.size();
  stack.insert(stack.end(), o.children_.begin(), o.children_.end());
  for (size_t i = base; i < end; ++i)
    if (!stack[i]->destroying_) DestroyRecursive(*stack[i]);
  stack.resize(base);
  o.ForEachComponent([this](Component& c) { Teardown(c); });
  o.MarkDead();
  Unlink(o);
  o.parent_ = nullptr;
  --object_count_;
  dead_objects_.emplace_back(&o);
}

void Scene::Unlink(SceneObject& o) {
  auto& list = o.parent_ ? o.parent_->children_ : roots_;
  auto it = std::find(list.begin(), list.end(), &o);
  if (it != list.end()) list.erase(it);
}

SceneObject* Scene::Find(std::string_view path) const {
  const size_t slash = path.find('/');
  // "A/B/C" splits into the root name "A" and the rest "B/C", which that root resolves. The first
  // root with the name decides, even if the rest is not found below it.
  const std::string_view head = path.substr(0, slash);
  for (SceneObject* r : roots_)
    if (r->Name() == head)
      return slash == std::string_view::npos ? r : r->Find(path.substr(slash + 1));
  return nullptr;
}

namespace {
SceneObject* FindNameIn(SceneObject* o, std::string_view name) {
  // Depth first, with the object itself before its children. Inactive objects are found too,
  // unlike in the search by tag.
  if (o->Name() == name) return o;
  for (SceneObject* c : o->Children())
    if (SceneObject* f = FindNameIn(c, name)) return f;
  return nullptr;
}
SceneObject* FindTagIn(SceneObject* o, std::string_view tag) {
  if (!o->ActiveInHierarchy()) return nullptr;  // nothing below an inactive object is active
  if (o->CompareTag(tag)) return o;
  for (SceneObject* c : o->Children())
    if (SceneObject* f = FindTagIn(c, tag)) return f;
  return nullptr;
}
}  // namespace

SceneObject* Scene::FindByName(std::string_view name) const {
  for (SceneObject* r : roots_)
    if (SceneObject* f = FindNameIn(r, name)) return f;
  return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
  for (SceneObject* r : roots_)
    if (SceneObject* f = FindTagIn(r, tag)) return f;
  return nullptr;
}

void Scene::CollectGarbage() {
  // Freeing can run destructors that destroy more; loop until quiet.
  // The lists keep their room, so that a destruction during play takes nothing from the heap.
  while (!dead_components_.empty() || !dead_objects_.empty()) {
    std::vector<std::unique_ptr<Component>> comps;
    std::vector<std::unique_ptr<SceneObject>> objs;
    comps.swap(dead_components_);
    objs.swap(dead_objects_);
    comps.clear();
    objs.clear();
    if (dead_components_.empty()) dead_components_.swap(comps);
    if (dead_objects_.empty()) dead_objects_.swap(objs);
  }
}

// Each Destroy unlinks its root, which moves the loop on, and roots created by the closing calls
// are picked up as well. Memory is left for CollectGarbage.
void Scene::DestroyAll() {
  while (!roots_.empty()) Destroy(*roots_.back());
}

}  // namespace engine
