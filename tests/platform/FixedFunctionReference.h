#pragma once
// A small CPU model of the fixed-function rules as the Direct3D 9
// documentation states them (texture-stage operations and arguments, alpha
// test, fog factors, per-vertex lighting), to check the GL device against.
// It is written straight from the formulas, with no shortcuts shared with
// the device's programs.
#include <cstdint>

#include "platform/GfxTypes.h"

namespace reference {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba FromArgb(uint32_t argb);
uint32_t ToArgb(Rgba c);  // clamped and rounded to bytes

// What a stage's arguments can select.
struct StageInputs {
  Rgba diffuse, specular, current, texture, temp, factor, constant;
};
// An argument: selector (0 diffuse, 1 current, 2 texture, 3 factor, 4
// specular, 5 temp, 6 constant) with the complement (0x10) and
// alpha-replicate (0x20) modifiers.
Rgba Argument(uint32_t arg, const StageInputs& in);
// The result of a colour or alpha operation on all four channels (the
// caller takes RGB from the colour operation and A from the alpha one).
Rgba Operation(uint32_t op, Rgba arg1, Rgba arg2, Rgba arg0, const StageInputs& in);

// One stage as set: operations, arguments and result register.
struct Stage {
  uint32_t colorOp = 1, colorArg1 = 2, colorArg2 = 1, colorArg0 = 1;
  uint32_t alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1, alphaArg0 = 1;
  uint32_t result = 1;  // 1 current, 5 temp
  uint32_t constant = 0;
};
// Runs stages until the first disabled one; textures[s] is what stage s samples.
Rgba RunStages(const Stage* stages, int count, const Rgba* textures, Rgba diffuse, Rgba specular, Rgba factor);

// Alpha test: the pixel's 8-bit alpha against the 8-bit reference.
bool AlphaTest(uint32_t func, uint32_t alpha, uint32_t ref);

// Fog factor f (1 no fog, 0 all fog) for mode 1 exp, 2 exp2, 3 linear.
float FogFactor(uint32_t mode, float distance, float start, float end, float density);

// Per-vertex lighting in camera space: the lit diffuse (RGB from ambient,
// emissive and the lights, alpha from the material diffuse) and specular.
struct LitVertex {
  Rgba diffuse, specular;
};
LitVertex Light(const platform::GfxMaterial& material, Rgba globalAmbient, const platform::GfxLight* lights,
                int lightCount, const float (&position)[3], const float (&normal)[3], bool localViewer);

}  // namespace reference
