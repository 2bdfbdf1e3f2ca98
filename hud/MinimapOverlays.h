#pragma once
#include <cstdint>

// What the HUD draws over its minimap frame at the frame's interface step:
// the gear clock wipes, the minimap's picture, the markers, the blinking
// pings of alerts, damaged things and ally signals, the flashes shrinking
// onto their point, and the camera's frame. Batched screen quads and one
// small line list; the HUD's records are read, never changed, but for the
// pings' blink and the frame markers cleared at the end.
class MinimapOverlays {
 public:
  static constexpr int32_t kMaxPings = 64;
  // The camera frame's side in world units.
  static constexpr float kCameraFrameWorld = 26.0f;

  // Nothing while there is no HUD, or it is unavailable.
  static void Draw();
  // The alpha of a resource marker (kinds 2 and 3): lower where the player
  // has the finished building that takes the resource; the battle installs
  // it (none: 1).
  static float (*markerAlpha)(int32_t kind, float x, float y);
  // The legs shown on the minimap for the selection: the local player's
  // selected building and its rally points in turn, as world points (x, y),
  // at most max; the count (fewer than 2: none). The battle installs it.
  static constexpr int32_t kMaxPathPoints = 8;
  static int32_t (*pathPoints)(float (*out)[2], int32_t max);

  // The geometry the draw uses, in pixels (tests check it).
  // A frame point (u, v) of the minimap frame rectangle {x, y, w, h}.
  static void FramePoint(const float frame[4], float u, float v, float& px, float& py);
  // The camera frame {x0, y0, x1, y1} around the camera target, its side the
  // larger of the minimap extents of kCameraFrameWorld, kept inside the frame.
  static void CameraFrame(const float frame[4], float targetX, float targetY, float out[4]);
  // An icon's rectangle {x, y, w, h} centred on a point, kept inside the frame.
  static void IconRect(const float frame[4], float px, float py, float screenW, float screenH, float out[4]);
  // The number of quads the last draw queued (picture, markers, pings, flashes).
  static uint32_t LastQuadCount();
  static uint32_t LastPingCount();
  // The selection's legs drawn in the last frame (a unit's path or a building's rally points).
  static uint32_t LastLegCount();
};
