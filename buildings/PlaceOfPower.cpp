/*
 * Holds one place's owner, carrier handles and affected units, and decides which units its bonus
 * reaches. SetOwner is the way through an ordinary change of hands: it takes the health factor
 * from the losing side, stores the owner, lets OwnerChanged update the carrier and tell the local
 * player, gathers the affected units again and gives the factor to the gaining side. That order
 * matters, because AffectsUnit reads the current owner and the current affected list. Sound, panel
 * and colour effects go through service hooks, each of which may be unset.
 */
#include "buildings/PlaceOfPower.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameObjectBase.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

PlaceOfPowerServices& Services() { return PlaceOfPowerServices::Get(); }

bool IsPlayer(int32_t p) { return p >= 0 && p < PlaceOfPowerManager::kPlayerCount; }

// Allied owners only: a place without an owner is nobody's ally.
bool Allied(int32_t a, int32_t b) { return IsPlayer(a) && IsPlayer(b) && PlayerManager::AreAllied(a, b); }

// The slot part of the unit's handle, used as the index into affectedHandles; callers check it
// against kUnitSlots.
uint32_t SlotBit(const Unit& u) { return object_handle::SlotOf(ObjectHandle(u.GetHandle())); }

// Null when the player, his side's record or the record's data is absent, so callers simply stay
// silent.
const PlayerSideRecord* SideOf(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  const PlayerSideRecord* side = p ? GetPlayerSideRecord(p->side) : nullptr;
  return side && side->present ? side : nullptr;
}

// A narration of -1 stands for none.
void Narrate(int32_t narration) {
  if (narration != -1 && Services().playNarration) Services().playNarration(narration);
}

}  // namespace

PlaceOfPower::PlaceOfPower() {
  // The member's braces fill the table with zeros; the loop sets the value that the membership
  // test treats as no unit.
  for (ObjectHandle& h : affectedHandles) h = object_handle::kNone;
}

// Leaves index alone: it names the pool slot, which stays the same while the slot is freed and
// taken again.
void PlaceOfPower::Clear() {
  type = -1;
  typeRecord = nullptr;
  object = building = object_handle::kNone;
  owner = -1;
  radius = 0.0f;
  effectKind = -1;
  global = false;
  lastPayment = 0;
  paymentStarted = false;
  ClearAffected();
}

// Resets only the table entries of listed units instead of all 1000. The list must therefore be
// walked before it is emptied.
void PlaceOfPower::ClearAffected() {
  for (auto* n = affectedUnits.Head(); n; n = n->next) {
    const uint32_t slot = SlotBit(*n->value);
    if (slot < kUnitSlots) affectedHandles[slot] = object_handle::kNone;
  }
  affectedUnits.Clear();
}

void PlaceOfPower::AddAffected(Unit* unit) {
  const uint32_t slot = SlotBit(*unit);
  // A unit without a table entry stays out of the list as well, so that the two keep the same
  // members.
  if (slot >= kUnitSlots) return;
  affectedUnits.Add(unit);
  affectedHandles[slot] = ObjectHandle(unit->GetHandle());
}

// An object handle of another kind is not cast but passed over, and the building handle is tried
// next.
GameObjectBase* PlaceOfPower::Carrier() const {
  // Handles of kind 2 name map objects, which are all game objects.
  if (object != object_handle::kNone && object_handle::KindOf(object) == object_handle::kMapObject)
    if (SceneObject* o = FindObjectByHandle(object)) return static_cast<GameObjectBase*>(o);
  if (building != object_handle::kNone)
    if (Building* b = GetBuildingByHandle(building)) return b;
  return nullptr;
}

// When an object handle is set it alone decides; the building is looked at only for a place
// without one.
bool PlaceOfPower::HasCarrier() const {
  if (object != object_handle::kNone) return FindObjectByHandle(object) != nullptr;
  return building != object_handle::kNone && GetBuildingByHandle(building) != nullptr;
}

bool PlaceOfPower::GetPosition(Z_Vector& out) const {
  const SceneObject* carrier = nullptr;
  if (object != object_handle::kNone) carrier = FindObjectByHandle(object);
  if (!carrier && building != object_handle::kNone) carrier = GetBuildingByHandle(building);
  if (!carrier) return false;
  out = carrier->position;
  return true;
}

