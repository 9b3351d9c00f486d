#pragma once
// The scene: owns the tree of scene objects and the per-frame component lists.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

class Engine;

class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& GetEngine() const { return *engine_; }

  // Creates an active object at the origin, under `parent` (a root when null).
  SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
  // Destroys now: children first, Disabled and Destroyed calls run, refs go dead. The memory
  // is released at the end of the frame, so a caller deeper in the stack stays safe.
  void Destroy(SceneObject& object);
  void Destroy(Component& component);

  const PoolVector<SceneObject*>& Roots() const { return roots_; }
  // A root-level path: "Canvas/StartBtn".
  SceneObject* Find(std::string_view path) const;
  // First object with the name anywhere in the tree (depth first), active or not.
  SceneObject* FindByName(std::string_view name) const;
  // First object carrying the tag that is active in the hierarchy, depth first in tree order;
  // null when there is none.
  SceneObject* FindWithTag(std::string_view tag) const;
  // First component of type T on an active object, depth first in tree order.
  template <typename T>
  T* FindFirstActive() const;
  template <typename T>
  void FindAllActive(std::vector<T*>& out) const;

  // Building a tree without lifecycle calls: objects and components made inside a batch get
  // Created/Enabled when the outermost batch ends, per component in tree order.
  void BeginBatch();
  void EndBatch();
  bool InBatch() const { return batch_depth_ > 0; }

  // Room in the scene's own lists for `objects` more objects and `components` more components
  // to be made and woken at once, so that what a level builds in play (a ragdoll at its first
  // fall) takes nothing from the heap for them. The memory of the objects and components
  // themselves is their pools' (FixedPool, SizedPool).
  void Reserve(size_t objects, size_t components);

  // Frame-loop steps (the engine calls these).
  void RunFirstFrames();
  void RunFrames();
  void RunAfterFrames();
  void CollectGarbage();
  void DestroyAll();

  size_t ObjectCount() const { return object_count_; }
  // Components ever added to objects of this scene: unchanged means no object gained one.
  uint64_t ComponentsMade() const { return next_order_ - 1; }
  size_t FrameListSize() const { return frame_list_.size(); }

 private:
  friend class SceneObject;
  friend class Component;

  void Register(Component& c);  // enters the frame lists; runs Created/Enabled when due
  void List(Component& c);      // into the frame and after-frame lists
  void Wake(Component& c);      // Created (once) and Enabled, when its object is active
  void Sleep(Component& c);     // Disabled, and its routines stop
  void Teardown(Component& c);  // Disabled, Destroyed, refs dead, lists left
  void Awaken(SceneObject& root);
  void QueueStart(Component& c);
  void Unlink(SceneObject& o);
  void DestroyRecursive(SceneObject& o);
  void Retire(Component& c);  // leaves the frame lists
  static void Compact(std::vector<Component*>& list);

  Engine* engine_;
  PoolVector<SceneObject*> roots_;  // the pool like every object's children
  std::vector<Component*> frame_list_;
  std::vector<Component*> after_list_;
  std::vector<Component*> start_queue_;
  std::vector<std::unique_ptr<SceneObject>> dead_objects_;
  std::vector<std::unique_ptr<Component>> dead_components_;
  std::vector<Ref<SceneObject>> batch_objects_;
  std::vector<Ref<SceneObject>> awaken_stack_;  // children waiting in Awaken, innermost last
  bool frame_list_holes_ = false;
  bool after_list_holes_ = false;
  int batch_depth_ = 0;
  uint64_t open_batch_ = 0;  // the batch being built (0: none); objects made in it carry it
  uint64_t next_batch_ = 1;
  uint64_t next_order_ = 1;
  size_t object_count_ = 0;
};

template <typename T>
T* Scene::FindFirstActive() const {
  for (SceneObject* r : roots_)
    if (T* t = r->GetComponentInChildren<T>(false)) return t;
  return nullptr;
}

template <typename T>
void Scene::FindAllActive(std::vector<T*>& out) const {
  for (SceneObject* r : roots_) r->GetComponentsInChildren<T>(out, false);
}

}  // namespace engine
