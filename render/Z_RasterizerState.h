#pragma once
// The rasterizer-wide state shared by the rasterizer's source files. Not for
// use outside the rasterizer.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "foundation/Z_Frustum.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Plane.h"
#include "foundation/Z_Vector.h"
#include "platform/GfxSystem.h"
#include "platform/GfxTypes.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Viewport.h"

namespace platform {
class GfxDevice;
}
class Z_RasterizerPool;
class Z_VertexBuffer;
class Z_IndexBuffer;

struct Z_RasterizerState {
  // Device.
  platform::GfxBackend backend = platform::GfxBackend::OpenGL;
  platform::GfxSystem* system = nullptr;
  platform::GfxSystem* pendingSystem = nullptr;
  platform::GfxDevice* device = nullptr;
  platform::GfxWindowHandle window = nullptr;
  Z_DisplaySettings settings;
  uint32_t deviceType = platform::GfxDeviceType::Hardware;
  platform::GfxSurface frameBuffer = 0, backBuffer = 0, depthStencil = 0, renderTextureSurface = 0;
  HZSWAPCHAIN currentSwapChain = 0;
  bool deviceLost = false;
  uint32_t backBufferFormatInUse = 0;  // the format the back buffer was made with

  // Re-creation: resetInProgress is read and written under resetMutex; the
  // device guard keeps resource creation and re-creation apart.
  std::mutex resetMutex;
  std::condition_variable resetDone;
  bool resetInProgress = false;
  std::shared_mutex deviceGuard;

  Z_Rasterizer::AfterResetCallback afterReset = nullptr;
  uint32_t afterResetUser = 0;
  Z_Plane groundPlane;  // read by the lights
  float clearDepth = 1.0f;
  int clearStencil = 0;

  // Adapter record.
  Z_DisplayMode modes[32];
  int modeCount = 0;
  platform::GfxAdapterIdentifier identifier{};
  platform::GfxCaps caps{};
  bool multisampleAvailable = false;
  bool depthTable[2][4] = {};
  bool textureTable[2][29] = {};
  bool cubeTable[2][29] = {};

  // Pools, by rank.
  std::vector<Z_RasterizerPool*> pools;

  // Errors.
  bool showErrorMessages = true;
  Z_Rasterizer::ErrorCallback errorCallback = nullptr;
  uint32_t errorUser = 0;

  // Render-state caches.
  uint8_t zEnable, zWrite, alphaBlend, alphaTest, normalize, dither, specular, lineAA, clipping,
      vertexColor, antialias, lighting, colorWrites, stencilEnable;
  uint32_t zFunc, alphaFunc, fillMode, shadeMode, cullMode, diffuseSource, specularSource, ambientSource,
      emissiveSource, srcBlend, destBlend, textureFactor, stencilFunc, stencilRef, stencilFail, stencilZFail,
      stencilPass;
  int32_t zBias;
  uint8_t alphaRef;
  uint32_t ambientColor, ambientSent;
  float brightness = 1.0f;
  // Fog caches.
  uint8_t fogEnable, rangeFogEnable;
  uint32_t fogColor, fogVertexMode, fogTableMarker;
  float fogStart, fogEnd;
  // Per-stage caches.
  int32_t texCoordIndex[16];
  float panU[16], panV[16];
  int32_t vertexFormat = -1;
  uint32_t currentDeclaration = 0;
  // Binding caches: the buffer last bound to each stream, the current index
  // buffer, and whether a vertex shader is current.
  Z_VertexBuffer* streamCache[16] = {};
  Z_IndexBuffer* currentIndices = nullptr;
  bool vertexShaderCurrent = false;

  Z_Viewport viewport;

  // Transforms and camera.
  Z_Matrix world, view, projection;
  Z_Vector eye{0.0f, -5.0f, 0.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f}, up{0.0f, 0.0f, 1.0f, 1.0f};
  Z_ProjectionParameters projectionParameters;
  bool orthographic = false;
  float halfWidth = 0.0f, halfHeight = 0.0f;
  Z_Frustum frustum;
  Z_Vector cameraRight{1.0f, 0.0f, 0.0f, 1.0f}, cameraForward{0.0f, 1.0f, 0.0f, 1.0f},
      cameraUp{0.0f, 0.0f, 1.0f, 1.0f};
};

extern Z_RasterizerState g_rasterizer;

// Index of a back-buffer format in the adapter tables (anything but 22 reads as 0).
inline int BackBufferFormatIndex(uint32_t format) { return format == 22 ? 1 : 0; }
