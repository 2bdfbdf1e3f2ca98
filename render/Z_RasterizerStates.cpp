// The render-state cache of Z_Rasterizer: every setter keeps the last value it
// sent and calls the device only when the value changes. A failing send is
// reported and the cache keeps the new value.
#include <algorithm>

#include "foundation/Z_Color.h"
#include "platform/GfxDevice.h"
#include "platform/GfxStateBlock.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_SwapChainManager.h"

using namespace platform;

namespace {

Z_RasterizerState& R = g_rasterizer;

// Returns true only if the device took the value. With no device it is silent, yet the setters
// have already updated their caches, so repeating the same value later sends nothing until
// RestoreRenderStates makes the caches differ again.
bool Send(uint32_t state, uint32_t value, int error) {
  if (!R.device) return false;
  GfxResult r = R.device->SetRenderState(state, value);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(error, r);
    return false;
  }
  return true;
}

// Returns the state before the call, so a caller can switch a flag for one draw and hand the
// result back afterwards. Any non-zero cache byte counts as on.
bool SetFlag(uint8_t& cache, bool on, uint32_t state, int error) {
  bool previous = cache != 0;
  if (previous == on) return previous;
  cache = on ? 1 : 0;
  Send(state, on ? 1u : 0u, error);
  return previous;
}

// The value is not checked against the range of the state. The previous value is returned even
// when the send fails.
uint32_t SetValue(uint32_t& cache, uint32_t value, uint32_t state, int error) {
  uint32_t previous = cache;
  if (previous == value) return previous;
  cache = value;
  Send(state, value, error);
  return previous;
}

// Scales one 8-bit channel, picked by shift (16 red, 8 green, 0 blue), and drops the fraction:
// 0xFF at brightness 0.5 gives 127.5, sent as 127. SetBrightness keeps the factor within 0 to 1,
// so the result fits the byte.
uint32_t Channel(uint32_t argb, int shift, float brightness) {
  float c = float((argb >> shift) & 0xFF) / 255.0f * brightness * 255.0f;
  return uint32_t(c) & 0xFF;
}

}  // namespace

// Written out instead of using SetFlag because switching on and switching off report different
// error codes, 50 and 51.
bool Z_Rasterizer::EnableZBuffer(bool on) {
  bool previous = R.zEnable != 0;
  if (previous == on) return previous;
  R.zEnable = on ? 1 : 0;
  Send(GfxRS::ZEnable, on ? 1u : 0u, on ? 50 : 51);
  return previous;
}

bool Z_Rasterizer::EnableZWrites(bool on) { return SetFlag(R.zWrite, on, GfxRS::ZWriteEnable, 52); }
uint32_t Z_Rasterizer::SetZCompare(uint32_t f) { return SetValue(R.zFunc, f, GfxRS::ZFunc, 53); }

int32_t Z_Rasterizer::SetZBias(int32_t bias) {
  // Capped before the comparison, so asking for 20 when 16 is cached sends nothing. There is no
  // lower limit.
  bias = std::min(bias, 16);
  int32_t previous = R.zBias;
  if (previous == bias) return previous;
  R.zBias = bias;
  Send(GfxRS::DepthBias, uint32_t(bias), 54);
  return previous;
}

bool Z_Rasterizer::EnableAlphaBlend(bool on) { return SetFlag(R.alphaBlend, on, GfxRS::AlphaBlendEnable, 55); }
bool Z_Rasterizer::EnableAlphaTest(bool on) { return SetFlag(R.alphaTest, on, GfxRS::AlphaTestEnable, 56); }
uint32_t Z_Rasterizer::SetAlphaCompare(uint32_t f) { return SetValue(R.alphaFunc, f, GfxRS::AlphaFunc, 57); }

float Z_Rasterizer::SetAlphaTestCompareValue(float value) {
  value = std::clamp(value, 0.0f, 1.0f);
  uint8_t byte = uint8_t(value * 255.0f);
  float previous = float(R.alphaRef) * (1.0f / 255.0f);
  if (byte != R.alphaRef) {
    R.alphaRef = byte;
    Send(GfxRS::AlphaRef, byte, 86);
  }
  return previous;
}

