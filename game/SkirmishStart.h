#pragma once
#include <cstdint>
#include <vector>

class GameSetup;
class ObjectManager;
class World;
class Z_Random;

// What a skirmish or networked battle starts with, from the game setup: the
// players' start locations, their sides, relations and resources, and the start
// units around each start. Every draw comes from the synchronised generator the
// caller passes, so every peer resolves the same battle.
class SkirmishStart {
 public:
  // The starting food and ore of each player, and whether (and by how much) the
  // map's resource objects are scaled: by kind 0 and kind 1.
  struct Resources {
    float food = 0, ore = 0;
    bool scaleObjects = false;
    float factors[2] = {1.0f, 1.0f};
  };
  // The amounts by resource level (0 low, 1 medium, 2 high): the pairs of
  // victory condition 2, the pairs of every other condition and the scale
  // factors of the map's resource objects that come with them.
  struct Table {
    float conditionTwoFood[3], conditionTwoOre[3];
    float food[3], ore[3];
    float factorKind0[3], factorKind1[3];
  };
  // The amounts the battle uses. The game-parameter record's fields that hold
  // them are not named by the database layout yet, so this stands in for them.
  static Table table;

  // A start unit: until the unit manager creates units, the start keeps the
  // records of the units it would create.
  struct StartUnit {
    int32_t player, type;
    float x, y, z;
  };
  static std::vector<StartUnit> startUnits;

  // True while the setup's computer players and the human players that are not
  // observers fit the map's player limit.
  static bool PlayersFit(const GameSetup& setup, uint32_t limit);
  // Gives each used slot (kinds 1 and 3), in slot order, the next of the map's
  // start locations; then frees the map's start-location table.
  static void AssignStartLocations(const GameSetup& setup, World& world);
  // Computer slots become occupied; a random side becomes 1 or 2 with equal
  // chance (a float in [0, 100] below 50 gives 1).
  static void ResolveSlots(GameSetup& setup, Z_Random& random);
  // A player record for each used slot, with its side, team and start.
  static void CreatePlayers(const GameSetup& setup);
  // Two active players among 0..8 on the same team (not 0) are neutral and
  // allied with each other; any other two are neither.
  static void SetPlayerRelations(const GameSetup& setup);
  static Resources ChooseResources(uint32_t victoryCondition, uint32_t level);
  // Every resource object's amount times its kind's factor, rounded (+ 0.5, truncated).
  static void ScaleResourceObjects(ObjectManager& objects, const Resources& resources);
  // Observers are defeated at once; every other player gets the resources and
  // four start units (type 39 for side 1, 40 for side 2) and a side-2 player
  // one of type 50, each on a free spot near its start.
  static void GiveStartUnits(const GameSetup& setup, const Resources& resources, const World& world);
  // The first free spot on circles around (x, y): radius 0, then growing by
  // size, candidates size apart along each circle, up to maxRadius. A spot is
  // free where category 0's grid lets walkers pass and no start unit stands
  // within size. False when no circle has one.
  static bool FindFreePositionNear(const World& world, float x, float y, float size, float maxRadius,
                                   uint32_t flags, float& outX, float& outY);
  // Forgets the start units (at unload).
  static void Clear();

  static constexpr int32_t kSideOneUnit = 39, kSideTwoUnit = 40, kSideTwoExtraUnit = 50;
};
