#pragma once
// The pixel programs: twelve slots (slot 0 is none, the fixed-function texture
// stages), made when the device supports the shader versions they stand for.
// Materials select them by slot. Started by the rasterizer's Init and killed
// by its Kill.
#include <cstdint>

#include "platform/GfxTypes.h"

class Z_PixelShaderManager {
 public:
  static constexpr int kSlots = 12;

  static void Init();
  static void Kill();
  // Makes a slot's program; a failure is reported and the slot stays empty.
  static void LoadPixelShader(int slot, const char* source);
  // Selects a slot when it differs from the current one. A slot out of range
  // selects nothing; an empty slot draws with the fixed stages.
  static void SetPixelShader(int slot);
  static void SetD3DPixelShader(int slot);
  static void ClearPixelShader();
  static int CurrentSlot();
  static platform::GfxShader Shader(int slot);
  // After a device reset every program is deselected.
  static void ForgetCurrent();
};