Z_Vector PlaceOfPower::GetPosition() const {
  // Stays the origin when the carrier has gone, since the other overload then leaves its argument
  // untouched.
  Z_Vector p{0.0f, 0.0f, 0.0f, 1.0f};
  GetPosition(p);
  return p;
}

bool PlaceOfPower::IsGlobal() const {
  return typeRecord && typeRecord->rangeLimited == 0 && typeRecord->allUnitTypes != 0;
}

// The tests run from widest to narrowest. A type open to all accepts even an unknown unit type of
// -1; otherwise a negative type is turned away before it could match a list entry.
bool PlaceOfPower::PassesTypeFilter(int32_t unitType) const {
  if (!typeRecord) return false;
  if (typeRecord->allUnitTypes) return true;
  if (unitType < 0) return false;
  if (typeRecord->experiencedUnitTypes) {
    const UnitTypeRecord* u = unitType < UnitManager::kUnitTypeCount ? GetUnitTypeRecord(unitType) : nullptr;
    if (u && u->present && u->heroFlag) return true;
  }
  for (int32_t listed : typeRecord->unitTypes)
    if (listed == unitType) return true;
  return false;
}

bool PlaceOfPower::AffectsUnit(const Unit& unit) const {
  if (!typeRecord) return false;
  if (typeRecord->rangeLimited) {
    const uint32_t slot = SlotBit(unit);
    const ObjectHandle h = ObjectHandle(unit.GetHandle());
    // Comparing the whole handle, not just the slot, keeps out a new unit that has taken over a
    // gathered unit's slot.
    return slot < kUnitSlots && h != object_handle::kNone && affectedHandles[slot] == h;
  }
  return PassesTypeFilter(unit.GetTypeId()) && Allied(owner, unit.GetOwner());
}

// Every unit of every player allied with alliesOf that the place affects
// keeps its health fraction as the maximum-health factor goes (or comes).
void PlaceOfPower::RescaleHealth(int32_t alliesOf, bool goingAway) {
  const float factor = typeRecord ? typeRecord->effectFactor : 1.0f;
  // A factor of 0 or one that is not finite would divide by zero or poison
  // the health: such a place rescales nothing.
  if (!std::isfinite(factor) || factor == 0.0f) return;
  // With a factor of 1.25, a unit at 0.8 of a maximum of 125 is set to 125 * 0.8 * 0.8 = 80 when
  // the bonus goes. When it comes, a maximum of 100 gives 100 * 1.25 * 0.8 = 100.
  const float scale = goingAway ? 1.0f / factor : factor;
  if (!std::isfinite(scale)) return;
  for (int32_t p = 0; p < PlaceOfPowerManager::kPlayerCount; ++p) {
    if (!Allied(alliesOf, p)) continue;
    UnitManager::Cursor c = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(p, c); u; u = UnitManager::GetNextPlayerUnit(p, c)) {
      if (u->IsDeadOrDying() || !AffectsUnit(*u)) continue;
      const float fraction = u->GetHealthFraction();
      u->SetHealth(float(u->GetMaxHealth()) * scale * fraction, true);
    }
  }
}

void PlaceOfPower::SetOwner(int32_t player) {
  if (player < -1 || player >= PlaceOfPowerManager::kPlayerCount || player == owner) return;
  const int32_t old = owner;
  const bool healthKind = typeRecord && typeRecord->effectKind == PlaceOfPowerManager::kMaxHealth;
  // Runs while owner and the affected list still describe the old side, since AffectsUnit reads
  // both. Nothing is rescaled when the new owner is an ally of the old one, because the bonus then
  // stays on the same side.
  if (healthKind && IsPlayer(old) && !Allied(player, old)) RescaleHealth(old, true);
  owner = player;
  OwnerChanged(old, player);
  // The new owner's side is gathered at once, so that its units' health
  // rises with the factor they now receive rather than at the next tick.
  if (typeRecord && typeRecord->rangeLimited) PlaceOfPowerManager::GatherAffected(*this);
  // Needs the new owner and the fresh list, so it comes after both.
  if (healthKind && IsPlayer(player) && !Allied(old, player)) RescaleHealth(player, false);
}

