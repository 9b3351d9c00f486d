// The renderer: batches of instanced meshes over a matrix texture, one shadow map, an
// offscreen scene image and a post pass. Sections, in file order (search for the name):
//   GPU meshes             GpuMesh, BindMesh: vertex arrays made on first draw
//   programs               Compile, Link, Program::U: shaders and their uniform look-ups
//   RenderSystem::Gl       every GL object and the per-frame item lists
//   RenderSystemAccess     Init (programs, textures, buffers), SceneTargets (scene/MSAA images)
//   Render                 one frame: DrawScene, then the debug overlay
//   the scene's passes     DrawScene -> SetUpView, GatherAndCull (Gather, UploadMatrices),
//                          ShadowPass, OpaquePass,
//                          EffectsPass, TransparentPass, PostPass (DrawBatches, LitUniforms)
//   DrawDebugOverlay       the F3 statistics text
//   FinishFrame            the queued UI overlay drawn over the window, the frame's statistics
//   ReadPixels, Summarise  screenshots and the summary's render keys
#include "engine/render/render_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/scene_object.h"
#include "engine/core/string_hash.h"
#include "engine/platform/log.h"
#include "engine/render/batch_order.h"
#include "engine/render/camera.h"
#include "engine/render/gl.h"
#include "engine/render/gpu.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/overlay_internal.h"
#include "engine/render/particles.h"
#include "engine/render/shaders.h"
#include "engine/render/trail.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace engine::render {

// ---------------------------------------------------------------------------------------------
// GPU meshes, shared by every renderer, released when their mesh goes or the context ends.

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  // The mesh version last uploaded; 0 after a release, so the next BindMesh uploads again.
  uint64_t version = 0;
  // The context generation the GL names were made in. Names from an earlier generation mean
  // nothing in the present context.
  uint64_t generation = 0;
};

namespace {
uint64_t g_generation = 1;  // bumped whenever a context ends
// While this is false no GL call may be made: Render and FinishFrame return early and releases
// just forget their names.
bool g_context_live = false;
// Never destroyed: shared meshes held by static caches are released during exit, in any order.
std::vector<GpuMesh*>& LiveMeshes() {
  static auto* v = new std::vector<GpuMesh*>;
  return *v;
}
// Deletes the names only when they belong to the context that is live now. Otherwise they went
// with their context, and the same numbers may by now stand for other objects, so they are just
// forgotten.
void DeleteGl(GpuMesh& g) {
  if (g_context_live && g.generation == g_generation) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
  }
  g.vao = g.vbo = g.ibo = 0;
  g.version = 0;
}
}  // namespace

bool GpuContextLive() {
  return g_context_live;
}

// Takes the owner's pointer by reference and clears it, so a second call does nothing. The record
// leaves LiveMeshes before it is deleted, because ReleaseGpu and SetGpuContextLive walk that list
// and follow its pointers.
void ReleaseGpuMesh(GpuMesh*& gpu) {
  if (!gpu) return;
  DeleteGl(*gpu);
  auto& v = LiveMeshes();
  v.erase(std::remove(v.begin(), v.end(), gpu), v.end());
  delete gpu;
  gpu = nullptr;
}

namespace {

// Leaves the mesh's vertex array bound for the draw call that follows, making or refreshing the
// buffers first when needed. A mesh drawn for the first time gets a record; one whose Version has
// moved on is uploaded again in full into the same buffers.
void BindMesh(Mesh& mesh) {
  if (!mesh.gpu) {
    mesh.gpu = new GpuMesh;
    LiveMeshes().push_back(mesh.gpu);
  }
  GpuMesh& g = *mesh.gpu;
  // Names from an ended context are dropped without deleting them; the blank record then takes the
  // path of a new mesh.
  if (g.generation != g_generation) g = GpuMesh{};
  // The usual case: the vertex array already remembers its buffers and attributes, so one bind is
  // enough.
  if (g.vao && g.version == mesh.Version()) {
    glBindVertexArray(g.vao);
    return;
  }
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    g.generation = g_generation;
  }
  // The vertex array must be bound before the index buffer, since that binding and the attribute
  // layout are stored in it.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
               mesh.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  // Four bytes an index, matching the GL_UNSIGNED_INT of the draw calls.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * 4),
               mesh.indices.data(), GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  auto attr = [&](GLuint loc, GLint n, GLenum type, bool norm, size_t off) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(off));
  };
  // The locations 0 to 5 are a contract with the mesh vertex shader. Colours and weights are
  // normalised, so a byte of 255 arrives as 1.0; bone numbers are not, so bone 17 arrives as 17.
  attr(0, 3, GL_FLOAT, false, offsetof(Vertex, position));
  attr(1, 3, GL_FLOAT, false, offsetof(Vertex, normal));
  attr(2, 2, GL_FLOAT, false, offsetof(Vertex, uv));
  attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, colour));
  attr(4, 4, GL_UNSIGNED_BYTE, false, offsetof(Vertex, bones));
  attr(5, 4, GL_UNSIGNED_BYTE, true, offsetof(Vertex, weights));
  g.version = mesh.Version();
}

// A linked program with a cache of its uniform locations. The cache belongs to one id, because the
// same name may have another location in another program.
struct Program {
  GLuint id = 0;
  // Looked up without making a std::string of each name (uniforms are set every frame).
  StringMap<GLint> locations;
  GLint U(const char* name) {
    auto it = locations.find(std::string_view(name));
    if (it != locations.end()) return it->second;
    // A name the program does not use gives -1, which is cached like the rest; GL ignores a
    // uniform set at location -1, so callers need no check.
    const GLint l = glGetUniformLocation(id, name);
    locations.emplace(name, l);
    return l;
  }
};

// A failure is logged and the shader is returned all the same; the link that follows then fails
// and is logged too. The program goes on without that shader's drawing.
GLuint Compile(GLenum kind, const std::string& src, const char* what) {
  const GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error(std::string("shader ") + what + " does not compile: " + log);
  }
  return s;
}

// Builds one program from a shared header, the defines and the two sources. The header comes first
// because the version directive must precede everything else, and the defines come before the
// source so that one source can yield plain, skinned and depth variants.
Program Link(const char* vs, const char* fs, const char* defines, const char* what) {
  const bool es = !GlIsDesktop();
  std::string head = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                          "precision highp sampler2DShadow;\n"
                        : "#version 330 core\n";
  head += defines;
  const GLuint v = Compile(GL_VERTEX_SHADER, head + vs, what);
  const GLuint f = Compile(GL_FRAGMENT_SHADER, head + fs, what);
  Program p;
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    Log::Error(std::string("shader ") + what + " does not link: " + log);
  }
  // A shader attached to a program is only marked by this call and goes when the program is
  // deleted, so nothing is left to track.
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

// A colour vertex of trails and particles.
struct ColourVertex {
  glm::vec3 position;
  glm::u8vec4 colour;
};

