/*
 * Turns fractions and positions into bar rectangles and icons, taken in order from fixed pools and
 * queued by pointer on the screen-quad batch. World positions are projected first, while the
 * variants that take pixels skip that step and share the rest. BeginFrame must run before a
 * frame's bars, because it rewinds the pools and sets the layout sizes they use. A queued quad has
 * to stay unchanged until the batch has drawn it, so the pools may be rewound only after that.
 * UpdatePulse moves the two alpha values that highlighted bars use.
 */
#include "ui/StatusBarOverlay.h"

#include "ui/HealthColor.h"

#include <algorithm>
#include <cstring>

#include "foundation/Z_Vector.h"
#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "ui/ScreenQuadBatch.h"

namespace {

// Both hooks are shared by all overlays and may stay null; Project and ProjectGroundBox test them
// at each use.
StatusBarOverlay::HeightFn gHeight = nullptr;
StatusBarOverlay::ProjectFn gProject = nullptr;

constexpr float kPulseRate = 0.00125f;  // per millisecond: 0.4 in 320 ms
constexpr float kPulseLow = 0.6f;
// Shares of the screen width and height: at 800x600 a unit bar is 40 pixels wide, a building bar
// 200, and both are 4.56 high.
constexpr float kUnitBarWidth = 0.05f, kBuildingBarWidth = 0.25f, kBarHeight = 0.0076f;

// The icons' UV animations: icons 0..8 are 848..856, icon 9 is 847.
uint32_t IconAnimationIndex(uint32_t icon) { return icon < 9 ? 848 + icon : 847; }

// Fill colours below the low threshold, below the middle one, and above both.
const auto& kFillColors = health_color::kRgb;

// A NaN fraction draws an empty fill.
float ClampFraction(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

void Project(const Z_Vector& world, float& x, float& y) {
  if (gProject) {
    gProject(world, x, y);
    return;
  }
  // The rasterizer answers in whole pixels, whereas an installed projection may return fractions.
  int ix = 0, iy = 0;
  Z_Rasterizer::WorldToScreen(world, ix, iy);
  x = float(ix);
  y = float(iy);
}

}  // namespace

void StatusBarOverlay::SetTerrainHeight(HeightFn fn) { gHeight = fn; }
void StatusBarOverlay::SetProjection(ProjectFn fn) { gProject = fn; }

// The bar quads always show their whole (absent) texture: their coordinates
// are set once here, and each bar only places its rectangle.
StatusBarOverlay::StatusBarOverlay() : batch_(&ScreenQuadBatch::Instance()) {
  for (ScreenQuad& q : quads) q.SetRect(0.0f, 0.0f, 0.0f, 0.0f);
}

StatusBarOverlay& StatusBarOverlay::Global() {
  static StatusBarOverlay overlay;
  return overlay;
}

bool StatusBarOverlay::Init(uint32_t now) {
  // A repeated Init gives the old uses back first; otherwise the handles would be overwritten
  // while their uses were still held.
  Shutdown();
  for (uint32_t i = 0; i < kIconKinds; ++i)
    iconAnimations[i] = UVAnimationCache::Instance().Acquire(IconAnimationIndex(i));
  pulseStart = now;
  return true;
}

void StatusBarOverlay::Shutdown() {
  // Every icon drops its handle before the uses behind the handles are given back.
  for (AnimatedScreenQuad& icon : icons) icon.SetAnimation(0);
  for (uint32_t& handle : iconAnimations) {
    if (handle) UVAnimationCache::Instance().Release(handle);
    // Zeroing the handle makes a second Shutdown, or the one inside Init, release nothing twice.
    handle = 0;
  }
}

// The pooled quads keep their old contents, and only the counts go back to zero. At 1024x768 an
// icon becomes 12 by about 16 pixels and the unit bar offset about 27.6. The border is not scaled
// and stays at its pixel size.
void StatusBarOverlay::BeginFrame() {
  quadCount = 0;
  iconCount = 0;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  screenWidth = float(w);
  screenHeight = float(h);
  barGap = screenHeight * 0.002f;
  iconWidth = screenWidth * 0.01171875f;
  iconHeight = screenHeight * 0.02083333f;
  unitBarOffset = screenHeight * 0.036f;
}

void StatusBarOverlay::UpdatePulse(uint32_t now) {
  // The unsigned difference stays right when the millisecond counter wraps past zero between the
  // two times.
  const float step = float(now - pulseStart) * kPulseRate;
  bool turned = false;
  // One start time serves both pulses, which works because each leg covers the same distance at
  // the same rate. Falling, 160 ms gives 1 - 0.2 = 0.8; at 400 ms the result 0.5 is held at 0.6
  // and the direction turns.
  for (auto [value, rising] : {std::pair<float*, bool*>{&unitPulse, &unitPulseRising},
                               std::pair<float*, bool*>{&buildingPulse, &buildingPulseRising}}) {
    if (*rising) {
      *value = kPulseLow + step;
      if (*value >= 1.0f) {
        *value = 1.0f;
        *rising = false;
        turned = true;
      }
    } else {
      *value = 1.0f - step;
      if (*value <= kPulseLow) {
        *value = kPulseLow;
        *rising = true;
        turned = true;
      }
    }
  }
  // The time past the turning point is dropped: the next leg starts from now, so a long frame
  // cannot push a value outside 0.6 to 1.
  if (turned) pulseStart = now;
}

uint32_t StatusBarOverlay::FillBand(float fraction) const {
  return uint32_t(health_color::Band(fraction, lowPercent, middlePercent));
}

// Builds the colour afresh without touching the cache, so it can be const; FillWord picks the same
// band but reads the packed words.
Z_Color StatusBarOverlay::FillColor(float fraction, float alpha) const {
  const float* rgb = kFillColors[FillBand(fraction)];
  return Z_Color(rgb[0], rgb[1], rgb[2], alpha);
}

// A cache of one alpha. The returned reference points into the overlay, so a later call with
// another alpha changes the colours behind it.
const StatusBarOverlay::AlphaColors& StatusBarOverlay::ColorsAt(float alpha) {
  uint32_t bits = 0;
  std::memcpy(&bits, &alpha, sizeof(bits));
  AlphaColors& c = alphaColors_;
  // Comparing bits rather than floats lets even a NaN alpha match itself. The valid flag is needed
  // because alphaBits starts at 0, which is also the pattern of alpha 0.
  if (!c.valid || c.alphaBits != bits) {
    c.alphaBits = bits;
    c.valid = true;
    c.black = Z_Color(0.0f, 0.0f, 0.0f, alpha).argb;
    c.white = Z_Color(1.0f, 1.0f, 1.0f, alpha).argb;
    for (uint32_t band = 0; band < 3; ++band) {
      const float* rgb = kFillColors[band];
      c.fill[band] = Z_Color(rgb[0], rgb[1], rgb[2], alpha).argb;
    }
  }
  return c;
}

uint32_t StatusBarOverlay::FillWord(float fraction, float alpha) { return ColorsAt(alpha).fill[FillBand(fraction)]; }

void StatusBarOverlay::AddQuad(float x, float y, float w, float h, uint32_t color) {
  // Each bar takes two quads, so the pool holds 500 bars; further quads are dropped without an
  // error.
  if (quadCount >= kQuadCount) return;
  ScreenQuad& q = quads[quadCount++];
  q.SetRectKeepUVs(x, y, w, h);
  q.SetColor(Z_Color(color));
  // The batch stores the address of the pool quad, not its contents.
  batch_->QueueTriangles(&q);
}

// The backing is queued first so that the fill lands on top of it. The fraction must already be
// within 0..1, which the callers ensure. With a 1 pixel border, a 40 by 4.56 bar at one half gets
// a fill of 19 by 2.56.
void StatusBarOverlay::DrawBar(float x, float y, float w, float h, float fraction, uint32_t fill, uint32_t back) {
  AddQuad(x, y, w, h, back);
  AddQuad(x + borderX, y + borderY, (w - 2.0f * borderX) * fraction, h - 2.0f * borderY, fill);
}

void StatusBarOverlay::DrawUnitBar(const Z_Vector& world, float fraction, bool highlighted, float alpha) {
  float px = 0.0f, py = 0.0f;
  Project(world, px, py);
  DrawUnitBarAt(px, py, fraction, highlighted, alpha);
}

void StatusBarOverlay::DrawUnitBarAt(float px, float py, float fraction, bool highlighted, float alpha) {
  fraction = ClampFraction(fraction);
  const float w = screenWidth * kUnitBarWidth, h = screenHeight * kBarHeight;
  // A highlighted bar takes its alpha from the pulse; the given alpha then affects only the
  // backing.
  const uint32_t fill = highlighted ? Z_Color(0.77f, 0.25f, 0.99f, unitPulse).argb : FillWord(fraction, alpha);
  DrawBar(px - w / 2.0f, py + unitBarOffset, w, h, fraction, fill, ColorsAt(alpha).black);
}

void StatusBarOverlay::DrawUnitDoubleBar(const Z_Vector& world, float fraction, float secondFraction,
                                         bool highlighted, float alpha) {
  float px = 0.0f, py = 0.0f;
  Project(world, px, py);
  DrawUnitDoubleBarAt(px, py, fraction, secondFraction, highlighted, alpha);
}

void StatusBarOverlay::DrawUnitDoubleBarAt(float px, float py, float fraction, float secondFraction,
                                           bool highlighted, float alpha) {
  DrawUnitBarAt(px, py, fraction, highlighted, alpha);
  const float w = screenWidth * kUnitBarWidth, h = screenHeight * kBarHeight;
  const AlphaColors& colors = ColorsAt(alpha);
  // The second bar sits one bar height and one gap lower, 4.56 + 1.2 = 5.76 pixels at 600 lines.
  // Its white fill ignores both the thresholds and the highlight.
  DrawBar(px - w / 2.0f, py + unitBarOffset + h + barGap, w, h, ClampFraction(secondFraction), colors.white,
          colors.black);
}

void StatusBarOverlay::ProjectGroundBox(const float box[6], int32_t rect[4]) const {
  // Inverted limits make the first corner set all four sides.
  rect[0] = rect[1] = INT32_MAX;
  rect[2] = rect[3] = INT32_MIN;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of corner picks the side in x and bit 1 the side in y. Half extents 2 and 3 around
    // centre 10, 20 give (8,17), (12,17), (8,23) and (12,23).
    const float x = box[3] + (corner & 1 ? box[0] : -box[0]);
    const float y = box[4] + (corner & 2 ? box[1] : -box[1]);
    const Z_Vector world{x, y, gHeight ? gHeight(x, y) : 0.0f, 1.0f};
    float px = 0.0f, py = 0.0f;
    Project(world, px, py);
    const int32_t ix = ScreenPrimitive::TruncPixel(px), iy = ScreenPrimitive::TruncPixel(py);
    // The view can turn the box any way, so each corner is tried against all four sides.
    rect[0] = std::min(rect[0], ix);
    rect[1] = std::min(rect[1], iy);
    rect[2] = std::max(rect[2], ix);
    rect[3] = std::max(rect[3], iy);
  }
}

