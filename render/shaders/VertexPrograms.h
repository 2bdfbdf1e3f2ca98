#pragma once
// The vertex programs of the vertex shader slots, in GLSL. Each is the common
// part (kVertexCommon) followed by its own main. The inputs, in-between values
// and constants follow the device's program interface (platform/GfxDevice.h).
//
// Constant registers:
//   c0-c3   gTransformationMatrix: the rows of the object-to-clip matrix (row vectors).
//   c4-c6   gWorldMatrix / gWorldRotationMatrix: the three columns of the
//           object-to-world transform (x, y, z out = dot(vec4(p, 1), c4 / c5 / c6)).
//   c9      gCameraEye (world position).
//   c10     gLightsInfo: ambient colour in rgb; w the light radius, where a
//           point light's falloff reaches 0 (0: no falloff).
//   c11-c14 gPSLightPosition1-4: lights lit per pixel (world positions).
//   c15-c18 gVSLightPosition1-4: lights lit per vertex (world positions);
//           c15 is gLightVector (the direction light shines) for slot 11.
//   c21-c24 gVSLightColor1-4.
// In-between values written for the pixel programs:
//   vDiffuse  the vertex colour (slot 11: lit by its light vector);
//   vSpecular rgb: ambient plus the per-vertex lights;
//   vTex[0..2] texture coordinates 0..2 (D2 layouts repeat coordinate 0);
//   vTex[3+i]  per-pixel light i: xyz the world vector to it, w its falloff;
//   vTex[7]    slot 1: the vector to the eye; slot 11: the object position.

namespace shaders {

inline constexpr const char* kVertexCommon = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec3 inNormal;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec4 inTex[8];
uniform vec4 vc[64];
uniform int uFlipY;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTex[8];
out float vFog;

void Begin() {
  vec4 c = mat4(vc[0], vc[1], vc[2], vc[3]) * vec4(inPosition.xyz, 1.0);
  c.z = 2.0 * c.z - c.w;
  if (uFlipY != 0) c.y = -c.y;
  gl_Position = c;
  vDiffuse = inDiffuse;
  vSpecular = vec4(0.0, 0.0, 0.0, 1.0);
  for (int i = 0; i < 8; ++i) vTex[i] = vec4(0.0, 0.0, 0.0, 1.0);
  vFog = 1.0;
}
vec3 ToWorld(vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(q, vc[4]), dot(q, vc[5]), dot(q, vc[6]));
}
vec3 RotateNormal(vec3 n) {
  vec3 r = vec3(dot(n, vc[4].xyz), dot(n, vc[5].xyz), dot(n, vc[6].xyz));
  return dot(r, r) > 0.0 ? normalize(r) : r;
}
float Falloff(vec3 toLight) {
  return vc[10].w > 0.0 ? clamp(1.0 - length(toLight) / vc[10].w, 0.0, 1.0) : 1.0;
}
vec3 Direction(vec3 v) { return dot(v, v) > 0.0 ? normalize(v) : vec3(0.0); }
void PixelLights(int count, vec3 world) {
  for (int i = 0; i < count; ++i) {
    vec3 d = vc[11 + i].xyz - world;
    vTex[3 + i] = vec4(d, Falloff(d));
  }
}
void VertexLights(int count, vec3 world, vec3 n) {
  vec3 sum = vc[10].rgb;
  for (int i = 0; i < count; ++i) {
    vec3 d = vc[15 + i].xyz - world;
    sum += vc[21 + i].rgb * max(dot(n, Direction(d)), 0.0) * Falloff(d);
  }
  vSpecular = vec4(sum, 1.0);
}
)";

// Slot 1 (D2): one light lit per pixel, world matrix and eye.
inline constexpr const char* kVertexTest = R"(
void main() {
  Begin();
  vec3 world = ToWorld(inPosition.xyz);
  vTex[0] = inTex[0];
  vTex[1] = inTex[0];
  PixelLights(1, world);
  vSpecular = vec4(vc[10].rgb, 1.0);
  vTex[7] = vec4(vc[9].xyz - world, 0.0);
}
)";

// Slot 2 (D1): the object program; its caller sets its constants:
//   c16-c19 the transposed object-to-clip matrix (clip.x = dot(p, c16), ...);
//   c20-c23 the inverse object-to-camera matrix (c22: the camera's back axis
//           in the object's frame);
//   c24     the eye in the object's frame;
//   c52     (0.5, 0.5, 0, 1): the centre of the 2D reflection map.
// It hands on the colours and coordinate sets 0, 1 and 3; set 2 becomes the
// 2D reflection map's coordinates of the eye ray reflected about the normal
// (the map holds the upper half of the sky on a disc, the zenith in the middle).
inline constexpr const char* kVertexObject = R"(
void main() {
  vec4 p = vec4(inPosition.xyz, 1.0);
  vec4 c = vec4(dot(p, vc[16]), dot(p, vc[17]), dot(p, vc[18]), dot(p, vc[19]));
  c.z = 2.0 * c.z - c.w;
  if (uFlipY != 0) c.y = -c.y;
  gl_Position = c;
  vDiffuse = inDiffuse;
  vSpecular = inSpecular;
  vFog = 1.0;
  for (int i = 0; i < 8; ++i) vTex[i] = vec4(0.0, 0.0, 0.0, 1.0);
  vTex[0] = inTex[0];
  vTex[1] = inTex[1];
  vTex[3] = inTex[3];
  vec3 toVertex = inPosition.xyz - vc[24].xyz;
  vec3 v = dot(toVertex, toVertex) > 0.0 ? normalize(toVertex) : -Direction(vc[22].xyz);
  vec3 n = dot(inNormal, inNormal) > 0.0 ? normalize(inNormal) : vec3(0.0, 0.0, 1.0);
  vec3 r = reflect(v, n);
  vec3 h = vec3(r.xy, 1.0 + max(r.z, 0.0));
  float k = 0.505 / max(length(h), 1e-4);
  vTex[2] = vec4(r.xy * k + vc[52].xy, 0.0, 1.0);
}
)";

// Slots 3-6 (D2) and 8-10 (D3): PIXEL lights per pixel, VERTEX per vertex.
// WORLD says whether c4-c6 place the object (slot 3 is in world space already),
// SETS how many coordinate sets the layout has.
inline constexpr const char* kVertexLit = R"(
void main() {
  Begin();
  vec3 world = WORLD != 0 ? ToWorld(inPosition.xyz) : inPosition.xyz;
  vec3 n = WORLD != 0 ? RotateNormal(inNormal) : Direction(inNormal);
  for (int i = 0; i < 3; ++i) vTex[i] = inTex[SETS > 1 ? i : 0];
  PixelLights(PIXEL, world);
  VertexLights(VERTEX, world, n);
}
)";

// Slot 7 (D3): one light per pixel, no ambient.
inline constexpr const char* kVertexOnePixelLight = R"(
void main() {
  Begin();
  vec3 world = ToWorld(inPosition.xyz);
  for (int i = 0; i < 3; ++i) vTex[i] = inTex[i];
  PixelLights(1, world);
}
)";

// Slot 11 (D3): a directional light (gLightVector) lights the vertex colour.
inline constexpr const char* kVertexLightVector = R"(
void main() {
  Begin();
  vec3 n = Direction(inNormal);
  float lit = max(dot(n, -Direction(vc[15].xyz)), 0.0);
  vDiffuse = vec4(inDiffuse.rgb * lit, inDiffuse.a);
  for (int i = 0; i < 3; ++i) vTex[i] = inTex[i];
  vTex[7] = vec4(inPosition.xyz, 1.0);
}
)";

}  // namespace shaders
