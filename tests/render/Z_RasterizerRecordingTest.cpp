// The rasterizer against the recording device: what reaches the device, when.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"

using namespace platform;

namespace {

// Only its address is used, as a window handle for Init; no window is opened.
int g_fakeWindow;

// Runs the rasterizer on a device that notes its calls instead of drawing. A test changes the
// system's caps, modes or failures first, then calls Start, and often empties the call list so
// that its counts leave out the start-up. TearDown brings the rasterizer down between tests, as
// its state is static.
class RasterizerRecording : public testing::Test {
 protected:
  void SetUp() override { ErrorLog::Install(); }
  void TearDown() override {
    Z_Rasterizer::Kill();
    Z_Rasterizer::SetAfterResetCallback(nullptr, 0);
  }

  // Brings the rasterizer up on a staged adapter.
  bool Start(GfxRecordingSystem* system, Z_DisplaySettings settings = Windowed()) {
    system_ = system;
    Z_Rasterizer::SetSystem(system);
    return Z_Rasterizer::Init(settings, &g_fakeWindow);
  }
  bool Start() { return Start(new GfxRecordingSystem()); }
  static Z_DisplaySettings Windowed() {
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    s.multithreaded = 1;
    s.lockableBackBuffer = 1;
    return s;
  }
  // Fetched anew each time, since a Kill and Start replaces the device. The cast is unchecked and
  // holds as long as the system came from Start.
  GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
  // Counts calls since the last ClearCalls, while DeviceState gives the value the device holds.
  // Tests need both: a needless repeat leaves the value alone and shows just in the count.
  int Sent(uint32_t state) { return Device().Count(GfxCallKind::SetRenderState, state); }
  uint32_t DeviceState(uint32_t state) { return Device().State().renderStates[state]; }

  GfxRecordingSystem* system_ = nullptr;
};

TEST_F(RasterizerRecording, StartUpSendsEveryDefaultOnceAndFogDefaults) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Z_Rasterizer::IsInitialized());
  EXPECT_TRUE(ErrorLog::Reports().empty());
  // Each cached state was sent exactly once with its default.
  const std::pair<uint32_t, uint32_t> defaults[] = {
      {GfxRS::ZEnable, 1},        {GfxRS::ZFunc, 4},         {GfxRS::AlphaBlendEnable, 1},
      {GfxRS::AlphaRef, 25},      {GfxRS::CullMode, 2},      {GfxRS::SrcBlend, 5},
      {GfxRS::DestBlend, 6},      {GfxRS::Lighting, 0},      {GfxRS::ColorWriteEnable, 0xF},
      {GfxRS::Ambient, 0xFF000000u}, {GfxRS::StencilFunc, 8}, {GfxRS::StencilPass, 1},
      {GfxRS::FogEnable, 0},      {GfxRS::FogColor, 0xFF0000FFu}, {GfxRS::FogVertexMode, 3},
      {GfxRS::FogStart, GfxFloatBits(10.0f)}, {GfxRS::FogEnd, GfxFloatBits(100.0f)},
      {GfxRS::FogTableMode, 0},
  };
  // One send with the right value shows two things: the cache did not take the device's state for
  // granted, and nothing was sent twice.
  for (auto [state, value] : defaults) {
    EXPECT_EQ(Sent(state), 1) << "state " << state;
    EXPECT_EQ(DeviceState(state), value) << "state " << state;
  }
  // The restore marks range fog on in the cache, so turning it off sends once.
  EXPECT_EQ(Sent(GfxRS::RangeFogEnable), 1);
  // Windowed mode 0 sizes the back buffer from the client area, desktop format.
  EXPECT_EQ(Device().Parameters().backBufferWidth, 800u);
  EXPECT_EQ(Device().Parameters().backBufferHeight, 600u);
  EXPECT_EQ(Device().Parameters().backBufferFormat, uint32_t(GfxFormat::X8R8G8B8));
  EXPECT_EQ(Device().Parameters().autoDepthStencilFormat, uint32_t(GfxFormat::D24S8));
  EXPECT_EQ(system_->lastBehaviour, uint32_t(GfxCreate::HardwareVertexProcessing | GfxCreate::Multithreaded));
  EXPECT_EQ(Z_Rasterizer::GetViewport().width, 800u);
}

