#pragma once
// The vertex programs: twelve slots (slot 0 is none, the fixed-function
// pipeline), each with its vertex declaration and program, made when the
// device supports the shader versions they stand for. Started by the
// rasterizer's Init and killed by its Kill.
#include <cstdint>

#include "platform/GfxTypes.h"

struct Z_Color;
struct Z_Matrix;

class Z_VertexShaderManager {
 public:
  static constexpr int kSlots = 12;
  // The slot world-object drawing uses.
  static constexpr int kObjectSlot = 2;

  static void Init();
  static void Kill();
  // Makes a slot's declaration and program; nothing without a source, without
  // vertex program support or without a device. A part that fails is reported
  // and stays empty.
  static void LoadVertexShader(int slot, const platform::GfxVertexElement* elements, uint32_t count,
                               const char* source);
  // Selects a slot (0: fixed function); the same slot again sends nothing.
  static void SetD3DVertexShader(int slot);
  static void ClearVertexShader() { SetD3DVertexShader(0); }
  static void SetObjectShader() { SetD3DVertexShader(kObjectSlot); }
  // Four registers from the matrix's rows.
  static void SetConstant(uint32_t reg, const Z_Matrix& matrix);
  // count registers of four floats each.
  static void SetConstant(uint32_t reg, const float* values, uint32_t count);
  // One register {r, g, b, 1}.
  static void SetConstant(uint32_t reg, const Z_Color& color);
  static int CurrentSlot();
  static platform::GfxShader Shader(int slot);
  // After a device reset every program is deselected.
  static void ForgetCurrent();
};
