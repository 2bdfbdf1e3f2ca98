/*
 * Plays the part of a device without drawing: it logs calls as GfxCall entries while recording_ is
 * set and keeps enough state to answer queries. Most methods pass through Record first, which logs
 * the call and may return a failure set up by FailNext; then they check the arguments and change
 * the stored state. So a rejected call is still in the log, while a scripted failure usually
 * leaves the state as it was. Device loss runs through InjectDeviceLoss, a present,
 * TestCooperativeLevel and Reset, in that order.
 */
#include "platform/GfxRecordingDevice.h"

#include <algorithm>

namespace platform {

namespace {
constexpr GfxSurface kFrameBuffer = 1;
constexpr GfxSurface kDepthStencil = 2;
}  // namespace

GfxRecordingDevice::GfxRecordingDevice(const GfxPresentParameters& params) : params_(params) {
  state_.SetDefaults(params.backBufferWidth, params.backBufferHeight);
}

GfxResult GfxRecordingDevice::Record(const GfxCall& call) {
  // The mutex is recursive because the buffer and texture methods already hold it when they come
  // here.
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Logged before the failure is looked up, so Count includes calls that were made to fail.
  if (recording_) calls_.push_back(call);
  size_t k = size_t(call.kind);
  // After FailNext(kind, r, 2) the next two calls of that kind return r and the third returns
  // GFX_OK; other kinds aren't touched.
  if (failCount_[k] > 0) {
    --failCount_[k];
    return failResult_[k];
  }
  return GFX_OK;
}

void GfxRecordingDevice::FailNext(GfxCallKind kind, GfxResult result, int times) {
  // A second call for the same kind replaces the first rather than adding to it, and times = 0
  // cancels it.
  failResult_[size_t(kind)] = result;
  failCount_[size_t(kind)] = times;
}

int GfxRecordingDevice::Count(GfxCallKind kind) const {
  return int(std::count_if(calls_.begin(), calls_.end(), [&](const GfxCall& c) { return c.kind == kind; }));
}

// Narrows the count to calls whose first logged value matches, such as one stage for SetTexture or
// one state for SetRenderState.
int GfxRecordingDevice::Count(GfxCallKind kind, uint32_t a) const {
  return int(std::count_if(calls_.begin(), calls_.end(),
                           [&](const GfxCall& c) { return c.kind == kind && c.a == a; }));
}

// A lost device goes through two phases. After InjectDeviceLoss(2) and a present, two queries
// return GFXERR_DEVICELOST and later ones GFXERR_DEVICENOTRESET until Reset succeeds. Queries
// aren't logged and can't be made to fail.
GfxResult GfxRecordingDevice::TestCooperativeLevel() {
  if (!lost_) return GFX_OK;
  if (stillLost_ > 0) {
    --stillLost_;
    return GFXERR_DEVICELOST;
  }
  return GFXERR_DEVICENOTRESET;
}

// Both refusals come before any assignment, so a failed Reset keeps the old parameters, state and
// loss. Success restores the default states and unbinds the shaders, but shader objects, buffers,
// textures, lights and the material stay.
GfxResult GfxRecordingDevice::Reset(GfxPresentParameters& params) {
  GfxResult r = Record({GfxCallKind::Reset, params.backBufferWidth, params.backBufferHeight,
                        params.backBufferFormat});
  if (GfxFailed(r)) return r;
  if (!liveChains_.empty()) return GFXERR_INVALIDCALL;  // chains must be released first
  params_ = params;
  state_.SetDefaults(params.backBufferWidth, params.backBufferHeight);
  vertexShader_ = pixelShader_ = 0;
  // Also drops a loss that was injected but hasn't yet struck at a present.
  lost_ = lostPending_ = false;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::BeginScene() { return Record({GfxCallKind::BeginScene}); }
GfxResult GfxRecordingDevice::EndScene() { return Record({GfxCallKind::EndScene}); }

GfxResult GfxRecordingDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  GfxCall call{GfxCallKind::Clear, flags, argb, stencil};
  // The entry's integer slots hold flags, colour and stencil; the depth is a float and goes into
  // z.
  call.z = z;
  return Record(call);
}

GfxResult GfxRecordingDevice::Present() {
  GfxResult r = Record({GfxCallKind::Present});
  if (GfxFailed(r)) return r;
  // An injected loss takes effect here, and this same present already reports it. A scripted
  // failure returned above leaves it pending for the next one.
  if (lostPending_) {
    lostPending_ = false;
    lost_ = true;
  }
  return lost_ ? GFXERR_DEVICELOST : GFX_OK;
}

// The answer depends on the index alone: SetRenderTarget is logged but not remembered, so index 0
// gives the frame buffer whatever was set.
GfxResult GfxRecordingDevice::GetRenderTarget(uint32_t index, GfxSurface& out) {
  out = index == 0 ? kFrameBuffer : 0;
  return index == 0 ? GFX_OK : GFXERR_NOTFOUND;
}

GfxResult GfxRecordingDevice::SetRenderTarget(uint32_t index, GfxSurface surface) {
  return Record({GfxCallKind::SetRenderTarget, index, surface});
}

GfxResult GfxRecordingDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface& out) {
  out = swapChain == 0 && index == 0 ? kFrameBuffer : 0;
  return out ? GFX_OK : GFXERR_INVALIDCALL;
}

