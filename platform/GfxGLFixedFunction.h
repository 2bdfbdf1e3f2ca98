#pragma once
// The fixed-function pipeline of the device as one GL program, its source
// generated here: transforms (or pre-transformed positions), up to eight
// directional, point and spot lights with material colour sources, local or
// distant viewer and normals by the inverse transpose, Gouraud or flat
// shading, texture-coordinate indices, generation (sphere maps included),
// transforms and per-pixel projection, eight texture stages with their colour
// and alpha operations and arguments (temporary register, texture factor,
// constants, bump and premodulating stages, sRGB reads), specular add, alpha
// test and vertex or per-pixel fog. The states reach the program as uniforms,
// so one program serves every state; the cylindrical wrapping states need a
// geometry stage, so a second program carries it.
// A software rasterizer runs every branch of such a program for every pixel
// (both sides of a branch on a uniform, all eight stages, a 2D and a cube
// fetch each), so the pixel half is also made in variants fixed to the stages
// in use, what each samples, and the states that pick code (operations,
// arguments, result register, specular add, alpha test, fog and shading
// modes): see PixelVariant.
#include <cstdint>

#include "platform/GfxStateBlock.h"
#include "platform/GfxTypes.h"

namespace platform {

class GfxGLFixedFunction {
 public:
  // What the vertices being drawn carry.
  struct Inputs {
    bool pretransformed = false, diffuse = false, specular = false, normal = false;
    bool flipY = false;  // drawing into a texture
    int texDims[8] = {};  // floats per texture-coordinate set, 0 when absent
  };

  // Compiles and links the program once (on the render thread). A vertex or
  // pixel shader object of our own takes the place of the generated half; it
  // speaks the same inputs and in-between values (see GfxDevice), and the
  // caller keeps it.
  // With `wrap` (generated vertex half only) a geometry stage applies the
  // cylindrical wrapping states to each triangle's coordinates.
  // `pixelVariant` (from PixelVariant) fixes the generated pixel half to those
  // stages; kAnyStages keeps every stage driven by the uniforms.
  bool Make(uint32_t vertexShader = 0, uint32_t pixelShader = 0, bool wrap = false, uint32_t pixelVariant = kAnyStages);
  static constexpr uint32_t kAnyStages = 0xFFFFFFFFu;
  // The stages a draw with these states runs (those before the first disabled
  // one), for each whether it samples a 2D texture, a cube map or none and
  // whether it reads sRGB, and the states that pick code: bit 30 and the index
  // of that description in a table kept for the process. Once the table is
  // full, a new description gets the variant of the stages and what they
  // sample alone (bits 0..27), whose operations follow the uniforms. Below
  // bit 31, so it never equals kAnyStages.
  static uint32_t PixelVariant(const GfxStateBlock& state, const uint8_t* textured);
  // A shader object compiled from GLSL source; 0 when it does not compile.
  static uint32_t CompileShader(bool vertex, const char* source);
  static void DeleteShader(uint32_t shader);
  // The shader constants ("vc" and "pc", float4 registers), when the program has them.
  void ApplyConstants(const float* vertex, uint32_t vertexCount, const float* pixel, uint32_t pixelCount);
  void Release();
  // Uses the program and sets every uniform from the states. textured[s]
  // tells whether stage s has a texture bound on unit s.
  void Apply(const GfxStateBlock& state, const GfxMaterial& material, const GfxLight* lights, const bool* lightOn,
             const Inputs& inputs, const uint8_t* textured);

  uint32_t Program() const { return program_; }

 private:
  // The program's uniforms, looked up once when it is made.
  enum Uniform { kAlpha, kAlphaFunc, kAlphaRef, kAlphaTest, kAmbient, kColor, kColorVertex, kConstant, kFactor, kFogColor, kFogDensity, kFogEnd, kFogMode, kFogOn, kFogStart, kHasColor, kLightAmbient, kLightAtten, kLightDiffuse, kLightDir, kLightPos, kLightSpecular, kLightSpot, kLightType, kLighting, kMatAmbient, kMatDiffuse, kMatEmissive, kMatSpecular, kNormalize, kPower, kPretransformed, kProjection, kRangeFog, kResult, kSources, kSpecularOn, kTexDim, kTexGen, kTexIndex, kTexMatrix, kTexTransform, kTextured, kViewport, kWorldView, kFlipY, kNormalMatrix, kLocalViewer, kBumpMatrix, kBumpLuminance, kProjected, kSrgb, kFlat, kTableFog, kFogParams, kWrap, kUniformCount };
  uint32_t program_ = 0;
  int vertexConstants_ = -1, pixelConstants_ = -1;
  int loc_[kUniformCount] = {};
  // What was last applied: a draw that changes only the world matrix sends
  // only the world-view matrix, one that changes nothing sends nothing.
  bool applied_ = false;
  GfxStateBlock lastState_;
  GfxMaterial lastMaterial_;
  GfxLight lastLights_[kGfxMaxLights];
  bool lastLightOn_[kGfxMaxLights] = {};
  Inputs lastInputs_;
  uint8_t lastTextured_[8] = {};
};

}  // namespace platform