glm::u8vec4 ToBytes(glm::vec4 c) {
  return glm::u8vec4(glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The width must stay a multiple of three so that a matrix never runs over the end of a row.
// Matrix 400, for example, lies in row 1 from texel (400 - 341) * 3 = 177.
constexpr int kMatrixTexWidth = 1023;  // 341 matrices of three texels a row
constexpr int kShadowSize = 2048;

}  // namespace

// ---------------------------------------------------------------------------------------------

struct RenderSystem::Gl {
  // Set at the end of Init and cleared by ReleaseGpu, after which the next Render or FinishFrame
  // builds everything again.
  bool ready = false;
  Program lit, lit_skinned, depth, depth_skinned, sky, colour, copy, blur, overlay;
  GLuint empty_vao = 0;
  GLuint matrix_tex = 0;
  // Rows the matrix texture has storage for, which may be more than a frame fills.
  int matrix_rows = 0;
  GLuint shadow_fbo = 0, shadow_tex = 0;
  GLuint scene_fbo = 0, scene_tex = 0, scene_depth = 0;
  GLuint msaa_fbo = 0, msaa_colour = 0, msaa_depth = 0;
  // The sample count here is the one asked for, not the one the driver granted; see SceneTargets.
  int scene_w = 0, scene_h = 0, scene_samples = 0;
  GLuint dyn_vao = 0, dyn_vbo = 0, dyn_ibo = 0;
  GLuint ov_vao = 0, ov_vbo = 0;
  // Indexed like the overlay's texture table; 0 means not made yet. ov_version runs beside it with
  // the version last uploaded.
  std::vector<GLuint> ov_tex;
  std::vector<uint64_t> ov_version;
  std::vector<uint8_t> ov_expand;  // a single-channel texture as RGBA, where GL cannot swizzle

  // Per frame, kept to reuse their memory.
  struct Item {
    Mesh* mesh;
    const Material* material;  // null: missing
    uint32_t submesh;
    uint32_t source;  // first matrix in `scratch`
    uint32_t stride;  // matrices an instance
    bool skinned;
    bool casts;
    uint32_t base = 0;  // first matrix in `matrices` once laid out
  };
  std::vector<Item> items;
  std::vector<Item> gathered;   // in gathering order, before the batch order
  std::vector<BatchKey> keys;   // of the gathered items
  std::vector<uint32_t> order;  // the gathered items' indices in batch order
  BatchOrder batch_order;
  std::vector<glm::mat4> scratch;
  std::vector<glm::vec4> matrices;  // rows of the matrix texture
  std::vector<glm::mat4> palette;
  std::vector<ColourVertex> cverts;
  std::vector<uint32_t> cidx;
  std::vector<float> easy_font;
  std::vector<OverlayVertex> debug_verts;

  // The scene's camera of this frame, for the particles drawn over the interface.
  struct OverView {
    // Set when a scene has been drawn and cleared by OverInterfacePass, so a camera's view is used
    // for one pass at most.
    bool valid = false;
    glm::mat4 view_proj{1.0f}, cam_world{1.0f};
    glm::vec3 cam_fwd{0.0f, 0.0f, 1.0f};
  } over;
};

// No GL call is made here: the context may not exist yet, so the first Render or FinishFrame with
// a live one runs Init.
RenderSystem::RenderSystem(Engine& engine) : engine_(engine), gl_(std::make_unique<Gl>()) {}

RenderSystem::~RenderSystem() {
  ReleaseGpu();
}

// At least one pixel each way, so the aspect ratio is never a division by zero, even when the
// window reports no size.
void RenderSystem::SetDrawableSize(int w, int h) {
  width_ = std::max(w, 1);
  height_ = std::max(h, 1);
}

// The size of the scene image, which PostPass stretches over the window: 1280 x 720 at a scale of
// 0.75 gives 960 x 540. Rounding to zero is prevented.
void RenderSystem::SceneSize(int& w, int& h) const {
  w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width_) * scene_scale_)));
  h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height_) * scene_scale_)));
}

// Moves the effects on in game time, apart from Render, so skipping a drawing or repeating it does
// not change their motion. A listed effect that is not active is held still.
void RenderSystem::Animate(float dt) {
  for (size_t i = 0; i < lists_.particles.size(); ++i)
    if (lists_.particles[i]->IsActiveAndEnabled()) lists_.particles[i]->Step(dt);
  for (size_t i = 0; i < lists_.trails.size(); ++i)
    if (lists_.trails[i]->IsActiveAndEnabled()) lists_.trails[i]->Step(dt);
}

// Gives back every GL object of this renderer and the buffers of the shared meshes. The mesh
// records themselves stay, and BindMesh fills them again on their next drawing.
void RenderSystem::ReleaseGpu() {
  Gl& g = *gl_;
  if (!g.ready) return;
  if (g_context_live) {
    for (Program* p : {&g.lit, &g.lit_skinned, &g.depth, &g.depth_skinned, &g.sky, &g.colour,
                       &g.copy, &g.blur, &g.overlay})
      glDeleteProgram(p->id);
    // Some of these may be 0, such as the multisample targets when there are none; GL ignores
    // zeros in its delete calls.
    GLuint tex[] = {g.matrix_tex, g.shadow_tex, g.scene_tex};
    glDeleteTextures(3, tex);
    if (!g.ov_tex.empty()) glDeleteTextures(static_cast<GLsizei>(g.ov_tex.size()), g.ov_tex.data());
    GLuint rb[] = {g.scene_depth, g.msaa_colour, g.msaa_depth};
    glDeleteRenderbuffers(3, rb);
    GLuint fb[] = {g.shadow_fbo, g.scene_fbo, g.msaa_fbo};
    glDeleteFramebuffers(3, fb);
    GLuint va[] = {g.empty_vao, g.dyn_vao, g.ov_vao};
    glDeleteVertexArrays(3, va);
    GLuint bufs[] = {g.dyn_vbo, g.dyn_ibo, g.ov_vbo};
    glDeleteBuffers(3, bufs);
    for (GpuMesh* m : LiveMeshes()) DeleteGl(*m);
  }
  *gl_ = Gl{};
}

// The live flag changes last, so DeleteGl still sees the ending context as live and deletes its
// names; that context must therefore still be current when this is called with false. The
// renderer's other objects are not touched here: ReleaseGpu deletes them, and it must run first,
// because once the flag is down it can only forget them.
void SetGpuContextLive(bool live) {
  if (!live) {
    for (GpuMesh* m : LiveMeshes()) DeleteGl(*m);
    ++g_generation;
  }
  g_context_live = live;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Leaves the new texture bound on the active unit, so the caller can upload at once. The filter
// must be one without mipmaps, since no further levels are made and the texture would otherwise be
// incomplete.
GLuint MakeTexture(GLenum filter) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

}  // namespace