// Centres the bar under the rectangle and hands its top left corner back, which the double bar
// uses to place its second row. For left 100 and right 301 the centre is 100 + 201 / 2 = 200, so a
// 200 pixel bar starts at x 100.
void StatusBarOverlay::BuildingBar(const int32_t rect[4], float fraction, float& outX, float& outY, uint32_t fill,
                                   float alpha) {
  const float w = screenWidth * kBuildingBarWidth, h = screenHeight * kBarHeight;
  // In 64 bits: clamped corners far apart must not overflow.
  const int64_t centre = int64_t(rect[0]) + (int64_t(rect[2]) - int64_t(rect[0])) / 2;
  outX = float(centre) - w / 2.0f;
  outY = float(rect[3]);
  DrawBar(outX, outY, w, h, fraction, fill, ColorsAt(alpha).black);
}

uint32_t StatusBarOverlay::BuildingFill(float fraction, bool highlighted, float alpha) {
  return highlighted ? Z_Color(1.0f, 0.5f, 0.0f, buildingPulse).argb : FillWord(fraction, alpha);
}

void StatusBarOverlay::DrawBuildingBar(const float box[6], float fraction, float& outX, float& outY,
                                       bool highlighted, float alpha) {
  int32_t rect[4];
  ProjectGroundBox(box, rect);
  DrawBuildingBarInRect(rect, fraction, outX, outY, highlighted, alpha);
}

