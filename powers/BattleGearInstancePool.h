#pragma once
#include <cstdint>
#include <vector>

#include "scene/ObjectHandle.h"

class BattleGearInstance;

// The pool of the 500 battle gear instances: the units' and objects' gear,
// the global spells and the instances other instances spawn all run here.
// Every notice walks a copy of the in-use list taken when it starts: an
// instance released (or taken again) under the walk is skipped, one taken
// during the walk waits for the next notice, and Update's new instances first
// tick in the next tick.
class BattleGearInstancePool {
 public:
  static constexpr int32_t kInstanceCount = 500;

  // A replacement for the effect chains (tests watch the entries that fire
  // through it); while none is set the chains run their effect records.
  using ChainRunner = void (*)(BattleGearInstance& instance, int32_t entry);
  struct ChainCall {
    int32_t instance = -1;
    int32_t entry = -1;
    ObjectHandle target = object_handle::kNone;
  };
  static constexpr uint32_t kMaxRecordedCalls = 4096;

  static bool Init();
  static void Clear();
  static void Shutdown();
  static bool IsInitialised();

  static BattleGearInstance* CreateInstance(int32_t definition);
  static void ReleaseInstance(BattleGearInstance* instance);
  // The owner leaves the battle: a child first leaves its parent's aura,
  // then the instance is released.
  static void ReleaseOwnedInstance(int32_t index, ObjectHandle owner);
  static void Update(uint32_t now);

  // Null outside 0..499. GetInstance answers the slot whether or not it is
  // in use (ask InUse());
  // TakeInstanceAtIndex moves a free one to the in-use list (saved games)
  // and answers null for one already in use.
  static BattleGearInstance* GetInstance(int32_t index);
  static BattleGearInstance* TakeInstanceAtIndex(int32_t index);
  static uint32_t CountInstances(int32_t definition, int32_t player);
  static void ReleaseOldest(int32_t definition, int32_t player);
  static uint32_t InUseCount();
  // The in-use list, in order (pool indices).
  static const std::vector<int32_t>& InUse();
  // Saved games' continuity: the free instances in the order they are handed
  // out, and that order put back with each free instance's use number (false,
  // nothing changed, when the indices are not the free set).
  static uint32_t FreeOrder(uint32_t* out, uint32_t capacity);
  static bool OrderFree(const uint32_t* order, const uint32_t* useNumbers, uint32_t count);

  // ---- event notices ----
  static void NotifyAnimationEvent(ObjectHandle unit, int32_t code);
  static void NotifyProjectileHit(ObjectHandle shooter, int32_t projectileType, bool finished, bool untargeted,
                                  ObjectHandle hit, bool landed);
  static void NotifyUnitAttacks(ObjectHandle attacker, ObjectHandle victim);
  static void NotifyUnitDamaged(ObjectHandle attacker, ObjectHandle victim);
  static void NotifyUnitRemoved(ObjectHandle unit);
  static void NotifyGarrisoned(ObjectHandle unit, ObjectHandle building);
  static void NotifyOrderFinished(ObjectHandle unit);
  static void NotifyMissileShotStart(ObjectHandle unit);
  static void NotifyMissileShotEnd(ObjectHandle unit);
  static void NotifyUnitToLimbo(ObjectHandle unit);
  static void NotifyDamageShieldSpent(ObjectHandle unit);
  static void NotifyAnimationFinished(int32_t animation);

  // ---- effect chains ----
  static void SetChainRunner(ChainRunner runner);  // null: the effect records run
  // With recording on, every chain that starts is noted (instance index,
  // entry, the instance's target), up to kMaxRecordedCalls.
  static void SetChainRecording(bool on);
  // Notes the call when recording; true when a replacement runner took it.
  static bool RunChain(BattleGearInstance& instance, int32_t entry);
  static const std::vector<ChainCall>& RecordedCalls();
  static void ClearRecordedCalls();

  // The lockstep state of every instance in use, in list order: definition,
  // owner, switches, recharge progress, timers and aura size.
  static uint64_t StateHash();

  // One line of the trace for an instance (activation, deactivation, release).
  static void Trace(const char* what, const BattleGearInstance& instance);
};
