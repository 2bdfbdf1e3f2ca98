#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

class Unit;
struct UnitPickRay;
struct UnitScreenRect;
class Z_BitArray;
class Z_ByteReader;
class Z_ByteWriter;
class Z_String;
struct Z_Matrix;
struct Z_Vector;
class Z_ModelInstance;
class Z_RenderContext;

// Owns every unit of a battle: 1000 slots, each in exactly one of the free,
// live and limbo lists between two level inits; the per-player, per-type and
// per-job lists that the game, the interface and the scripts query; the
// per-player snapshots through which multiplayer commands name units; the
// stored veterancy of fallen heroes; and the per-type tables computed from the
// database at start-up. A static singleton: Init at start-up, LevelInit
// before every battle, Shutdown at exit.
//
// Lockstep: live units are kept in creation order, snapshots and masks in
// player-list order, and free slots are taken from the front of the free list
// and returned to its back. Which slot a unit gets is game state.
class UnitManager {
 public:
  static constexpr int kPlayerCount = 10;
  static constexpr int kUnitTypeCount = 85;
  static constexpr int kJobCount = 7;
  static constexpr int kSlotCount = 1000;
  static constexpr int kSnapshotsPerPlayer = 32;
  static constexpr int kImpactRows = 18;
  static constexpr int kImpactColumns = 17;
  static constexpr int kGroundKinds = 7;
  static constexpr int kBonusTechniques = 70;
  static constexpr int32_t kAnySlot = -1;
  using Cursor = Z_List<Unit>::Node*;

  // Head of an intrusive type or job list (linked through Unit::chainNext and
  // Unit::chainPrev); cursor is where NextIdleUnitOfType last stopped.
  struct ListHead {
    Unit* first = nullptr;
    Unit* last = nullptr;
    int32_t count = 0;
    int32_t cursor = 0;
  };

  // What a hero keeps across its death: eight words keyed by unit type.
  struct VeterancyRecord {
    int32_t typeNumber = -1;
    float experience = 0.0f;
    int32_t level = 1;
    float levelStartExperience = 0.0f;
    float nextLevelExperience = 0.0f;
    int32_t killCount = 0;
    int32_t levelBonus = 0;
    int32_t levelValue = 0;
  };

  // A unit the map places (placement kind 0), rotations in radians about x,
  // then y, then z; scriptName null or empty for none.
  struct PlacedUnit {
    int32_t type = -1;
    int32_t owner = -1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;
    const Z_String* scriptName = nullptr;
  };

  // Averages, maxima and reciprocals over the unit types in use.
  struct TypeAverages {
    float health = 0, speed = 0, foodCost = 0, oreCost = 0, population = 0, thirdCost = 0, buildTime = 0;
    float range = 0, damage = 0, ownWeaponRange = 0;
    float maxHealth = 0, maxSpeed = 0, maxRange = 0, maxDamage = 0;
    float healthReciprocal = 0, speedReciprocal = 0, foodCostReciprocal = 0, oreCostReciprocal = 0;
    float populationReciprocal = 0, thirdCostReciprocal = 0, buildTimeReciprocal = 0, rangeReciprocal = 0;
    float damageReciprocal = 0, ownWeaponRangeReciprocal = 0;
    float typicalSpeed = 0, maxTypicalSpeed = 0, typicalSpeedReciprocal = 0;
  };

  // ---- life ----
  static bool Init();
  static void LevelInit();
  static void Shutdown();
  static bool IsInitialised();

  // ---- slots ----
  // Null for a type outside 0..84 or without a record, an owner outside 0..9,
  // a slot handle naming a slot that is not free (or 1000 and above), or no
  // free slot left.
  static Unit* CreateUnit(const Z_Matrix& placement, int32_t owner, int32_t typeNumber, float scale,
                          int32_t slotHandle, bool countPopulation, bool countAsTrained);
  static void DestroyUnit(Unit* unit);
  // Null for an index outside 0..999.
  static Unit* GetUnitSlot(int32_t index);
  // Takes the slot a handle names out of the free list (saved-game loading).
  static Unit* TakeSlotForLoad(int32_t handle);
  static void SendUnitToLimbo(Unit* unit, int32_t reason);
  static void RestoreUnitFromLimbo(Unit* unit);
  static bool IsInLimbo(const Unit* unit);
  // Null (nothing changed) for a null, free, dying or dead unit, a type
  // outside 0..84 or without a record, or an owner outside 0..9.
  static Unit* ChangeUnitTypeOrOwner(Unit* unit, int32_t typeNumber, int32_t owner, int32_t animationId,
                                     bool activateGear);
  static void ChangeUnitOwner(Unit* unit, int32_t owner);
  static void KillAllUnitsOfPlayer(int32_t player);

