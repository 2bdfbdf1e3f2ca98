// The sky box and the sky dome on the recording device, with the demo
// textures, materials and database behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "database/Database.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_IndexBuffer.h"
#include "render/Z_IndexBufferManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "terrain/SkyBox.h"
#include "terrain/SkyDome.h"
#include "terrain/SkyOperations.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitTexture.h"

namespace {

// The cast is unchecked: the test program must have brought the rasterizer up on the recording
// device before a helper here is used.
platform::GfxRecordingDevice& Device() {
  return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
}

// Returns a copy, so the bytes stay as they were when the sky refills its buffer later. An unknown
// handle gives an empty vector, which is why the geometry tests assert the size before they read
// offsets.
std::vector<uint8_t> VertexBytes(HZVERTEXBUFFER h) {
  Z_VertexBuffer* b = Z_VertexBufferManager::Get(h);
  return b ? Device().Buffers().Get(b->buffer)->bytes : std::vector<uint8_t>{};
}

// Copies the first `count` 16-bit indices; the buffer may be larger. An unknown handle or a buffer
// that is too short gives an empty vector, so the caller's size check fails instead of reading
// past the end.
std::vector<uint16_t> Indices(HZINDEXBUFFER h, uint32_t count) {
  Z_IndexBuffer* b = Z_IndexBufferManager::Get(h);
  std::vector<uint16_t> out(count);
  if (!b) return {};
  const std::vector<uint8_t>& bytes = Device().Buffers().Get(b->buffer)->bytes;
  if (bytes.size() < count * 2u) return {};
  std::memcpy(out.data(), bytes.data(), count * 2u);
  return out;
}

// The offset is in bytes and is not checked against the size. Copying instead of casting the
// pointer keeps the read valid at any alignment.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float f;
  std::memcpy(&f, bytes.data() + offset, 4);
  return f;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

class Sky : public testing::Test {
 protected:
  // The archive and the database are loaded once for the suite. The database is written first, and
  // the base folder is set before LoadDatabase because the path given there is relative to it.
  static void SetUpTestSuite() {
    const std::string folder = terrain_test::DemoFolder();
    materials_ = Z_Archive::Open(Z_String((folder + "/Archives/Materials.QVX").c_str()), false);
    ASSERT_NE(materials_, 0u);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder, error)) << error;
    platform::SetBaseFolder(folder + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  }
  static void TearDownTestSuite() {
    ClearDatabase();
    platform::SetBaseFolder("");
    // A failed assertion in the set-up can leave the handle at 0, and the tear-down still runs.
    if (materials_) Z_Archive::Close(materials_);
  }
  // Given again before each test, since TearDown takes the archive away and one test removes it
  // itself.
  void SetUp() override { SkyDome::SetMaterialsArchive(Z_Archive::FromHandle(materials_)); }
  // Both skies are singletons, so their buffers, textures and enabled state would carry over into
  // the next test. The texture balance test relies on this when it expects use counts of 0 at its
  // start.
  void TearDown() override {
    SkyBox::Instance().Free();
    SkyDome::Instance().Reset();
    SkyDome::SetMaterialsArchive(nullptr);
  }

  // A dome restored with the band count and wrap given (the saved form is
  // the one way a band count other than the default reaches the dome).
  static bool RestoreDome(uint32_t bands, float polar = 90.0f, float wrap = 16.0f) {
    // Order and widths must match what SkyDome::Load reads. The fields lie unpadded after the
    // leading byte, so the band count sits at 1 + 4 + 4 = 9; the offsets in the round-trip test
    // follow the same layout and must change with it.
    Z_ByteWriter out;
    out.WriteU8(1);
    out.WriteF32(polar);
    out.WriteF32(20.0f);
    out.WriteU32(bands);
    out.WriteF32(0.05f);
    out.WriteF32(wrap);
    out.WriteF32(wrap);
    for (float f : {1.0f, 2.0f, 3.0f, 1.0f}) out.WriteF32(f);
    out.WriteU32(500);
    out.WriteU32(0xFF8090A0u);
    out.WriteI32(881);
    out.WriteI32(1579);
    out.WriteF32(0.25f);
    out.WriteF32(-0.5f);
    Z_ByteReader in(out.Bytes().data(), out.Bytes().size());
    return SkyDome::Instance().Load(in);
  }

