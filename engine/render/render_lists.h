#pragma once
// What the renderer draws: every enabled camera, light, renderer, trail and particle system
// registers here from Enabled() and leaves from Disabled().
#include <algorithm>
#include <vector>

namespace engine::render {

class Camera;
class DirectionalLight;
class MeshRenderer;
class SkinnedMeshRenderer;
class MotionTrail;
class ParticleSystem;

struct RenderLists {
  std::vector<Camera*> cameras;
  std::vector<DirectionalLight*> lights;
  std::vector<MeshRenderer*> meshes;
  std::vector<SkinnedMeshRenderer*> skinned;
  std::vector<MotionTrail*> trails;
  std::vector<ParticleSystem*> particles;

  template <typename T>
  static void Add(std::vector<T*>& v, T* x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
  }
  template <typename T>
  static void Remove(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
  }
};

}  // namespace engine::render
