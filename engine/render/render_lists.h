#pragma once
// What the renderer draws: every enabled camera, light, renderer, trail and particle system
// registers here from Enabled() and leaves from Disabled().
#include <algorithm>
#include <vector>

#include "engine/platform/block_pool.h"

namespace engine::render {

class Camera;
class DirectionalLight;
class MeshRenderer;
class SkinnedMeshRenderer;
class MotionTrail;
class ParticleSystem;

struct RenderLists {
  // From the block pool: renderers are switched on and off during play.
  PoolVector<Camera*> cameras;
  PoolVector<DirectionalLight*> lights;
  PoolVector<MeshRenderer*> meshes;
  PoolVector<SkinnedMeshRenderer*> skinned;
  PoolVector<MotionTrail*> trails;
  PoolVector<ParticleSystem*> particles;

  template <typename T>
  static void Add(PoolVector<T*>& v, T* x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
  }
  template <typename T>
  static void Remove(PoolVector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
  }
  // The same for a member that remembers whether it is listed: a level's renderers join by the
  // thousand as it is placed, and a search of the list for each would cost the square of them.
  template <typename T>
  static void Add(PoolVector<T*>& v, T* x, bool& listed) {
    if (!listed) v.push_back(x);
    listed = true;
  }
  template <typename T>
  static void Remove(PoolVector<T*>& v, T* x, bool& listed) {
    if (listed) Remove(v, x);
    listed = false;
  }
};

}  // namespace engine::render
