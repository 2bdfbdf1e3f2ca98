/*
 * Manages the slots that tie a gear type to the unit or object carrying it, each backed by an
 * instance from the instance pool. Giving gear checks that the type is enabled, initialises the
 * first free slot and only then lists it as used; releasing undoes this and returns the instance
 * too. The same global state holds the enabled types and the range indicator, whose decal is drawn
 * through callbacks set from outside. Purchase and use costs are read from the type record and
 * taken from the player. Init must run before gear can be given, and Reset ends a battle but keeps
 * the slot array.
 */
#include "powers/BattleGearManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Vector.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearSlot.h"
#include "powers/BattleGearWorld.h"
#include "scene/HandleLookups.h"
#include "ui/ClockWipe.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "foundation/Fnv1a.h"

// ---- the gear type's roles in its record ----

namespace gear_type {
// The record's field names do not tell what a gear type uses them for, so costs, icons and
// switches should be read through these functions and not from the fields directly.
int32_t UseFood(const BattleGearTypeRecord& r) { return r.field2; }
int32_t UsePower(const BattleGearTypeRecord& r) { return r.creatureUnitType; }
int32_t UseOre(const BattleGearTypeRecord& r) { return r.slowTurn; }
int32_t FirstIcon(const BattleGearTypeRecord& r) { return r.field7.Int(); }
int32_t ActiveIcon(const BattleGearTypeRecord& r) { return r.maxWaterDepth.Int(); }
// The two readings of the layout that only the interface takes: the button
// slot is the integer the creature records use as their leash flag.
int32_t ButtonSlot(const BattleGearTypeRecord& r) { return r.leash; }
int32_t Definition(const BattleGearTypeRecord& r) { return r.roams; }
int32_t PurchaseOre(const BattleGearTypeRecord& r) { return r.roamPauseBase; }
int32_t PurchasePower(const BattleGearTypeRecord& r) { return r.powerPurchaseCost; }
int32_t PurchaseFood(const BattleGearTypeRecord& r) {
  // Stored as a float: truncated toward zero, and held to the int range so
  // that an odd value cannot overflow the conversion.
  const float f = r.depthFraction;
  // Written as a negated comparison so that NaN lands here too; f != f then tells it apart and
  // makes it 0. Ordinary values just lose their fraction: 12.9 becomes 12 and -3.7 becomes -3.
  if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
  // The constant rounds to 2147483648 as a float, so the largest value that gets past this test is
  // 2147483520, which fits an int32_t.
  if (f >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(f);
}
bool UseCostsApply(const BattleGearTypeRecord& r) { return r.roamPauseSpread != 0; }
bool MustBePurchased(const BattleGearTypeRecord& r) { return r.powerPurchaseSwitch != 0; }
}  // namespace gear_type

namespace {

// The used and free lists hold slot indices, and listed mirrors the used list for quick tests. The
// indicator fields are separate on purpose: an indicator can be hidden while its decal is still
// held.
struct ManagerState {
  std::unique_ptr<BattleGearSlot[]> slots;
  std::unique_ptr<uint8_t[]> listed;  // on the used list
  std::vector<int32_t> used;
  std::vector<int32_t> free;
  Z_BitArray enabled;
  bool initialised = false;
  // The range indicator.
  bool visible = false;
  bool haveDecal = false;
  BattleGearSlot* indicatorSlot = nullptr;
};

ManagerState g_slots;
// This switch, the two hooks and the decal callbacks lie outside ManagerState, so Init and Reset
// leave them set.
bool (*g_costsCount)() = nullptr;
BattleGearManager::UnitRechargeHook g_unitHook = nullptr;
void* g_unitContext = nullptr;
BattleGearManager::ObjectRechargeHook g_objectHook = nullptr;
void* g_objectContext = nullptr;
BattleGearRangeDecal g_rangeDecal;

bool ValidGearType(int32_t type) { return type >= 0 && type < BattleGearManager::kTypeCount; }
bool ValidSlotIndex(int32_t index) { return g_slots.slots && index >= 0 && index < BattleGearManager::kSlotCount; }
// With no switch function set, costs count.
bool CostsCountNow() { return g_costsCount ? g_costsCount() : true; }

bool OwnerPurchased(int32_t player, int32_t type) {
  const Player* p = PlayerManager::GetPlayer(player);
  // The bit count is checked before Test because a player's array may be shorter than the type
  // range, for instance when it has not been allocated.
  return p && ValidGearType(type) && uint32_t(type) < p->purchasedBattleGear.BitCount() &&
         p->purchasedBattleGear.Test(uint32_t(type));
}

// A cost the data gives as a negative number takes nothing.
uint32_t CostAmount(int32_t cost) { return cost > 0 ? uint32_t(cost) : 0u; }

// Keeps the order of the remaining used slots, on which FindCarriedSlot and StateHash depend.
void UnlistSlot(int32_t index) {
  auto it = std::find(g_slots.used.begin(), g_slots.used.end(), index);
  if (it != g_slots.used.end()) g_slots.used.erase(it);
  g_slots.listed[index] = 0;
}

// Only looks at the front of the free list and removes nothing. ListUsed makes the move once the
// slot is initialised, so a failed initialisation leaves the lists as they were.
BattleGearSlot* TakeFree() {
  if (!g_slots.initialised || g_slots.free.empty()) return nullptr;
  return &g_slots.slots[g_slots.free.front()];
}

void ListUsed(BattleGearSlot& slot) {
  // Searches for the index instead of popping the front, because TakeSlotAtIndex may take a slot
  // from anywhere in the free list.
  auto it = std::find(g_slots.free.begin(), g_slots.free.end(), slot.index);
  if (it != g_slots.free.end()) g_slots.free.erase(it);
  g_slots.used.push_back(slot.index);
  g_slots.listed[slot.index] = 1;
}

// Leaves the decal held; ReleaseDecal gives it back, at the next successful ShowRangeIndicator,
// SetRangeDecal or Reset.
void HideIndicator() {
  g_slots.visible = false;
  g_slots.indicatorSlot = nullptr;
}

// The flag makes sure release is called only for a decal that was taken, and clearing it makes a
// second call harmless.
void ReleaseDecal() {
  if (g_slots.haveDecal && g_rangeDecal.release) g_rangeDecal.release();
  g_slots.haveDecal = false;
}

// Places the indicator for its slot; false (and hidden) when a gear that
// sits under its carrier has no live carrier.
bool PlaceIndicator(uint32_t time) {
  BattleGearSlot* slot = g_slots.indicatorSlot;
  // The slot may have been freed since the indicator was shown, so it is tested again at each
  // placement.
  if (!slot || slot->IsFree()) {
    HideIndicator();
    return false;
  }
  const float radius = slot->GetIndicatorRadius();
  if (radius == 0.0f) {
    HideIndicator();
    return false;
  }
  Z_Vector at{0.0f, 0.0f, 0.0f, 1.0f};
  const int32_t kind = slot->GetTargetingKind();
  // These two kinds follow the carrier's render position; the other kinds follow the mouse point
  // on the ground.
  if (kind == 0 || kind == 2) {
    const Unit* u = slot->GetUnit();
    if (!u) {
      HideIndicator();
      return false;
    }
    at = u->renderPosition;
  } else if (!g_rangeDecal.mouseGroundPoint || !g_rangeDecal.mouseGroundPoint(at)) {
    return true;  // no mouse point this frame: it stays where it was
  }
  // The callback receives the full width, so a radius of 5 is passed as 10.
  if (g_slots.haveDecal && g_rangeDecal.place) g_rangeDecal.place(at, 2.0f * radius, BattleGearManager::IndicatorAlpha(time));
  return true;
}

}  // namespace

// ---- life ----

bool BattleGearManager::Init() {
  // The battle's slots and enabled types start afresh; the arrays are made once.
  Reset();
  // Slots are allocated on the first Init and reused later, so a slot's address stays the same
  // from battle to battle.
  if (!g_slots.slots) {
    g_slots.slots.reset(new BattleGearSlot[kSlotCount]);
    g_slots.listed.reset(new uint8_t[kSlotCount]());
    g_slots.used.reserve(kSlotCount);
    g_slots.free.reserve(kSlotCount);
  }
  // Reset has put released slots back on this list, so it is emptied before being filled or
  // indices would appear twice.
  g_slots.free.clear();
  for (int32_t i = 0; i < kSlotCount; ++i) {
    g_slots.slots[i].index = i;
    g_slots.slots[i].instance = nullptr;
    g_slots.slots[i].Reset();
    g_slots.listed[i] = 0;
    g_slots.free.push_back(i);
  }
  g_slots.enabled.Allocate(kTypeCount);
  // Each battle starts with the whole type range enabled; scripts or saved state have to switch
  // types off after Init.
  g_slots.enabled.SetAll();
  g_slots.initialised = true;
  return true;
}

void BattleGearManager::Reset() {
  ReleaseDecal();
  HideIndicator();
  if (g_slots.slots) {
    // Without a pool the instances are gone already: only the slots forget them.
    const bool pool = BattleGearInstancePool::IsInitialised();
    // A copy, because ReleaseSlot erases from the used list during the loop.
    const std::vector<int32_t> held = g_slots.used;
    for (int32_t i : held) {
      // Clearing the pointer first keeps ReleaseSlot from reaching into an instance that was
      // destroyed with the pool.
      if (!pool) g_slots.slots[i].instance = nullptr;
      ReleaseSlot(&g_slots.slots[i]);
    }
    // Releases append in used order, so sorting makes the lowest index the next one handed out
    // again.
    std::sort(g_slots.free.begin(), g_slots.free.end());
  }
  g_slots.used.clear();
  g_slots.enabled.Release();
  g_slots.initialised = false;
}

bool BattleGearManager::IsInitialised() { return g_slots.initialised; }

void BattleGearManager::Update(uint32_t) {
  // The slots have no timed work of their own: recharges, timers and the
  // running effects tick in the instance pool's step right after this one.
}

// Takes one particular free slot without initialising it: no type, carrier or instance is set
// here, so the caller fills them. Null when the slot is already used.
BattleGearSlot* BattleGearManager::TakeSlotAtIndex(int32_t index) {
  if (!g_slots.initialised || !ValidSlotIndex(index) || g_slots.listed[index]) return nullptr;
  BattleGearSlot& slot = g_slots.slots[index];
  ListUsed(slot);
  return &slot;
}

// Answers free slots as well; FindUsedSlot is the one to call when the slot must be in use.
BattleGearSlot* BattleGearManager::GetSlot(int32_t index) { return ValidSlotIndex(index) ? &g_slots.slots[index] : nullptr; }

BattleGearSlot* BattleGearManager::FindUsedSlot(int32_t index) {
  return ValidSlotIndex(index) && g_slots.listed[index] ? &g_slots.slots[index] : nullptr;
}

uint32_t BattleGearManager::UsedCount() { return uint32_t(g_slots.used.size()); }
const std::vector<int32_t>& BattleGearManager::UsedSlots() { return g_slots.used; }

// The result is the number of indices written, which is smaller than the free count when capacity
// is too small.
uint32_t BattleGearManager::FreeOrder(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (int32_t i : g_slots.free)
    if (n < capacity) out[n++] = uint32_t(i);
  return n;
}

bool BattleGearManager::OrderFree(const uint32_t* order, uint32_t count) {
  if (!g_slots.slots || count != g_slots.free.size()) return false;
  std::vector<int32_t> stored(order, order + count), now = g_slots.free;
  std::sort(stored.begin(), stored.end());
  std::sort(now.begin(), now.end());
  // Equal sorted lists mean the order holds each free index exactly once; anything else is refused
  // with the free list unchanged.
  if (stored != now) return false;
  g_slots.free.assign(order, order + count);
  return true;
}

// ---- giving and removing ----

BattleGearSlot* BattleGearManager::CreateUnitSlot(Unit* unit, int32_t type) {
  // A disabled type is refused here, which also stops effect chains from giving it back while
  // DisableBattleGearType is removing it.
  if (!IsBattleGearTypeEnabled(type)) return nullptr;
  BattleGearSlot* slot = TakeFree();
  if (!slot || !slot->InitForUnit(unit, type)) return nullptr;
  ListUsed(*slot);
  return slot;
}

BattleGearSlot* BattleGearManager::CreateObjectSlot(int32_t type, ObjectHandle object) {
  if (!IsBattleGearTypeEnabled(type)) return nullptr;
  BattleGearSlot* slot = TakeFree();
  if (!slot || !slot->InitForObject(type, object)) return nullptr;
  ListUsed(*slot);
  return slot;
}

void BattleGearManager::ReleaseSlot(BattleGearSlot* slot) {
  // Accepts only the manager's own slots that are in use, so a null, foreign or already released
  // slot is ignored.
  if (!slot || !ValidSlotIndex(slot->index) || &g_slots.slots[slot->index] != slot || !g_slots.listed[slot->index]) return;
  // Unlisting comes first, so a nested release of the same slot returns at the check above. The
  // index joins the free list last, so nothing set off by Reset or by the instance's release can
  // be handed this slot halfway through.
  UnlistSlot(slot->index);
  if (g_slots.indicatorSlot == slot) HideIndicator();
  Trace("release", *slot);
  // The instance goes back to the pool with the slot: switched off and
  // detached, so a removed gear stops acting and the pool does not run dry.
  BattleGearInstance* instance = slot->Live();
  slot->Reset();
  if (instance) BattleGearInstancePool::ReleaseInstance(instance);
  g_slots.free.push_back(slot->index);
}

// Answers the slot index, or -1 when the type is disabled, no slot is free or the slot cannot be
// initialised.
int32_t BattleGearManager::GiveToUnit(Unit& unit, int32_t type, bool startRecharge) {
  BattleGearSlot* slot = CreateUnitSlot(&unit, type);
  if (!slot) return -1;
  BattleGearInstance& g = *slot->instance;
  // Owner and giver are filled in before Activate, so whatever activation sets off already sees
  // them.
  g.ownerPlayer = unit.owner;
  g.giverUnit = ObjectHandle(unit.GetHandle());
  // Gear of targeting kind 0 is switched on at once, but only when the unit's player has purchased
  // the type.
  if (slot->GetTargetingKind() == 0 && OwnerPurchased(unit.owner, type) && !g.active) slot->Activate();
  if (startRecharge && g.record && g.record->rechargeOnGive) g.StartRecharge();
  Trace("give", *slot);
  return slot->index;
}

int32_t BattleGearManager::GiveToObject(ObjectHandle object, int32_t type, int32_t player) {
  // Unlike GiveToUnit this neither activates the gear nor starts a recharge; it only records the
  // player.
  BattleGearSlot* slot = CreateObjectSlot(type, object);
  if (!slot) return -1;
  slot->instance->ownerPlayer = player;
  Trace("give", *slot);
  return slot->index;
}

int32_t BattleGearManager::FindCarriedSlot(ObjectHandle carrier, int32_t type) {
  // The kNone test matters because a slot with an empty unit or object field would otherwise match
  // a missing carrier.
  if (carrier == object_handle::kNone || type < 0) return -1;
  // The used list is in the order slots were taken, so of two equal gears on one carrier the
  // earlier one is found.
  for (int32_t index : g_slots.used) {
    const BattleGearSlot& s = g_slots.slots[index];
    if (s.gearType == type && (s.unit == carrier || s.object == carrier)) return index;
  }
  return -1;
}

void BattleGearManager::ReleaseCarriedSlot(int32_t index, ObjectHandle carrier) {
  BattleGearSlot* slot = FindUsedSlot(index);
  // The index may be out of date and name a slot that has since gone to another carrier, so the
  // carrier must still match.
  if (!slot || carrier == object_handle::kNone || (slot->unit != carrier && slot->object != carrier)) return;
  ReleaseSlot(slot);
}

namespace {

// The unit's slots as it lists its gear, taken before any is touched: making
// a passive gear ready runs its chains, which may give or take gear.
std::vector<int32_t> UnitSlots(const Unit& unit) {
  std::vector<int32_t> out;
  for (int32_t i = 0, n = unit.CountBattleGear(false); i < n; ++i)
    if (const int32_t slot = unit.GetBattleGearSlot(unit.BattleGearAt(i)); slot != -1) out.push_back(slot);
  return out;
}

template <class Fn>
void ForUnitSlots(Unit& unit, Fn fn) {
  const ObjectHandle carrier(unit.GetHandle());
  // Each index is looked up again just before use and its carrier compared, since the callback for
  // an earlier slot may have released or reassigned it.
  for (int32_t index : UnitSlots(unit))
    if (BattleGearSlot* slot = BattleGearManager::FindUsedSlot(index); slot && slot->unit == carrier) fn(*slot);
}

}  // namespace

void BattleGearManager::MakeUnitSlotsReady(Unit& unit) {
  // Kind 0 passes false and the other kinds true, so the two groups become ready in different
  // ways.
  ForUnitSlots(unit, [](BattleGearSlot& slot) { slot.MakeReady(slot.GetTargetingKind() != 0); });
}

void BattleGearManager::MakeUnitSlotsUnready(Unit& unit) {
  ForUnitSlots(unit, [](BattleGearSlot& slot) { slot.MakeUnready(); });
}

void BattleGearManager::TellUnitRechargeRate(Unit& unit, float rate) {
  ForUnitSlots(unit, [rate](BattleGearSlot& slot) {
    // Slots without an indicator are skipped; the rate goes only to the clock on the button and
    // changes no recharge in the instance.
    if (slot.rechargeIndicator) slot.rechargeIndicator->speed = rate;
  });
}

// Sets the bit only. Units that lost the gear when the type was disabled do not get it back.
bool BattleGearManager::EnableBattleGearType(int32_t type) {
  if (!g_slots.initialised || !TypeRecord(type)) return false;
  g_slots.enabled.Set(uint32_t(type), true);
  return true;
}

bool BattleGearManager::DisableBattleGearType(int32_t type) {
  if (!g_slots.initialised || !TypeRecord(type)) return false;
  // The bit is cleared before any gear is removed, so chains that run during the removal cannot
  // create new slots of this type.
  g_slots.enabled.Set(uint32_t(type), false);
  // The carriers first, in list order: switching a gear off runs its chains,
  // which may change the list under a walk.
  std::vector<ObjectHandle> carriers;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
    if (n->value && n->value->HasBattleGear(type)) carriers.push_back(ObjectHandle(n->value->GetHandle()));
  // Handles are resolved again for each carrier, because removing gear from one unit may make
  // another disappear.
  for (ObjectHandle h : carriers)
    if (Unit* u = GetUnitByHandle(h)) u->RemoveBattleGear(type);
  return true;
}

bool BattleGearManager::IsBattleGearTypeEnabled(int32_t type) {
  // TypeRecord comes before Test because it also checks that the type is within the range of the
  // bit array.
  return g_slots.initialised && TypeRecord(type) && g_slots.enabled.Test(uint32_t(type));
}

// ---- costs ----

const BattleGearTypeRecord* BattleGearManager::TypeRecord(int32_t type) {
  if (!ValidGearType(type)) return nullptr;
  const BattleGearTypeRecord* r = GetBattleGearTypeRecord(type);
  return r && r->present ? r : nullptr;
}

bool BattleGearManager::CanAffordPurchase(int32_t type, int32_t player) {
  const BattleGearTypeRecord* r = TypeRecord(type);
  const Player* p = PlayerManager::GetPlayer(player);
  if (!r || !p) return false;
  // A missing type or player fails even while costs are switched off.
  if (!CostsCountNow()) return true;
  // Amounts are compared as 64-bit signed values, so a negative cost is met by any stock instead
  // of turning into a huge unsigned number. An exact match is enough: 100 food pays a price of
  // 100.
  return int64_t(p->food) >= gear_type::PurchaseFood(*r) && int64_t(p->ore) >= gear_type::PurchaseOre(*r) &&
         int64_t(p->powerUnits) >= gear_type::PurchasePower(*r);
}

// The balance is not compared here, so CanAffordPurchase has to be asked first. The trace shows
// the costs as the record gives them, negative ones included.
void BattleGearManager::PayPurchase(int32_t type, int32_t player) {
  const BattleGearTypeRecord* r = TypeRecord(type);
  Player* p = PlayerManager::GetPlayer(player);
  if (!r || !p) return;
  const int32_t food = gear_type::PurchaseFood(*r), ore = gear_type::PurchaseOre(*r),
                power = gear_type::PurchasePower(*r);
  p->SpendFood(CostAmount(food));
  p->SpendOre(CostAmount(ore));
  p->SpendPower(CostAmount(power));
  TracePayment("purchase", type, player, food, ore, power);
}

bool BattleGearManager::CanAffordUse(int32_t type, int32_t player) {
  const BattleGearTypeRecord* r = TypeRecord(type);
  const Player* p = PlayerManager::GetPlayer(player);
  if (!r || !p) return false;
  // A type whose use costs do not apply is affordable for any existing player, whatever amounts
  // its record holds.
  if (!CostsCountNow() || !gear_type::UseCostsApply(*r)) return true;
  return int64_t(p->food) >= gear_type::UseFood(*r) && int64_t(p->ore) >= gear_type::UseOre(*r) &&
         int64_t(p->powerUnits) >= gear_type::UsePower(*r);
}

void BattleGearManager::PayUse(int32_t type, int32_t player) {
  const BattleGearTypeRecord* r = TypeRecord(type);
  Player* p = PlayerManager::GetPlayer(player);
  if (!r || !p || !gear_type::UseCostsApply(*r)) return;
  // Copied out once so that the payment and the trace line work from the same amounts.
  const int32_t food = gear_type::UseFood(*r), ore = gear_type::UseOre(*r), power = gear_type::UsePower(*r);
  p->SpendFood(CostAmount(food));
  p->SpendOre(CostAmount(ore));
  p->SpendPower(CostAmount(power));
  TracePayment("use", type, player, food, ore, power);
}

void BattleGearManager::FillFreeGearTypes(Z_BitArray& set) {
  // Type 0 serves as the probe. When its record is missing the set is left untouched rather than
  // replaced by an empty one.
  if (!GetBattleGearTypeRecord(0)) return;  // the database is not loaded
  set.Allocate(kTypeCount);
  for (int32_t t = 0; t < kTypeCount; ++t)
    if (const BattleGearTypeRecord* r = TypeRecord(t); r && !gear_type::MustBePurchased(*r)) set.Set(uint32_t(t), true);
}

void BattleGearManager::SetCostSwitch(bool (*costsCount)()) { g_costsCount = costsCount; }
bool BattleGearManager::CostsCount() { return CostsCountNow(); }

// ---- hooks ----

void BattleGearManager::SetUnitRechargeHook(UnitRechargeHook hook, void* context) {
  g_unitHook = hook;
  g_unitContext = context;
}

void BattleGearManager::SetObjectRechargeHook(ObjectRechargeHook hook, void* context) {
  g_objectHook = hook;
  g_objectContext = context;
}

// Tells the interface side through one of two hooks: a unit carrier passes the unit, an object
// carrier passes the player from its view. An unused slot, an unset hook or an object that cannot
// be viewed means no call.
void BattleGearManager::NotifyRecharge(int32_t index, uint32_t rechargeMs) {
  BattleGearSlot* slot = FindUsedSlot(index);
  if (!slot) return;
  if (Unit* u = slot->GetUnit()) {
    if (g_unitHook) g_unitHook(rechargeMs, index, u, g_unitContext);
  } else if (slot->GetObject() != object_handle::kNone) {
    const BattleGearWorld& w = BattleGearWorld::Current();
    BattleGearObjectView view;
    if (g_objectHook && w.object && w.object(slot->object, view)) g_objectHook(rechargeMs, index, view.player, g_objectContext);
  }
}

void BattleGearManager::ClearRechargeIndicator(int32_t index) {
  // Cuts the slot's link to its indicator, so a later TellUnitRechargeRate no longer writes to it.
  if (BattleGearSlot* slot = FindUsedSlot(index)) slot->rechargeIndicator = nullptr;
}

// ---- range indicator ----

void BattleGearManager::SetRangeDecal(const BattleGearRangeDecal& decal) {
  // Must come before the assignment: the decal held now belongs to the old callbacks and has to go
  // back through them.
  ReleaseDecal();
  g_rangeDecal = decal;
}

float BattleGearManager::IndicatorAlpha(uint32_t time) {
  // A triangle between 0.5 and 1.0 with a period of one second.
  const uint32_t c = time % 1000u;
  // At 0 ms this gives 0.5, at 250 ms 0.75 and just before 500 ms almost 1.0. The other half runs
  // back down, with 0.75 again at 750 ms.
  if (c < 500u) return 0.5f + float(c) * 0.002f * 0.5f;
  return 1.0f - float(c - 500u) * 0.002f * 0.5f;
}

void BattleGearManager::ShowRangeIndicator(BattleGearSlot* slot, uint32_t time) {
  const BattleGearDefinitionRecord* d = slot && slot->Live() ? slot->Live()->record : nullptr;
  // Any one of these hides the indicator: no live instance or record, a gear that shows none, a
  // zero radius or no decal type.
  if (!slot || !d || !slot->ShowsRangeIndicator() || slot->GetIndicatorRadius() == 0.0f || d->indicatorDecalType == -1) {
    HideIndicator();
    return;
  }
  ReleaseDecal();
  // False when no take callback is set or the decal is refused. The indicator then counts as
  // visible, but updating and drawing skip it.
  g_slots.haveDecal = g_rangeDecal.take && g_rangeDecal.take(d->indicatorDecalType, time);
  // Slot and visible flag are set before placing, because PlaceIndicator reads the slot and may
  // hide the indicator again.
  g_slots.indicatorSlot = slot;
  g_slots.visible = true;
  PlaceIndicator(time);
}

void BattleGearManager::UpdateRangeIndicator(uint32_t time) {
  if (!g_slots.visible || !g_slots.haveDecal) return;
  // The decal's animation advances only when placement succeeded; a missing mouse point still
  // counts as success, so it goes on animating where it was.
  if (!PlaceIndicator(time)) return;
  if (g_rangeDecal.advance) g_rangeDecal.advance(time);
}

void BattleGearManager::DrawRangeIndicator(uint32_t time) {
  if (!g_slots.visible || !g_slots.haveDecal) return;
  UpdateRangeIndicator(time);
  // Visibility is tested a second time because the update may just have hidden the indicator, for
  // example when the carrier is gone.
  if (g_slots.visible && g_rangeDecal.draw) g_rangeDecal.draw();
}

// Writes the bit alone: unlike DisableBattleGearType it takes no gear from carriers, and it does
// not ask for a type record.
void BattleGearManager::RestoreTypeEnabled(int32_t type, bool enabled) {
  if (g_slots.initialised && type >= 0 && type < kTypeCount) g_slots.enabled.Set(uint32_t(type), enabled);
}

// The plain bit, without the record check that IsBattleGearTypeEnabled adds, so it reads back what
// RestoreTypeEnabled wrote.
bool BattleGearManager::TypeEnabledBit(int32_t type) {
  return g_slots.initialised && type >= 0 && type < kTypeCount && g_slots.enabled.Test(uint32_t(type));
}

// Puts the three fields back as given, without taking, releasing or placing a decal. The slot
// pointer is tested at the next placement.
void BattleGearManager::RestoreIndicator(BattleGearSlot* slot, bool visible, bool haveDecal) {
  g_slots.indicatorSlot = slot;
  g_slots.visible = visible;
  g_slots.haveDecal = haveDecal;
}

bool BattleGearManager::IsIndicatorVisible() { return g_slots.visible; }
BattleGearSlot* BattleGearManager::IndicatorSlot() { return g_slots.indicatorSlot; }

// ---- digest and trace ----

uint64_t BattleGearManager::StateHash() {
  uint64_t h = kFnv1aOffset;
  auto mix = [&h](uint64_t v) { Fnv1aMix64(h, v); };
  for (int32_t i : g_slots.used) {
    const BattleGearSlot& s = g_slots.slots[i];
    // Slot 4 with type 9 packs to 0x0000000900000004. Slots are mixed in used order, so a
    // different order of giving changes the hash.
    mix(uint64_t(uint32_t(i)) | uint64_t(uint32_t(s.gearType)) << 32);
    mix(uint64_t(s.unit) | uint64_t(s.object) << 32);
    mix(s.ready);
  }
  // Purchases are part of the digest as well, word by word and for each player seat, whether or
  // not any slot is in use.
  for (int32_t p = 0; p < Player::kPlayerCount; ++p) {
    const Z_BitArray& bought = PlayerManager::players[p].purchasedBattleGear;
    for (uint32_t w = 0; w < bought.WordCount(); ++w) mix(bought.Data()[w]);
  }
  return h;
}

void BattleGearManager::Trace(const char* what, const BattleGearSlot& slot) {
  const BattleGearWorld& w = BattleGearWorld::Current();
  // Leaving early also saves the calls for targeting kind and activity that are needed only for
  // the text.
  if (!w.trace) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s slot %d unit %08x object %08x type %d targeting %d active %d", what,
                int(slot.index), unsigned(slot.unit), unsigned(slot.object), int(slot.gearType),
                int(slot.GetTargetingKind()), slot.IsActive() ? 1 : 0);
  w.trace("gear slot", text);
}