  static Z_Archive::Handle materials_;
};

Z_Archive::Handle Sky::materials_ = 0;

TEST_F(Sky, BoxGeometryIsTheFaceTableWithItsColourAndWinding) {
  SkyBox& box = SkyBox::Instance();
  box.Create();
  EXPECT_TRUE(box.IsCreated());
  EXPECT_FALSE(box.IsEnabled());
  box.SetColorValue(0xFF336699u);
  // The colour is stored in each vertex, so the geometry is rebuilt after setting it and before
  // the buffer is read.
  box.RebuildGeometry();
  const float s = 20.0f;
  // Four corners per face, in the order of the texture corners below: (0,0), (1,0), (0,1), (1,1).
  // The faces lie at +y, +x, -y, -x, +z and -z. The values are small whole numbers, so exact
  // comparison is sound.
  const float want[6][4][3] = {
      {{-s, s, s}, {s, s, s}, {-s, s, -s}, {s, s, -s}},      {{s, s, s}, {s, -s, s}, {s, s, -s}, {s, -s, -s}},
      {{s, -s, s}, {-s, -s, s}, {s, -s, -s}, {-s, -s, -s}},  {{-s, -s, s}, {-s, s, s}, {-s, -s, -s}, {-s, s, -s}},
      {{-s, -s, s}, {s, -s, s}, {-s, s, s}, {s, s, s}},      {{-s, s, -s}, {s, s, -s}, {-s, -s, -s}, {s, -s, -s}},
  };
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const std::vector<uint8_t> v = VertexBytes(box.VertexBuffer());
  ASSERT_GE(v.size(), 24u * SkyBox::kStride);
  for (int f = 0; f < 6; ++f)
    for (int c = 0; c < 4; ++c) {
      // Faces do not share corners, because each needs its own texture coordinates: 6 × 4 = 24
      // vertices. Within a vertex the position is at byte 0, the colour at 12 and the texture
      // coordinates at 16 and 20.
      const size_t at = size_t(4 * f + c) * SkyBox::kStride;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(FloatAt(v, at + 4 * k), want[f][c][k]) << f << c << k;
      EXPECT_EQ(WordAt(v, at + 12), 0xFF336699u);
      EXPECT_EQ(FloatAt(v, at + 16), uv[c][0]);
      EXPECT_EQ(FloatAt(v, at + 20), uv[c][1]);
    }
  const std::vector<uint16_t> idx = Indices(box.IndexBuffer(), 36);
  ASSERT_EQ(idx.size(), 36u);
  for (int f = 0; f < 6; ++f) {
    const uint16_t b = uint16_t(4 * f);
    const std::vector<uint16_t> face(idx.begin() + 6 * f, idx.begin() + 6 * f + 6);
    // Two triangles share the edge between corners 1 and 2 and turn the same way; face 1 (b = 4)
    // gives 4, 6, 5 and 6, 7, 5.
    EXPECT_EQ(face, (std::vector<uint16_t>{b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3),
                                           uint16_t(b + 1)}));
  }
}

