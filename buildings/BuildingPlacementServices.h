#pragma once
#include <cstdint>

#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Vector.h"

class Building;
class Unit;
class Z_BitGrid;
struct Z_Rect;

// What the placement test asks of the world above the buildings: the
// terrain's size and cells, the building category's passability, water,
// corruption, the pathing regions, the map objects, the fog of war and the
// remembered building looks. The shell installs the answers at start-up; an
// empty entry answers as a battle without that part would (no terrain: every
// pose refused; no grid, water, corruption, region map or objects: that step
// skipped; no fog: everything seen; no remembered looks: none).
//
// Lockstep: everything but the entries marked "local view" comes from the
// simulation.
struct BuildingPlacementServices {
  // The map's extent and the inverse of its cell size; false without a terrain.
  bool (*terrain)(float& width, float& height, float& inverseCellSize) = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  // The passability of the building pathing category, one bit per terrain cell.
  const Z_BitGrid* (*passability)() = nullptr;
  float (*waterDepth)(float x, float y) = nullptr;
  // Whether the terrain cell is corrupted.
  bool (*cellCorrupted)(uint32_t column, uint32_t row) = nullptr;
  // The region under a point: false while no region map exists; otherwise
  // its number (0xFFFF none) and its blocked field.
  bool (*regionAt)(float x, float y, uint16_t& region, uint8_t& blocked) = nullptr;

  // A map object as the test sees it, by the value an object index holds.
  struct ObjectView {
    int32_t type = -1;
    bool alive = false;
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    // The type lets buildings stand over it.
    bool transparent = false;
    // Point 0 of the model's attachment set 6, moved by the object's pose.
    bool hasFootprint = false;
    Z_OrientedBox footprint;
    float exclusionRadius = 0.0f;
    // What a site still holds, and the building standing on it (null none).
    float amount = 0.0f;
    const Building* occupant = nullptr;
  };
  bool (*object)(uint32_t value, ObjectView& out) = nullptr;
  // The largest exclusion radius of the level's objects.
  float (*largestExclusionRadius)() = nullptr;

  // Line of sight (null: seen).
  bool (*unitInSight)(int32_t player, const Unit& unit) = nullptr;
  bool (*buildingInSight)(int32_t player, const Building& building) = nullptr;

  // ---- local view (only the interface's test reads these) ----
  // The building's visual exists and the local player has seen it (null:
  // the building manager's seen marks).
  bool (*buildingRemembered)(const Building& building) = nullptr;
  // Every remembered building look (the visuals, which outlive destroyed
  // buildings) whose footprint meets the rectangle; the visit answers
  // whether to go on.
  struct VisualView {
    int32_t owner = -1;
    Z_OrientedBox footprint;
  };
  using VisualVisit = bool (*)(const VisualView& visual, void* user);
  void (*forEachBuildingVisual)(const Z_Rect& rect, VisualVisit visit, void* user) = nullptr;

  // Every pose a search puts to the test, in order, the computer player's
  // ring search included (the game's trace, tests and benches read the
  // sequence); null: nobody listens.
  void (*candidateTried)(const Z_Vector& position, float angle) = nullptr;

  static BuildingPlacementServices& Installed();
  static void Clear();
};
