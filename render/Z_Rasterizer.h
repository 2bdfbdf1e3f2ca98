#pragma once
// The renderer's device: one set of functions over rasterizer-wide state (the
// window, the graphics system object, the device, the display settings, the
// adapter record and the state caches). Everything the game draws goes
// through it.
//
// Threads: the rasterizer runs on the render (main) thread. Pools may be used
// from the battle loader's thread: their creates hold a DeviceResourceGuard,
// which waits while a device re-creation runs and keeps one from starting
// until the create is done.
#include <cstdint>
#include <string>

#include "platform/GfxSystem.h"
#include "platform/GfxTypes.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Viewport.h"

namespace platform {
class GfxDevice;
}
class Z_RasterizerPool;
class Z_String;
struct Z_Color;
struct Z_Frustum;
struct Z_Matrix;
struct Z_Plane;
struct Z_Rect;
struct Z_Vector;

using HZSWAPCHAIN = uint32_t;
using HZTEXTURE = uint32_t;
using HZMATERIAL = uint32_t;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;
using HZVERTEXDECLARATION = uint32_t;
struct Z_StreamSet;

class Z_Rasterizer {
 public:
  using ErrorCallback = void (*)(uint32_t user, int code, int32_t result);
  using AfterResetCallback = void (*)(uint32_t user);

  // ---- Life cycle ----
  // The backend the next Init uses (OpenGL unless told otherwise).
  static void SetBackend(platform::GfxBackend backend);
  // The next Init uses this system object instead of creating one, and owns it
  // from then on (tests stage an adapter this way).
  static void SetSystem(platform::GfxSystem* system);
  static bool Init(const Z_DisplaySettings& settings, platform::GfxWindowHandle window);
  static void Kill();
  static bool IsInitialized();
  static bool CreateDevice();
  static void ReleaseDevice();
  static bool GetBufferSurfaces();
  static void ReleaseBufferSurfaces();
  static void RecreateDevice(int32_t modeIndex, uint32_t backBufferFormat);
  static void ResetDevice();
  // Returns once no device re-creation is in progress.
  static void WaitForDeviceReset();
  static bool IsResetInProgress();
  static void SetAfterResetCallback(AfterResetCallback callback, uint32_t user);

  // Pools register once; the rasterizer builds, kills, releases and re-creates
  // them in rank order.
  static void RegisterPool(Z_RasterizerPool* pool);
  static void UnregisterPool(Z_RasterizerPool* pool);

  // Held by pool creates (any thread): waits while a re-creation runs and
  // keeps one from starting until released.
  class DeviceResourceGuard {
   public:
    DeviceResourceGuard();
    ~DeviceResourceGuard();
    DeviceResourceGuard(const DeviceResourceGuard&) = delete;
    DeviceResourceGuard& operator=(const DeviceResourceGuard&) = delete;
  };

  // ---- Frame ----
  static void BeginScene();
  static void EndScene();
  static void ClearBuffers(uint32_t flags);  // 1 target, 2 depth, 4 stencil
  static void PresentScene();
  static void SetClearDepth(float depth);
  static void SetClearStencil(int stencil);
  static Z_Color clearColor;  // written directly; opaque black by default

  // ---- Render targets ----
  // Copies the frame buffer into a dynamic texture and saves it as a TGA file
  // under the name (its extension becomes ".tga").
  static bool SaveScreenshot(const Z_String& fileName);
  // Draws into level 0 of a render-target texture, or into one face (0..5) of a cube map.
  // Makes a plain material current; a handle that does not resolve makes a freshly reset material current.
  static void SetMaterial(HZMATERIAL material);
  static void ClearMaterial();
  static bool SetRenderTarget(HZTEXTURE renderTexture);
  static bool SetRenderTarget(HZTEXTURE renderTexture, int side);
  static void RestoreRenderTarget();
  static void RestoreZBuffer();