void BattleGearManager::TracePayment(const char* what, int32_t type, int32_t player, int32_t food, int32_t ore,
                                     int32_t power) {
  const BattleGearWorld& w = BattleGearWorld::Current();
  if (!w.trace) return;
  char text[128];
  std::snprintf(text, sizeof text, "%s type %d player %d food %d ore %d power %d", what, int(type), int(player),
                int(food), int(ore), int(power));
  w.trace("gear payment", text);
}

// ---- notices of a hit ----

void BattleGearManager::OnAttackBegin(Unit& attacker, Unit& target) {
  // The start of an attack becomes the pool's attack notice and its end the damage notice. Handles
  // are passed on instead of references, so instances can compare them with the handles they
  // store.
  BattleGearInstancePool::NotifyUnitAttacks(ObjectHandle(attacker.GetHandle()), ObjectHandle(target.GetHandle()));
}

void BattleGearManager::OnAttackEnd(Unit& attacker, Unit& target) {
  BattleGearInstancePool::NotifyUnitDamaged(ObjectHandle(attacker.GetHandle()), ObjectHandle(target.GetHandle()));
}

void BattleGearManager::OnShieldBroken(Unit& unit) {
  BattleGearInstancePool::NotifyDamageShieldSpent(ObjectHandle(unit.GetHandle()));
}