TEST_F(RasterizerRecording, RepeatedStateIsSentOnceAndAChangeAgain) {
  ASSERT_TRUE(Start());
  Device().ClearCalls();
  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas capture nothing. Each maps 0 and 1 to two different
    // values; the compare function, for example, gets 2 and 3.
    void (*set)(int v);
    uint32_t state;
  };
  const Case cases[] = {
      {"zbuffer", [](int v) { Z_Rasterizer::EnableZBuffer(v != 0); }, GfxRS::ZEnable},
      {"zcompare", [](int v) { Z_Rasterizer::SetZCompare(uint32_t(v + 2)); }, GfxRS::ZFunc},
      {"cull", [](int v) { Z_Rasterizer::SetCullMode(uint32_t(v + 1)); }, GfxRS::CullMode},
      {"lighting", [](int v) { Z_Rasterizer::EnableLighting(v != 0); }, GfxRS::Lighting},
      {"colour writes", [](int v) { Z_Rasterizer::EnableColorWrites(v != 0); }, GfxRS::ColorWriteEnable},
      {"stencil ref", [](int v) { Z_Rasterizer::SetStencilRef(uint32_t(v + 7)); }, GfxRS::StencilRef},
      {"texture factor", [](int v) { Z_Rasterizer::SetTextureFactor(uint32_t(v)); }, GfxRS::TextureFactor},
      {"fog colour", [](int v) { Z_Rasterizer::SetFogColor(Z_Color(uint32_t(v))); }, GfxRS::FogColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting 1 and then 0 leaves a known value in the cache. From there the sequence 0, 1, 1, 0
    // must send nothing, once, nothing, once, so the count ends at before + 2.
    c.set(1);
    c.set(0);  // the cache now holds 0, whatever the default was
    int before = Sent(c.state);
    c.set(0);
    EXPECT_EQ(Sent(c.state), before);
    c.set(1);
    EXPECT_EQ(Sent(c.state), before + 1);
    c.set(1);
    EXPECT_EQ(Sent(c.state), before + 1);
    c.set(0);
    EXPECT_EQ(Sent(c.state), before + 2);
  }
  // The bool setters hand back the previous value.
  int before = Sent(GfxRS::ZEnable);
  EXPECT_FALSE(Z_Rasterizer::EnableZBuffer(true));
  EXPECT_TRUE(Z_Rasterizer::EnableZBuffer(true));
  EXPECT_EQ(Sent(GfxRS::ZEnable), before + 1);
}

TEST_F(RasterizerRecording, AlphaReferenceAmbientBrightnessAndBias) {
  ASSERT_TRUE(Start());
  // Moves the reference away first: 0.1 gives 25, which is also the start-up default and would not
  // be sent.
  Z_Rasterizer::SetAlphaTestCompareValue(0.5f);
  Device().ClearCalls();
  Z_Rasterizer::SetAlphaTestCompareValue(0.1f);
  EXPECT_EQ(DeviceState(GfxRS::AlphaRef), 25u);
  Z_Rasterizer::SetAlphaTestCompareValue(0.1f);
  EXPECT_EQ(Sent(GfxRS::AlphaRef), 1);
  // What comes back is the stored byte, not the float passed in: 0.1 * 255 = 25.5 is cut to 25,
  // and 25 / 255 is about 0.098. The 1.5 is limited to 1, hence 255.
  EXPECT_NEAR(Z_Rasterizer::SetAlphaTestCompareValue(1.5f), 25.0f / 255.0f, 1e-6);
  EXPECT_EQ(DeviceState(GfxRS::AlphaRef), 255u);

  // Brightness scales the ambient colour; at 0 it is opaque black whatever the colour.
  // (Channels of 0 and 255 only: the device start sets the engine's
  // truncating floating-point mode, under which 128/255*255 is 127.)
  Z_Rasterizer::SetAmbientLightColor(Z_Color(0x80FF00FFu));
  EXPECT_EQ(DeviceState(GfxRS::Ambient), 0xFFFF00FFu);  // alpha always 255
  Z_Rasterizer::SetBrightness(0.5f);
  EXPECT_EQ(DeviceState(GfxRS::Ambient), 0xFF7F007Fu);
  Z_Rasterizer::SetBrightness(0.0f);
  EXPECT_EQ(DeviceState(GfxRS::Ambient), 0xFF000000u);
  // At brightness 0 white comes out as the same opaque black, so the cache finds no change and
  // holds the send back.
  int ambientSends = Sent(GfxRS::Ambient);
  Z_Rasterizer::SetAmbientLightColor(Z_Color(0xFFFFFFFFu));
  EXPECT_EQ(Sent(GfxRS::Ambient), ambientSends);

  Z_Rasterizer::SetZBias(40);
  EXPECT_EQ(DeviceState(GfxRS::DepthBias), 16u);
}

