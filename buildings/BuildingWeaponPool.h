#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class Building;
class BuildingWeapon;

// The 1000 building weapons of a battle: made once at start-up, handed to
// buildings from the head of the free list and given back to its tail. The
// hand-out order is game state, so clearing the battle sorts the free list by
// pool index and the saved-game loader takes weapons back by index.
class BuildingWeaponPool {
 public:
  static constexpr uint32_t kCount = 1000;

  // False without memory. A second call keeps the pool it has.
  static bool Create();
  static void Destroy();
  static bool IsCreated();
  // Every active weapon released, the free list sorted by pool index.
  static void ResetLevel();

  // The head of the free list bound to the record and the building, moved to
  // the active list; null when none is free or the record is absent.
  static BuildingWeapon* Take(int32_t weaponRecord, Building* building);
  // Nothing for a null weapon, one of another pool or one already free.
  static void Release(BuildingWeapon* weapon);
  // The active weapon with the index; null outside 0..999 or when free.
  static BuildingWeapon* FindActive(int32_t poolIndex);
  // The free weapon with the index, moved to the active list and left
  // unbound for the loader to fill; null outside 0..999 or when in use.
  static BuildingWeapon* TakeByIndex(int32_t poolIndex);
  // Saved games: the free list in the given order of pool indices; false
  // (nothing changed) unless they are the free set, each once.
  static bool OrderFreeList(const uint32_t* indices, uint32_t count);

  // The tick's step: every active weapon in active-list order.
  static void UpdateAll(uint32_t now);
  // The frame's display turn of every active weapon.
  static void FrameUpdate(uint32_t now);

  static uint32_t ActiveCount();
  static uint32_t FreeCount();
  static const Z_List<BuildingWeapon>& ActiveList();
  static const Z_List<BuildingWeapon>& FreeList();
};
