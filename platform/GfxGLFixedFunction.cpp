/*
 * Draws with fixed-pipeline states by generating GLSL programs and feeding the states in as
 * uniforms. PixelVariant boils a state block down to a key. Make takes that key, has the sources
 * written and compiled, links them and looks up the uniform locations. Apply then sends the states
 * for a draw and skips most of the work when nothing but the world matrix has changed. The
 * descriptions behind the keys sit in one table shared by every object and guarded by a mutex, so
 * a key means the same to all of them. Make has to succeed before Apply or ApplyConstants is
 * called, with a GL context current.
 */
#include "platform/GfxGLFixedFunction.h"

// Has to come before the GL header, which declares its function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/GfxStateBlock.h"

namespace platform {

namespace {

// Depth arrives as 0..w and GL clips to -w..w, hence 2z - w: z = 0 gives -w and z = w gives w.
// Pre-transformed positions are in pixels with 1/w in the fourth component, and the half-pixel
// shift moves pixel centres: in a viewport at 0 and 640 wide, x = 319.5 becomes 320 / 640 * 2 - 1
// = 0. They are multiplied by w again because GL divides by it afterwards.
const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec3 inNormal;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec4 inTex[8];
uniform mat4 uWorldView;
uniform mat3 uNormalMatrix;  // inverse transpose of world x view: normals stay normal under any scale
uniform mat4 uProjection;
uniform int uPretransformed;
uniform vec4 uViewport;
uniform int uFlipY;
uniform int uLighting;
uniform int uNormalize;
uniform int uSpecularOn;
uniform int uLocalViewer;
uniform int uColorVertex;
uniform ivec2 uHasColor;
uniform ivec4 uSources;  // diffuse, specular, ambient, emissive: 0 material, 1 colour 1, 2 colour 2
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uPower;
uniform vec4 uAmbient;
uniform int uLightType[8];  // 0 off, 1 point, 2 spot, 3 directional
uniform vec3 uLightPos[8];  // camera space
uniform vec3 uLightDir[8];  // camera space, towards where the light shines
uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];
uniform vec4 uLightAtten[8];  // constant, linear, quadratic, range
uniform vec3 uLightSpot[8];   // cos(theta / 2), cos(phi / 2), falloff
uniform int uFogMode;         // 0 none, 1 exp, 2 exp2, 3 linear
uniform int uRangeFog;
uniform float uFogStart, uFogEnd, uFogDensity;
uniform int uTexIndex[8];     // coordinate set read by each stage
uniform int uTexGen[8];       // 0 set, 1 camera normal, 2 camera position, 3 camera reflection, 4 sphere map
uniform int uTexDim[8];       // floats in each set
uniform int uTexTransform[8]; // transform flags
uniform mat4 uTexMatrix[8];
// @OUTPUTS@

vec4 Source(int source, vec4 material) {
  if (uColorVertex != 0) {
    if (source == 1 && uHasColor.x != 0) return inDiffuse;
    if (source == 2 && uHasColor.y != 0) return inSpecular;
  }
  return material;
}

void main() {
  vec3 eyePos;
  // A vertex without a normal lights as one with a zero normal.
  vec3 n = vec3(0.0, 0.0, 0.0);
  if (uPretransformed != 0) {
    float w = 1.0 / inPosition.w;
    vec2 ndc = vec2((inPosition.x + 0.5 - uViewport.x) / uViewport.z * 2.0 - 1.0,
                    1.0 - (inPosition.y + 0.5 - uViewport.y) / uViewport.w * 2.0);
    gl_Position = vec4(ndc * w, (2.0 * inPosition.z - 1.0) * w, w);
    eyePos = vec3(0.0);
    vFogDepth = inPosition.z;
  } else {
    vec4 cam = uWorldView * vec4(inPosition.xyz, 1.0);
    eyePos = cam.xyz;
    vec4 p = uProjection * cam;
    gl_Position = vec4(p.xy, 2.0 * p.z - p.w, p.w);
    n = uNormalMatrix * inNormal;
    if (uNormalize != 0 && dot(n, n) > 0.0) n = normalize(n);
    vFogDepth = abs(eyePos.z);
  }
  // The direction to the eye: from the vertex with a local viewer, else +z.
  vec3 toEye = uLocalViewer != 0 && dot(eyePos, eyePos) > 0.0 ? normalize(-eyePos) : vec3(0.0, 0.0, 1.0);
  if (uFlipY != 0) gl_Position.y = -gl_Position.y;
  vec4 diffuse = uHasColor.x != 0 ? inDiffuse : vec4(1.0);
  vec4 specular = uHasColor.y != 0 ? inSpecular : vec4(0.0);
  if (uLighting != 0 && uPretransformed == 0) {
    vec4 md = Source(uSources.x, uMatDiffuse), ms = Source(uSources.y, uMatSpecular);
    vec4 ma = Source(uSources.z, uMatAmbient), me = Source(uSources.w, uMatEmissive);
    vec3 ambient = uAmbient.rgb, lit = vec3(0.0), spec = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
      if (uLightType[i] == 0) continue;
      vec3 l;
      float atten = 1.0;
      if (uLightType[i] == 3) {
        l = -normalize(uLightDir[i]);
      } else {
        vec3 d = uLightPos[i] - eyePos;
        float dist = length(d);
        if (dist > uLightAtten[i].w) continue;
        l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
        float denom = uLightAtten[i].x + uLightAtten[i].y * dist + uLightAtten[i].z * dist * dist;
        atten = denom > 0.0 ? 1.0 / denom : 1.0;
        if (uLightType[i] == 2) {
          float rho = dot(normalize(uLightDir[i]), -l);
          if (rho <= uLightSpot[i].y) atten = 0.0;
          else if (rho < uLightSpot[i].x)
            atten *= pow((rho - uLightSpot[i].y) / max(uLightSpot[i].x - uLightSpot[i].y, 1e-6), uLightSpot[i].z);
        }
      }
      ambient += atten * uLightAmbient[i].rgb;
      float nl = max(dot(n, l), 0.0);
      lit += atten * nl * uLightDiffuse[i].rgb;
      if (uSpecularOn != 0 && nl > 0.0) {
        vec3 h = normalize(toEye + l);
        spec += atten * pow(max(dot(n, h), 0.0), uPower) * uLightSpecular[i].rgb;
      }
    }
    diffuse = vec4(clamp(me.rgb + ma.rgb * ambient + md.rgb * lit, 0.0, 1.0), md.a);
    specular = vec4(clamp(ms.rgb * spec, 0.0, 1.0), ms.a);
  }
  vDiffuse = diffuse;
  vSpecular = specular;
  vDiffuseFlat = diffuse;
  vSpecularFlat = specular;
  // The reflection of the eye direction about the normal: 2 (E.N) N - E.
  vec3 reflected = 2.0 * dot(toEye, n) * n - toEye;
  for (int s = 0; s < 8; ++s) {
    int set = uTexIndex[s];
    vec4 t = vec4(0.0, 0.0, 0.0, 1.0);
    int dims = 2;
    if (uTexGen[s] == 1) { t = vec4(n, 1.0); dims = 3; }
    else if (uTexGen[s] == 2) { t = vec4(eyePos, 1.0); dims = 3; }
    else if (uTexGen[s] == 3) { t = vec4(reflected, 1.0); dims = 3; }
    else if (uTexGen[s] == 4) {
      float m = 2.0 * sqrt(reflected.x * reflected.x + reflected.y * reflected.y +
                           (reflected.z + 1.0) * (reflected.z + 1.0));
      t = m > 0.0 ? vec4(reflected.x / m + 0.5, -reflected.y / m + 0.5, 0.0, 1.0) : vec4(0.5, 0.5, 0.0, 1.0);
      dims = 2;
    }
    else if (set >= 0 && set < 8) { t = inTex[set]; dims = uTexDim[set]; }
    int count = uTexTransform[s] & 255;
    if (count != 0) {
      // Missing components read as 1 for the one after the last, 0 beyond.
      vec4 full = vec4(t.x, dims > 1 ? t.y : 1.0, dims > 2 ? t.z : (dims == 2 ? 1.0 : 0.0),
                       dims > 3 ? t.w : (dims == 3 ? 1.0 : 0.0));
      t = uTexMatrix[s] * full;
    }
    // Projected coordinates keep their divisor in w; the pixel program divides,
    // so the division is right at every pixel, not only at the vertices.
    if ((uTexTransform[s] & 256) != 0) {
      int c = count != 0 ? count : dims;
      t.w = c == 2 ? t.y : c == 3 ? t.z : t.w;
    }
    vTex[s] = t;
  }
  float dist = uRangeFog != 0 ? length(eyePos) : abs(eyePos.z);
  float fog = 1.0;
  // Pre-transformed vertices, and any vertex when neither fog mode is set,
  // carry their fog factor in the specular alpha.
  if (uPretransformed != 0 || uFogMode == 0) fog = uHasColor.y != 0 ? inSpecular.a : 1.0;
  else if (uFogMode == 3) fog = uFogEnd != uFogStart ? (uFogEnd - dist) / (uFogEnd - uFogStart) : 1.0;
  else if (uFogMode == 1) fog = exp(-uFogDensity * dist);
  else if (uFogMode == 2) fog = exp(-(uFogDensity * dist) * (uFogDensity * dist));
  vFog = clamp(fog, 0.0, 1.0);
}
)";