TEST_F(RasterizerRecording, FogCachesAfterRestoreAndFogModeSwitchesTableFogOff) {
  ASSERT_TRUE(Start());
  // After a restore the cache counts fog as on, so switching it on sends nothing and switching it
  // off sends once.
  Z_Rasterizer::RestoreRenderStates();
  Device().ClearCalls();
  Z_Rasterizer::EnableFog(true);
  EXPECT_EQ(Sent(GfxRS::FogEnable), 0);
  Z_Rasterizer::EnableFog(false);
  EXPECT_EQ(Sent(GfxRS::FogEnable), 1);
  // The first vertex-mode change after a restore also turns table fog off, once.
  Z_Rasterizer::SetFogMode(1);
  Z_Rasterizer::SetFogMode(3);
  EXPECT_EQ(Sent(GfxRS::FogVertexMode), 2);
  EXPECT_EQ(Sent(GfxRS::FogTableMode), 1);
  // A failing send is reported; EnableFog then answers false.
  Device().FailNext(GfxCallKind::SetRenderState, GFXERR_INVALIDCALL);
  EXPECT_FALSE(Z_Rasterizer::EnableFog(true));
  EXPECT_TRUE(ErrorLog::Has(192));
  float start = 0, end = 0;
  Z_Rasterizer::SetFogDistances(5.0f, 50.0f, &start, &end);
  EXPECT_EQ(start, 0.0f);  // the restore's cache values
  EXPECT_EQ(DeviceState(GfxRS::FogEnd), GfxFloatBits(50.0f));
}

TEST_F(RasterizerRecording, RangeFogNeedsTheCapability) {
  auto* system = new GfxRecordingSystem();
  // Without the capability bit the request is turned down before it gets to the device, so the
  // answer is false and the count stays 0.
  system->caps.rasterCaps = 0;
  ASSERT_TRUE(Start(system));
  Device().ClearCalls();
  EXPECT_FALSE(Z_Rasterizer::EnableRangeFog(true));
  EXPECT_EQ(Sent(GfxRS::RangeFogEnable), 0);
}

TEST_F(RasterizerRecording, ViewportAndTexturePan) {
  ASSERT_TRUE(Start());
  Device().ClearCalls();
  Z_Viewport vp;
  vp.Set(0, 0, 0, 1200);  // zero width is raised to 1; taller than the back buffer is kept
  vp.maxZ = 1.0f;
  Z_Rasterizer::SetViewport(vp);
  ASSERT_EQ(Device().Count(GfxCallKind::SetViewport), 1);
  EXPECT_EQ(Device().State().viewport.width, 1u);
  EXPECT_EQ(Device().State().viewport.height, 1200u);

  // The second, equal pan is held back by the cache. A texture coordinate enters the matrix as (u,
  // v, 1), so the offsets belong in the third row, with the diagonal left at 1.
  Z_Rasterizer::SetTexturePan(1, 0.25f, 0.5f);
  Z_Rasterizer::SetTexturePan(1, 0.25f, 0.5f);
  ASSERT_EQ(Device().Count(GfxCallKind::SetTransform, GfxTS::Texture0 + 1), 1);
  const GfxCall& call = Device().Calls().back();
  EXPECT_EQ(call.matrix.m[2][0], 0.25f);
  EXPECT_EQ(call.matrix.m[2][1], 0.5f);
  EXPECT_EQ(call.matrix.m[0][0], 1.0f);
}