float Z_Rasterizer::GetAlphaTestCompareValue() { return float(R.alphaRef) * (1.0f / 255.0f); }
uint32_t Z_Rasterizer::SetFillMode(uint32_t m) { return SetValue(R.fillMode, m, GfxRS::FillMode, 58); }
uint32_t Z_Rasterizer::SetShadeMode(uint32_t m) { return SetValue(R.shadeMode, m, GfxRS::ShadeMode, 59); }
uint32_t Z_Rasterizer::SetCullMode(uint32_t m) { return SetValue(R.cullMode, m, GfxRS::CullMode, 60); }
bool Z_Rasterizer::EnableNormalizingNormals(bool on) { return SetFlag(R.normalize, on, GfxRS::NormalizeNormals, 61); }
uint32_t Z_Rasterizer::SetDiffuseSource(uint32_t s) { return SetValue(R.diffuseSource, s, GfxRS::DiffuseMaterialSource, 62); }
uint32_t Z_Rasterizer::SetSpecularSource(uint32_t s) { return SetValue(R.specularSource, s, GfxRS::SpecularMaterialSource, 63); }
uint32_t Z_Rasterizer::SetAmbientSource(uint32_t s) { return SetValue(R.ambientSource, s, GfxRS::AmbientMaterialSource, 64); }
uint32_t Z_Rasterizer::SetEmissiveSource(uint32_t s) { return SetValue(R.emissiveSource, s, GfxRS::EmissiveMaterialSource, 65); }

// Uses the same caches as SetSourceBlend and SetDestinationBlend, so the three can be mixed
// freely, and a half that has not changed is not sent.
void Z_Rasterizer::SetBlendModes(uint32_t source, uint32_t destination) {
  SetValue(R.srcBlend, source, GfxRS::SrcBlend, 66);
  SetValue(R.destBlend, destination, GfxRS::DestBlend, 67);
}

uint32_t Z_Rasterizer::SetSourceBlend(uint32_t s) { return SetValue(R.srcBlend, s, GfxRS::SrcBlend, 66); }
uint32_t Z_Rasterizer::SetDestinationBlend(uint32_t d) { return SetValue(R.destBlend, d, GfxRS::DestBlend, 67); }
bool Z_Rasterizer::EnableDithering(bool on) { return SetFlag(R.dither, on, GfxRS::DitherEnable, 70); }
bool Z_Rasterizer::EnableSpecular(bool on) { return SetFlag(R.specular, on, GfxRS::SpecularEnable, 71); }
bool Z_Rasterizer::EnableLineAntialiasing(bool on) { return SetFlag(R.lineAA, on, GfxRS::AntialiasedLineEnable, 72); }
bool Z_Rasterizer::EnableClipping(bool on) { return SetFlag(R.clipping, on, GfxRS::Clipping, 73); }
bool Z_Rasterizer::EnableVertexColoring(bool on) { return SetFlag(R.vertexColor, on, GfxRS::ColorVertex, 74); }
uint32_t Z_Rasterizer::SetTextureFactor(uint32_t f) { return SetValue(R.textureFactor, f, GfxRS::TextureFactor, 75); }
bool Z_Rasterizer::EnableAntialiasing(bool on) { return SetFlag(R.antialias, on, GfxRS::MultisampleAntialias, 76); }
bool Z_Rasterizer::EnableLighting(bool on) { return SetFlag(R.lighting, on, GfxRS::Lighting, 77); }

bool Z_Rasterizer::EnableColorWrites(bool on) {
  bool previous = R.colorWrites != 0;
  if (previous == on) return previous;
  R.colorWrites = on ? 1 : 0;
  // This state is a mask with one bit per colour channel, so on means 0xF; SetFlag would send 1
  // and enable a single channel.
  Send(GfxRS::ColorWriteEnable, on ? 0xFu : 0u, 78);
  return previous;
}

// Two caches are at work: ambientColor holds the colour as asked for, which is also what is
// returned, and ambientSent the one scaled by brightness. White at brightness 0.5 is sent as
// 0xFF7F7F7F. The alpha sent is 0xFF whatever the caller gave.
Z_Color Z_Rasterizer::SetAmbientLightColor(const Z_Color& colour) {
  uint32_t argb = colour.argb;
  Z_Color previous(R.ambientColor);
  if (R.ambientColor == argb) return previous;
  R.ambientColor = argb;
  uint32_t sent = 0xFF000000u | (Channel(argb, 16, R.brightness) << 16) | (Channel(argb, 8, R.brightness) << 8) |
                  Channel(argb, 0, R.brightness);
  // Different colours can scale to the same result, as all do at brightness 0, and then no call is
  // needed.
  if (sent != R.ambientSent) {
    R.ambientSent = sent;
    Send(GfxRS::Ambient, sent, 79);
  }
  return previous;
}

float Z_Rasterizer::SetBrightness(float factor) {
  factor = std::clamp(factor, 0.0f, 1.0f);
  float previous = R.brightness;
  if (factor != previous) {
    // Must be stored before SetAmbientLightColor runs, since that reads the factor from here.
    R.brightness = factor;
    uint32_t colour = R.ambientColor;
    // The complement differs in every bit, so the early return in SetAmbientLightColor cannot
    // trigger; the call then puts the real colour back in the cache.
    R.ambientColor = ~colour;  // so the colour is computed again
    SetAmbientLightColor(Z_Color(colour));
  }
  return previous;
}

