// Screen primitives, the screen-quad batch and the screen fade on the
// recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TimeUtil.h"
#include "tests/ui/RecordingRasterizer.h"
#include "ui/FadeQuad.h"
#include "ui/ScreenLine.h"
#include "ui/ScreenQuad.h"
#include "ui/ScreenQuadBatch.h"

namespace {

using namespace platform;

class ScreenOverlay : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    ASSERT_TRUE(ScreenQuadBatch::Instance().Init());
    Device().ClearCalls();
  }
  void TearDown() override {
    ScreenQuadBatch::Instance().Shutdown();
    RecordingRasterizer::TearDown();
  }
  // The frame as the device saw it: "T<count>@<start>" for a triangle draw,
  // "L<count>@<start>" for a line draw, "B0"/"B1" blending, "A0"/"A1" line
  // antialiasing, "K" a buffer lock.
  static std::string Trace() {
    std::string s;
    for (const GfxCall& c : Device().Calls()) {
      if (c.kind == GfxCallKind::DrawIndexedPrimitive)
        s += (c.a == 2 ? "L" : "T") + std::to_string(c.b) + "@" + std::to_string(c.c) + " ";
      else if (c.kind == GfxCallKind::SetRenderState && c.a == GfxRS::AlphaBlendEnable)
        s += "B" + std::to_string(c.b) + " ";
      else if (c.kind == GfxCallKind::SetRenderState && c.a == GfxRS::AntialiasedLineEnable)
        s += "A" + std::to_string(c.b) + " ";
      else if (c.kind == GfxCallKind::LockBuffer)
        s += "K ";
    }
    return s;
  }
  static size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(ScreenPrimitives, PlacementAndVertices) {
  ScreenQuad q;
  EXPECT_EQ(Bits(q.vertices[0].rhw), 0x3F800008u);
  EXPECT_EQ(q.vertices[3].z, 0.0001f);
  EXPECT_EQ(q.vertices[2].color, 0xFFFFFFFFu);
  struct Case {
    float x, width, left, right;
  };
  // Far past the 32-bit range the edges clamp (to within the float's
  // rounding, which depends on the thread's rounding mode).
  const float maxEdge = 2147483647.0f, minEdge = -2147483648.0f;
  for (const Case& c : {Case{10.7f, 5.6f, 9.5f, 15.5f}, Case{-3.7f, 1.0f, -3.5f, -2.5f},
                        Case{std::nanf(""), 4.0f, -0.5f, -0.5f}, Case{1e30f, 1.0f, maxEdge, maxEdge},
                        Case{-1e30f, 0.0f, minEdge, minEdge}}) {
    SCOPED_TRACE(c.x);
    q.SetRect(c.x, 20.2f, c.width, 3.9f);
    EXPECT_NEAR(q.vertices[0].x, c.left, std::fabs(c.left) * 1e-6f);
    EXPECT_NEAR(q.vertices[1].x, c.right, std::fabs(c.right) * 1e-6f);
    EXPECT_EQ(q.vertices[2].y, 19.5f);  // top
    EXPECT_EQ(q.vertices[0].y, 23.5f);  // bottom: trunc(24.1)
  }
  // Default coordinates: the whole texture upright; KeepUVs leaves them.
  EXPECT_EQ(q.vertices[0].v, 1.0f);
  EXPECT_EQ(q.vertices[3].u, 1.0f);
  q.vertices[3].u = 0.25f;
  q.SetRectKeepUVs(0, 0, 1, 1);
  EXPECT_EQ(q.vertices[3].u, 0.25f);
  // Translucency follows the alpha byte.
  q.SetColor(Z_Color(0xFE102030u));
  EXPECT_TRUE(q.translucent);
  q.SetColor(Z_Color(0xFF102030u));
  EXPECT_FALSE(q.translucent);
  EXPECT_EQ(q.vertices[1].color, 0xFF102030u);
  // Indices relative to the base; lines keep their points as given.
  ScreenVertex v[4];
  uint16_t idx[6];
  q.Emit(v, idx, 10);
  EXPECT_EQ(std::vector<uint16_t>(idx, idx + 6), (std::vector<uint16_t>{10, 11, 12, 11, 13, 12}));
  ScreenLine line;
  line.SetPoints(1.25f, 2.75f, 3.5f, 4.0f);
  line.Emit(v, idx, 7);
  EXPECT_EQ(v[0].x, 1.25f);
  EXPECT_EQ(v[1].y, 4.0f);
  EXPECT_EQ(idx[1], 8);
}