TEST_F(RasterizerRecording, ClearDropsStencilWithoutAStencilFormat) {
  Z_DisplaySettings s = Windowed();
  // A depth format without stencil bits. The stencil flag is then taken out of a clear, and if
  // nothing else was asked for, no call is made.
  s.depthStencilFormat = 80;
  ASSERT_TRUE(Start(new GfxRecordingSystem(), s));
  EXPECT_FALSE(Z_Rasterizer::HasStencilBuffer());
  Device().ClearCalls();
  // Both values are out of range and come out at the limits checked below, 1.0 and 255.
  Z_Rasterizer::SetClearDepth(3.0f);
  Z_Rasterizer::SetClearStencil(300);
  Z_Rasterizer::clearColor = Z_Color(0xFF112233u);
  Z_Rasterizer::ClearBuffers(GfxClear::Stencil);
  EXPECT_EQ(Device().Count(GfxCallKind::Clear), 0);
  Z_Rasterizer::ClearBuffers(GfxClear::Target | GfxClear::ZBuffer | GfxClear::Stencil);
  ASSERT_EQ(Device().Count(GfxCallKind::Clear), 1);
  const GfxCall& c = Device().Calls().back();
  EXPECT_EQ(c.a, uint32_t(GfxClear::Target | GfxClear::ZBuffer));
  EXPECT_EQ(c.b, 0xFF112233u);
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_EQ(c.c, 255u);
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
}

TEST_F(RasterizerRecording, DisplayModeListAndStartUpFailures) {
  // Refresh rates do not repeat a size: 8 sizes in 2 formats.
  ASSERT_TRUE(Start());
  EXPECT_EQ(Z_Rasterizer::GetDisplayModeCount(), 16);
  Z_DisplayMode first;
  Z_Rasterizer::GetDisplayMode(0, first);
  // Indices 0 and 1 take their size from the window and the desktop, so the listed modes start at
  // 2.
  EXPECT_EQ(first.modeIndex, 2);
  EXPECT_EQ(first.backBufferFormat, 23u);
  Z_Rasterizer::Kill();

  // No size of the engine's list: error 188 and no start.
  auto* odd = new GfxRecordingSystem();
  // Neither entry may get into the list: 720 x 400 is not one of its sizes, and the second comes
  // in a format the list does not take.
  odd->modes = {{720, 400, 60, GfxFormat::X8R8G8B8}, {640, 480, 60, GfxFormat::A8R8G8B8}};
  ErrorLog::Reports().clear();
  EXPECT_FALSE(Start(odd));
  EXPECT_TRUE(ErrorLog::Has(188));
  EXPECT_FALSE(Z_Rasterizer::IsInitialized());

  // A failing enumeration is reported and skipped.
  auto* flaky = new GfxRecordingSystem();
  flaky->failEnumerations = 1;
  ErrorLog::Reports().clear();
  ASSERT_TRUE(Start(flaky));
  EXPECT_TRUE(ErrorLog::Has(187));
  EXPECT_EQ(Z_Rasterizer::GetDisplayModeCount(), 16);
  Z_Rasterizer::Kill();

  // Never more than 32 entries (sizes repeat in many formats are still 2 formats x 8).
  auto* many = new GfxRecordingSystem();
  // The same size and format at refresh rates 100 to 199; if each counted, the list would run past
  // its limit.
  for (int i = 0; i < 100; ++i) many->modes.push_back({1600, 1200, uint32_t(100 + i), GfxFormat::R5G6B5});
  ASSERT_TRUE(Start(many));
  EXPECT_LE(Z_Rasterizer::GetDisplayModeCount(), 32);
  Z_Rasterizer::Kill();

  // Mode -1, and a desktop-sized mode in full screen, fail without a report.
  Z_DisplaySettings none = Windowed();
  // These are refusals of a setting, not device failures. The second start follows the first
  // without a Kill, as nothing came up.
  none.modeIndex = -1;
  ErrorLog::Reports().clear();
  EXPECT_FALSE(Start(new GfxRecordingSystem(), none));
  Z_DisplaySettings fullDesktop = Windowed();
  fullDesktop.windowed = 0;
  fullDesktop.modeIndex = 1;
  EXPECT_FALSE(Start(new GfxRecordingSystem(), fullDesktop));
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(RasterizerRecording, FullScreenFallsBackToListedModeAndDepthFormat) {
  auto* system = new GfxRecordingSystem();
  system->modes = {{1024, 768, 60, GfxFormat::X8R8G8B8}, {800, 600, 60, GfxFormat::X8R8G8B8}};
  system->unsupportedDepthFormats = {GfxFormat::D24S8, GfxFormat::D16};
  Z_DisplaySettings s;
  s.windowed = 0;
  s.modeIndex = 9;  // 1600x1200, not listed
  s.backBufferFormat = 22;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Start(system, s));
  Z_DisplaySettings now;
  Z_Rasterizer::GetDisplaySettings(now);
  // 1600 x 1200 is missing, so the start settles on 1024 x 768, index 4. The chosen mode has to be
  // read back, as the passed settings no longer describe it.
  EXPECT_EQ(now.modeIndex, 4);
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(Device().Parameters().autoDepthStencilFormat, uint32_t(GfxFormat::D32));
  EXPECT_FALSE(Device().Parameters().windowed);
  EXPECT_EQ(Z_Rasterizer::GetColorDepth(), 32);
}

