#pragma once
// The graphics device the renderer draws through: a Direct3D-9-style device.
// Real backend: OpenGL 3.3 core (GfxGLDevice). Test backend: GfxRecordingDevice,
// which keeps every call and draws nothing.
//
// Threads: the device's calls are made on the render thread, the thread that
// created it (for GL, the thread that owns the context), and from any other
// thread fail with GFXERR_INVALIDCALL and change nothing; except that buffers,
// vertex declarations and textures may be created, described, locked,
// unlocked, copied (UpdateTexture) and released on any thread, on both
// backends. A release off the render thread leaves the render thread's
// bindings of the resource alone.
#include <cstdint>
#include <vector>

#include "platform/GfxTypes.h"

namespace platform {

class GfxDevice {
 public:
  virtual ~GfxDevice() = default;

  // Lost-device protocol. A present that finds the device lost returns
  // GFXERR_DEVICELOST; the cooperative level then answers GFXERR_DEVICELOST
  // while it cannot be reset and GFXERR_DEVICENOTRESET once Reset may be called.
  virtual GfxResult TestCooperativeLevel() = 0;
  // Re-creates the back buffer and depth-stencil with new parameters and returns
  // every state to its default. Additional swap chains must be released first.
  virtual GfxResult Reset(GfxPresentParameters& params) = 0;

  virtual GfxResult BeginScene() = 0;
  virtual GfxResult EndScene() = 0;
  // Clears the current viewport of the current target (flags: GfxClear).
  virtual GfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
  virtual GfxResult Present() = 0;

  // Surfaces: the frame buffer (render target 0 as created), the back buffer of
  // swap chain 0 and the automatic depth-stencil. Surfaces handed out must be
  // given back with ReleaseSurface.
  virtual GfxResult GetRenderTarget(uint32_t index, GfxSurface& out) = 0;
  virtual GfxResult SetRenderTarget(uint32_t index, GfxSurface surface) = 0;
  virtual GfxResult GetBackBuffer(uint32_t swapChain, uint32_t index, GfxSurface& out) = 0;
  virtual GfxResult GetDepthStencilSurface(GfxSurface& out) = 0;
  virtual GfxResult SetDepthStencilSurface(GfxSurface surface) = 0;
  virtual GfxResult ReleaseSurface(GfxSurface surface) = 0;

  virtual GfxResult SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual GfxResult GetRenderState(uint32_t state, uint32_t& value) = 0;
  virtual GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual GfxResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
  virtual GfxResult SetTransform(uint32_t state, const GfxMatrix& matrix) = 0;
  virtual GfxResult GetTransform(uint32_t state, GfxMatrix& matrix) = 0;
  virtual GfxResult SetViewport(const GfxViewport& viewport) = 0;
  virtual GfxResult GetViewport(GfxViewport& viewport) = 0;
  virtual void SetGammaRamp(uint32_t swapChain, bool calibrate, const GfxGammaRamp& ramp) = 0;

  // Additional swap chains (one per extra window), windowed only.
  virtual GfxResult CreateAdditionalSwapChain(GfxPresentParameters& params, GfxSwapChain& out) = 0;
  virtual GfxResult ReleaseSwapChain(GfxSwapChain chain) = 0;
  virtual GfxResult PresentSwapChain(GfxSwapChain chain) = 0;