GfxResult GfxRecordingDevice::GetDepthStencilSurface(GfxSurface& out) {
  out = params_.enableAutoDepthStencil ? kDepthStencil : 0;
  return out ? GFX_OK : GFXERR_NOTFOUND;
}

GfxResult GfxRecordingDevice::SetDepthStencilSurface(GfxSurface surface) {
  return Record({GfxCallKind::SetDepthStencilSurface, surface});
}

GfxResult GfxRecordingDevice::ReleaseSurface(GfxSurface) { return GFX_OK; }

GfxResult GfxRecordingDevice::SetRenderState(uint32_t state, uint32_t value) {
  GfxResult r = Record({GfxCallKind::SetRenderState, state, value});
  if (GfxFailed(r)) return r;
  // Checked after logging, so the log still shows an out-of-range call; the check guards the array
  // write below.
  if (state >= GfxRS::Count) return GFXERR_INVALIDCALL;
  state_.renderStates[state] = value;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::GetRenderState(uint32_t state, uint32_t& value) {
  if (state >= GfxRS::Count) return GFXERR_INVALIDCALL;
  value = state_.renderStates[state];
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  GfxResult r = Record({GfxCallKind::SetTextureStageState, stage, type, value});
  if (GfxFailed(r)) return r;
  if (stage >= uint32_t(kGfxMaxTextureStages) || type >= uint32_t(kGfxTextureStageStates))
    return GFXERR_INVALIDCALL;
  state_.stageStates[stage][type] = value;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  GfxResult r = Record({GfxCallKind::SetSamplerState, sampler, type, value});
  if (GfxFailed(r)) return r;
  if (sampler >= uint32_t(kGfxMaxSamplers) || type >= uint32_t(kGfxSamplerStates)) return GFXERR_INVALIDCALL;
  state_.samplerStates[sampler][type] = value;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetTransform(uint32_t state, const GfxMatrix& matrix) {
  GfxCall call{GfxCallKind::SetTransform, state};
  // The whole matrix goes into the log, so it can be inspected even for a state that is then
  // refused.
  call.matrix = matrix;
  GfxResult r = Record(call);
  if (GfxFailed(r)) return r;
  GfxMatrix* m = state_.Transform(state);
  if (!m) return GFXERR_INVALIDCALL;
  *m = matrix;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::GetTransform(uint32_t state, GfxMatrix& matrix) {
  GfxMatrix* m = state_.Transform(state);
  if (!m) return GFXERR_INVALIDCALL;
  matrix = *m;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetViewport(const GfxViewport& viewport) {
  GfxCall call{GfxCallKind::SetViewport};
  call.viewport = viewport;
  GfxResult r = Record(call);
  if (GfxFailed(r)) return r;
  state_.viewport = viewport;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::GetViewport(GfxViewport& viewport) {
  viewport = state_.viewport;
  return GFX_OK;
}

void GfxRecordingDevice::SetGammaRamp(uint32_t swapChain, bool calibrate, const GfxGammaRamp& ramp) {
  // There is no result to return, so a scripted failure is used up here and the ramp is stored all
  // the same.
  Record({GfxCallKind::SetGammaRamp, swapChain, calibrate ? 1u : 0u});
  gamma_ = ramp;
}

GfxResult GfxRecordingDevice::CreateAdditionalSwapChain(GfxPresentParameters& params, GfxSwapChain& out) {
  out = 0;
  GfxResult r = Record({GfxCallKind::CreateSwapChain, params.backBufferWidth, params.backBufferHeight});
  if (GfxFailed(r)) return r;
  out = nextChain_++;
  liveChains_.push_back(out);
  return GFX_OK;
}

GfxResult GfxRecordingDevice::ReleaseSwapChain(GfxSwapChain chain) {
  GfxResult r = Record({GfxCallKind::ReleaseSwapChain, chain});
  if (GfxFailed(r)) return r;
  auto it = std::find(liveChains_.begin(), liveChains_.end(), chain);
  if (it == liveChains_.end()) return GFXERR_INVALIDCALL;
  liveChains_.erase(it);
  return GFX_OK;
}

GfxResult GfxRecordingDevice::PresentSwapChain(GfxSwapChain chain) {
  GfxResult r = Record({GfxCallKind::PresentSwapChain, chain});
  if (GfxFailed(r)) return r;
  // Same handling as in Present: whichever kind of present comes first turns the pending loss into
  // a real one.
  if (lostPending_) {
    lostPending_ = false;
    lost_ = true;
  }
  return lost_ ? GFXERR_DEVICELOST : GFX_OK;
}

GfxResult GfxRecordingDevice::SetFVF(uint32_t fvf) { return Record({GfxCallKind::SetFVF, fvf}); }

GfxResult GfxRecordingDevice::DrawPrimitiveUP(uint32_t primitiveType, uint32_t primitiveCount, const void*,
                                              uint32_t stride) {
  return Record({GfxCallKind::Draw, primitiveType, primitiveCount, stride});
}

GfxResult GfxRecordingDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                                 GfxBuffer& out) {
  // Held over both logging and the store's change, so that with several threads the log order
  // matches the order in which handles are handed out.
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  out = 0;
  GfxResult r = Record({GfxCallKind::CreateVertexBuffer, length, usage, pool});
  if (GfxFailed(r)) return r;
  return buffers_.Create(false, length, usage, fvf, pool, out);
}

GfxResult GfxRecordingDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                                GfxBuffer& out) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  out = 0;
  GfxResult r = Record({GfxCallKind::CreateIndexBuffer, length, usage, pool});
  if (GfxFailed(r)) return r;
  return buffers_.Create(true, length, usage, format, pool, out);
}

GfxResult GfxRecordingDevice::ReleaseBuffer(GfxBuffer buffer) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  GfxResult r = Record({GfxCallKind::ReleaseBuffer, buffer});
  return GfxFailed(r) ? r : buffers_.Release(buffer);
}

GfxResult GfxRecordingDevice::LockBuffer(GfxBuffer buffer, uint32_t offset, uint32_t size, void** data,
                                         uint32_t flags) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Cleared before anything can fail, so the caller doesn't go on with an old pointer.
  if (data) *data = nullptr;
  GfxResult r = Record({GfxCallKind::LockBuffer, buffer, flags, offset});
  return GfxFailed(r) ? r : buffers_.Lock(buffer, offset, size, data, flags);
}