// The in-between values of the generated vertex program. Flat shading takes
// the first vertex's colours; table fog is worked out per pixel from the
// interpolated depth. Drawn through the wrapping stage, they go out as one
// block, as a geometry program reads them.
const char* kOutputs = R"(out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTex[8];
out float vFog;
flat out vec4 vDiffuseFlat;
flat out vec4 vSpecularFlat;
out float vFogDepth;
)";
// Has to list the same names as kOutputs. The vertex and geometry programs both take the block
// from this one string, so the two sides of the interface cannot drift apart.
const char* kBlockMembers = R"(
  vec4 vDiffuse;
  vec4 vSpecular;
  vec4 vTex[8];
  float vFog;
  flat vec4 vDiffuseFlat;
  flat vec4 vSpecularFlat;
  float vFogDepth;
)";

// With `block` set the outputs go out as the block Varyings, otherwise as loose variables. The
// names inside main are the same either way, since a block without an instance name puts its
// members in global scope.
std::string VertexSource(bool block) {
  std::string s = kVertexSource;
  const std::string marker = "// @OUTPUTS@\n";
  // The marker line, newline included, must stay in kVertexSource: if find came back with npos,
  // replace would throw std::out_of_range.
  s.replace(s.find(marker), marker.size(),
            block ? "out Varyings {" + std::string(kBlockMembers) + "};\n" : std::string(kOutputs));
  return s;
}

// Cylindrical wrapping (the WRAP0..7 states): each triangle's coordinates
// on a wrapped axis take the shorter way round, each vertex moved by whole
// units to within half a unit of the first.
const char* kWrapMain = R"(uniform int uWrap[8];  // per stage: bit 0 u, 1 v, 2 w, 3 the fourth coordinate

float Toward(float v, float to) { return v + floor(to - v + 0.5); }

void main() {
  for (int i = 0; i < 3; ++i) {
    gl_Position = gl_in[i].gl_Position;
    vDiffuse = gin[i].vDiffuse;
    vSpecular = gin[i].vSpecular;
    vFog = gin[i].vFog;
    vDiffuseFlat = gin[i].vDiffuseFlat;
    vSpecularFlat = gin[i].vSpecularFlat;
    vFogDepth = gin[i].vFogDepth;
    for (int s = 0; s < 8; ++s) {
      vec4 t = gin[i].vTex[s];
      vec4 first = gin[0].vTex[s];
      int w = uWrap[s];
      if ((w & 1) != 0) t.x = Toward(t.x, first.x);
      if ((w & 2) != 0) t.y = Toward(t.y, first.y);
      if ((w & 4) != 0) t.z = Toward(t.z, first.z);
      if ((w & 8) != 0) t.w = Toward(t.w, first.w);
      vTex[s] = t;
    }
    EmitVertex();
  }
  EndPrimitive();
}
)";

// The inputs come in as the block instance `gin` while the outputs are the loose kOutputs, so the
// pixel program reads the same names with or without this stage. In kWrapMain, Toward(0.1, 0.9)
// adds floor(0.9 - 0.1 + 0.5) = 1 and gives 1.1, so the triangle spans 0.2 across the seam instead
// of 0.8 back over the texture.
std::string WrapSource() {
  return "#version 330 core\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\nin Varyings {" +
         std::string(kBlockMembers) + "} gin[];\n" + kOutputs + kWrapMain;
}

// The states a specialised pixel half is written for (see PixelVariant),
// kept once each; a variant names one by its index.
enum Described { kDescStages, kDescSpecular, kDescAlphaTest, kDescAlphaFunc, kDescFog, kDescTableFog, kDescFlat,
                 // Not a field but the number of them, 7, and so the offset of the first stage's
                 // record.
                 kDescHeader };
// Offsets within one stage's record. Colour and alpha take four ints each (operation, arguments 1,
// 2 and 0), which makes 12 per stage. The alpha operation of stage 1 is therefore at 7 + 12 + 6 =
// 25, and a description of two stages holds 31 ints.
enum DescribedStage { kStageKind, kStageSrgb, kStageColor, kStageAlpha = kStageColor + 4, kStageResult = kStageAlpha + 4,
                      kStageProjected, kStageFields };
