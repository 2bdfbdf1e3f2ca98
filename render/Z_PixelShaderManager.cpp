/*
 * Builds the pixel programs into a table of slots and selects one of them on the device. The
 * current slot is remembered so that choosing it again costs no device call. Init fills the table
 * according to the supported shader version and needs the device to exist already, since loading
 * does nothing without one. Kill empties the table again.
 */
#include "render/Z_PixelShaderManager.h"

#include <string>

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/shaders/PixelPrograms.h"

using namespace platform;

namespace {

auto& R = g_rasterizer;

GfxShader g_slots[Z_PixelShaderManager::kSlots] = {};
int g_current = 0;

std::string Program(const char* main) { return std::string(shaders::kPixelCommon) + main; }

// The defines must come before the normal-mapping body, which is compiled once per combination of
// light count and clouds.
std::string NormalMapped(int lights, bool clouds) {
  return std::string(shaders::kPixelCommon) + "#define LIGHTS " + std::to_string(lights) + "\n#define CLOUDS " +
         (clouds ? "1" : "0") + "\n" + shaders::kPixelNormalMapped;
}

void Load(int slot, const std::string& source) { Z_PixelShaderManager::LoadPixelShader(slot, source.c_str()); }

}  // namespace

void Z_PixelShaderManager::Init() {
  for (GfxShader& s : g_slots) s = 0;
  g_current = 0;
  if (Z_Rasterizer::SupportsPixelShaderVersion(1.1f)) Load(1, Program(shaders::kPixelGrayScale));
  if (Z_Rasterizer::SupportsPixelShaderVersion(2.0f)) {
    Load(2, Program(shaders::kPixelPerPixelLighting));
    Load(6, NormalMapped(4, false));
    Load(5, NormalMapped(3, false));
    Load(4, NormalMapped(2, false));
    Load(3, NormalMapped(1, false));
    // Slots 7 to 10 repeat the one to four lights of slots 3 to 6 with clouds: slot 9 gets 3
    // lights.
    for (int slot = 7; slot <= 10; ++slot) Load(slot, NormalMapped(slot - 6, true));
    Load(11, Program(shaders::kPixelFadingClouds));
  }
}

void Z_PixelShaderManager::Kill() {
  if (R.device) {
    // Deselects the current program before its handle is released.
    if (g_current != 0) R.device->SetPixelShader(0);
    for (GfxShader s : g_slots)
      if (s) R.device->ReleaseShader(s);
  }
  for (GfxShader& s : g_slots) s = 0;
  g_current = 0;
}

void Z_PixelShaderManager::LoadPixelShader(int slot, const char* source) {
  // Slot 0 is refused so that it keeps meaning no program.
  if (slot <= 0 || slot >= kSlots || !source || !R.device || !Z_Rasterizer::SupportsPixelShaderVersion(1.1f))
    return;
  GfxResult r = R.device->CreatePixelShader(source, g_slots[slot]);
  if (GfxFailed(r)) {
    g_slots[slot] = 0;
    Z_Rasterizer::ReportError(175, r);
  }
}

void Z_PixelShaderManager::SetPixelShader(int slot) {
  // SetD3DPixelShader lacks this shortcut and sends even the current slot to the device.
  if (slot < 0 || slot >= kSlots || slot == g_current) return;
  SetD3DPixelShader(slot);
}

void Z_PixelShaderManager::SetD3DPixelShader(int slot) {
  if (slot < 0 || slot >= kSlots || !R.device || !Z_Rasterizer::SupportsPixelShaderVersion(1.1f)) return;
  GfxResult r = R.device->SetPixelShader(g_slots[slot]);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(174, r);
  g_current = slot;
}

void Z_PixelShaderManager::ClearPixelShader() {
  if (g_current == 0) return;
  if (R.device) {
    GfxResult r = R.device->SetPixelShader(0);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(173, r);
  }
  g_current = 0;
}

int Z_PixelShaderManager::CurrentSlot() { return g_current; }

GfxShader Z_PixelShaderManager::Shader(int slot) { return slot >= 0 && slot < kSlots ? g_slots[slot] : 0; }

// Makes no device call; it only clears the record, so the next SetPixelShader of a nonzero slot is
// sent again.
void Z_PixelShaderManager::ForgetCurrent() { g_current = 0; }
