// Lights and the device's eight light slots, against the recording device.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"

using namespace platform;

namespace {

// Drives Z_LightManager and compares its answers with the light records, enable flags and calls a
// recording device kept. The fixture starts and kills the rasterizer around each slot test, and
// the manager's slot state carries from step to step, so the order of activations matters there.
// The plain Light tests work on Z_Light objects alone: how setters constrain one another, and how
// a light survives being written to a file and read back.
int g_window;

class Lights : public testing::Test {
 protected:
  // The recording system goes in before Init, so the cast in Device() holds. The calls made by
  // Init are cleared last and do not count in a test.
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    Device().ClearCalls();
  }
  void TearDown() override { Z_Rasterizer::Kill(); }
  static GfxRecordingDevice& Device() { return *static_cast<GfxRecordingDevice*>(Z_Rasterizer::GetDevice()); }
};

TEST_F(Lights, EightSlotsAndResending) {
  HZLIGHT h[9];
  // The assignment inside the check fills h through the reference. Nine lights are made for eight
  // slots, so h[8] has nowhere to go at first.
  for (HZLIGHT& l : h) ASSERT_NE(l = Z_LightManager::CreateLight(Z_Light::kPoint), 0u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Z_LightManager::ActivateLight(h[i]));
  Device().ClearCalls();
  EXPECT_FALSE(Z_LightManager::ActivateLight(h[8]));  // all slots taken: nothing sent
  EXPECT_TRUE(Device().Calls().empty());
  EXPECT_FALSE(Z_LightManager::GetLight(h[8])->active);
  EXPECT_TRUE(Z_LightManager::ActivateLight(h[3]));  // already active: sent again
  EXPECT_EQ(Device().Count(GfxCallKind::SetLight, 3), 1);
  EXPECT_EQ(Device().Count(GfxCallKind::LightEnable), 0);
  // A freed slot goes to the next light.
  Z_LightManager::DeactivateLight(h[2]);
  EXPECT_FALSE(Device().LightEnabled(2));
  EXPECT_TRUE(Z_LightManager::ActivateLight(h[8]));
  EXPECT_EQ(Z_LightManager::GetSlot(h[8]), 2);
  EXPECT_TRUE(Device().LightEnabled(2));
  // All-zero attenuation reaches the device as constant 0.01; intensity scales colour and range.
  Z_Light* l = Z_LightManager::GetLight(h[8]);
  // A negative factor counts as no attenuation, which is why the 0.01 constant is expected below.
  l->SetAttenuation1(-3.0f);
  l->SetIntensity(0.5f);
  Z_LightManager::UpdateLight(h[8]);
  EXPECT_EQ(Device().Light(2).attenuation0, 0.01f);
  EXPECT_EQ(Device().Light(2).diffuse[0], 0.5f);
  // The default range 10 times intensity 0.5 gives 5.
  EXPECT_EQ(Device().Light(2).range, 5.0f);
  // A device re-creation enables the same slots again.
  Z_Rasterizer::ResetDevice();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Device().LightEnabled(i)) << i;
  Z_LightManager::DeactivateAllLights();
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(Device().LightEnabled(i)) << i;
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST(Light, SettersAndTypes) {
  Z_Light spot;
  spot.SetType(Z_Light::kSpot);
  spot.SetOuterAngle(0.1f);
  // The inner angle may not exceed the outer one: lowering outer to 0.1 pulls inner down from
  // 0.1963, and raising inner to 0.5 pushes outer up.
  EXPECT_EQ(spot.innerAngle, 0.1f);
  spot.SetInnerAngle(0.5f);
  EXPECT_EQ(spot.outerAngle, 0.5f);
  // A zero vector has no direction to normalize, so y becomes 1; the next vector, of length 4, is
  // scaled to z 1.
  spot.SetDirection({0, 0, 0, 1});
  EXPECT_EQ(spot.direction.y, 1.0f);
  spot.SetDirection({0, 0, 4, 1});
  EXPECT_NEAR(spot.direction.z, 1.0f, 1e-4f);
  Z_Light sun;
  sun.SetType(Z_Light::kDirectional);
  EXPECT_EQ(sun.range, Z_Light::kMaxRange);
  sun.SetPosition({5, 5, 5, 1});
  EXPECT_EQ(sun.position.x, 0.0f);
  platform::GfxLight record;
  sun.Convert(record);
  EXPECT_EQ(record.attenuation0, 0.0f);
  EXPECT_EQ(record.attenuation1, 0.0f);
  Z_Light point;
  point.SetInnerAngle(1.0f);  // spot lights only
  EXPECT_EQ(point.innerAngle, 0.1963f);
  // The colour is packed as ARGB, so red is 0x80, or 128 of 255.
  point.SetAmbientColor(0xFF804000u);
  EXPECT_FLOAT_EQ(point.ambient.r, 128.0f / 255.0f);
}

TEST(Light, SavedFormRoundTripsAndOnlyVersionOneLoads) {
  char tmpl[] = "/tmp/vorns-light-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/light.bin";
  Z_Light a;
  a.SetType(Z_Light::kSpot);
  a.priority = 7;
  a.enabled = 1;
  a.SetRange(42.0f);
  a.SetPosition({1, 2, 3, 1});
  {
    Z_File f;
    ASSERT_TRUE(f.OpenForWriting(Z_String(path.c_str())));
    ASSERT_TRUE(a.Save(f));
    uint32_t size = 0;
    ASSERT_TRUE(f.GetSize32(size));
    EXPECT_EQ(size, Z_Light::kSavedSize);
  }
  Z_Light b;
  {
    Z_File f;
    ASSERT_TRUE(f.Open(Z_String(path.c_str())));
    ASSERT_TRUE(b.Load(f));
  }
  EXPECT_EQ(b.type, uint32_t(Z_Light::kSpot));
  EXPECT_EQ(b.priority, 7u);
  EXPECT_EQ(b.range, 42.0f);
  EXPECT_EQ(b.position.z, 3.0f);
  EXPECT_TRUE(a == b);
  // Version 2: refused, with the light reset.
  {
    Z_File f;
    ASSERT_TRUE(f.OpenForWriting(Z_String(path.c_str())));
    // The extra word lands before the normal saved form, so the loader meets 2 where it expects
    // the version.
    uint32_t two = 2;
    ASSERT_TRUE(f.Write(&two, 4, 1));
    ASSERT_TRUE(a.Save(f));
  }
  Z_File f;
  ASSERT_TRUE(f.Open(Z_String(path.c_str())));
  EXPECT_FALSE(b.Load(f));
  // b still held priority 7 and range 42 from the first load, so 0 and 10 prove the reset.
  EXPECT_EQ(b.priority, 0u);
  EXPECT_EQ(b.range, 10.0f);
}

}  // namespace
