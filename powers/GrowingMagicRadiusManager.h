#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class GrowingMagicRadius;
struct Z_Vector;

// The pool of the 100 growing magic radius bands, with their free list and
// their active list. Created by scripts and catapult impacts, updated once
// per simulation tick, each band released after its update at the end of its
// duration. Lockstep simulation code: the active list is walked in order.
class GrowingMagicRadiusManager {
 public:
  static constexpr int32_t kBandCount = 100;
  static constexpr int32_t kPlayerCount = 10;

  // Allocates the bands once (each reset and numbered) and puts them on the
  // free list. Again after a Shutdown; otherwise as Clear.
  static void Init();
  // Releases every active band, then sorts the free list by index so that a
  // saved game takes its bands back by index.
  static void Clear();
  static void Shutdown();
  static bool IsInitialised();

  // A band from the head of the free list, reset and set up with the given
  // values, its start time the game time now and every type bit set, at the
  // end of the active list. Null when the pool is used up, for a kind outside
  // 0..4, a player outside 0..9, and a centre or radius that is not finite.
  static GrowingMagicRadius* Create(int32_t kind, int32_t player, const Z_Vector& centre, float startInner,
                                    float startOuter, float endInner, float endOuter, uint32_t durationMs);
  // Resets the band and moves it from the active list to the free list.
  static void Release(GrowingMagicRadius* band);
  // One simulation tick: every active band updated in order, and each whose
  // time is up released after its update.
  static void Update(uint32_t now);
  // Moves the free band with that index to the active list (saved games).
  // Null outside 0..99 and for a band in use.
  static GrowingMagicRadius* TakeBandAtIndex(int32_t index);
  // Saved games' continuity: the free bands put in this order (false,
  // nothing changed, when the indices are not the free set).
  static bool OrderFree(const uint32_t* order, uint32_t count);

  // Null outside 0..99 or before Init.
  static GrowingMagicRadius* GetBand(int32_t index);
  static bool IsActive(int32_t index);
  static uint32_t ActiveCount();
  static const Z_List<GrowingMagicRadius>& ActiveList();
  static const Z_List<GrowingMagicRadius>& FreeList();
  // The lockstep state of the active bands, in list order: index, kind,
  // player, the current radii and the affected counts.
  static uint64_t StateHash();
};
