#pragma once
#include <cstdint>
#include <vector>

struct AttackFocusEntry;
class Building;
class SceneObject;
class Unit;
struct Z_Vector;

// The computer player's stateless questions about what stands near a point:
// the nearest target for an attack focus list, and the enemy and allied
// units and buildings within a radius or a cone. Every search walks the
// world's unit and building indexes in their visiting order, so that where
// two candidates stand equally near the first one met wins on every machine.
//
// Enemy and allied are the player records' relations (allied includes the
// player itself); distances are planar and compared squared; a player
// outside 0..9 finds and counts nothing.
class AIWorldQueries {
 public:
  // The first entry of the list that finds a target gives it: that entry's
  // nearest matching enemy unit or building, anywhere on the map. Null for an
  // empty list, when no entry finds one, or for a searching unit that is dead
  // or whose controller is neither normal (0) nor holding (7). With a
  // searching unit, a target must be one it may attack and can walk to.
  static SceneObject* FindFocusTarget(const AttackFocusEntry* entries, uint32_t count, int32_t player,
                                      const Z_Vector& position, const Unit* searcher);
  // The same within the radius (inclusive); null for a radius that is not
  // above 0.
  static SceneObject* FindFocusTargetInRadius(const AttackFocusEntry* entries, uint32_t count, int32_t player,
                                              const Z_Vector& position, float radius, const Unit* searcher);

  // Live, active enemy units out of limbo within the radius; with visibleOnly
  // a hiding unit counts only once revealed to the player.
  static int32_t CountEnemyUnitsInRadius(int32_t player, const Z_Vector& position, float radius, bool visibleOnly);
  static int32_t CountEnemyBuildingsInRadius(const Z_Vector& position, int32_t player, float radius);
  // The enemy units of the radius whose bearing from the position lies within
  // half the angle (degrees) of the direction; a unit at the position itself
  // counts, a zero direction counts nothing.
  static int32_t CountEnemyUnitsInCone(int32_t player, const Z_Vector& position, const Z_Vector& direction,
                                       float radius, float angleDegrees, bool visibleOnly);
  // Allied units: hiding ones always count.
  static int32_t CountAlliedUnitsInRadius(int32_t player, const Z_Vector& position, float radius);
  // The same units and buildings, in the index's order (the list emptied first).
  static void ListEnemyUnitsInRadius(int32_t player, const Z_Vector& position, float radius,
                                     std::vector<Unit*>& list, bool visibleOnly);
  static void ListAlliedUnitsInRadius(int32_t player, const Z_Vector& position, float radius,
                                      std::vector<Unit*>& list);
  static void ListEnemyBuildingsInRadius(int32_t player, const Z_Vector& position, float radius,
                                         std::vector<Building*>& list);
  static void ListAlliedBuildingsInRadius(int32_t player, const Z_Vector& position, float radius,
                                          std::vector<Building*>& list);
  // The nearest of those within the radius; the object search takes the
  // nearer of the two, the building when they stand equally near.
  static Unit* FindNearestEnemyUnit(int32_t player, const Z_Vector& position, float radius, bool visibleOnly);
  static Building* FindNearestEnemyBuilding(int32_t player, const Z_Vector& position, float radius);
  static SceneObject* FindNearestEnemyObject(int32_t player, const Z_Vector& position, float radius,
                                             bool visibleOnly);

  // The candidate rules, shared with the plain loops that check the searches.
  static bool IsCountableUnit(const Unit& unit);
  static bool IsCountableBuilding(const Building& building);
  static bool IsFocusUnitCandidate(const AttackFocusEntry& entry, int32_t player, const Unit& unit,
                                   const Unit* searcher);
  static bool IsFocusBuildingCandidate(const AttackFocusEntry& entry, int32_t player, const Building& building,
                                       const Unit* searcher);
  // Whether the searcher may search at all (null: yes).
  static bool CanSearch(const Unit* searcher);
  // Which indexes a focus type searches.
  static bool SearchesUnits(int32_t focusType);
  static bool SearchesBuildings(int32_t focusType);
};
