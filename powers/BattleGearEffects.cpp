// The effect records battle gear instances run: the chain walk, the owner,
// target and area application, and the per-kind handlers. Lockstep
// simulation except the presentation kinds (visual effects, sounds, decals,
// model attachments), which only touch view state.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Random.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearEffectHooks.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearWorld.h"
#include "scene/GearInstanceList.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitAreaQuery.h"
#include "units/UnitManager.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"

namespace {

using Rec = BattleGearEffectRecord;
using Filter = BattleGearTargetFilterRecord;
constexpr ObjectHandle kNone = object_handle::kNone;
// Kinds run from 0 to 108. A new kind needs this bound raised together with its row in MakeKinds,
// since RunEffect drops a number at or above it.
constexpr int32_t kKindCount = 109;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesPerRadian = 57.29578f;

const BattleGearEffectHooks& Hooks() { return BattleGearEffectHooks::Current(); }
uint32_t Now() { return UnitServices::Now(); }
// The random source of the simulation. Lockstep needs the same draws in the same order on each
// machine, so whether a draw is made must not depend on view state.
Z_Random& Sync() { return SynchronisedRandoms::General(); }

bool Alive(const Unit& u) { return !u.IsDeadOrDying(); }
ObjectHandle H(const Unit& u) { return ObjectHandle(u.GetHandle()); }
// Effect, timer and attachment slots all come in threes. Their numbers come from the records, so
// handlers test them here before indexing the instance's arrays.
bool SlotIndex(int32_t slot) { return slot >= 0 && slot < 3; }

// Where the handler acts: the owner's or the target's side, or a unit of
// the area scan.
enum class Side { kOwner, kTarget, kArea };

using UnitFn = void (*)(BattleGearInstance& g, const Rec& r, Unit& u, Side side);
using BuildingFn = void (*)(BattleGearInstance& g, const Rec& r, Building& b);
using ObjectFn = void (*)(BattleGearInstance& g, const Rec& r, ObjectHandle object);
using LocationFn = void (*)(BattleGearInstance& g, const Rec& r, const Z_Vector& location);
using SelfFn = void (*)(BattleGearInstance& g, const Rec& r);

// One row of the kind table. With self set, RunEffect calls that alone and ignores the record's
// owner, target and area switches. Otherwise the handle present on a side picks the unit,
// building, object or location handler, and a null one means the kind does nothing there.
struct Kind {
  UnitFn unit = nullptr;
  BuildingFn building = nullptr;
  ObjectFn object = nullptr;
  LocationFn location = nullptr;
  SelfFn self = nullptr;
  bool area = false;       // the unit handler also runs for the area's units
  bool areaBuildings = false;  // the building handler runs for the area's buildings
};

// ---- shared pieces ----

SceneObject* ThingOf(ObjectHandle unit, ObjectHandle building, ObjectHandle object) {
  // The first handle that is set decides, even if what it named is gone: with a stale unit handle
  // the building and object are not tried. Callers must expect null.
  if (unit != kNone) return GetUnitByHandle(unit);
  if (building != kNone) return GetBuildingByHandle(building);
  if (object != kNone) return FindObjectByHandle(object);
  return nullptr;
}

// False for no handle, for a world without an object lookup and when the lookup fails; out must
// not be relied on then.
bool ObjectView(ObjectHandle object, BattleGearObjectView& out) {
  const BattleGearWorld& w = BattleGearWorld::Current();
  return object != kNone && w.object && w.object(object, out);
}

Z_Vector BuildingAttachPoint(const Building& b, int32_t point) {
  // The building's own position stands in when no hook is installed.
  Z_Vector p = b.position;
  if (Hooks().buildingAttachPoint) Hooks().buildingAttachPoint(b, point, p);
  return p;
}

// A turn of angle radians about the vertical axis, through the sine table.
Z_Quaternion TurnAboutVertical(float angle) {
  // A quaternion holds half the turn: for a quarter turn, angle is about 1.5708, and both w and z
  // come out near 0.7071.
  Z_Quaternion q;
  q.w = FastCos(angle * 0.5f);
  q.z = FastSin(angle * 0.5f);
  return q;
}

// (0, 1, 0) turned by angle radians about the vertical axis.
Z_Vector GroundDirection(float angle) { return Z_Vector{-FastSin(angle), FastCos(angle), 0.0f, 0.0f}; }

// ---- visual effects (view) ----

void HoldPersistent(BattleGearInstance& g, int32_t slot, EffectInstance* e) {
  // An effect still in the slot would play on with nobody to end it.
  if (g.effects[slot] != kNone) EffectManager::KillEffect(g.effects[slot]);
  // Emptied even when the new effect could not be made, so the slot does not keep the handle of an
  // effect that was just ended.
  g.effects[slot] = kNone;
  if (e) g.HoldEffect(slot, e->handle);
}

// Plays an effect on a unit in one of two ways. Fire-and-forget hands it to the manager and keeps
// no handle; otherwise the instance holds it in a slot, where a later effect replaces it or kind
// 44 ends it. Either way it can be attached to the unit or left where it started.
void EffectAtUnit(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  if (r.effectType < 0) return;
  const uint32_t type = uint32_t(r.effectType);
  // Starts as the bare height, which is what remains when the record names no bone or no hook is
  // installed.
  Z_Vector offset{0.0f, 0.0f, r.heightOffset, 0.0f};
  Z_Quaternion bone;
  const bool onBone = r.unitBone != -1 && Hooks().unitBone && Hooks().unitBone(u, r.unitBone, offset, bone);
  // The hook has written the bone's offset over the height, so the height is added again: a bone
  // at 2 with a heightOffset of 0.5 gives 2.5.
  if (onBone) offset.z = offset.z + r.heightOffset;
  Z_Quaternion placed = u.orientation;
  Z_Quaternion::MultiplyInto(bone, placed);
  const Z_Vector at{u.position.x + offset.x, u.position.y + offset.y, u.position.z + offset.z, 1.0f};
  if (r.fireAndForget) {
    if (r.attached) EffectManager::PlayEffectAttached(type, H(u), offset, bone, 0);
    else EffectManager::PlayEffectAtPositionOriented(type, at, placed);
    return;
  }
  // Tested before the effect is created: a persistent effect without a slot would have nobody
  // holding its handle to end it.
  if (!SlotIndex(r.effectSlot)) return;
  EffectInstance* e = EffectManager::CreateEffect(type);
  HoldPersistent(g, r.effectSlot, e);
  if (!e) return;
  // An unattached effect gets a world position and the combined orientation. An attached one gets
  // the offset and turn as measured from the unit, because the unit's own placement comes through
  // the attachment.
  if (!r.attached) {
    e->SetPosition(at);
    e->SetOrientation(placed);
  } else if (r.unitBone == -1) {
    e->AttachToObject(H(u));
    e->SetAttachOffset(offset);
    e->SetAttachOrientation(bone);
  } else {
    e->AttachToObjectBone(H(u), uint32_t(r.unitBone), uint8_t(r.followOrientation != 0));
  }
}

// Shared by buildings and map objects. The position and rotation are fixed when the effect starts:
// the record's attached switch is not read here, so the effect does not follow what it was played
// on.
void EffectAt(BattleGearInstance& g, const Rec& r, const Z_Vector& at, const Z_Quaternion& q) {
  if (r.effectType < 0) return;
  if (r.fireAndForget) {
    EffectManager::PlayEffectAtPositionOriented(uint32_t(r.effectType), at, q);
    return;
  }
  if (!SlotIndex(r.effectSlot)) return;
  EffectInstance* e = EffectManager::CreateEffect(uint32_t(r.effectType));
  HoldPersistent(g, r.effectSlot, e);
  if (!e) return;
  e->SetPosition(at);
  e->SetOrientation(q);
}

void EffectAtBuilding(BattleGearInstance& g, const Rec& r, Building& b) {
  // Position and rotation start as the building's own, so an effect without a joint, or without
  // the joint hook, is played at the building itself.
  Z_Vector at = b.position;
  Z_Quaternion q = b.rotation;
  if (r.modelOrJoint != -1 && Hooks().buildingJoint) Hooks().buildingJoint(b, r.modelOrJoint, at, q);
  EffectAt(g, r, at, q);
}

void EffectAtObject(BattleGearInstance& g, const Rec& r, ObjectHandle object) {
  BattleGearObjectView view;
  if (ObjectView(object, view)) EffectAt(g, r, view.position, view.rotation);
}

// A bare point has no rotation to pass on, so the manager is given the position alone. The slot
// rules are those of EffectAt.
void EffectAtLocation(BattleGearInstance& g, const Rec& r, const Z_Vector& at) {
  if (r.effectType < 0) return;
  if (r.fireAndForget) {
    EffectManager::PlayEffectAtPosition(uint32_t(r.effectType), at);
    return;
  }
  if (!SlotIndex(r.effectSlot)) return;
  EffectInstance* e = EffectManager::CreateEffect(uint32_t(r.effectType));
  HoldPersistent(g, r.effectSlot, e);
  if (e) e->SetPosition(at);
}

// ---- sounds and decals (view) ----

void Sound(const Rec& r, const Z_Vector& at) {
  if (r.sound != -1 && Hooks().playSound) Hooks().playSound(r.sound, at);
}

void Decal(const Rec& r, const Z_Vector& at) {
  if (r.decalType != -1 && Hooks().placeDecal) Hooks().placeDecal(r.decalType, at);
}

// ---- damage ----

void DamageUnit(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  // Harm to a unit is put down to the instance's giver, whereas DamageBuilding and DamageObject
  // name the instance's owner as the attacker. Either may be null when its handle no longer
  // resolves.
  SceneObject* giver = ThingOf(g.giverUnit, g.giverBuilding, g.giverObject);
  u.TakeDamage(giver, float(r.damage), 1000, r.weapon, true, false, true);
}

void DamageBuilding(BattleGearInstance& g, const Rec& r, Building& b) {
  SceneObject* owner = ThingOf(g.ownerUnit, g.ownerBuilding, g.ownerObject);
  b.TakeDamage(owner, float(r.damage), 1000.0f, BuildingAttachPoint(b, 5), Z_Quaternion(), r.weapon);
}

void DamageObject(BattleGearInstance& g, const Rec& r, ObjectHandle object) {
  if (!Hooks().damageObject) return;
  // The hook takes an amount a second and a time in ms, so 1000 ms makes the total the record's
  // own figure: 50 a second for one second is 50.
  Hooks().damageObject(object, ThingOf(g.ownerUnit, g.ownerBuilding, g.ownerObject), float(r.damage), 1000,
                       r.weapon);
}

// ---- health ----

void ChangeHealth(BattleGearInstance& g, const Rec& r, Unit& u, bool overTime) {
  // Kind 41 applies the value at once, and kind 26 treats it as a rate per second. A positive
  // value heals and a negative one harms. Harm to another player's unit is credited first, as
  // power, experience and kills, and the health changes last.
  float amount = r.value;
  // The time is what has passed since the instance's last tick: a value of -10 over 200 ms gives
  // -2. The unsigned difference also stays right when the clock wraps around.
  if (overTime) amount = r.value * float(Now() - g.lastTick) * 0.001f;
  if (overTime && r.switchValue) {
    // Non-lethal: heals only the living, and never takes a unit below 0.1.
    if (amount > 0.0f && !Alive(u)) return;
    if (amount < 0.0f) {
      if (u.health <= 0.1f) return;
      // With health 3 and an amount of -5 the unit would end at -2, so the amount becomes -2.9 and
      // 0.1 is left. This comes before the credits below, which therefore count the reduced harm.
      if (u.health + amount <= 0.0f) amount = 0.1f - u.health;
    }
  }
  const int32_t player = g.GetOwnerPlayer();
  // Healing earns nothing, and neither does harming a unit of the same player. An ally's unit does
  // count, because owners are compared and not alliances.
  if (amount < 0.0f && u.GetOwner() != player) {
    const float lost = -amount;
    const BattleGearDefinitionRecord* d = g.record;
    const GameParametersRecord* params = GetGameParametersRecord(0);
    // Power needs the player, the definition and the game parameters, and is left out if one is
    // absent. With a powerFactor of 0.5, a damagePowerFactor of 2 and 10 health lost, the player
    // gets 10.
    if (Player* p = PlayerManager::GetPlayer(player); p && d && params)
      p->AddPowerFromDamage(d->powerFactor * params->damagePowerFactor * lost, u.position);
    // Experience and kills go to a unit giver alone; a building or object giver earns none.
    // Experience further needs a hero below its top level, while the kill count rises for any
    // unit.
    if (Unit* giver = g.giverUnit == kNone ? nullptr : GetUnitByHandle(g.giverUnit)) {
      if (giver->IsHero() && giver->GetLevel() < giver->GetMaxLevel() && giver->unitType && d)
        giver->GainExperience(d->experienceFactor * giver->unitType->experienceFactor * lost);
      // Compares the harm with the health before it is taken, so this has to stay ahead of
      // AddHealth.
      if (u.health < lost) {
        ++giver->killCount;
        if (overTime) PlayerStatistics::CountUnitKilled(u.GetOwner(), giver->GetOwner(), u.IsHero());
      }
    }
  }
  if (overTime && !Alive(u)) return;
  u.AddHealth(amount);
}

// ---- multipliers that divide: a value of 0 changes nothing either way ----

bool Usable(float value) { return value != 0.0f && std::isfinite(value); }

// Kind 24 multiplies and kind 25 divides by the same value, so a pair undoes itself: 0.5 halves
// the animation factor and the damage, and dividing by 0.5 doubles them back. A 0 is refused,
// because no division could bring the factors back from it.
void Slow(Unit& u, float value, bool divide) {
  if (!Usable(value)) return;
  // Immunity blocks slowing values, those below 1, and lets a speed-up through. The test is the
  // same for multiplying and dividing, so a unit that is immune both times skips both.
  if (u.IsImmuneToGearEffect() && value < 1.0f) return;
  if (divide) {
    u.animationRateFactors[0] = u.animationRateFactors[0] / value;
    u.damageMultiplier = u.damageMultiplier / value;
  } else {
    u.animationRateFactors[0] = u.animationRateFactors[0] * value;
    u.damageMultiplier = u.damageMultiplier * value;
  }
  u.SetAnimationRate(u.animationRate);
}

// ---- knock-back ----

bool CanBeThrown(const Unit& u) { return !(u.unitType && u.unitType->knockBackImmune); }

bool ReadyToFly(const Unit& u) {
  const int32_t s = u.orderController.state;
  return s == UnitOrderController::kNormal || s == UnitOrderController::kHold;
}

void KnockBack(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  if (!CanBeThrown(u)) return;
  // Both random draws come before the state test further down, so a unit in the wrong state uses
  // up as many draws as one that flies. Moving the test up would shift the random sequence for
  // everything after it.
  const int32_t force = r.knockBackForce + Sync().Range(-r.forceSpread, r.forceSpread);
  float angle = r.launchAngle + Sync().RangeFloat(-r.angleSpread, r.angleSpread);
  // The spread can carry the angle out of range, so it is held to 0 to 90 degrees: 85 with a draw
  // of 10 gives 95 and becomes 90.
  if (angle < 0.0f) angle = 0.0f;
  if (angle > 90.0f) angle = 90.0f;
  // Besides units in the normal and hold states, those dying or down may be thrown; a unit in
  // another state is left alone.
  if (!ReadyToFly(u) && !u.orderController.IsDyingOrDown()) return;
  u.orderController.KnockBack(g.GetOwnerPosition(), float(force), angle);
}

// ---- spawning ----

// The instances of a definition on a list (pool indices, list order).
std::vector<BattleGearInstance*> OfDefinition(const GearInstanceList& list, int32_t definition) {
  // The result is a separate vector, so a release that changes the carrier's list does not disturb
  // a walk over it.
  std::vector<BattleGearInstance*> out;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    BattleGearInstance* other = BattleGearInstancePool::GetInstance(list.At(i));
    if (other && other->InUse() && other->definitionIndex == definition) out.push_back(other);
  }
  return out;
}

