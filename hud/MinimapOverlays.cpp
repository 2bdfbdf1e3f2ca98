#include "hud/MinimapOverlays.h"

#include <algorithm>

#include "control/GameCamera.h"
#include "foundation/Z_Color.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "hud/MainHud.h"
#include "hud/Minimap.h"
#include "render/Z_Rasterizer.h"
#include "ui/ClockWipeManager.h"
#include "ui/ScreenLine.h"
#include "ui/ScreenQuad.h"
#include "ui/ScreenQuadBatch.h"
#include "ui/UIManager.h"

namespace {

// Icons are 16 x 16 pixels at 1024 x 768; flashes start at 0.1875 x 0.25 of the screen.
constexpr float kIconWidth = 0.015625f, kIconHeight = 0.020833f;
constexpr float kFlashWidth = 0.1875f, kFlashHeight = 0.25f;
constexpr uint32_t kBlendSourceAlpha = 5, kBlendInverseSourceAlpha = 6;

// The quads and lines stay put until the batch draws them.
ScreenQuad gPicture;
ScreenQuad gMarkers[HudAlerts::kMarkers];
ScreenQuad gPings[MinimapOverlays::kMaxPings];
ScreenQuad gFlashes[HudAlerts::kFlashes];
ScreenLine gCameraLines[4];
ScreenLine gPathLines[MinimapOverlays::kMaxPathPoints];
uint32_t gQuads = 0, gPingCount = 0, gLegCount = 0;

// The colours by marker kind (0 and 1 share one) and by ping source.
Z_Color MarkerColour(int32_t kind, float alpha) {
  static constexpr uint32_t kColours[] = {0xFFFFD040u, 0xFFFFD040u, 0xFF40C0FFu, 0xFFE0E0E0u, 0xFFC060FFu};
  const uint32_t rgb = kColours[kind >= 0 && kind <= 4 ? kind : 0] & 0x00FFFFFFu;
  return Z_Color(uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24 | rgb);
}

Z_Color FlashColour(int32_t kind, float alpha) {
  // 2, 3, 5, 6, 7, 8, 9 each their own.
  uint32_t rgb = 0xFFFFFF;
  switch (kind) {
    case 2: rgb = 0x40C0FF; break;
    case 3: rgb = 0xFF8020; break;
    case 5: rgb = 0x40FF40; break;
    case 6: rgb = 0xFF2020; break;
    case 7: rgb = 0xFFFF60; break;
    case 8: rgb = 0x60FFFF; break;
    case 9: rgb = 0xC060FF; break;
    default: break;
  }
  return Z_Color(uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24 | rgb);
}

bool FrameInPixels(float out[4], float& screenW, float& screenH) {
  const MainHud* hud = MainHud::Current();
  float r[4];
  if (!hud || !hud->MinimapRect(r)) return false;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  if (w <= 0 || h <= 0) return false;
  screenW = float(w);
  screenH = float(h);
  out[0] = r[0] * screenW;
  out[1] = r[1] * screenH;
  out[2] = r[2] * screenW;
  out[3] = r[3] * screenH;
  return true;
}

void QueueQuad(ScreenQuad& q) {
  ScreenQuadBatch::Instance().Queue(&q);
  ++gQuads;
}

// A world point to pixels on the frame.
void WorldPoint(const float frame[4], float x, float y, float& px, float& py) {
  float u = 0.0f, v = 0.0f;
  Minimap::Global().WorldToMinimap(x, y, u, v);
  MinimapOverlays::FramePoint(frame, u, v, px, py);
}

}  // namespace

void MinimapOverlays::FramePoint(const float frame[4], float u, float v, float& px, float& py) {
  px = frame[0] + u * frame[2];
  py = frame[1] + v * frame[3];
}

