#pragma once
// The device over OpenGL 3.3 core. It draws into a back buffer of its own (a
// framebuffer object of the requested size, colour format, depth format and
// sample count) and a present copies that into the window. This keeps the
// back-buffer size and formats exactly as asked, makes a reset a re-creation
// of that framebuffer, and lets a viewport reach beyond the back buffer.
//
// Conventions kept for the renderer: matrices are row-vector; depth 0..1 is
// mapped by the vertex programs (gl z = 2z - w); culling and winding follow
// the visible orientation on screen as Direct3D defines it; colours are ARGB.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/GfxBufferStore.h"
#include "platform/GfxDevice.h"
#include "platform/GfxGLFixedFunction.h"
#include "platform/GfxTextureStore.h"
#include "platform/GfxStateBlock.h"

namespace platform {

class GfxGLDevice : public GfxDevice {
 public:
  // Creates the GL context on the window and the back buffer; the calling
  // thread becomes the render thread.
  static GfxResult Create(GfxWindowHandle window, GfxPresentParameters& params, int maxSamples,
                          GfxDevice** out);
  // The context attributes every window and context of this backend uses.
  static void SetContextAttributes();
  ~GfxGLDevice() override;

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
  bool IsRenderThread() const override { return std::this_thread::get_id() == renderThread_; }

  const GfxStateBlock& State() const { return state_; }
  // Reads a depth-stencil surface (the automatic one of a single-sample back
  // buffer, or one made by CreateDepthStencilSurface) as depths 0..1, top
  // row first.
  GfxResult ReadDepthSurface(GfxSurface surface, std::vector<float>& depth, uint32_t& width, uint32_t& height);

 private:
  // A colour + depth-stencil framebuffer, optionally multisampled, with the
  // single-sample framebuffer it resolves into.
  struct BackBuffer {
    uint32_t fbo = 0, color = 0, depth = 0;
    uint32_t resolveFbo = 0, resolveColor = 0;
    uint32_t width = 0, height = 0, format = 0, depthFormat = 0, samples = 0;
    bool hasDepth = false;
  };
  struct Chain {
    GfxSwapChain id = 0;
    GfxWindowHandle window = nullptr;
    BackBuffer buffer;
  };

  GfxGLDevice() = default;
  bool MakeBackBuffer(BackBuffer& b, const GfxPresentParameters& params);
  void FreeBackBuffer(BackBuffer& b);
  // The single-sample framebuffer holding the finished picture of b.
  uint32_t ResolvedFbo(const BackBuffer& b);
  void BlitToWindow(const BackBuffer& b, GfxWindowHandle window);
  void BindTarget();
  void ApplyViewport();
  void ApplyRenderState(uint32_t state);
  void ApplyAllStates();
  uint32_t TargetHeight() const;

  bool MakeProgram();
  // The elements drawn: the current declaration, or stream 0 laid out by the vertex format.
  bool CurrentElements(std::vector<GfxVertexElement>& out) const;
  // Binds the vertex arrays of the elements and sets the program's inputs.
  bool PrepareDraw(const std::vector<GfxVertexElement>& elements, const uint32_t* streamBuffers,
                   const uint32_t* streamOffsets, const uint32_t* streamStrides, bool triangles);
  uint32_t UploadBuffer(GfxBuffer buffer);
  // The GL texture of a device texture, uploaded when its texels changed; 0 when it cannot be drawn.
  uint32_t UploadTexture(GfxTexture texture);
  // The GL cube map of a device cube texture, uploaded when its texels changed; 0 when it cannot be drawn.
  uint32_t UploadCubeTexture(GfxTexture texture);
  // Binds the stage textures with their sampler states: 2D ones to units
  // 0..7, cube maps to units 8..15. textured[s]: 0 none, 1 2D, 2 cube.
  void BindTextures(uint8_t* textured);

