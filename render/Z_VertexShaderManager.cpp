/*
 * Keeps a table of vertex layout and program pairs and switches the device between them. Init
 * fills the table according to the shader version supported, SetD3DVertexShader makes one entry
 * current, and the SetConstant overloads upload registers for whichever program is bound. The
 * handles and the current slot number are file-level state, while the device and its cached vertex
 * format live in the shared rasterizer. Init must come before a slot is selected, and Kill must
 * run while the device still exists if the handles are to be released.
 */
#include "render/Z_VertexShaderManager.h"

#include <string>

#include "foundation/Z_Color.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/shaders/VertexPrograms.h"

using namespace platform;

namespace {

auto& R = g_rasterizer;

// Handle 0 means absent. Slot 0 is never loaded, so selecting it sends two zeros, which returns
// drawing to the fixed-function pipeline.
struct Slot {
  GfxVertexDeclaration declaration = 0;
  GfxShader shader = 0;
};
Slot g_slots[Z_VertexShaderManager::kSlots];
int g_current = 0;

constexpr uint8_t kF2 = GfxDeclType::Float2, kF3 = GfxDeclType::Float3, kCol = GfxDeclType::Color;
constexpr uint8_t kPos = GfxDeclUsage::Position, kNor = GfxDeclUsage::Normal, kTex = GfxDeclUsage::TexCoord,
                  kColU = GfxDeclUsage::Color;

// The second number is the byte offset: 12 for the normal after three floats, 24 and 28 for two
// 4-byte colours, then 8 bytes per coordinate pair. A vertex is 64 bytes here, 36 in kD2 and 56 in
// kD3.
const GfxVertexElement kD1[] = {{0, 0, kF3, 0, kPos, 0},  {0, 12, kF3, 0, kNor, 0}, {0, 24, kCol, 0, kColU, 0},
                                {0, 28, kCol, 0, kColU, 1}, {0, 32, kF2, 0, kTex, 0}, {0, 40, kF2, 0, kTex, 1},
                                {0, 48, kF2, 0, kTex, 2}, {0, 56, kF2, 0, kTex, 3}};
const GfxVertexElement kD2[] = {{0, 0, kF3, 0, kPos, 0}, {0, 12, kF3, 0, kNor, 0}, {0, 24, kCol, 0, kColU, 0},
                                {0, 28, kF2, 0, kTex, 0}};
const GfxVertexElement kD3[] = {{0, 0, kF3, 0, kPos, 0},  {0, 12, kF3, 0, kNor, 0}, {0, 24, kCol, 0, kColU, 0},
                                {0, 28, kCol, 0, kColU, 1}, {0, 32, kF2, 0, kTex, 0}, {0, 40, kF2, 0, kTex, 1},
                                {0, 48, kF2, 0, kTex, 2}};

std::string Program(const char* main) { return std::string(shaders::kVertexCommon) + main; }

// The defines go between the common part, whose #version line has to come first, and the main that
// uses them. Lit(2, 3, true, 1) gives two lights per pixel and three per vertex.
std::string Lit(int pixel, int vertex, bool world, int sets) {
  return std::string(shaders::kVertexCommon) + "#define PIXEL " + std::to_string(pixel) + "\n#define VERTEX " +
         std::to_string(vertex) + "\n#define WORLD " + (world ? "1" : "0") + "\n#define SETS " +
         std::to_string(sets) + "\n" + shaders::kVertexLit;
}

template <size_t N>
void Load(int slot, const GfxVertexElement (&elements)[N], const std::string& source) {
  Z_VertexShaderManager::LoadVertexShader(slot, elements, uint32_t(N), source.c_str());
}

}  // namespace

void Z_VertexShaderManager::Init() {
  // Overwrites the handles without releasing them, so a second Init needs a Kill before it.
  for (Slot& s : g_slots) s = Slot{};
  g_current = 0;
  if (Z_Rasterizer::SupportsVertexShaderVersion(1.1f)) Load(2, kD1, Program(shaders::kVertexObject));
  if (Z_Rasterizer::SupportsVertexShaderVersion(2.0f)) {
    Load(1, kD2, Program(shaders::kVertexTest));
    Load(6, kD2, Lit(4, 1, true, 1));
    Load(4, kD2, Lit(2, 3, true, 1));
    Load(5, kD2, Lit(3, 2, true, 1));
    Load(3, kD2, Lit(1, 4, false, 1));
    Load(7, kD3, Program(shaders::kVertexOnePixelLight));
    Load(8, kD3, Lit(2, 3, true, 3));
    Load(9, kD3, Lit(3, 2, true, 3));
    Load(10, kD3, Lit(4, 1, true, 3));
    Load(11, kD3, Program(shaders::kVertexLightVector));
  }
}

