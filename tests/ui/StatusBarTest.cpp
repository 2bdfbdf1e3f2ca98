// Health bars, icons and the pulse of the status-bar overlay, over a fake
// projection and a fake sloped ground, on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/Z_Vector.h"
#include "tests/ui/RecordingRasterizer.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/StatusBarOverlay.h"

namespace {

// World x, y are pixels; height lifts a point up the screen.
void FakeProject(const Z_Vector& w, float& x, float& y) {
  x = w.x;
  y = w.y - w.z;
}
// Rises 0.5 per unit of x.
float Slope(float x, float) { return x * 0.5f; }

class StatusBars : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    ASSERT_TRUE(ScreenQuadBatch::Instance().Init());
    StatusBarOverlay::SetProjection(FakeProject);
    StatusBarOverlay::SetTerrainHeight(Slope);
    bars = std::make_unique<StatusBarOverlay>();
    bars->BeginFrame();
  }
  void TearDown() override {
    bars.reset();
    StatusBarOverlay::SetProjection(nullptr);
    StatusBarOverlay::SetTerrainHeight(nullptr);
    ScreenQuadBatch::Instance().Shutdown();
    RecordingRasterizer::TearDown();
  }
  std::unique_ptr<StatusBarOverlay> bars;
};

TEST_F(StatusBars, UnitBarsSizesFractionsAndColours) {
  // The frame's layout on the recording device's 800 x 600, then as on 1024 x 768.
  EXPECT_FLOAT_EQ(bars->unitBarOffset, 600.0f * 0.036f);
  EXPECT_FLOAT_EQ(bars->iconWidth, 800.0f * 3.0f / 256.0f);
  bars->screenWidth = 1024.0f;
  bars->screenHeight = 768.0f;
  bars->unitBarOffset = 768.0f * 0.036f;
  bars->barGap = 768.0f * 0.002f;
  bars->DrawUnitBar(Z_Vector{500.0f, 300.0f, 0.0f, 1.0f}, 1.2f, false, 1.0f);
  ASSERT_EQ(bars->quadCount, 2u);
  // 51.2 x 5.8368 from (474.4, 300 + 27.648): edges truncated, less half a pixel.
  const ScreenQuad& back = bars->quads[0];
  EXPECT_EQ(back.vertices[2].x, 473.5f);
  EXPECT_EQ(back.vertices[3].x, 524.5f);   // trunc(525.6)
  EXPECT_EQ(back.vertices[2].y, 326.5f);   // trunc(327.648)
  EXPECT_EQ(back.vertices[0].y, 332.5f);   // trunc(333.4848)
  EXPECT_EQ(back.vertices[0].color, 0xFF000000u);
  // A full fill inside the one-pixel border.
  EXPECT_EQ(bars->quads[1].vertices[3].x, 523.5f);  // trunc(475.4 + 49.2)
  // -0.1 and NaN: an empty fill.
  bars->DrawUnitBar(Z_Vector{500.0f, 300.0f, 0.0f, 1.0f}, -0.1f, false, 1.0f);
  EXPECT_EQ(bars->quads[3].vertices[2].x, bars->quads[3].vertices[3].x);
  bars->DrawUnitBar(Z_Vector{500.0f, 300.0f, 0.0f, 1.0f}, std::nanf(""), false, 1.0f);
  EXPECT_EQ(bars->quads[5].vertices[2].x, bars->quads[5].vertices[3].x);
  // Thresholds 25 and 50.
  bars->lowPercent = 25;
  bars->middlePercent = 50;
  struct Case {
    float fraction;
    Z_Color color;
  };
  for (const Case& c : {Case{0.2f, Z_Color(0.8f, 0.18f, 0.11f, 1.0f)}, Case{0.25f, Z_Color(0.85f, 0.82f, 0.08f, 1.0f)},
                        Case{0.5f, Z_Color(0.22f, 0.64f, 0.17f, 1.0f)}}) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(bars->FillColor(c.fraction, 1.0f).argb, c.color.argb);
  }
  // Highlighted: the pulse is the fill's alpha. A double bar: white below, one gap down.
  bars->unitPulse = 0.6f;
  const uint32_t first = bars->quadCount;
  bars->DrawUnitDoubleBar(Z_Vector{100.0f, 100.0f, 0.0f, 1.0f}, 0.5f, 0.5f, true, 0.5f);
  ASSERT_EQ(bars->quadCount, first + 4);
  EXPECT_EQ(bars->quads[first + 1].vertices[0].color, Z_Color(0.77f, 0.25f, 0.99f, 0.6f).argb);
  EXPECT_EQ(bars->quads[first + 3].vertices[0].color, Z_Color(1.0f, 1.0f, 1.0f, 0.5f).argb);
  const float top = 100.0f + bars->unitBarOffset + 768.0f * 0.0076f + bars->barGap;
  EXPECT_EQ(bars->quads[first + 2].vertices[2].y, std::trunc(top) - 0.5f);
  ScreenQuadBatch::Instance().DrawQueued();
}