struct RenderSystemAccess {
  static void Init(RenderSystem::Gl& g) {
    using namespace shaders;
    // The plain and skinned programs of a pair come from the same source and take the same
    // uniforms, which lets DrawBatches switch between them.
    g.lit = Link(kMeshVertex, kLitFragment, "", "Lit");
    g.lit_skinned = Link(kMeshVertex, kLitFragment, "#define SKINNED\n", "Lit (skinned)");
    g.depth = Link(kMeshVertex, kDepthFragment, "#define DEPTH_ONLY\n", "Depth");
    g.depth_skinned = Link(kMeshVertex, kDepthFragment, "#define DEPTH_ONLY\n#define SKINNED\n",
                           "Depth (skinned)");
    g.sky = Link(kFullscreenVertex, kSkyFragment, "", "Sky");
    g.colour = Link(kColourVertex, kColourFragment, "", "Colour");
    g.copy = Link(kFullscreenVertex, kCopyFragment, "", "Copy");
    g.blur = Link(kFullscreenVertex, kRadialBlurFragment, "", "RadialBlur");
    g.overlay = Link(kOverlayVertex, kOverlayFragment, "", "Overlay");
    // Core GL wants a vertex array bound for every draw, even for the full-screen triangle, which
    // has no vertex buffer.
    glGenVertexArrays(1, &g.empty_vao);

    // Matrices must be read exactly as stored, so there is no blending between texels.
    // UploadMatrices gives the texture its storage.
    g.matrix_tex = MakeTexture(GL_NEAREST);

    g.shadow_tex = MakeTexture(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // With the comparison on, a lookup returns whether the point is lit rather than a depth, and
    // the linear filter blends neighbouring answers into a softer edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &g.shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.shadow_tex, 0);
    GLenum none = GL_NONE;
    // The shadow map has depth alone, so drawing and reading of colour are both turned off for
    // this framebuffer.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &g.dyn_vao);
    glGenBuffers(1, &g.dyn_vbo);
    glGenBuffers(1, &g.dyn_ibo);
    glBindVertexArray(g.dyn_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.dyn_vbo);
    // Bound while dyn_vao is bound, so the vertex array keeps the index buffer. The locations 0
    // and 3 are those of position and colour in the mesh layout too.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.dyn_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColourVertex),
                          reinterpret_cast<const void*>(offsetof(ColourVertex, position)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColourVertex),
                          reinterpret_cast<const void*>(offsetof(ColourVertex, colour)));

    glGenVertexArrays(1, &g.ov_vao);
    glGenBuffers(1, &g.ov_vbo);
    glBindVertexArray(g.ov_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.ov_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, position)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, uv)));
    glEnableVertexAttribArray(3);
    // Overlay colours are four floats, unlike the byte colours of meshes and effects.
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, colour)));
    glBindVertexArray(0);
    g.ready = true;
  }

  // Keeps the scene image and its multisampled twin at the wanted size, rebuilding them when the
  // size or the sample count changes. The scene is drawn into the multisampled one when msaa_fbo
  // is set, and otherwise straight into scene_fbo.
  static void SceneTargets(RenderSystem::Gl& g, int w, int h, int samples) {
    if (g.scene_fbo && g.scene_w == w && g.scene_h == h && g.scene_samples == samples) return;
    GLuint rb[] = {g.scene_depth, g.msaa_colour, g.msaa_depth};
    glDeleteRenderbuffers(3, rb);
    GLuint fb[] = {g.scene_fbo, g.msaa_fbo};
    glDeleteFramebuffers(2, fb);
    glDeleteTextures(1, &g.scene_tex);
    // Zeroed here because they are remade only when multisampling is wanted; a zero msaa_fbo tells
    // the passes to draw into scene_fbo.
    g.msaa_fbo = g.msaa_colour = g.msaa_depth = 0;
    // The count is stored before the driver's limit is applied. Storing the reduced one would make
    // a request for 16 on a driver with 8 look like a change in every frame, and rebuild the
    // targets each time.
    g.scene_w = w, g.scene_h = h, g.scene_samples = samples;
    // Linear, since PostPass may stretch the image to the window.
    g.scene_tex = MakeTexture(GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &g.scene_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, g.scene_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &g.scene_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.scene_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.scene_tex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.scene_depth);
    if (samples > 1) {
      GLint max_samples = 0;
      glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
      samples = std::min(samples, static_cast<int>(max_samples));
    }
    if (samples > 1) {
      glGenRenderbuffers(1, &g.msaa_colour);
      glBindRenderbuffer(GL_RENDERBUFFER, g.msaa_colour);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
      glGenRenderbuffers(1, &g.msaa_depth);
      glBindRenderbuffer(GL_RENDERBUFFER, g.msaa_depth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
      glGenFramebuffers(1, &g.msaa_fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, g.msaa_fbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                g.msaa_colour);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.msaa_depth);
      // When the driver refuses the combination, the frame falls back to drawing without
      // multisampling instead of failing.
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &g.msaa_fbo);
        g.msaa_fbo = 0;
      }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};

// ---------------------------------------------------------------------------------------------

void RenderSystem::Render() {
  // Draws the scene part of a frame; FinishFrame must follow to draw the queued interface and
  // publish the statistics.
  if (suspended_ || !g_context_live) return;
  const auto t0 = std::chrono::steady_clock::now();
  Gl& g = *gl_;
  if (!g.ready) RenderSystemAccess::Init(g);
  // Counts gather in building_ while stats_ keeps the last finished frame, so readers never see a
  // half-counted one.
  building_ = RenderStats{};
  if (engine_.GetInput().KeyDown("F3")) debug_overlay_ = !debug_overlay_;
  DrawScene();
  // This only queues text on the overlay; FinishFrame draws it together with the interface.
  if (debug_overlay_) DrawDebugOverlay();
  // Tells FinishFrame that building_ holds a scene. The time below is this half of the frame;
  // FinishFrame adds its own.
  rendered_ = true;
  building_.cpu_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// --- the scene's passes -------------------------------------------------------------------

// What every pass of one frame needs: the camera, the sun and the batches' split.
struct RenderSystem::View {
  Camera* cam = nullptr;
  int w = 0, h = 0;
  glm::mat4 cam_world{1.0f}, view_proj{1.0f};
  glm::vec3 cam_pos{0.0f}, cam_fwd{0.0f, 0.0f, 1.0f};
  Frustum frustum{glm::mat4(1.0f)};
  const DirectionalLight* light = nullptr;  // the scene's sun, or FallbackSun()
  glm::vec3 light_dir{0.0f}, light_colour{0.0f};
  float shadow_reach = 0.0f;
  glm::vec3 focus{0.0f};  // the centre of the shadowed box, ahead of the camera
  glm::mat4 light_view_proj{1.0f};
  bool shadows = false;
  size_t opaque_end = 0;  // g.items: opaque batches, then transparent ones
};

namespace {

// Draws the batches of [begin, end) with a program per skinned flag; per_material(p, m, setup)
// sets the program's frame uniforms (setup) or a material's.
template <typename PerMaterial>
void DrawBatches(RenderSystem::Gl& g, RenderStats& stats, size_t begin, size_t end, bool depth_only,
                 Program& plain, Program& skinned, PerMaterial&& per_material) {
  Program* current = nullptr;
  // A marker that matches no material. Null would not do, because it is a real value here: the
  // missing material. The marker is compared but never followed.
  const Material* last_mat = reinterpret_cast<const Material*>(1);
  for (size_t i = begin; i < end;) {
    const RenderSystem::Gl::Item& first = g.items[i];
    // Neighbouring items become one instanced draw when they share mesh, material, submesh and
    // program and their matrices follow on without a gap. Three boxes with stride 1 at bases 4, 5
    // and 6 are drawn with u_base 4 and a count of 3; two bodies of 20 bones at bases 40 and 60
    // use a stride of 20 and a count of 2.
    size_t j = i + 1;
    while (j < end && g.items[j].mesh == first.mesh && g.items[j].material == first.material &&
           g.items[j].submesh == first.submesh && g.items[j].skinned == first.skinned &&
           g.items[j].base == g.items[j - 1].base + first.stride &&
           (!depth_only || g.items[j].casts))
      ++j;
    if (depth_only && !first.casts) {
      i = j;
      continue;
    }
    Program& p = first.skinned ? skinned : plain;
    // Uniforms belong to a program, so a switch sets the frame's values again and forgets the last
    // material, whose values the new program has not received. The matrix texture is expected on
    // unit 0.
    if (current != &p) {
      current = &p;
      glUseProgram(p.id);
      glUniform1i(p.U("u_matrices"), 0);
      per_material(p, nullptr, true);
      last_mat = reinterpret_cast<const Material*>(1);
    }
    if (first.material != last_mat) {
      per_material(p, first.material, false);
      last_mat = first.material;
    }
    glUniform1i(p.U("u_base"), static_cast<GLint>(first.base));
    glUniform1i(p.U("u_stride"), static_cast<GLint>(first.stride));
    BindMesh(*first.mesh);
    // The submesh is a range of the index buffer; the draw wants its start in bytes, hence the 4
    // below.
    const Submesh sm = first.mesh->GetSubmesh(first.submesh);
    const auto count = static_cast<GLsizei>(j - i);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sm.count), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(sm.first) * 4),
                            count);
    ++stats.draw_calls;
    stats.triangles += static_cast<int64_t>(sm.count / 3) * count;
    i = j;
  }
}

