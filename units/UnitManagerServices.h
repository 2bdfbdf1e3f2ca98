#pragma once
#include <cstdint>

class Unit;
class Z_String;
struct Z_Vector;

// What the unit manager asks of the layers above it: the players'
// population books, selection, the script names, buildings, the interface
// and the free-position search. The shell installs the answers at start-up;
// until then, and in tests, every call does nothing and every question
// answers the default noted beside it.
struct UnitManagerServices {
  // Player books: population used grows (or shrinks, never below 0) by an
  // amount; raw housing the same, the player keeping its effective cap at the
  // raw value clamped to the population limit.
  void (*addPopulation)(int32_t player, int32_t amount) = nullptr;
  void (*addHousing)(int32_t player, int32_t amount) = nullptr;
  int32_t (*populationUsed)(int32_t player) = nullptr;  // 0
  // Trained statistics: kind 0 a worker, 1 any other unit, 2 a hero (counted
  // besides its worker-or-unit count).
  void (*countTrained)(int32_t player, int32_t kind) = nullptr;
  // The owner's technique adjustment of a cost (0 food, 1 ore, 2 third).
  int32_t (*costAdjustment)(int32_t player, int32_t typeNumber, int32_t cost) = nullptr;  // 0
  // A unit was created, re-typed or given another owner: it receives the
  // techniques its players hold (flag passed on to each).
  void (*unitCreated)(Unit& unit, int32_t flag) = nullptr;
  // A unit is about to be re-typed or given another owner: its owner's
  // computer player lets go of it (nothing).
  void (*unitLeavingOwner)(Unit& unit) = nullptr;

  // Selection: whether the unit is selected for its owner (false); dropping
  // it without a command; selecting it again, queuing the select command.
  bool (*isSelected)(const Unit& unit) = nullptr;
  void (*deselect)(Unit& unit) = nullptr;
  void (*reselect)(Unit& unit) = nullptr;

  // A level-placed unit's script name.
  void (*registerScriptName)(const Z_String& name, uint32_t handle) = nullptr;
  // The building that holds a unit in limbo lets it go (the unit is destroyed).
  void (*dropFromBuilding)(Unit& unit) = nullptr;
  // The battle-gear manager learns of a unit gone to limbo, or changed owner.
  void (*gearUnitToLimbo)(Unit& unit) = nullptr;
  void (*gearUnitChanged)(Unit& unit) = nullptr;

  // Whether the battle is a campaign mission (false); the player this machine
  // plays (0); the interface disables the commands a lost hero gave.
  bool (*isCampaign)() = nullptr;
  int32_t (*localPlayer)() = nullptr;
  void (*disableHeroCommands)() = nullptr;

  // Lethal damage over a time (ms); without it the unit takes the damage itself.
  void (*takeLethalDamage)(Unit& unit, float amount, uint32_t milliseconds) = nullptr;

  // Whether the attacker may attack the target (true).
  bool (*mayAttack)(const Unit& attacker, const Unit& target) = nullptr;

  // A free spot for a unit of that footprint radius and pathing category
  // within maxDistance of the point (search flags as given); false when none
  // (the default: nothing is moved).
  bool (*findFreePosition)(const Z_Vector& point, float footprintRadius, int32_t pathingCategory, uint32_t flags,
                           float maxDistance, Z_Vector& out) = nullptr;

  // The model's root-motion distance over one cycle of an animation and the
  // cycle's duration; false when the model lacks the animation (the default).
  bool (*animationCycle)(const Unit& unit, int32_t animationId, float& distance, float& duration) = nullptr;

  static UnitManagerServices& Get();
  static void Reset();
};