void Z_VertexShaderManager::Kill() {
  if (R.device) {
    // Unbinds the current program before the loop below releases it.
    if (g_current != 0) {
      R.device->SetVertexShader(0);
      R.device->SetVertexDeclaration(0);
    }
    for (Slot& s : g_slots) {
      if (s.declaration) R.device->ReleaseVertexDeclaration(s.declaration);
      if (s.shader) R.device->ReleaseShader(s.shader);
    }
  }
  for (Slot& s : g_slots) s = Slot{};
  if (g_current != 0) Z_Rasterizer::SetVertexShaderCurrent(false);
  g_current = 0;
}

void Z_VertexShaderManager::LoadVertexShader(int slot, const GfxVertexElement* elements, uint32_t count,
                                             const char* source) {
  if (slot <= 0 || slot >= kSlots || !source || !R.device || !Z_Rasterizer::SupportsVertexShaderVersion(1.1f))
    return;
  Slot& s = g_slots[slot];
  // Declaration and program are made independently: if one fails, the other is still tried and
  // kept.
  GfxResult r = R.device->CreateVertexDeclaration(elements, count, s.declaration);
  if (GfxFailed(r)) {
    s.declaration = 0;
    Z_Rasterizer::ReportError(185, r);
  }
  r = R.device->CreateVertexShader(source, s.shader);
  if (GfxFailed(r)) {
    s.shader = 0;
    Z_Rasterizer::ReportError(186, r);
  }
}

void Z_VertexShaderManager::SetD3DVertexShader(int slot) {
  // Asking for the current slot ends here, which is why g_current must match what the device
  // really has bound.
  if (slot < 0 || slot >= kSlots || slot == g_current || !R.device ||
      !Z_Rasterizer::SupportsVertexShaderVersion(1.1f))
    return;
  const Slot& s = g_slots[slot];
  GfxResult r = R.device->SetVertexDeclaration(s.declaration);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(180, r);
  R.currentDeclaration = s.declaration;
  r = R.device->SetVertexShader(s.shader);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(181, r);
  // The next fixed-function draw sets its vertex format again.
  R.vertexFormat = -1;
  Z_Rasterizer::SetVertexShaderCurrent(slot != 0);
  g_current = slot;
}

void Z_VertexShaderManager::SetConstant(uint32_t reg, const Z_Matrix& matrix) {
  if (!R.device || !Z_Rasterizer::SupportsVertexShaderVersion(1.1f)) return;
  // Sends 16 consecutive floats starting at the first element, four to a register.
  GfxResult r = R.device->SetVertexShaderConstantF(reg, &matrix.m[0][0], 4);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(182, r);
}

void Z_VertexShaderManager::SetConstant(uint32_t reg, const float* values, uint32_t count) {
  if (!R.device || !values || !Z_Rasterizer::SupportsVertexShaderVersion(1.1f)) return;
  GfxResult r = R.device->SetVertexShaderConstantF(reg, values, count);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(182, r);
}

void Z_VertexShaderManager::SetConstant(uint32_t reg, const Z_Color& color) {
  if (!R.device || !Z_Rasterizer::SupportsVertexShaderVersion(1.1f)) return;
  // Scales bytes to 0..1 and drops the colour's own alpha: 0x80FF0000 becomes {1, 0, 0, 1}.
  const float v[4] = {float((color.argb >> 16) & 0xFF) / 255.0f, float((color.argb >> 8) & 0xFF) / 255.0f,
                      float(color.argb & 0xFF) / 255.0f, 1.0f};
  GfxResult r = R.device->SetVertexShaderConstantF(reg, v, 1);
  if (GfxFailed(r)) Z_Rasterizer::ReportError(183, r);
}

int Z_VertexShaderManager::CurrentSlot() { return g_current; }

GfxShader Z_VertexShaderManager::Shader(int slot) { return slot >= 0 && slot < kSlots ? g_slots[slot].shader : 0; }

void Z_VertexShaderManager::ForgetCurrent() {
  // Sends nothing to the device. Without this reset, selecting the same slot again would return
  // early and leave no program bound.
  if (g_current != 0) Z_Rasterizer::SetVertexShaderCurrent(false);
  g_current = 0;
}