// Marks a key that is an index into `descriptions`. A key packed from the stages alone uses bits 0
// to 27 (a count, then three bits for each of eight stages), so bit 30 is free to tell the two
// apart.
constexpr uint32_t kDescribedBit = 0x40000000u;
// Bounds the table, whose entries are never removed.
constexpr size_t kMaxDescriptions = 4096;
// Guards both containers below, which change together.
std::mutex descriptionsMutex;
std::map<std::vector<int>, uint32_t> descriptionIndex;
// An entry's position is its index in the keys handed out. Entries are only appended, so earlier
// keys keep their meaning.
std::vector<std::vector<int>> descriptions;

// An operation the stage code tells apart, or 0 for any other (which, as
// every unknown value, passes argument 1 on).
int KnownOperation(uint32_t op) { return op <= 26 ? int(op) : 0; }
// An argument as the stage code reads it: the register and both modifiers.
int KnownArgument(uint32_t a) { return int(std::min(a & 15u, 6u) | (a & 0x30u)); }

std::string Literal(const std::vector<int>& d, size_t at, int count) {
  std::string s = count == 1 ? "(" : "ivec4(";
  for (int i = 0; i < count; ++i) s += (i ? ", " : "") + std::to_string(d[at + size_t(i)]);
  return s + ")";
}

// Replaces every `name` in `text` with `value`.
void Substitute(std::string& text, const std::string& name, const std::string& value) {
  // The search resumes behind the inserted value, so a value that contained the name could not
  // loop for ever. Matching is plain text with no regard for word ends, and a declaration would be
  // replaced like any other use, so callers pass just the part of the program they mean to change.
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
}

// The pixel program: stage code is written out once per stage, since
// samplers cannot be picked by a variable index. A described variant also
// writes each stage's operations, arguments and result register, the
// specular add, alpha test, fog and shading modes as constants, so the
// compiler keeps only the code those states run.
std::string PixelSource(bool fixedVertex, uint32_t variant) {
  // kAnyStages is tested before the described bit and gives the general program: all eight stages,
  // with texture kinds and operations read from uniforms.
  const bool any = variant == GfxGLFixedFunction::kAnyStages;
  std::vector<int> described;
  if (!any && (variant & kDescribedBit) != 0) {
    // The description is copied out under the lock, because another thread adding one may
    // reallocate the vector.
    std::lock_guard<std::mutex> guard(descriptionsMutex);
    const uint32_t index = variant & ~kDescribedBit;
    // An index without an entry yields empty source instead of a read past the end.
    if (index >= descriptions.size()) return std::string();
    described = descriptions[index];
  }
  // A stored description has at least its seven header ints, so an empty vector can only mean that
  // none was looked up.
  const bool fixed = !described.empty();
  const int stages = any ? 8 : fixed ? described[kDescStages] : int(variant & 15);
  // A vertex program of our own writes only the shared in-between values.
  std::string s = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTex[8];
in float vFog;
)";
  // A pixel input that the stage before does not write fails to link, so with a vertex shader from
  // outside the three extra names become macros. Flat colours then equal the interpolated ones,
  // and a depth of 0 makes exponential table fog come out as exp(0) = 1, no fog.
  s += fixedVertex ? "flat in vec4 vDiffuseFlat;\nflat in vec4 vSpecularFlat;\nin float vFogDepth;\n"
                   : "#define vDiffuseFlat vDiffuse\n#define vSpecularFlat vSpecular\n#define vFogDepth 0.0\n";
  // Arg copies alpha to all channels before it complements, so an argument with 0x30 set reads as
  // 1 - alpha. Op hands argument 1 on for numbers it does not list, and KnownOperation and the
  // premodulating operation 17 both lean on that.
  s += R"(
uniform sampler2D uSampler0, uSampler1, uSampler2, uSampler3, uSampler4, uSampler5, uSampler6, uSampler7;
uniform samplerCube uCube0, uCube1, uCube2, uCube3, uCube4, uCube5, uCube6, uCube7;
uniform int uTextured[8];  // 0 none, 1 a 2D texture on unit s, 2 a cube map on unit 8 + s
uniform ivec4 uColor[8];  // operation, argument 1, argument 2, argument 0
uniform ivec4 uAlpha[8];
uniform int uResult[8];   // 1 current, 5 temporary
uniform vec4 uConstant[8];
uniform mat2 uBumpMatrix[8];  // the bump stage's matrix, applied to (du, dv)
uniform vec2 uBumpLuminance[8];  // scale, offset
uniform int uProjected[8];
uniform int uSrgb[8];
uniform int uFlat;
uniform int uTableFog;          // 0 vertex fog (vFog), else per pixel: 1 exp, 2 exp2, 3 linear
uniform vec3 uFogParams;        // start, end, density
uniform vec4 uFactor;
uniform int uSpecularOn;
uniform int uAlphaTest;
uniform int uAlphaFunc;
uniform float uAlphaRef;
uniform int uFogOn;
uniform vec4 uFogColor;
out vec4 outColor;

vec4 Arg(int a, vec4 diffuse, vec4 specular, vec4 current, vec4 tex, vec4 temp, vec4 k) {
  int which = a & 15;
  vec4 v = which == 0 ? diffuse : which == 1 ? current : which == 2 ? tex : which == 3 ? uFactor
         : which == 4 ? specular : which == 5 ? temp : k;
  if ((a & 0x20) != 0) v = vec4(v.a);
  if ((a & 0x10) != 0) v = vec4(1.0) - v;
  return v;
}

vec4 Op(int op, vec4 a1, vec4 a2, vec4 a0, vec4 diffuse, vec4 current, vec4 tex) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return a1 * a2 * 2.0;
  if (op == 6) return a1 * a2 * 4.0;
  if (op == 7) return a1 + a2;
  if (op == 8) return a1 + a2 - 0.5;
  if (op == 9) return (a1 + a2 - 0.5) * 2.0;
  if (op == 10) return a1 - a2;
  if (op == 11) return a1 + a2 - a1 * a2;
  if (op == 12) return mix(a2, a1, diffuse.a);
  if (op == 13) return mix(a2, a1, tex.a);
  if (op == 14) return mix(a2, a1, uFactor.a);
  if (op == 15) return a1 + a2 * (1.0 - tex.a);
  if (op == 16) return mix(a2, a1, current.a);
  if (op == 18) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
  if (op == 19) return vec4(a1.rgb * a2.rgb + a1.a, a1.a);
  if (op == 20) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
  if (op == 21) return vec4((vec3(1.0) - a1.rgb) * a2.rgb + a1.a, a1.a);
  if (op == 24) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
  if (op == 25) return a0 + a1 * a2;
  if (op == 26) return mix(a2, a1, a0);
  return a1;
}