// The replacement rules of the spawned definition on a carrier's list; false
// when nothing may be spawned or the spawning instance is gone.
bool MakeRoom(BattleGearInstance& g, const BattleGearDefinitionRecord& d, int32_t definition,
              const GearInstanceList& list) {
  // The release below can hit g itself, when g is of the spawned definition and sits on the same
  // carrier. Its use number is kept to find that out, and on false the caller must stop using g.
  const uint32_t use = g.useNumber;
  std::vector<BattleGearInstance*> carried = OfDefinition(list, definition);
  switch (d.spawnReplacementMode) {
    case 0:
      // With maxPerTarget 3 and three carried, the one with the earliest activationTime goes, or
      // the first in list order on a tie. A maxPerTarget of 0 or below sets no limit.
      if (d.maxPerTarget > 0 && carried.size() == size_t(d.maxPerTarget)) {
        BattleGearInstance* oldest = carried.front();
        for (BattleGearInstance* c : carried)
          if (c->activationTime < oldest->activationTime) oldest = c;
        BattleGearInstancePool::ReleaseInstance(oldest);
      }
      break;
    case 2:
      // Mode 2 replaces: the first carried instance in list order makes way, whatever its age.
      if (!carried.empty()) BattleGearInstancePool::ReleaseInstance(carried.front());
      break;
    case 3:
      // Mode 3 keeps what is there: one instance of the definition on the carrier is enough to
      // refuse the new one.
      if (!carried.empty()) return false;
      break;
    // Other modes, 1 among them, put no limit on the carrier, and the new instance joins those
    // already there.
    default: break;
  }
  return g.IsUse(use);
}

