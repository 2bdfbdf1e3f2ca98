#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "ui/AnimatedScreenQuad.h"
#include "ui/ScreenQuad.h"

class ScreenQuadBatch;
struct Z_Vector;

// Health bars and status icons over units, buildings and objects. Each
// battle frame the overlay is reset and its pulse advanced; every bar asked
// for is queued on the screen-quad batch as it is made. The quads come from
// fixed pools: what a frame asks beyond them is dropped.
class StatusBarOverlay {
 public:
  static constexpr uint32_t kQuadCount = 1000;
  static constexpr uint32_t kIconCount = 50;
  static constexpr uint32_t kIconKinds = 10;

  // What the interface cannot see itself, installed at start-up by the
  // game: the ground height under a point (none: 0) and the projection of a
  // world point to pixels (none: the rasterizer's current view).
  using HeightFn = float (*)(float x, float y);
  using ProjectFn = void (*)(const Z_Vector& world, float& x, float& y);
  static void SetTerrainHeight(HeightFn fn);
  static void SetProjection(ProjectFn fn);

  StatusBarOverlay();
  static StatusBarOverlay& Global();

  // Takes the ten icon animations; the pulse starts at now. Always true.
  bool Init(uint32_t now);
  void Shutdown();
  // Both pools unused; screen size and layout from the current render size.
  void BeginFrame();
  void UpdatePulse(uint32_t now);

  void DrawUnitBar(const Z_Vector& world, float fraction, bool highlighted, float alpha);
  void DrawUnitDoubleBar(const Z_Vector& world, float fraction, float secondFraction, bool highlighted, float alpha);
  // groundBox: half extents x, y, z, then the centre x, y, z; only x and y count.
  void DrawBuildingBar(const float groundBox[6], float fraction, float& outX, float& outY, bool highlighted,
                       float alpha);
  void DrawBuildingDoubleBar(const float groundBox[6], float fraction, float secondFraction, float& outX,
                             float& outY, bool highlighted, float alpha);
  void DrawObjectBar(const float groundBox[6], float fraction, float& outX, float& outY, float alpha);
  // The same bars from what the callers above project: a unit's bar from its
  // point already in pixels, a building's from its rectangle in pixels
  // (left, top, right, bottom). The in-game interface hands its units' and
  // buildings' bars over in screen space.
  void DrawUnitBarAt(float px, float py, float fraction, bool highlighted, float alpha);
  void DrawUnitDoubleBarAt(float px, float py, float fraction, float secondFraction, bool highlighted, float alpha);
  void DrawBuildingBarInRect(const int32_t rect[4], float fraction, float& outX, float& outY, bool highlighted,
                             float alpha);
  void DrawBuildingDoubleBarInRect(const int32_t rect[4], float fraction, float secondFraction, float& outX,
                                   float& outY, bool highlighted, float alpha);
  // iconIndex 0..9; anything else draws nothing.
  void DrawIcon(float x, float y, int32_t iconIndex, float alpha);

  // The fill colour of a fraction under the low and middle thresholds.
  Z_Color FillColor(float fraction, float alpha) const;

  // Whole percentages; 0 and 0 without the game's parameters.
  int32_t lowPercent = 0, middlePercent = 0;

  ScreenQuad quads[kQuadCount];
  uint32_t quadCount = 0;
  AnimatedScreenQuad icons[kIconCount];
  uint32_t iconCount = 0;
  float screenWidth = 800.0f, screenHeight = 600.0f;
  float barGap = 1.2f;
  float borderX = 1.0f, borderY = 1.0f;
  float iconWidth = 0.0f, iconHeight = 0.0f, unitBarOffset = 0.0f;
  uint32_t iconAnimations[kIconKinds] = {};
  float unitPulse = 1.0f, buildingPulse = 1.0f;
  bool unitPulseRising = false, buildingPulseRising = false;
  uint32_t pulseStart = 0;

 private:
  // The fixed colours at the alpha last asked for, packed once rather than
  // for every bar: a frame's bars mostly share one alpha.
  struct AlphaColors {
    uint32_t alphaBits = 0;
    bool valid = false;
    uint32_t black = 0, white = 0;
    uint32_t fill[3] = {};  // FillBand's three colours
  };
  const AlphaColors& ColorsAt(float alpha);
  // Which fill colour a fraction takes: 0 under the low threshold, 1 under
  // the middle one, else 2.
  uint32_t FillBand(float fraction) const;
  // FillColor's word, through the packed colours.
  uint32_t FillWord(float fraction, float alpha);

  void DrawBar(float x, float y, float w, float h, float fraction, uint32_t fill, uint32_t back);
  void AddQuad(float x, float y, float w, float h, uint32_t color);
  // The ground box's four corners on the ground, projected: left, top, right, bottom.
  void ProjectGroundBox(const float groundBox[6], int32_t rect[4]) const;
  void BuildingBar(const int32_t rect[4], float fraction, float& outX, float& outY, uint32_t fill, float alpha);
  uint32_t BuildingFill(float fraction, bool highlighted, float alpha);

  AlphaColors alphaColors_;
  ScreenQuadBatch* batch_;
};
