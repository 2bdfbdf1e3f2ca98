#pragma once
#include <cstdint>
#include <vector>

#include "scene/ObjectHandle.h"

struct BattleGearTypeRecord;
struct Z_Vector;
class BattleGearSlot;
class Unit;
class Z_BitArray;

// What the manager reads of a gear type record (table 26). The layout is
// shared with the creatures' innate gear, whose names the generated fields
// carry; these are the gear type's roles.
namespace gear_type {
int32_t UseFood(const BattleGearTypeRecord& r);
int32_t UsePower(const BattleGearTypeRecord& r);
int32_t UseOre(const BattleGearTypeRecord& r);
int32_t FirstIcon(const BattleGearTypeRecord& r);
int32_t ActiveIcon(const BattleGearTypeRecord& r);
// The command button (0..11) that shows the gear in the HUD's grid.
int32_t ButtonSlot(const BattleGearTypeRecord& r);
int32_t Definition(const BattleGearTypeRecord& r);
int32_t PurchaseOre(const BattleGearTypeRecord& r);
int32_t PurchasePower(const BattleGearTypeRecord& r);
int32_t PurchaseFood(const BattleGearTypeRecord& r);  // a float truncated toward zero
bool UseCostsApply(const BattleGearTypeRecord& r);
bool MustBePurchased(const BattleGearTypeRecord& r);
}  // namespace gear_type

// The presentation of the range indicator: a private ground-decal pool of one
// decal, and the mouse's ground point. The game installs it; without it the
// indicator keeps its state and draws nothing.
struct BattleGearRangeDecal {
  // Releases any previous decal and takes one of the type, set up for the
  // indicator; false when none can be had.
  bool (*take)(int32_t decalType, uint32_t time) = nullptr;
  void (*release)() = nullptr;
  // Where it lies, its size in x and y and its alpha.
  void (*place)(const Z_Vector& position, float size, float alpha) = nullptr;
  void (*advance)(uint32_t time) = nullptr;
  void (*draw)() = nullptr;
  bool (*mouseGroundPoint)(Z_Vector& out) = nullptr;
};

// Who carries which battle gear: 500 slots, each owning an instance of the
// instance pool; the gear types enabled in the battle; the purchase and use
// costs; the range indicator of the gear the local player aims. A static
// singleton: Init at start-up and at every battle load, Reset at unload and
// shutdown. Types, slot indices and players come from unit types, scripts
// and peers: anything outside its range answers null, false or 0.
class BattleGearManager {
 public:
  static constexpr int32_t kSlotCount = 500;
  static constexpr int32_t kTypeCount = 61;
  static constexpr int32_t kNoSlot = 0x7FFF;

  // The interface's notices that a slot's gear starts recharging (the
  // recharge time in ms and the slot's index).
  using UnitRechargeHook = void (*)(uint32_t rechargeMs, int32_t slot, Unit* unit, void* context);
  using ObjectRechargeHook = void (*)(uint32_t rechargeMs, int32_t slot, int32_t player, void* context);

  // Connects the layers below to the slots: the units' give and remove, the
  // gear orders' use, band and use cost, the players' free types and the
  // clock wipes' reset. The game installs them at start-up; tests around
  // their fixtures.
  static void InstallHooks();
  static void UninstallHooks();

  // ---- life ----
  static bool Init();
  static void Reset();
  static bool IsInitialised();
  static void Update(uint32_t now);
  static BattleGearSlot* TakeSlotAtIndex(int32_t index);
  static BattleGearSlot* GetSlot(int32_t index);
  static BattleGearSlot* FindUsedSlot(int32_t index);
  static uint32_t UsedCount();
  // The used slots' indices, in list order.
  static const std::vector<int32_t>& UsedSlots();
  // Saved games' continuity: the free slots in the order they are handed
  // out, and that order put back (false, nothing changed, when the indices
  // are not the free set).
  static uint32_t FreeOrder(uint32_t* out, uint32_t capacity);
  static bool OrderFree(const uint32_t* order, uint32_t count);