bool Z_Rasterizer::EnableStencilBuffer(bool on) { return SetFlag(R.stencilEnable, on, GfxRS::StencilEnable, 80); }
uint32_t Z_Rasterizer::SetStencilCompare(uint32_t f) { return SetValue(R.stencilFunc, f, GfxRS::StencilFunc, 81); }
uint32_t Z_Rasterizer::SetStencilRef(uint32_t r) { return SetValue(R.stencilRef, r, GfxRS::StencilRef, 82); }
uint32_t Z_Rasterizer::SetOnStencilFailMode(uint32_t o) { return SetValue(R.stencilFail, o, GfxRS::StencilFail, 83); }
uint32_t Z_Rasterizer::SetOnStencilZFailMode(uint32_t o) { return SetValue(R.stencilZFail, o, GfxRS::StencilZFail, 84); }
uint32_t Z_Rasterizer::SetOnStencilPassMode(uint32_t o) { return SetValue(R.stencilPass, o, GfxRS::StencilPass, 85); }

// ---------------------------------------------------------------- fog

bool Z_Rasterizer::EnableFog(bool on) {
  bool previous = R.fogEnable != 0;
  if (previous == on) return previous;
  R.fogEnable = on ? 1 : 0;
  if (!Send(GfxRS::FogEnable, on ? 1u : 0u, 192)) return false;
  return previous;
}

bool Z_Rasterizer::EnableRangeFog(bool on) {
  // Needs the adapter's caps to be filled in first. Without range fog support the cache stays as
  // it is and the answer is false.
  if (!(R.caps.rasterCaps & GfxRasterCaps::FogRange)) return false;
  return SetFlag(R.rangeFogEnable, on, GfxRS::RangeFogEnable, 193);
}

Z_Color Z_Rasterizer::SetFogColor(const Z_Color& colour) {
  return Z_Color(SetValue(R.fogColor, colour.argb, GfxRS::FogColor, 194));
}

uint32_t Z_Rasterizer::SetFogMode(uint32_t mode) {
  uint32_t previous = R.fogVertexMode;
  if (previous == mode) return previous;
  R.fogVertexMode = mode;
  // A non-zero marker means table fog has still to be switched off. That happens once, after the
  // first vertex mode the device accepts; if the vertex mode fails, the marker stays and the next
  // change of mode tries again.
  if (Send(GfxRS::FogVertexMode, mode, 195) && R.fogTableMarker != 0) {
    Send(GfxRS::FogTableMode, 0, 196);
    R.fogTableMarker = 0;
  }
  return previous;
}

void Z_Rasterizer::SetFogDistances(float start, float end, float* previousStart, float* previousEnd) {
  // The old distances must be copied out before the caches change. Either pointer may be null.
  if (previousStart) *previousStart = R.fogStart;
  if (previousEnd) *previousEnd = R.fogEnd;
  if (start != R.fogStart) {
    R.fogStart = start;
    // Render states carry 32-bit integers, so the float travels as its bit pattern, not as a
    // converted number.
    Send(GfxRS::FogStart, GfxFloatBits(start), 197);
  }
  if (end != R.fogEnd) {
    R.fogEnd = end;
    Send(GfxRS::FogEnd, GfxFloatBits(end), 198);
  }
}

// Run this after RestoreRenderStates, which leaves the fog caches unlike these values, so that
// they are sent; range fog is the exception on adapters without support for it. Fog ends up off,
// with colour, mode and distances ready for EnableFog.
void Z_Rasterizer::InitFog() {
  EnableFog(false);
  EnableRangeFog(false);
  SetFogColor(Z_Color(0xFF0000FFu));
  SetFogMode(3);
  SetFogDistances(10.0f, 100.0f);
}

// ---------------------------------------------------------------- restore