  // Drawing from memory (the vertex programs read the states and transforms):
  // the flexible vertex format of the vertices, then primitives of a type
  // (1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 fan).
  // Formats drawn so far: a position (0x2) or pre-transformed position (0x4)
  // with an optional diffuse colour (0x40).
  virtual GfxResult SetFVF(uint32_t fvf) = 0;
  virtual GfxResult DrawPrimitiveUP(uint32_t primitiveType, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;

  // ---- Buffers, declarations and indexed drawing ----
  // A vertex buffer of `length` bytes (usage: GfxBufferUsage; pool: GfxPool).
  // Every buffer keeps its bytes in memory; a lock hands out a pointer into
  // them. DISCARD and NOOVERWRITE are accepted on dynamic buffers.
  virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       GfxBuffer& out) = 0;
  // An index buffer of 16-bit indexes (format GfxIndexFormat::Index16).
  virtual GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      GfxBuffer& out) = 0;
  virtual GfxResult ReleaseBuffer(GfxBuffer buffer) = 0;
  // offset and size in bytes; size 0 locks the whole buffer.
  virtual GfxResult LockBuffer(GfxBuffer buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult UnlockBuffer(GfxBuffer buffer) = 0;
  // Elements of up to 16 streams, without an end marker.
  virtual GfxResult CreateVertexDeclaration(const GfxVertexElement* elements, uint32_t count,
                                            GfxVertexDeclaration& out) = 0;
  virtual GfxResult ReleaseVertexDeclaration(GfxVertexDeclaration declaration) = 0;
  virtual GfxResult SetVertexDeclaration(GfxVertexDeclaration declaration) = 0;
  virtual GfxResult SetStreamSource(uint32_t stream, GfxBuffer buffer, uint32_t offset, uint32_t stride) = 0;
  virtual GfxResult SetIndices(GfxBuffer buffer) = 0;
  // 0 returns to the fixed-function pipeline.
  virtual GfxResult SetVertexShader(uint32_t shader) = 0;

  // ---- Vertex and pixel programs (GLSL 3.30) ----
  // A program of our own replaces one half of the fixed-function pipeline and
  // speaks its interface, so either half combines with the other:
  //   vertex inputs: location 0 inPosition (vec4), 1 inDiffuse, 2 inNormal (vec3),
  //     3 inSpecular, 4.. inTex[8] (vec4 each);
  //   in-between values: vDiffuse, vSpecular (vec4), vTex[8] (vec4), vFog (float);
  //   pixel output: outColor;
  //   constants: "uniform vec4 vc[64]" (vertex) and "uniform vec4 pc[32]" (pixel);
  //   samplers: uSampler0..7 read the textures of stages 0..7;
  //   a vertex program writes clip positions with z already mapped to GL's
  //   range and flips y when uFlipY is set (drawing into a texture).
  virtual GfxResult CreateVertexShader(const char* source, GfxShader& out) = 0;
  virtual GfxResult CreatePixelShader(const char* source, GfxShader& out) = 0;
  virtual GfxResult ReleaseShader(GfxShader shader) = 0;
  // 0 returns to the fixed-function pixel stages.
  virtual GfxResult SetPixelShader(GfxShader shader) = 0;
  // count float4 registers from `start`.
  virtual GfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual GfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual GfxResult DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual GfxResult DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;
  virtual GfxResult SetMaterial(const GfxMaterial& material) = 0;
  virtual GfxResult SetTexture(uint32_t stage, GfxTexture texture) = 0;

  // ---- Lights: slots 0..7 ----
  virtual GfxResult SetLight(uint32_t index, const GfxLight& light) = 0;
  virtual GfxResult LightEnable(uint32_t index, bool enable) = 0;

  // ---- Textures ----
  // Every texture keeps its texels in memory, level by level (cube maps face
  // by face, faces 0..5 in the usual +X, -X, +Y, -Y, +Z, -Z order); rows run
  // from the top. levels 0 makes the whole chain down to 1 x 1.
  virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool, GfxTexture& out) = 0;
  virtual GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                      GfxTexture& out) = 0;
  virtual GfxResult ReleaseTexture(GfxTexture texture) = 0;
  virtual GfxResult GetLevelDesc(GfxTexture texture, uint32_t level, GfxSurfaceDesc& out) = 0;
  // Locks a level of a 2D texture (flags: GfxLock::ReadOnly).
  virtual GfxResult LockRect(GfxTexture texture, uint32_t level, GfxLockedRect& out, uint32_t flags) = 0;
  virtual GfxResult UnlockRect(GfxTexture texture, uint32_t level) = 0;
  // Copies every level of one texture into another of the same size and format.
  virtual GfxResult UpdateTexture(GfxTexture source, GfxTexture destination) = 0;
  // Copies a render target (the frame buffer) into level 0 of a texture of its size and format.
  virtual GfxResult GetRenderTargetData(GfxSurface source, GfxTexture destination) = 0;
  // Level 0 of a texture (face 0) or of one face (0..5) of a cube texture as a
  // surface to draw into (given back with ReleaseSurface).
  virtual GfxResult GetTextureSurface(GfxTexture texture, uint32_t face, GfxSurface& out) = 0;
  // A depth-stencil surface of its own (given back with ReleaseSurface).
  virtual GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              GfxSurface& out) = 0;

  // Reads the back buffer of swap chain 0 as BGRA bytes, top row first.
  virtual GfxResult ReadBackBuffer(std::vector<uint8_t>& bgra, uint32_t& width, uint32_t& height) = 0;

  // Test hook: the next present reports a lost device. The cooperative level
  // then answers "still lost" stillLostQueries times before it allows a reset.
  virtual void InjectDeviceLoss(int stillLostQueries = 0) = 0;

  // True on the thread that may call the device.
  virtual bool IsRenderThread() const = 0;
};

}  // namespace platform