TEST_F(Sky, DomeGeometryForSeveralBandCounts) {
  for (uint32_t a : {1u, 2u, 10u}) {
    SCOPED_TRACE(a);
    ASSERT_TRUE(RestoreDome(a));
    SkyDome& dome = SkyDome::Instance();
    // The apex plus `a` rings of 4a vertices. The fan takes 4a triangles and each further band 8a,
    // so the indices are 12a + 24a(a - 1). For a = 2 that is 17 vertices and 24 + 48 = 72 indices.
    const uint32_t vertices = 4 * a * a + 1, indices = (24 * a - 12) * a;
    ASSERT_EQ(dome.VertexCount(), vertices);
    ASSERT_EQ(dome.IndexCount(), indices);
    const std::vector<uint8_t> v = VertexBytes(dome.VertexBuffer());
    ASSERT_GE(v.size(), size_t(vertices) * SkyDome::kStride);
    EXPECT_EQ(FloatAt(v, 8), 1.0f);  // apex (0, 0, 1)
    // Two pairs of texture coordinates, both centred on the apex.
    for (size_t k : {16u, 20u, 24u, 28u}) EXPECT_FLOAT_EQ(FloatAt(v, k), 0.5f);
    const std::vector<uint16_t> idx = Indices(dome.IndexBuffer(), indices);
    ASSERT_EQ(idx.size(), size_t(indices));
    auto pos = [&](uint16_t n, int k) { return FloatAt(v, size_t(n) * SkyDome::kStride + 4 * k); };
    float fanSide = 0.0f;
    for (uint32_t t = 0; t < indices; t += 3) {
      for (int k = 0; k < 3; ++k) ASSERT_LT(idx[t + k], vertices);
      // Every triangle faces the same way as the first fan triangle.
      float e1[3], e2[3], mid[3];
      for (int k = 0; k < 3; ++k) {
        e1[k] = pos(idx[t + 1], k) - pos(idx[t], k);
        e2[k] = pos(idx[t + 2], k) - pos(idx[t], k);
        mid[k] = pos(idx[t], k) + pos(idx[t + 1], k) + pos(idx[t + 2], k);
      }
      // The cross product of two edges is the triangle's normal. Its dot product with the sum of
      // the corners, which points from the dome's centre towards the triangle, is positive or
      // negative depending on the side the triangle faces.
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const float side = n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2];
      if (t == 0) fanSide = side;
      // Comparing by product leaves open which side is right and checks that they agree. It also
      // fails on a triangle without area, whose value is 0.
      ASSERT_GT(side * fanSide, 0.0f) << "triangle " << t / 3;
    }
    // The first band is a fan around the apex: (next, 0, j + 1).
    EXPECT_EQ(idx[0], 2u);
    EXPECT_EQ(idx[1], 0u);
    EXPECT_EQ(idx[2], 1u);
    // For a = 10 the fan's last triangle starts at index 117 and its `next` would be vertex 41,
    // which already belongs to the second ring.
    EXPECT_EQ(idx[12 * a - 3], 1u);  // the last fan triangle wraps to the band's first vertex
  }
}

TEST_F(Sky, SetUpChoosesTheSkyFromTheSettings) {
  // No record: the dome keeps its creation state.
  ASSERT_TRUE(SetUpSky(SkySettings{}));
  EXPECT_TRUE(SkyDome::Instance().IsEnabled());
  EXPECT_FALSE(SkyBox::Instance().IsEnabled());
  EXPECT_EQ(SkyDome::Instance().SkyTextureIndex(), 881);
  EXPECT_EQ(SkyDome::Instance().CloudyTextureIndex(), 1579);
  EXPECT_NE(SkyDome::Instance().SkyTexture(), 0u);
  EXPECT_NE(SkyDome::Instance().CloudyTexture(), 0u);
  // The hidden box holds its default faces too, so it can be shown later without another set-up.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(SkyBox::Instance().FaceIndex(f), 877);

  // A sky-box record: its six faces and the map's colour.
  SkySettings box;
  // Record 0 is looked up among the sky boxes here, as useSkyBox is on by default; the copy
  // further down switches it off and the same number then picks a sky-dome record.
  box.record = 0;
  box.colour = 0xFF102030u;
  ASSERT_TRUE(SetUpSky(box));
  EXPECT_TRUE(SkyBox::Instance().IsEnabled());
  EXPECT_FALSE(SkyDome::Instance().IsEnabled());
  const int32_t faces[6] = {878, 878, 878, 878, 879, 880};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(SkyBox::Instance().FaceIndex(f), faces[f]);
    EXPECT_NE(SkyBox::Instance().FaceTexture(f), 0u);
  }
  // Read from the buffer and not from the getter: this proves that the colour reached the
  // vertices. Both vertex forms keep it at byte 12.
  EXPECT_EQ(WordAt(VertexBytes(SkyBox::Instance().VertexBuffer()), 12), 0xFF102030u);

  // A sky-dome record: both textures, the colour and the wrap.
  SkySettings dome = box;
  dome.useSkyBox = false;
  dome.wrapU = 4.0f;
  dome.wrapV = 8.0f;
  dome.record = 0;
  ASSERT_TRUE(SetUpSky(dome));
  EXPECT_FALSE(SkyBox::Instance().IsEnabled());
  EXPECT_TRUE(SkyDome::Instance().IsEnabled());
  EXPECT_EQ(SkyDome::Instance().SkyTextureIndex(), int32_t(kit::kDemoSkyDomeClearTexture));
  EXPECT_EQ(SkyDome::Instance().CloudyTextureIndex(), int32_t(kit::kDemoSkyDomeCloudyTexture));
  EXPECT_EQ(SkyDome::Instance().Color(), 0xFF102030u);
  EXPECT_EQ(SkyDome::Instance().WrapU(), 4.0f);
  EXPECT_EQ(SkyDome::Instance().WrapV(), 8.0f);
  EXPECT_EQ(WordAt(VertexBytes(SkyDome::Instance().VertexBuffer()), 12), 0xFF102030u);
}

