// The vertex and pixel program slots on the recording device: what is made,
// selected and sent.
#include <gtest/gtest.h>

#include "foundation/Z_Color.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_Material.h"
#include "render/Z_PixelShaderManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexShaderManager.h"

using namespace platform;

namespace {

// Only its address matters: Init gets it as the window, and the value is not read here.
int g_shaderWindow = 0;

class ShaderSlots : public testing::Test {
 protected:
  void SetUp() override { ErrorLog::Install(); }
  // The default argument is evaluated at each call, so every plain Start gets a new recording
  // system.
  void Start(GfxRecordingSystem* system = new GfxRecordingSystem()) {
    // The system has to be in place before Init, which makes the device and the shader programs
    // the tests look at.
    Z_Rasterizer::SetSystem(system);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_shaderWindow));
  }
  void TearDown() override { Z_Rasterizer::Kill(); }
  // The downcast holds only after Start, because that is where the recording system is installed.
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
};

TEST_F(ShaderSlots, InitMakesElevenOfEachAndKillReleasesThem) {
  Start();
  // Slots 1 to 11 of both managers hold a program, 11 + 11 = 22; slot 0 stands for the fixed
  // stages and stays empty.
  EXPECT_EQ(Device().LiveShaders(), 22);
  EXPECT_EQ(Z_VertexShaderManager::Shader(0), 0u);
  EXPECT_EQ(Z_PixelShaderManager::Shader(0), 0u);
  for (int slot = 1; slot < 12; ++slot) {
    EXPECT_NE(Z_VertexShaderManager::Shader(slot), 0u) << slot;
    EXPECT_NE(Z_PixelShaderManager::Shader(slot), 0u) << slot;
  }
  EXPECT_EQ(Z_VertexShaderManager::CurrentSlot(), 0);
  EXPECT_EQ(Z_PixelShaderManager::CurrentSlot(), 0);
  EXPECT_TRUE(ErrorLog::Reports().empty());
  // One program of each kind is selected before the Kill calls, so the checks below also show that
  // Kill deselects what was current.
  Z_VertexShaderManager::SetObjectShader();
  Z_PixelShaderManager::SetPixelShader(3);
  Z_PixelShaderManager::Kill();
  Z_VertexShaderManager::Kill();
  EXPECT_EQ(Device().LiveShaders(), 0);
  EXPECT_EQ(Device().CurrentVertexShader(), 0u);
  EXPECT_EQ(Device().CurrentPixelShader(), 0u);
  EXPECT_FALSE(Z_Rasterizer::IsVertexShaderCurrent());
}

TEST_F(ShaderSlots, SelectingAVertexSlotSendsDeclarationAndProgramOnce) {
  Start();
  Device().ClearCalls();
  Z_VertexShaderManager::SetObjectShader();
  EXPECT_EQ(Device().Count(GfxCallKind::SetVertexDeclaration), 1);
  EXPECT_EQ(Device().CurrentVertexShader(), Z_VertexShaderManager::Shader(2));
  EXPECT_TRUE(Z_Rasterizer::IsVertexShaderCurrent());
  Z_VertexShaderManager::SetD3DVertexShader(2);  // the same slot: nothing
  EXPECT_EQ(Device().Count(GfxCallKind::SetVertexShader), 1);
  Z_VertexShaderManager::ClearVertexShader();
  EXPECT_EQ(Device().CurrentVertexShader(), 0u);
  EXPECT_FALSE(Z_Rasterizer::IsVertexShaderCurrent());
  EXPECT_EQ(Device().Calls().back().kind, GfxCallKind::SetVertexShader);
  // Clearing sends the empty declaration first and the empty program last, hence the look at the
  // call before the final one.
  EXPECT_EQ(Device().Calls()[Device().Calls().size() - 2].a, 0u);  // null declaration
  // Out of range selects nothing.
  Device().ClearCalls();
  // The last slot is 11, so 12 is the first value past the end.
  Z_VertexShaderManager::SetD3DVertexShader(12);
  Z_VertexShaderManager::SetD3DVertexShader(-1);
  EXPECT_TRUE(Device().Calls().empty());
}