// The lit program's frame uniforms (setup) or a material's.
void LitUniforms(const RenderSystem::View& v, Program& p, const Material* m, bool setup) {
  // Used by both the opaque and the transparent pass, so the two are lit alike.
  const DirectionalLight& L = *v.light;
  if (setup) {
    glUniformMatrix4fv(p.U("u_view_proj"), 1, GL_FALSE, glm::value_ptr(v.view_proj));
    glUniformMatrix4fv(p.U("u_light_view_proj"), 1, GL_FALSE, glm::value_ptr(v.light_view_proj));
    // Texture unit 1, where OpaquePass binds the shadow map.
    glUniform1i(p.U("u_shadow"), 1);
    glUniform3fv(p.U("u_light_dir"), 1, glm::value_ptr(v.light_dir));
    glUniform3fv(p.U("u_light_colour"), 1, glm::value_ptr(v.light_colour));
    glUniform3fv(p.U("u_ambient_sky"), 1, glm::value_ptr(L.ambient_sky));
    glUniform3fv(p.U("u_ambient_ground"), 1, glm::value_ptr(L.ambient_ground));
    // With shadows off the map is not drawn and may hold an older frame, so a strength of zero
    // keeps it from showing.
    glUniform1f(p.U("u_shadow_strength"), v.shadows ? L.shadow_strength : 0.0f);
    glUniform3fv(p.U("u_camera_pos"), 1, glm::value_ptr(v.cam_pos));
    // Fog fades to the sky's horizon colour, so distant objects melt into the sky instead of
    // ending at a hard edge.
    glUniform3fv(p.U("u_fog_colour"), 1, glm::value_ptr(v.cam->sky_horizon));
    glUniform2f(p.U("u_fog"), v.cam->fog_start, v.cam->fog_end);
    return;
  }
  // A missing material is drawn in plain, unlit magenta so that it stands out.
  static const glm::vec4 kMissing(1.0f, 0.0f, 1.0f, 1.0f);
  glUniform4fv(p.U("u_colour"), 1, glm::value_ptr(m ? m->Colour() : kMissing));
  glUniform1f(p.U("u_gloss"), m ? m->GetFloat("_Gloss", 0.25f) : 0.0f);
  glUniform1f(p.U("u_rim"), m ? m->GetFloat("_Rim", 0.25f) : 0.0f);
  glUniform1f(p.U("u_unlit"), (!m || m->Shader() == "Unlit") ? 1.0f : 0.0f);
}

}  // namespace

// The scene image: gather and cull, shadow, opaque (with the sky), effects, transparent, then
// the post pass onto the window. Without a camera only the clear and the post pass run.
void RenderSystem::DrawScene() {
  Gl& g = *gl_;
  View v;
  v.cam = Camera::Main(engine_);
  SceneSize(v.w, v.h);
  RenderSystemAccess::SceneTargets(g, v.w, v.h, samples_);
  // Each pass that changes the framebuffer must return to this same choice.
  glBindFramebuffer(GL_FRAMEBUFFER, g.msaa_fbo ? g.msaa_fbo : g.scene_fbo);
  glViewport(0, 0, v.w, v.h);
  // The depth mask also governs glClear; were it off, the old depth would stay.
  glDepthMask(GL_TRUE);
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (v.cam) {
    SetUpView(v);
    GatherAndCull(v);
    // The order matters: the shadow map must be ready before the lit passes read it, and the
    // blended passes need the depth that the opaque pass has written.
    ShadowPass(v);
    OpaquePass(v);
    EffectsPass(v);
    TransparentPass(v);
    // The blended passes leave blending on, which would otherwise mix the post pass with the
    // window's old contents.
    glDisable(GL_BLEND);
  }
  PostPass(v);
}

namespace {
// The light of a scene without a sun. One for the program: a component made per frame would
// cost an allocation every frame.
const DirectionalLight& FallbackSun() {
  static const DirectionalLight sun;
  return sun;
}
}  // namespace

