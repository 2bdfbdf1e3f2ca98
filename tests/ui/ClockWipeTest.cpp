// Clock-wipe fans, the pool's handles and timing, and drawing on the
// recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/ui/RecordingRasterizer.h"
#include "ui/ClockWipe.h"
#include "ui/ClockWipeManager.h"
#include "ui/ScreenVertex.h"

namespace {

using namespace platform;

// A 64-pixel square at (100, 100) of an 800 x 800 screen over the whole texture.
ClockWipe Square(float progress) {
  ClockWipe w;
  w.x = w.y = 0.125f;
  w.width = w.height = 0.08f;
  w.uRight = w.vBottom = 1.0f;
  w.progress = progress;
  return w;
}

struct Fan {
  uint32_t triangles;
  std::vector<ScreenVertex> vertices;  // the ones a fan of that size reads
};

Fan Build(float progress) {
  ClockWipe w = Square(progress);
  ScreenVertex out[ClockWipe::kFanVertices + 1];
  out[ClockWipe::kFanVertices].x = -7.0f;  // nothing may write past the entry's ten
  w.BuildFan(out, 800.0f, 800.0f);
  EXPECT_EQ(out[ClockWipe::kFanVertices].x, -7.0f);
  Fan f{w.triangleCount, {}};
  for (uint32_t i = 0; i < w.triangleCount + 2; ++i) f.vertices.push_back(out[i]);
  return f;
}

TEST(ClockWipeFan, TrianglesAndBorderPointsThroughTheTurn) {
  // Centre (131.5, 131.5); the square's edges at 99.5 and 163.5.
  struct Case {
    float progress;
    uint32_t triangles;
    float bx, by;  // the sweep's border point, the fan's last vertex
  };
  const Case cases[] = {
      {0.0f, 8, 131.5f, 99.5f},    // back at 12 o'clock: the full square
      {0.125f, 7, 163.5f, 99.5f},  // 45 degrees: the top-right corner on the right-edge rule
      {0.25f, 6, 163.5f, 131.5f},  // 3 o'clock
      {0.5f, 4, 131.5f, 163.5f},   // 6 o'clock: the left half
      {0.75f, 2, 99.5f, 131.5f},   // 9 o'clock
      {0.9f, 1, 107.5f, 99.5f},    // 324 degrees: 132 - 32 tan 36 = 108.75 on the top edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    const Fan f = Build(c.progress);
    ASSERT_EQ(f.triangles, c.triangles);
    EXPECT_EQ(f.vertices[0].x, 131.5f);
    EXPECT_EQ(f.vertices[0].y, 131.5f);
    EXPECT_EQ(f.vertices[1].x, 131.5f);  // P0, top centre
    EXPECT_EQ(f.vertices[1].y, 99.5f);
    EXPECT_EQ(f.vertices.back().x, c.bx);
    EXPECT_EQ(f.vertices.back().y, c.by);
    for (const ScreenVertex& v : f.vertices) {
      EXPECT_EQ(v.z, 0.0001f);
      EXPECT_EQ(v.color, 0xFFFFFFFFu);
    }
  }
  // At 45 degrees the fixed points run P0..P6; the last before the corner is right-middle.
  const Fan eighth = Build(0.125f);
  EXPECT_EQ(eighth.vertices[7].x, 163.5f);
  EXPECT_EQ(eighth.vertices[7].y, 131.5f);
  // Half way, nothing lies right of the centre.
  for (const ScreenVertex& v : Build(0.5f).vertices) EXPECT_LE(v.x, 131.5f);
  // The border point's texture coordinates follow its unsnapped position.
  const Fan late = Build(0.9f);
  EXPECT_NEAR(late.vertices.back().u, (108.75f - 100.0f) / 64.0f, 1e-3f);
  EXPECT_EQ(late.vertices.back().v, 0.0f);
  EXPECT_EQ(late.vertices[0].u, 0.5f);
}

TEST(ClockWipeFan, ProgressOutsideTheTurnIsClamped) {
  EXPECT_EQ(Build(1.0f).triangles, 0u);
  EXPECT_EQ(Build(7.0f).triangles, 0u);
  EXPECT_EQ(Build(-3.0f).triangles, 8u);
  EXPECT_EQ(Build(std::numeric_limits<float>::quiet_NaN()).triangles, 8u);
  EXPECT_EQ(Build(std::numeric_limits<float>::infinity()).triangles, 0u);
}

std::vector<int32_t> gClearedGears;
void RecordClearedGear(int32_t id) { gClearedGears.push_back(id); }

class ClockWipes : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    gClearedGears.clear();
    ClockWipeManager::SetGearReferenceClearer(&RecordClearedGear);
    ASSERT_TRUE(m.Init());
  }
  void TearDown() override {
    m.Shutdown();
    ClockWipeManager::SetGearReferenceClearer(nullptr);
    RecordingRasterizer::TearDown();
  }
  std::vector<int32_t> RunningKeys() const {
    std::vector<int32_t> keys;
    for (auto* n = m.Running().Head(); n; n = n->next) keys.push_back(n->value->key);
    return keys;
  }
  ClockWipeHandle Start(uint32_t duration, float speed = 1.0f) {
    const ClockWipeHandle h = m.Allocate();
    ClockWipe* e = m.Get(h);
    EXPECT_NE(e, nullptr);
    if (e) {
      e->durationMs = duration;
      e->speed = speed;
    }
    return h;
  }
  ClockWipeManager m;
};