  // ---- heroes ----
  static void StoreHeroVeterancy(Unit* unit);
  static bool FindHeroVeterancy(int32_t player, int32_t typeNumber, VeterancyRecord& out);
  // A hero record carried in from outside the battle (a campaign profile's
  // eight words in record order, floats as their bits) joins the player's
  // list, replacing the record of its type. Refused (false, nothing stored)
  // for a player outside 0..9, a key outside the unit types or a float word
  // that is not finite.
  static bool StoreCarriedHeroRecord(int32_t player, const uint32_t words[8]);
  static int32_t HeroRecordCount(int32_t player);
  // Record index of the player's list as the eight words StoreCarriedHeroRecord
  // takes; false outside the list.
  static bool CarriedHeroRecordAt(int32_t player, int32_t index, uint32_t words[8]);
  static bool IsHeroLost(int32_t player);

  // ---- lists ----
  static const Z_List<Unit>& LiveUnits();
  static const Z_List<Unit>& FreeUnits();
  static const Z_List<Unit>& LimboUnits();
  static const Z_List<Unit>& CreatureUnits();
  static const ListHead* TypeList(int32_t player, int32_t typeNumber);
  static const ListHead* JobList(int32_t player, int32_t job);
  // Into the back of the unit's type list, or of its job list for a worker
  // (clearing its sight-contribution flag); out of it only when it is there.
  // A worker changing job leaves its list before the job changes.
  static void AddToTypeList(Unit* unit);
  static void RemoveFromTypeList(Unit* unit);

  // ---- queries ----
  // Walk the player's units, live or in limbo, in the order they were added.
  static Unit* GetFirstPlayerUnit(int32_t player, Cursor& cursor);
  static Unit* GetNextPlayerUnit(int32_t player, Cursor& cursor);
  static int32_t PlayerUnitCount(int32_t player);
  static Unit* GetFirstUnitOfType(int32_t player, int32_t typeNumber);
  static bool HasPlayerUnitOfType(int32_t player, int32_t typeNumber);
  static int32_t CountUnitsOfType(int32_t player, int32_t typeNumber);
  static int32_t GetWorkerJobCount(int32_t player, int32_t job);
  static Unit* GetFirstWorkerOfJob(int32_t player, int32_t job);
  static Unit* FindIdleUnitOfType(int32_t player, int32_t typeNumber, bool worker);
  static Unit* NextIdleUnitOfType(int32_t player, int32_t typeNumber, bool worker);
  // The player's first idle living unit of any type, and the next one after
  // the last this handed out, cycling (null when none is idle).
  static Unit* FirstIdleUnit(int32_t player);
  static Unit* NextIdleUnit(int32_t player);
  // The idle-worker key: the same over the player's first job list.
  static Unit* FirstIdleWorker(int32_t player) { return FindIdleUnitOfType(player, 0, true); }
  static Unit* NextIdleWorker(int32_t player) { return NextIdleUnitOfType(player, 0, true); }
  static int32_t CountLivingUnits(const Z_List<Unit>& list);
  static int32_t GetPopulationUsed(int32_t player);
  static Unit* FindNearestAttackableUnit(int32_t player, const Z_Vector& point, const Unit* attacker,
                                         float* outDistance);
  // ---- trapped units a rescuer may free (UnitQueries.cpp) ----
  // The nearest live unit within the square of half side 12 caught in a web
  // (in the egg-sac stage that cannot be hurt) whose rescuer is this unit or
  // none: its handle, -1 when none.
  static int32_t FindNearbyWebbedUnit(const Unit& unit);
  static int32_t FindNearbyEggSac(const Unit& unit);
  // Rescue orders: the square lies about the named unit, and the nearest to
  // the rescuer is taken among those it may claim.
  static int32_t FindNearbyWebbedUnit(const Unit& named, const Unit& rescuer);
  static int32_t FindNearbyEggSac(const Unit& named, const Unit& rescuer);
  static bool IsUnitTypeEnabled(int32_t player, int32_t typeNumber);
  static void SetUnitTypeEnabled(int32_t player, int32_t typeNumber, bool enabled);
  static bool IsUnitTypeEnabledGlobally(int32_t typeNumber);
  static void SetUnitTypeEnabledGlobally(int32_t typeNumber, bool enabled);
  static int32_t GetFoodCost(int32_t player, int32_t typeNumber);
  static int32_t GetOreCost(int32_t player, int32_t typeNumber);
  static int32_t GetThirdCost(int32_t player, int32_t typeNumber);

