#pragma once
#include <cstdint>

class HudAlerts;
struct Z_Vector;

// The minimap's and the HUD alerts' reads of the battle (the map, the fog of
// war, the buildings and units the local player may see, the clock, the
// camera, sounds, narrations and texts), and the battle's alerts handed to
// them: hits on the local player's units, finished production.
class MinimapHooks {
 public:
  // The flash kinds of the notices at a place.
  static constexpr int32_t kFinishedFlash = 7, kProductionFlash = 8, kPlaceOfPowerFlash = 9;
  static void Install();
  // A minimap flash at a world position.
  static void FlashAt(int32_t kind, const Z_Vector& at);
  // The frame markers the battle shows itself: places of power (kind 4),
  // then resource objects of kinds 0 and 1 (3 and 2), where the fog does not
  // hide them.
  static void FindMarkers(HudAlerts& alerts);
};