// Carries out the consequences only: callers have already stored the new owner. Restarting the
// payment clock means that the new owner is not paid for time the old one held the place.
void PlaceOfPower::OwnerChanged(int32_t oldOwner, int32_t newOwner) {
  PlaceOfPowerServices& s = Services();
  lastPayment = s.now ? s.now() : 0;
  paymentStarted = true;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const bool noticesOn = !(s.noticesOff && s.noticesOff());
  // What the local player is told: a gain when he is allied with the new
  // owner and the old one was none or not his ally; a loss the other way.
  const bool gain = Allied(local, newOwner) && (oldOwner == -1 || !Allied(local, oldOwner));
  // If the local player is allied with both owners, or with neither, gain and loss are both false
  // and he hears nothing.
  const bool loss = Allied(local, oldOwner) && (newOwner == -1 || !Allied(local, newOwner));
  const Z_Vector at = GetPosition();

  Building* carrierBuilding = building != object_handle::kNone ? GetBuildingByHandle(building) : nullptr;
  const bool objectCarrier = object != object_handle::kNone && FindObjectByHandle(object) != nullptr;
  if (carrierBuilding) {
    // A building is not left with -1 as its owner: a place that nobody holds hands its building to
    // nature.
    const int32_t to = newOwner == -1 ? PlaceOfPowerManager::kNature : newOwner;
    if (to != carrierBuilding->GetOwner())
      BuildingManager::MorphBuilding(carrierBuilding, carrierBuilding->GetType(), to, false);
    const bool catapultGame = carrierBuilding->GetType() == PlaceOfPowerManager::kCatapultBuildingType &&
                              s.gameType && s.gameType() == 4 && s.networkedOrReplay && s.networkedOrReplay();
    if (catapultGame) {
      if (s.resetCatapult) s.resetCatapult(*carrierBuilding);
      if (to == PlaceOfPowerManager::kNature && s.clearCatapultNotice) s.clearCatapultNotice();
      if (noticesOn) {
        if (s.refreshCatapultPanel) s.refreshCatapultPanel();
        if (gain) {
          if (const PlayerSideRecord* side = SideOf(newOwner)) Narrate(side->placeOfPowerOwnerGainedNarration);
          if (s.alert) s.alert(at);
        }
        if (loss) {
          if (const PlayerSideRecord* side = SideOf(oldOwner)) Narrate(side->placeOfPowerOwnerLostNarration);
          if (s.alert) s.alert(at);
        }
      }
    }
  } else if (objectCarrier) {
    if (typeRecord && typeRecord->announce && noticesOn && (gain || loss)) {
      if (const PlayerSideRecord* side = SideOf(local))
        Narrate(gain ? side->placeOfPowerGainedNarration : side->placeOfPowerLostNarration);
      if (s.alert) s.alert(at);
    }
    // Done for every owner change of an object carrier, whether or not the type announces it.
    if (s.setAttachedOwner) s.setAttachedOwner(object, newOwner);
  }
  // Sight has to be worked out again on both sides: the old owner's allies lose the factor and the
  // new owner's gain it. An owner of -1 is allied with nobody and refreshes no unit.
  if (typeRecord && typeRecord->effectKind == PlaceOfPowerManager::kSight) {
    for (int32_t side : {oldOwner, newOwner})
      for (int32_t p = 0; p < PlaceOfPowerManager::kPlayerCount; ++p) {
        if (!Allied(side, p)) continue;
        UnitManager::Cursor c = nullptr;
        for (Unit* u = UnitManager::GetFirstPlayerUnit(p, c); u; u = UnitManager::GetNextPlayerUnit(p, c))
          u->RefreshSight();
      }
  }
  // Local presentation last: the carrier's colour and the old owner's
  // selection (the building's owner change above rebuilt its model).
  const ObjectHandle carrier = objectCarrier ? object : (carrierBuilding ? building : object_handle::kNone);
  if (carrier != object_handle::kNone) {
    if (s.tintCarrier) s.tintCarrier(carrier, newOwner);
    if (oldOwner != -1 && oldOwner == local && s.deselectCarrier) s.deselectCarrier(carrier);
  }
  // Called last, so the hook sees the carrier, the sight and the colours already changed.
  if (s.ownerChanged) s.ownerChanged(*this, oldOwner, newOwner);
}