TEST_F(RasterizerRecording, CapabilityAnswers) {
  auto* system = new GfxRecordingSystem();
  // The low two bytes hold the version, major then minor: 0x0200 is 2.0 and 0x0101 is 1.1. Version
  // 1.5 is refused although it lies below 2.0, so the answer is not a plain comparison.
  system->caps.pixelShaderVersion = 0xFFFF0200u;
  system->caps.vertexShaderVersion = 0xFFFE0101u;
  system->unsupportedTextureFormats = {GfxFormat::R8G8B8, GfxFormat::P8};
  ASSERT_TRUE(Start(system));
  EXPECT_TRUE(Z_Rasterizer::SupportsPixelShaderVersion(1.4f));
  EXPECT_TRUE(Z_Rasterizer::SupportsPixelShaderVersion(2.0f));
  EXPECT_FALSE(Z_Rasterizer::SupportsPixelShaderVersion(1.5f));
  EXPECT_FALSE(Z_Rasterizer::SupportsPixelShaderVersion(3.0f));
  EXPECT_TRUE(Z_Rasterizer::SupportsVertexShaderVersion(1.1f));
  EXPECT_FALSE(Z_Rasterizer::SupportsVertexShaderVersion(2.0f));
  EXPECT_FALSE(Z_Rasterizer::IsTextureFormatSupported(GfxFormat::P8));
  EXPECT_TRUE(Z_Rasterizer::IsTextureFormatSupported(GfxFormat::DXT5));
  // A format outside the checked list answers as R8G8B8.
  EXPECT_FALSE(Z_Rasterizer::IsTextureFormatSupported(0x12345));
  EXPECT_FALSE(Z_Rasterizer::IsCubeTextureFormatSupported(0x12345));
  int product, version, subversion, build;
  Z_Rasterizer::GetDriverVersion(product, version, subversion, build);
  // Folds the four single-digit parts into one number, 1000 + 200 + 30 + 4, so one check covers
  // the order as well.
  EXPECT_EQ(product * 1000 + version * 100 + subversion * 10 + build, 1234);
  Z_String text;
  Z_Rasterizer::GetDriverVersionText(text);
  EXPECT_STREQ(text.GetNarrow(), "1.2.3.4");
}

TEST_F(RasterizerRecording, GammaRampOnlyWithTheCapability) {
  auto* system = new GfxRecordingSystem();
  ASSERT_TRUE(Start(system));
  GfxGammaRamp ramp{};
  ramp.red[255] = 0xFFFF;
  Z_Rasterizer::SetGammaRamp(ramp, true);
  ASSERT_EQ(Device().Count(GfxCallKind::SetGammaRamp), 1);
  EXPECT_EQ(Device().Calls().back().b, 0u);  // no calibration capability: dropped
  EXPECT_EQ(Device().GammaRamp().red[255], 0xFFFF);
  Z_Rasterizer::Kill();

  auto* noGamma = new GfxRecordingSystem();
  noGamma->caps.caps2 = 0;
  ASSERT_TRUE(Start(noGamma));
  Z_Rasterizer::SetGammaRamp(ramp, false);
  EXPECT_EQ(Device().Count(GfxCallKind::SetGammaRamp), 0);
}

