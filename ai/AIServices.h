#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Building;
class Regions;
class Unit;
struct Z_Vector;

// What the computer player asks of the game above it: the fog of war, the
// map objects that can carry a site, the world's size and ground, reachability,
// the setup and the clock. The shell installs the answers at start-up; until
// then, and in tests, each question answers the default noted beside it.
// Everything here is read in the simulation tick, identically on every machine.
struct AIServices {
  // One map object that can carry a site.
  struct Site {
    ObjectHandle object = object_handle::kNone;
    int32_t type = -1;
    bool occupied = false;  // a building stands on it
    float amount = 0.0f;    // what it still holds
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t resourceKind = -1;  // 0 ore, 1 food, -1 no resource
    float fullAmount = 0.0f;    // its type's full amount
  };
  // Answers whether to go on.
  using SiteVisit = bool (*)(const Site& site, void* user);
  // One map object a player owns, as the gear trigger reads it.
  struct PlayerObject {
    ObjectHandle object = object_handle::kNone;
    int32_t type = -1;
    bool triggerFlag = false;  // its type fires its gear once triggered
    bool triggered = false;
    uint32_t creationTime = 0;  // game time, ms
  };
  using PlayerObjectVisit = bool (*)(const PlayerObject& object, void* user);

  // The fog of war (true: no fog to hide anything).
  bool (*isPositionInLOS)(int32_t player, float x, float y) = nullptr;
  bool (*isCellVisible)(int32_t player, int32_t column, int32_t row) = nullptr;
  bool (*isUnitInLOS)(int32_t player, const Unit& unit) = nullptr;
  bool (*isBuildingInLOS)(int32_t player, const Building& building) = nullptr;
  // Whether the unit can walk to the point with its own pathing data
  // (the path finder's answer when not installed; true without one).
  bool (*isReachable)(const Unit& unit, const Z_Vector& to) = nullptr;
  // The object manager's site list in list order (nothing).
  void (*forEachSite)(SiteVisit visit, void* user) = nullptr;
  // The map's size in world units (0 x 0), its ground height (0) and the
  // pathing category of walkers (0).
  void (*mapSize)(float& width, float& height) = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  int32_t (*walkerPathingCategory)() = nullptr;
  // The setup: the game type 0..4 (0) and a slot's kind (0: unused).
  int32_t (*gameType)() = nullptr;
  int32_t (*slotKind)(int32_t slot) = nullptr;
  // Game time in milliseconds (0).
  uint32_t (*gameTime)() = nullptr;
  // With a time limit, the milliseconds left of it (false: no limit).
  bool (*timeLimitRemaining)(uint32_t& ms) = nullptr;
  // The shell's trace of what a computer player did (nothing).
  void (*trace)(const char* text) = nullptr;
  // The walkers' region set of the loaded map (none).
  const Regions* (*walkerRegions)() = nullptr;
  // What a resource object still holds; false when it is no live object (false).
  bool (*resourceAmount)(ObjectHandle object, float& amount) = nullptr;
  // The bonus kind 0..5 a place-of-power effect kind gives (-1: unknown).
  int32_t (*placeOfPowerBonusKind)(int32_t effectKind) = nullptr;
  // Whether a walker of the default pathing category gets from one point to
  // another (the path finder's answer; true without one).
  bool (*isPointReachable)(const Z_Vector& from, const Z_Vector& to) = nullptr;
  // A free spot for the unit near a point that it can walk to, within ten
  // times its radius (the placement search's answer).
  bool (*freeSpotNear)(const Unit& unit, const Z_Vector& centre, Z_Vector& out) = nullptr;
  // A passable point at or near the point, within 35 (the point itself
  // without a path finder); false when there is none.
  bool (*makePassable)(Z_Vector& point) = nullptr;
  // The player's map objects in the object manager's list order (nothing).
  void (*forEachPlayerObject)(int32_t player, PlayerObjectVisit visit, void* user) = nullptr;
  // Marks the object triggered and starts the gear its type names (false:
  // no live object; false without the hook).
  bool (*triggerObject)(ObjectHandle object) = nullptr;

  static AIServices& Get();
  static void Reset();

  // The questions with their defaults applied.
  static bool PositionInLOS(int32_t player, float x, float y);
  static bool CellVisible(int32_t player, int32_t column, int32_t row);
  static bool UnitInLOS(int32_t player, const Unit& unit);
  static bool BuildingInLOS(int32_t player, const Building& building);
  static bool Reachable(const Unit& unit, const Z_Vector& to);
  static void ForEachSite(SiteVisit visit, void* user);
  static void MapSize(float& width, float& height);
  static float TerrainHeight(float x, float y);
  static int32_t WalkerPathingCategory();
  static int32_t GameType();
  static int32_t SlotKind(int32_t slot);
  static uint32_t GameTime();
  static bool TimeLimitRemaining(uint32_t& ms);
  static bool Tracing() { return Get().trace != nullptr; }
  // Formats and hands a line to the trace, when one is installed.
  static void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static const Regions* WalkerRegions();
  static bool ResourceAmount(ObjectHandle object, float& amount);
  static int32_t PlaceOfPowerBonusKind(int32_t effectKind);
  static bool PointReachable(const Z_Vector& from, const Z_Vector& to);
  static bool FreeSpotNear(const Unit& unit, const Z_Vector& centre, Z_Vector& out);
  static bool MakePassable(Z_Vector& point);
  static void ForEachPlayerObject(int32_t player, PlayerObjectVisit visit, void* user);
  static bool TriggerObject(ObjectHandle object);
};