vec3 FromSrgb(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

void main() {
  vec4 diffuse = uFlat != 0 ? vDiffuseFlat : vDiffuse;
  vec4 specular = uFlat != 0 ? vSpecularFlat : vSpecular;
  vec4 current = diffuse;
  vec4 temp = vec4(0.0);
  vec4 tex;
  vec4 c;
  bool done = false;
  // What an earlier stage hands the next one: the perturbation (du, dv) and
  // luminance of a bump stage, the factor of a premodulating stage.
  vec2 bump = vec2(0.0);
  float luminance = 1.0;
  vec4 premodulate = vec4(1.0);
)";
  // Writes one block per stage into main. The blocks talk through the locals declared above:
  // current, temp, bump, luminance, premodulate and done.
  for (int i = 0; i < stages; ++i) {
    std::string n = std::to_string(i);
    const size_t at = kDescHeader + size_t(i) * kStageFields;
    // Unpacks what PixelVariant packed: two bits of texture kind at 4 + 3i and the sRGB bit at 6 +
    // 3i.
    const uint32_t kind = fixed ? uint32_t(described[at + kStageKind]) : (variant >> (4 + 3 * i)) & 3;
    const uint32_t srgb = fixed ? uint32_t(described[at + kStageSrgb]) : (variant >> (6 + 3 * i)) & 1;
    // Remembers where this stage's text begins, so the constants can later be put into it without
    // touching the uniform declarations before it.
    const size_t stageStart = s.size();
    s += "  if (!done) {\n";
    // Operation 1 ends the chain: `done` stays set, so this stage and the ones after it leave the
    // colours alone.
    s += "    if (uColor[" + n + "].x == 1) done = true;\n";
    s += "    else {\n";
    s += "      vec4 coord = vTex[" + n + "];\n";
    // The vertex program has already moved the divisor into w, whichever component it came from. A
    // divisor of zero leaves the coordinates undivided.
    s += "      if (uProjected[" + n + "] != 0 && coord.w != 0.0) coord.xyz /= coord.w;\n";
    // Added after the divide, so the perturbation is not scaled by the projection. It is zero
    // unless the stage before was a bump stage.
    s += "      coord.xy += bump;\n";
    // The general program names both samplers of a stage and lets uTextured choose between them at
    // run time.
    if (any) {
      s += "      tex = uTextured[" + n + "] == 1 ? texture(uSampler" + n + ", coord.xy)\n";
      s += "          : uTextured[" + n + "] == 2 ? texture(uCube" + n + ", coord.xyz) : vec4(1.0);\n";
      s += "      if (uSrgb[" + n + "] != 0) tex.rgb = FromSrgb(tex.rgb);\n";
    } else {
      // Here just the sampler for the known kind is named. A stage without a texture reads opaque
      // white, so multiplying by the texture changes nothing.
      s += kind == 1 ? "      tex = texture(uSampler" + n + ", coord.xy);\n"
           : kind == 2 ? "      tex = texture(uCube" + n + ", coord.xyz);\n"
                       : std::string("      tex = vec4(1.0);\n");
      // The decoding touches rgb alone; alpha is stored linearly.
      if (srgb) s += "      tex.rgb = FromSrgb(tex.rgb);\n";
    }
    // Signed texels stay signed: only the luminance and premodulation scale them.
    s += "      tex = vec4(tex.rgb * luminance, tex.a) * premodulate;\n";
    // Cleared after this stage has used them and before its own operation may set them again, so
    // they reach the next stage and no further.
    s += "      bump = vec2(0.0);\n      luminance = 1.0;\n      premodulate = vec4(1.0);\n";
    // The order in both vectors is operation, argument 1, argument 2, argument 0, as Apply and
    // PixelVariant fill them.
    s += "      ivec4 co = uColor[" + n + "], al = uAlpha[" + n + "];\n";
    s += "      if (co.x == 22 || co.x == 23) {\n";
    // A bump stage perturbs the next stage's coordinates and leaves the
    // current colour as it was.
    s += "        bump = uBumpMatrix[" + n + "] * tex.xy;\n";
    // Operation 23 also takes a luminance from the blue channel: blue 0.5 with scale 1 and offset
    // 0.25 gives 0.75, which darkens the next stage's texel. Operation 22 leaves it at 1.
    s += "        if (co.x == 23) luminance = clamp(tex.b * uBumpLuminance[" + n + "].x + uBumpLuminance[" + n +
         "].y, 0.0, 1.0);\n";
    s += "      } else {\n";
    s += "        vec4 k = uConstant[" + n + "];\n";
    s += "        vec4 rgb = Op(co.x, Arg(co.y, diffuse, specular, current, tex, temp, k), Arg(co.z, diffuse, "
         "specular, current, tex, temp, k), Arg(co.w, diffuse, specular, current, tex, temp, k), diffuse, current, "
         "tex);\n";
    // A disabled alpha operation keeps the current alpha, while the colour operation still runs.
    s += "        vec4 a = al.x == 1 ? current : Op(al.x, Arg(al.y, diffuse, specular, current, tex, temp, k), "
         "Arg(al.z, diffuse, specular, current, tex, temp, k), Arg(al.w, diffuse, specular, current, tex, temp, k), "
         "diffuse, current, tex);\n";
    // A dot product as colour operation fills alpha too.
    s += "        c = clamp(vec4(rgb.rgb, co.x == 24 ? rgb.a : a.a), 0.0, 1.0);\n";
    // Operation 17 returns its argument 1 as the stage's result and also keeps it as a factor for
    // the next stage's texel. Colour and alpha do this independently.
    s += "        if (co.x == 17) premodulate.rgb = c.rgb;\n";
    s += "        if (al.x == 17) premodulate.a = c.a;\n";
    // Writing to temp leaves `current` as it was, so the next stage still sees the colour from
    // before this one.
    s += "        if (uResult[" + n + "] == 5) temp = c; else current = c;\n";
    s += "      }\n";
    s += "    }\n  }\n";
    // Cuts the stage's text off the end, replaces its uniforms by literals and puts it back. The
    // index is part of each name, so "uColor[0]" is matched but the declaration "uColor[8]" in the
    // head is not reached.
    if (fixed) {
      std::string stage = s.substr(stageStart);
      s.resize(stageStart);
      Substitute(stage, "uColor[" + n + "]", Literal(described, at + kStageColor, 4));
      Substitute(stage, "uAlpha[" + n + "]", Literal(described, at + kStageAlpha, 4));
      Substitute(stage, "uResult[" + n + "]", Literal(described, at + kStageResult, 1));
      Substitute(stage, "uProjected[" + n + "]", Literal(described, at + kStageProjected, 1));
      s += stage;
    }
  }
  // Like stageStart: the tail's substitutions must not reach the declarations, where "uniform int
  // uFogOn" would turn into invalid code.
  const size_t tailStart = s.size();
  // Alpha is compared in whole steps of 0..255: 0.5 becomes floor(127.5 + 0.5) = 128 and passes
  // function 7 against a reference of 128. Functions outside 1 to 7 let the pixel through. Fog
  // comes last, so the added specular is fogged too; a factor of 1 keeps the colour and 0 gives
  // pure fog colour.
  s += R"(
  vec4 color = current;
  if (uSpecularOn != 0) color.rgb = clamp(color.rgb + specular.rgb, 0.0, 1.0);
  if (uAlphaTest != 0) {
    float a = floor(color.a * 255.0 + 0.5);
    bool pass = uAlphaFunc == 1 ? false : uAlphaFunc == 2 ? a < uAlphaRef : uAlphaFunc == 3 ? a == uAlphaRef
              : uAlphaFunc == 4 ? a <= uAlphaRef : uAlphaFunc == 5 ? a > uAlphaRef
              : uAlphaFunc == 6 ? a != uAlphaRef : uAlphaFunc == 7 ? a >= uAlphaRef : true;
    if (!pass) discard;
  }
  if (uFogOn != 0) {
    float f = vFog;
    float d = vFogDepth;
    if (uTableFog == 3) f = uFogParams.y != uFogParams.x ? (uFogParams.y - d) / (uFogParams.y - uFogParams.x) : 1.0;
    else if (uTableFog == 1) f = exp(-uFogParams.z * d);
    else if (uTableFog == 2) f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
    color.rgb = mix(uFogColor.rgb, color.rgb, clamp(f, 0.0, 1.0));
  }
  outColor = color;
}
)";
  if (fixed) {
    std::string tail = s.substr(tailStart);
    s.resize(tailStart);
    // These settings choose code and become literals. uAlphaRef, uFogParams and uFogColor are mere
    // values and stay uniforms, so changing them needs no new program.
    Substitute(tail, "uSpecularOn", Literal(described, kDescSpecular, 1));
    Substitute(tail, "uAlphaTest", Literal(described, kDescAlphaTest, 1));
    Substitute(tail, "uAlphaFunc", Literal(described, kDescAlphaFunc, 1));
    Substitute(tail, "uFogOn", Literal(described, kDescFog, 1));
    Substitute(tail, "uTableFog", Literal(described, kDescTableFog, 1));
    s += tail;
    // uFlat is read at the top of main, ahead of the stages, so the whole text is searched.
    // Including "!= 0" in the pattern keeps the declaration out of it.
    Substitute(s, "uFlat != 0", Literal(described, kDescFlat, 1) + " != 0");
  }
  return s;
}

