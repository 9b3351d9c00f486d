/*
 * GLSL for drawing lit meshes, the sky, plain coloured geometry, the post pass and the 2D overlay.
 * A vertex string feeds a fragment string through varyings that must agree in name and type: the
 * full-screen triangle's v_uv serves the sky, copy and blur fragments alike. Vertex attributes
 * keep one numbering throughout (0 position, 1 normal, 2 uv, 3 colour, 4 bones, 5 weights), so
 * changing a location here means changing the vertex setup too.
 */
#pragma once
// Shader sources, kept inside the GLES 3.0 subset; the renderer prefixes the version line
// (and precision statements on GLES) and any #defines.
namespace engine::render::shaders {

// Matrices are read from a texture, three texels each, 341 to a row (1023 texels): matrix 700
// starts at texel (54, 2). The texels hold rows while mat4() takes columns, hence the transpose.
// Instance i starts at u_base + i * u_stride, so with base 10 and stride 20, bone 3 of instance 2
// is matrix 53. Skinning weights must sum to 1, because they also scale the bottom row and thus
// world.w. Zero weights after the first skip their fetches.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec4 a_colour;
layout(location = 4) in vec4 a_bones;
layout(location = 5) in vec4 a_weights;
uniform highp sampler2D u_matrices;
uniform int u_base;
uniform int u_stride;
uniform mat4 u_view_proj;
uniform mat4 u_light_view_proj;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_colour;
out vec4 v_light;

mat4 FetchMatrix(int m) {
  ivec2 at = ivec2((m % 341) * 3, m / 341);
  vec4 r0 = texelFetch(u_matrices, at, 0);
  vec4 r1 = texelFetch(u_matrices, at + ivec2(1, 0), 0);
  vec4 r2 = texelFetch(u_matrices, at + ivec2(2, 0), 0);
  return transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
}

void main() {
  int base = u_base + gl_InstanceID * u_stride;
#ifdef SKINNED
  mat4 m = FetchMatrix(base + int(a_bones.x)) * a_weights.x;
  if (a_weights.y > 0.0) m += FetchMatrix(base + int(a_bones.y)) * a_weights.y;
  if (a_weights.z > 0.0) m += FetchMatrix(base + int(a_bones.z)) * a_weights.z;
  if (a_weights.w > 0.0) m += FetchMatrix(base + int(a_bones.w)) * a_weights.w;
#else
  mat4 m = FetchMatrix(base);
#endif
  vec4 world = m * vec4(a_position, 1.0);
  gl_Position = u_view_proj * world;
#ifndef DEPTH_ONLY
  v_world = world.xyz;
  v_normal = mat3(m) * a_normal;
  v_colour = a_colour;
  // A small push along the normal keeps lit faces clear of their own shadow.
  v_light = u_light_view_proj * vec4(world.xyz + normalize(v_normal) * 0.04, 1.0);
#endif
}
)";

// Writes no colour; depth comes from rasterisation alone. Suits DEPTH_ONLY, which leaves the
// varyings unset.
inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// Shadow() averages four depth comparisons, so two lit taps give 0.5; points outside the map count
// as lit, and the 0.0008 bias limits self-shadowing. With strength 0.6, full shadow gives lit =
// 0.4: sunlight drops to 0.4 but ambient only to 0.79. u_light_dir points away from the sun and
// must be unit length. Fog follows the unlit mix, so unlit surfaces fade too: from 20 to 100,
// distance 60 gives 0.5, squared to 0.25.
inline constexpr const char* kLitFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_colour;
in vec4 v_light;
uniform vec4 u_colour;
uniform vec3 u_light_dir;
uniform vec3 u_light_colour;
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
uniform float u_shadow_strength;
uniform highp sampler2DShadow u_shadow;
uniform vec3 u_camera_pos;
uniform vec3 u_fog_colour;
uniform vec2 u_fog;
uniform float u_gloss;
uniform float u_rim;
uniform float u_unlit;
layout(location = 0) out vec4 o_colour;

float Shadow() {
  vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  vec2 texel = 1.0 / vec2(textureSize(u_shadow, 0));
  float z = p.z - 0.0008;
  float s = texture(u_shadow, vec3(p.xy + vec2(-0.6, -0.6) * texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(0.6, -0.6) * texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(-0.6, 0.6) * texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(0.6, 0.6) * texel, z));
  return s * 0.25;
}

