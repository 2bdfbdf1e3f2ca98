// Materials: MATL files from the kit, and what making one current sends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "RasterizerTestSupport.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "tools/kit/KitMaterial.h"

using namespace platform;

namespace {

// Writes the bytes to a file of a fresh folder and loads them.
bool LoadBytes(const std::vector<uint8_t>& bytes, Z_Material& m) {
  static std::string root;
  if (root.empty()) {
    char tmpl[] = "/tmp/vorns-matl-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    root = tmpl;
  }
  std::string path = root + "/m.matl";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  Z_File f;
  if (!f.Open(Z_String(path.c_str()))) return false;
  return m.Load(f);
}

kit::MaterialDesc Sample() {
  kit::MaterialDesc d;
  d.diffuse[0] = d.diffuse[1] = d.diffuse[2] = 128.0f / 255.0f;
  d.power = 12.5f;
  d.diffuseSource = 0;
  d.stages[0] = {4, 4, 2, 0, 0, 2, 0, 0, 1, 0, 0.5f, 0.25f, {1, 2, 3, 4}, 7};
  d.samplers[0].addressU = 3;
  d.samplers[0].maxAnisotropy = 4;
  d.samplers[0].mipFilter = 1;
  d.texCoords[0] = {5, 0, 2, 0.125f, 0.5f};
  d.texCoords[6].wrap = 3;
  d.texCoords[7].wrap = 9;
  d.stages[9].colorOp = 7;
  d.samplers[7].borderColor = 0x12345678u;
  d.samplers[9].borderColor = 0x12345678u;
  return d;
}

TEST(Material, LoadsEveryVersionFromTheKit) {
  const kit::MaterialDesc d = Sample();
  for (float version : {1.0f, 2.0f, 3.0f}) {
    SCOPED_TRACE(version);
    Z_ByteWriter w;
    kit::WriteMaterial(w, d, version);
    Z_Material m;
    ASSERT_TRUE(LoadBytes(w.Bytes(), m));
    // Version 1 packs colours: 0xFF808080 comes back as 128/255 with alpha from the top byte.
    EXPECT_FLOAT_EQ(m.diffuse.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(m.diffuse.a, 1.0f);
    EXPECT_EQ(m.power, 12.5f);
    EXPECT_EQ(m.diffuseSource, 0u);
    EXPECT_EQ(m.stages[0].colorOp, 4u);
    EXPECT_EQ(m.stages[0].colorArg1, 2u);
    EXPECT_EQ(m.stages[0].bumpOffset, 0.25f);
    EXPECT_EQ(m.stages[0].bump11, 4.0f);
    EXPECT_EQ(m.samplers[0].addressU, 3u);
    EXPECT_EQ(m.samplers[0].maxAnisotropy, 4u);
    EXPECT_EQ(m.texCoords[0].wrap, 5u);
    EXPECT_EQ(m.texCoords[0].transformFlags, 2u);
    EXPECT_EQ(m.texCoords[0].panV, 0.5f);
    EXPECT_EQ(m.texCoords[6].wrap, 3u);
    // Only version 2 and 3 carry the mip filter; only version 3 the constant,
    // later stages, samplers up to 7 and the eighth coordinate record.
    EXPECT_EQ(m.samplers[0].mipFilter, version == 1.0f ? 2u : 1u);
    EXPECT_EQ(m.stages[0].constant, version == 3.0f ? 7u : 0u);
    EXPECT_EQ(m.stages[9].colorOp, version == 3.0f ? 7u : 1u);
    EXPECT_EQ(m.samplers[7].borderColor, version == 3.0f ? 0x12345678u : 0xFF000000u);
    EXPECT_EQ(m.samplers[9].borderColor, 0xFF000000u);
    EXPECT_EQ(m.texCoords[7].wrap, version == 3.0f ? 9u : 0u);
  }
}

TEST(Material, RefusesBadFiles) {
  Z_ByteWriter good;
  kit::WriteMaterial(good, Sample(), 2.0f);
  std::vector<uint8_t> truncated(good.Bytes().begin(), good.Bytes().end() - 1);
  Z_ByteWriter unknown, old, wrongTag;
  // An unknown later version used to load as a blank material and report success.
  kit::WriteMaterial(unknown, Sample(), 2.5f);
  kit::WriteMaterial(old, Sample(), 0.5f);
  kit::WriteMaterial(wrongTag, Sample(), 3.0f);
  std::vector<uint8_t> tagged = wrongTag.Bytes();
  tagged[4] = 'X';
  for (const auto* bytes : {&truncated, &unknown.Bytes(), &old.Bytes(), &tagged}) {
    Z_Material m;
    m.power = 3.0f;
    EXPECT_FALSE(LoadBytes(*bytes, m));
    EXPECT_EQ(m.power, 0.0f);  // reset before reading
  }
}

TEST(Material, SettersAndEquality) {
  Z_Material a;
  a.SetBumpEnvMat00(0, 9.0f);
  a.SetBumpEnvMat11(0, -9.0f);
  EXPECT_EQ(a.stages[0].bump00, 7.99f);
  EXPECT_EQ(a.stages[0].bump11, -8.0f);
  a.SetTexturePan(2, 0.5f, 0.0f);
  EXPECT_EQ(a.texCoords[2].transformFlags, 2u);
  a.SetTexturePan(2, 0.0f, 0.0f);
  EXPECT_EQ(a.texCoords[2].transformFlags, 0u);
  Z_Material b;
  b.Copy(a);
  EXPECT_TRUE(b.IsEqual(a));
  b.samplers[15].srgb = 1;
  EXPECT_FALSE(b.IsEqual(a));
  Z_Material d;
  d.SetDefault();
  EXPECT_EQ(d.stages[0].colorOp, 4u);
  EXPECT_EQ(d.stages[1].colorOp, 1u);
  EXPECT_EQ(d.stages[3].colorArg2, 1u);
  d.SetTwoTextures(0, 0);
  EXPECT_EQ(d.stages[1].colorOp, 5u);
  EXPECT_EQ(d.stages[2].colorOp, 1u);
}

int g_window;

class MaterialDevice : public testing::Test {
 protected:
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

TEST_F(MaterialDevice, SendsOnlyWhatDiffers) {
  Z_Material a;
  a.SetDefault();
  a.SetAsCurrentMaterial();
  EXPECT_EQ(Device().Count(GfxCallKind::SetMaterial), 1);
  EXPECT_GT(Device().Count(GfxCallKind::SetTextureStageState), 10);
  EXPECT_GT(Device().Count(GfxCallKind::SetSamplerState), 5);
  // The same material again: the lighting material and nothing else.
  Device().ClearCalls();
  a.SetAsCurrentMaterial();
  ASSERT_EQ(Device().Calls().size(), 1u);
  EXPECT_EQ(Device().Calls()[0].kind, GfxCallKind::SetMaterial);
  // One stage argument and one sampler state changed: exactly those two go.
  Z_Material b;
  b.Copy(a);
  b.stages[0].colorArg2 = 3;
  b.samplers[0].addressV = 3;
  b.diffuse = {0.5f, 0.5f, 0.5f, 1};
  Device().ClearCalls();
  b.SetAsCurrentMaterial();
  ASSERT_EQ(Device().Calls().size(), 3u);
  EXPECT_EQ(Device().Count(GfxCallKind::SetTextureStageState, 0), 1);
  EXPECT_EQ(Device().Calls()[1].b, 3u);  // colour argument 2
  EXPECT_EQ(Device().Calls()[2].kind, GfxCallKind::SetSamplerState);
  EXPECT_EQ(Device().Calls()[2].b, 2u);  // address V
  EXPECT_EQ(Device().Material().diffuse[0], 0.5f);
  // After ForgetCurrent everything goes again.
  Z_Material::ForgetCurrent();
  Device().ClearCalls();
  b.SetAsCurrentMaterial();
  EXPECT_GT(Device().Count(GfxCallKind::SetTextureStageState), 10);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

TEST_F(MaterialDevice, DisabledFirstStageSendsNoStageArgumentsOrSamplers) {
  Z_Material m;  // reset: stage 0 colour operation is disable
  m.SetAsCurrentMaterial();
  // Only stage 0's two operations, its texture (none) and its coordinate index.
  EXPECT_EQ(Device().Count(GfxCallKind::SetSamplerState), 0);
  EXPECT_EQ(Device().Count(GfxCallKind::SetTexture), 1);
  for (const GfxCall& c : Device().Calls())
    if (c.kind == GfxCallKind::SetTextureStageState) {
      EXPECT_EQ(c.a, 0u);
      EXPECT_TRUE(c.b == 1 || c.b == 4 || c.b == 11 || c.b == 24) << c.b;
    }
}

}  // namespace
