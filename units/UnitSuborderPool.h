#pragma once
#include <cstdint>

class UnitSuborder;
template <class T>
class Z_List;

// The 10000 suborder records of the whole run (see UnitOrderPool). The push
// operations of the suborder types come with the types themselves.
class UnitSuborderPool {
 public:
  static constexpr uint32_t kRecords = 10000;

  static bool Create();
  static void Destroy();
  static bool IsCreated();
  // A reset record in the used list; null when every record is in use.
  static UnitSuborder* Take();
  // The free record with that index, not reset (saved-game loading).
  static UnitSuborder* TakeByIndex(uint32_t poolIndex);
  static void Release(UnitSuborder* record);
  // Level start and unload, before any unit exists.
  static void Reset();
  static uint32_t UsedCount();
  static uint32_t FreeCount();
  static UnitSuborder* Record(uint32_t poolIndex);
  static const Z_List<UnitSuborder>& FreeList();
};
