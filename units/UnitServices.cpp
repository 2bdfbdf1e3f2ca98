/*
 * Holds the single table of function pointers through which units reach the layers above them, and
 * answers each question from it. Each wrapper tests its pointer on every call, so a hook may be
 * installed or removed at any time, and callers need no null checks of their own as long as they
 * use the wrappers and not the raw pointers from Get.
 */
#include "units/UnitServices.h"

namespace {
UnitServices g_services;
}

UnitServices& UnitServices::Get() { return g_services; }
// Overwrites the table in place, so references obtained from Get stay valid and see the cleared
// hooks.
void UnitServices::Reset() { g_services = UnitServices{}; }

uint32_t UnitServices::Now() { return g_services.gameTime ? g_services.gameTime() : 0; }
float UnitServices::MapWidth() { return g_services.mapWidth ? g_services.mapWidth() : 1024.0f; }
float UnitServices::MapHeight() { return g_services.mapHeight ? g_services.mapHeight() : 1024.0f; }
float UnitServices::TerrainHeight(float x, float y) {
  return g_services.terrainHeight ? g_services.terrainHeight(x, y) : 0.0f;
}
int32_t UnitServices::RegionAt(float x, float y) { return g_services.regionAt ? g_services.regionAt(x, y) : 0xFFFF; }
float UnitServices::TechniqueProduct(int32_t kind, const Unit& unit) {
  return g_services.techniqueProduct ? g_services.techniqueProduct(kind, unit) : 1.0f;
}
// Integer sums are converted before anything adds them.
float UnitServices::TechniqueSum(int32_t kind, const Unit& unit) {
  return g_services.techniqueSum ? static_cast<float>(g_services.techniqueSum(kind, unit)) : 0.0f;
}
float UnitServices::DifficultyHealthFactor(int32_t owner) {
  return g_services.difficultyHealthFactor ? g_services.difficultyHealthFactor(owner) : 1.0f;
}
float UnitServices::SlotHealthFactor(int32_t owner) {
  return g_services.slotHealthFactor ? g_services.slotHealthFactor(owner) : 1.0f;
}
// With no hook installed the request is dropped, not kept for later.
void UnitServices::InvalidateLineOfSight(int32_t owner) {
  if (g_services.invalidateLineOfSight) g_services.invalidateLineOfSight(owner);
}
bool UnitServices::Allied(int32_t a, int32_t b) { return g_services.allied ? g_services.allied(a, b) : a == b; }
int32_t UnitServices::PlayerKind(int32_t player) { return g_services.playerKind ? g_services.playerKind(player) : 0; }
// By default each player is a team of its own, in line with Allied's default, where a player is
// allied only with itself.
int32_t UnitServices::PlayerTeam(int32_t player) {
  return g_services.playerTeam ? g_services.playerTeam(player) : player;
}
bool UnitServices::GearEnabled(int32_t owner, int32_t gear) {
  return g_services.gearEnabled ? g_services.gearEnabled(owner, gear) : true;
}
int32_t UnitServices::GameMode() { return g_services.gameMode ? g_services.gameMode() : 0; }
float UnitServices::VertexSpacing() { return g_services.vertexSpacing ? g_services.vertexSpacing() : 0.0f; }