// The per-player limit; false when nothing may be spawned or the spawning
// instance went with the player's oldest.
bool PlayerLimit(BattleGearInstance& g, const BattleGearDefinitionRecord& d, int32_t definition) {
  // A limit of -1 means none. Otherwise the player's instances of the definition are counted
  // across the pool, not just on this carrier.
  if (d.maxPerPlayer == -1) return true;
  if (BattleGearInstancePool::CountInstances(definition, g.ownerPlayer) < uint32_t(d.maxPerPlayer)) return true;
  if (!d.replaceOldest) return false;
  // The player's oldest may be g itself, so the use number is compared after the release, as in
  // MakeRoom.
  const uint32_t use = g.useNumber;
  BattleGearInstancePool::ReleaseOldest(definition, g.ownerPlayer);
  return g.IsUse(use);
}

BattleGearInstance* NewSpawn(BattleGearInstance& g, const Rec& r) {
  BattleGearInstance* n = BattleGearInstancePool::CreateInstance(r.definition);
  if (!n) return nullptr;
  // The link runs both ways. Through children, kind 23 finds the instance to release; through
  // parent, kinds 37 and 47 reach the owner of the spawning instance.
  if (r.asChild) {
    g.children.push_back(n->index);
    n->parent = g.index;
  }
  return n;
}

void Inherit(BattleGearInstance& g, BattleGearInstance& n) {
  n.giverUnit = g.giverUnit;
  n.giverBuilding = g.giverBuilding;
  n.giverObject = g.giverObject;
  n.ownerPlayer = g.ownerPlayer;
  n.releaseOnDeactivation = 1;
  // Activation comes last, after the caller has attached the instance and the giver and player are
  // filled in, so that nothing run by it meets a half-made instance.
  n.Activate();
}

// A definition without a record still has an empty runtime entry, so the pointer alone is not
// enough: the record is tested too, and callers may read it freely.
const BattleGearRuntimeDefinition* Spawned(const Rec& r) {
  const BattleGearRuntimeDefinition* d = BattleGearDefinitions::GetRuntimeDefinition(r.definition);
  return d && d->record ? d : nullptr;
}

void SpawnOnUnit(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  const BattleGearRuntimeDefinition* d = Spawned(r);
  // The spawned definition's own filter decides here whether the unit may carry it, not the filter
  // of the spawning instance.
  if (!d || !g.TestUnit(H(u), d->filter, true)) return;
  const ObjectHandle h = H(u);
  // The order matters: PlayerLimit reads g, so it runs after MakeRoom has confirmed that g is
  // still in the same use.
  if (!MakeRoom(g, *d->record, r.definition, u.gearInstances) || !PlayerLimit(g, *d->record, r.definition)) return;
  // Releasing instances can have consequences for their carrier, so the unit is looked up again by
  // the handle taken earlier, and u is not used from here on.
  Unit* still = GetUnitByHandle(h);
  if (!still) return;
  BattleGearInstance* n = NewSpawn(g, r);
  if (!n) return;
  n->AttachToUnit(h);
  Inherit(g, *n);
}

void SpawnOnBuilding(BattleGearInstance& g, const Rec& r, Building& b) {
  const BattleGearRuntimeDefinition* d = Spawned(r);
  const ObjectHandle h = b.GetHandle();
  if (!d || !g.TestBuilding(h, d->filter, true)) return;
  // The same steps as in SpawnOnUnit, in the same order: make room on the building, apply the
  // player's limit, then check that the building still exists before anything is created.
  if (!MakeRoom(g, *d->record, r.definition, b.gearInstances) || !PlayerLimit(g, *d->record, r.definition)) return;
  if (!GetBuildingByHandle(h)) return;
  BattleGearInstance* n = NewSpawn(g, r);
  if (!n) return;
  n->AttachToBuilding(h);
  Inherit(g, *n);
}

void SpawnAtLocation(BattleGearInstance& g, const Rec& r, const Z_Vector& at) {
  // A spawn at a point needs no more than a definition with a record: the filter, the replacement
  // rules and the player's limit are not consulted on this path.
  if (!Spawned(r)) return;
  BattleGearInstance* n = NewSpawn(g, r);
  if (!n) return;
  n->AttachToLocation(at, -1);
  Inherit(g, *n);
}

void ReleaseChildOf(BattleGearInstance& g, const Rec& r, bool (*match)(const BattleGearInstance&, const void*),
                    const void* what) {
  // Releases at most one child, the first that matches. The list holds pool indices, and a pool
  // place may be empty or in use for something else by now, hence the tests on use and definition.
  for (int32_t c : g.children) {
    BattleGearInstance* child = BattleGearInstancePool::GetInstance(c);
    if (!child || !child->InUse() || child->definitionIndex != r.definition || !match(*child, what)) continue;
    BattleGearInstancePool::ReleaseInstance(child);
    // Leaves at once because the release may change g.children, the list this loop is walking.
    return;
  }
}

void ReleaseChildOnUnit(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  const ObjectHandle h = H(u);
  ReleaseChildOf(g, r, [](const BattleGearInstance& c, const void* w) {
    return c.ownerUnit == *static_cast<const ObjectHandle*>(w);
  }, &h);
}

