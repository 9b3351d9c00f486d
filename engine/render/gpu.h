#pragma once
// The renderer's side of meshes and textures. Freeing a GPU resource when no GL context is
// current (a headless run, or after the window closed) simply drops the handle.
namespace engine::render {

struct GpuMesh;
void ReleaseGpuMesh(GpuMesh*& gpu);

// True while the renderer's GL context is current on this thread.
bool GpuContextLive();
// The window says when its context is made current and before it goes.
void SetGpuContextLive(bool live);

}  // namespace engine::render