GfxResult GfxRecordingDevice::UnlockBuffer(GfxBuffer buffer) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  GfxResult r = Record({GfxCallKind::UnlockBuffer, buffer});
  if (GfxFailed(r)) {
    // Unlocked even though the call reports failure, so that the scripted error doesn't leave the
    // buffer locked in the store.
    buffers_.Unlock(buffer);
    return r;
  }
  return buffers_.Unlock(buffer);
}

GfxResult GfxRecordingDevice::CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                                      GfxVertexDeclaration& out) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  out = 0;
  GfxResult r = Record({GfxCallKind::CreateDeclaration, count});
  return GfxFailed(r) ? r : buffers_.CreateDeclaration(elements, count, out);
}

GfxResult GfxRecordingDevice::ReleaseVertexDeclaration(GfxVertexDeclaration declaration) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  GfxResult r = Record({GfxCallKind::ReleaseDeclaration, declaration});
  return GfxFailed(r) ? r : buffers_.ReleaseDeclaration(declaration);
}

GfxResult GfxRecordingDevice::SetVertexDeclaration(GfxVertexDeclaration declaration) {
  return Record({GfxCallKind::SetVertexDeclaration, declaration});
}

GfxResult GfxRecordingDevice::SetStreamSource(uint32_t stream, GfxBuffer buffer, uint32_t offset, uint32_t stride) {
  GfxCall call{GfxCallKind::SetStreamSource, stream, buffer, stride};
  // The three integer slots are taken, so the offset travels in z as a float, exact up to
  // 16777216.
  call.z = float(offset);
  return Record(call);
}

