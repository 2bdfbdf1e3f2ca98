#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class Building;
class PlaceOfPower;
class Unit;
struct Z_Vector;

// What the places of power ask of the layers above the buildings: the game
// flow's switches, the interface's notices and alerts, narrations, the local
// selection, the carriers' looks and the catapults. The shell installs the
// answers; until then, and in tests, each call does nothing and each question
// answers the default noted beside it.
struct PlaceOfPowerServices {
  uint32_t (*now)() = nullptr;                 // 0
  int32_t (*gameType)() = nullptr;             // 0
  bool (*gameOver)() = nullptr;                // false
  bool (*networkedOrReplay)() = nullptr;       // false
  bool (*noticesOff)() = nullptr;              // false
  void (*playNarration)(int32_t narration) = nullptr;
  void (*alert)(const Z_Vector& at) = nullptr;
  // The local player's selection drops the carrier through the game
  // commands (7 for an object, 5 for a building).
  void (*deselectCarrier)(ObjectHandle carrier) = nullptr;
  // The carrier's model takes the owner's colour; -1 switches it off.
  void (*tintCarrier)(ObjectHandle carrier, int32_t owner) = nullptr;
  // Every attached thing of a carrier object takes the owner.
  void (*setAttachedOwner)(ObjectHandle object, int32_t owner) = nullptr;
  // Catapults: whether a building's catapult is locked (false: no catapult
  // counts as unlocked), its readiness reset, the notice and panel.
  bool (*catapultLocked)(const Building& building) = nullptr;
  void (*resetCatapult)(Building& building) = nullptr;
  void (*clearCatapultNotice)() = nullptr;
  void (*refreshCatapultPanel)() = nullptr;
  // Every owner change, after its effects (the game's trace lists them).
  void (*ownerChanged)(const PlaceOfPower& place, int32_t oldOwner, int32_t newOwner) = nullptr;

  static PlaceOfPowerServices& Get();
  static void Reset();
};

// The places of power of the battle: a pool of 100 records with free and
// active lists, their capture, payment and owner changes each tick, and the
// effect queries that units, buildings, players and techniques ask.
//
// Lockstep: Update runs in the tick on every machine; the active places are
// walked in list order; the capture's pick draws from the places' own
// synchronised generator, and only when more than one player is present.
class PlaceOfPowerManager {
 public:
  static constexpr uint32_t kPoolSize = 100;
  static constexpr int32_t kPlayerCount = 10;
  static constexpr int32_t kNature = 9;
  static constexpr int32_t kCatapultBuildingType = 40;

  // Effect kinds.
  enum Kind : int32_t {
    kPowerGain = 2, kMissileDamage = 3, kMissileRange = 4, kMeleeDamage = 5, kArmour = 6, kRegeneration = 7,
    kMaxHealth = 8, kResearchCost = 13, kSight = 14, kAllDamage = 15, kSpeed = 16, kDamageToListedTypes = 17,
    kDamageBonus = 18, kExperience = 19, kOreCost = 20, kFoodCost = 21, kPowerCost = 22, kDamageToBuildings = 23,
    kDamageBonusToListedTypes = 24
  };
  // Products start at 1.0; sums (of amounts, of factors for kind 7) at 0.
  static bool IsProductKind(int32_t kind);
  static bool IsSumKind(int32_t kind);

  static bool Init();
  static void Shutdown();
  // Every active record cleared and returned; the free list in index order.
  static void Reset();
  static bool IsInitialised();

  // None when the pool is empty or the type has no present record.
  static PlaceOfPower* CreateAtObject(int32_t type, ObjectHandle object);
  static PlaceOfPower* CreateAtBuilding(int32_t type, ObjectHandle building);
  static void RemoveAtObject(ObjectHandle object);
  static void RemoveAtBuilding(ObjectHandle building);
  // Saved-game loading: the free record of that index, none when the index
  // is outside 0..99 or the record is in use.
  static PlaceOfPower* TakeByIndex(int32_t index);
  // A saved game's place taken by its index: its type and what the type
  // gives (radius, effect kind, reach) set again; false without a record.
  static bool SetTypeAfterLoad(PlaceOfPower& place, int32_t type);
  // Saved games' continuity: the free places in list order, and that order
  // put back (false, nothing changed, when the indices are not the free set).
  static uint32_t FreeOrder(uint32_t* out, uint32_t capacity);
  static bool OrderFree(const uint32_t* order, uint32_t count);

  static void Update(uint32_t now);
  static void RefreshColours();

  // The active places in list order.
  static PlaceOfPower* First();
  static PlaceOfPower* Next(const PlaceOfPower* place);
  static uint32_t ActiveCount();
  static PlaceOfPower* Slot(int32_t index);
  static PlaceOfPower* FindAtObject(ObjectHandle object);
  static PlaceOfPower* FindAtBuilding(ObjectHandle building);
  static bool PlayerOwnsAny(int32_t player);

  // The combined effect for the player, asked with nothing (only global
  // places count), a unit, or a unit type. An unknown kind answers 1.0.
  static float QueryEffect(int32_t kind, int32_t player);
  static float QueryEffect(int32_t kind, int32_t player, const Unit& unit);
  static float QueryEffect(int32_t kind, int32_t player, int32_t unitType);

  // The capture test of one place (part of Update; tests call it alone).
  static void Capture(PlaceOfPower& place);
  static void Pay(PlaceOfPower& place, uint32_t now);
  static void GatherAffected(PlaceOfPower& place);
};