void ReleaseChildAtLocation(BattleGearInstance& g, const Rec& r, const Z_Vector& at) {
  ReleaseChildOf(g, r, [](const BattleGearInstance& c, const void* w) {
    const Z_Vector& p = *static_cast<const Z_Vector*>(w);
    // The coordinates are compared exactly, without a tolerance, so the record has to be applied
    // at the very point the child is owned by.
    return c.ownedByLocation && c.ownerLocation.x == p.x && c.ownerLocation.y == p.y && c.ownerLocation.z == p.z;
  }, &at);
}

// ---- restarting the instances on a unit ----

void Restart(Unit& u, int (*which)(const BattleGearInstance&, const Unit&)) {
  // Restart works in two phases: matching active instances are deactivated first, and those that
  // qualify are activated again after the walk. The use number is stored beside the pool index
  // because the index alone may name a different instance later.
  struct Held {
    int32_t index;
    uint32_t use;
  };
  std::vector<Held> again;
  const ObjectHandle h = H(u);
  // Each deactivation can change the list; every pass deactivates one more
  // instance, so the walk ends after at most one restart per instance.
  for (uint32_t i = 0, steps = 0; steps < 4u * BattleGearInstancePool::kInstanceCount; ++steps) {
    // The unit is resolved anew on each pass, since a deactivation can run effects that remove it;
    // the walk then ends.
    Unit* unit = GetUnitByHandle(h);
    if (!unit || i >= unit->gearInstances.Count()) break;
    BattleGearInstance* g = BattleGearInstancePool::GetInstance(unit->gearInstances.At(i));
    if (!g || !g->InUse() || !g->active || !which(*g, *unit)) {
      ++i;
      continue;
    }
    const uint32_t changes = unit->gearInstances.ChangeCount();
    const uint32_t use = g->useNumber;
    g->Deactivate();
    // Brought back are those that outlived their deactivation, have targetingKind 0 and are not
    // somebody's child. The others stay off.
    if (g->IsUse(use) && g->record && g->record->targetingKind == 0 && g->parent == -1)
      again.push_back(Held{g->index, use});
    unit = GetUnitByHandle(h);
    // A changed list may have shifted its places, so the walk begins again at the front. Those
    // already deactivated are passed over there because they are no longer active.
    if (unit && unit->gearInstances.ChangeCount() != changes) i = 0;
    else ++i;
  }
  for (const Held& held : again) {
    BattleGearInstance* g = BattleGearInstancePool::GetInstance(held.index);
    // An activation earlier in this loop may have released a later entry, so the use number is
    // compared once more.
    if (g && g->IsUse(held.use)) g->Activate();
  }
}

// ---- teleport and capture ----

void Teleport(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  const Filter* f = BattleGearDefinitions::GetFilter(r.areaFilter);
  if (!f || f->buildingType0 == -1) return;
  const Z_Vector to = g.GetTargetPosition();
  // The move needs a building of the filter's first type, belonging to the unit's player, found
  // near the target. It serves as a condition: the members go to the target point, not to the
  // building.
  if (!BuildingManager::NearestBuildingOfPlayer(to, u.GetOwner(), f->buildingType0, r.value)) return;
  // These are the units kind 62 gathered. The copy keeps the walk sound if g.aura changes during
  // the moves, and each handle is resolved just before use.
  const std::vector<ObjectHandle> members = g.aura;
  for (ObjectHandle m : members) {
    Unit* member = GetUnitByHandle(m);
    if (!member) continue;
    // Path and footprint belong to the old place, so they are given up before the position
    // changes.
    member->ReleasePath();
    member->UnregisterFootprint();
    member->SetPositionOnGround(to);
    Unit::PlaceUnitNearPosition(*member, to, 20.0f);
    // The idle order replaces the queue.
    UnitOrderPool::IssueIdle(member);
  }
}

void Capture(BattleGearInstance& g, const Rec& r, Unit& u, Side) {
  const int32_t player = g.GetOwnerPlayer();
  // Without an owner player there is nobody to hand the building to, so nothing is emptied either.
  if (player == -1) return;
  Building* b = g.targetBuilding == kNone ? nullptr : GetBuildingByHandle(g.targetBuilding);
  if (!b) return;
  const ObjectHandle buildingHandle = g.targetBuilding;
  const ObjectHandle self = H(u);
  // The garrison changes as units come out: walk a copy taken first.
  std::vector<ObjectHandle> inside;
  // Asks for places 0, 1, 2 and so on until one comes back empty, which marks the end of the
  // garrison.
  for (int32_t n = 0;; ++n) {
    Unit* occupant = b->GetGarrisonedUnitAt(n);
    if (!occupant) break;
    inside.push_back(H(*occupant));
  }
  std::vector<ObjectHandle> out;
  for (ObjectHandle h : inside) {
    if (h == self) continue;
    // Looked up on each pass, because putting out the unit before may have had effects on the
    // building or on the other occupants.
    b = GetBuildingByHandle(buildingHandle);
    Unit* occupant = GetUnitByHandle(h);
    if (!b || !occupant) continue;
    // The occupant's place is searched for again, since the places move up as others leave and the
    // position in the copied list no longer holds.
    const int32_t at = b->FindGarrisonIndex(occupant);
    if (at < 0 || !b->UngarrisonAt(at)) continue;
    // Noted before the throw is considered: an occupant that cannot be thrown has still been put
    // out, and it loses health below like the others.
    out.push_back(h);
    if (!CanBeThrown(*occupant) || !Alive(*occupant) || UnitManager::IsInLimbo(occupant) || !ReadyToFly(*occupant))
      continue;
    const Z_Vector dir = GroundDirection(Sync().RangeFloat(0.0f, kTwoPi));
    float angle = r.launchAngle;
    // Unlike KnockBack, nothing is drawn when a spread is 0 or less. The number of draws thus
    // depends on the record, which is the same for each machine.
    if (r.angleSpread > 0.0f) angle = angle + Sync().RangeFloat(-r.angleSpread, r.angleSpread);
    int32_t force = r.knockBackForce;
    if (r.forceSpread > 0) force = force + Sync().Range(-r.forceSpread, r.forceSpread);
    const Z_Vector door = BuildingAttachPoint(*b, 11);
    // The direction is one unit long, so the occupant starts one unit away from the door, which is
    // also the source of the throw. With the door at (10, 10) and a drawn angle of 0 it is placed
    // at (10, 11).
    occupant->TeleportTo(Z_Vector{door.x + dir.x, door.y + dir.y, door.z, 1.0f});
    occupant->FacePoint(b->position.x, b->position.y, false);
    occupant->orderController.KnockBack(door, float(force), angle);
  }
  for (ObjectHandle h : out)
    if (Unit* taken = GetUnitByHandle(h)) taken->AddHealth(-25.0f);
  // The building is given its own type again, so what changes is the owner. This waits until the
  // occupants are out.
  if (Building* still = GetBuildingByHandle(buildingHandle))
    BuildingManager::MorphBuilding(still, still->GetType(), player, false);
  // Clears the permission that kind 86 gave, looking the unit up by handle because the steps above
  // may have removed it.
  if (Unit* me = GetUnitByHandle(self)) me->enterAnyGarrison = 0;
}

// ---- objects at bones ----

