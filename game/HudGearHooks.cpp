/*
 * Connects the HUD's command grid and the game mouse to battle gear by filling their hook tables.
 * Gear facts are gathered anew on each query, and the button and click orders are queued as game
 * commands instead of changing gear directly. Aiming runs through one shared record: a checker
 * hook fills it and returns its address, the mouse hands that address back to the accept and order
 * hooks, and leaving the mode clears it. The recharge hooks start a clock wipe over the button and
 * leave it with the gear's slot.
 */
#include "game/HudGearHooks.h"

#include "buildings/PlayerManager.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Vector.h"
#include "game/GameClock.h"
#include "game/Object.h"
#include "hud/CommandButtons.h"
#include "hud/HudPanelServices.h"
#include "hud/MainHud.h"
#include "hud/SelectionInfoPanel.h"
#include "net/GameCommands.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "scene/HandleLookups.h"
#include "ui/ClockWipeManager.h"
#include "units/BattleGearOperations.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

using GearFacts = HudPanelServices::GearFacts;

int32_t GearLocal() { return PlayerManager::GetLocalPlayerIndex(); }

// The manager's slot of a unit's gear of a type; null when it carries none.
BattleGearSlot* CarriedGearSlot(Unit& unit, int32_t type) {
  BattleGearEntry entry;
  // The unit's entry holds only an index; the manager turns it into a slot. A negative index, or a
  // slot whose gear is not live, counts as not carried.
  if (!BattleGearOperations::FindBattleGear(unit, type, entry) || entry.slot < 0) return nullptr;
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(entry.slot);
  return slot && slot->Live() ? slot : nullptr;
}

float GearCharge(const BattleGearSlot& slot) {
  // The slot must be live, as nothing is checked here; CarriedGearSlot returns only such slots.
  // Gear recharged to 0.4 gives 0.4 and gear not recharging gives 1, so the latter wins in
  // PickCarrier.
  const BattleGearInstance* gear = slot.Live();
  return gear->recharging ? gear->rechargeProgress : 1.0f;
}

// The facts of one carried gear as the grid shows it to the local player.
void FillGearFacts(BattleGearSlot& slot, const BattleGearTypeRecord& r, GearFacts& g) {
  const int32_t local = GearLocal();
  const int32_t type = slot.gearType;
  // Needs a live slot, which both lookups, CarriedGearSlot and ObjectGearSlot, make sure of.
  const BattleGearInstance& gear = *slot.Live();
  g = GearFacts{};
  g.slot = gear_type::ButtonSlot(r);
  g.gearType = type;
  const Player* p = PlayerManager::GetPlayer(local);
  // The unsigned cast lets one comparison cover both ends: a type of -1 becomes 4294967295 and
  // fails the bit count test before Test is reached.
  g.bought = p && uint32_t(type) < p->purchasedBattleGear.BitCount() && p->purchasedBattleGear.Test(uint32_t(type));
  g.enabled = BattleGearManager::IsBattleGearTypeEnabled(type);
  g.active = gear.active != 0;
  // Slot and gear each keep a ready flag, and the button counts as ready only when both are set.
  g.ready = slot.ready != 0 && gear.ready != 0;
  g.recharging = gear.recharging != 0;
  g.targetKind = slot.GetTargetingKind();
  g.switchable = slot.CanUse();
  g.toggle = slot.IsToggle();
  // Both prices are judged against the local player's means.
  g.affordUse = BattleGearManager::CanAffordUse(type, local);
  g.affordPurchase = BattleGearManager::CanAffordPurchase(type, local);
  g.hasUseCost = gear_type::UseCostsApply(r);
  g.useCost = gear_type::UsePower(r);
  g.purchaseCost = gear_type::PurchasePower(r);
  g.normalImage = gear_type::FirstIcon(r);
  g.activeImage = gear_type::ActiveIcon(r);
  // Without a running indicator the wipe keeps the default set by the reset above.
  if (slot.rechargeIndicator) g.wipe = ClockWipeManager::Global().HandleOf(*slot.rechargeIndicator);
}