TEST_F(ScreenOverlay, RecordsLocksAndOrder) {
  ScreenQuadBatch& batch = ScreenQuadBatch::Instance();
  // Nothing queued: nothing drawn or locked.
  batch.DrawQueued();
  EXPECT_EQ(Trace(), "");
  // 200 untextured quads: the 200th would reach 1200 indices and starts a new lock.
  std::vector<ScreenQuad> quads(300);
  for (ScreenQuad& q : quads) q.SetRect(1, 1, 4, 4);
  for (int i = 0; i < 200; ++i) ScreenQuad::Queue(&quads[i]);
  batch.DrawQueued();
  std::string t = Trace();
  EXPECT_EQ(Count(t, "K "), 4u) << t;
  EXPECT_NE(t.find("T398@0 "), std::string::npos) << t;
  EXPECT_NE(t.find("T2@0 "), std::string::npos) << t;
  EXPECT_EQ(batch.FreeRecordCount(), ScreenQuadBatch::kRecordCount);
  // Alpha 254 between opaque neighbours: its own blended record; texture runs share draws.
  Device().ClearCalls();
  quads[1].SetColor(Z_Color(0xFEFFFFFFu));
  quads[3].texture = quads[4].texture = 7;
  for (int i = 0; i < 5; ++i) ScreenQuad::Queue(&quads[i]);
  batch.DrawQueued();
  t = Trace();
  EXPECT_EQ(Count(t, "T"), 4u) << t;
  EXPECT_NE(t.find("B1 T2@6 B0 T2@12 T4@18 "), std::string::npos) << t;
  quads[1].SetColor(Z_Color(0xFFFFFFFFu));
  quads[3].texture = quads[4].texture = 0;
  // Lines after triangles, antialiased only in the line pass.
  Device().ClearCalls();
  ScreenLine lines[2];
  ScreenQuad::Queue(&lines[0]);
  ScreenQuad::Queue(&quads[0]);
  ScreenQuad::Queue(&lines[1]);
  batch.DrawQueued();
  t = Trace();
  const size_t tri = t.find("T2@0"), aaOn = t.find("A1"), line = t.find("L2@0"), aaOff = t.find("A0");
  EXPECT_TRUE(tri < aaOn && aaOn < line && line < aaOff && aaOff != std::string::npos) << t;
  // A primitive of neither kind is never queued.
  struct Nothing : ScreenPrimitive {
    void Emit(ScreenVertex*, uint16_t*, uint16_t) const override {}
    ScreenBatchKey GetBatchKey() const override { return {}; }
    uint32_t VertexCount() const override { return 0; }
    uint32_t IndexCount() const override { return 0; }
  } nothing;
  ScreenQuad::Queue(&nothing);
  EXPECT_EQ(batch.QueuedCount(), 0u);
}

TEST_F(ScreenOverlay, RecordsRunOutLocksFailAndFreedPrimitivesLeave) {
  ScreenQuadBatch& batch = ScreenQuadBatch::Instance();
  // 300 alternating lines need 300 records: the 257th and on are dropped.
  std::vector<ScreenLine> lines(300);
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i].SetColor(Z_Color(i % 2 ? 0x80FFFFFFu : 0xFFFFFFFFu));
    ScreenQuad::Queue(&lines[i]);
  }
  batch.DrawQueued();
  EXPECT_EQ(Count(Trace(), "L1@"), ScreenQuadBatch::kRecordCount);
  EXPECT_EQ(batch.QueuedCount(), 0u);
  EXPECT_EQ(batch.FreeRecordCount(), ScreenQuadBatch::kRecordCount);
  // A failed lock draws nothing and leaves the pool full.
  ScreenQuad q;
  ScreenQuad::Queue(&q);
  Device().ClearCalls();
  Device().FailNext(GfxCallKind::LockBuffer, GFXERR_INVALIDCALL);
  batch.DrawQueued();
  EXPECT_EQ(Count(Trace(), "T"), 0u);
  EXPECT_EQ(batch.QueuedCount(), 0u);
  EXPECT_EQ(batch.FreeRecordCount(), ScreenQuadBatch::kRecordCount);
  // A primitive freed while queued (twice) is gone from the queue; the rest draw.
  auto doomed = std::make_unique<ScreenQuad>();
  ScreenQuad::Queue(doomed.get());
  ScreenQuad::Queue(&q);
  ScreenQuad::Queue(doomed.get());
  doomed.reset();
  EXPECT_EQ(batch.QueuedCount(), 1u);
  Device().ClearCalls();
  batch.DrawQueued();
  EXPECT_EQ(Count(Trace(), "T2@0"), 1u);
}