  // ---- per-type tables ----
  static void BuildUnitTypeTables();
  static void BuildTypeSpeeds();
  static void BuildImpactTables();
  static void BuildTechniqueBonusTable();
  static void ResetEnabledUnitTypes();
  static const TypeAverages& Averages();
  static float GetTypicalSpeed(int32_t typeNumber);
  // The measured speed of a movement animation (87, 96, 81, 86, 97) of a type.
  static float GetTypeAnimationSpeed(int32_t typeNumber, int32_t animationId);
  static void MeasureAnimationSpeeds(const Unit& unit);
  // Seconds of one cycle of a type's mining animation (0 unmeasured).
  static float GetTypeMiningLength(int32_t typeNumber);
  static float GetAnimationSpeed(const Unit& unit, bool walking);
  // Impact and ground-effect record numbers; -1 outside the tables.
  static int32_t GetImpactRecord(int32_t row, int32_t column);
  static int32_t GetGroundEffectRecord(int32_t typeNumber, int32_t groundKind);

  // ---- bulk operations ----
  static void DisengageAllUnits();
  static void IssueIdleToAllUnits();
  static void ClearRecentDamageStamps();
  static void ResetUnitTimers();
  static void ClearArea(const Z_Vector& point, float radius, int32_t player, float maxDistance);
  static void DropUnitsFromSurface(uint32_t surface);
  static void DropUnitsNearPoint(uint32_t surface, const Z_Vector& point, float radius);

  // ---- level set-up ----
  // Creates the map's placed units; entries with a bad type or owner are
  // skipped. Answers the number created.
  static int32_t CreateLevelPlacedUnits(const PlacedUnit* entries, uint32_t count);

  // ---- snapshots ----
  static void RecordUnitListSnapshots(int32_t key);
  static void BuildSelectionMask(int32_t player, int32_t typeNumber, Z_BitArray& out);
  static void ResolveUnitMask(int32_t player, int32_t key, const Z_BitArray& mask, Z_List<Unit>& out);
  static void ResetSnapshots();

  // ---- the simulation tick (UnitManagerUpdate.cpp) ----
  // Before the units: who sees which hidden unit this tick.
  static void UpdateDetection();
  // Every live unit in creation order, then the garrisoned ones.
  static void UpdateUnits(uint32_t time);
  static void UpdateLimboUnits();
  // Every unit's sight record (live and limbo) from where it stands now: the
  // end of the units' update and of battle loading run it.
  static void UpdateSightRecords();
  // Live units on ticks 0 mod 40, limbo units on ticks 10 mod 40.
  static void AddSyncCheckRecords(uint32_t tick);
  // Phase counters 0 (0..4), 1 (0..20) and 2 (0..10) spread periodic work
  // over the ticks; the census stamp; both back to 0 at level init.
  static int32_t PhaseCounter(int32_t which);
  static bool IsCensusTick();
  static void ResetTickState();
  // The counters and the stamp as they stand, and put back (a saved game's
  // continuity: a load's fresh counters would move every unit's periodic
  // work and run a census the saved battle never ran). False, nothing
  // changed, for a phase outside its range.
  struct TickCounters {
    int32_t phase[3] = {0, 0, 0};
    uint32_t censusStamp = 0;
  };
  static TickCounters GetTickCounters();
  static bool SetTickCounters(const TickCounters& counters);
  // Registers the counters as a section of the saved games' continuity record.
  static void RegisterTickContinuity();
  // The live list the passes walk with its cursor: removing the unit under
  // the cursor moves it on, so a unit may leave the list during any unit's
  // update. Nothing else walks this list with its cursor.
  static Z_List<Unit>& TickList(bool limbo);

  // A digest of the slots, the list orders and every live unit's state, for
  // comparing two runs.
  static uint64_t StateHash();

  // ---- saved games: the units block (save/UnitManager_IO.cpp) ----
  // The manager record with every live and limbo unit, the model attachments
  // and the creature areas. Parse reads the block into scratch no manager
  // holds; Restore puts every unit back into the slot its handle names;
  // RestoreCreatureAreas runs once the level has built its own areas.
  static void Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void RestoreCreatureAreas();
  static void DiscardParsed();
  // The unit fields the record does not hold, and the unit and attachment
  // pools' slot orders, in the continuity record.
  static void RegisterSavedGameContinuity();

