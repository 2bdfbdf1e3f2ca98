/*
 * Holds the one graphics device and the state around it, and carries them through start-up,
 * frames, device re-creation and shutdown. Init takes a system object, lists the display modes,
 * has CreateDevice make the device, then builds the registered pools in rank order and sends the
 * default states. The functions share g_rasterizer, and CreateDevice writes its fallbacks into the
 * settings there, so later queries follow what was chosen. PresentScene notices a lost device and
 * goes through ResetDevice to RecreateDevice, which shuts out pool creates on other threads until
 * the pools and caches are restored. Kill undoes Init in reverse: shader managers, pools,
 * surfaces, device, system.
 */
#include "render/Z_Rasterizer.h"

#include <algorithm>

#include "foundation/CpuInfo.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "platform/GfxDevice.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_LightManager.h"
#include "render/Z_PixelShaderManager.h"
#include "render/Z_VertexShaderManager.h"
#include "render/Z_Material.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_RasterizerPool.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBufferManager.h"
#include "render/Z_VertexDeclarationManager.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_SwapChainManager.h"

using namespace platform;

Z_RasterizerState g_rasterizer;
Z_Color Z_Rasterizer::clearColor(0xFF000000u);

namespace {

Z_RasterizerState& R = g_rasterizer;

// The position here is the column in R.depthTable, and CreateDevice also searches in this order
// for a fallback, so reordering the entries changes which depth format wins.
const uint32_t kDepthFormats[4] = {GfxFormat::D16, GfxFormat::D32, GfxFormat::D24X8, GfxFormat::D24S8};
// The position here is the row in the depth, texture and cube tables. Those rows are read back
// through BackBufferFormatIndex, so the two must agree on the order.
const uint32_t kBackBufferFormats[2] = {GfxFormat::R5G6B5, GfxFormat::X8R8G8B8};
// The position here is the column in R.textureTable and R.cubeTable. The loops that search this
// table and fill those two use the literal 29, so a new format needs them changed as well.
const uint32_t kTextureFormats[29] = {
    GfxFormat::R8G8B8,   GfxFormat::A8R8G8B8, GfxFormat::X8R8G8B8,    GfxFormat::R5G6B5,   GfxFormat::X1R5G5B5,
    GfxFormat::A1R5G5B5, GfxFormat::A4R4G4B4, GfxFormat::A8,          GfxFormat::R3G3B2,   GfxFormat::A8R3G3B2,
    GfxFormat::X4R4G4B4, GfxFormat::A2B10G10R10, GfxFormat::G16R16,   GfxFormat::A8P8,     GfxFormat::P8,
    GfxFormat::L8,       GfxFormat::A8L8,     GfxFormat::A4L4,        GfxFormat::V8U8,     GfxFormat::Q8W8V8U8,
    GfxFormat::V16U16,   GfxFormat::L6V5U5,   GfxFormat::X8L8V8U8,    GfxFormat::A2W10V10U10,
    GfxFormat::DXT1,     GfxFormat::DXT2,     GfxFormat::DXT3,        GfxFormat::DXT4,     GfxFormat::DXT5};

// A mode index is a position in this table. Entries 0 and 1 hold no size because they stand for
// the window's client area and the desktop, whose sizes are asked for at run time; searches by
// size therefore start at 2.
const int kModeSizes[10][2] = {{0, 0},     {0, 0},     {640, 480},   {800, 600},  {1024, 768},
                               {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200}};

int DepthFormatIndex(uint32_t format) {
  for (int i = 0; i < 4; ++i)
    if (kDepthFormats[i] == format) return i;
  return 0;
}

// -1 for a format outside the table: no device takes it, so it is not
// answered as the table's first format.
int TextureFormatIndex(uint32_t format) {
  for (int i = 0; i < 29; ++i)
    if (kTextureFormats[i] == format) return i;
  return -1;
}

// Fills R.modes with the adapter modes whose size is in kModeSizes, then the adapter record and
// the depth table. It returns false only when no mode matched; a failed identifier query is
// reported and still returns true.
bool InitDisplayModes() {
  R.modeCount = 0;
  for (uint32_t format : kBackBufferFormats) {
    uint32_t count = R.system->GetAdapterModeCount(format);
    // Eight sizes in two formats give at most 16 different entries, well below the limit of 32.
    for (uint32_t i = 0; i < count && R.modeCount < 32; ++i) {
      GfxDisplayMode mode;
      GfxResult r = R.system->EnumAdapterModes(format, i, mode);
      if (GfxFailed(r)) {
        Z_Rasterizer::ReportError(187, r);
        continue;
      }
      if (mode.format != GfxFormat::R5G6B5 && mode.format != GfxFormat::X8R8G8B8) continue;
      int index = -1;
      for (int k = 2; k <= 9; ++k)
        if (uint32_t(kModeSizes[k][0]) == mode.width && uint32_t(kModeSizes[k][1]) == mode.height) {
          index = k;
          break;
        }
      if (index < 0) continue;
      Z_DisplayMode entry{index, mode.format};
      // An adapter can list one size several times, once for each refresh rate. 1024x768 at 60 Hz
      // and again at 75 Hz both become {4, format}, and only the first is kept.
      if (!Z_Rasterizer::FindDisplayMode(entry)) R.modes[R.modeCount++] = entry;
    }
  }
  if (R.modeCount == 0) return false;
  GfxResult r = R.system->GetAdapterIdentifier(R.identifier);
  if (GfxFailed(r)) {
    Z_Rasterizer::ReportError(189, r);
    return true;
  }
  // A depth format counts as usable only when it passes both tests: the adapter can make such a
  // surface beside this back-buffer format, and the two can be bound together.
  for (int b = 0; b < 2; ++b)
    for (int d = 0; d < 4; ++d)
      R.depthTable[b][d] =
          !GfxFailed(R.system->CheckDeviceFormat(GfxDeviceType::Hardware, kBackBufferFormats[b], GfxUsage::DepthStencil,
                                                 GfxResourceType::Surface, kDepthFormats[d])) &&
          !GfxFailed(R.system->CheckDepthStencilMatch(GfxDeviceType::Hardware, kBackBufferFormats[b],
                                                      kBackBufferFormats[b], kDepthFormats[d]));
  return true;
}

// Sorts a copy, so R.pools keeps its registration order and a pool that registers during a walk
// does not disturb the loop. The stable sort leaves pools of equal rank in the order they
// registered.
std::vector<Z_RasterizerPool*> PoolsInOrder() {
  std::vector<Z_RasterizerPool*> pools = R.pools;
  std::stable_sort(pools.begin(), pools.end(),
                   [](Z_RasterizerPool* a, Z_RasterizerPool* b) { return a->PoolRank() < b->PoolRank(); });
  return pools;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void Z_Rasterizer::SetBackend(GfxBackend backend) { R.backend = backend; }

// Takes ownership at once: a system set earlier but not yet used by Init is deleted here.
void Z_Rasterizer::SetSystem(GfxSystem* system) {
  delete R.pendingSystem;
  R.pendingSystem = system;
}

bool Z_Rasterizer::Init(const Z_DisplaySettings& settings, GfxWindowHandle window) {
  // These pools always take part.
  Z_SwapChainManager::Instance();
  Z_VertexBufferManager::Instance();
  Z_IndexBufferManager::Instance();
  Z_VertexDeclarationManager::Instance();
  Z_TextureManager::Instance();
  Z_LightManager::Instance();
  Z_MaterialManager::Instance();
  // The pending object is used up by this call even if Init fails later, because the fail path
  // deletes R.system. Another attempt creates its own system unless SetSystem is called again.
  R.system = R.pendingSystem ? R.pendingSystem : GfxSystem::Create(R.backend);
  R.pendingSystem = nullptr;
  if (!R.system) {
    ReportError(0, 0);
    return false;
  }
  // Deletes the system object but not the device, so a path that may already have a device must
  // release that first, as the CreateDevice failure below does.
  auto fail = [] {
    delete R.system;
    R.system = nullptr;
    R.window = nullptr;
    return false;
  };
  if (settings.modeIndex == -1) return fail();
  // Indices 0 and 1 take their size from the window or the desktop, which has no meaning in full
  // screen.
  if ((settings.modeIndex == 0 || settings.modeIndex == 1) && !settings.windowed) return fail();
  R.settings = settings;
  R.window = window;
  // CreateDevice asks for multisampling and caps with this type before it settles on the final
  // one, so it needs a value beforehand.
  R.deviceType = GfxDeviceType::Hardware;
  for (int i = 0; i < 16; ++i) {
    R.texCoordIndex[i] = -1;
    R.panU[i] = R.panV[i] = 0.0f;
  }
  if (!InitDisplayModes()) {
    ReportError(188, 0);
    return fail();
  }
  if (!CreateDevice()) {
    ReleaseBufferSurfaces();
    ReleaseDevice();
    return fail();
  }
  // This has to follow CreateDevice, since the checks use the device type found in the caps.
  for (int b = 0; b < 2; ++b)
    for (int t = 0; t < 29; ++t) {
      R.textureTable[b][t] = !GfxFailed(R.system->CheckDeviceFormat(R.caps.deviceType, kBackBufferFormats[b], 0,
                                                                    GfxResourceType::Texture, kTextureFormats[t]));
      R.cubeTable[b][t] = !GfxFailed(R.system->CheckDeviceFormat(R.caps.deviceType, kBackBufferFormats[b], 0,
                                                                 GfxResourceType::CubeTexture, kTextureFormats[t]));
    }
  // A new device has nothing bound, so the record of bound streams, indices, shader and material
  // is emptied before anything can draw.
  for (auto& slot : R.streamCache) slot = nullptr;
  R.currentIndices = nullptr;
  R.vertexShaderCurrent = false;
  Z_Material::ForgetCurrent();
  for (Z_RasterizerPool* pool : PoolsInOrder()) pool->InitPool(R.settings.windowed != 0);
  Z_VertexShaderManager::Init();
  Z_PixelShaderManager::Init();
  InitMatrices();
  RestoreRenderStates();
  InitFog();
  Z_Plane::Set({0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, R.groundPlane);
  return true;
}

// Also works after a partial start: the managers and pools are killed only when a device exists,
// and the remaining steps accept null. Surfaces go before the device because ReleaseBufferSurfaces
// does nothing without one.
void Z_Rasterizer::Kill() {
  if (IsInitialized()) {
    Z_PixelShaderManager::Kill();
    Z_VertexShaderManager::Kill();
    for (Z_RasterizerPool* pool : PoolsInOrder()) pool->KillPool();
  }
  ReleaseBufferSurfaces();
  ReleaseDevice();
  delete R.system;
  R.system = nullptr;
  R.window = nullptr;
  R.deviceLost = false;
  R.currentSwapChain = 0;
}

bool Z_Rasterizer::IsInitialized() { return R.window && R.system && R.device; }

// Serves both the first creation and a reset: with R.device already set, the same object is reset
// with the new parameters. A false return can leave a device or some surfaces behind, which Init
// cleans up.
bool Z_Rasterizer::CreateDevice() {
  Z_DisplaySettings& s = R.settings;
  // Full screen: a mode the adapter does not list falls back to the first listed.
  if (!s.windowed && !FindDisplayMode({s.modeIndex, s.backBufferFormat}) && R.modeCount > 0) {
    s.modeIndex = R.modes[0].modeIndex;
    s.backBufferFormat = R.modes[0].backBufferFormat;
  }
  // A depth format the adapter lacks for this back-buffer format gives way to
  // the first supported of D16, D32, D24X8, D24S8 (D16 when none is).
  int bb = BackBufferFormatIndex(s.backBufferFormat);
  if (!R.depthTable[bb][DepthFormatIndex(s.depthStencilFormat)]) {
    uint32_t chosen = GfxFormat::D16;
    for (int d = 0; d < 4; ++d)
      if (R.depthTable[bb][d]) {
        chosen = kDepthFormats[d];
        break;
      }
    s.depthStencilFormat = chosen;
  }
  uint32_t format = s.backBufferFormat;
  // Asks about two samples, the same count requested below when antialiasing is on.
  R.multisampleAvailable = !GfxFailed(R.system->CheckDeviceMultiSampleType(R.deviceType, format, s.windowed, 2));
  GfxResult r = R.system->GetDeviceCaps(R.deviceType, R.caps);
  if (GfxFailed(r)) ReportError(190, r);

  // Hardware is chosen when it supports the format and the reference device was not asked for;
  // next comes the reference device if it supports the format, and software is the last resort.
  if (!GfxFailed(R.system->CheckDeviceType(GfxDeviceType::Hardware, format, format, s.windowed)) &&
      !s.referenceDevice)
    R.deviceType = GfxDeviceType::Hardware;
  else if (!GfxFailed(R.system->CheckDeviceType(GfxDeviceType::Reference, format, format, s.windowed)))
    R.deviceType = GfxDeviceType::Reference;
  else
    R.deviceType = GfxDeviceType::Software;

  // All three abilities are required: the masked caps must equal the whole mask, so a device
  // lacking just one of them gets software vertex processing.
  const uint32_t hw = GfxDevCaps::DrawPrimTLVertex | GfxDevCaps::HwRasterization | GfxDevCaps::HwTransformAndLight;
  uint32_t behaviour = !s.referenceDevice && (R.caps.devCaps & hw) == hw ? uint32_t(GfxCreate::HardwareVertexProcessing)
                                                                         : uint32_t(GfxCreate::SoftwareVertexProcessing);
  if (s.multithreaded) behaviour |= GfxCreate::Multithreaded;

  // The zeros matter: in full screen GetModeSize leaves the caller's values alone for index 0 or
  // 1, so the size stays 0x0 and is rejected below instead of being used uninitialised.
  int width = 0, height = 0;
  if (s.windowed) {
    if (s.modeIndex == 0 || s.modeIndex == 1) {
      if (s.modeIndex == 0) R.system->GetWindowClientSize(R.window, width, height);
      else R.system->GetDesktopSize(width, height);
    } else {
      GetModeSize(s.modeIndex, width, height);
    }
    GfxDisplayMode desktop;
    r = R.system->GetAdapterDisplayMode(desktop);
    if (GfxFailed(r)) {
      ReportError(2, r);
      return false;
    }
    // A windowed back buffer takes the desktop's format. The setting keeps the format asked for,
    // and R.backBufferFormatInUse records the real one.
    format = desktop.format;
  } else {
    GetModeSize(s.modeIndex, width, height);
  }
  if (width <= 0 || height <= 0) {
    ReportError(1, 0);
    return false;
  }

  GfxPresentParameters pp;
  pp.backBufferWidth = uint32_t(width);
  pp.backBufferHeight = uint32_t(height);
  pp.backBufferFormat = format;
  R.backBufferFormatInUse = format;
  pp.backBufferCount = 1;
  bool msaa = s.antialias && R.multisampleAvailable;
  pp.multiSampleType = msaa ? 2 : 0;
  pp.multiSampleQuality = msaa ? 2 : 0;
  pp.swapEffect = GfxSwapEffect::Discard;
  pp.window = R.window;
  pp.windowed = s.windowed != 0;
  pp.enableAutoDepthStencil = true;
  pp.autoDepthStencilFormat = s.depthStencilFormat;
  pp.flags = s.lockableBackBuffer ? uint32_t(GfxPresentFlag::LockableBackBuffer) : 0u;
  pp.refreshRate = 0;
  pp.presentationInterval = s.waitForVSync ? uint32_t(GfxPresentInterval::Default) : uint32_t(GfxPresentInterval::Immediate);

  // A reset keeps the existing device object, so pointers from GetDevice stay valid; the device
  // type and vertex processing worked out above matter only when a device is created.
  if (R.device) {
    r = R.device->Reset(pp);
    if (GfxFailed(r)) {
      ReportError(191, r);
      return false;
    }
  } else {
    r = R.system->CreateDevice(R.deviceType, R.window, behaviour, pp, &R.device);
    // A null device counts as failure even when the result code reports success.
    if (GfxFailed(r) || !R.device) {
      ReportError(3, r);
      return false;
    }
  }
  // Drivers may change the floating-point mode; the lockstep simulation needs it back.
  SetFpuMode();
  return GetBufferSurfaces();
}

void Z_Rasterizer::ReleaseDevice() {
  delete R.device;
  R.device = nullptr;
}

// Stops at the first failure and keeps the surfaces already fetched. ReleaseBufferSurfaces skips
// the handles that are still 0, so it can clean up after a partial fetch.
bool Z_Rasterizer::GetBufferSurfaces() {
  GfxResult r = R.device->GetRenderTarget(0, R.frameBuffer);
  if (GfxFailed(r)) {
    ReportError(4, r);
    return false;
  }
  r = R.device->GetBackBuffer(0, 0, R.backBuffer);
  if (GfxFailed(r)) {
    ReportError(5, r);
    return false;
  }
  r = R.device->GetDepthStencilSurface(R.depthStencil);
  if (GfxFailed(r)) {
    ReportError(6, r);
    return false;
  }
  return true;
}

void Z_Rasterizer::ReleaseBufferSurfaces() {
  if (!R.device) return;
  // The entries refer to the fields in R, so zeroing h.surface clears the real handle and a second
  // call releases nothing twice. Code 0 marks the render-texture surface, whose release failure is
  // not reported.
  struct {
    GfxSurface& surface;
    int code;
  } held[] = {{R.frameBuffer, 7}, {R.backBuffer, 8}, {R.depthStencil, 9}, {R.renderTextureSurface, 0}};
  for (auto& h : held) {
    if (!h.surface) continue;
    GfxResult r = R.device->ReleaseSurface(h.surface);
    if (GfxFailed(r) && h.code) ReportError(h.code, r);
    h.surface = 0;
  }
}

// Order matters throughout: creates on other threads are shut out, surfaces and pool resources are
// released, the device is reset, the pools are rebuilt, and only then are states, camera and
// viewport sent again. The exclusive lock lasts until the function returns, so pool hooks called
// from here must not take a DeviceResourceGuard on this thread; std::shared_mutex cannot be locked
// again by its owner.
void Z_Rasterizer::RecreateDevice(int32_t modeIndex, uint32_t backBufferFormat) {
  if (!IsInitialized()) return;
  // Wait for resource creates on other threads to finish and keep new ones out
  // until the pools are whole again.
  std::unique_lock<std::shared_mutex> guard(R.deviceGuard);
  {
    std::lock_guard<std::mutex> lock(R.resetMutex);
    R.resetInProgress = true;
  }
  // One list serves both the release and the rebuild, so both passes visit the same pools in the
  // same order.
  std::vector<Z_RasterizerPool*> pools = PoolsInOrder();
  ReleaseBufferSurfaces();
  for (Z_RasterizerPool* pool : pools) pool->ReleaseDeviceResources();

  R.settings.modeIndex = modeIndex;
  R.settings.backBufferFormat = backBufferFormat;
  bool created = CreateDevice();
  if (created)
    for (Z_RasterizerPool* pool : pools) pool->RecreateDeviceResources();

  // States go back to their defaults; the ambient colour, brightness and fog
  // the game had set are kept and sent again.
  uint8_t alphaRef = R.alphaRef;
  uint32_t ambient = R.ambientColor;
  float brightness = R.brightness;
  uint8_t fogOn = R.fogEnable, rangeOn = R.rangeFogEnable;
  uint32_t fogColor = R.fogColor, fogMode = R.fogVertexMode;
  float fogStart = R.fogStart, fogEnd = R.fogEnd;
  // This overwrites the cached values, which is why they were copied into locals just above.
  RestoreRenderStates();
  // A reset device draws with the fixed-function pipeline again.
  Z_VertexShaderManager::ForgetCurrent();
  Z_PixelShaderManager::ForgetCurrent();
  SetAmbientLightColor(Z_Color(ambient));
  SetBrightness(brightness);
  // The fog caches must match the device again: a reset device has fog off,
  // so mark every fog cache unlike the value to send and send it.
  R.fogEnable = !fogOn;
  R.rangeFogEnable = !rangeOn;
  R.fogColor = ~fogColor;
  R.fogVertexMode = ~fogMode;
  R.fogTableMarker = 3;
  // Subtracting 1 as well as negating covers zero, which negation alone would leave equal: a start
  // of 0 becomes -1, and 10 becomes -11.
  R.fogStart = -fogStart - 1.0f;
  R.fogEnd = -fogEnd - 1.0f;
  EnableFog(fogOn);
  EnableRangeFog(rangeOn);
  SetFogColor(Z_Color(fogColor));
  SetFogMode(fogMode);
  SetFogDistances(fogStart, fogEnd);
  for (int i = 0; i < 16; ++i) {
    R.texCoordIndex[i] = -1;
    // This is the largest finite float, so an ordinary pan value, 0 included, differs from the
    // cache and is sent to the device.
    R.panU[i] = R.panV[i] = 3.4028235e38f;
  }
  // The re-created device holds none of the material last sent.
  Z_Material::ForgetCurrent();
  SetWorldMatrix(R.world);
  SetViewMatrix(R.eye, R.target, R.up);
  // The kind of projection in effect is built again from its kept parameters.
  if (R.orthographic) SetOrthographicProjection(R.projectionParameters);
  else SetProjectionMatrix(R.projectionParameters);
  // Only the size is replaced; the other viewport fields carry over from before the reset. The
  // size variables start at 0 because GetScreenSize can return without writing them.
  Z_Viewport vp = R.viewport;
  int w = 0, h = 0;
  GetScreenSize(w, h);
  vp.width = uint32_t(std::max(w, 0));
  vp.height = uint32_t(std::max(h, 0));
  SetViewport(vp);
  SetClearDepth(R.clearDepth);
  SetClearStencil(R.clearStencil);
  // The alpha reference is sent again as the byte it was, 0 included: the
  // restored defaults left the device at 25.
  R.alphaRef = alphaRef;
  GfxResult alphaResult = R.device->SetRenderState(GfxRS::AlphaRef, alphaRef);
  if (GfxFailed(alphaResult)) ReportError(86, alphaResult);

  {
    // The flag is lowered under the mutex so that a waiter cannot miss the change between its test
    // and its sleep. The device guard is still held here, so a woken thread that wants to create a
    // resource waits until this function returns.
    std::lock_guard<std::mutex> lock(R.resetMutex);
    R.resetInProgress = false;
  }
  R.resetDone.notify_all();
}

void Z_Rasterizer::ResetDevice() {
  if (IsInitialized()) RecreateDevice(R.settings.modeIndex, R.settings.backBufferFormat);
  // Runs after RecreateDevice has returned and dropped its exclusive lock, so the callback may
  // create pool resources. It is called even when the rasterizer is not initialised.
  if (R.afterReset) R.afterReset(R.afterResetUser);
  if (IsInitialized() && R.settings.windowed) {
    // RecreateDevice sized the viewport through GetScreenSize, which follows the current swap
    // chain. Here it is set to the main window's client area, after the callback has had its turn.
    Z_Viewport vp = R.viewport;
    int w = 0, h = 0;
    R.system->GetWindowClientSize(R.window, w, h);
    vp.width = uint32_t(std::max(w, 0));
    vp.height = uint32_t(std::max(h, 0));
    SetViewport(vp);
  }
}

void Z_Rasterizer::WaitForDeviceReset() {
  std::unique_lock<std::mutex> lock(R.resetMutex);
  // The condition is tested before sleeping and after each wake-up, so the call returns at once
  // when no re-creation is running and a spurious wake-up does no harm.
  R.resetDone.wait(lock, [] { return !R.resetInProgress; });
}

bool Z_Rasterizer::IsResetInProgress() {
  std::lock_guard<std::mutex> lock(R.resetMutex);
  return R.resetInProgress;
}

void Z_Rasterizer::SetAfterResetCallback(AfterResetCallback callback, uint32_t user) {
  R.afterReset = callback;
  R.afterResetUser = user;
}

// The lock is shared, so several creates can run side by side while RecreateDevice, which needs it
// exclusively, waits for them all. One thread must not nest these guards, because
// std::shared_mutex does not allow repeated locking by the same thread.
Z_Rasterizer::DeviceResourceGuard::DeviceResourceGuard() { g_rasterizer.deviceGuard.lock_shared(); }
Z_Rasterizer::DeviceResourceGuard::~DeviceResourceGuard() { g_rasterizer.deviceGuard.unlock_shared(); }

// A repeated registration is ignored; otherwise the pool would be initialised, released and killed
// twice.
void Z_Rasterizer::RegisterPool(Z_RasterizerPool* pool) {
  if (std::find(R.pools.begin(), R.pools.end(), pool) == R.pools.end()) R.pools.push_back(pool);
}

void Z_Rasterizer::UnregisterPool(Z_RasterizerPool* pool) {
  R.pools.erase(std::remove(R.pools.begin(), R.pools.end(), pool), R.pools.end());
}

// ---------------------------------------------------------------- frame

void Z_Rasterizer::BeginScene() {
  if (!R.device) return;
  GfxResult r = R.device->BeginScene();
  if (GfxFailed(r)) ReportError(12, r);
}

void Z_Rasterizer::EndScene() {
  if (!R.device) return;
  GfxResult r = R.device->EndScene();
  if (GfxFailed(r)) ReportError(13, r);
}

void Z_Rasterizer::ClearBuffers(uint32_t flags) {
  if (!R.device) return;
  // Without a stencil buffer the stencil bit is dropped and the rest still cleared: flags 7 become
  // 3, while 4 alone becomes 0 and the call ends below.
  if ((flags & GfxClear::Stencil) && !HasStencilBuffer()) flags &= ~uint32_t(GfxClear::Stencil);
  if (!flags) return;
  GfxResult r = R.device->Clear(flags, clearColor.argb, R.clearDepth, uint32_t(R.clearStencil));
  if (GfxFailed(r)) ReportError(15, r);
}

void Z_Rasterizer::PresentScene() {
  if (!R.device) return;
  // While the device is lost, frames are dropped until it reports that it can be reset or is well
  // again. The reset then happens here, and this same call goes on to present.
  if (R.deviceLost) {
    GfxResult level = R.device->TestCooperativeLevel();
    if (level != GFXERR_DEVICENOTRESET && level != GFX_OK) return;
    ResetDevice();
    R.deviceLost = false;
  }
  // With a swap chain current, its own present replaces the device's; a handle that yields no
  // chain presents nothing.
  if (R.currentSwapChain) {
    if (Z_SwapChain* chain = Z_SwapChainManager::Instance().GetSwapChain(R.currentSwapChain)) chain->PresentScene();
    return;
  }
  GfxResult r = R.device->Present();
  // A lost device is an expected state, for example after switching away from full screen, so it
  // is noted for the next call instead of being reported as an error.
  if (r == GFXERR_DEVICELOST || r == GFXERR_DEVICENOTRESET) R.deviceLost = true;
  else if (GfxFailed(r)) ReportError(14, r);
}

void Z_Rasterizer::SetClearDepth(float depth) { R.clearDepth = std::clamp(depth, 0.0f, 1.0f); }
void Z_Rasterizer::SetClearStencil(int stencil) { R.clearStencil = std::clamp(stencil, 0, 255); }

// ---------------------------------------------------------------- render targets

void Z_Rasterizer::RestoreRenderTarget() {
  if (!R.device) return;
  if (R.renderTextureSurface) {
    GfxResult r = R.device->ReleaseSurface(R.renderTextureSurface);
    if (GfxFailed(r)) ReportError(137, r);
    R.renderTextureSurface = 0;
  }
  GfxResult r = R.device->SetRenderTarget(0, R.frameBuffer);
  if (GfxFailed(r)) ReportError(16, r);
  RestoreZBuffer();
  // Handle 0 stands for the main window, so PresentScene and GetScreenSize go back to it as well.
  R.currentSwapChain = 0;
}

void Z_Rasterizer::RestoreZBuffer() {
  if (!R.device) return;
  GfxResult r = R.device->SetDepthStencilSurface(R.depthStencil);
  if (GfxFailed(r)) ReportError(17, r);
}

// ---------------------------------------------------------------- display queries

void Z_Rasterizer::GetScreenSize(int& width, int& height) {
  // Full screen takes the size from the mode table. A window is measured live: the current swap
  // chain's window if there is one, otherwise the main window.
  if (!R.settings.windowed) {
    GetModeSize(R.settings.modeIndex, width, height);
    return;
  }
  if (R.currentSwapChain)
    if (Z_SwapChain* chain = Z_SwapChainManager::Instance().GetSwapChain(R.currentSwapChain)) {
      GetWindowClientSize(chain->window, width, height);
      return;
    }
  GetWindowClientSize(R.window, width, height);
}

void Z_Rasterizer::GetModeSize(int index, int& width, int& height) {
  if (index == 0 || index == 1) {
    if (!R.settings.windowed) return;  // full screen leaves the caller's values
    if (!R.system) return;
    if (index == 0) R.system->GetWindowClientSize(R.window, width, height);
    else R.system->GetDesktopSize(width, height);
    return;
  }
  // Index 4 gives 1024x768. An index outside the table, such as -1 or 10, gives 0x0, which
  // CreateDevice treats as a failure.
  if (index >= 2 && index <= 9) {
    width = kModeSizes[index][0];
    height = kModeSizes[index][1];
  } else {
    width = height = 0;
  }
}

// The reverse of GetModeSize for the fixed sizes: 800x600 gives 3, and a size not in the table
// gives -1.
int Z_Rasterizer::DisplayModeIndexFromSize(int width, int height) {
  for (int k = 2; k <= 9; ++k)
    if (kModeSizes[k][0] == width && kModeSizes[k][1] == height) return k;
  return -1;
}

void Z_Rasterizer::GetWindowClientSize(GfxWindowHandle window, int& width, int& height) {
  // In full screen, or without a system, the outputs are left untouched, so callers should set
  // them beforehand.
  if (!R.settings.windowed || !R.system) return;
  R.system->GetWindowClientSize(window, width, height);
}

// Answers from the requested format, not the one in use; in a window these can differ, since the
// back buffer takes the desktop's format.
int Z_Rasterizer::GetColorDepth() {
  return R.settings.backBufferFormat == GfxFormat::R5G6B5     ? 16
         : R.settings.backBufferFormat == GfxFormat::X8R8G8B8 ? 32
                                                               : 0;
}

// Copies only the mode index and the back-buffer format; the caller's other fields stay as they
// were, and nothing is written before Init.
void Z_Rasterizer::GetDisplaySettings(Z_DisplaySettings& settings) {
  if (!IsInitialized()) return;
  settings.modeIndex = R.settings.modeIndex;
  settings.backBufferFormat = R.settings.backBufferFormat;
}

// Size index and format must both match. InitDisplayModes also calls this while filling the list,
// to keep out duplicates.
bool Z_Rasterizer::FindDisplayMode(const Z_DisplayMode& mode) {
  for (int i = 0; i < R.modeCount; ++i)
    if (R.modes[i].modeIndex == mode.modeIndex && R.modes[i].backBufferFormat == mode.backBufferFormat) return true;
  return false;
}

void Z_Rasterizer::GetDisplayMode(int i, Z_DisplayMode& mode) {
  // An index out of range leaves the caller's mode unchanged.
  if (i >= 0 && i < R.modeCount) mode = R.modes[i];
}

int Z_Rasterizer::GetDisplayModeCount() { return R.modeCount; }

// Each 32-bit half packs two 16-bit numbers: a high half of 0x0009000F gives product 9 and version
// 15.
void Z_Rasterizer::GetDriverVersion(int& product, int& version, int& subversion, int& build) {
  product = int(R.identifier.driverVersionHigh >> 16);
  version = int(R.identifier.driverVersionHigh & 0xFFFF);
  subversion = int(R.identifier.driverVersionLow >> 16);
  build = int(R.identifier.driverVersionLow & 0xFFFF);
}

void Z_Rasterizer::GetDriverVersionText(Z_String& text) {
  int product, version, subversion, build;
  GetDriverVersion(product, version, subversion, build);
  text.Format("%d.%d.%d.%d", product, version, subversion, build);
}

const GfxAdapterIdentifier& Z_Rasterizer::GetAdapterIdentifier() { return R.identifier; }
const GfxCaps& Z_Rasterizer::GetCaps() { return R.caps; }

bool Z_Rasterizer::SupportsVertexShaderVersion(float version) {
  uint32_t need;
  // The codes hold the major version in the second-lowest byte and the minor in the lowest, so a
  // plain comparison orders them: caps of 0xFFFE0300 satisfy a request for 2.0. The float must
  // equal one of the listed values exactly; 2.1f, for instance, returns false.
  if (version == 1.1f) need = 0xFFFE0101u;
  else if (version == 2.0f) need = 0xFFFE0200u;
  else if (version == 3.0f) need = 0xFFFE0300u;
  else return false;
  return R.caps.vertexShaderVersion >= need;
}

bool Z_Rasterizer::SupportsPixelShaderVersion(float version) {
  uint32_t need;
  // Same scheme with the pixel shader prefix 0xFFFF. Caps of 0xFFFF0200 satisfy a request for 1.4,
  // since 0x0200 is greater than 0x0104.
  if (version == 1.1f) need = 0xFFFF0101u;
  else if (version == 1.2f) need = 0xFFFF0102u;
  else if (version == 1.3f) need = 0xFFFF0103u;
  else if (version == 1.4f) need = 0xFFFF0104u;
  else if (version == 2.0f) need = 0xFFFF0200u;
  else if (version == 3.0f) need = 0xFFFF0300u;
  else return false;
  return R.caps.pixelShaderVersion >= need;
}

// D24S8 is the only one of the four depth formats with stencil bits. CreateDevice writes its
// fallback into this setting, so the answer changes if D24S8 had to give way.
bool Z_Rasterizer::HasStencilBuffer() { return R.settings.depthStencilFormat == GfxFormat::D24S8; }

bool Z_Rasterizer::IsTextureFormatSupported(uint32_t format) {
  int i = TextureFormatIndex(format);
  // The index is tested first, because -1 for an unknown format must not reach the table.
  return i >= 0 && R.textureTable[BackBufferFormatIndex(R.settings.backBufferFormat)][i];
}

bool Z_Rasterizer::IsCubeTextureFormatSupported(uint32_t format) {
  int i = TextureFormatIndex(format);
  return i >= 0 && R.cubeTable[BackBufferFormatIndex(R.settings.backBufferFormat)][i];
}

bool Z_Rasterizer::IsMultisampleAvailable() { return R.multisampleAvailable; }

// ---------------------------------------------------------------- other

void Z_Rasterizer::SetGammaRamp(const GfxGammaRamp& ramp, bool calibrate) {
  if (!R.device || !(R.caps.caps2 & GfxCaps2::FullscreenGamma)) return;
  // A calibration request the device cannot meet is dropped, and the ramp is still set.
  if (!(R.caps.caps2 & GfxCaps2::CanCalibrateGamma)) calibrate = false;
  GfxGammaRamp copy = ramp;
  R.device->SetGammaRamp(0, calibrate, copy);
}

void Z_Rasterizer::SetCurrentSwapChain(HZSWAPCHAIN chain) { R.currentSwapChain = chain; }
HZSWAPCHAIN Z_Rasterizer::GetCurrentSwapChain() { return R.currentSwapChain; }

const Z_Plane& Z_Rasterizer::GetGroundPlane() { return R.groundPlane; }

// Null before a successful Init and after Kill. The rasterizer owns the device, so callers must
// not delete it.
GfxDevice* Z_Rasterizer::GetDevice() { return R.device; }
GfxSystem* Z_Rasterizer::GetSystem() { return R.system; }
GfxWindowHandle Z_Rasterizer::GetWindow() { return R.window; }
bool Z_Rasterizer::IsDeviceLost() { return R.deviceLost; }