// Fades on a fake clock.
uint32_t gNow = 0;
uint32_t FakeNow() { return gNow; }

class Fades : public ScreenOverlay {
 protected:
  void SetUp() override {
    ScreenOverlay::SetUp();
    FadeQuad::SetClock(FakeNow);
  }
  void TearDown() override {
    FadeQuad::SetClock(nullptr);
    ScreenOverlay::TearDown();
  }
};

TEST_F(Fades, ColoursTimesAndCancelling) {
  FadeQuad f;
  EXPECT_EQ(f.vertices[0].z, 0.0f);
  // Duration 0: the target at once, and the update ends the fade.
  gNow = 1000;
  EXPECT_EQ(f.StartFade(1.0f, 0.0f, 0.0f, 0.5f, 0), 1000u);
  EXPECT_TRUE(f.fading);
  f.Update(1000);
  EXPECT_FALSE(f.fading);
  EXPECT_EQ(f.vertices[0].color, f.targetColor.argb);
  EXPECT_TRUE(f.translucent);
  EXPECT_EQ(f.vertices[3].x, W - 0.5f);
  EXPECT_EQ(ScreenQuadBatch::Instance().QueuedCount(), 1u);
  ScreenQuadBatch::Instance().DrawQueued();
  // A new fade halfway from black to white starts at mid-grey.
  f.targetColor = Z_Color(0xFF000000u);
  f.StartFade(1.0f, 1.0f, 1.0f, 1.0f, 1000);
  gNow = 1500;
  f.StartFade(1.0f, 0.0f, 0.0f, 1.0f, 1000);
  EXPECT_NEAR(f.fromColor.Green(), 127, 1);
  EXPECT_NEAR(f.fromColor.Blue(), 127, 1);
  // Across the wrap of the millisecond counter: halfway, then done.
  gNow = 0xFFFFFF00u;
  f.targetColor = Z_Color(0x00000000u);
  f.fading = false;
  const uint32_t end = f.StartFade(0.0f, 0.0f, 0.0f, 1.0f, 0x200);
  EXPECT_EQ(end, 0x100u);
  // A quarter in, before the counter wraps, the counter already stands past the
  // wrapped end time: only the elapsed time says the fade runs on.
  f.Update(0xFFFFFF80u);
  EXPECT_TRUE(f.fading);
  EXPECT_NEAR(f.vertices[0].color >> 24, 63u, 1u);
  f.Update(0xFFFFFF00u + 0x100u);
  EXPECT_TRUE(f.fading);
  EXPECT_NEAR(f.vertices[0].color >> 24, 127u, 1u);
  f.Update(0x101u);  // the counter's elapsed time loses one tick at the wrap
  EXPECT_FALSE(f.fading);
  EXPECT_EQ(f.vertices[0].color, 0xFF000000u);
  // Cancelling: the callers clear the times and the flag; the target stays.
  f.StartFade(1.0f, 1.0f, 1.0f, 1.0f, 5000);
  f.startTime = f.endTime = 0;
  f.fading = false;
  f.Update(gNow + 10);
  EXPECT_EQ(f.vertices[0].color, 0xFFFFFFFFu);
  // The cinematic end: opaque black at once, or back to clear black in 500 ms.
  f.CinematicEndGame(true);
  EXPECT_EQ(f.targetColor.argb, 0xFF000000u);
  EXPECT_EQ(f.endTime, f.startTime);
  f.CinematicEndGame(false);
  EXPECT_EQ(f.targetColor.argb, 0x00000000u);
  EXPECT_EQ(f.endTime - f.startTime, 500u);
  ScreenQuadBatch::Instance().DrawQueued();
}

TEST(FadeSeconds, ToMilliseconds) {
  struct Case {
    float seconds;
    uint32_t ms;
  };
  for (const Case& c : {Case{1.5f, 1500}, Case{0.0019f, 1}, Case{-2.0f, 0}, Case{std::nanf(""), 0},
                        Case{1e12f, UINT32_MAX}, Case{INFINITY, UINT32_MAX}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(SecondsToMilliseconds(c.seconds), c.ms);
  }
}

}  // namespace
