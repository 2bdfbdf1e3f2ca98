// The scene-object base: bounds, view test, resets, sync checks and surface kinds.
#include <gtest/gtest.h>

#include <cstring>

#include "database/Database.h"
#include "foundation/Z_AxisBox.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"
#include "scene/SyncCheckBuffer.h"
#include "tests/scene/SceneTestObject.h"
#include "tools/kit/KitDatabase.h"

namespace {

void ExpectXyz(const Z_Vector& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_EQ(v.w, 1.0f);
}

void Place(TestSceneObject& o) {
  o.position = {10, 20, 3, 1};
  o.cullOffset = {0, 0, 2, 1};
  o.cullHalfExtents = {1, 2, 3, 1};
  o.footprintHalfExtents = {4, 5, 6, 1};
  o.SetScale({2, 3, 4, 1});
  o.SetScaleModifier({0.5f, 2, 1, 1});
}

TEST(SceneObject, BoundsScaleByScaleAndModifierWithoutRotation) {
  TestSceneObject o;
  Place(o);
  o.rotation = {0.70710677f, 0, 0, 0.70710677f};  // a quarter turn does not change the boxes
  Z_AxisBox cull, bounds;
  o.GetCullBounds(cull);
  ExpectXyz(cull.centre, 10, 20, 5);
  ExpectXyz(cull.halfExtents, 1, 12, 12);
  o.GetBounds(bounds);
  ExpectXyz(bounds.centre, 10, 20, 3);
  ExpectXyz(bounds.halfExtents, 4, 30, 24);
}

TEST(SceneObject, ResetPlacementKeepsTheHandleAndResetUnlinksFirst) {
  TestSceneObject o;
  o.InitHandle(9, 2);
  o.ActivateHandle();
  const ObjectHandle h = o.GetHandle();
  Place(o);
  o.secondVector = {7, 8, 9, 1};
  o.cullerCell = 12;
  o.spatialIndexEntry = 40;
  o.placementFlag = 1;
  o.classNumber = 3;
  o.ResetPlacement();
  EXPECT_EQ(o.GetHandle(), h);
  EXPECT_EQ(o.cullerCell, -1);
  EXPECT_EQ(o.spatialIndexEntry, 0xFFFFu);
  EXPECT_EQ(o.placementFlag, 0);
  EXPECT_EQ(o.classNumber, -1);
  EXPECT_EQ(o.rotation, Z_Quaternion{});
  ExpectXyz(o.position, 0, 0, 0);
  ExpectXyz(o.cullHalfExtents, 0, 0, 0);
  ExpectXyz(o.scale, 1, 1, 1);
  ExpectXyz(o.scaleModifier, 1, 1, 1);
  EXPECT_TRUE(o.calls.empty());  // placement resets do not touch the culler

  // Reset takes a linked object out of its culler cell and index before the
  // slot goes back, while the object still has its handle and cell.
  Place(o);
  o.cullerCell = 12;
  o.spatialIndexEntry = 40;
  o.Reset();
  EXPECT_EQ(o.calls, (std::vector<std::string>{"culler 12 active", "index 40"}));
  EXPECT_EQ(o.GetHandle(), h | object_handle::kInactiveBit);
  EXPECT_EQ(o.cullerCell, -1);
  ExpectXyz(o.position, 0, 0, 0);

  // An object in neither is not unlinked again.
  o.calls.clear();
  o.Reset();
  EXPECT_TRUE(o.calls.empty());
}

TEST(SceneObject, SyncCheckRecordsWhileABufferIsCurrent) {
  TestSceneObject o;
  o.position = {1, 2, 3, 1};
  o.secondVector = {4, 5, 6, 1};
  o.rotation = {0.5f, -0.5f, 0.25f, 0.75f};
  SyncCheckBuffer::ResetAll();
  o.AddSyncCheck();  // no buffer current: nothing recorded anywhere
  EXPECT_EQ(SyncCheckBuffer::Find(0), nullptr);

  SyncCheckBuffer* buffer = SyncCheckBuffer::Open(0);
  ASSERT_NE(buffer, nullptr);
  o.AddSyncCheck();
  const uint8_t* b = buffer->Data();
  ASSERT_EQ(buffer->Length(), 3u + 15u + 15u + 19u);
  auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  EXPECT_EQ(u16(0), 498u);
  EXPECT_EQ(b[2], SyncCheckBuffer::kMarker);
  EXPECT_EQ(u16(3), 445u);
  EXPECT_EQ(b[5], SyncCheckBuffer::kPosition);
  EXPECT_EQ(f32(6), 1.0f);
  EXPECT_EQ(f32(14), 3.0f);
  EXPECT_EQ(u16(18), 446u);
  EXPECT_EQ(f32(29), 6.0f);
  EXPECT_EQ(u16(33), 447u);
  EXPECT_EQ(b[35], SyncCheckBuffer::kVector4);
  EXPECT_EQ(f32(36), 0.5f);
  EXPECT_EQ(f32(48), 0.75f);
  SyncCheckBuffer::ResetAll();
}

TEST(SceneObject, SurfaceEffectKindTakesTheFirstSurfaceWithOne) {
  kit::KitDatabase kdb;
  kdb.Add<43>().effectKind = DatabaseValue::FromInt(-1);  // 0: none
  kdb.AddAbsent<43>();                                    // 1: absent (fields read as 0)
  kdb.Add<43>().effectKind = DatabaseValue::FromInt(7);   // 2
  kdb.Add<43>().effectKind = DatabaseValue::FromInt(4);   // 3
  const std::vector<uint8_t> bytes = kdb.TableBytes(43);
  ASSERT_TRUE(Database::Instance().ReadTable(43, bytes.data(), bytes.size()));

  const struct {
    uint32_t mask;
    int32_t kind;
  } cases[] = {
      {0, -1}, {0x1, -1}, {0x2, -1}, {0x3, -1}, {0xF, 7}, {0x8, 4}, {0xB, 4}, {0x80000000u, -1}, {0x80000004u, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSurfaceEffectKind(c.mask), c.kind) << std::hex << c.mask;
  Database::Instance().Clear();
  EXPECT_EQ(GetSurfaceEffectKind(0xFFFFFFFFu), -1);
}

int gWindow;

TEST(SceneObject, InViewAgainstTheCameraFrustum) {
  Z_Rasterizer::SetShowErrorMessages(false);
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  ASSERT_TRUE(Z_Rasterizer::Init(s, &gWindow));
  // The default camera stands at (0, -5, 0) looking along +y.
  TestSceneObject o;
  o.cullHalfExtents = {1, 1, 1, 1};
  EXPECT_TRUE(o.IsInView());
  o.position = {0, -20, 0, 1};
  EXPECT_FALSE(o.IsInView());
  // The culling offset moves the sphere, the scale grows it back into view.
  o.cullOffset = {0, 20, 0, 1};
  EXPECT_TRUE(o.IsInView());
  o.cullOffset = {30, 0, 0, 1};
  o.position = {0, 5, 0, 1};
  EXPECT_FALSE(o.IsInView());
  o.SetScale({20, 20, 20, 1});
  EXPECT_TRUE(o.IsInView());

  // Another camera: looking down from above the point.
  Z_Rasterizer::SetViewMatrix({100, 100, 50, 1}, {100, 100.5f, 0, 1}, {0, 0, 1, 1});
  TestSceneObject p;
  p.position = {100, 100, 0, 1};
  p.cullHalfExtents = {1, 1, 1, 1};
  EXPECT_TRUE(p.IsInView());
  p.position = {0, 0, 0, 1};
  EXPECT_FALSE(p.IsInView());
  Z_Rasterizer::Kill();
}

}  // namespace