// The handle's unit only supplies the list of gear types; the facts come from the best carrier in
// the selection, which may be another unit. Returns the number of entries written, at most max.
int32_t SelectedUnitGear(ObjectHandle handle, GearFacts* out, int32_t max) {
  Unit* unit = GetUnitByHandle(handle);
  if (!unit || !out) return 0;
  int32_t n = 0;
  // i walks the unit's gear entries while n counts the facts written, so a skipped entry leaves no
  // gap in the output.
  for (int32_t i = 0; n < max; ++i) {
    const int32_t type = unit->BattleGearAt(i);
    if (type == -1) break;
    Unit* carrier = HudGearHooks::BestGearCarrier(type);
    // A gear without a best carrier ends the list, while one without a live slot or a record is
    // merely passed over.
    if (!carrier) break;
    BattleGearSlot* slot = CarriedGearSlot(*carrier, type);
    const BattleGearTypeRecord* r = BattleGearManager::TypeRecord(type);
    if (!slot || !r) continue;
    FillGearFacts(*slot, *r, out[n++]);
  }
  return n;
}

// The live slot of the gear an object carries; null when it carries none.
BattleGearSlot* ObjectGearSlot(ObjectHandle handle, int32_t type) {
  // The kind is tested first, so a handle of another kind is never looked up as a map object.
  const Object* o = object_handle::KindOf(handle) == object_handle::kMapObject ? GetObjectByHandle(handle) : nullptr;
  BattleGearSlot* slot = o && !o->IsDead() ? o->FindBattleGear(type) : nullptr;
  return slot && slot->Live() ? slot : nullptr;
}

bool ObjectGear(ObjectHandle handle, GearFacts& out) {
  const Object* o = object_handle::KindOf(handle) == object_handle::kMapObject ? GetObjectByHandle(handle) : nullptr;
  // Only the first gear the object gives is shown. Each later step passes a miss on, so the single
  // test of the record covers a lost object, no gear, a slot that is not live and a missing
  // record.
  const int32_t type = o ? o->GivenGearAt(0) : -1;
  BattleGearSlot* slot = type == -1 ? nullptr : ObjectGearSlot(handle, type);
  const BattleGearTypeRecord* r = slot ? BattleGearManager::TypeRecord(type) : nullptr;
  if (!r) return false;
  FillGearFacts(*slot, *r, out);
  return true;
}

// The units a gear command names: the local player's selected units of the
// current type, keyed as the selection commands are (by the next tick's list).
void SelectedOfCurrentType(Z_BitArray& mask, uint32_t& key) {
  UnitManager::BuildSelectionMask(GearLocal(), SelectionManager::CurrentType(), mask);
  // At tick 100 the key is 101. Mask and key are made together because the commands below take
  // them as a pair.
  key = GameClock::TickCount() + 1;
}

void ToggleSelectedGear(int32_t type, bool activate, uint32_t modifiers) {
  Unit* carrier = HudGearHooks::BestGearCarrier(type);
  if (!carrier) return;
  Z_BitArray mask;
  uint32_t key = 0;
  SelectedOfCurrentType(mask, key);
  // Activation names the best carrier besides the mask. Deactivation sends the mask alone and
  // passes its modifiers through ComputeModifier first.
  if (activate) {
    GameCommands::AddBattleGearActivateCommand(GearLocal(), key, uint8_t(modifiers), uint16_t(type),
                                               ObjectHandle(carrier->GetHandle()), mask);
  } else {
    GameCommands::AddBattleGearDeactivateCommand(GearLocal(), key, GameCommands::ComputeModifier(uint8_t(modifiers)),
                                                 uint32_t(type), mask);
  }
}

void GearRangePreview(int32_t type, bool show) {
  Unit* carrier = show ? HudGearHooks::BestGearCarrier(type) : nullptr;
  // A null slot takes the preview away, which covers both hiding it and finding no carrier.
  BattleGearManager::ShowRangeIndicator(carrier ? CarriedGearSlot(*carrier, type) : nullptr,
                                        GameClock::Instance().renderTime.current);
}