TEST_F(ClockWipes, TimingEndsEntriesOnceAndInOrder) {
  // Speed 2 over 1000 ms: done after 500 ms of game time.
  const ClockWipeHandle fast = Start(1000, 2.0f);
  m.Update(1000);
  m.Update(1250);
  ASSERT_TRUE(m.IsValid(fast));
  EXPECT_EQ(m.Get(fast)->progress, 0.5f);
  m.Update(1500);
  EXPECT_FALSE(m.IsValid(fast));
  EXPECT_EQ(m.RunningCount(), 0u);
  // Entries ending side by side while the walk frees them: no duration ends
  // at the next update, the others advance exactly one step.
  m.ClearAll();
  for (uint32_t d : {0u, 1000u, 0u, 0u, 1000u}) Start(d);
  m.Update(1600);
  EXPECT_EQ(RunningKeys(), (std::vector<int32_t>{1, 4}));
  EXPECT_FLOAT_EQ(m.Entry(1)->progress, 0.1f);
  EXPECT_FLOAT_EQ(m.Entry(4)->progress, 0.1f);
  EXPECT_EQ(m.FreeCount(), 254u);
  // The counter wraps: 0xFFFFFFF0 to 10 is 25 ms less one.
  m.lastTime = 0xFFFFFFF0u;
  m.Update(10);
  EXPECT_FLOAT_EQ(m.Entry(1)->progress, 0.125f);
}

TEST_F(ClockWipes, PoolKeysHandlesAndStaleHandles) {
  std::vector<ClockWipeHandle> handles;
  for (uint32_t i = 0; i < ClockWipeManager::kPoolSize; ++i) handles.push_back(m.Allocate());
  EXPECT_EQ(m.Allocate(), 0u);  // the 257th
  EXPECT_EQ(m.AllocateByKey(5), nullptr);  // running
  EXPECT_EQ(m.AllocateByKey(-1), nullptr);
  EXPECT_EQ(m.AllocateByKey(256), nullptr);
  m.Free(handles[3]);
  m.Free(handles[0]);
  EXPECT_EQ(m.Get(m.Allocate())->key, 3);  // free order, not key order
  m.ClearAll();
  const ClockWipeHandle again = m.Allocate();
  EXPECT_EQ(m.Get(again)->key, 0);  // after ClearAll the smallest key
  // The old handle of key 0 names nothing now: Free, Show and IsValid refuse it.
  EXPECT_FALSE(m.IsValid(handles[0]));
  m.Free(handles[0]);
  EXPECT_FALSE(m.Show(handles[0]));
  EXPECT_TRUE(m.IsValid(again));
  // A double free puts the entry on the free list once.
  m.Free(again);
  m.Free(again);
  EXPECT_EQ(m.FreeCount(), 256u);
  EXPECT_EQ(m.Allocate() != m.Allocate(), true);
  EXPECT_EQ(m.FreeCount(), 254u);
  EXPECT_FALSE(m.IsValid(0));
}

TEST_F(ClockWipes, ShowAdmitsRunningEntriesOnceAndEndingRemovesThem) {
  const ClockWipeHandle a = Start(100), b = Start(1000);
  EXPECT_TRUE(m.Show(a));
  EXPECT_FALSE(m.Show(a));
  EXPECT_TRUE(m.Show(b));
  EXPECT_FALSE(m.Show(0));
  EXPECT_EQ(m.ShownCount(), 2u);
  m.Update(1);
  m.Update(101);  // a ends
  EXPECT_EQ(m.ShownCount(), 1u);
  m.Free(b);
  EXPECT_EQ(m.ShownCount(), 0u);
  EXPECT_FALSE(m.Show(b));
}

TEST_F(ClockWipes, ResetClearsTheLinkedGearsReference) {
  const ClockWipeHandle h = Start(1000);
  m.Get(h)->SetLinkedGear(7);
  m.Get(h)->SetLinkedGear(9);
  EXPECT_EQ(gClearedGears, (std::vector<int32_t>{7}));
  m.Free(h);
  EXPECT_EQ(gClearedGears, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(m.Entry(0)->linkedGear, -1);
  // An entry without a link asks nothing of the gear.
  m.Free(Start(1000));
  EXPECT_EQ(gClearedGears.size(), 2u);
}

TEST_F(ClockWipes, DrawsOneFanPerShownEntryAfterOneLock) {
  const ClockWipeHandle a = Start(1000), b = Start(1000);
  for (ClockWipeHandle h : {a, b}) {
    ClockWipe* e = m.Get(h);
    e->x = e->y = 0.1f;
    e->width = 0.1f;
    e->height = 0.1f * W / H;
  }
  m.Get(b)->progress = 0.5f;
  m.Show(b);
  m.Show(a);
  Device().ClearCalls();
  m.Draw();
  EXPECT_EQ(Device().Count(GfxCallKind::LockBuffer), 1);
  std::vector<std::pair<uint32_t, uint32_t>> fans;  // (first vertex, triangles)
  for (const GfxCall& c : Device().Calls())
    if (c.kind == GfxCallKind::DrawPrimitive) fans.push_back({c.c, c.b});
  EXPECT_EQ(fans, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {10, 8}}));
  EXPECT_EQ(m.Get(a)->firstVertex, 10u);
  // A failed lock draws nothing that frame.
  Device().ClearCalls();
  Device().FailNext(GfxCallKind::LockBuffer, platform::GFXERR_INVALIDCALL);
  m.Draw();
  EXPECT_EQ(Device().Count(GfxCallKind::DrawPrimitive), 0);
}

}  // namespace
