#pragma once
#include <cstdint>

class Unit;

// What a unit asks of the layers above it (world, players, techniques, game
// clock). The shell installs the real answers at start-up; until then, and in
// tests, the defaults below hold: an empty 1024 x 1024 flat map, game time 0,
// no researched techniques (products 1.0, sums 0) and no difficulty factor.
struct UnitServices {
  uint32_t (*gameTime)() = nullptr;
  float (*mapWidth)() = nullptr;
  float (*mapHeight)() = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  int32_t (*regionAt)(float x, float y) = nullptr;
  // Combined technique modifiers of a kind for the unit's owner and the unit.
  float (*techniqueProduct)(int32_t kind, const Unit& unit) = nullptr;
  int32_t (*techniqueSum)(int32_t kind, const Unit& unit) = nullptr;
  // Maximum-health factors of the owner: difficulty (only where it applies) and setup slot.
  float (*difficultyHealthFactor)(int32_t owner) = nullptr;
  float (*slotHealthFactor)(int32_t owner) = nullptr;
  // The owner's line of sight must be recomputed.
  void (*invalidateLineOfSight)(int32_t owner) = nullptr;
  // Whether two player slots are allied; the owner's player-record kind; a player's team.
  bool (*allied)(int32_t a, int32_t b) = nullptr;
  int32_t (*playerKind)(int32_t player) = nullptr;
  int32_t (*playerTeam)(int32_t player) = nullptr;
  // Whether the owner's player record enables a battle-gear id.
  bool (*gearEnabled)(int32_t owner, int32_t gear) = nullptr;
  int32_t (*gameMode)() = nullptr;
  // The distance between two terrain vertices (the sight grid's spacing).
  float (*vertexSpacing)() = nullptr;

  static UnitServices& Get();
  static void Reset();

  // The answers, with the defaults when nothing is installed.
  static uint32_t Now();
  static float MapWidth();
  static float MapHeight();
  static float TerrainHeight(float x, float y);
  static int32_t RegionAt(float x, float y);
  static float TechniqueProduct(int32_t kind, const Unit& unit);
  static float TechniqueSum(int32_t kind, const Unit& unit);
  static float DifficultyHealthFactor(int32_t owner);
  static float SlotHealthFactor(int32_t owner);
  static void InvalidateLineOfSight(int32_t owner);
  static bool Allied(int32_t a, int32_t b);
  static int32_t PlayerKind(int32_t player);
  static int32_t PlayerTeam(int32_t player);
  static bool GearEnabled(int32_t owner, int32_t gear);
  static int32_t GameMode();
  // 0 without a terrain: sight discs then cover only their own vertex.
  static float VertexSpacing();
};