// A gear of the local player starts recharging: when a selected unit carries
// that gear, its button gets the clock wipe for the recharge time, and the
// slot keeps it (its carrier's rate sets the wipe's speed; the wipe forgets
// the slot when it ends).
void OnGearRecharge(uint32_t rechargeMs, int32_t index, Unit* unit, void*) {
  MainHud* hud = MainHud::Current();
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(index);
  // Only the local player's buttons are on this HUD, so the gear of other owners is ignored.
  if (!hud || !unit || !slot || unit->GetOwner() != GearLocal()) return;
  const BattleGearTypeRecord* r = BattleGearManager::TypeRecord(slot->gearType);
  // The best carrier serves only as a test that the selection shows this gear; it need not be the
  // unit that recharges.
  if (!r || !HudGearHooks::BestGearCarrier(slot->gearType)) return;
  if (slot->rechargeIndicator) {
    ClockWipeManager& wipes = ClockWipeManager::Global();
    wipes.Free(wipes.HandleOf(*slot->rechargeIndicator));
    // Cleared at once because StartGearWipe may return null, and the slot would then keep pointing
    // at the freed wipe.
    slot->rechargeIndicator = nullptr;
  }
  if (ClockWipe* wipe = CommandButtons::StartGearWipe(*hud, gear_type::ButtonSlot(*r), rechargeMs, index))
    slot->SetRechargeIndicator(wipe);
}

// A gear an object carries for the local player starts recharging: while
// the selected object's type gives that gear, the object's button gets the
// clock wipe, kept by the slot as the units' wipes are.
void OnObjectGearRecharge(uint32_t rechargeMs, int32_t index, int32_t player, void*) {
  MainHud* hud = MainHud::Current();
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(index);
  if (!hud || !slot || player != GearLocal()) return;
  const Object* selected = GetObjectByHandle(SelectionManager::SelectedObject());
  // ObjectGearType gives -1 for an object without a type, and its button then gets no wipe.
  if (!selected || HudGearHooks::ObjectGearType(*selected) != slot->gearType) return;
  if (slot->rechargeIndicator) {
    ClockWipeManager& wipes = ClockWipeManager::Global();
    wipes.Free(wipes.HandleOf(*slot->rechargeIndicator));
    slot->rechargeIndicator = nullptr;
  }
  // The object's gear uses button 0, where the units' gear takes its button from the type record.
  if (ClockWipe* wipe = CommandButtons::StartGearWipe(*hud, 0, rechargeMs, index)) slot->SetRechargeIndicator(wipe);
}

// The gear aimed in the game mouse's mode 9: the checker the mouse holds is
// this record, and it answers for the gear type's best carrier, or for the
// selected object's gear when the object button aimed it.
struct AimedGear {
  int32_t type = -1;
  ObjectHandle object = object_handle::kNone;
};
// Holds one aim at a time, and a new aim overwrites the old one. Its address is what marks a
// checker as belonging to these hooks.
AimedGear g_aimed;

// Looks the slot up again on every call, so the answer follows the selection: if the best carrier
// dies between aiming and clicking, another may take its place. The carrier is cleared first and
// stays null for an object's gear.
BattleGearSlot* AimedSlot(const void* checker, Unit** carrierOut = nullptr) {
  if (carrierOut) *carrierOut = nullptr;
  // Turns away a checker that is not this record, and an aim that has been cleared.
  if (checker != &g_aimed || g_aimed.type == -1) return nullptr;
  if (g_aimed.object != object_handle::kNone) return ObjectGearSlot(g_aimed.object, g_aimed.type);
  Unit* carrier = HudGearHooks::BestGearCarrier(g_aimed.type);
  if (carrierOut) *carrierOut = carrier;
  return carrier ? CarriedGearSlot(*carrier, g_aimed.type) : nullptr;
}