void MinimapOverlays::CameraFrame(const float frame[4], float targetX, float targetY, float out[4]) {
  const Minimap& m = Minimap::Global();
  float cx = 0.0f, cy = 0.0f, ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
  WorldPoint(frame, targetX, targetY, cx, cy);
  // The extents of the frame's world size along x and along y.
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
  m.WorldToMinimap(0.0f, 0.0f, u0, v0);
  m.WorldToMinimap(kCameraFrameWorld, kCameraFrameWorld, u1, v1);
  FramePoint(frame, u0, v0, ax, ay);
  FramePoint(frame, u1, v1, bx, by);
  const float side = std::max(std::abs(bx - ax), std::abs(by - ay));
  const float half = side * 0.5f;
  const float x0 = std::clamp(cx - half, frame[0], std::max(frame[0], frame[0] + frame[2] - side));
  const float y0 = std::clamp(cy - half, frame[1], std::max(frame[1], frame[1] + frame[3] - side));
  out[0] = x0;
  out[1] = y0;
  out[2] = x0 + side;
  out[3] = y0 + side;
}

void MinimapOverlays::IconRect(const float frame[4], float px, float py, float screenW, float screenH, float out[4]) {
  const float w = kIconWidth * screenW, h = kIconHeight * screenH;
  out[0] = std::clamp(px - w * 0.5f, frame[0], std::max(frame[0], frame[0] + frame[2] - w));
  out[1] = std::clamp(py - h * 0.5f, frame[1], std::max(frame[1], frame[1] + frame[3] - h));
  out[2] = w;
  out[3] = h;
}

float (*MinimapOverlays::markerAlpha)(int32_t kind, float x, float y) = nullptr;
int32_t (*MinimapOverlays::pathPoints)(float (*out)[2], int32_t max) = nullptr;

uint32_t MinimapOverlays::LastQuadCount() { return gQuads; }
uint32_t MinimapOverlays::LastPingCount() { return gPingCount; }
uint32_t MinimapOverlays::LastLegCount() { return gLegCount; }