// The order has to match the header's location indices: Make stores the location of name i in
// loc_[i], and Apply reads it back as loc_[kAlpha] and so on. A new uniform goes in at the same
// place in both.
const char* const kUniformNames[] = {"uAlpha", "uAlphaFunc", "uAlphaRef", "uAlphaTest", "uAmbient", "uColor", "uColorVertex", "uConstant", "uFactor", "uFogColor", "uFogDensity", "uFogEnd", "uFogMode", "uFogOn", "uFogStart", "uHasColor", "uLightAmbient", "uLightAtten", "uLightDiffuse", "uLightDir", "uLightPos", "uLightSpecular", "uLightSpot", "uLightType", "uLighting", "uMatAmbient", "uMatDiffuse", "uMatEmissive", "uMatSpecular", "uNormalize", "uPower", "uPretransformed", "uProjection", "uRangeFog", "uResult", "uSources", "uSpecularOn", "uTexDim", "uTexGen", "uTexIndex", "uTexMatrix", "uTexTransform", "uTextured", "uViewport", "uWorldView", "uFlipY", "uNormalMatrix", "uLocalViewer", "uBumpMatrix", "uBumpLuminance", "uProjected", "uSrgb", "uFlat", "uTableFog", "uFogParams", "uWrap"};

// Returns 0 when compilation fails, with the shader object already deleted; otherwise the caller
// owns the result.
GLuint Compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// With row vectors the product applies `a` first and then `b`. `out` is written while the inputs
// are still being read, so it must not be either of them.
void Multiply(const GfxMatrix& a, const GfxMatrix& b, GfxMatrix& out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      out.m[i][j] = sum;
    }
}

// The inverse transpose of the upper 3 x 3 of a row-vector matrix, row by row
// (so GL, reading it column by column, multiplies column vectors as n x M).
void NormalMatrix(const GfxMatrix& m, float (&out)[9]) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  // Cofactors: the inverse transpose is the cofactor matrix over the determinant.
  float cof[9] = {e * i - f * h, f * g - d * i, d * h - e * g,
                  c * h - b * i, a * i - c * g, b * g - a * h,
                  b * f - c * e, c * d - a * f, a * e - b * d};
  // Expands along the first row, reusing the first three cofactors. Doubling x alone gives
  // cofactors 1, 2, 2 on the diagonal and a determinant of 2, so the result is 0.5, 1, 1.
  float det = a * cof[0] + b * cof[1] + c * cof[2];
  // A matrix that cannot be inverted gives all zeros, so its normals light as zero normals instead
  // of turning into infinities.
  float k = det != 0.0f ? 1.0f / det : 0.0f;
  for (int r = 0; r < 9; ++r) out[r] = cof[r] * k;
}

// Unpacks to red, green, blue, alpha in 0..1: 0x80FF4000 gives about (1.0, 0.251, 0.0, 0.502).
void Color(uint32_t argb, float (&out)[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

}  // namespace

// Returns 0 on failure. The shader belongs to the caller even after Make has linked it, and goes
// back through DeleteShader.
uint32_t GfxGLFixedFunction::CompileShader(bool vertex, const char* source) {
  return Compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source);
}

void GfxGLFixedFunction::DeleteShader(uint32_t shader) {
  if (shader) glDeleteShader(shader);
}

