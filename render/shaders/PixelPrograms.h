#pragma once
// The pixel programs of the pixel shader slots, in GLSL: the common part
// (kPixelCommon) followed by each one's main. They read the in-between values
// the vertex programs write (render/shaders/VertexPrograms.h), the textures of
// stages 0..3 as uSampler0..3 (the sampler registers s0..s3) and the constant
// registers pc[]:
//   c9      gFadeRadius: x the distance from the object's origin where the
//           picture has faded out (0: no fade).
//   c11-c14 gPSLightColor1-4.
// Alpha test and fog still follow the render states, as with the fixed stages.

namespace shaders {

inline constexpr const char* kPixelCommon = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTex[8];
in float vFog;
uniform sampler2D uSampler0, uSampler1, uSampler2, uSampler3;
uniform vec4 pc[32];
uniform int uAlphaTest;
uniform int uAlphaFunc;
uniform float uAlphaRef;
uniform int uFogOn;
uniform vec4 uFogColor;
out vec4 outColor;

void Finish(vec4 color) {
  color = clamp(color, 0.0, 1.0);
  if (uAlphaTest != 0) {
    float a = floor(color.a * 255.0 + 0.5);
    bool pass = uAlphaFunc == 1 ? false : uAlphaFunc == 2 ? a < uAlphaRef : uAlphaFunc == 3 ? a == uAlphaRef
              : uAlphaFunc == 4 ? a <= uAlphaRef : uAlphaFunc == 5 ? a > uAlphaRef
              : uAlphaFunc == 6 ? a != uAlphaRef : uAlphaFunc == 7 ? a >= uAlphaRef : true;
    if (!pass) discard;
  }
  if (uFogOn != 0) color.rgb = mix(uFogColor.rgb, color.rgb, vFog);
  outColor = color;
}
// A normal stored as colour: 0..1 per component for -1..1.
vec3 NormalAt(sampler2D map, vec2 uv) {
  vec3 n = texture(map, uv).xyz * 2.0 - 1.0;
  return dot(n, n) > 0.0 ? normalize(n) : n;
}
vec3 PixelLights(int count, vec3 n) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < count; ++i) {
    vec3 l = vTex[3 + i].xyz;
    if (dot(l, l) > 0.0) sum += pc[11 + i].rgb * max(dot(n, normalize(l)), 0.0) * vTex[3 + i].w;
  }
  return sum;
}
)";

// Slot 1, GrayScale: the texture (s0) times the colour, as grey.
inline constexpr const char* kPixelGrayScale = R"(
void main() {
  vec4 c = texture(uSampler0, vTex[0].xy) * vDiffuse;
  float g = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  Finish(vec4(g, g, g, c.a));
}
)";

// Slot 2, PerPixelLighting: the texture (s0) lit by one light against the normal map (s1).
inline constexpr const char* kPixelPerPixelLighting = R"(
void main() {
  vec4 base = texture(uSampler0, vTex[0].xy) * vDiffuse;
  vec3 n = NormalAt(uSampler1, vTex[0].xy);
  vec3 light = vSpecular.rgb + PixelLights(1, n);
  Finish(vec4(base.rgb * light, base.a));
}
)";

// Slots 3-6 (LIGHTS 1..4): normal map (s0) and diffuse map (s1) lit by the
// per-pixel lights, on top of the ambient and per-vertex light. Slots 7-10
// (CLOUDS 1) add a cloud map (s2) laid over where the mask (s3, red) says.
inline constexpr const char* kPixelNormalMapped = R"(
void main() {
  vec3 n = NormalAt(uSampler0, vTex[0].xy);
  vec4 base = texture(uSampler1, vTex[1].xy) * vDiffuse;
  vec3 rgb = base.rgb * (vSpecular.rgb + PixelLights(LIGHTS, n));
  if (CLOUDS != 0) {
    vec3 cloud = texture(uSampler2, vTex[2].xy).rgb;
    float mask = texture(uSampler3, vTex[0].xy).r;
    rgb *= mix(vec3(1.0), cloud, mask);
  }
  Finish(vec4(rgb, base.a));
}
)";

// Slot 11: diffuse map (s0) under a cloud map (s1) in the light's colour,
// fading out towards gFadeRadius.
inline constexpr const char* kPixelFadingClouds = R"(
void main() {
  vec4 base = texture(uSampler0, vTex[0].xy) * vDiffuse;
  vec3 cloud = texture(uSampler1, vTex[1].xy).rgb;
  float fade = pc[9].x > 0.0 ? clamp(1.0 - length(vTex[7].xy) / pc[9].x, 0.0, 1.0) : 1.0;
  Finish(vec4(base.rgb * cloud * pc[11].rgb, base.a * fade));
}
)";

}  // namespace shaders