void SpawnObject(BattleGearInstance&, const Rec& r, Unit& u, Side) {
  if (r.objectType == -1 || !Hooks().createObject) return;
  Z_Vector offset{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Quaternion bone;
  if (Hooks().unitBone) Hooks().unitBone(u, r.bone, offset, bone);
  // Without the bone hook the offset stays zero and the object appears at the unit's position.
  const Z_Vector at{u.position.x + offset.x, u.position.y + offset.y, u.position.z + offset.z, 1.0f};
  const ObjectHandle object = Hooks().createObject(r.objectType, u.GetOwner(), at);
  if (object == kNone) return;
  // Drawn whether or not the rotation hook is installed, so that leaving out that hook does not
  // shift the random sequence.
  const float angle = Sync().RangeFloat(0.0f, kTwoPi);
  if (Hooks().setObjectRotation) Hooks().setObjectRotation(object, TurnAboutVertical(angle));
  const BattleGearWorld& w = BattleGearWorld::Current();
  GearInstanceList* list = w.objectInstances ? w.objectInstances(object) : nullptr;
  // Makes the spawning unit the giver of the object's first gear instance, so harm done through
  // that instance is credited to the unit.
  if (BattleGearInstance* first = list ? BattleGearInstancePool::GetInstance(list->At(0)) : nullptr)
    first->giverUnit = H(u);
}

// ---- the instance's owner leaves ----

void RemoveOwner(BattleGearInstance& g, const Rec&) {
  // The first handle that is set decides, in the order building, object, unit. Removing the owner
  // may also end g, so nothing here touches g afterwards.
  if (g.ownerBuilding != kNone) {
    if (Building* b = GetBuildingByHandle(g.ownerBuilding)) BuildingManager::DeleteBuilding(b);
  } else if (g.ownerObject != kNone) {
    if (Hooks().deleteObject) Hooks().deleteObject(g.ownerObject);
  } else if (g.ownerUnit != kNone) {
    if (Unit* u = GetUnitByHandle(g.ownerUnit)) UnitManager::DestroyUnit(u);
  }
}

// ---- the table ----

std::array<Kind, kKindCount> MakeKinds() {
  // Rows start empty, and a kind that is not filled in, such as 11 or 13, does nothing. Several
  // kinds come in pairs where one undoes the other: 0 and 5, 1 and 6, 24 and 25, 33 and 34, 38 and
  // 39, 56 and 57, 90 and 91. A change to one handler usually needs the matching change in its
  // partner.
  std::array<Kind, kKindCount> k{};
  auto unit = [&k](int32_t kind, UnitFn fn, bool area) {
    k[size_t(kind)].unit = fn;
    k[size_t(kind)].area = area;
  };
  auto self = [&k](int32_t kind, SelfFn fn) { k[size_t(kind)].self = fn; };

  unit(0, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    u.missileWeaponOverride = r.weapon;
    u.noMissileWeapon = 1;
  }, true);
  unit(1, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.meleeWeaponOverride = r.weapon; }, true);
  unit(2, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    u.canMove = uint8_t(r.switchValue != 0);
    // Forbidding movement also replaces the current order with idling, so the unit is not left
    // with an order to go somewhere.
    if (!r.switchValue) UnitOrderPool::IssueIdle(&u);
  }, true);
  unit(3, [](BattleGearInstance& g, const Rec&, Unit& u, Side) {
    const Z_Vector t = g.GetTargetPosition();
    u.FacePoint(t.x, t.y, false);
  }, true);
  unit(4, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (r.animation == -1) return;
    u.TakeElapsedTime();
    if (!ReadyToFly(u)) return;
    if (u.currentAnimation == r.animation) u.PlayAnimation(35, -1, Now(), false);
    u.orderController.PlayAnimationOnce(r.animation, r.variant);
  }, true);
  unit(5, [](BattleGearInstance&, const Rec&, Unit& u, Side) {
    u.missileWeaponOverride = -1;
    u.noMissileWeapon = 0;
  }, true);
  unit(6, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.meleeWeaponOverride = -1; }, true);
  unit(7, EffectAtUnit, true);
  k[7].building = EffectAtBuilding;
  k[7].object = EffectAtObject;
  k[7].location = EffectAtLocation;
  // Deactivation may be the end of this instance. RunEffect returns straight after a self handler,
  // and RunEffectChain checks the use number before going on.
  self(8, [](BattleGearInstance& g, const Rec&) { g.Deactivate(); });
  unit(9, [](BattleGearInstance& g, const Rec&, Unit& u, Side) {
    // A target that still resolves comes before a target point. If the target is gone, the volley
    // falls back to the point when there is one.
    if (SceneObject* t = ThingOf(g.targetUnit, g.targetBuilding, g.targetObject)) {
      u.orderController.AimVolley(t, u.GetMissileWeaponType());
    } else if (g.hasTargetLocation) {
      u.orderController.SetVolleyAimPoint(g.targetLocation);
    }
  }, true);
  self(10, [](BattleGearInstance& g, const Rec& r) {
    // The bits cover the entry ids 0 to 331, and an id outside them is ignored.
    if (r.entry >= 0 && r.entry < BattleGearDefinitions::kEntryCount) g.enabledEntries.set(size_t(r.entry), r.switchValue != 0);
  });
  unit(12, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Hooks().showEffectAttachments)
      Hooks().showEffectAttachments(u, 1u << (uint32_t(r.attachmentFlagBit) & 31u), r.switchValue != 0);
  }, true);
  unit(14, DamageUnit, true);
  k[14].building = DamageBuilding;
  k[14].object = DamageObject;
  // The one kind that also reaches the buildings of an area.
  k[14].areaBuildings = true;
  unit(15, KnockBack, true);
  unit(16, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.healerOverride = uint8_t(r.switchValue != 0); }, true);
  unit(17, [](BattleGearInstance&, const Rec& r, Unit& u, Side side) {
    // For units found by the area scan the override is cleared whatever the record's switch says;
    // the owner and target follow the switch. Kind 16 follows it for all three.
    u.healerOverride = side == Side::kArea ? 0 : uint8_t(r.switchValue != 0);
  }, true);
  unit(18, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    // Worked out before SetVisible changes the unit, so the hook hears of a real change from
    // visible to hidden and not of a repeated hiding.
    const bool hide = !r.switchValue && u.visible;
    u.SetVisible(r.switchValue != 0);
    if (hide && Hooks().hideFromLocalSelection) Hooks().hideFromLocalSelection(u);
  }, true);
  self(19, [](BattleGearInstance& g, const Rec& r) {
    if (SlotIndex(r.timer)) g.RestartTimer(r.timer);
  });
  self(20, [](BattleGearInstance& g, const Rec& r) {
    if (!SlotIndex(r.timer)) return;
    const float ms = r.value * 1000.0f;
    // A negative or non-finite duration is none; a huge one is held to the clock.
    uint32_t duration = 0;
    // A value of 1.5 gives 1500 ms, and 0.0005 gives half a millisecond, which counts as 0. A
    // value of 5000000 would give 5000000000 ms, more than 32 bits hold, and becomes 0xFFFFFFFF;
    // converting it directly would be undefined.
    if (!std::isfinite(ms) || !(ms >= 1.0f)) duration = 0;
    else if (ms >= 4294967295.0f) duration = 0xFFFFFFFFu;
    else duration = uint32_t(ms);
    BattleGearInstance::Timer& t = g.timers[r.timer];
    // A running timer just gets the new duration and is not started over; one that stands still is
    // started with it.
    if (t.running) t.duration = duration;
    else g.StartTimer(r.timer, duration);
  });
  self(21, [](BattleGearInstance& g, const Rec& r) {
    if (SlotIndex(r.timer)) g.StopTimer(r.timer);
  });
  unit(22, SpawnOnUnit, true);
  k[22].building = SpawnOnBuilding;
  k[22].location = SpawnAtLocation;
  unit(23, ReleaseChildOnUnit, true);
  k[23].location = ReleaseChildAtLocation;
  unit(24, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { Slow(u, r.value, false); }, true);
  unit(25, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { Slow(u, r.value, true); }, true);
  unit(26, [](BattleGearInstance& g, const Rec& r, Unit& u, Side) { ChangeHealth(g, r, u, true); }, true);
  unit(27, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.armourBonus = u.armourBonus + r.value; }, false);
  unit(28, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.armourBonus = u.armourBonus - r.value; }, false);
  unit(29, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Usable(r.value)) u.buildingDamageMultiplier = u.buildingDamageMultiplier * r.value;
  }, false);
  unit(30, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Usable(r.value)) u.buildingDamageMultiplier = u.buildingDamageMultiplier / r.value;
  }, false);
  unit(31, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    // The rate is stored on the unit, on each instance it carries now and with the gear manager,
    // so a change has to reach all three.
    u.gearRechargeRate = r.value;
    for (uint32_t i = 0; i < u.gearInstances.Count(); ++i)
      if (BattleGearInstance* other = BattleGearInstancePool::GetInstance(u.gearInstances.At(i)); other && other->InUse())
        other->rechargeRate = r.value;
    BattleGearManager::TellUnitRechargeRate(u, r.value);
  }, false);
  unit(32, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (!Alive(u)) return;
    // A stun-immune unit is treated as if the stun were being lifted: its state is reset and no
    // stun begins.
    if (!r.switchValue || u.stunImmune) {
      u.orderController.ResetState();
      return;
    }
    u.orderController.Stun(r.value > 0.0f ? int32_t(r.value) * 1000 : -1);
  }, true);
  unit(33, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    // A value of 0 is passed over here and in kind 34, since multiplying by it could not be
    // divided out again.
    if (r.value != 0.0f) u.damageMultiplier = u.damageMultiplier * r.value;
  }, true);
  unit(34, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (r.value != 0.0f) u.damageMultiplier = u.damageMultiplier / r.value;
  }, true);
  unit(35, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    u.SetBlinded(r.switchValue != 0);
    // An immune unit keeps its orders even though SetBlinded was called for it.
    if (r.switchValue && !u.IsImmuneToBlinding()) UnitOrderPool::IssueIdle(&u);
  }, true);
  unit(36, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { Sound(r, u.position); }, true);
  k[36].building = [](BattleGearInstance&, const Rec& r, Building& b) { Sound(r, b.position); };
  k[36].object = [](BattleGearInstance&, const Rec& r, ObjectHandle object) {
    BattleGearObjectView view;
    if (ObjectView(object, view)) Sound(r, view.position);
  };
  k[36].location = [](BattleGearInstance&, const Rec& r, const Z_Vector& at) { Sound(r, at); };
  unit(37, [](BattleGearInstance& g, const Rec&, Unit& u, Side) {
    const BattleGearInstance* parent = BattleGearInstancePool::GetInstance(g.parent);
    // This works for an instance spawned as a child: the unit goes over to the player who owns the
    // parent. Nothing happens when the parent is gone, has no player or already shares the unit's
    // player.
    if (g.parent == -1 || !parent || !parent->InUse()) return;
    const int32_t player = parent->GetOwnerPlayer();
    if (player == -1 || player == u.GetOwner()) return;
    UnitManager::ChangeUnitTypeOrOwner(&u, u.GetTypeId(), player, -1, true);
  }, true);
  unit(38, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (r.value != 0.0f) u.damageTakenScale = u.damageTakenScale * r.value;
  }, true);
  unit(39, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (r.value != 0.0f) u.damageTakenScale = u.damageTakenScale / r.value;
  }, true);
  unit(40, [](BattleGearInstance& g, const Rec&, Unit& u, Side) {
    const int32_t player = g.GetOwnerPlayer();
    if (player != -1 && Hooks().shareUnitVision) Hooks().shareUnitVision(player, u, true);
  }, true);
  k[40].location = [](BattleGearInstance& g, const Rec& r, const Z_Vector& at) {
    const int32_t player = g.GetOwnerPlayer();
    // At a point, the field named bone carries the radius, cut to 16 bits without a sign: 70000
    // would become 4464. Kind 42 reads it the same way, so that the point it takes away has the
    // radius of the one added.
    if (player != -1 && Hooks().shareVisionPoint) Hooks().shareVisionPoint(player, at, int32_t(uint16_t(r.bone)), true);
  };
  unit(41, [](BattleGearInstance& g, const Rec& r, Unit& u, Side) { ChangeHealth(g, r, u, false); }, true);
  unit(42, [](BattleGearInstance& g, const Rec&, Unit& u, Side) {
    const int32_t player = g.GetOwnerPlayer();
    if (player != -1 && Hooks().shareUnitVision) Hooks().shareUnitVision(player, u, false);
  }, true);
  k[42].location = [](BattleGearInstance& g, const Rec& r, const Z_Vector& at) {
    const int32_t player = g.GetOwnerPlayer();
    if (player != -1 && Hooks().shareVisionPoint) Hooks().shareVisionPoint(player, at, int32_t(uint16_t(r.bone)), false);
  };
  unit(43, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { Decal(r, u.position); }, false);
  k[43].location = [](BattleGearInstance&, const Rec& r, const Z_Vector& at) { Decal(r, at); };
  self(44, [](BattleGearInstance& g, const Rec& r) {
    if (!SlotIndex(r.effectSlot) || g.effects[r.effectSlot] == kNone) return;
    EffectManager::KillEffect(g.effects[r.effectSlot]);
    // Emptied so that the handle of an effect already ended is not used again.
    g.effects[r.effectSlot] = kNone;
  });
  unit(45, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.meleeCharge = uint8_t(r.switchValue != 0); }, true);
  unit(46, [](BattleGearInstance&, const Rec&, Unit& u, Side) {
    Restart(u, [](const BattleGearInstance&, const Unit&) { return 1; });
  }, true);
  unit(47, [](BattleGearInstance& g, const Rec& r, Unit& u, Side) {
    if (!r.switchValue) {
      u.damageLink = kNone;
      return;
    }
    const BattleGearInstance* parent = BattleGearInstancePool::GetInstance(g.parent);
    // The link goes to the parent instance's owner. Without a live parent that has an owner, the
    // unit keeps the link it had.
    if (g.parent != -1 && parent && parent->InUse() && parent->GetOwnerHandle() != kNone)
      u.damageLink = parent->GetOwnerHandle();
  }, false);
  unit(48, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.keptShareMultiplier = r.value; }, false);
  unit(49, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.eventEffectOverride = r.effectType; }, false);
  unit(50, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.damageLinkShare = r.value; }, false);
  unit(51, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.shield = r.value; }, true);
  unit(52, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.shield = 0.0f; }, true);
  unit(53, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.damageLinkShare = 0.0f; }, false);
  unit(54, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.keptShareMultiplier = 1.0f; }, false);
  unit(55, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    const bool on = r.switchValue != 0;
    u.knockBackAbility = on ? 1 : 0;
    u.knockBackForce = on ? uint32_t(r.knockBackForce) : 0;
    u.knockBackForceSpread = on ? uint32_t(r.forceSpread) : 0;
    u.knockBackAngle = on ? r.launchAngle : 0.0f;
    u.knockBackAngleSpread = on ? r.angleSpread : 0.0f;
  }, false);
  unit(56, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Usable(r.value)) u.MultiplyMaxHealth(r.value);
  }, false);
  unit(57, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Usable(r.value)) u.DivideMaxHealth(r.value);
  }, false);
  unit(58, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.canBeHealed = uint8_t(r.switchValue != 0); }, false);
  unit(59, [](BattleGearInstance& g, const Rec& r, Unit& u, Side) {
    // A rate per second like kind 26, so a value of 4 over 250 ms adds 1. It obeys the switch set
    // by kind 58, and it credits no power, experience or kills.
    if (u.canBeHealed) u.AddHealth(r.value * float(Now() - g.lastTick) * 0.001f);
  }, false);
  unit(60, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.orderController.ClearVolley(); }, true);
  unit(61, Teleport, true);
  // Gathers the units that kind 61 moves, so a chain has to run this kind before that one. Kind 63
  // empties the list; without it, units from an earlier run stay in.
  unit(62, [](BattleGearInstance& g, const Rec&, Unit& u, Side) { g.aura.push_back(H(u)); }, true);
  self(63, [](BattleGearInstance& g, const Rec&) { g.aura.clear(); });
  unit(64, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    UnitManager::ChangeUnitTypeOrOwner(&u, r.unitType, u.GetOwner(), r.animation, true);
  }, true);
  unit(65, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    u.orderController.PlayAnimationLooped(r.animation, -1);
  }, true);
  unit(66, [](BattleGearInstance&, const Rec&, Unit& u, Side) {
    if (Alive(u)) u.orderController.ResetState();
  }, true);
  unit(67, SpawnObject, false);
  unit(68, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.standOverride = r.animation; }, true);
  unit(69, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.standOverride = -1; }, true);
  unit(70, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.walkOverride = r.animation; }, true);
  unit(71, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.walkOverride = -1; }, true);
  unit(72, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.runOverride = r.animation; }, true);
  unit(73, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.runOverride = -1; }, true);
  self(74, RemoveOwner);
  // The two numbers of each pair share one handler, so 75 and 76 do the same, as do 77 and 78.
  for (int32_t d : {75, 76})
    unit(d, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.idleOverride = r.animation; }, false);
  for (int32_t e : {77, 78})
    unit(e, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.idleAltOverride = r.animation; }, false);
  unit(79, [](BattleGearInstance&, const Rec&, Unit& u, Side) { BattleGearManager::MakeUnitSlotsReady(u); }, false);
  unit(80, [](BattleGearInstance&, const Rec&, Unit& u, Side) { BattleGearManager::MakeUnitSlotsUnready(u); }, false);
  unit(81, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.blindImmuneOverride = uint8_t(r.switchValue != 0); }, true);
  unit(82, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.weaponEffectImmune = uint8_t(r.switchValue != 0); }, true);
  unit(83, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.stunImmune = uint8_t(r.switchValue != 0); }, true);
  unit(84, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    u.gearEffectImmuneOverride = uint8_t(r.switchValue != 0);
  }, true);
  unit(85, Capture, true);
  unit(86, [](BattleGearInstance& g, const Rec&, Unit& u, Side) {
    // Set before the order is given, so that it already holds when the garrison order is taken up.
    // Capture clears it again.
    u.enterAnyGarrison = 1;
    if (g.targetBuilding != kNone && GetBuildingByHandle(g.targetBuilding))
      UnitOrderPool::IssueGarrisonBuilding(&u, g.targetBuilding, 0, 0, 0, 0);
  }, true);
  unit(87, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (!Alive(u)) return;
    if (!r.switchValue) {
      u.orderController.EndTimedPause();
      return;
    }
    // Here 2.5 seconds become 2500 ms; a value of 0 or below passes -1 in place of a duration.
    u.orderController.BeginTimedPause(r.value > 0.0f ? int32_t(r.value * 1000.0f) : -1);
  }, false);
  unit(88, [](BattleGearInstance& g, const Rec& r, Unit& u, Side) {
    if (!SlotIndex(r.attachmentSlot) || !Alive(u) || UnitManager::IsInLimbo(&u) || !Hooks().createAttachment) return;
    uint32_t& slot = g.attachments[r.attachmentSlot];
    // A slot value of 0 means no attachment. The old one is released before its number is
    // overwritten, as nothing else here remembers it.
    if (slot != 0 && Hooks().releaseAttachment) Hooks().releaseAttachment(u, slot);
    slot = Hooks().createAttachment(u, r.modelOrJoint, r.attachmentBone, r.value);
  }, true);
  unit(89, [](BattleGearInstance& g, const Rec& r, Unit& u, Side) {
    if (!SlotIndex(r.attachmentSlot)) return;
    uint32_t& slot = g.attachments[r.attachmentSlot];
    if (slot != 0 && Hooks().releaseAttachment) Hooks().releaseAttachment(u, slot);
    slot = 0;
  }, true);
  unit(90, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Usable(r.value)) u.damageDealtMultiplier = u.damageDealtMultiplier * r.value;
  }, true);
  unit(91, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    if (Usable(r.value)) u.damageDealtMultiplier = u.damageDealtMultiplier / r.value;
  }, true);
  unit(92, [](BattleGearInstance&, const Rec& r, Unit& u, Side) {
    // A dead unit keeps its override as well as its state, because the return comes before both
    // changes.
    if (!Alive(u)) return;
    if (r.switchValue) u.orderController.EnterHoldState();
    else u.orderController.ResetState();
    u.noAutoAttackOverride = uint8_t(r.switchValue != 0);
  }, true);
  unit(93, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.missileEffectOverride = r.effectType; }, true);
  unit(94, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.firstHit = 1; }, true);
  unit(95, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.detectorOverride = uint8_t(r.switchValue != 0); }, true);
  self(96, [](BattleGearInstance& g, const Rec&) { g.StartRecharge(); });
  // Releases the instance whose chain is running. The handler must not touch g afterwards, and
  // RunEffectChain stops because the use number no longer matches.
  self(97, [](BattleGearInstance& g, const Rec&) { BattleGearInstancePool::ReleaseInstance(&g); });
  unit(98, [](BattleGearInstance&, const Rec&, Unit& u, Side) { u.TakeElapsedTime(); }, true);
  unit(99, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.controllerFlag = uint8_t(r.switchValue != 0); }, true);
  unit(100, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.extraHitEffect = r.effectType; }, true);
  unit(101, [](BattleGearInstance&, const Rec&, Unit& u, Side) {
    // Alliance is judged between the player owning each carried instance and the unit's owner.
    // Kind 102 takes exactly those this one leaves.
    Restart(u, [](const BattleGearInstance& g, const Unit& on) {
      return int(PlayerManager::AreAllied(g.GetOwnerPlayer(), on.GetOwner()));
    });
  }, true);
  unit(102, [](BattleGearInstance&, const Rec&, Unit& u, Side) {
    Restart(u, [](const BattleGearInstance& g, const Unit& on) {
      return int(!PlayerManager::AreAllied(g.GetOwnerPlayer(), on.GetOwner()));
    });
  }, true);
  unit(103, [](BattleGearInstance&, const Rec&, Unit& u, Side) { UnitOrderPool::IssueIdle(&u); }, true);
  // The unit's give and remove take the gear manager's slots (without a
  // recharge on giving).
  unit(104, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.AddBattleGear(r.gearType, false); }, true);
  unit(105, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.RemoveBattleGear(r.gearType); }, true);
  unit(106, [](BattleGearInstance&, const Rec&, Unit& u, Side) {
    if (Hooks().emptyExtraList) Hooks().emptyExtraList(u);
  }, true);
  // The sense is reversed: a switch that is on allows regeneration and so clears the flag.
  unit(107, [](BattleGearInstance&, const Rec& r, Unit& u, Side) { u.noRegeneration = r.switchValue ? 0 : 1; }, true);
  // A valid kind that does nothing; the chain goes on to the next record.
  unit(108, [](BattleGearInstance&, const Rec&, Unit&, Side) {}, true);
  return k;
}