// The camera's matrices, the sun, and the shadow box: an orthographic box around the focus,
// snapped to whole texels so edges do not crawl as the camera moves.
void RenderSystem::SetUpView(View& v) {
  v.cam_world = v.cam->Owner().LocalToWorld();
  // translate multiplies on the right, so the shake moves along the camera's own axes and not the
  // world's.
  if (v.cam->shake != glm::vec3(0.0f)) v.cam_world = glm::translate(v.cam_world, v.cam->shake);
  const Projection& proj = v.cam->GetProjection();
  const glm::mat4 view = proj.View(v.cam_world);
  v.view_proj = proj.Proj(static_cast<float>(v.w) / static_cast<float>(v.h)) * view;
  v.cam_pos = glm::vec3(v.cam_world[3]);
  // The third column is the camera's forward axis: +Z points ahead.
  v.cam_fwd = glm::normalize(glm::vec3(v.cam_world[2]));
  v.frustum = Frustum(v.view_proj);

  // sun may be null. The settings then come from FallbackSun, while Direction is still handed the
  // null pointer and picks the direction itself.
  DirectionalLight* sun = DirectionalLight::Main(engine_);
  v.light = sun ? sun : &FallbackSun();
  const DirectionalLight& L = *v.light;
  v.light_dir = DirectionalLight::Direction(sun);
  v.light_colour = L.colour * L.intensity;
  v.shadow_reach = L.shadow_distance;
  // With a reach of 50 the focus is 22.5 ahead and the box below has a half side of 30, so it
  // stretches from a little behind the camera to about 52 in front.
  v.focus = v.cam_pos + v.cam_fwd * (v.shadow_reach * 0.45f);

  const float radius = v.shadow_reach * 0.6f;
  // A light shining almost straight up or down is nearly parallel to Y, and lookAt cannot build
  // its axes from two parallel vectors, so Z is used instead.
  const glm::vec3 up = std::abs(v.light_dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  // The light's view starts at the world's origin and not at the focus. That holds the texel grid
  // still in the world, which the snapping below depends on.
  glm::mat4 light_view = glm::lookAtLH(glm::vec3(0.0f), v.light_dir, up);
  glm::vec3 lf = glm::vec3(light_view * glm::vec4(v.focus, 1.0f));
  // The width of a shadow texel in world units: a reach of 50 gives 60 / 2048, about 0.03.
  const float texel = 2.0f * radius / kShadowSize;
  lf.x = std::floor(lf.x / texel) * texel;
  lf.y = std::floor(lf.y / texel) * texel;
  // Casters up to 80 units in front of the focus or behind it, measured along the light, land in
  // the map.
  const glm::mat4 light_proj = glm::orthoLH_NO(lf.x - radius, lf.x + radius, lf.y - radius,
                                               lf.y + radius, lf.z - 80.0f, lf.z + 80.0f);
  v.light_view_proj = light_proj * light_view;
  v.shadows = L.shadow_strength > 0.0f;
}

// Gather and cull: what is seen (and what may cast a shadow into view) becomes batch items,
// sorted (same mesh, material and submesh together; transparent ones last), and their
// matrices go to the matrix texture in batch order, three rows each.
void RenderSystem::GatherAndCull(View& v) {
  Gather(v);
  UploadMatrices(v);
}

// The processor's half of a frame: the view, the culling and the batch order, without a single GL
// call, so it needs no context. Returns how many instances were kept, including those kept just
// for their shadows, and 0 without a camera. It resets building_.
int RenderSystem::Prepare() {
  View v;
  v.cam = Camera::Main(engine_);
  SceneSize(v.w, v.h);
  building_ = RenderStats{};
  if (!v.cam) return 0;
  SetUpView(v);
  Gather(v);
  return building_.instances;
}

void RenderSystem::Gather(View& v) {
  Gl& g = *gl_;
  const auto prepare_start = std::chrono::steady_clock::now();
  g.items.clear();
  g.scratch.clear();
  // An instance is kept when it is in view or when its sphere comes near enough to the focus to
  // throw a shadow into view: within 37.5 plus its radius for a reach of 50. One kept just for its
  // shadow still goes through the lit pass, where it falls outside the picture.
  auto visible = [&](glm::vec3 c, float r, bool& cast) {
    const bool seen = v.frustum.Sees(c, r);
    cast = glm::distance(c, v.focus) < v.shadow_reach * 0.75f + r;
    return seen || cast;
  };
  auto add_items = [&](MeshRendererBase& r, Mesh& mesh, uint32_t source, uint32_t stride,
                       bool skinned, bool cast) {
    for (size_t s = 0; s < mesh.SubmeshCount(); ++s) {
      bool has = false;
      const Material* m = r.MaterialFor(s, has);
      // The first submesh without a material slot ends the list, so it and those after it are not
      // drawn. A slot that exists but holds no material is different: it gives a null pointer and
      // is drawn as missing.
      if (!has) break;
      g.items.push_back({&mesh, m, static_cast<uint32_t>(s), source, stride, skinned,
                         cast && r.cast_shadows && (!m || m->CastsShadows())});
    }
  };
  for (MeshRenderer* r : lists_.meshes) {
    if (!r->IsActiveAndEnabled() || !r->GetMesh()) continue;
    Mesh& mesh = *r->GetMesh();
    const glm::mat4& m = r->Owner().LocalToWorld();
    const glm::vec3 c = glm::vec3(m * glm::vec4((mesh.bounds_min + mesh.bounds_max) * 0.5f, 1.0f));
    // The longest axis is used so that the sphere still encloses a mesh stretched one way. A 1 m
    // cube has a radius of 0.866; scaled by 3 along one axis it gets 2.598.
    const float scale = std::max(
        {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
    const float rad = glm::length(mesh.bounds_max - mesh.bounds_min) * 0.5f * scale;
    bool cast = false;
    if (!visible(c, rad, cast)) continue;
    // Where this instance's matrix starts in scratch; the items of its submeshes share it.
    const auto source = static_cast<uint32_t>(g.scratch.size());
    g.scratch.push_back(m);
    add_items(*r, mesh, source, 1, false, cast);
    ++building_.instances;
  }
  for (SkinnedMeshRenderer* r : lists_.skinned) {
    if (!r->IsActiveAndEnabled() || !r->GetMesh() || r->bones.empty()) continue;
    const glm::vec4 sphere = r->BoundingSphere();
    bool cast = false;
    if (!visible(glm::vec3(sphere), sphere.w, cast)) continue;
    // The palette is built after the culling, so bodies out of reach cost no bone work. Its size
    // becomes the stride, the distance from one body's matrices to the next.
    r->BuildPalette(g.palette);
    ++building_.palettes;
    const auto source = static_cast<uint32_t>(g.scratch.size());
    g.scratch.insert(g.scratch.end(), g.palette.begin(), g.palette.end());
    add_items(*r, *r->GetMesh(), source, static_cast<uint32_t>(g.palette.size()), true, cast);
    // The silhouette drawn through whatever hides the body (transparent: after the opaque).
    if (const Material* st = r->SeeThroughMaterial())
      for (size_t sm = 0; sm < r->GetMesh()->SubmeshCount(); ++sm)
        g.items.push_back({r->GetMesh().get(), st, static_cast<uint32_t>(sm), source,
                           static_cast<uint32_t>(g.palette.size()), true, false});
    ++building_.instances;
  }
  // Batch order; gathering order breaks ties (an instance's first matrix, then its submesh).
  // The keys are kept from frame to frame, so only a key not seen before is sorted.
  g.gathered.swap(g.items);
  // Keys run parallel to gathered: key i describes item i, and the order that Sort returns is made
  // of those indices.
  g.keys.clear();
  for (const Gl::Item& it : g.gathered)
    g.keys.push_back(
        {it.material && it.material->Transparent(), it.skinned, it.mesh, it.material, it.submesh});
  g.batch_order.Sort(g.keys, g.order);
  g.items.clear();
  for (uint32_t i : g.order) g.items.push_back(g.gathered[i]);
  g.matrices.clear();
  uint32_t next = 0;
  // Each item gets its own copy of its matrices, laid out in batch order, so that equal items lie
  // next to each other and can be drawn as one. Strides of 1, 1 and 20 give bases of 0, 1 and 2,
  // and the next item starts at 22.
  for (Gl::Item& it : g.items) {
    it.base = next;
    for (uint32_t k = 0; k < it.stride; ++k) {
      // Transposed so that the rows can be pushed. The fourth row of such a transform is 0 0 0 1,
      // so it is left out, which saves a quarter of the upload.
      const glm::mat4 t = glm::transpose(g.scratch[it.source + k]);
      g.matrices.push_back(t[0]);
      g.matrices.push_back(t[1]);
      g.matrices.push_back(t[2]);
    }
    next += it.stride;
  }
  building_.prepare_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - prepare_start)
          .count();
}

void RenderSystem::UploadMatrices(View& v) {
  Gl& g = *gl_;
  const uint32_t next = static_cast<uint32_t>(g.matrices.size() / 3);
  const int per_row = kMatrixTexWidth / 3;
  // Rounded up to whole rows: 400 matrices need 2 rows of 341, and an empty scene still gets 1.
  const int rows = std::max(1, (static_cast<int>(next) + per_row - 1) / per_row);
  // Padded because the upload below reads full rows; without it GL would read past the end of the
  // vector.
  g.matrices.resize(static_cast<size_t>(rows) * kMatrixTexWidth, glm::vec4(0.0f));
  glActiveTexture(GL_TEXTURE0);
  // The texture stays bound on unit 0 through the shadow, opaque and transparent passes, which
  // rely on it.
  glBindTexture(GL_TEXTURE_2D, g.matrix_tex);
  // Storage grows to at least double, so a scene that fills up gradually seldom reallocates. New
  // storage loses the old contents, which does not matter as the rows in use are written next.
  if (rows > g.matrix_rows) {
    g.matrix_rows = std::max(rows, g.matrix_rows * 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kMatrixTexWidth, g.matrix_rows, 0, GL_RGBA, GL_FLOAT,
                 nullptr);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kMatrixTexWidth, rows, GL_RGBA, GL_FLOAT,
                  g.matrices.data());

  // The sort has put transparent items last, so the first one found is the boundary. A missing
  // material counts as opaque.
  v.opaque_end = 0;
  while (v.opaque_end < g.items.size() &&
         !(g.items[v.opaque_end].material && g.items[v.opaque_end].material->Transparent()))
    ++v.opaque_end;
}

// Shadow: the opaque casters' depth seen from the sun, into the shadow map.
void RenderSystem::ShadowPass(const View& v) {
  Gl& g = *gl_;
  // This state is set before the early return because OpaquePass relies on the depth function and
  // the culling even when there are no shadows.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  if (!v.shadows) return;
  glBindFramebuffer(GL_FRAMEBUFFER, g.shadow_fbo);
  glViewport(0, 0, kShadowSize, kShadowSize);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth a little away from the light, more on steep slopes, so that surfaces
  // do not shade themselves in stripes.
  glPolygonOffset(1.5f, 2.0f);
  // The range ends at opaque_end, so transparent batches throw no shadow.
  DrawBatches(g, building_, 0, v.opaque_end, true, g.depth, g.depth_skinned,
              [&](Program& p, const Material*, bool setup) {
                if (setup)
                  glUniformMatrix4fv(p.U("u_view_proj"), 1, GL_FALSE,
                                     glm::value_ptr(v.light_view_proj));
              });
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Back to the scene image and its size, as the next passes draw there without binding it
  // themselves.
  glBindFramebuffer(GL_FRAMEBUFFER, g.msaa_fbo ? g.msaa_fbo : g.scene_fbo);
  glViewport(0, 0, v.w, v.h);
}

// Opaque: the sky behind everything, then the opaque batches, lit and shadowed.
void RenderSystem::OpaquePass(const View& v) {
  Gl& g = *gl_;
  // The sky is drawn first, with no depth test and no depth written, so whatever comes later
  // covers it.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glUseProgram(g.sky.id);
  const glm::mat4 inv_vp = glm::inverse(v.view_proj);
  glUniformMatrix4fv(g.sky.U("u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv_vp));
  glUniform3fv(g.sky.U("u_camera_pos"), 1, glm::value_ptr(v.cam_pos));
  glUniform3fv(g.sky.U("u_top"), 1, glm::value_ptr(v.cam->sky_top));
  glUniform3fv(g.sky.U("u_horizon"), 1, glm::value_ptr(v.cam->sky_horizon));
  glUniform3fv(g.sky.U("u_light_dir"), 1, glm::value_ptr(v.light_dir));
  glUniform3fv(g.sky.U("u_light_colour"), 1, glm::value_ptr(v.light_colour));
  // Three vertices without a buffer: one triangle large enough to cover the screen.
  glBindVertexArray(g.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++building_.draw_calls;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);

  // The shadow map stays on unit 1 for the transparent pass as well. Unit 0 is made active again,
  // since the later texture calls work on the active unit.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g.shadow_tex);
  glActiveTexture(GL_TEXTURE0);
  DrawBatches(g, building_, 0, v.opaque_end, false, g.lit, g.lit_skinned,
              [&](Program& p, const Material* m, bool setup) { LitUniforms(v, p, m, setup); });
}

namespace {

// The quads of one particle system's live particles, seen from a camera (cards turn in space
// and shade by how much they face it; puffs face it).
void AppendParticles(const ParticleSystem& ps, const glm::mat4& cam_world, const glm::vec3& cam_fwd,
                     const Frustum& frustum, std::vector<ColourVertex>& cverts,
                     std::vector<uint32_t>& cidx) {
  // Normalised so that a scale on the camera's object does not change the size of the puffs.
  const glm::vec3 cam_right = glm::normalize(glm::vec3(cam_world[0]));
  const glm::vec3 cam_up = glm::normalize(glm::vec3(cam_world[1]));
  for (const ParticleSystem::Particle& p : ps.Particles()) {
    // The whole size serves as the radius. Cards and puffs reach less far than that from their
    // centre, so none vanishes while a corner is still in view.
    if (!frustum.Sees(p.position, p.size)) continue;
    // The share of its life that has passed; Spawn keeps life above zero, and Step removes a
    // particle before this reaches 1.
    const float f = p.age / p.life;
    glm::vec3 u, w;
    glm::vec4 c = p.colour;
    if (ps.look == ParticleSystem::Look::Confetti) {
      // Card axes: size 0.2 gives a card 0.2 wide and 0.128 high, turned about the particle's own
      // axis.
      const glm::quat q = glm::angleAxis(glm::radians(p.angle), p.axis);
      u = q * glm::vec3(p.size * 0.5f, 0, 0);
      w = q * glm::vec3(0, p.size * 0.32f, 0);
      const glm::vec3 n = glm::normalize(glm::cross(u, w));
      const float facing = std::abs(glm::dot(n, cam_fwd));
      // A card seen edge-on keeps 55 percent of its brightness and one facing the camera has all
      // of it, which makes turning cards glitter.
      c = glm::vec4(glm::vec3(c) * (0.55f + 0.45f * facing), c.a);
      // Opaque for three quarters of its life, then fading: at f = 0.9 the alpha is multiplied by
      // 0.4.
      c.a *= glm::clamp((1.0f - f) * 4.0f, 0.0f, 1.0f);
    } else {
      // A puff is a round blob facing the camera (an octagon), so a splash reads as paint.
      u = cam_right * p.size * 0.5f;
      w = cam_up * p.size * 0.5f;
      // Swells in over the first eighth of its life while fading over the whole: the factor is
      // 0.47 at f = 1/16, peaks at 0.875 at f = 1/8 and ends at 0.
      c.a *= (1.0f - f) * std::min(1.0f, f * 8.0f);
      const auto centre = static_cast<uint32_t>(cverts.size());
      const glm::u8vec4 bytes = ToBytes(c);
      cverts.push_back({p.position, bytes});
      static constexpr float kRim[8][2] = {
          {1, 0},  {0.7071f, 0.7071f},   {0, 1},  {-0.7071f, 0.7071f},
          {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
      for (const auto& r : kRim) cverts.push_back({p.position + u * r[0] + w * r[1], bytes});
      // A fan of eight triangles around the centre; the remainder joins the last rim point back to
      // the first.
      for (uint32_t k = 0; k < 8; ++k)
        cidx.insert(cidx.end(), {centre, centre + 1 + k, centre + 1 + (k + 1) % 8});
      continue;
    }
    // A card is four corners and two triangles. Their winding does not matter, because both passes
    // that draw them turn culling off.
    const auto a = static_cast<uint32_t>(cverts.size());
    const glm::u8vec4 b = ToBytes(c);
    cverts.push_back({p.position - u - w, b});
    cverts.push_back({p.position + u - w, b});
    cverts.push_back({p.position + u + w, b});
    cverts.push_back({p.position - u + w, b});
    cidx.insert(cidx.end(), {a, a + 1, a + 2, a, a + 2, a + 3});
  }
}

}  // namespace

// Effects: trails and particles, coloured triangles built here, blended over the scene.
void RenderSystem::EffectsPass(const View& v) {
  Gl& g = *gl_;
  g.cverts.clear();
  g.cidx.clear();
  for (MotionTrail* t : lists_.trails) {
    if (!t->IsActiveAndEnabled()) continue;
    const auto& pts = t->Points();
    // A trail still emitting gets one more point at its head, with age 0, so the ribbon reaches
    // the moving object and not just the last recorded point.
    const size_t n = pts.size() + (t->Emitting ? 1 : 0);
    if (n < 2) continue;
    auto point = [&](size_t i) {
      return i < pts.size() ? pts[i] : MotionTrail::Point{t->Head(), 0.0f};
    };
    const auto first = static_cast<uint32_t>(g.cverts.size());
    for (size_t i = 0; i < n; ++i) {
      const MotionTrail::Point p = point(i);
      // The direction at a point comes from its neighbours on both sides; at the ends the point
      // stands in for the missing one.
      const glm::vec3 prev = point(i > 0 ? i - 1 : 0).position;
      const glm::vec3 nxt = point(i + 1 < n ? i + 1 : n - 1).position;
      glm::vec3 tangent = nxt - prev;
      // Points that coincide have no direction, and normalising zero would spread NaN through the
      // vertices.
      if (glm::dot(tangent, tangent) < 1e-10f) tangent = glm::vec3(0, 0, 1);
      // Square to both the trail and the line to the camera, so the flat ribbon turns its face to
      // the viewer. A trail running straight at the camera has no such direction, and X is taken
      // instead.
      glm::vec3 side = glm::cross(glm::normalize(tangent), glm::normalize(v.cam_pos - p.position));
      side = glm::dot(side, side) > 1e-8f ? glm::normalize(side) : glm::vec3(1, 0, 0);
      const float f = glm::clamp(p.age / std::max(t->Time, 1e-3f), 0.0f, 1.0f);
      // Half the width, as it is laid off to both sides: from 0.4 at the start to 0 at the end,
      // the middle of the life gives 0.1 each way.
      const float width = glm::mix(t->StartWidth, t->EndWidth, f) * 0.5f;
      glm::vec4 c = t->Colour;
      c.a *= (1.0f - f);
      g.cverts.push_back({p.position - side * width, ToBytes(c)});
      g.cverts.push_back({p.position + side * width, ToBytes(c)});
    }
    // Two vertices a point and two triangles a gap: three points make six vertices and four
    // triangles.
    for (uint32_t i = 0; i + 1 < n; ++i) {
      const uint32_t a = first + i * 2;
      g.cidx.insert(g.cidx.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
    }
  }
  // Saved before the early return below, so OverInterfacePass has its camera even in a frame with
  // no trails or ordinary particles.
  g.over.valid = true;
  g.over.view_proj = v.view_proj;
  g.over.cam_world = v.cam_world;
  g.over.cam_fwd = v.cam_fwd;
  for (ParticleSystem* ps : lists_.particles)
    if (ps->IsActiveAndEnabled() && !ps->OverInterface)
      AppendParticles(*ps, v.cam_world, v.cam_fwd, v.frustum, g.cverts, g.cidx);
  if (g.cidx.empty()) return;
  glEnable(GL_BLEND);
  // Alpha has a blend rule of its own so that the image's coverage builds up properly: over an
  // opaque pixel it stays a + 1 * (1 - a) = 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The depth test stays on, so walls hide effects, but nothing is written, so overlapping
  // particles do not cut holes in each other.
  glDepthMask(GL_FALSE);
  // Ribbons and cards are seen from both sides.
  glDisable(GL_CULL_FACE);
  DrawColourBatch(v.view_proj);
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
}

// Uploads cverts and cidx and draws them in one call. The framebuffer, blending, depth and culling
// are the caller's to set, which lets the scene and the over-interface pass share it.
void RenderSystem::DrawColourBatch(const glm::mat4& view_proj) {
  Gl& g = *gl_;
  glUseProgram(g.colour.id);
  glUniformMatrix4fv(g.colour.U("u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj));
  glBindVertexArray(g.dyn_vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.dyn_vbo);
  // Giving the buffer new storage for each batch lets the driver hand over fresh memory instead of
  // waiting for an earlier draw to finish with the old.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.cverts.size() * sizeof(ColourVertex)),
               g.cverts.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.dyn_ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.cidx.size() * 4), g.cidx.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.cidx.size()), GL_UNSIGNED_INT, nullptr);
  ++building_.draw_calls;
  building_.triangles += static_cast<int64_t>(g.cidx.size() / 3);
}

// Transparent: the transparent batches, blended, without writing depth.
void RenderSystem::TransparentPass(const View& v) {
  Gl& g = *gl_;
  if (v.opaque_end >= g.items.size()) return;
  // Set here again, because EffectsPass returns without touching it when there is nothing to draw.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  DrawBatches(g, building_, v.opaque_end, g.items.size(), false, g.lit, g.lit_skinned,
              [&](Program& p, const Material* m, bool setup) {
                if (!setup) {
                  // A silhouette shows only where something stands some 15 centimetres or more
                  // nearer (not over the character's own marks and folds), front faces only
                  // (its own back faces are behind its front).
                  const bool through = m && m->SeeThrough();
                  // Both branches set the full state, since silhouettes and ordinary materials may
                  // follow one another in either order.
                  glDepthFunc(through ? GL_GREATER : GL_LEQUAL);
                  if (through) {
                    glEnable(GL_CULL_FACE);
                    glEnable(GL_POLYGON_OFFSET_FILL);
                    // Negative units pull the silhouette towards the viewer before the test, so an
                    // obstacle must be nearer by that margin. With 24 bits of depth, 12000 steps
                    // are about 0.0007 of the depth range; how far that is in metres depends on
                    // the projection and the distance.
                    glPolygonOffset(0.0f, -12000.0f);
                  } else {
                    glDisable(GL_CULL_FACE);
                    glDisable(GL_POLYGON_OFFSET_FILL);
                  }
                }
                LitUniforms(v, p, m, setup);
              });
  // Back to the state that the other passes take for granted.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
}

// Post: resolves the multisampled image, then copies it onto the window through the camera's
// post material (a radial blur) or a plain copy.
void RenderSystem::PostPass(const View& v) {
  Gl& g = *gl_;
  const int w = v.w, h = v.h;
  // A multisampled image cannot be sampled as an ordinary texture, so its colour is first resolved
  // into scene_fbo. Both have the same size, as a resolve requires.
  if (g.msaa_fbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.scene_fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);  // the scene image may be smaller: stretched over it
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  const Material* post = v.cam ? v.cam->post_material.get() : nullptr;
  // Any other post material, none at all, or a scene without a camera gets the plain copy.
  Program& pp = post && post->Shader() == "RadialBlur" ? g.blur : g.copy;
  glUseProgram(pp.id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.scene_tex);
  glUniform1i(pp.U("u_source"), 0);
  // The blur is chosen only when post is set, so the loop can follow the pointer. The material's
  // property names serve as the uniform names.
  if (&pp == &g.blur)
    for (const char* name : {"_Level", "_CenterX", "_CenterY", "_BufferRadius"})
      glUniform1f(pp.U(name), post->GetFloat(name));
  glBindVertexArray(g.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++building_.draw_calls;
  ++building_.triangles;
  // The mask goes back on, but the depth test and culling stay off; ShadowPass turns both on again
  // in the next frame.
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

void RenderSystem::DrawDebugOverlay() {
  Gl& g = *gl_;
  char text[256];
  // Shows stats_, the last finished frame, because this frame's numbers are still being counted.
  std::snprintf(text, sizeof text,
                "draw calls %d\ntriangles %lld\nrenderers %d\nrender cpu %.2f ms\nbatching %.2f ms",
                stats_.draw_calls, static_cast<long long>(stats_.triangles), stats_.instances,
                stats_.cpu_ms, stats_.prepare_ms);
  // 19200 floats are 76800 bytes, room for 1200 quads of 64 bytes.
  g.easy_font.resize(4 * 4 * 1200);  // 16 bytes a vertex, four a quad
  // Letters grow with the window but never shrink below double size: a height of 1080 gives 2.25.
  const float scale = std::max(2.0f, static_cast<float>(height_) / 480.0f);
  const int quads = stb_easy_font_print(0, 0, text, nullptr, g.easy_font.data(),
                                        static_cast<int>(g.easy_font.size() * sizeof(float)));
  g.debug_verts.clear();
  // The overlay counts y upwards from the bottom edge and the font counts it downwards, so the
  // text hangs from the top and its y is subtracted.
  const float ox = 12.0f, oy = static_cast<float>(height_) - 12.0f;
  // A dark panel, then the letters.
  const glm::vec4 panel(0.0f, 0.0f, 0.0f, 0.55f), ink(1.0f, 1.0f, 0.6f, 1.0f);
  const float pw = 150.0f * scale, ph = 62.0f * scale;
  auto quad = [&](glm::vec2 a, glm::vec2 b, glm::vec4 c) {
    const OverlayVertex v[6] = {{{a.x, a.y}, {0, 0}, c}, {{b.x, a.y}, {0, 0}, c},
                                {{b.x, b.y}, {0, 0}, c}, {{a.x, a.y}, {0, 0}, c},
                                {{b.x, b.y}, {0, 0}, c}, {{a.x, b.y}, {0, 0}, c}};
    g.debug_verts.insert(g.debug_verts.end(), v, v + 6);
  };
  quad({ox - 6.0f, oy + 6.0f}, {ox + pw, oy - ph}, panel);
  for (int q = 0; q < quads; ++q) {
    // Sixteen floats a quad, four a vertex: offsets 0 and 8 are the first and third corners, which
    // lie opposite each other and are enough for a rectangle.
    const float* v = &g.easy_font[static_cast<size_t>(q) * 16];
    // Each vertex: x, y, z, then four colour bytes; y grows downwards.
    const glm::vec2 a(ox + v[0] * scale, oy - v[1] * scale),
        b(ox + v[8] * scale, oy - v[9] * scale);
    quad(a, b, ink);
  }
  // A white texture leaves the vertex colours as they are.
  Overlay::Draw(Overlay::kWhite, g.debug_verts);
}

void RenderSystem::FinishFrame() {
  if (suspended_ || !g_context_live) {
    // The queue is emptied even when nothing can be drawn, or it would grow with every frame.
    Overlay::ClearQueue();
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  Gl& g = *gl_;
  // This can be the first drawing of all, when no Render came before it.
  if (!g.ready) RenderSystemAccess::Init(g);
  auto batches = Overlay::Batches();
  auto verts = Overlay::Vertices();
  // The scene's over-interface effects go in among the batches where the interface marked
  // their place (after everything when it marked none).
  const size_t effects_at = Overlay::EffectsBatch();
  // Sets all the state the overlay needs, since it runs twice when effects are drawn in between:
  // OverInterfacePass leaves another program and vertex array bound, blending off, and depth test
  // and culling on.
  const auto begin_overlay = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(g.overlay.id);
    glUniform2f(g.overlay.U("u_screen"), static_cast<float>(width_), static_cast<float>(height_));
    glUniform1i(g.overlay.U("u_texture"), 0);
    glBindVertexArray(g.ov_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.ov_vbo);
    glActiveTexture(GL_TEXTURE0);
  };
  bool effects_drawn = false;
  if (!batches.empty()) {
    begin_overlay();
    // The vertices of all batches go up at once and each batch draws its own range. The data stays
    // in ov_vbo across the effects pass, so it is not uploaded again.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(OverlayVertex)),
                 verts.data(), GL_STREAM_DRAW);
    auto& textures = OverlayTextures();
    // The tables grow with the overlay's; new entries are 0, meaning no texture and no version.
    g.ov_tex.resize(textures.size(), 0);
    g.ov_version.resize(textures.size(), 0);
    for (size_t k = 0; k < batches.size(); ++k) {
      const Overlay::Batch& b = batches[k];
      if (k == effects_at && !effects_drawn) {
        // A clip left by the batch before would cut the effects too.
        glDisable(GL_SCISSOR_TEST);
        OverInterfacePass();
        effects_drawn = true;
        begin_overlay();
      }
      const OverlayTexture& t = textures[b.texture];
      GLuint& id = g.ov_tex[b.texture];
      if (!id) id = MakeTexture(GL_LINEAR);
      glBindTexture(GL_TEXTURE_2D, id);
      // A texture's version starts at 1 and the stored one at 0, so the first use uploads it and
      // later uses do so only after a change.
      if (g.ov_version[b.texture] != t.version) {
        g.ov_version[b.texture] = t.version;
        const GLint filter = t.smooth ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // Rows are packed without padding; at the usual alignment of 4, a one-byte texture 5 wide
        // would be read askew.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (t.format == Overlay::Format::R8 && kGlHasSwizzle) {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.w, t.h, 0, GL_RED, GL_UNSIGNED_BYTE,
                       t.pixels.data());
          // Red, green and blue read as one and alpha reads the stored byte, so a coverage mask
          // looks like a white image to the same shader.
          const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
          for (int k = 0; k < 4; ++k)
            glTexParameteri(GL_TEXTURE_2D, static_cast<GLenum>(GL_TEXTURE_SWIZZLE_R + k),
                            swizzle[k]);
        } else if (t.format == Overlay::Format::R8) {  // white, the byte as coverage
          // Without swizzling the same result is written out in full: a byte of 128 becomes 255,
          // 255, 255, 128.
          g.ov_expand.resize(t.pixels.size() * 4);
          for (size_t k = 0; k < t.pixels.size(); ++k) {
            uint8_t* px = &g.ov_expand[k * 4];
            px[0] = px[1] = px[2] = 255;
            px[3] = t.pixels[k];
          }
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       g.ov_expand.data());
        } else {
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       t.pixels.data());
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      }
      // A negative width means no clip; a width of zero is a real clip that hides the batch.
      if (b.clip.z >= 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(b.clip.x, b.clip.y, b.clip.z, b.clip.w);
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
      ++building_.draw_calls;
      building_.triangles += b.count / 3;
    }
    // The scissor must not stay on, as it would also limit the next frame's clear and the resolve.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
  }
  // Emptied only now that the batches have been drawn.
  Overlay::ClearQueue();
  // Covers an interface with no batches and a mark that no batch index matched.
  if (!effects_drawn) OverInterfacePass();
  building_.cpu_ms +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // A call without a Render before it draws the interface but does not count as a frame, so the
  // statistics and their mean describe scene frames.
  if (rendered_) {
    stats_ = building_;
    total_cpu_ms_ += stats_.cpu_ms;
    ++frames_;
  }
  rendered_ = false;
}

void RenderSystem::OverInterfacePass() {
  Gl& g = *gl_;
  if (!g.over.valid) return;
  g.over.valid = false;  // the next scene drawing sets it again
  // The scene's effects have been drawn by now, so their buffers can be used again.
  g.cverts.clear();
  g.cidx.clear();
  // The camera saved by EffectsPass, so these particles line up with the scene under the
  // interface.
  const Frustum frustum(g.over.view_proj);
  for (ParticleSystem* ps : lists_.particles)
    if (ps->IsActiveAndEnabled() && ps->OverInterface)
      AppendParticles(*ps, g.over.cam_world, g.over.cam_fwd, frustum, g.cverts, g.cidx);
  if (g.cidx.empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  // The window holds no depth of the scene, and these particles are meant to lie on top of what is
  // there.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  DrawColourBatch(g.over.view_proj);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
}

// Reads the window's image as it stands, so it belongs after FinishFrame and before the buffers
// are swapped. The rows come bottom first, as GL stores them, and w and h receive the window's
// size and not the scene image's.
bool RenderSystem::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  if (!g_context_live) return false;
  w = width_;
  h = height_;
  rgba.resize(static_cast<size_t>(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return glGetError() == GL_NO_ERROR;
}

void RenderSystem::Summarise(nlohmann::json& summary) const {
  // No key is written when nothing was drawn, which also keeps the mean below from dividing by
  // zero.
  if (frames_ == 0) return;
  // The counts and times are those of the last frame; the mean alone covers the whole run.
  summary["render"] = {{"frames", frames_},
                       {"draw_calls", stats_.draw_calls},
                       {"triangles", stats_.triangles},
                       {"renderers", stats_.instances},
                       {"frame_cpu_ms", stats_.cpu_ms},
                       {"prepare_ms", stats_.prepare_ms},
                       {"mean_frame_cpu_ms", total_cpu_ms_ / static_cast<double>(frames_)}};
}

}  // namespace engine::render