GfxResult GfxRecordingDevice::SetIndices(GfxBuffer buffer) { return Record({GfxCallKind::SetIndices, buffer}); }

GfxResult GfxRecordingDevice::SetVertexShader(uint32_t shader) {
  GfxResult r = Record({GfxCallKind::SetVertexShader, shader});
  if (GfxFailed(r)) return r;
  const Shader* s = FindShader(shader);
  // 0 unbinds and passes. Otherwise the handle must be live and of the vertex kind; a pixel
  // shader's handle is refused and the earlier binding stays.
  if (shader && (!s || !s->vertex)) return GFXERR_INVALIDCALL;
  vertexShader_ = shader;
  return GFX_OK;
}

const GfxRecordingDevice::Shader* GfxRecordingDevice::FindShader(GfxShader shader) const {
  // A handle is the slot number plus one, which leaves 0 for none: handle 3 is shaders_[2]. The
  // order of the tests matters, since the index is only valid after the first two.
  if (shader == 0 || shader > shaders_.size() || !shaders_[shader - 1].live) return nullptr;
  return &shaders_[shader - 1];
}

GfxResult GfxRecordingDevice::CreateShader(bool vertex, const char* source, GfxShader& out) {
  out = 0;
  GfxResult r = Record({vertex ? GfxCallKind::CreateVertexShader : GfxCallKind::CreatePixelShader});
  if (GfxFailed(r)) return r;
  // Nothing is compiled; each non-empty text is accepted and kept for ShaderSource.
  if (!source || !*source) return GFXERR_INVALIDCALL;
  shaders_.push_back({true, vertex, source});
  out = GfxShader(shaders_.size());
  // The entry was logged before the handle existed, so the handle is filled in afterwards;
  // Count(kind, handle) can then find the creation.
  if (recording_) calls_.back().a = out;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::CreateVertexShader(const char* source, GfxShader& out) {
  return CreateShader(true, source, out);
}

GfxResult GfxRecordingDevice::CreatePixelShader(const char* source, GfxShader& out) {
  return CreateShader(false, source, out);
}

GfxResult GfxRecordingDevice::ReleaseShader(GfxShader shader) {
  GfxResult r = Record({GfxCallKind::ReleaseShader, shader});
  if (GfxFailed(r)) return r;
  if (!FindShader(shader)) return GFXERR_INVALIDCALL;
  // The slot is reset, not erased: erasing would shift the slots behind it and change what their
  // handles mean.
  shaders_[shader - 1] = Shader{};
  if (vertexShader_ == shader) vertexShader_ = 0;
  if (pixelShader_ == shader) pixelShader_ = 0;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetPixelShader(GfxShader shader) {
  GfxResult r = Record({GfxCallKind::SetPixelShader, shader});
  if (GfxFailed(r)) return r;
  const Shader* s = FindShader(shader);
  if (shader && (!s || s->vertex)) return GFXERR_INVALIDCALL;
  pixelShader_ = shader;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  GfxResult r = Record({GfxCallKind::SetVertexShaderConstant, start, count});
  if (GfxFailed(r)) return r;
  // start + count could wrap, as 4 + 0xFFFFFFFF does to 3, so the count is compared with the room
  // left; the earlier test on start keeps that subtraction from going below 0. A start equal to
  // the limit passes only with a count of 0.
  if (!data || start > kGfxVertexShaderConstants || count > kGfxVertexShaderConstants - start)
    return GFXERR_INVALIDCALL;
  // Data is packed four floats to a register: with start 5 and count 2, floats 0 to 3 go to
  // register 5 and 4 to 7 to register 6.
  for (uint32_t i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) vertexConstants_[start + i][k] = data[i * 4 + k];
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  GfxResult r = Record({GfxCallKind::SetPixelShaderConstant, start, count});
  if (GfxFailed(r)) return r;
  if (!data || start > kGfxPixelShaderConstants || count > kGfxPixelShaderConstants - start)
    return GFXERR_INVALIDCALL;
  for (uint32_t i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) pixelConstants_[start + i][k] = data[i * 4 + k];
  return GFX_OK;
}

std::string GfxRecordingDevice::ShaderSource(GfxShader shader) const {
  const Shader* s = FindShader(shader);
  // A copy, so it stays valid after the shader is released; an unknown or released handle gives an
  // empty string.
  return s ? s->source : std::string();
}

int GfxRecordingDevice::LiveShaders() const {
  int n = 0;
  for (const Shader& s : shaders_) n += s.live ? 1 : 0;
  return n;
}

GfxResult GfxRecordingDevice::DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount) {
  // Logged order differs from the argument order: the primitive count is second, as in the other
  // draw entries, and the start vertex third.
  return Record({GfxCallKind::DrawPrimitive, primitiveType, primitiveCount, startVertex});
}

GfxResult GfxRecordingDevice::DrawIndexedPrimitive(uint32_t primitiveType, int32_t, uint32_t, uint32_t numVertices,
                                                   uint32_t startIndex, uint32_t primitiveCount) {
  GfxCall call{GfxCallKind::DrawIndexedPrimitive, primitiveType, primitiveCount, startIndex};
  // The vertex count uses the float slot; the two unnamed arguments aren't logged.
  call.z = float(numVertices);
  return Record(call);
}

GfxResult GfxRecordingDevice::SetMaterial(const GfxMaterial& material) {
  GfxResult r = Record({GfxCallKind::SetMaterial});
  // The log entry carries no material values, so material_ is where to look for them; a failure
  // keeps the old one.
  if (!GfxFailed(r)) material_ = material;
  return r;
}

GfxResult GfxRecordingDevice::SetTexture(uint32_t stage, GfxTexture texture) {
  return Record({GfxCallKind::SetTexture, stage, texture});
}

GfxResult GfxRecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                            uint32_t format, uint32_t pool, GfxTexture& out) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  out = 0;
  GfxResult r = Record({GfxCallKind::CreateTexture, width, height, format});
  return GfxFailed(r) ? r : textures_.Create(false, width, height, levels, usage, format, pool, out);
}