void Z_Rasterizer::RestoreRenderStates() {
  // Every cache is first made unlike its default, so each setter below sends.
  R.zEnable = 0; R.zWrite = 0; R.zFunc = ~4u; R.zBias = -1;
  // A complement such as ~7u can never equal its default 7. Flags hold the opposite of their
  // default instead: 0 where the setter below switches on, 1 where it switches off. A changed
  // default needs a matching change here, or its setter may send nothing.
  R.alphaBlend = 0; R.alphaTest = 0; R.alphaFunc = ~7u; R.alphaRef = 0;
  R.fillMode = ~3u; R.shadeMode = ~2u; R.cullMode = ~2u; R.normalize = 0;
  R.diffuseSource = ~1u; R.specularSource = ~2u; R.ambientSource = ~0u; R.emissiveSource = ~0u;
  R.srcBlend = ~5u; R.destBlend = ~6u; R.dither = 1; R.specular = 1; R.lineAA = 1; R.clipping = 0;
  R.vertexColor = 0; R.textureFactor = 0; R.antialias = 1; R.lighting = 1; R.colorWrites = 0;
  // Zero cannot match a computed ambient colour, because those have alpha 0xFF.
  R.ambientColor = 0; R.ambientSent = 0;
  R.stencilEnable = 1; R.stencilFunc = ~8u; R.stencilRef = ~0u;
  R.stencilFail = ~1u; R.stencilZFail = ~1u; R.stencilPass = ~1u;
  // Assigned directly and ahead of the setters, as the ambient colour is scaled by it. A
  // brightness chosen earlier is lost and has to be set again.
  R.brightness = 1.0f;
  // The vertex format and declaration are only forgotten here; this method sends neither.
  R.vertexFormat = -1;
  R.currentDeclaration = 0;

  // The setters may run only once the caches above have been changed; a setter moved up would
  // compare with the old value and might skip its send.
  EnableZBuffer(true);
  EnableZWrites(true);
  SetZCompare(4);
  SetZBias(0);
  EnableAlphaBlend(true);
  EnableAlphaTest(true);
  SetAlphaCompare(7);
  SetAlphaTestCompareValue(0.1f);
  SetFillMode(3);
  SetShadeMode(2);
  SetCullMode(2);
  EnableNormalizingNormals(true);
  SetDiffuseSource(1);
  SetSpecularSource(2);
  SetAmbientSource(0);
  SetEmissiveSource(0);
  SetBlendModes(5, 6);
  EnableDithering(false);
  EnableSpecular(false);
  EnableLineAntialiasing(false);
  EnableClipping(true);
  EnableVertexColoring(true);
  SetTextureFactor(0xFFFFFFFFu);
  EnableAntialiasing(false);
  EnableLighting(false);
  EnableColorWrites(true);
  SetAmbientLightColor(Z_Color(0xFF000000u));
  EnableStencilBuffer(false);
  SetStencilCompare(8);
  SetStencilRef(0);
  SetOnStencilFailMode(1);
  SetOnStencilZFailMode(1);
  SetOnStencilPassMode(1);

  // Fog caches are only set here, not sent; InitFog sends the fog defaults.
  R.fogEnable = 1;
  R.rangeFogEnable = 1;
  R.fogVertexMode = 0;
  // Non-zero, so that the first successful SetFogMode also turns table fog off.
  R.fogTableMarker = 3;
  R.fogStart = 0.0f;
  R.fogEnd = 0.0f;
  R.fogColor = 0xFFFFFFFFu;
}

// ---------------------------------------------------------------- texture pan

void Z_Rasterizer::SetTexturePan(int stage, float u, float v) {
  // Only stages 0 to 7 are accepted, though the caches have 16 entries. With no device the cache
  // is left alone too, unlike in the setters above, so the same pan is still sent later.
  if (stage < 0 || stage >= 8 || !R.device) return;
  if (R.panU[stage] == u && R.panV[stage] == v) return;
  GfxMatrix m = GfxMatrix::Identity();
  // A 2D texture coordinate is multiplied as the row (x, y, 1), so the third row is added to it:
  // with a pan of (0.25, 0), the coordinate (0.5, 0.5) becomes (0.75, 0.5).
  m.m[2][0] = u;
  m.m[2][1] = v;
  GfxResult r = R.device->SetTransform(GfxTS::Texture0 + uint32_t(stage), m);
  if (GfxFailed(r)) ReportError(87, r);
  R.panU[stage] = u;
  R.panV[stage] = v;
}

// ---------------------------------------------------------------- viewport

void Z_Rasterizer::SetViewport(const Z_Viewport& viewport) {
  // Kept before any check, so GetViewport reports the requested area even if nothing is sent.
  // There is no comparison with the old viewport; each call that gets past the checks reaches the
  // device.
  R.viewport = viewport;
  // An empty viewport is widened to one pixel, and the stored copy is changed as well.
  if (R.viewport.width == 0) R.viewport.width = 1;
  if (R.viewport.height == 0) R.viewport.height = 1;
  if (!R.device) return;
  if (R.currentSwapChain) {
    Z_SwapChain* chain = Z_SwapChainManager::Instance().GetSwapChain(R.currentSwapChain);
    // While a swap chain is current but its object or device chain is missing, the viewport is
    // stored and not sent.
    if (!chain || !chain->chain) return;
  }
  GfxViewport vp{R.viewport.x, R.viewport.y, R.viewport.width, R.viewport.height, R.viewport.minZ, R.viewport.maxZ};
  GfxResult r = R.device->SetViewport(vp);
  if (GfxFailed(r)) ReportError(49, r);
}

// Returns a reference to the live state, so a caller that wants to restore the viewport later must
// take a copy before calling SetViewport.
const Z_Viewport& Z_Rasterizer::GetViewport() { return R.viewport; }
