#pragma once
#include <cstdint>

#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/ObjectIntervalIndex.h"

class Unit;
struct Z_Vector;

// The units and buildings the world's indexes hold in a square about a
// point, gathered into the caller's array in the index's visiting order
// before anyone looks at them, so the caller may run further queries (even
// of the same index) while it walks its own copy.
class UnitAreaQuery {
 public:
  static constexpr uint32_t kMaxUnits = 1000;
  static constexpr uint32_t kMaxBuildings = 512;
  // Live units in the square of half side halfSide; answers the count.
  static uint32_t GatherUnits(const Z_Vector& centre, float halfSide, Unit** out, uint32_t max);
  // A test of one unit that only reads; key is what the caller orders by.
  using UnitTest = bool (*)(const Unit& unit, void* user, float& key);
  // The first `want` units, in GatherUnits' order with the same max, that
  // pass a test made of two parts whose AND is the answer, each with its key.
  // `cheap(unit, key)` sees every live unit of the square in no set order and
  // gives the key; `full` (null: always passes) sees only units `cheap`
  // passed, in the gather's order, until `want` have passed, and may change
  // the key. Both must only read and gather nothing themselves. A caller
  // that keeps the first few of many passing units is spared both the
  // ordering and the full test of the rest.
  // A cheap test may also offer `Refuses(unit)`: a test without calls that
  // answers true only for units the cheap test would turn down, asked first
  // so the walk turns most units down without a call.
  template <class Cheap>
  static uint32_t GatherFirstPassing(const Z_Vector& centre, float halfSide, Cheap& cheap, UnitTest full,
                                     void* fullUser, Unit** out, float* keys, uint32_t max, uint32_t want) {
    Walk<Cheap> walk{&cheap, max, 0};
    ClearRanked();
    WalkRanked(centre, halfSide, &Walk<Cheap>::Visit, &walk);
    if (walk.live <= max) return TakeInRankOrder(full, fullUser, out, keys, want);
    // More live units than the ordered gather takes: which ones it takes
    // follows from the order, so the order is made in full.
    const uint32_t n = GatherUnits(centre, halfSide, out, max);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && count < want; ++i) {
      float key = 0.0f;
      if (!cheap(*out[i], key) || (full && !full(*out[i], fullUser, key))) continue;
      keys[count] = key;
      out[count++] = out[i];
    }
    return count;
  }
  // Building handles in the square.
  static uint32_t GatherBuildings(const Z_Vector& centre, float halfSide, uint32_t* out, uint32_t max);

 private:
  template <class Cheap>
  struct Walk {
    Cheap* cheap;
    uint32_t max;
    uint32_t live;

    static void Visit(uint32_t value, ObjectIntervalIndex::Rank rank, void* user) {
      Walk& w = *static_cast<Walk*>(user);
      Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                    (object_handle::kUnit << object_handle::kKindShift));
      // Past max live units the ordered gather would have stopped: the
      // caller falls back to it, so nothing more needs keeping.
      if (!u || IsFreeSlot(u) || ++w.live > w.max) return;
      if constexpr (requires { w.cheap->Refuses(*u); }) {
        if (w.cheap->Refuses(*u)) return;
      }
      Consider(*w.cheap, u, rank);
    }
    // Out of line, so the walk's visit stays free of calls for the units the
    // refusal turns down.
    __attribute__((noinline)) static void Consider(Cheap& cheap, Unit* u, ObjectIntervalIndex::Rank rank) {
      float key = 0.0f;
      if (cheap(*u, key)) KeepRanked(rank, u, key);
    }
  };
  static void WalkRanked(const Z_Vector& centre, float halfSide, ObjectIntervalIndex::RankedVisit visit, void* user);
  // Unit::IsFree, for the callers' units (who see the whole class).
  template <class U>
  static bool IsFreeSlot(const U* u) {
    return u->IsFree();
  }
  static void ClearRanked();
  static void KeepRanked(ObjectIntervalIndex::Rank rank, Unit* unit, float key);
  static uint32_t TakeInRankOrder(UnitTest full, void* fullUser, Unit** out, float* keys, uint32_t want);
};
