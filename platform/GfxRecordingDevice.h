/*
 * Stands in for a graphics device: the engine drives it through the GfxDevice interface, while a
 * test holds the concrete type and looks at the same object from the other side. Set-up calls such
 * as FailNext, SetDrawHook and SetTexturePitchPadding change members that later device calls work
 * against, so they must come before the calls they are meant to affect. Results are read back
 * through Calls, Count and the accessors, many of which return references into the live object,
 * not snapshots. Buffers and textures sit in two stores held by value, so they end with the
 * device.
 */
#pragma once
// A device that records every call and draws nothing: tests read the record to
// see exactly what reached the device, and can make chosen calls fail.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/GfxBufferStore.h"
#include "platform/GfxDevice.h"
#include "platform/GfxTextureStore.h"
#include "platform/GfxStateBlock.h"

namespace platform {

// The values double as indices into failResult_ and failCount_, which are sized by Count, so a new
// kind must go before Count and the numbering must stay without gaps. Some queries, such as
// GetViewport and GetLevelDesc, have no kind here and so cannot be named in FailNext.
enum class GfxCallKind : uint8_t {
  Reset, BeginScene, EndScene, Clear, Present, SetRenderTarget, SetDepthStencilSurface,
  SetRenderState, SetTextureStageState, SetSamplerState, SetTransform, SetViewport,
  SetGammaRamp, CreateSwapChain, ReleaseSwapChain, PresentSwapChain, SetFVF, Draw,
  CreateVertexBuffer, CreateIndexBuffer, ReleaseBuffer, LockBuffer, UnlockBuffer, CreateDeclaration,
  ReleaseDeclaration, SetVertexDeclaration, SetStreamSource, SetIndices, SetVertexShader, DrawPrimitive,
  DrawIndexedPrimitive, SetMaterial, SetTexture, CreateTexture, ReleaseTexture, LockRect, UnlockRect,
  UpdateTexture, GetRenderTargetData, CreateDepthStencilSurface, SetLight, LightEnable,
  CreateVertexShader, CreatePixelShader, ReleaseShader, SetPixelShader, SetVertexShaderConstant,
  SetPixelShaderConstant, Count
};

// One flat layout serves all kinds. Only kind lacks a default, so whoever builds a record must set
// it; a field that a kind does not use reads as its default and gives no sign that it is
// meaningless. Each entry carries a whole matrix and viewport, so long recordings grow quickly.
struct GfxCall {
  GfxCallKind kind;
  // Three slots cannot hold all six arguments of DrawIndexedPrimitive, so do not expect a record
  // to describe a call completely.
  uint32_t a = 0, b = 0, c = 0;  // state / stage / index, value, ...
  float z = 0.0f;                 // clear depth
  GfxMatrix matrix{};             // SetTransform
  GfxViewport viewport{};         // SetViewport
};

class GfxRecordingDevice : public GfxDevice {
 public:
  // The parameters are const here, so creating a device cannot alter the caller's struct. Reset
  // takes a non-const reference and may write to it.
  explicit GfxRecordingDevice(const GfxPresentParameters& params);