TEST_F(ShaderSlots, ConstantsReachTheirRegisters) {
  Start();
  Z_Matrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = float(r * 4 + c);
  // A matrix fills four registers, one per row: m.m[1][2] = 6 must arrive in register 5, component
  // 2.
  Z_VertexShaderManager::SetConstant(4, m);
  Z_VertexShaderManager::SetConstant(21, Z_Color(0xFF336699u));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Device().VertexConstant(4 + r)[c], float(r * 4 + c));
  // The packed colour has alpha in its top byte, but the register takes red, green, blue, alpha:
  // 0x33 is 51, and 51 / 255 = 0.2 goes to component 0.
  EXPECT_FLOAT_EQ(Device().VertexConstant(21)[0], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(Device().VertexConstant(21)[1], 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(Device().VertexConstant(21)[2], 0x99 / 255.0f);
  EXPECT_EQ(Device().VertexConstant(21)[3], 1.0f);
  EXPECT_TRUE(ErrorLog::Reports().empty());
  // Past the last register: reported, nothing written.
  Z_VertexShaderManager::SetConstant(kGfxVertexShaderConstants - 2, m);
  ASSERT_EQ(ErrorLog::Reports().size(), 1u);
  EXPECT_EQ(ErrorLog::Reports()[0].first, 182);
  // The range check reports 182 without help from the device; a call that the device itself turns
  // down is reported as 183.
  Device().FailNext(GfxCallKind::SetVertexShaderConstant, GFXERR_INVALIDCALL);
  Z_VertexShaderManager::SetConstant(21, Z_Color(0xFF000000u));
  EXPECT_EQ(ErrorLog::Reports().back().first, 183);
}

TEST_F(ShaderSlots, MaterialsSelectTheirPixelProgram) {
  Start();
  Device().ClearCalls();
  Z_Material m;
  m.SetDefault();
  m.pixelShader = 2;
  m.SetAsCurrentMaterial();
  EXPECT_EQ(Device().CurrentPixelShader(), Z_PixelShaderManager::Shader(2));
  EXPECT_EQ(Z_PixelShaderManager::CurrentSlot(), 2);
  // A second material object with the same program must not send it again, so the count stays at
  // 1.
  Z_Material same;
  same.Copy(m);
  same.SetAsCurrentMaterial();
  EXPECT_EQ(Device().Count(GfxCallKind::SetPixelShader), 1);
  m.pixelShader = 0;
  m.SetAsCurrentMaterial();
  EXPECT_EQ(Device().CurrentPixelShader(), 0u);
  // A value past the last slot draws with the fixed stages.
  m.pixelShader = 7;
  m.SetAsCurrentMaterial();
  m.pixelShader = 40;
  m.SetAsCurrentMaterial();
  EXPECT_EQ(Device().CurrentPixelShader(), 0u);
  EXPECT_EQ(Z_PixelShaderManager::CurrentSlot(), 0);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(ShaderSlots, FailedProgramsAreReportedAndFallBackToFixedFunction) {
  // Fail the first pixel program and the first vertex declaration and program made.
  Start();
  GfxRecordingDevice& device = Device();
  // Start has already made all programs, so both managers are shut down and set up again with the
  // failures armed in between.
  Z_PixelShaderManager::Kill();
  Z_VertexShaderManager::Kill();
  device.FailNext(GfxCallKind::CreatePixelShader, GFXERR_OUTOFVIDEOMEMORY);
  device.FailNext(GfxCallKind::CreateDeclaration, GFXERR_OUTOFVIDEOMEMORY);
  device.FailNext(GfxCallKind::CreateVertexShader, GFXERR_OUTOFVIDEOMEMORY);
  // The pixel programs are set up first, which fixes the order of the reports: 175, then the
  // vertex side's 185 and 186.
  Z_PixelShaderManager::Init();
  Z_VertexShaderManager::Init();
  ASSERT_EQ(ErrorLog::Reports().size(), 3u);
  EXPECT_EQ(ErrorLog::Reports()[0].first, 175);
  EXPECT_EQ(ErrorLog::Reports()[1].first, 185);
  EXPECT_EQ(ErrorLog::Reports()[2].first, 186);
  EXPECT_EQ(Z_PixelShaderManager::Shader(1), 0u);  // slot 1 is made first
  EXPECT_EQ(Z_VertexShaderManager::Shader(2), 0u);  // slot 2 too
  EXPECT_NE(Z_PixelShaderManager::Shader(2), 0u);
  // A working program is bound first, so selecting the failed slot 1 has to unbind it. The manager
  // still records slot 1 as current although the device has no program.
  Z_PixelShaderManager::SetPixelShader(2);
  Z_PixelShaderManager::SetPixelShader(1);
  EXPECT_EQ(device.CurrentPixelShader(), 0u);
  EXPECT_EQ(Z_PixelShaderManager::CurrentSlot(), 1);
  Z_VertexShaderManager::SetObjectShader();
  EXPECT_EQ(device.CurrentVertexShader(), 0u);
  // Selecting an empty slot adds no report; the failure was reported once, at creation.
  EXPECT_EQ(ErrorLog::Reports().size(), 3u);
  // Clearing sends "none" once; a failed clear is reported.
  device.ClearCalls();
  // Slot 1 counts as selected even without a program, so the first clear still sends a call; the
  // second finds slot 0 and sends none.
  Z_PixelShaderManager::ClearPixelShader();
  Z_PixelShaderManager::ClearPixelShader();
  EXPECT_EQ(device.Count(GfxCallKind::SetPixelShader), 1);
  // With slot 0 current a clear sends nothing, and the armed failure would never be met.
  Z_PixelShaderManager::SetPixelShader(3);
  device.FailNext(GfxCallKind::SetPixelShader, GFXERR_INVALIDCALL);
  Z_PixelShaderManager::ClearPixelShader();
  EXPECT_EQ(ErrorLog::Reports().back().first, 173);
}

TEST_F(ShaderSlots, TheSlotsMadeFollowTheSupportedVersions) {
  struct Case {
    uint32_t vs, ps;
    int vertexSlots, pixelSlots;  // how many are made
    bool objectSlot, grayScaleSlot;
  } cases[] = {
      {0xFFFE0101u, 0xFFFF0101u, 1, 1, true, true},  // 1.1: the object program and grey scale only
      {0xFFFE0200u, 0xFFFF0000u, 11, 0, true, false},
  };
  // The low 16 bits hold the version, major byte then minor byte. The second row pairs vertex
  // version 2.0 with pixel version 0.0, showing that each kind is judged by its own version.
  for (const Case& c : cases) {
    auto* system = new GfxRecordingSystem();
    system->caps.vertexShaderVersion = c.vs;
    system->caps.pixelShaderVersion = c.ps;
    Start(system);
    int vertex = 0, pixel = 0;
    for (int slot = 1; slot < 12; ++slot) {
      vertex += Z_VertexShaderManager::Shader(slot) != 0;
      pixel += Z_PixelShaderManager::Shader(slot) != 0;
    }
    EXPECT_EQ(vertex, c.vertexSlots) << std::hex << c.vs;
    EXPECT_EQ(pixel, c.pixelSlots) << std::hex << c.ps;
    EXPECT_EQ(Z_VertexShaderManager::Shader(2) != 0, c.objectSlot);
    EXPECT_EQ(Z_PixelShaderManager::Shader(1) != 0, c.grayScaleSlot);
    // Each pass needs a device with its own caps, so the rasterizer is shut down before the next
    // Start. TearDown calls Kill once more after the last pass, so Kill must put up with a
    // repeated call.
    Z_Rasterizer::Kill();
  }
}

TEST_F(ShaderSlots, WithoutShaderSupportNothingIsMadeOrSent) {
  auto* system = new GfxRecordingSystem();
  system->caps.vertexShaderVersion = 0xFFFE0000u;
  system->caps.pixelShaderVersion = 0xFFFF0000u;
  Start(system);
  EXPECT_EQ(Device().LiveShaders(), 0);
  // Set-up makes calls of its own; they are dropped so that the empty list below speaks only for
  // the three calls that follow, the constant included.
  Device().ClearCalls();
  Z_VertexShaderManager::SetObjectShader();
  Z_PixelShaderManager::SetPixelShader(2);
  Z_VertexShaderManager::SetConstant(0, Z_Color(0xFFFFFFFFu));
  EXPECT_TRUE(Device().Calls().empty());
}

}  // namespace