TEST_F(RasterizerRecording, LostDeviceIsResetWithPoolsInOrderAndHandlesKept) {
  std::vector<std::string> log;
  FakeDevicePool textures(Z_RasterizerPool::kTextures, "textures", &log);
  FakeDevicePool vertices(Z_RasterizerPool::kVertexBuffers, "vertices", &log);
  // Registered in the opposite order to the log below, which still has the vertex buffers first:
  // the order comes from the slot a pool was built with.
  Z_Rasterizer::RegisterPool(&textures);
  Z_Rasterizer::RegisterPool(&vertices);
  static int afterResetCalls;
  afterResetCalls = 0;
  Z_Rasterizer::SetAfterResetCallback([](uint32_t user) { afterResetCalls += int(user); }, 1);

  ASSERT_TRUE(Start());
  uint32_t handles[3] = {vertices.Create(1), vertices.Create(2), textures.Create(3)};
  // Differs from the default, so that the 0 read after the reset proves the states were restored.
  Z_Rasterizer::EnableLighting(true);
  // The loss lasts for two checks. The first present finds it, the second and third are turned
  // away, and the fourth resets the device, rebuilds the pools and presents in the same call.
  Device().InjectDeviceLoss(2);
  Z_Rasterizer::PresentScene();  // finds the device lost
  EXPECT_TRUE(Z_Rasterizer::IsDeviceLost());
  Device().ClearCalls();
  Z_Rasterizer::PresentScene();  // still lost: nothing presented
  Z_Rasterizer::PresentScene();
  EXPECT_EQ(Device().Count(GfxCallKind::Present), 0);
  EXPECT_EQ(Device().Count(GfxCallKind::Reset), 0);
  log.clear();
  Z_Rasterizer::PresentScene();  // may be reset now
  EXPECT_FALSE(Z_Rasterizer::IsDeviceLost());
  EXPECT_EQ(Device().Count(GfxCallKind::Reset), 1);
  EXPECT_EQ(Device().Count(GfxCallKind::Present), 1);
  EXPECT_EQ(afterResetCalls, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"vertices release", "textures release", "vertices recreate",
                                            "textures recreate"}));
  for (uint32_t h : handles) {
    FakeResource* r = h == handles[2] ? textures.pool.Get(h) : vertices.pool.Get(h);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->deviceObject);
  }
  EXPECT_EQ(vertices.pool.Get(handles[1])->value, 2);
  // States are back at their defaults on the device and in the cache.
  EXPECT_EQ(DeviceState(GfxRS::Lighting), 0u);
  EXPECT_EQ(DeviceState(GfxRS::CullMode), 2u);

  Z_Rasterizer::Kill();
  Z_Rasterizer::UnregisterPool(&textures);
  Z_Rasterizer::UnregisterPool(&vertices);
}

// After a re-creation the device has fog off; the caches must not claim
// otherwise, or the game's fog never comes back.
TEST_F(RasterizerRecording, FogIsSentAgainAfterReCreation) {
  ASSERT_TRUE(Start());
  Z_Rasterizer::EnableFog(true);
  // Colour and distances differ from the start-up defaults, so the values read after the reset
  // cannot be those.
  Z_Rasterizer::SetFogColor(Z_Color(0xFF808080u));
  Z_Rasterizer::SetFogDistances(20.0f, 200.0f);
  Z_Rasterizer::ResetDevice();
  EXPECT_EQ(DeviceState(GfxRS::FogEnable), 1u);
  EXPECT_EQ(DeviceState(GfxRS::FogColor), 0xFF808080u);
  EXPECT_EQ(DeviceState(GfxRS::FogVertexMode), 3u);
  EXPECT_EQ(DeviceState(GfxRS::FogStart), GfxFloatBits(20.0f));
  EXPECT_EQ(DeviceState(GfxRS::FogEnd), GfxFloatBits(200.0f));
  // And the cache agrees with the device: turning fog off reaches it.
  Z_Rasterizer::EnableFog(false);
  EXPECT_EQ(DeviceState(GfxRS::FogEnable), 0u);
}