void main() {
  vec3 albedo = u_colour.rgb * v_colour.rgb;
  vec3 n = normalize(v_normal);
  vec3 to_eye = normalize(u_camera_pos - v_world);
  vec3 to_sun = -u_light_dir;
  float ndl = max(dot(n, to_sun), 0.0);
  float lit = 1.0 - u_shadow_strength * (1.0 - Shadow() * smoothstep(0.0, 0.15, ndl));
  vec3 ambient = mix(u_ambient_ground, u_ambient_sky, n.y * 0.5 + 0.5);
  vec3 light = ambient * mix(1.0, lit, 0.35) + u_light_colour * ndl * lit;
  vec3 c = albedo * light;
  vec3 h = normalize(to_sun + to_eye);
  c += u_light_colour * pow(max(dot(n, h), 0.0), 8.0 + 56.0 * u_gloss) * u_gloss * 0.5 * lit;
  float rim = pow(1.0 - max(dot(n, to_eye), 0.0), 3.0);
  c += u_ambient_sky * rim * u_rim;
  c = mix(c, albedo, u_unlit);
  float d = length(u_camera_pos - v_world);
  float fog = clamp((d - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
  o_colour = vec4(mix(c, u_fog_colour, fog * fog), u_colour.a * v_colour.a);
}
)";

// A full-screen triangle; v_uv runs 0..1 over the screen.
inline constexpr const char* kFullscreenVertex = R"(
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Unprojects each pixel to the far plane, so u_inv_view_proj and u_camera_pos must come from the
// same camera. The two powers make a wide glow and a tight disc, adding 0.85 of the light colour
// at the sun's centre.
inline constexpr const char* kSkyFragment = R"(
in vec2 v_uv;
uniform mat4 u_inv_view_proj;
uniform vec3 u_camera_pos;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_light_dir;
uniform vec3 u_light_colour;
layout(location = 0) out vec4 o_colour;
void main() {
  vec4 far = u_inv_view_proj * vec4(v_uv * 2.0 - 1.0, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - u_camera_pos);
  float t = smoothstep(-0.02, 0.55, dir.y);
  vec3 c = mix(u_horizon, u_top, t);
  float sun = max(dot(dir, -u_light_dir), 0.0);
  c += u_light_colour * (pow(sun, 24.0) * 0.25 + pow(sun, 400.0) * 0.6);
  o_colour = vec4(c, 1.0);
}
)";

// Positions are already in world space; there is no model matrix.
inline constexpr const char* kColourVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_colour;
uniform mat4 u_view_proj;
out vec4 v_colour;
void main() {
  v_colour = a_colour;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// Alpha passes through untouched for the caller's blending to use.
inline constexpr const char* kColourFragment = R"(
in vec4 v_colour;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

// Alpha is forced to 1, so whatever blending left in the source's alpha is dropped.
inline constexpr const char* kCopyFragment = R"(
in vec2 v_uv;
uniform sampler2D u_source;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = vec4(texture(u_source, v_uv).rgb, 1.0); }
)";

// Radial blur: samples toward the centre, untouched inside _BufferRadius (a fraction of the
// half-diagonal), stronger with the distance beyond it; _Level scales the length of the smear.
inline constexpr const char* kRadialBlurFragment = R"(
in vec2 v_uv;
uniform sampler2D u_source;
uniform float _Level;
uniform float _CenterX;
uniform float _CenterY;
uniform float _BufferRadius;
layout(location = 0) out vec4 o_colour;
void main() {
  vec2 centre = vec2(_CenterX, _CenterY);
  vec2 d = v_uv - centre;
  float dist = length(d) / 0.7071;
  float amount = smoothstep(_BufferRadius, 1.0 + _BufferRadius * 0.5, dist);
  vec2 step = d * (_Level * 0.004 * amount);
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 12; ++i) sum += texture(u_source, v_uv - step * float(i)).rgb;
  o_colour = vec4(sum / 12.0, 1.0);
}
)";

// Positions are in u_screen's units from the bottom left, y up: on 540 by 960, (270, 480) lands at
// the centre. Depth is constant, so it can't order overlapping shapes.
inline constexpr const char* kOverlayVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_colour;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  v_uv = a_uv;
  v_colour = a_colour;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The vertex colour tints the texel, alpha included: 0.5 times 0.5 gives 0.25. Flat colour needs a
// white texel.
inline constexpr const char* kOverlayFragment = R"(
in vec2 v_uv;
in vec4 v_colour;
uniform sampler2D u_texture;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = v_colour * texture(u_texture, v_uv); }
)";

}  // namespace engine::render::shaders
