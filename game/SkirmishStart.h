#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"

class Building;
class GameSetup;
struct PlayerCreation;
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

  // True while the setup's computer players and the human players that are not
  // observers fit the map's player limit.
  static bool PlayersFit(const GameSetup& setup, uint32_t limit);
  // The session's modes as the player rules read them: network mode 1 for a
  // networked battle (game type 3 and above), game mode 2 while a replay plays
  // back, 0 for a mission (game types 0 and 1) and 3 for any other battle.
  static uint32_t NetworkMode(uint32_t gameType);
  static uint32_t GameMode(uint32_t gameType, bool replay);
  // What CreatePlayers reads: the setup's slots and options and the level's
  // player list.
  static void FillPlayerCreation(const GameSetup& setup, const World& world, uint32_t gameType, bool replay,
                                 PlayerCreation& out);
  // The map's start locations: its markers of kind 1, in list order, each
  // marker's four shape words read as the position's floats.
  static std::vector<Z_Vector> StartLocationsOf(const World& world);
  // Draws the start positions of the players from the synchronised general
  // generator (team mates side by side under the allies-nearby option). False
  // when more slots take part than the map has locations.
  static bool AssignStartLocations(const GameSetup& setup, const World& world, uint32_t gameType, bool replay);
  // Computer slots become occupied; a random side becomes 1 or 2 with equal
  // chance (a float in [0, 100] below 50 gives 1); each occupied slot's player
  // takes the slot's side and the starting food and ore.
  static void ResolveSlots(GameSetup& setup, Z_Random& random);
  // Two active players among 0..8 on the same team (not 0) are neutral and
  // allied with each other; any other two are neither.
  static void SetPlayerRelations(const GameSetup& setup);
  static Resources ChooseResources(uint32_t victoryCondition, uint32_t level);
  // Every taking-part player's start building (type 13 for side 1, 12 for
  // side 2), complete, facing the middle of the map, at the pose
  // FindStartBuildingPose gives (the start position when it finds none), its
  // housing given to the player; a type the database lacks is not placed.
  // Answers how many stand.
  static int32_t PlaceStartBuildings(const GameSetup& setup);
  // The player's validator searches around spot (in/out) for a pose of the
  // type facing the point: circles out to 2.0 (step 0.4), then out to 50.0
  // (step 0.5), each refined by 0.05, stopping at the first ground that only
  // lacks corruption; failing both, that near miss (or a territory one) is
  // taken. False, with spot and angle untouched, when nothing was found.
  static bool FindStartBuildingPose(int32_t player, int32_t type, const Z_Vector& faceToward, Z_Vector& spot,
                                    float& angle);
  // A start building whose type requires corruption gets one building of
  // type 1 (the corruption-spreading type, named by number: no record field
  // names it) around it, complete, its corruption registered at full: the
  // player's validator searches the annulus from the two footprints' half
  // diagonals summed out to 16 less half the start building's (step 0.25),
  // its circles starting toward the face-toward point. Null when the type
  // asks for none or nothing fits.
  static Building* PlaceCorruptionBuildingNear(const Building& start, const Z_Vector& faceToward);
  // Every resource object's amount times its kind's factor, rounded (+ 0.5, truncated).
  static void ScaleResourceObjects(ObjectManager& objects, const Resources& resources);
  // Observers are defeated at once; every other player gets the resources and
  // four start units (type 39 for side 1, 40 for side 2) and a side-2 player
  // one of type 50, each created through the unit manager on the free spot
  // nearest its start position (within 35); a unit without a spot is not
  // created. Answers how many were created.
  static int32_t GiveStartUnits(const GameSetup& setup, const Resources& resources, const World& world);

  static constexpr int32_t kSideOneUnit = 39, kSideTwoUnit = 40, kSideTwoExtraUnit = 50;
  static constexpr int32_t kSideOneStartBuilding = 13, kSideTwoStartBuilding = 12;
  static constexpr int32_t kCorruptionBuilding = 1;
  static constexpr float kCorruptionBuildingReach = 16.0f, kCorruptionBuildingStep = 0.25f;
};