void MinimapOverlays::Draw() {
  gQuads = gPingCount = gLegCount = 0;
  if (!MainHud::Current() || InGameInterface::IsHudUnavailable()) return;
  // What the pointer rests on decides the tooltip, once a frame.
  MainHud::Current()->UpdateHoverTooltip();
  // Over the console: the screens' quads queued so far go first, blended as
  // the screens draw them.
  const bool blend = Z_Rasterizer::EnableAlphaBlend(true);
  Z_Rasterizer::SetBlendModes(kBlendSourceAlpha, kBlendInverseSourceAlpha);
  UIManager::FlushQuadBatch(false);
  // The gear clock wipes over their buttons first, blended: a wipe shades
  // its button rather than hiding it.
  ClockWipeManager::Global().Draw();
  Z_Rasterizer::EnableAlphaBlend(blend);
  float frame[4], sw = 0.0f, sh = 0.0f;
  const Minimap& minimap = Minimap::Global();
  if (!minimap.HasMap() || !FrameInPixels(frame, sw, sh)) return;
  HudAlerts& alerts = HudAlerts::Global();
  const uint32_t now = HudAlerts::services.clock ? HudAlerts::services.clock() : 0;
  ScreenQuadBatch& batch = ScreenQuadBatch::Instance();

  // The picture, through the corners of the bounded part of the map.
  if (minimap.DisplayTexture()) {
    float c[4][2];
    for (int i = 0; i < 4; ++i) minimap.GetCorner(i, c[i][0], c[i][1]);
    const float uv[4][2] = {{c[2][0], c[2][1]}, {c[3][0], c[3][1]}, {c[0][0], c[0][1]}, {c[1][0], c[1][1]}};
    gPicture.texture = minimap.DisplayTexture();
    gPicture.SetRect(frame[0], frame[1], frame[2], frame[3], uv);
    gPicture.SetColor(Z_Color(0xFFFFFFFFu));
    QueueQuad(gPicture);
  }

  float rect[4], px = 0.0f, py = 0.0f;
  // Markers, every used one.
  for (int32_t i = 0; i < HudAlerts::kMarkers; ++i) {
    const HudAlerts::Marker& m = alerts.frameMarkers[i];
    if (m.kind == -1) continue;
    WorldPoint(frame, m.at.x, m.at.y, px, py);
    IconRect(frame, px, py, sw, sh, rect);
    gMarkers[i].SetRect(rect[0], rect[1], rect[2], rect[3]);
    const bool resource = m.kind == 2 || m.kind == 3;
    gMarkers[i].SetColor(MarkerColour(m.kind, resource && markerAlpha ? markerAlpha(m.kind, m.at.x, m.at.y) : 1.0f));
    QueueQuad(gMarkers[i]);
  }

  // Pings: damage groups (orange), attack alerts (red), then the two
  // signals (green and blue).
  struct Source {
    HudAlerts::Ping* ping;
    uint32_t rgb;
  } pings[kMaxPings];
  int32_t n = 0;
  for (HudAlerts::DamageGroup& g : alerts.damageGroups)
    if (g.count > 0 && n < kMaxPings) pings[n++] = {&g.ping, 0xFF8020u};
  for (HudAlerts::Ping& a : alerts.attackAlerts)
    if (a.active && n < kMaxPings) pings[n++] = {&a, 0xFF2020u};
  for (int32_t k = 0; k < 2; ++k)
    if (alerts.signals[k].active && n < kMaxPings) pings[n++] = {&alerts.signals[k], k == 0 ? 0x40FF40u : 0x4080FFu};
  for (int32_t i = 0; i < n; ++i) {
    HudAlerts::Ping& p = *pings[i].ping;
    if (!HudAlerts::Blink(p, now)) continue;
    WorldPoint(frame, p.at.x, p.at.y, px, py);
    IconRect(frame, px, py, sw, sh, rect);
    gPings[i].SetRect(rect[0], rect[1], rect[2], rect[3]);
    gPings[i].SetColor(Z_Color(uint32_t(HudAlerts::PingAlpha(p, now) * 255.0f) << 24 | pings[i].rgb));
    QueueQuad(gPings[i]);
    ++gPingCount;
  }

  // Flashes shrink from a large square to the icon as they fade in; every
  // used flash is drawn, a freed one before it or not.
  for (int32_t i = 0; i < HudAlerts::kFlashes; ++i) {
    const HudAlerts::Flash& f = alerts.flashes[i];
    if (f.kind == -1) continue;
    WorldPoint(frame, f.at.x, f.at.y, px, py);
    const float w = (kIconWidth - kFlashWidth) * f.alpha + kFlashWidth, h = (kIconHeight - kFlashHeight) * f.alpha + kFlashHeight;
    gFlashes[i].SetRect(px - w * sw * 0.5f, py - h * sh * 0.5f, w * sw, h * sh);
    gFlashes[i].SetColor(FlashColour(f.kind, f.alpha));
    QueueQuad(gFlashes[i]);
  }
  batch.DrawQueued();

  // The selection's legs, half seen through.
  float points[kMaxPathPoints][2];
  const int32_t count = pathPoints ? std::min(pathPoints(points, kMaxPathPoints), kMaxPathPoints) : 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
    WorldPoint(frame, points[i][0], points[i][1], ax, ay);
    WorldPoint(frame, points[i + 1][0], points[i + 1][1], bx, by);
    gPathLines[i].SetPoints(ax, ay, bx, by);
    gPathLines[i].SetColor(Z_Color(0x80FFFFFFu));
    batch.Queue(&gPathLines[i]);
    ++gLegCount;
  }

  // The camera's frame.
  const GameCamera& camera = GameCamera::Instance();
  CameraFrame(frame, camera.TargetX(), camera.TargetY(), rect);
  const float corners[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
  for (int i = 0; i < 4; ++i) {
    gCameraLines[i].SetPoints(corners[i][0], corners[i][1], corners[(i + 1) % 4][0], corners[(i + 1) % 4][1]);
    gCameraLines[i].SetColor(Z_Color(0xFFFFFFFFu));
    batch.Queue(&gCameraLines[i]);
  }
  alerts.ClearFrameMarkers();
  batch.DrawQueued();
}