  GfxWindowHandle window_ = nullptr;
  void* context_ = nullptr;
  std::thread::id renderThread_;
  int maxSamples_ = 0;
  // Optional GL features: anisotropic filtering (with its largest ratio) and
  // the mirror-once addressing mode.
  bool anisotropy_ = false, mirrorOnce_ = false;
  float maxAnisotropy_ = 1.0f;
  GfxPresentParameters params_;
  BackBuffer back_;
  GfxStateBlock state_;
  GfxSurface colorTarget_ = 0, depthTarget_ = 0;
  // Drawing into a texture: its framebuffer and size. Pictures drawn there
  // are turned upside down so texture row 0 is the picture's top row.
  uint32_t textureFbo_ = 0, textureWidth_ = 0, textureHeight_ = 0;
  // Depth-stencil surfaces of their own: depth textures (slot n is surface
  // kDepthSurfaceBit | n + 1), and a framebuffer to read them through.
  struct DepthSurface {
    uint32_t glName = 0, width = 0, height = 0, format = 0;
  };
  std::vector<DepthSurface> depthSurfaces_;
  uint32_t readFbo_ = 0;
  const DepthSurface* FindDepthSurface(GfxSurface surface) const;
  uint32_t CurrentDepthFormat() const;
  bool ToTexture() const { return (colorTarget_ & kGfxTextureSurfaceBit) != 0; }
  std::vector<Chain> chains_;
  GfxSwapChain nextChain_ = 1;
  bool lostPending_ = false, lost_ = false;
  int stillLost_ = 0;
  // Drawing: one program, vertex array and streaming buffer, made on first use.
  uint32_t fvf_ = 0;
  bool useDeclaration_ = false;
  GfxVertexDeclaration declaration_ = 0;
  // Buffers, declarations and textures may be created, locked, filled and
  // released on any thread; the stores are guarded by resourceMutex_, and the
  // GL objects are made and refilled on the render thread when first drawn
  // after a change. GL names of resources released elsewhere wait in dead*_
  // for the render thread to delete them.
  std::mutex resourceMutex_;
  GfxBufferStore buffers_;
  GfxTextureStore textures_;
  std::vector<uint32_t> deadBuffers_, deadTextures_;
  // Deletes the GL objects of resources released off the render thread
  // (render thread, resourceMutex_ held).
  void DeleteDeadObjects();
  GfxBuffer streams_[16] = {};
  uint32_t streamOffsets_[16] = {}, streamStrides_[16] = {};
  GfxBuffer indices_ = 0;
  GfxMaterial material_;
  GfxLight lights_[kGfxMaxLights];
  bool lightOn_[kGfxMaxLights] = {};
  GfxTexture boundTextures_[kGfxMaxSamplers] = {};
  uint32_t vao_ = 0, vbo_ = 0;
  GfxGLFixedFunction fixed_;
  // The fixed-function program with the cylindrical-wrapping stage, made when
  // first drawn with a wrapping state set.
  GfxGLFixedFunction fixedWrap_;
  bool wrapUnavailable_ = false;  // the wrapping stage did not compile here
  // The fixed-function programs fixed to the stages drawn with (see
  // GfxGLFixedFunction::PixelVariant), bit 31 of the key marking the wrapping
  // stage; a variant that does not compile is kept empty and drawn by fixed_
  // or fixedWrap_.
  std::map<uint32_t, std::unique_ptr<GfxGLFixedFunction>> fixedVariants_;
  // Programs of our own: GL shader objects (shader n at n - 1), the current
  // pair, and one linked program per pair drawn with (each with the
  // fixed-function half it needs), made on first use.
  struct Shader {
    uint32_t glName = 0;
    bool vertex = false;
  };
  std::vector<Shader> shaders_;
  GfxShader vertexShader_ = 0, pixelShader_ = 0;
  std::map<uint64_t, std::unique_ptr<GfxGLFixedFunction>> programs_;
  float vertexConstants_[kGfxVertexShaderConstants][4] = {};
  float pixelConstants_[kGfxPixelShaderConstants][4] = {};
  GfxResult CreateShader(bool vertex, const char* source, GfxShader& out);
  const Shader* FindShader(GfxShader shader) const;
  // The program for the current pair (the fixed-function one when neither is set).
  GfxGLFixedFunction* CurrentProgram(bool triangles, const uint8_t* textured);
};

}  // namespace platform
