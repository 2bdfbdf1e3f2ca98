/*
 * Carries out battle gear, spell and catapult records for one executing player. Run checks a
 * record's length and player, then dispatches on the opcode. Gear use on a unit set goes through
 * WalkGearUnits, which resolves the lead and the units, applies the gear type's rules and calls
 * one small function per unit that acts; the other records have a handler of their own. World
 * lookups are made when the record runs, so a handle that went stale on the way does nothing. The
 * services in g_powerServices are shared by every handler and replace or complete the built-in
 * behaviour.
 */
#include "net/PowerCommandHandlers.h"

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Vector.h"
#include "net/CommandRecord.h"
#include "net/GameCommandExecutor.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/BattleGearOperations.h"
#include "units/Unit.h"
#include "units/UnitOrderPool.h"

namespace {

namespace rec = command_record;

PowerCommandHandlers::Services g_powerServices;

// A record the sender has no right to: it changes nothing and is counted.
bool RefusePowerRecord(const uint8_t* r, int32_t player) {
  // The top bit is masked off as in Run, so a refusal is counted under the same opcode number that
  // was dispatched. The constant true lets a handler refuse and consume the record in one return.
  GameCommandExecutor::CountRefusal(rec::U16(r) & 0x7FFF, player);
  return true;
}

// The unsigned type makes one comparison enough: -1 cast to uint32_t is far above 60 and fails
// too.
bool GearTypeInRange(uint32_t type) { return type < uint32_t(PowerCommandHandlers::kGearTypeCount); }

// The rules are reset first, so a type known only from its database record keeps all three flags
// clear. When the service is set, its answer is final and the database is not asked.
bool RulesOf(int32_t type, PowerCommandHandlers::GearRules& out) {
  out = PowerCommandHandlers::GearRules{};
  if (g_powerServices.gearRules) return g_powerServices.gearRules(type, out);
  const BattleGearTypeRecord* r = GetBattleGearTypeRecord(type);
  return r && r->present;
}

bool CanAffordUse(int32_t player, int32_t type) {
  return !g_powerServices.canAffordUse || g_powerServices.canAffordUse(player, type);
}

void ChargeUseCost(int32_t player, int32_t type) {
  if (g_powerServices.chargeUseCost)
    g_powerServices.chargeUseCost(player, type);
  else
    BattleGearOperations::ChargeUseCost(type, player);
}

// Death is tested as well as the handle, because a dying unit can still resolve.
Unit* LiveGearUnit(ObjectHandle h) {
  Unit* u = GetUnitByHandle(h);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

// What one designated unit does with the gear; isLead for the record's lead unit.
using Act = void (*)(const uint8_t* r, Unit& u, bool isLead, int32_t type);

// Walks a gear record's units. With a lead unit (every set record but 52)
// a lead that died consumes the record; a lead of another player refuses it.
void WalkGearUnits(const uint8_t* r, uint32_t length, int32_t player, int32_t type, bool hasLead,
                   ObjectHandle leadHandle, Act act) {
  // The range test comes before RulesOf so that neither the service nor the database sees an index
  // outside the table.
  if (!GearTypeInRange(uint32_t(type))) return;
  PowerCommandHandlers::GearRules rules;
  if (!RulesOf(type, rules)) return;
  Unit* lead = nullptr;
  if (hasLead) {
    lead = LiveGearUnit(leadHandle);
    if (!lead) return;
    if (lead->GetOwner() != player) {
      RefusePowerRecord(r, player);
      return;
    }
  }
  // Static storage keeps the large array off the stack. Its contents last only until the next
  // call, so an act function must not start another walk.
  static ObjectHandle units[SelectionManager::kMaxUnits];
  const uint32_t n = GameCommandExecutor::ResolveUnitSet(player, r, length, units, SelectionManager::kMaxUnits);
  auto eligible = [player](Unit* u) { return u && u->GetOwner() == player; };
  if (rules.appliesToEach) {
    for (uint32_t i = 0; i < n; ++i) {
      Unit* u = LiveGearUnit(units[i]);
      if (!u) continue;
      // Affordability is asked again before each unit because an act can charge at once. If the
      // first two of three units use up what the player can pay, the loop ends before the third.
      if (rules.hasUseCost && lead && !CanAffordUse(lead->GetOwner(), type)) break;
      // A unit of another player is passed over without a refusal; only a foreign lead refuses the
      // record. The lead gets isLead here only if it is also in the resolved set.
      if (eligible(u)) act(r, *u, u == lead, type);
    }
    return;
  }
  // The lead acts alone and need not appear in the resolved unit set.
  if (lead) {
    if (CanAffordUse(lead->GetOwner(), type)) act(r, *lead, true, type);
    return;
  }
  // Without a lead, the first live unit settles the record: dead ones before it are skipped, and
  // nothing after it is tried.
  for (uint32_t i = 0; i < n; ++i) {
    Unit* u = LiveGearUnit(units[i]);
    if (!u) continue;
    if (eligible(u)) act(r, *u, false, type);
    return;
  }
}

// 49: instant gear outside the queue is used at once, else an order.
void ActivateOn(const uint8_t* r, Unit& u, bool isLead, int32_t type) {
  const rec::Modifier mod = rec::ReadModifier(r + 8);
  // A queued order gets mode 0; otherwise the lead gets 2 and the other units 1. Instant gear with
  // the queue modifier therefore still becomes an order.
  const uint32_t mode = mod.queue ? 0u : (isLead ? 2u : 1u);
  PowerCommandHandlers::GearRules rules;
  // The result can be ignored: WalkGearUnits has already stopped for a type without rules.
  RulesOf(type, rules);
  if (rules.instant && (mode == 1 || mode == 2)) {
    BattleGearEntry entry;
    // The gear is looked up before the charge, so a unit that does not carry it costs the player
    // nothing.
    if (!BattleGearOperations::FindBattleGear(u, type, entry)) return;
    ChargeUseCost(u.GetOwner(), type);
    BattleGearOperations::ActivateForObject(entry);
    return;
  }
  UnitOrderPool::IssueBattleGearActivate(&u, uint32_t(type), mode, 0);
}

// The target is resolved anew for each acting unit. The modifier's offset differs between the
// target records, so each of these functions reads its own.
void TargetUnit(const uint8_t* r, Unit& u, bool, int32_t type) {
  const Unit* target = LiveGearUnit(rec::U32(r + 16));
  if (!target) return;
  const rec::Modifier mod = rec::ReadModifier(r + 4);
  UnitOrderPool::IssueBattleGearTargetUnitOnObject(&u, target, uint32_t(type), 1, mod.flagB, mod.Mode(), 0);
}

void TargetBuilding(const uint8_t* r, Unit& u, bool, int32_t type) {
  const Building* target = GetBuildingByHandle(rec::U32(r + 16));
  if (!target || target->IsDeadOrRemoved()) return;
  const rec::Modifier mod = rec::ReadModifier(r + 12);
  UnitOrderPool::IssueBattleGearTargetBuildingOnObject(&u, target, uint32_t(type), 1, mod.flagB, mod.Mode(), 0);
}

void TargetObject(const uint8_t* r, Unit& u, bool, int32_t type) {
  const ObjectHandle h = rec::U32(r + 12);
  // The kind is tested first, so a unit or building handle in this field is dropped before the
  // object lookup.
  if (object_handle::KindOf(h) != object_handle::kMapObject) return;
  const SceneObject* target = FindObjectByHandle(h);
  if (!target || target->IsDying()) return;
  const rec::Modifier mod = rec::ReadModifier(r + 8);
  UnitOrderPool::IssueBattleGearTargetObjectOnObject(&u, target, uint32_t(type), 1, mod.flagB, mod.Mode(), 0);
}

void TargetLocation(const uint8_t* r, Unit& u, bool, int32_t type) {
  Z_Vector at;
  // A point that cannot be read drops the order before anything is issued.
  if (!rec::Point(r + 16, 3, at)) return;
  const rec::Modifier mod = rec::ReadModifier(r + 12);
  UnitOrderPool::IssueBattleGearTargetLocationAt(&u, at, uint32_t(type), 1, mod.flagB, mod.Mode(), 0);
}

// 59: every designated unit (or the first alone) puts the gear away.
bool Deactivate(const uint8_t* r, uint32_t length, int32_t player) {
  const uint32_t type = rec::U32(r + 10);
  PowerCommandHandlers::GearRules rules;
  if (!GearTypeInRange(type) || !RulesOf(int32_t(type), rules)) return true;
  static ObjectHandle units[SelectionManager::kMaxUnits];
  const uint32_t n = GameCommandExecutor::ResolveUnitSet(player, r, length, units, SelectionManager::kMaxUnits);
  for (uint32_t i = 0; i < n; ++i) {
    Unit* u = LiveGearUnit(units[i]);
    if (!u || u->GetOwner() != player) continue;
    BattleGearEntry entry;
    if (BattleGearOperations::FindBattleGear(*u, int32_t(type), entry)) BattleGearOperations::DeactivateForObject(entry);
    // The break comes after the owner and life tests, so dead or foreign units do not use up the
    // single turn. A live unit of the player does, even when it lacks the gear.
    if (!rules.appliesToEach) break;
  }
  return true;
}

// 31: a player buys for itself alone: a record naming any other player, a
// computer player included (it buys by a direct call on every machine), does
// nothing; and only what it can pay: a purchase it cannot afford is refused
// before anything is paid or marked.
bool Purchase(const uint8_t* r, int32_t player) {
  const uint32_t type = rec::U16(r + 2);
  const uint16_t instance = rec::U16(r + 4);
  const uint32_t buyer = rec::U32(r + 6);
  Player* p = PlayerManager::GetPlayer(player);
  if (!p || !GearTypeInRange(type)) return true;
  if (buyer != uint32_t(player)) return RefusePowerRecord(r, player);
  // With the service set, payment and marking are its work, and a false answer becomes a counted
  // refusal.
  if (g_powerServices.purchase)
    return g_powerServices.purchase(player, int32_t(type), instance) ? true : RefusePowerRecord(r, player);
  // A bit exists only when the count is above its index: type 60 needs at least 61 bits. Growing
  // with false leaves the added types unpurchased.
  if (p->purchasedBattleGear.BitCount() <= type) p->purchasedBattleGear.Resize(Player::kBattleGearTypeCount, false);
  p->purchasedBattleGear.Set(type, true);
  return true;
}

bool ChargeUse(const uint8_t* r, int32_t player) {
  const uint32_t type = rec::U16(r + 2);
  if (!GearTypeInRange(type)) return true;
  if (rec::U32(r + 4) != uint32_t(player)) return RefusePowerRecord(r, player);
  ChargeUseCost(player, int32_t(type));
  return true;
}

// 41: the sender casts its own spell, and only when the spell rules let it
// now (its power, a running exclusive spell, the type's own rules).
bool CastSpell(const uint8_t* r, int32_t player) {
  const uint32_t spell = rec::U16(r + 4);
  Z_Vector at;
  // A malformed spell number or point is dropped before the ownership test, so it is not counted
  // as a refusal.
  if (spell >= uint32_t(PowerCommandHandlers::kSpellCount) || !rec::Point(r + 16, 3, at)) return true;
  if (rec::U16(r + 2) != uint32_t(player)) return RefusePowerRecord(r, player);
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p || !g_powerServices.castSpell) return true;
  if (p->defeated) return RefusePowerRecord(r, player);
  if (g_powerServices.canCast && !g_powerServices.canCast(int32_t(spell), player)) return RefusePowerRecord(r, player);
  // The target handle is passed on unresolved; what it means for the spell is left to the service.
  g_powerServices.castSpell(int32_t(spell), player, at, rec::U32(r + 6));
  return true;
}

bool ObjectGearAt(const uint8_t* r, int32_t player) {
  const uint32_t type = rec::U16(r + 4);
  Z_Vector at;
  if (!GearTypeInRange(type) || !rec::Point(r + 6, 3, at)) return true;
  // The record names no object: the acting one is the player's selected object at the time the
  // record runs.
  const ObjectHandle h = SelectionManager::GetPlayerSelectedObject(player);
  const SceneObject* o = object_handle::KindOf(h) == object_handle::kMapObject ? FindObjectByHandle(h) : nullptr;
  if (o && !o->IsDying() && g_powerServices.objectGearAt) g_powerServices.objectGearAt(h, int32_t(type), at);
  return true;
}

bool StartObjectGear(const uint8_t* r) {
  if (g_powerServices.startObjectGear) g_powerServices.startObjectGear(rec::U32(r + 2));
  return true;
}

bool CatapultFire(const uint8_t* r, int32_t player) {
  Z_Vector at;
  if (!rec::Point(r + 4, 3, at)) return true;
  // The building also comes from the player's selection, not from the record, so its owner still
  // has to be checked.
  Building* b = GetBuildingByHandle(SelectionManager::GetPlayerSelectedBuilding(player));
  if (!b || b->IsDeadOrRemoved() || b->IsInactive()) return true;
  if (b->GetOwner() != player) return RefusePowerRecord(r, player);
  const PowerCommandHandlers::Services& s = g_powerServices;
  if (!s.catapultReady || !s.catapultFire || !s.catapultReady(*b)) return true;
  if (!s.inLineOfSight || !s.inLineOfSight(player, at.x, at.y)) return true;
  // Distance is measured in the ground plane, height ignored, and compared squared to avoid a
  // root. Offsets 27 and 36 give 729 + 1296 = 2025, which fires; 27 and 35 give 1954, which does
  // not.
  const float dx = at.x - b->position.x, dy = at.y - b->position.y;
  if (dx * dx + dy * dy < PowerCommandHandlers::kCatapultMinDistanceSquared) return true;
  s.catapultFire(*b, at, rec::U16(r + 2));
  return true;
}

}  // namespace