// Filled once during static initialisation and constant afterwards. MakeKinds stores function
// pointers and flags alone, so it does not depend on other globals being ready.
const std::array<Kind, kKindCount> kKinds = MakeKinds();

// The planar angle test of an arc below a full circle: a unit on the
// owner's own spot counts as inside.
bool InsideArc(const Z_Vector& from, const Z_Vector& facing, const Z_Vector& point, float arc) {
  // An arc of 360 or more takes in everything, and the facing is then not used.
  if (!(arc < 360.0f)) return true;
  const float dx = point.x - from.x, dy = point.y - from.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return true;
  const float cosine = (facing.x * dx + facing.y * dy) / length;
  // The arc is the full width, so half of it lies on each side of the facing: with an arc of 90, a
  // unit 40 degrees off is inside and one 50 degrees off is outside.
  return ArcCos(cosine) * kDegreesPerRadian <= arc * 0.5f;
}

bool InsideRadius(const Z_Vector& from, const Z_Vector& point, float radius) {
  const float dx = point.x - from.x, dy = point.y - from.y;
  // Compares squares and needs no root; height is ignored and the edge counts as inside. An offset
  // of (3, 4) with radius 5 gives 25 against 25 and passes.
  return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

void BattleGearInstance::RunEffectChain(int32_t entry) {
  // The pool is asked first; when it answers true it has dealt with the entry, and the built chain
  // is not walked.
  if (BattleGearInstancePool::RunChain(*this, entry)) return;
  const uint32_t use = useNumber;
  // The chain vector belongs to the built definitions and does not change
  // while chains run.
  for (int32_t index : BattleGearDefinitions::GetEffectChain(entry)) {
    const BattleGearEffectRecord* effect = BattleGearDefinitions::GetEffect(index);
    if (!effect) return;
    RunEffect(*effect);
    // An effect can release this instance, and the pool may hand its place to another use at once.
    // The rest of the chain belongs to the old use and is dropped.
    if (!Same(use)) return;
  }
}

void BattleGearInstance::RunEffect(const BattleGearEffectRecord& r) {
  if (r.kind < 0 || r.kind >= kKindCount) return;
  const Kind& k = kKinds[size_t(r.kind)];
  // These kinds act on the instance itself and run once, whatever the owner, target and area
  // switches say.
  if (k.self) {
    k.self(*this, r);
    return;
  }
  const uint32_t use = useNumber;
  // Serves the owner's and the target's side alike. A thing's handle takes precedence over a
  // point, and a kind without the matching handler is passed over.
  auto apply = [&](ObjectHandle unit, ObjectHandle building, ObjectHandle object, bool hasLocation,
                   const Z_Vector& location, Side side) {
    // A stale handle does nothing; the first handle present decides.
    if (unit != kNone) {
      if (Unit* u = GetUnitByHandle(unit); u && k.unit) k.unit(*this, r, *u, side);
    } else if (building != kNone) {
      if (Building* b = GetBuildingByHandle(building); b && k.building) k.building(*this, r, *b);
    } else if (object != kNone) {
      BattleGearObjectView view;
      // The view is fetched just to learn whether the object exists; handlers that need its
      // position look it up themselves.
      if (k.object && ObjectView(object, view)) k.object(*this, r, object);
    } else if (hasLocation && k.location) {
      // Copied because location refers to a field of this instance, which the handler may change
      // while it runs.
      const Z_Vector at = location;
      k.location(*this, r, at);
    }
  };
  // The order is fixed: owner, target, then area. A record may switch on several of them, and a
  // unit that is both owner and in the area is then acted on twice if the filter lets it through.
  if (r.onOwner) apply(ownerUnit, ownerBuilding, ownerObject, ownedByLocation != 0, ownerLocation, Side::kOwner);
  // The owner's handler may have ended this use of the instance, and the target fields would then
  // belong to nobody or to another use.
  if (!Same(use)) return;
  if (r.onTarget) apply(targetUnit, targetBuilding, targetObject, hasTargetLocation != 0, targetLocation, Side::kTarget);
  if (!Same(use)) return;
  if (r.inArea) ApplyInArea(r);
}

void BattleGearInstance::ApplyInArea(const BattleGearEffectRecord& r) {
  const BattleGearTargetFilterRecord* filter = BattleGearDefinitions::GetFilter(r.areaFilter);
  // Written as a negated comparison so that a radius that is not a number is refused along with 0
  // and negative ones.
  if (!(r.areaRadius > 0.0f) || r.areaFilter == -1 || !filter) return;
  if (r.kind < 0 || r.kind >= kKindCount) return;
  const Kind& k = kKinds[size_t(r.kind)];
  // Origin and facing are read once, before any handler runs, so a handler that moves or turns the
  // owner does not change which units and buildings are taken.
  const Z_Vector o = GetOwnerPosition();
  const Z_Vector facing = GetOwnerFacing();
  const uint32_t use = useNumber;
  if (filter->targetsUnits) {
    // Collected per call: a handler may run another scan.
    std::vector<Unit*> found(UnitAreaQuery::kMaxUnits);
    // Gathers at most kMaxUnits units near the origin. The filter, the exact radius and the arc
    // are tested one by one below.
    const uint32_t n = UnitAreaQuery::GatherUnits(o, r.areaRadius, found.data(), UnitAreaQuery::kMaxUnits);
    std::vector<ObjectHandle> collected;
    for (uint32_t i = 0; i < n; ++i) {
      const Unit* u = found[i];
      if (!u) continue;
      const ObjectHandle h = H(*u);
      if (!TestUnit(h, filter, true) || !InsideRadius(o, u->position, r.areaRadius) ||
          !InsideArc(o, facing, u->position, r.areaArc))
        continue;
      // Handles are kept and not pointers, because the handler for one unit may remove another
      // further down the list; the lookup below then skips it.
      collected.push_back(h);
    }
    if (k.unit && k.area) {
      for (ObjectHandle h : collected) {
        if (Unit* u = GetUnitByHandle(h)) k.unit(*this, r, *u, Side::kArea);
        // Checked after each unit: a handler that ended this instance also ends the scan, and the
        // buildings are not reached.
        if (!Same(use)) return;
      }
    }
  }
  // Buildings come after the units and need both the filter's consent and a kind that allows them.
  if (filter->targetsBuildings && k.areaBuildings && k.building) {
    uint32_t found[UnitAreaQuery::kMaxBuildings];
    const uint32_t n = UnitAreaQuery::GatherBuildings(o, r.areaRadius, found, UnitAreaQuery::kMaxBuildings);
    std::vector<ObjectHandle> collected;
    for (uint32_t i = 0; i < n; ++i) {
      // The index answers slots: the live building there gives the handle.
      const Building* b = BuildingManager::Slot(object_handle::SlotOf(ObjectHandle(found[i])));
      const ObjectHandle h = b ? b->GetHandle() : kNone;
      // The handle has to lead back to the same building, which drops a slot whose building is no
      // longer live. The empty slot is tested first, before b is read.
      if (!b || GetBuildingByHandle(h) != b || !TestBuilding(h, filter, true) || !InsideRadius(o, b->position, r.areaRadius) ||
          !InsideArc(o, facing, b->position, r.areaArc))
        continue;
      collected.push_back(h);
    }
    // As with the units, the whole selection is finished before the first handler runs, so damage
    // to one building does not alter which others were chosen.
    for (ObjectHandle h : collected) {
      if (Building* b = GetBuildingByHandle(h)) k.building(*this, r, *b);
      if (!Same(use)) return;
    }
  }
  // Objects in the area are acted on by no kind.
}