TEST_F(StatusBars, BuildingBarsOverSlopedGroundAndLimits) {
  // Box 20 x 10 around (300, 200): corners at x 280 and 320 lift the ground 140 and 160.
  const float box[6] = {20.0f, 10.0f, 5.0f, 300.0f, 200.0f, 0.0f};
  float x = 0.0f, y = 0.0f;
  bars->DrawBuildingBar(box, 0.5f, x, y, false, 1.0f);
  // Left 280, right 320 -> centre 300; bottom = the lowest corner: 210 - 140 = 70.
  EXPECT_EQ(x, 300.0f - W * 0.25f / 2.0f);
  EXPECT_EQ(y, 70.0f);
  const uint32_t before = bars->quadCount;
  bars->DrawBuildingDoubleBar(box, 0.5f, 0.5f, x, y, false, 1.0f);
  EXPECT_EQ(bars->quads[before + 3].vertices[0].color, Z_Color(0.9f, 0.64f, 0.74f, 1.0f).argb);
  bars->DrawObjectBar(box, 2.0f, x, y, 1.0f);
  // The 1001st quad and the 51st icon are dropped until the next frame.
  while (bars->quadCount < StatusBarOverlay::kQuadCount)
    bars->DrawUnitBar(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, false, 1.0f);
  bars->DrawUnitBar(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, false, 1.0f);
  EXPECT_EQ(bars->quadCount, StatusBarOverlay::kQuadCount);
  for (int i = 0; i < 60; ++i) bars->DrawIcon(10.0f, 10.0f, i % 10, 1.0f);
  EXPECT_EQ(bars->iconCount, StatusBarOverlay::kIconCount);
  EXPECT_EQ(ScreenQuadBatch::Instance().QueuedCount(), StatusBarOverlay::kQuadCount + StatusBarOverlay::kIconCount);
  ScreenQuadBatch::Instance().DrawQueued();
  bars->BeginFrame();
  EXPECT_EQ(bars->quadCount, 0u);
  // Icons outside 0..9 draw nothing.
  bars->DrawIcon(0.0f, 0.0f, 10, 1.0f);
  bars->DrawIcon(0.0f, 0.0f, -1, 1.0f);
  EXPECT_EQ(bars->iconCount, 0u);
  bars->DrawIcon(5.2f, 6.0f, 3, 0.5f);
  EXPECT_EQ(bars->icons[0].vertices[2].x, 4.5f);
  EXPECT_TRUE(bars->icons[0].translucent);
  ScreenQuadBatch::Instance().DrawQueued();
}

TEST_F(StatusBars, PulseFallsAndRisesIn320ms) {
  bars->pulseStart = 1000;
  struct Step {
    uint32_t now;
    float value;
    bool rising;
  };
  for (const Step& s : {Step{1160, 0.8f, false}, Step{1320, 0.6f, true}, Step{1480, 0.8f, true},
                        Step{1640, 1.0f, false}, Step{1800, 0.8f, false}}) {
    SCOPED_TRACE(s.now);
    bars->UpdatePulse(s.now);
    EXPECT_NEAR(bars->unitPulse, s.value, 1e-5f);
    EXPECT_EQ(bars->buildingPulse, bars->unitPulse);
    EXPECT_EQ(bars->unitPulseRising, s.rising);
  }
}

}  // namespace