TEST_F(Sky, WithoutItsMaterialTheDomeIsNotCreated) {
  SkyDome::SetMaterialsArchive(nullptr);
  EXPECT_FALSE(SkyDome::Instance().Create());
  EXPECT_FALSE(SkyDome::Instance().IsCreated());
  // A refused creation must leave nothing half made: no buffer, and no use of the default texture
  // that would never be given back.
  EXPECT_EQ(SkyDome::Instance().VertexBuffer(), 0u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(881), 0u);
}

TEST_F(Sky, ScriptOperationsReachTheEnabledSky) {
  ASSERT_TRUE(SetUpSky(SkySettings{}));
  SkyBox& box = SkyBox::Instance();
  SkyDome& dome = SkyDome::Instance();

  SetSkyTexture(int32_t(kit::kDemoSkyBoxTopTexture));  // dome enabled, box not
  EXPECT_EQ(dome.SkyTextureIndex(), int32_t(kit::kDemoSkyBoxTopTexture));
  EXPECT_EQ(box.FaceIndex(0), 877);

  dome.SetEnabledFlag(false);  // neither enabled: nothing changes
  SetSkyTexture(int32_t(kit::kDemoSkyBoxSideTexture));
  EXPECT_EQ(dome.SkyTextureIndex(), int32_t(kit::kDemoSkyBoxTopTexture));
  EXPECT_EQ(box.FaceIndex(0), 877);

  // Swaps the skies: the box is shown and the dome hidden. DisableSky does the reverse, so it
  // brings the dome back and does not leave the scene without a sky.
  EnableSky();
  EXPECT_TRUE(box.IsEnabled());
  EXPECT_FALSE(dome.IsEnabled());
  SetSkyTexture(int32_t(kit::kDemoSkyBoxSideTexture));
  for (int f = 0; f < 6; ++f) EXPECT_EQ(box.FaceIndex(f), int32_t(kit::kDemoSkyBoxSideTexture));
  SetSkyTexture(878, 879);
  // With two textures the first goes to faces 0 to 3 and the second to face 4, while face 5 loses
  // its texture. With one texture, as above, the six faces share it.
  const int32_t two[6] = {878, 878, 878, 878, 879, -1};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(box.FaceIndex(f), two[f]);

  const uint32_t domeColour = dome.Color();
  // The build counter shows whether the dome refilled its geometry. It is taken before the colour
  // changes so that work on the hidden dome would be noticed.
  const uint32_t builds = dome.Builds();
  SetSkyColor(1.0f, 0.0f, 0.0f);
  // Red, green and blue from 0 to 1 become the bytes of a colour word below a full alpha.
  EXPECT_EQ(box.Color(), 0xFFFF0000u);
  EXPECT_EQ(WordAt(VertexBytes(box.VertexBuffer()), 12), 0xFFFF0000u);
  EXPECT_EQ(dome.Color(), domeColour);
  EXPECT_EQ(dome.Builds(), builds);

  DisableSky();
  EXPECT_FALSE(box.IsEnabled());
  EXPECT_TRUE(dome.IsEnabled());
  SetSkyColor(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(dome.Color(), 0xFF0000FFu);
  SetSkyDomeCloudyTexture(881);
  EXPECT_EQ(dome.CloudyTextureIndex(), 881);

  // Writing the same wrap again must not cost a rebuild, and neither did the new cloud texture
  // above, since textures are not part of the vertices.
  SetSkyDomeTextureWrap(dome.WrapU(), dome.WrapV());
  EXPECT_EQ(dome.Builds(), builds + 1);  // only the colour change rebuilt
  SetSkyDomeTextureWrap(2.0f, dome.WrapV());
  EXPECT_EQ(dome.Builds(), builds + 2);
  EXPECT_EQ(dome.WrapU(), 2.0f);
}

TEST_F(Sky, TextureUsesBalanceAfterFreeAndReset) {
  const int32_t used[] = {877, 878, 879, 880, 881, 1579};
  for (int32_t t : used) ASSERT_EQ(Z_TextureManager::GetUseCount(t), 0u) << t;
  SkySettings box;
  box.record = 0;
  ASSERT_TRUE(SetUpSky(box));
  // One use per face, so the four sides count four times. The dome is hidden but still holds its
  // own texture.
  EXPECT_EQ(Z_TextureManager::GetUseCount(878), 4u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(881), 1u);
  SetSkyTexture(878, 878);
  // The dome already has this texture; setting it again must not leave an extra use behind.
  SkyDome::Instance().SetTexture(881);
  // The box must not release this handle in Free, or the dome's own release in Reset would be one
  // too many.
  SkyBox::Instance().SetFaceHandle(5, SkyDome::Instance().SkyTexture());  // borrowed, never given back
  SkyBox::Instance().Free();
  SkyDome::Instance().Reset();
  for (int32_t t : used) EXPECT_EQ(Z_TextureManager::GetUseCount(t), 0u) << t;
}

TEST_F(Sky, CloudsScrollWithTheWindAndStayInRange) {
  ASSERT_TRUE(SetUpSky(SkySettings{}));
  SkyDome& dome = SkyDome::Instance();
  // Times are given relative to the dome's last update, because its start depends on when the sky
  // was set up.
  const uint32_t start = dome.LastUpdate();

  dome.Update(start + 1000, 0.0f, Z_Vector{1, 0, 0, 0});  // no wind
  EXPECT_EQ(dome.OffsetU(), 0.0f);
  EXPECT_EQ(dome.OffsetV(), 0.0f);
  dome.Update(start + 2000, 100.0f, Z_Vector{0, 0, 0, 0});  // no direction
  EXPECT_EQ(dome.OffsetU(), 0.0f);
  EXPECT_EQ(dome.OffsetV(), 0.0f);
  // The clock moves on even when nothing scrolls. Otherwise the first windy frame would make up
  // for the calm seconds in one jump.
  EXPECT_EQ(dome.LastUpdate(), start + 2000);

  // 0.05 × 1 s × full wind along +x (any length) moves u back by 0.05.
  dome.Update(start + 3000, 100.0f, Z_Vector{4, 0, 9, 0});
  EXPECT_FLOAT_EQ(dome.OffsetU(), -0.05f);
  EXPECT_EQ(dome.OffsetV(), 0.0f);

  // A day of frames at 30 ms.
  uint32_t now = start + 3000;
  // 2,880,000 frames, each moving the clouds by 0.05 × 0.03 = 0.0015. Without wrapping, v would
  // end near -4000, where a float has few digits left for such small steps.
  for (int i = 0; i < 24 * 3600 * 1000 / 30; ++i) {
    now += 30;
    dome.Update(now, 100.0f, Z_Vector{-0.3f, 0.8f, 0, 0});
    ASSERT_TRUE(std::fabs(dome.OffsetU()) <= 1.0f && std::fabs(dome.OffsetV()) <= 1.0f) << i;
  }
  // Guards against offsets that stay in range merely because they stopped moving.
  EXPECT_NE(dome.OffsetU(), -0.05f);
}

TEST_F(Sky, HumiditySetsTheTextureFactorAlpha) {
  // The alpha is humidity / 100 × 255, cut to a whole number: 50 gives 127.5 and so 0x7F. Values
  // outside 0 to 100 are limited first, and NaN counts as 0. The colour part stays white.
  const struct {
    float humidity;
    uint32_t factor;
  } cases[] = {{0.0f, 0x00FFFFFFu}, {100.0f, 0xFFFFFFFFu}, {250.0f, 0xFFFFFFFFu}, {-5.0f, 0x00FFFFFFu},
               {50.0f, 0x7FFFFFFFu}, {NAN, 0x00FFFFFFu}};
  for (const auto& c : cases) EXPECT_EQ(SkyDome::TextureFactorFor(c.humidity), c.factor) << c.humidity;
}

TEST_F(Sky, DrawRestoresTheCameraAndTheTextureFactor) {
  ASSERT_TRUE(SetUpSky(SkySettings{}));
  const Z_Vector eye{10, 20, 30, 1}, target{10, 40, 0, 1}, up{0, 0, 1, 0};
  Z_Rasterizer::SetViewMatrix(eye, target, up);
  Z_ProjectionParameters p;
  p.fieldOfView = 0.5f;
  p.nearPlane = 2.0f;
  Z_Rasterizer::SetProjectionMatrix(p);
  // A recognisable value to look for after the draw. SetTextureFactor returns the previous factor,
  // which is how the check below reads it back.
  const uint32_t factor = Z_Rasterizer::SetTextureFactor(0x12345678u);
  (void)factor;
  // Forgets the calls made by the set-up, so the count covers the one Draw.
  Device().ClearCalls();
  SkyDome::Instance().SetPosition(eye);
  SkyDome::Instance().Draw(100.0f);
  EXPECT_EQ(Device().Count(platform::GfxCallKind::DrawIndexedPrimitive), 1);
  Z_Vector e, t, u;
  Z_Rasterizer::GetViewParameters(e, t, u);
  EXPECT_EQ(e, eye);
  EXPECT_EQ(t, target);
  EXPECT_EQ(Z_Rasterizer::GetProjectionParameters().fieldOfView, 0.5f);
  EXPECT_EQ(Z_Rasterizer::GetProjectionParameters().nearPlane, 2.0f);
  EXPECT_EQ(Z_Rasterizer::SetTextureFactor(0xFFFFFFFFu), 0x12345678u);

  // Disabled or uncreated: nothing drawn.
  Device().ClearCalls();
  SkyDome::Instance().SetEnabledFlag(false);
  SkyDome::Instance().Draw(0.0f);
  SkyBox::Instance().Draw();
  EXPECT_EQ(Device().Count(platform::GfxCallKind::DrawIndexedPrimitive), 0);
  EnableSky();
  SkyBox::Instance().Draw();
  // The box draws each face by itself, as the faces may have different textures; the dome needs a
  // single call.
  EXPECT_EQ(Device().Count(platform::GfxCallKind::DrawIndexedPrimitive), 6);
}

TEST_F(Sky, DomeSavedFormRoundTripsAndRefusesBadValues) {
  ASSERT_TRUE(RestoreDome(7, 80.0f, 3.0f));
  SkyDome& dome = SkyDome::Instance();
  Z_ByteWriter first;
  dome.Save(first);
  const std::vector<uint8_t> bytes = first.Bytes();
  // The leading byte, six words from polar angle to wraps, the position, four words and the two
  // scroll offsets: 65 bytes.
  ASSERT_EQ(bytes.size(), 1u + 6 * 4 + 16 + 4 * 4 + 8);
  EXPECT_EQ(dome.Bands(), 7u);
  EXPECT_EQ(dome.VertexCount(), 4u * 49 + 1);
  EXPECT_EQ(Z_TextureManager::GetUseCount(881), 1u);

  dome.Reset();
  {
    Z_ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(dome.Load(in));
  }
  Z_ByteWriter second;
  dome.Save(second);
  // Comparing the saved bytes covers each stored field at once, including those without a getter
  // used here.
  EXPECT_EQ(second.Bytes(), bytes);
  EXPECT_EQ(Z_TextureManager::GetUseCount(881), 1u);
  EXPECT_EQ(Z_TextureManager::GetUseCount(1579), 1u);

  // A refused load must leave the dome as it was: the same saved bytes and no rebuild. Load
  // therefore has to read and check the whole form before it changes anything.
  auto unchanged = [&](const std::vector<uint8_t>& bad) {
    const uint32_t builds = dome.Builds();
    Z_ByteReader in(bad.data(), bad.size());
    EXPECT_FALSE(dome.Load(in));
    Z_ByteWriter now;
    dome.Save(now);
    EXPECT_EQ(now.Bytes(), bytes);
    EXPECT_EQ(dome.Builds(), builds);
  };
  // Tries each shorter length from 0 to 64 bytes, so the data ends once inside or before each
  // field.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    unchanged(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
  }
  // Replaces four bytes in a copy of the good form, so that one field at a time is wrong.
  auto with = [&](size_t offset, uint32_t word) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data() + offset, &word, 4);
    return b;
  };
  const uint32_t nan = 0x7FC00000u, inf = 0x7F800000u;
  // Offsets: polar 1, size 5, bands 9, speed 13, wraps 17 and 21, scroll offsets 57 and 61.
  const struct {
    size_t offset;
    uint32_t word;
  } refused[] = {{9, 0}, {9, 128}, {9, 0xFFFFFFFFu}, {1, nan}, {1, inf}, {13, nan},
                 {17, inf}, {21, nan}, {57, nan}, {61, 0xFF800000u}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.offset);
    unchanged(with(r.offset, r.word));
  }
  // The largest band count still fits 16-bit indices.
  ASSERT_TRUE(RestoreDome(SkyDome::kMaxBands));
  // 64517 vertices. One band more would make 4 × 128 × 128 + 1 = 65537, whose last index, 65536,
  // no longer fits in 16 bits; that is why 128 is refused above.
  EXPECT_EQ(SkyDome::Instance().VertexCount(), 4u * 127 * 127 + 1);
}