void StatusBarOverlay::DrawBuildingBarInRect(const int32_t rect[4], float fraction, float& outX, float& outY,
                                             bool highlighted, float alpha) {
  // Clamping comes before the colour choice, so the band and the fill width rest on the same
  // value.
  fraction = ClampFraction(fraction);
  BuildingBar(rect, fraction, outX, outY, BuildingFill(fraction, highlighted, alpha), alpha);
}

void StatusBarOverlay::DrawBuildingDoubleBar(const float box[6], float fraction, float secondFraction, float& outX,
                                             float& outY, bool highlighted, float alpha) {
  int32_t rect[4];
  ProjectGroundBox(box, rect);
  DrawBuildingDoubleBarInRect(rect, fraction, secondFraction, outX, outY, highlighted, alpha);
}

void StatusBarOverlay::DrawBuildingDoubleBarInRect(const int32_t rect[4], float fraction, float secondFraction,
                                                   float& outX, float& outY, bool highlighted, float alpha) {
  DrawBuildingBarInRect(rect, fraction, outX, outY, highlighted, alpha);
  const float w = screenWidth * kBuildingBarWidth, h = screenHeight * kBarHeight;
  // The second fill is always opaque, while its backing follows alpha. outX and outY keep naming
  // the first bar's corner.
  DrawBar(outX, outY + h + barGap, w, h, ClampFraction(secondFraction), Z_Color(0.9f, 0.64f, 0.74f, 1.0f).argb,
          ColorsAt(alpha).black);
}

// Objects have no highlight, so the fill always comes from the thresholds.
void StatusBarOverlay::DrawObjectBar(const float box[6], float fraction, float& outX, float& outY, float alpha) {
  fraction = ClampFraction(fraction);
  int32_t rect[4];
  ProjectGroundBox(box, rect);
  BuildingBar(rect, fraction, outX, outY, FillWord(fraction, alpha), alpha);
}

void StatusBarOverlay::DrawIcon(float x, float y, int32_t iconIndex, float alpha) {
  // Checked before a slot is taken, so a refused icon uses up nothing and the index cannot leave
  // the handle table.
  if (iconCount >= kIconCount || iconIndex < 0 || iconIndex >= int32_t(kIconKinds)) return;
  AnimatedScreenQuad& icon = icons[iconCount++];
  icon.SetRectKeepUVs(x, y, iconWidth, iconHeight);
  icon.SetAnimation(iconAnimations[iconIndex]);
  icon.SetColor(Z_Color(1.0f, 1.0f, 1.0f, alpha));
  ScreenQuad::Queue(&icon);
}
