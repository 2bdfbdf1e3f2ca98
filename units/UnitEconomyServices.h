#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Unit;

// What the workers' orders (gathering, carrying, picking up loads, raising a
// warpost) ask of the buildings, world objects and players above the units.
// Handles are object handles (0xFFFFFFFF none). The shell installs the real
// answers; until then, and in tests, every lookup finds nothing, every search
// comes back empty and every payment is refused.
struct UnitEconomyServices {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  enum Stock : int32_t { kFood = 0, kOre = 1, kPower = 2 };
  // Which drop-offs a search accepts: the stores (the general drop-off flag,
  // complete buildings only), the harvest drop-offs, the supplies drop-offs.
  enum DropOff : int32_t { kStore = 0, kHarvestDropOff = 1, kSuppliesDropOff = 2 };

  // A building as the orders read it.
  struct Site {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t state = 1;  // 0 under construction, 1 complete
    uint32_t linkedObject = kNone;  // a farm's field, a mine's deposit
    bool farmOrMine = false;  // the type's farm or mine value is set
    uint32_t insideCount = 0;
    uint32_t insideMax = 0;
  };
  // A world object as the orders read it.
  struct Resource {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t type = -1;
    float amount = 0.0f;
    float gatherRate = 0.0f;
    float gatherCapacity = 0.0f;
    uint32_t mine = kNone;  // the building standing on a deposit
    bool inactive = false;  // its handle's inactive bit
    bool destroyed = false;
  };

  // ---- buildings ----
  // False when the handle names no building or a dead or removed one.
  bool (*building)(uint32_t handle, Site& out) = nullptr;
  // Every work slot is taken, and none by the unit.
  bool (*workSlotsTakenByOthers)(uint32_t building, const Unit& unit) = nullptr;
  // The unit goes inside (limbo, reason 2); the building fills its load and lets it out.
  void (*addWorkerInside)(uint32_t building, Unit& unit) = nullptr;
  // A building of the type standing at a ground position.
  bool (*buildingOfTypeAt)(int32_t type, float x, float y) = nullptr;

  // ---- world objects ----
  // False when the handle names no object (a destroyed one is still found).
  bool (*object)(uint32_t handle, Resource& out) = nullptr;
  // The load is taken: its picked-up flag set and the object deleted.
  void (*pickUpLoad)(uint32_t object) = nullptr;
  void (*setResource)(uint32_t object, float amount) = nullptr;
  void (*takeResource)(uint32_t object, float amount) = nullptr;
  // An object holding a resource was created during the previous tick.
  bool (*newResourceObjects)() = nullptr;
  // The owner's fog of war shows the object (true).
  bool (*playerSeesObject)(int32_t player, uint32_t object) = nullptr;
  // Same owner, a worker, a cargo object (false).
  bool (*unitCanWorkAt)(const Unit& unit, uint32_t object) = nullptr;

  // ---- searches (no distance limit) ----
  // The nearest food sack (food) or ore pile of the unit's side.
  uint32_t (*nearestLoad)(const Unit& unit, bool food) = nullptr;
  // The nearest allied drop-off of the kind.
  uint32_t (*nearestDropOff)(const Unit& unit, int32_t kind) = nullptr;
  // The nearest object holding ore.
  uint32_t (*nearestSupplyObject)(const Unit& unit) = nullptr;

  // ---- players ----
  bool (*stock)(int32_t player, int32_t kind, uint32_t& amount, uint32_t& capacity) = nullptr;
  void (*add)(int32_t player, int32_t kind, uint32_t amount, bool countAsGathered) = nullptr;
  void (*spend)(int32_t player, int32_t kind, uint32_t amount) = nullptr;
  // A computer player's difficulty; -1 for a human or no player.
  int32_t (*computerDifficulty)(int32_t player) = nullptr;
  // Building costs are tested and paid (true).
  bool (*costsOn)() = nullptr;
  int32_t (*localPlayer)() = nullptr;
  void (*playNarration)(int32_t narration) = nullptr;

  // ---- the warpost ----
  // Building type 1's costs and its site: the scaled half extents of its
  // model's collision box.
  bool (*warpostCosts)(uint32_t& food, uint32_t& ore, uint32_t& power) = nullptr;
  bool (*warpostHalfExtents)(float& x, float& y, float& z) = nullptr;
  // The owner's placement validator accepts the warpost there (true).
  bool (*warpostPlacementValid)(int32_t owner, const Z_Vector& at, float heading, float halfXY,
                                float halfZ) = nullptr;

  // ---- the unit's model ----
  // Shows (or hides) the sub-models whose flags hold every bit of flags.
  void (*showSubModels)(Unit& unit, uint32_t flags, bool show) = nullptr;

  static UnitEconomyServices& Get();
  static void Reset();

  static bool Building(uint32_t handle, Site& out);
  static bool Object(uint32_t handle, Resource& out);
  // A found object that is neither destroyed nor missing.
  static bool LiveObject(uint32_t handle, Resource& out);
  static bool Stock(int32_t player, int32_t kind, uint32_t& amount, uint32_t& capacity);
  static int32_t ComputerDifficulty(int32_t player);
  static bool CostsOn();
};