TEST_F(Sky, DeviceRestoreRefillsBothSkiesThatExist) {
  // Not created: nothing to refill.
  RestoreSkyAfterDeviceLoss();
  EXPECT_EQ(SkyBox::Instance().VertexBuffer(), 0u);
  EXPECT_EQ(SkyDome::Instance().VertexBuffer(), 0u);
  ASSERT_TRUE(SetUpSky(SkySettings{}));
  const uint32_t builds = SkyDome::Instance().Builds();
  Z_VertexBuffer* box = Z_VertexBufferManager::Get(SkyBox::Instance().VertexBuffer());
  ASSERT_NE(box, nullptr);
  Device().Buffers().Get(box->buffer)->bytes.assign(Device().Buffers().Get(box->buffer)->bytes.size(), 0);
  // The box is hidden, yet refilled: a script may show it later.
  RestoreSkyAfterDeviceLoss();
  EXPECT_EQ(SkyDome::Instance().Builds(), builds + 1);
  EXPECT_EQ(WordAt(VertexBytes(SkyBox::Instance().VertexBuffer()), 12), 0xFFFFFFFFu);
  // Now the dome is the hidden one, and it must be rebuilt all the same.
  EnableSky();
  RestoreSkyAfterDeviceLoss();
  EXPECT_EQ(SkyDome::Instance().Builds(), builds + 2);
}

}  // namespace
