// The units' and buildings' bars and the units' icons that the in-game
// interface is handed in screen space reach the status-bar overlay: where
// each quad stands, its colour, and that it is queued for drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Z_Color.h"
#include "hud/InGameInterface.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/StatusBarOverlay.h"

namespace {

class InGameInterfaceBars : public ::testing::Test {
 protected:
  void SetUp() override {
    StatusBarOverlay& b = StatusBarOverlay::Global();
    b.BeginFrame();
    // A layout with exact values: bars 40 (units) and 200 (buildings) wide,
    // 3.8 high, 18 pixels under the point they hang from; icons 8 x 10.
    b.screenWidth = 800.0f;
    b.screenHeight = 500.0f;
    b.unitBarOffset = 18.0f;
    b.barGap = 1.0f;
    b.iconWidth = 8.0f;
    b.iconHeight = 10.0f;
    b.lowPercent = 25;
    b.middlePercent = 50;
    b.unitPulse = b.buildingPulse = 0.6f;
    InGameInterface::BeginFrameOverlays();
    queuedBefore = ScreenQuadBatch::Instance().QueuedCount();
  }
  void TearDown() override {
    StatusBarOverlay& b = StatusBarOverlay::Global();
    b.lowPercent = b.middlePercent = 0;
    b.unitPulse = b.buildingPulse = 1.0f;
    b.BeginFrame();
    InGameInterface::BeginFrameOverlays();
    // Drops the queued quads (the batch has no buffers here).
    ScreenQuadBatch::Instance().Shutdown();
  }
  static const ScreenQuad& Quad(uint32_t i) { return StatusBarOverlay::Global().quads[i]; }
  uint32_t Queued() const { return ScreenQuadBatch::Instance().QueuedCount() - queuedBefore; }
  uint32_t queuedBefore = 0;
};

struct Edges {
  float left, top, right, bottom;
};
void ExpectEdges(const ScreenQuad& q, const Edges& e) {
  EXPECT_EQ(q.vertices[2].x, e.left);
  EXPECT_EQ(q.vertices[2].y, e.top);
  EXPECT_EQ(q.vertices[1].x, e.right);
  EXPECT_EQ(q.vertices[1].y, e.bottom);
}

TEST_F(InGameInterfaceBars, AUnitBarStandsOnTheTopEdgeOfItsBoxCentredOverIt) {
  struct Case {
    const char* name;
    float health;
    bool damageOverTime;
    uint32_t fill;
    float fillRight;
  };
  const Case cases[] = {
      {"healthy", 0.5f, false, Z_Color(0.22f, 0.64f, 0.17f, 1.0f).argb, 119.5f},   // trunc(101 + 38 x 0.5)
      {"low", 0.2f, false, Z_Color(0.8f, 0.18f, 0.11f, 1.0f).argb, 107.5f},         // trunc(108.6)
      {"damage over time", 1.0f, true, Z_Color(0.77f, 0.25f, 0.99f, 0.6f).argb, 138.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The box 100..140 wide, its top edge at 50.
    InGameInterface::DrawOverheadBar(100.0f, 50.0f, 140.0f, 54.0f, c.health, c.damageOverTime, 0.75f);
    ASSERT_EQ(StatusBarOverlay::Global().quadCount, 2u);
    EXPECT_EQ(Queued(), 2u);
    ExpectEdges(Quad(0), {99.5f, 49.5f, 139.5f, 52.5f});  // 40 x 3.8 from (100, 50)
    EXPECT_EQ(Quad(0).vertices[0].color, 0xFF000000u);
    ExpectEdges(Quad(1), {100.5f, 50.5f, c.fillRight, 51.5f});
    EXPECT_EQ(Quad(1).vertices[0].color, c.fill);
    // What the interface keeps of the frame's bars stays as it was.
    ASSERT_EQ(InGameInterface::FrameBars().size(), 1u);
    EXPECT_EQ(InGameInterface::FrameBars()[0].health, c.health);
  }
}

TEST_F(InGameInterfaceBars, AWorkersCargoIsAWhiteSecondBarUnderItsHealth) {
  InGameInterface::DrawWorkerOverheadBar(100.0f, 50.0f, 140.0f, 54.0f, 1.0f, 0.5f, false, 1.0f);
  ASSERT_EQ(StatusBarOverlay::Global().quadCount, 4u);
  EXPECT_EQ(Queued(), 4u);
  // One bar height and the gap lower: 50 + 3.8 + 1.
  ExpectEdges(Quad(2), {99.5f, 53.5f, 139.5f, 57.5f});
  ExpectEdges(Quad(3), {100.5f, 54.5f, 119.5f, 56.5f});
  EXPECT_EQ(Quad(3).vertices[0].color, 0xFFFFFFFFu);
}

TEST_F(InGameInterfaceBars, ABuildingBarHangsUnderItsRectangleWithProductionBelow) {
  // Centre 250 less half of 200; the rectangle's bottom.
  InGameInterface::DrawBuildingBar(200.0f, 100.0f, 300.7f, 160.9f, 0.3f, 0.5f, true, 1.0f);
  ASSERT_EQ(StatusBarOverlay::Global().quadCount, 4u);
  EXPECT_EQ(Queued(), 4u);
  ExpectEdges(Quad(0), {149.5f, 159.5f, 349.5f, 162.5f});
  EXPECT_EQ(Quad(1).vertices[0].color, Z_Color(0.85f, 0.82f, 0.08f, 1.0f).argb);
  ExpectEdges(Quad(2), {149.5f, 163.5f, 349.5f, 167.5f});
  EXPECT_EQ(Quad(3).vertices[0].color, Z_Color(0.9f, 0.64f, 0.74f, 1.0f).argb);
  // Without production a single bar; a rectangle from a projection gone
  // wrong (huge and NaN edges) still gives a bar, a NaN edge at 0.
  InGameInterface::DrawBuildingBar(1e30f, 0.0f, -1e30f, std::nanf(""), 1.0f, 0.0f, false, 1.0f);
  EXPECT_EQ(StatusBarOverlay::Global().quadCount, 6u);
  EXPECT_EQ(Quad(4).vertices[2].y, -0.5f);
}

TEST_F(InGameInterfaceBars, AnIconStandsCentredOnItsPointAndOnlyKnownIconsDraw) {
  InGameInterface::DrawUnitIcon(120.0f, 50.0f, 3);
  InGameInterface::DrawUnitIcon(120.0f, 50.0f, 10);
  InGameInterface::DrawUnitIcon(120.0f, 50.0f, -1);
  ASSERT_EQ(StatusBarOverlay::Global().iconCount, 1u);
  EXPECT_EQ(Queued(), 1u);
  const AnimatedScreenQuad& icon = StatusBarOverlay::Global().icons[0];
  EXPECT_EQ(icon.vertices[2].x, 115.5f);  // 120 - 4
  EXPECT_EQ(icon.vertices[2].y, 39.5f);   // 50 - 10
  EXPECT_EQ(icon.vertices[1].x, 123.5f);
  EXPECT_EQ(icon.vertices[1].y, 49.5f);
  EXPECT_EQ(InGameInterface::FrameIcons().size(), 3u);
}

}  // namespace
