#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "scene/ObjectHandle.h"

class GlobalSpell;
struct GlobalSpellTypeRecord;
struct Z_Vector;

// The fate powers: which spell types each player may cast, the test of a
// cast and of its target point, and the 64 spell records that run the cast
// spells every tick (and their rocks every frame) until they end.
//
// Lockstep simulation: casts arrive as game commands run in the same turn on
// every machine, the running list is walked in order and every draw comes
// from the synchronised general generator. Sounds, effects, portraits and the
// rocks' frame motion are presentation and feed nothing back.
class GlobalSpellManager {
 public:
  static constexpr int32_t kSpellCount = 64;
  static constexpr int32_t kTypeCount = 10;
  static constexpr int32_t kPlayerCount = 10;
  static constexpr int32_t kScatterCount = 64;
  static constexpr int32_t kRockCount = 64;
  // The first 16 scattered objects and rocks lie in the inner ring.
  static constexpr int32_t kLastInner = 16;
  // The fixed things the types name.
  static constexpr int32_t kSummonType0 = 31, kSummonType1 = 78;
  static constexpr int32_t kHeroTypeA = 11, kHeroTypeB = 72;
  static constexpr int32_t kRockEffect = 343;
  static constexpr int32_t kRockSound = 391, kRiseSound = 405, kDecaySound = 406;
  static constexpr int32_t kDecayGear = 51;

  // The 64 records, reset, on the free list in index order; every player
  // allowed nothing, castable everything, free to cast; spells enabled.
  static void Init();
  // Every running spell reset and freed (the free list in index order again,
  // so a saved game takes its records back by index); every type allowed and
  // castable for every player, all free to cast; spells enabled.
  static void Reset();
  static void Shutdown();
  static bool IsInitialised();

  // ---- the script's switches ----
  static void SetEnabled(bool on);
  static bool IsEnabled();
  static void SetTypeAllowed(int32_t type, int32_t player, bool allowed);
  static bool IsTypeAllowed(int32_t type, int32_t player);
  static bool IsTypeCastable(int32_t type, int32_t player);
  static bool IsFreeToCast(int32_t player);
  // The switch of all costs (the game installs it; none: costs are on).
  static void SetCostSwitch(bool (*costsEnabled)());

  // ---- casting ----
  // Types outside 0..9 or without a record and players outside 0..9 answer
  // false (null): they come from peers' commands.
  static bool CanCast(int32_t type, int32_t player);
  static bool IsValidTargetPoint(const Z_Vector& point, int32_t type, int32_t player);
  // The spell, or null with nothing charged or left behind.
  static GlobalSpell* CastSpell(int32_t type, int32_t player, const Z_Vector& point, ObjectHandle target);
  static void Update(uint32_t now);
  static void UpdateFrame(uint32_t now);
  static GlobalSpell* FindRunning(int32_t type, int32_t player);

  // ---- saved games ----
  // Moves the free record with the index to the running list; null outside
  // 0..63 or for a record already running.
  static GlobalSpell* TakeSpellAtIndex(int32_t index);
  // After a load: type 5 puts its gear back on its hero unless it is there
  // and active already, 8 and 9 restart their sounds.
  static void RestoreAfterLoad();
  // A player's switches as a saved game holds them: the allowed and castable
  // types (bit t for type t) and the free-to-cast byte. Players outside 0..9
  // read as 0 and are not set.
  static uint32_t AllowedMask(int32_t player);
  static uint32_t CastableMask(int32_t player);
  static uint8_t FreeToCastByte(int32_t player);
  static void RestorePlayer(int32_t player, uint8_t freeToCast, uint32_t allowedMask, uint32_t castableMask);
  // The spell's instance taken as its own again after a load (its use number).
  static void HoldLoadedGear(GlobalSpell& spell);
  // Saved games' continuity: the free records in the order casts take them,
  // and that order put back (false, nothing changed, when the indices are
  // not the free set).
  static uint32_t FreeOrder(uint32_t* out, uint32_t capacity);
  static bool OrderFree(const uint32_t* order, uint32_t count);

  // ---- read-outs ----
  static GlobalSpell* GetSpell(int32_t index);  // null outside 0..63 or before Init
  static uint32_t RunningCount();
  static const Z_List<GlobalSpell>& RunningList();
  static const GlobalSpellTypeRecord* Record(int32_t type);  // null outside 0..9 or without a present record
  // The lockstep state of the running spells in list order (type, caster,
  // times, handles, rock positions) and of every player's switches.
  static uint64_t StateHash();
};