  GfxResult TestCooperativeLevel() override;
  GfxResult Reset(GfxPresentParameters& params) override;
  GfxResult BeginScene() override;
  GfxResult EndScene() override;
  GfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  GfxResult Present() override;
  GfxResult GetRenderTarget(uint32_t index, GfxSurface& out) override;
  GfxResult SetRenderTarget(uint32_t index, GfxSurface surface) override;
  GfxResult GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface& out) override;
  GfxResult GetDepthStencilSurface(GfxSurface& out) override;
  GfxResult SetDepthStencilSurface(GfxSurface surface) override;
  GfxResult ReleaseSurface(GfxSurface surface) override;
  GfxResult SetRenderState(uint32_t state, uint32_t value) override;
  GfxResult GetRenderState(uint32_t state, uint32_t& value) override;
  GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  GfxResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
  GfxResult SetTransform(uint32_t state, const GfxMatrix& matrix) override;
  GfxResult GetTransform(uint32_t state, GfxMatrix& matrix) override;
  GfxResult SetViewport(const GfxViewport& viewport) override;
  GfxResult GetViewport(GfxViewport& viewport) override;
  void SetGammaRamp(uint32_t swapChain, bool calibrate, const GfxGammaRamp& ramp) override;
  GfxResult CreateAdditionalSwapChain(GfxPresentParameters& params, GfxSwapChain& out) override;
  GfxResult ReleaseSwapChain(GfxSwapChain chain) override;
  GfxResult PresentSwapChain(GfxSwapChain chain) override;
  GfxResult SetFVF(uint32_t fvf) override;
  GfxResult DrawPrimitiveUP(uint32_t primitiveType, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
  GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               GfxBuffer& out) override;
  GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              GfxBuffer& out) override;
  GfxResult ReleaseBuffer(GfxBuffer buffer) override;
  GfxResult LockBuffer(GfxBuffer buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  GfxResult UnlockBuffer(GfxBuffer buffer) override;
  GfxResult CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                    GfxVertexDeclaration& out) override;
  GfxResult ReleaseVertexDeclaration(GfxVertexDeclaration declaration) override;
  GfxResult SetVertexDeclaration(GfxVertexDeclaration declaration) override;
  GfxResult SetStreamSource(uint32_t stream, GfxBuffer buffer, uint32_t offset, uint32_t stride) override;
  GfxResult SetIndices(GfxBuffer buffer) override;
  GfxResult SetVertexShader(uint32_t shader) override;
  GfxResult CreateVertexShader(const char* source, GfxShader& out) override;
  GfxResult CreatePixelShader(const char* source, GfxShader& out) override;
  GfxResult ReleaseShader(GfxShader shader) override;
  GfxResult SetPixelShader(GfxShader shader) override;
  GfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GfxResult DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount) override;
  GfxResult DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t primitiveCount) override;
  GfxResult SetMaterial(const GfxMaterial& material) override;
  GfxResult SetTexture(uint32_t stage, GfxTexture texture) override;
  GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, GfxTexture& out) override;
  GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                              GfxTexture& out) override;
  GfxResult ReleaseTexture(GfxTexture texture) override;
  GfxResult GetLevelDesc(GfxTexture texture, uint32_t level, GfxSurfaceDesc& out) override;
  // Step from row to row by the pitch of the lock, not by width times texel size. After
  // SetTexturePitchPadding(16), a row of four 32-bit texels in a newly created texture takes 16 +
  // 16 = 32 bytes.
  GfxResult LockRect(GfxTexture texture, uint32_t level, GfxLockedRect& out, uint32_t flags) override;
  GfxResult UnlockRect(GfxTexture texture, uint32_t level) override;
  GfxResult UpdateTexture(GfxTexture source, GfxTexture destination) override;
  GfxResult GetRenderTargetData(GfxSurface source, GfxTexture destination) override;
  GfxResult GetTextureSurface(GfxTexture texture, uint32_t face, GfxSurface& out) override;
  GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, GfxSurface& out) override;
  GfxResult SetLight(uint32_t index, const GfxLight& light) override;
  GfxResult LightEnable(uint32_t index, bool enable) override;
  GfxResult ReadBackBuffer(std::vector<uint8_t>& bgra, uint32_t& width, uint32_t& height) override;
  void InjectDeviceLoss(int stillLostQueries = 0) override;
  // True on whichever thread asks, so code that branches on this takes its render-thread path
  // under test, and a call from the wrong thread will not show up here.
  bool IsRenderThread() const override { return true; }

  // The record.
  const std::vector<GfxCall>& Calls() const { return calls_; }
  // Empties the log alone: device state, queued failures and live resources stay as they were.
  // References to entries obtained through Calls() dangle afterwards.
  void ClearCalls() { calls_.clear(); }
  // How many recorded calls are of this kind (and, when given, this first argument).
  int Count(GfxCallKind kind) const;
  // Zero is a real filter, not a wildcard: Count(kind, 0) picks this overload and asks for calls
  // whose first argument is 0, while Count(kind) takes them whatever the argument.
  int Count(GfxCallKind kind, uint32_t a) const;
  // Turns recording off (the benchmark measures the cache, not the record).
  void SetRecording(bool on) { recording_ = on; }
  // Called after every indexed draw is recorded: tests read the bound buffers
  // there, before a later lock overwrites them.
  void SetDrawHook(std::function<void(const GfxCall&)> hook) { drawHook_ = std::move(hook); }

  // The next `times` calls of this kind fail with `result` (they are still recorded).
  void FailNext(GfxCallKind kind, GfxResult result, int times = 1);

  // The const accessors cannot take mutex_, which is not mutable, so read through them when no
  // other thread is using the device. The reference follows later changes; copy the block to
  // compare before and after.
  const GfxStateBlock& State() const { return state_; }
  const GfxPresentParameters& Parameters() const { return params_; }
  const GfxGammaRamp& GammaRamp() const { return gamma_; }
  int LiveSwapChains() const { return int(liveChains_.size()); }
  // Hands out the store itself, so a test can reach buffers without a LockBuffer call that would
  // add to the record it is checking.
  GfxBufferStore& Buffers() { return buffers_; }
  GfxTextureStore& Textures() { return textures_; }
  // Textures created from now on lock with rows this many bytes wider than
  // their texels (0: packed rows).
  void SetTexturePitchPadding(uint32_t bytes) { textures_.SetRowPadding(bytes); }
  const GfxMaterial& Material() const { return material_; }
  // The index is not checked: i must lie between 0 and kGfxMaxLights - 1, and the same holds for
  // LightEnabled.
  const GfxLight& Light(int i) const { return lights_[i]; }
  bool LightEnabled(int i) const { return lightOn_[i]; }
  // Shader programs: the source a live program was made from ("" when none).
  std::string ShaderSource(GfxShader shader) const;
  int LiveShaders() const;
  GfxShader CurrentVertexShader() const { return vertexShader_; }
  GfxShader CurrentPixelShader() const { return pixelShader_; }
  // Points at the four floats of one register inside the member array, so VertexConstant(5)[2] is
  // the third float of register 5. The register must be below kGfxVertexShaderConstants, and a
  // later write to it shows through the same pointer.
  const float* VertexConstant(uint32_t reg) const { return vertexConstants_[reg]; }
  const float* PixelConstant(uint32_t reg) const { return pixelConstants_[reg]; }

 private:
  // Returns a result so that a failure queued for the call's kind can travel back to the caller.
  // Since mutex_ is recursive, a thread already holding it can enter another locking method, as a
  // draw hook might, without blocking itself.
  GfxResult Record(const GfxCall& call);

  // Resources may be created, locked and released on any thread (as on the
  // GL device): the record and the stores are guarded.
  std::recursive_mutex mutex_;

  GfxPresentParameters params_;
  GfxStateBlock state_;
  GfxGammaRamp gamma_{};
  std::vector<GfxCall> calls_;
  bool recording_ = true;
  std::function<void(const GfxCall&)> drawHook_;
  // Paired with failCount_ by kind: one holds the result to give, the other how many calls still
  // get it. After FailNext(GfxCallKind::LockBuffer, r, 2), two locks fail with r and the third
  // runs normally, while other kinds are unaffected. With one slot per kind, two different results
  // cannot be queued for the same kind.
  GfxResult failResult_[size_t(GfxCallKind::Count)] = {};
  int failCount_[size_t(GfxCallKind::Count)] = {};
  bool lostPending_ = false, lost_ = false;
  int stillLost_ = 0;
  std::vector<GfxSwapChain> liveChains_;
  GfxBufferStore buffers_;
  GfxTextureStore textures_;
  GfxSurface nextDepthSurface_ = 100;
  GfxMaterial material_;
  // Settings and on/off flags are separate arrays under the same index, so a flag can change
  // without touching the light's settings.
  GfxLight lights_[kGfxMaxLights];
  bool lightOn_[kGfxMaxLights] = {};
  GfxSwapChain nextChain_ = 1;
  // Vertex and pixel programs share one list, and the vertex flag tells them apart. The source is
  // an owned string, so it does not depend on the caller's text staying alive.
  struct Shader {
    bool live = false, vertex = false;
    std::string source;
  };
  // Entries must keep their places, which is why each has a live flag. Erasing the first of four
  // would make handle 3 reach index 2, where the program of handle 4 would now sit.
  std::vector<Shader> shaders_;  // shader n at n - 1
  // Handles start at 1, so 0 never names an entry in shaders_ and can mean that nothing is bound.
  GfxShader vertexShader_ = 0, pixelShader_ = 0;
  float vertexConstants_[kGfxVertexShaderConstants][4] = {};
  float pixelConstants_[kGfxPixelShaderConstants][4] = {};
  GfxResult CreateShader(bool vertex, const char* source, GfxShader& out);
  // The pointer leads into shaders_, so do not keep it across a shader creation: growing the
  // vector may move the entries.
  const Shader* FindShader(GfxShader shader) const;
};

}  // namespace platform