  // ---- Display queries ----
  static void GetScreenSize(int& width, int& height);
  static void GetModeSize(int index, int& width, int& height);
  static int DisplayModeIndexFromSize(int width, int height);
  static void GetWindowClientSize(platform::GfxWindowHandle window, int& width, int& height);
  static int GetColorDepth();
  static void GetDisplaySettings(Z_DisplaySettings& settings);
  static bool FindDisplayMode(const Z_DisplayMode& mode);
  static void GetDisplayMode(int i, Z_DisplayMode& mode);
  static int GetDisplayModeCount();
  static void GetDriverVersion(int& product, int& version, int& subversion, int& build);
  // "product.version.subversion.build"
  static void GetDriverVersionText(Z_String& text);
  static const platform::GfxAdapterIdentifier& GetAdapterIdentifier();
  static const platform::GfxCaps& GetCaps();
  static bool SupportsVertexShaderVersion(float version);
  static bool SupportsPixelShaderVersion(float version);
  static bool HasStencilBuffer();
  static bool IsTextureFormatSupported(uint32_t format);
  static bool IsCubeTextureFormatSupported(uint32_t format);
  static bool IsMultisampleAvailable();

  // ---- Other ----
  // Normal +Z through the origin, set at Init.
  static const Z_Plane& GetGroundPlane();
  static void SetGammaRamp(const platform::GfxGammaRamp& ramp, bool calibrate);

  // ---- Render-state cache: a value reaches the device only when it changes ----
  static bool EnableZBuffer(bool on);
  static bool EnableZWrites(bool on);
  static uint32_t SetZCompare(uint32_t func);
  static int32_t SetZBias(int32_t bias);
  static bool EnableAlphaBlend(bool on);
  static bool EnableAlphaTest(bool on);
  static uint32_t SetAlphaCompare(uint32_t func);
  static float SetAlphaTestCompareValue(float value);
  static float GetAlphaTestCompareValue();
  static uint32_t SetFillMode(uint32_t mode);
  static uint32_t SetShadeMode(uint32_t mode);
  static uint32_t SetCullMode(uint32_t mode);
  static bool EnableNormalizingNormals(bool on);
  static uint32_t SetDiffuseSource(uint32_t source);
  static uint32_t SetSpecularSource(uint32_t source);
  static uint32_t SetAmbientSource(uint32_t source);
  static uint32_t SetEmissiveSource(uint32_t source);
  static void SetBlendModes(uint32_t source, uint32_t destination);
  static uint32_t SetSourceBlend(uint32_t source);
  static uint32_t SetDestinationBlend(uint32_t destination);
  static bool EnableDithering(bool on);
  static bool EnableSpecular(bool on);
  static bool EnableLineAntialiasing(bool on);
  static bool EnableClipping(bool on);
  static bool EnableVertexColoring(bool on);
  static uint32_t SetTextureFactor(uint32_t factor);
  static bool EnableAntialiasing(bool on);
  static bool EnableLighting(bool on);
  static bool EnableColorWrites(bool on);
  static Z_Color SetAmbientLightColor(const Z_Color& colour);
  static float SetBrightness(float factor);
  static bool EnableStencilBuffer(bool on);
  static uint32_t SetStencilCompare(uint32_t func);
  static uint32_t SetStencilRef(uint32_t ref);
  static uint32_t SetOnStencilFailMode(uint32_t op);
  static uint32_t SetOnStencilZFailMode(uint32_t op);
  static uint32_t SetOnStencilPassMode(uint32_t op);
  static bool EnableFog(bool on);
  static bool EnableRangeFog(bool on);
  static Z_Color SetFogColor(const Z_Color& colour);
  static uint32_t SetFogMode(uint32_t mode);
  static void SetFogDistances(float start, float end, float* previousStart = nullptr, float* previousEnd = nullptr);
  static void SetTexturePan(int stage, float u, float v);
  static void RestoreRenderStates();
  static void InitFog();