// The reference is to the live table, so an entry set through it counts from the next record on.
PowerCommandHandlers::Services& PowerCommandHandlers::Get() { return g_powerServices; }

bool PowerCommandHandlers::Run(const uint8_t* record, uint32_t length, int32_t player) {
  if (!record || length < 2) return false;
  const uint16_t opcode = rec::U16(record) & 0x7FFF;
  const int32_t fixed = GameCommandExecutor::FixedLength(opcode);
  // The handlers read at fixed offsets without length tests of their own and rely on this check.
  // False is returned for malformed records alone; a missing player consumes the record.
  if (fixed < 0 || length < uint32_t(fixed)) return false;
  if (!PlayerManager::GetPlayer(player)) return true;
  const uint8_t* r = record;
  switch (opcode) {
    case 31: return Purchase(r, player);
    case 32: return ChargeUse(r, player);
    case 41: return CastSpell(r, player);
    // Type and lead sit at different offsets in each gear record, so they are read here and the
    // walk stays independent of the layout.
    case 49: WalkGearUnits(r, length, player, rec::U16(r + 10), true, rec::U32(r + 12), &ActivateOn); return true;
    case 50: WalkGearUnits(r, length, player, rec::U16(r + 6), true, rec::U32(r + 8), &TargetUnit); return true;
    case 51: WalkGearUnits(r, length, player, rec::U16(r + 14), true, rec::U32(r + 8), &TargetBuilding); return true;
    case 52: WalkGearUnits(r, length, player, rec::U16(r + 10), false, object_handle::kNone, &TargetObject); return true;
    case 53: WalkGearUnits(r, length, player, rec::U16(r + 14), true, rec::U32(r + 8), &TargetLocation); return true;
    case 55: return ObjectGearAt(r, player);
    case 59: return Deactivate(r, length, player);
    case 60: return StartObjectGear(r);
    case 61: return CatapultFire(r, player);
    default: return true;
  }
}

void PowerCommandHandlers::Install() {
  // Every opcode gets the same function, which reads the opcode again to dispatch; a new one needs
  // both a kOpcodes entry and a case in Run.
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, &Run);
}

void PowerCommandHandlers::Uninstall() {
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, nullptr);
}