  // ---- giving and removing ----
  static BattleGearSlot* CreateUnitSlot(Unit* unit, int32_t type);
  static BattleGearSlot* CreateObjectSlot(int32_t type, ObjectHandle object);
  static void ReleaseSlot(BattleGearSlot* slot);
  // The unit's give operation: the slot, owned by the unit's owner and given
  // by the unit; a passive gear the owner bought switches on, and with
  // startRecharge a definition that asks for it recharges. -1 when refused.
  static int32_t GiveToUnit(Unit& unit, int32_t type, bool startRecharge);
  // The object's give operation, owned by the object's player.
  static int32_t GiveToObject(ObjectHandle object, int32_t type, int32_t player);
  // Releases the slot when it is used and carried by this carrier.
  static void ReleaseCarriedSlot(int32_t index, ObjectHandle carrier);
  // The used slot of this type that the carrier (a unit or map object) holds,
  // as a saved game's powers block brought it back; -1 when there is none.
  static int32_t FindCarriedSlot(ObjectHandle carrier, int32_t type);
  // Every slot the unit carries, in the order it was given its gear: made
  // ready (a gear that is not passive starts a recharge), made unready, or
  // its recharge indicator told the unit's new rate.
  static void MakeUnitSlotsReady(Unit& unit);
  static void MakeUnitSlotsUnready(Unit& unit);
  static void TellUnitRechargeRate(Unit& unit, float rate);
  // What a hit tells the gear: an attack begins and ends (the attacker's
  // instances run their attack, then their damage entries, against the
  // target), and a unit's damage shield broke (its instances' shield entries).
  static void OnAttackBegin(Unit& attacker, Unit& target);
  static void OnAttackEnd(Unit& attacker, Unit& target);
  static void OnShieldBroken(Unit& unit);
  static bool EnableBattleGearType(int32_t type);
  static bool DisableBattleGearType(int32_t type);
  static bool IsBattleGearTypeEnabled(int32_t type);

  // ---- costs ----
  static bool CanAffordPurchase(int32_t type, int32_t player);
  static void PayPurchase(int32_t type, int32_t player);
  static bool CanAffordUse(int32_t type, int32_t player);
  static void PayUse(int32_t type, int32_t player);
  // Every type that needs no purchase; nothing before the database loads.
  static void FillFreeGearTypes(Z_BitArray& set);
  // The rule switch under which costs count (none: they count).
  static void SetCostSwitch(bool (*costsCount)());
  // Whether costs count now (no switch: they do).
  static bool CostsCount();
  // A record of the type that is present; null outside 0..60.
  static const BattleGearTypeRecord* TypeRecord(int32_t type);

  // ---- hooks ----
  static void SetUnitRechargeHook(UnitRechargeHook hook, void* context);
  static void SetObjectRechargeHook(ObjectRechargeHook hook, void* context);
  static void NotifyRecharge(int32_t slot, uint32_t rechargeMs);
  // A clock wipe's reset: the slot forgets its recharge indicator.
  static void ClearRechargeIndicator(int32_t slot);

  // ---- range indicator (view-side) ----
  static void SetRangeDecal(const BattleGearRangeDecal& decal);
  static void ShowRangeIndicator(BattleGearSlot* slot, uint32_t time);
  static void UpdateRangeIndicator(uint32_t time);
  static void DrawRangeIndicator(uint32_t time);
  // A saved game's indicator: its slot (null for none), whether it shows and
  // whether the presentation holds its decal again.
  // A saved game's enabled set, bit by bit, with nothing switched; the bit as
  // it stands, whether or not the type has a record.
  static void RestoreTypeEnabled(int32_t type, bool enabled);
  static bool TypeEnabledBit(int32_t type);
  static void RestoreIndicator(BattleGearSlot* slot, bool visible, bool haveDecal);
  static bool IsIndicatorVisible();
  static BattleGearSlot* IndicatorSlot();
  static float IndicatorAlpha(uint32_t time);

  // The lockstep state: every used slot (index, type, carrier, ready) and
  // each player's purchased set.
  static uint64_t StateHash();
  static void Trace(const char* what, const BattleGearSlot& slot);
  static void TracePayment(const char* what, int32_t type, int32_t player, int32_t food, int32_t ore,
                           int32_t power);
};