  // ---- Transforms and camera (row-vector matrices) ----
  static void InitMatrices();
  static void SetWorldMatrix(const Z_Matrix& world);
  static void SetViewMatrix(const Z_Vector& eye, const Z_Vector& target, const Z_Vector& up);
  static void SetViewFromDirection(const Z_Vector& direction, const Z_Vector& eye, const Z_Vector& up);
  static void SetProjectionMatrix(const Z_ProjectionParameters& parameters);
  static void SetOrthographicProjection(const Z_ProjectionParameters& parameters);
  static const Z_Matrix& GetWorldMatrix();
  static const Z_Matrix& GetViewMatrix();
  static const Z_Matrix& GetProjectionMatrix();
  static const Z_ProjectionParameters& GetProjectionParameters();
  // Whether the projection is the orthographic one (else the field-of-view one).
  static bool IsOrthographic();
  static void GetViewParameters(Z_Vector& eye, Z_Vector& target, Z_Vector& up);
  static void GetCameraRightVector(Z_Vector& out);
  static void GetCameraForwardVector(Z_Vector& out);
  static void GetCameraUpVector(Z_Vector& out);
  // Half width and half height of the view at the near distance.
  static float GetHalfWidth();
  static float GetHalfHeight();
  static const Z_Frustum& GetFrustum();
  // A frustum through a pixel rectangle of the screen.
  static void BuildViewFrustum(Z_Frustum& frustum, const Z_Rect& pixels);
  static bool IsSphereInView(const Z_Vector& centre, float radius);
  // Visible at all (return) and wholly inside (out).
  static bool ClassifySphere(const Z_Vector& centre, float radius, bool& whollyInside);
  // The world direction through pixel (x, y) of a pixel rectangle, counted from its top-left corner.
  static void GetPickRay(const Z_Rect& pixels, int x, int y, Z_Vector& direction);
  // The pixel a world point falls on in the current viewport.
  static void WorldToScreen(const Z_Vector& point, int& x, int& y);

  // ---- Viewport ----
  static void SetViewport(const Z_Viewport& viewport);
  static const Z_Viewport& GetViewport();

  // ---- Swap chains ----
  static void SetCurrentSwapChain(HZSWAPCHAIN chain);
  static HZSWAPCHAIN GetCurrentSwapChain();

  // ---- Streams, indices and draw calls (primitive counts count triangles or lines) ----
  static bool SetStreamSource(HZVERTEXBUFFER buffer, int stream);
  static void ClearStreamSource(int stream);
  // Clears stream after stream from `first` while they hold buffers.
  static void ClearStreamSourcesFrom(int first);
  static void SetStreamSources(const Z_StreamSet& set);
  static bool SetIndices(HZINDEXBUFFER indices);
  static void SetVertexDeclaration(HZVERTEXDECLARATION declaration);
  static void DrawLineList(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex, uint32_t count);
  static void DrawTriangleList(HZVERTEXBUFFER vertices, uint32_t firstVertex, uint32_t count);
  static void DrawTriangleList(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex, uint32_t count,
                               uint32_t lowestVertex, uint32_t vertexRange);
  static void DrawTriangleList(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex, uint32_t count);
  static void DrawTriangleListFromBuffers(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex,
                                          uint32_t count);
  static void DrawTriangleList(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                               uint32_t count, uint32_t lowestVertex, uint32_t vertexRange);
  static void DrawTriangleList(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                               uint32_t count);
  static void DrawTriangleStrip(HZVERTEXBUFFER vertices, uint32_t firstVertex, uint32_t count);
  static void DrawTriangleStrip(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex, uint32_t count,
                                uint32_t lowestVertex, uint32_t vertexRange);
  static void DrawTriangleStrip(HZVERTEXBUFFER vertices, HZINDEXBUFFER indices, uint32_t firstIndex, uint32_t count);
  static void DrawTriangleStrip(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                                uint32_t count, uint32_t lowestVertex, uint32_t vertexRange);
  static void DrawTriangleStrip(const Z_StreamSet& streams, HZINDEXBUFFER indices, uint32_t firstIndex,
                                uint32_t count);
  static void DrawTriangleFan(HZVERTEXBUFFER vertices, uint32_t firstVertex, uint32_t count);
  // Set by the vertex shader manager while a vertex shader is current.
  static void SetVertexShaderCurrent(bool current);
  static bool IsVertexShaderCurrent();

  // ---- Errors ----
  static void ReportError(int code, int32_t result);
  static const char* GetErrorText(int code);
  // The description of a device result, beginning with a blank; empty when unknown.
  static const char* GetErrorDescription(int32_t result);
  // The whole message ReportError shows and hands on.
  static std::string BuildErrorMessage(int code, int32_t result);
  static void SetErrorCallback(ErrorCallback callback, uint32_t user);
  static void SetShowErrorMessages(bool show);

  // ---- Access for the resource pools and tests ----
  static platform::GfxDevice* GetDevice();
  static platform::GfxSystem* GetSystem();
  static platform::GfxWindowHandle GetWindow();
  static bool IsDeviceLost();
};