GfxResult GfxRecordingDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, GfxTexture& out) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  out = 0;
  // Logged under the same kind as a flat texture, with the edge as both width and height, so Count
  // can't tell the two apart.
  GfxResult r = Record({GfxCallKind::CreateTexture, edge, edge, format});
  return GfxFailed(r) ? r : textures_.Create(true, edge, edge, levels, usage, format, pool, out);
}

GfxResult GfxRecordingDevice::ReleaseTexture(GfxTexture texture) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  GfxResult r = Record({GfxCallKind::ReleaseTexture, texture});
  return GfxFailed(r) ? r : textures_.Release(texture);
}

GfxResult GfxRecordingDevice::GetLevelDesc(GfxTexture texture, uint32_t level, GfxSurfaceDesc& out) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // A plain query: not logged and not open to FailNext.
  return textures_.Describe(texture, level, out);
}

GfxResult GfxRecordingDevice::LockRect(GfxTexture texture, uint32_t level, GfxLockedRect& out, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  out = GfxLockedRect{};
  GfxResult r = Record({GfxCallKind::LockRect, texture, level, flags});
  return GfxFailed(r) ? r : textures_.Lock(texture, level, out, flags);
}

GfxResult GfxRecordingDevice::UnlockRect(GfxTexture texture, uint32_t level) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  GfxResult r = Record({GfxCallKind::UnlockRect, texture, level});
  // Runs before the result of Record is looked at, so a scripted failure still ends the lock; that
  // failure then takes precedence over the store's answer.
  GfxResult u = textures_.Unlock(texture, level);
  return GfxFailed(r) ? r : u;
}