bool AimedAccepts(const void* checker, ObjectHandle target) {
  BattleGearSlot* slot = AimedSlot(checker);
  if (!slot) return false;
  // The target's kind picks the validity test; a kind without a case is refused.
  switch (object_handle::KindOf(target)) {
    case object_handle::kUnit: return slot->IsUnitValidTarget(GetUnitByHandle(target), false);
    case object_handle::kBuilding: return slot->IsBuildingValidTarget(target, false);
    case object_handle::kMapObject: return slot->IsObjectValidTarget(target, false);
    default: return false;
  }
}

bool AimedAcceptsPoint(const void* checker, const Z_Vector& point) {
  BattleGearSlot* slot = AimedSlot(checker);
  // The slot test comes first, so a lost aim accepts no point.
  return slot && slot->IsLocationValidTarget(&point, false);
}

void CarrierSpeaks(int32_t event, Unit* carrier) {
  // Speech is optional: with no hook set or no carrier, nothing is said.
  if (carrier && GameMouse::feedback.speech) GameMouse::feedback.speech(event, ObjectHandle(carrier->GetHandle()));
}

void AimedOnTarget(uint8_t keys, const void* checker, ObjectHandle target) {
  Unit* carrier = nullptr;
  if (!AimedSlot(checker, &carrier) || !carrier) return;
  Z_BitArray mask;
  uint32_t key = 0;
  // The mask is taken at the click, so the command names the units selected now and not those
  // selected when the aim began.
  SelectedOfCurrentType(mask, key);
  const ObjectHandle first = ObjectHandle(carrier->GetHandle());
  const uint16_t type = uint16_t(g_aimed.type);
  switch (object_handle::KindOf(target)) {
    case object_handle::kUnit:
      GameCommands::AddBattleGearOnUnitCommand(GearLocal(), keys, type, first, key, target, mask);
      break;
    case object_handle::kBuilding:
      GameCommands::AddBattleGearOnBuildingCommand(GearLocal(), key, first, keys, type, target, mask);
      break;
    case object_handle::kMapObject:
      GameCommands::AddBattleGearOnObjectCommand(GearLocal(), key, keys, type, target, mask);
      break;
    // Returns before the speech below, so the carrier answers only when a command has been queued.
    default: return;
  }
  CarrierSpeaks(1, carrier);
}

void AimedOnLocation(uint8_t keys, const void* checker, const Z_Vector& point) {
  Unit* carrier = nullptr;
  if (!AimedSlot(checker, &carrier) || !carrier) return;
  Z_BitArray mask;
  uint32_t key = 0;
  SelectedOfCurrentType(mask, key);
  GameCommands::AddBattleGearOnLocationCommand(GearLocal(), key, ObjectHandle(carrier->GetHandle()), keys,
                                               uint16_t(g_aimed.type), point.x, point.y, point.z, mask);
  CarrierSpeaks(1, carrier);
}

void AimedRefused(const void* checker) {
  Unit* carrier = nullptr;
  // A refusal queues nothing; the carrier speaks event 9 in place of the 1 used for an order.
  if (AimedSlot(checker, &carrier)) CarrierSpeaks(9, carrier);
}

}  // namespace

int32_t HudGearHooks::PickCarrier(const GearCandidate* candidates, int32_t count) {
  // The first candidate decides whether there is a choice at all, even if it is dead: when it does
  // not carry the gear, the others are not looked at.
  if (!candidates || count <= 0 || !candidates[0].carries) return -1;
  int32_t best = -1;
  for (int32_t i = 0; i < count; ++i) {
    const GearCandidate& c = candidates[i];
    // The strict comparison keeps the earlier unit on a tie: charges of 0.4, 1 and 1 pick index 1.
    // If every carrier is dead the result stays -1.
    if (c.carries && c.alive && (best == -1 || c.charge > candidates[best].charge)) best = i;
  }
  return best;
}

int32_t HudGearHooks::ObjectGearType(const Object& object) {
  const ObjectTypeRecord* t = object.GetType();
  return t ? t->givenGear : -1;
}