// Finds or adds the description of the states that pick pixel code and returns its key. States
// that cannot change the result are folded together first, so they do not multiply the programs.
// `textured` holds for each stage 0 for none, 1 for a 2D texture or 2 for a cube map.
uint32_t GfxGLFixedFunction::PixelVariant(const GfxStateBlock& state, const uint8_t* textured) {
  // The first stage with operation 1 ends the chain, and settings behind it do not count. Without
  // one, all eight stages run.
  uint32_t stages = 0;
  while (stages < 8 && state.stageStates[stages][1] != 1) ++stages;
  uint32_t variant = stages;
  for (uint32_t s = 0; s < stages; ++s) {
    const uint32_t kind = textured[s] <= 2 ? textured[s] : 0;
    // The sRGB state counts only where there is a texture to decode.
    const uint32_t srgb = kind != 0 && state.samplerStates[s][11] != 0;
    // Two stages, a plain 2D texture and then an sRGB cube map, pack as 2 | 1 << 4 | 6 << 7 = 786.
    variant |= (kind | srgb << 2) << (4 + 3 * s);
  }
  // The full description: what Apply would send the pixel half as uniforms
  // that pick code rather than values.
  const uint32_t* rs = state.renderStates;
  const bool alphaTest = rs[GfxRS::AlphaTestEnable] != 0, fogOn = rs[GfxRS::FogEnable] != 0;
  std::vector<int> d(kDescHeader + stages * kStageFields);
  d[kDescStages] = int(stages);
  d[kDescSpecular] = rs[GfxRS::SpecularEnable] != 0;
  d[kDescAlphaTest] = alphaTest;
  // The function is recorded only while the test is on, so changing it with the test off leads to
  // the same program. Values above 8 become 0, which passes every pixel as they would.
  d[kDescAlphaFunc] = alphaTest && rs[GfxRS::AlphaFunc] <= 8 ? int(rs[GfxRS::AlphaFunc]) : 0;
  d[kDescFog] = fogOn;
  // Treated like the alpha function: no mode while fog is off, and unknown modes count as none, as
  // in Apply.
  d[kDescTableFog] = fogOn && rs[GfxRS::FogTableMode] <= 3 ? int(rs[GfxRS::FogTableMode]) : 0;
  d[kDescFlat] = rs[GfxRS::ShadeMode] == 1;
  for (uint32_t s = 0; s < stages; ++s) {
    const uint32_t* ss = state.stageStates[s];
    int* st = &d[kDescHeader + s * kStageFields];
    st[kStageKind] = int((variant >> (4 + 3 * s)) & 3);
    st[kStageSrgb] = int((variant >> (6 + 3 * s)) & 1);
    // Operations above 26 become 0, since both just pass argument 1 on.
    st[kStageColor] = KnownOperation(ss[1]);
    st[kStageAlpha] = KnownOperation(ss[4]);
    for (int a = 0; a < 3; ++a) {
      // Stage state numbers of arguments 1, 2 and 0, for colour and then alpha. Apply fills uColor
      // and uAlpha from the same numbers in the same order, and the two have to agree or a
      // described program would differ from the general one.
      static constexpr int kArgument[2][3] = {{2, 3, 26}, {5, 6, 27}};
      // Registers above 6 read the stage constant just as 6 does, so 0x2A is recorded as 0x26.
      st[kStageColor + 1 + a] = KnownArgument(ss[kArgument[0][a]]);
      st[kStageAlpha + 1 + a] = KnownArgument(ss[kArgument[1][a]]);
    }
    st[kStageResult] = ss[28] == 5 ? 5 : 1;
    st[kStageProjected] = (ss[24] & 256) != 0;
  }
  // One lock covers both the search and the insertion, so two threads with the same new states
  // cannot add them twice.
  std::lock_guard<std::mutex> guard(descriptionsMutex);
  auto it = descriptionIndex.find(d);
  if (it != descriptionIndex.end()) return kDescribedBit | it->second;
  // Past the cap, states new to the table share the variant fixed to the
  // stages alone, whose operations follow the uniforms.
  if (descriptions.size() >= kMaxDescriptions) return variant;
  // The index is the position the next push_back fills. The vector gets its copy first, because
  // the map then takes `d` by move.
  const uint32_t index = uint32_t(descriptions.size());
  descriptions.push_back(d);
  descriptionIndex.emplace(std::move(d), index);
  return kDescribedBit | index;
}

// Builds the program once and returns true straight away if there is one, whatever the arguments;
// Release has to come first to build another. Shaders passed in as nonzero replace the generated
// ones and stay with the caller. On failure program_ remains 0, so a later call may try again.
bool GfxGLFixedFunction::Make(uint32_t vertexShader, uint32_t pixelShader, bool wrap, uint32_t pixelVariant) {
  if (program_) return true;
  // The wrapping stage reads the block that only the generated vertex program writes, so it is
  // left out with a vertex shader from outside.
  wrap = wrap && !vertexShader;
  std::string pixel = pixelShader ? std::string() : PixelSource(vertexShader == 0, pixelVariant);
  std::string vertex = VertexSource(wrap);
  GLuint vs = vertexShader ? vertexShader : Compile(GL_VERTEX_SHADER, vertex.c_str());
  GLuint fs = pixelShader ? pixelShader : Compile(GL_FRAGMENT_SHADER, pixel.c_str());
  std::string geometry = wrap ? WrapSource() : std::string();
  GLuint gs = wrap ? Compile(GL_GEOMETRY_SHADER, geometry.c_str()) : 0;
  // Frees only the shaders compiled here, never the caller's.
  auto drop = [&] {
    if (vs && !vertexShader) glDeleteShader(vs);
    if (fs && !pixelShader) glDeleteShader(fs);
    if (gs) glDeleteShader(gs);
  };
  // A geometry shader of 0 is a failure only when one was asked for.
  if (!vs || !fs || (wrap && !gs)) {
    drop();
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  if (gs) glAttachShader(program, gs);
  glLinkProgram(program);
  // A deleted shader lives on for as long as it is attached, so detaching lets drop free it at
  // once. The linked program no longer needs the shaders.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  if (gs) glDetachShader(program, gs);
  drop();
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(program);
    return false;
  }
  program_ = program;
  // A new program starts with its uniforms at zero, so the next Apply must send everything, even
  // if the states equal the last ones.
  applied_ = false;
  // glUniform calls act on the program in use, so this comes before the sampler units are set.
  glUseProgram(program_);
  // Names that the program lacks or does not use get location -1, and GL ignores values sent
  // there. That lets Apply send the same list to every variant.
  for (int i = 0; i < kUniformCount; ++i) loc_[i] = glGetUniformLocation(program_, kUniformNames[i]);
  for (int i = 0; i < 8; ++i) {
    std::string name = "uSampler" + std::to_string(i);
    // 2D samplers take units 0 to 7 and cube samplers 8 to 15. GL refuses to draw when samplers of
    // different types share a unit, which they would do if all were left at 0.
    glUniform1i(glGetUniformLocation(program_, name.c_str()), i);
    name = "uCube" + std::to_string(i);
    glUniform1i(glGetUniformLocation(program_, name.c_str()), 8 + i);
  }
  // Arrays that shaders from outside may declare. The generated sources have neither name, so for
  // them these stay -1.
  vertexConstants_ = glGetUniformLocation(program_, "vc");
  pixelConstants_ = glGetUniformLocation(program_, "pc");
  return true;
}

// Counts are in vectors of four floats. The program has to be in use already, as Make and Apply
// leave it; this does not bind it.
void GfxGLFixedFunction::ApplyConstants(const float* vertex, uint32_t vertexCount, const float* pixel,
                                        uint32_t pixelCount) {
  if (vertexConstants_ >= 0) glUniform4fv(vertexConstants_, GLsizei(vertexCount), vertex);
  if (pixelConstants_ >= 0) glUniform4fv(pixelConstants_, GLsizei(pixelCount), pixel);
}

// Afterwards Make can build a new program. The stored locations belong to the deleted one until
// then.
void GfxGLFixedFunction::Release() {
  if (program_) glDeleteProgram(program_);
  program_ = 0;
  applied_ = false;
}

