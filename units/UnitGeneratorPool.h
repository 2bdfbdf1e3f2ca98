#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class UnitGenerator;
class Z_ByteReader;
class Z_ByteWriter;

// The 32 unit generators of a battle, with a list of free records and a list
// of active ones (in the order they were taken). A generator is named by its
// index (0..31). Mission scripts reach the records through the operations
// below; an index outside 0..31 or naming a free record does nothing.
class UnitGeneratorPool {
 public:
  static constexpr int32_t kCount = 32;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Battle load (and before a saved game's generators are read): every
  // record reset and free.
  static void Init();
  // Battle unload: every active record reset, both lists empty.
  static void Clear();
  static bool IsInitialised();
  static void Update(uint32_t now);

  // The head of the free list moved to the end of the active list; its
  // index, or -1 when none is free.
  static int32_t Take();
  // That free record moved to the end of the active list; -1 when it is not
  // free (a saved game's generators come back at their own indices).
  static int32_t TakeIndex(int32_t index);
  // A new stopped generator without a mode; kNone when all 32 are in use.
  static uint32_t Create(const Z_Vector& waypoint, uint32_t owner, uint32_t unitType, uint32_t extraValue,
                         float seconds, uint32_t refillThreshold, uint32_t maxUnits);
  static void Delete(int32_t index);
  static void DeleteAll();

  // The record of an active generator; null for a free one or a bad index.
  static UnitGenerator* Get(int32_t index);
  static uint32_t ActiveCount();
  // The active generators' indices in list order; answers how many.
  static uint32_t ActiveIndices(int32_t* out, uint32_t capacity);
  // The free records' indices in list order; answers how many.
  static uint32_t FreeIndices(int32_t* out, uint32_t capacity);
  // Puts the free list in the given order; false (nothing changed) when the
  // given indices are not exactly the free records.
  static bool OrderFreeList(const uint32_t* order, uint32_t count);
  // Every active generator's state in list order, for the state digest.
  static uint64_t StateHash();

  // ---- script operations ----
  static void Start(int32_t index);
  static void Stop(int32_t index);
  static void SetModeMoveWaypoint(int32_t index, const Z_Vector& waypoint, uint8_t flagB, uint8_t flagA, bool append);
  static void SetModeAttackPlayerUnit(int32_t index, int32_t player, uint8_t flagB, uint8_t flagA);
  static void SetModeAttackPlayerBuilding(int32_t index, int32_t player, uint8_t flagB, uint8_t flagA);
  static void SetModeAttackPlayer(int32_t index, int32_t player, uint8_t flagB, uint8_t flagA);
  static void SetModeDefendWaypoint(int32_t index, const Z_Vector& waypoint, float radius, uint8_t flagB,
                                    uint8_t flagA);
  static void ClearMode(int32_t index);

  // ---- saved form (save/UnitGeneratorPool_IO.cpp) ----
  // The active generators in list order, then nothing more (the block's
  // marker is the caller's).
  static void Save(Z_ByteWriter& out);
  // The records into scratch, checking what the bytes can tell: at most 32,
  // counts within the bytes left, unit types 0..84 with a record, owners
  // 0..9, modes -1..4, targets -1..9, finite placements and points.
  static bool Parse(Z_ByteReader& in);
  // The scratch into the pool: every generator freed, then each record takes
  // the index the continuity record stored for it, else the free list's head.
  static bool Restore();
  static void DiscardParsed();
};