  // ---- what loading a saved game needs of the manager (UnitManager.cpp) ----
  // A unit loaded into a slot TakeSlotForLoad gave: appended to the live (and
  // the creature list for a creature type) or the limbo list, its type or
  // job list and its owner's list. Nothing is counted for its player.
  static void AppendLoadedUnit(Unit* unit, bool limbo);
  // The player's list in the given order; units of the list not given keep
  // their order behind them, units not in the list are ignored.
  static void ReorderPlayerUnits(int32_t player, Unit* const* units, uint32_t count);
  // The creature list likewise.
  static void ReorderCreatureUnits(Unit* const* units, uint32_t count);
  // The type lists (player * kUnitTypeCount + type), then the job lists
  // (kPlayerCount * kUnitTypeCount + player * kJobCount + job), by one index:
  // which units each holds and in what order is game state (a dying unit has
  // already left its list, and the walks go in list order).
  static constexpr uint32_t kChainCount = kPlayerCount * kUnitTypeCount + kPlayerCount * kJobCount;
  static const ListHead* Chain(uint32_t index);
  // Every type and job list emptied (the units' links cleared), then units
  // linked at the back of a list with its cursor set: the lists of a saved
  // game. False for an index outside the lists or a unit the pool does not hold.
  static void ClearChains();
  static bool AppendToChain(uint32_t index, Unit* unit);
  static bool SetChainCursor(uint32_t index, int32_t cursor);
  // The free slots in hand-out order; the count written.
  static uint32_t FreeSlotOrder(uint32_t* out, uint32_t capacity);
  // The free list put in the given order, each slot's handle word (its
  // generation) as given; false (nothing changed) unless the slots are
  // exactly the free ones and each word names its own unit slot.
  static bool OrderFreeSlots(const uint32_t* slots, const uint32_t* words, uint32_t count);
  // The enabled-type arrays: -1 the global one, else the player's.
  static Z_BitArray* EnabledTypes(int32_t player);
  static uint32_t VeterancyCount(int32_t player);
  static const VeterancyRecord* VeterancyAt(int32_t player, uint32_t i);
  static void ClearVeterancy(int32_t player);
  // Appended as stored, without replacing a record of the same type.
  static void AppendVeterancy(int32_t player, const VeterancyRecord& record);
  static uint8_t HeroLostByte(int32_t player);
  static void SetHeroLostByte(int32_t player, uint8_t value);
  // The silhouettes switch (on at start-up) and four bytes nothing reads,
  // kept as the saved game stores them.
  static bool SilhouettesEnabled();
  static void SetSilhouettesEnabled(bool on);
  static uint8_t* ReservedBytes();
  // The visual pass's fade step and the frame time it was measured at.
  static uint32_t VisualFadeTime();
  static void SetVisualFadeState(float step, uint32_t time);

  // ---- lists without the pool (tests and tools that place units by hand) ----
  // Into the list of unit->owner (0..9; others are ignored), once.
  static void AddPlayerUnit(Unit* unit);
  static void RemovePlayerUnit(Unit* unit);
  static void ClearPlayerLists();

  // ---- drawing and the local player's picking (UnitManagerDrawing.cpp,
  // UnitManagerSelection.cpp): view state only, the game changes only
  // through the select commands they queue ----
  static void UpdateVisuals(uint32_t renderTime);
  static float VisualFadeStep();
  static void RollDrawnFlags();
  // The normal pass; it rolls every unit's drawn flags first (no
  // RollDrawnFlags before it).
  static void DrawUnits();
  static void DrawFlashingUnits();
  static void DrawDeferredUnits(uint32_t renderTime);
  // Units behind buildings drawn as silhouettes (a mission can switch them off).
  static void DrawOccludedUnits();
  static uint8_t silhouettesEnabled;
  static void DrawModelAttachments();
  static void DrawMoveQueueMarkers();
  static void DrawOverheadBars();
  static void DrawInterfaceIcons();
  // Every pass above, in the frame's order.
  static void DrawAllPasses(uint32_t renderTime);
  // A unit brought up to the render time and drawn once by the deferred pass.
  static void AddExtraDrawUnit(Unit* unit);
  static void ResetDrawLists();
  // Battle load: the move-queue marker models, entry 1 (side 1) from model
  // resource 334 and entry 2 (side 2) from 333, each at its resource's extent
  // and playing animation set 0; a model that cannot be made is fatal.
  // Nothing without a render context. Released at unload and shutdown.
  static void InitMoveQueueModels(Z_RenderContext* context, uint32_t now);
  static void ReleaseMoveQueueModels();
  // The marker model of a side (1 or 2); null when not made.
  static Z_ModelInstance* MoveQueueModel(int32_t side);
  static constexpr int32_t kMoveQueueModelGood = 334, kMoveQueueModelEvil = 333;
  // The mask over the player's unit list of the units the test picks.
  static void BuildSelectionMask(int32_t player, int32_t typeNumber, Z_BitArray& out,
                                 bool (*isSelected)(const Unit&));
  static Unit* UnitUnderRay(const UnitPickRay& ray, bool skipDying);
  static void HighlightUnitUnderCursor(const UnitPickRay& ray);
  static void HighlightUnitsInRect(const UnitScreenRect& rect);
  static void ClickSelect(const UnitPickRay& ray);
  static void SelectSameKind(const UnitPickRay& ray);
  static void SelectAllOfKind(Unit* unit);
  static void BoxSelect(const UnitScreenRect& rect, bool replace);
  static void SelectAllOnScreen(const UnitScreenRect& screen);
};