// Binds the program and sends the states. `lights`, `lightOn` and `textured` must have eight
// entries each, since all are read whichever stages or lights are in use.
void GfxGLFixedFunction::Apply(const GfxStateBlock& st, const GfxMaterial& material, const GfxLight* lights,
                               const bool* lightOn, const Inputs& in, const uint8_t* textured) {
  const Inputs& inputs = in;
  glUseProgram(program_);
  const uint32_t* rs = st.renderStates;
  GfxMatrix wv, proj = st.projection;
  Multiply(st.world, st.view, wv);
  // Matrices are stored for row vectors, row by row. GL reads the same floats column by column,
  // which transposes them, so the shader's matrix * vector equals vector * matrix here. The
  // projection and texture matrices rely on this too.
  glUniformMatrix4fv(loc_[kWorldView], 1, GL_FALSE, &wv.m[0][0]);
  float normal[9];
  NormalMatrix(wv, normal);
  glUniformMatrix3fv(loc_[kNormalMatrix], 1, GL_FALSE, normal);
  // Everything but the world matrix as last applied: nothing more to send.
  GfxStateBlock compared = st;
  // Takes over the old world matrix so that it cannot make the comparison fail. Its effect has
  // already been sent in the two matrices above, which is what keeps drawing many objects under
  // the same states cheap.
  compared.world = lastState_.world;
  // applied_ is tested first, since the stored copies mean nothing for a new program. The
  // comparison is by bytes, so a difference that does not matter costs no more than sending again.
  if (applied_ && std::memcmp(&compared, &lastState_, sizeof compared) == 0 &&
      std::memcmp(&material, &lastMaterial_, sizeof material) == 0 &&
      std::memcmp(lights, lastLights_, sizeof lastLights_) == 0 &&
      std::memcmp(lightOn, lastLightOn_, sizeof lastLightOn_) == 0 &&
      std::memcmp(&inputs, &lastInputs_, sizeof inputs) == 0 && std::memcmp(textured, lastTextured_, 8) == 0) {
    lastState_.world = st.world;
    return;
  }
  applied_ = true;
  lastState_ = st;
  lastMaterial_ = material;
  std::memcpy(lastLights_, lights, sizeof lastLights_);
  std::memcpy(lastLightOn_, lightOn, sizeof lastLightOn_);
  lastInputs_ = inputs;
  std::memcpy(lastTextured_, textured, 8);
  glUniformMatrix4fv(loc_[kProjection], 1, GL_FALSE, &proj.m[0][0]);
  glUniform1i(loc_[kPretransformed], in.pretransformed ? 1 : 0);
  glUniform1i(loc_[kFlipY], in.flipY ? 1 : 0);
  const GfxViewport& v = st.viewport;
  // An empty viewport counts as one pixel wide or high, since the vertex program divides by both.
  glUniform4f(loc_[kViewport], float(v.x), float(v.y), float(v.width ? v.width : 1),
              float(v.height ? v.height : 1));
  glUniform1i(loc_[kLighting], rs[GfxRS::Lighting] != 0);
  glUniform1i(loc_[kLocalViewer], rs[GfxRS::LocalViewer] != 0);
  glUniform1i(loc_[kFlat], rs[GfxRS::ShadeMode] == 1);
  glUniform1i(loc_[kNormalize], rs[GfxRS::NormalizeNormals] != 0);
  glUniform1i(loc_[kSpecularOn], rs[GfxRS::SpecularEnable] != 0);
  glUniform1i(loc_[kColorVertex], rs[GfxRS::ColorVertex] != 0);
  glUniform2i(loc_[kHasColor], in.diffuse, in.specular);
  // 1 and 2 pick a vertex colour; any other value, or a colour the vertices lack, falls back to
  // the material.
  glUniform4i(loc_[kSources], GLint(rs[GfxRS::DiffuseMaterialSource]), GLint(rs[GfxRS::SpecularMaterialSource]),
              GLint(rs[GfxRS::AmbientMaterialSource]), GLint(rs[GfxRS::EmissiveMaterialSource]));
  glUniform4fv(loc_[kMatDiffuse], 1, material.diffuse);
  glUniform4fv(loc_[kMatAmbient], 1, material.ambient);
  glUniform4fv(loc_[kMatSpecular], 1, material.specular);
  glUniform4fv(loc_[kMatEmissive], 1, material.emissive);
  glUniform1f(loc_[kPower], material.power);
  float ambient[4];
  Color(rs[GfxRS::Ambient], ambient);
  glUniform4fv(loc_[kAmbient], 1, ambient);

  GLint types[8];
  float pos[8][3], dir[8][3], dif[8][4], spe[8][4], amb[8][4], att[8][4], spot[8][3];
  for (int i = 0; i < 8; ++i) {
    const GfxLight& l = lights[i];
    // A light switched off gets type 0, which the shader skips; its other values are sent but not
    // read.
    types[i] = lightOn[i] ? GLint(l.type) : 0;
    // Positions and directions into camera space.
    for (int c = 0; c < 3; ++c) {
      // Positions take the view's translation row and directions do not. With a view that only
      // moves by (0, 0, 5), the position (1, 0, 0) becomes (1, 0, 5), while a direction (1, 0, 0)
      // stays as it is.
      pos[i][c] = l.position[0] * st.view.m[0][c] + l.position[1] * st.view.m[1][c] +
                  l.position[2] * st.view.m[2][c] + st.view.m[3][c];
      dir[i][c] = l.direction[0] * st.view.m[0][c] + l.direction[1] * st.view.m[1][c] +
                  l.direction[2] * st.view.m[2][c];
    }
    for (int c = 0; c < 4; ++c) {
      dif[i][c] = l.diffuse[c];
      spe[i][c] = l.specular[c];
      amb[i][c] = l.ambient[c];
    }
    att[i][0] = l.attenuation0;
    att[i][1] = l.attenuation1;
    att[i][2] = l.attenuation2;
    // Range travels as the fourth attenuation component, and vertices farther away than that skip
    // the light.
    att[i][3] = l.range;
    // The shader compares cosines, so the full cone angles are halved here. A theta of 60 degrees
    // gives 0.866 and a phi of 90 gives 0.707: full light at or above the first, none at or below
    // the second, and a falloff curve between.
    spot[i][0] = std::cos(l.theta * 0.5f);
    spot[i][1] = std::cos(l.phi * 0.5f);
    spot[i][2] = l.falloff;
  }
  glUniform1iv(loc_[kLightType], 8, types);
  glUniform3fv(loc_[kLightPos], 8, &pos[0][0]);
  glUniform3fv(loc_[kLightDir], 8, &dir[0][0]);
  glUniform4fv(loc_[kLightDiffuse], 8, &dif[0][0]);
  glUniform4fv(loc_[kLightSpecular], 8, &spe[0][0]);
  glUniform4fv(loc_[kLightAmbient], 8, &amb[0][0]);
  glUniform4fv(loc_[kLightAtten], 8, &att[0][0]);
  glUniform3fv(loc_[kLightSpot], 8, &spot[0][0]);

  // Table (per-pixel) fog wins over vertex fog. Pre-transformed vertices
  // have vertex fog from their specular alpha whatever the vertex mode, and
  // so has every vertex when neither mode is set.
  uint32_t tableMode = rs[GfxRS::FogTableMode] <= 3 ? rs[GfxRS::FogTableMode] : 0;
  uint32_t vertexMode = rs[GfxRS::FogVertexMode] <= 3 ? rs[GfxRS::FogVertexMode] : 0;
  bool fogOn = rs[GfxRS::FogEnable] != 0;
  // With table fog on, the vertex program gets mode 0, and the vFog it then writes is replaced by
  // the pixel program's own factor.
  glUniform1i(loc_[kFogMode], fogOn && !tableMode ? GLint(vertexMode) : 0);
  glUniform1i(loc_[kTableFog], fogOn ? GLint(tableMode) : 0);
  glUniform3f(loc_[kFogParams], GfxBitsFloat(rs[GfxRS::FogStart]), GfxBitsFloat(rs[GfxRS::FogEnd]),
              GfxBitsFloat(rs[GfxRS::FogDensity]));
  glUniform1i(loc_[kFogOn], fogOn ? 1 : 0);
  glUniform1i(loc_[kRangeFog], rs[GfxRS::RangeFogEnable] != 0);
  // The same three values as in uFogParams: the vertex program reads these and the pixel program
  // reads those.
  glUniform1f(loc_[kFogStart], GfxBitsFloat(rs[GfxRS::FogStart]));
  glUniform1f(loc_[kFogEnd], GfxBitsFloat(rs[GfxRS::FogEnd]));
  glUniform1f(loc_[kFogDensity], GfxBitsFloat(rs[GfxRS::FogDensity]));
  float fogColor[4];
  Color(rs[GfxRS::FogColor], fogColor);
  glUniform4fv(loc_[kFogColor], 1, fogColor);

  GLint index[8], gen[8], dim[8], transform[8], colorOps[8][4], alphaOps[8][4], result[8], tex[8], projected[8],
      srgb[8];
  float constants[8][4], matrices[8][16], bump[8][4], luminance[8][2];
  for (int s = 0; s < 8; ++s) {
    const uint32_t* ss = st.stageStates[s];
    // The low half is the coordinate set and the high half the way coordinates are generated:
    // 0x20001 means set 1 and generation 2, the camera position. A generation above 4 counts as
    // none.
    index[s] = GLint(ss[11] & 0xFFFF);
    uint32_t g = ss[11] >> 16;
    gen[s] = g <= 4 ? GLint(g) : 0;
    dim[s] = in.texDims[s];
    // The vertex program splits this itself: the low eight bits are the component count, and 256
    // asks for projection.
    transform[s] = GLint(ss[24]);
    // Sent unfolded, unlike in PixelVariant, because the shader's own fall-through gives unknown
    // values the same result.
    colorOps[s][0] = GLint(ss[1]);
    colorOps[s][1] = GLint(ss[2]);
    colorOps[s][2] = GLint(ss[3]);
    colorOps[s][3] = GLint(ss[26]);
    alphaOps[s][0] = GLint(ss[4]);
    alphaOps[s][1] = GLint(ss[5]);
    alphaOps[s][2] = GLint(ss[6]);
    alphaOps[s][3] = GLint(ss[27]);
    result[s] = GLint(ss[28] == 5 ? 5 : 1);
    tex[s] = GLint(textured[s]);
    projected[s] = (ss[24] & 256) != 0;
    srgb[s] = st.samplerStates[s][11] != 0;
    // du' = du m00 + dv m10, dv' = du m01 + dv m11: as GL's mat2, given
    // column by column, columns (m00, m01) and (m10, m11).
    bump[s][0] = GfxBitsFloat(ss[7]);
    bump[s][1] = GfxBitsFloat(ss[8]);
    bump[s][2] = GfxBitsFloat(ss[9]);
    bump[s][3] = GfxBitsFloat(ss[10]);
    luminance[s][0] = GfxBitsFloat(ss[22]);
    luminance[s][1] = GfxBitsFloat(ss[23]);
    Color(ss[32], constants[s]);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) matrices[s][r * 4 + c] = st.texture[s].m[r][c];
  }
  glUniform1iv(loc_[kTexIndex], 8, index);
  GLint wrap[8];
  // The wrap state belongs to the coordinate set, not the stage: stage 2 reading set 0 follows
  // Wrap0. Generated coordinates and sets past 7 are not wrapped, and the test on index also keeps
  // the lookup within the eight wrap states.
  for (int s = 0; s < 8; ++s) wrap[s] = gen[s] == 0 && index[s] < 8 ? GLint(rs[GfxRS::Wrap0 + index[s]] & 15) : 0;
  glUniform1iv(loc_[kWrap], 8, wrap);
  glUniform1iv(loc_[kTexGen], 8, gen);
  glUniform1iv(loc_[kTexDim], 8, dim);
  glUniform1iv(loc_[kTexTransform], 8, transform);
  glUniformMatrix4fv(loc_[kTexMatrix], 8, GL_FALSE, &matrices[0][0]);
  // In a described variant the colour, alpha, result and projection settings are already literals,
  // so these uniforms go unused there; the general and stage-only programs still depend on them.
  glUniform4iv(loc_[kColor], 8, &colorOps[0][0]);
  glUniform4iv(loc_[kAlpha], 8, &alphaOps[0][0]);
  glUniform1iv(loc_[kResult], 8, result);
  glUniform1iv(loc_[kTextured], 8, tex);
  glUniform4fv(loc_[kConstant], 8, &constants[0][0]);
  glUniformMatrix2fv(loc_[kBumpMatrix], 8, GL_FALSE, &bump[0][0]);
  glUniform2fv(loc_[kBumpLuminance], 8, &luminance[0][0]);
  glUniform1iv(loc_[kProjected], 8, projected);
  glUniform1iv(loc_[kSrgb], 8, srgb);
  float factor[4];
  Color(rs[GfxRS::TextureFactor], factor);
  glUniform4fv(loc_[kFactor], 1, factor);
  glUniform1i(loc_[kAlphaTest], rs[GfxRS::AlphaTestEnable] != 0);
  glUniform1i(loc_[kAlphaFunc], GLint(rs[GfxRS::AlphaFunc]));
  // Kept in 0..255 rather than scaled to 0..1, because the pixel program scales alpha up to meet
  // it.
  glUniform1f(loc_[kAlphaRef], float(rs[GfxRS::AlphaRef] & 0xFF));
}

}  // namespace platform
