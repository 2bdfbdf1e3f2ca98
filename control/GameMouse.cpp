#include "control/GameMouse.h"

#include "foundation/Z_Vector.h"

int32_t GameMouse::mode = 0;
uint8_t GameMouse::placing = 0;
int32_t GameMouse::placementType = -1;
GameMouse::PlacementHooks GameMouse::placementHooks;

void GameMouse::BeginPlacement(int32_t type, int32_t siteObjectType, const Z_Quaternion& rotation) {
  if (placing) EndPlacement();
  placing = 1;
  placementType = type;
  if (placementHooks.showTerritoryCircles) placementHooks.showTerritoryCircles(true);
  if (siteObjectType != -1 && placementHooks.placeSiteGhosts)
    placementHooks.placeSiteGhosts(type, siteObjectType, rotation);
}

void GameMouse::EndPlacement() {
  if (!placing) return;
  placing = 0;
  placementType = -1;
  if (placementHooks.showTerritoryCircles) placementHooks.showTerritoryCircles(false);
  if (placementHooks.removeSiteGhosts) placementHooks.removeSiteGhosts();
}

bool GameMouse::TestPlacement(Z_Vector& at, float& angle, const Z_Vector& from) {
  if (!placing || !placementHooks.testPlacement) return false;
  return placementHooks.testPlacement(placementType, at, angle, from);
}

void GameMouse::PlacementCommanded(const Z_Vector& at, const Z_Quaternion& rotation) {
  if (!placing) return;
  const int32_t type = placementType;
  EndPlacement();
  if (placementHooks.constructionOrdered) placementHooks.constructionOrdered(type, at, rotation);
}

namespace {
Z_Vector g_groundPoint{0.0f, 0.0f, 0.0f, 1.0f};
bool g_hasGroundPoint = false;
}  // namespace

bool GameMouse::GroundPoint(Z_Vector& out) {
  if (g_hasGroundPoint) out = g_groundPoint;
  return g_hasGroundPoint;
}

void GameMouse::SetGroundPoint(const Z_Vector& at) {
  g_groundPoint = at;
  g_hasGroundPoint = true;
}

void GameMouse::ClearGroundPoint() { g_hasGroundPoint = false; }