// After a re-creation the device is back at its defaults: an alpha reference
// of 0 must reach it again (it holds 25), and the current material must be
// sent whole again, stages included.
TEST_F(RasterizerRecording, ReCreationSendsAlphaReferenceZeroAndTheMaterialAgain) {
  ASSERT_TRUE(Start());
  // If the cache still held this 0 after the reset, sending it again would be skipped as a repeat.
  Z_Rasterizer::SetAlphaTestCompareValue(0.0f);
  Z_Material m;
  m.SetDefault();
  m.stages[0].colorOp = 7;
  m.SetAsCurrentMaterial();
  EXPECT_EQ(Device().State().stageStates[0][1], 7u);
  Z_Rasterizer::ResetDevice();
  EXPECT_EQ(DeviceState(GfxRS::AlphaRef), 0u);
  EXPECT_EQ(Z_Rasterizer::GetAlphaTestCompareValue(), 0.0f);
  m.SetAsCurrentMaterial();
  EXPECT_EQ(Device().State().stageStates[0][1], 7u);
}

// Creates from another thread never run while a re-creation is releasing and
// re-creating the pools, and the pool lists stay whole.
TEST_F(RasterizerRecording, CreatesOnAnotherThreadWaitForReCreation) {
  FakeDevicePool buffers(Z_RasterizerPool::kVertexBuffers, "buffers", nullptr, 4096);
  Z_Rasterizer::RegisterPool(&buffers);
  ASSERT_TRUE(Start());
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::thread loader([&] {
    while (!stop) {
      // Waits out a running re-creation before each create. A handle of 0 means that nothing was
      // created, and the loop just tries again.
      Z_Rasterizer::WaitForDeviceReset();
      uint32_t h = buffers.Create(7);
      if (h) {
        ++created;
        // One in three goes back, so deletes run against the re-creation as well.
        if (created % 3 == 0) buffers.Delete(h);
      }
    }
  });
  // At least 200 resets, then on until the loader has managed 100 creates. The upper bound ends
  // the loop if the loader never gets its turn.
  for (int i = 0; i < 200000 && (i < 200 || created < 100); ++i) Z_Rasterizer::ResetDevice();
  stop = true;
  loader.join();
  EXPECT_GT(created.load(), 0);
  EXPECT_FALSE(buffers.overlapped);
  EXPECT_FALSE(Z_Rasterizer::IsResetInProgress());
  uint32_t active = 0;
  buffers.pool.ForEachActive([&](uint32_t, FakeResource& r) {
    ++active;
    EXPECT_TRUE(r.deviceObject);
  });
  // A broken list would make the walk and the pool's own count differ.
  EXPECT_EQ(active, buffers.pool.ActiveCount());
  Z_Rasterizer::Kill();
  Z_Rasterizer::UnregisterPool(&buffers);
}

TEST_F(RasterizerRecording, SwapChainPoolIsEmptyAndACurrentHandleWithoutObjectPresentsNothing) {
  ASSERT_TRUE(Start());
  // No swap chain has this handle. The present and the viewport must then do nothing, rather than
  // fall back to the main back buffer, until RestoreRenderTarget goes back to 0.
  Z_Rasterizer::SetCurrentSwapChain(5);
  Device().ClearCalls();
  Z_Rasterizer::PresentScene();
  Z_Viewport vp;
  Z_Rasterizer::SetViewport(vp);
  EXPECT_EQ(Device().Count(GfxCallKind::Present), 0);
  EXPECT_EQ(Device().Count(GfxCallKind::PresentSwapChain), 0);
  EXPECT_EQ(Device().Count(GfxCallKind::SetViewport), 0);
  Z_Rasterizer::RestoreRenderTarget();
  EXPECT_EQ(Z_Rasterizer::GetCurrentSwapChain(), 0u);
  EXPECT_EQ(Device().Count(GfxCallKind::SetRenderTarget), 1);
  EXPECT_EQ(Device().Count(GfxCallKind::SetDepthStencilSurface), 1);
}

TEST_F(RasterizerRecording, FailedPresentIsReportedAndLossIsNot) {
  ASSERT_TRUE(Start());
  Device().FailNext(GfxCallKind::Present, GFXERR_INVALIDCALL);
  Z_Rasterizer::PresentScene();
  EXPECT_TRUE(ErrorLog::Has(14));
  EXPECT_FALSE(Z_Rasterizer::IsDeviceLost());
  ErrorLog::Reports().clear();
  // A lost device is an expected state: it is remembered for a later reset instead of being
  // reported.
  Device().FailNext(GfxCallKind::Present, GFXERR_DEVICELOST);
  Z_Rasterizer::PresentScene();
  EXPECT_TRUE(Z_Rasterizer::IsDeviceLost());
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