int32_t HudGearHooks::OccupantOwner(const Object& object) {
  for (uint32_t i = 0; i < object.GetWorkSlotCount(); ++i)
    if (const Unit* u = object.GetWorkSlotOccupant(i)) return u->GetOwner();
  return -1;
}

Unit* HudGearHooks::BestGearCarrier(int32_t gearType) {
  const int32_t type = SelectionManager::CurrentType();
  // Scratch space rewritten by each call, so only the returned unit may be kept, not a place in
  // these arrays.
  static Unit* units[SelectionManager::kMaxUnits];
  static GearCandidate candidates[SelectionManager::kMaxUnits];
  int32_t n = 0;
  for (uint32_t i = 0; i < SelectionManager::SelectionCount() && uint32_t(n) < SelectionManager::kMaxUnits; ++i) {
    Unit* u = GetUnitByHandle(SelectionManager::SelectedUnit(i));
    // Units of other types take no index, so candidate 0 is the first unit of the current type, as
    // PickCarrier's first test expects.
    if (!u || u->typeId != type) continue;
    const BattleGearSlot* slot = CarriedGearSlot(*u, gearType);
    units[n] = u;
    // Without a slot the charge is only a filler, since PickCarrier compares the charges of
    // carriers alone.
    candidates[n] = GearCandidate{slot != nullptr, !u->IsDeadOrDying(), slot ? GearCharge(*slot) : 0.0f};
    ++n;
  }
  const int32_t best = PickCarrier(candidates, n);
  return best == -1 ? nullptr : units[best];
}

void HudGearHooks::Install() {
  HudPanelServices& s = SelectionInfoPanel::services;
  s.unitGear = &SelectedUnitGear;
  s.purchaseGear = [](int32_t type) { GameCommands::AddPurchaseBattleGearCommand(uint16_t(type), 0x7FFF, GearLocal()); };
  s.toggleGear = &ToggleSelectedGear;
  s.gearRangePreview = &GearRangePreview;
  BattleGearManager::SetUnitRechargeHook(&OnGearRecharge, nullptr);
  // Mode 9: the button's gear aimed by the next click in the world.
  s.gearChecker = [](int32_t type) -> const void* {
    // The whole record is replaced, so the object of an earlier aim cannot linger and divert
    // AimedSlot from the units.
    g_aimed = AimedGear{type, object_handle::kNone};
    return &g_aimed;
  };
  // The selected object's own gear: its facts, range preview and aim.
  s.objectGear = &ObjectGear;
  s.objectGearRangePreview = [](ObjectHandle object, int32_t type, bool show) {
    BattleGearManager::ShowRangeIndicator(show ? ObjectGearSlot(object, type) : nullptr,
                                          GameClock::Instance().renderTime.current);
  };
  s.objectGearChecker = [](ObjectHandle object, int32_t type) -> const void* {
    // Returns the same address as the units' checker; the object field alone tells the two aims
    // apart.
    g_aimed = AimedGear{type, object};
    return &g_aimed;
  };
  BattleGearManager::SetObjectRechargeHook(&OnObjectGearRecharge, nullptr);
  // Answers -1 as soon as the aimed gear no longer resolves to a slot, even though the record
  // still holds its type.
  GameMouse::world.gearType = [](const void* checker) { return AimedSlot(checker) ? g_aimed.type : -1; };
  GameMouse::world.gearAccepts = &AimedAccepts;
  GameMouse::world.gearAcceptsPoint = &AimedAcceptsPoint;
  GameMouse::orders.gearOnTarget = &AimedOnTarget;
  GameMouse::orders.gearOnLocation = &AimedOnLocation;
  GameMouse::orders.gearRefused = &AimedRefused;
  // Leaving the mode ends the aim and its range preview.
  GameMouse::clearGearPendingTarget = [] {
    // With the type back at -1, a checker pointer still held elsewhere resolves to no slot.
    g_aimed = AimedGear{};
    BattleGearManager::ShowRangeIndicator(nullptr, GameClock::Instance().renderTime.current);
  };
}