GfxResult GfxRecordingDevice::UpdateTexture(GfxTexture source, GfxTexture destination) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  GfxResult r = Record({GfxCallKind::UpdateTexture, source, destination});
  return GfxFailed(r) ? r : textures_.Update(source, destination);
}

GfxResult GfxRecordingDevice::GetRenderTargetData(GfxSurface source, GfxTexture destination) {
  GfxResult r = Record({GfxCallKind::GetRenderTargetData, source, destination});
  if (GfxFailed(r)) return r;
  return textures_.Get(destination) ? GFX_OK : GFXERR_INVALIDCALL;  // nothing is drawn: the texels stay
}

GfxResult GfxRecordingDevice::GetTextureSurface(GfxTexture texture, uint32_t face, GfxSurface& out) {
  out = 0;
  GfxTextureStore::Texture* t = textures_.Get(texture);
  // A flat texture has only face 0, a cube faces 0 to 5; handles from 268435456 (1 << 28) up are
  // refused.
  if (!t || face >= (t->cube ? 6u : 1u) || texture >= (1u << 28)) return GFXERR_INVALIDCALL;
  out = GfxTextureSurface(texture, face);
  return GFX_OK;
}

GfxResult GfxRecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                        GfxSurface& out) {
  out = 0;
  GfxResult r = Record({GfxCallKind::CreateDepthStencilSurface, width, height, format});
  if (GfxFailed(r)) return r;
  out = nextDepthSurface_++;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::SetLight(uint32_t index, const GfxLight& light) {
  GfxResult r = Record({GfxCallKind::SetLight, index, light.type});
  if (GfxFailed(r)) return r;
  if (index >= uint32_t(kGfxMaxLights)) return GFXERR_INVALIDCALL;
  lights_[index] = light;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::LightEnable(uint32_t index, bool enable) {
  GfxResult r = Record({GfxCallKind::LightEnable, index, enable ? 1u : 0u});
  if (GfxFailed(r)) return r;
  if (index >= uint32_t(kGfxMaxLights)) return GFXERR_INVALIDCALL;
  lightOn_[index] = enable;
  return GFX_OK;
}

GfxResult GfxRecordingDevice::ReadBackBuffer(std::vector<uint8_t>& bgra, uint32_t& width, uint32_t& height) {
  // Outputs are emptied before the refusal, so the caller finds no stale picture or size.
  bgra.clear();
  width = height = 0;
  return GFXERR_NOTAVAILABLE;  // nothing is drawn
}

void GfxRecordingDevice::InjectDeviceLoss(int stillLostQueries) {
  // Only arms the loss: calls go on as before until the next Present or PresentSwapChain that
  // isn't made to fail.
  lostPending_ = true;
  stillLost_ = stillLostQueries;
}

}  // namespace platform
