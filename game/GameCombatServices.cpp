#include "game/GameCombatServices.h"

#include <algorithm>
#include <cmath>

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "effects/EffectManager.h"
#include "foundation/SineTable.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "game/FogOfWar.h"
#include "game/Object.h"
#include "game/Trace.h"
#include "game/ObjectManager.h"
#include "game/World.h"
#include "pathing/PathFinder.h"
#include "pathing/PlacementSearch.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitOrderServices.h"
#include "units/UnitTickServices.h"

namespace {

// ---- players and fog of war ----

bool UnitInSight(int32_t player, const Unit& unit) { return FogOfWar::Instance().IsUnitInLOS(player, &unit); }
bool BuildingInSight(int32_t player, uint32_t building) {
  const Building* b = GetBuildingByHandle(building);
  return b && FogOfWar::Instance().IsBuildingInLOS(player, b);
}

// A unit type's innate battle-gear record; none for -1 or an index the
// table does not hold. The record shares its layout with the gear types: the
// value where a gear type keeps its first icon is, for a creature, the radius
// within which it watches for enemies.
const BattleGearTypeRecord* InnateRecord(int32_t index) {
  if (index < 0) return nullptr;
  const BattleGearTypeRecord* g = GetInnateBattleGearRecord(index);
  return g && g->present ? g : nullptr;
}

// What the automatic use of innate gear reads of its record: one value gives
// the radius within which an enemy startles the creature, and a radius above
// 0 turns the use on; and whether the creature dies instead of fleeing. No
// record value says a creature keeps moving: none does.
bool InnateGearValues(int32_t index, UnitTickServices::InnateGear& out) {
  const BattleGearTypeRecord* g = InnateRecord(index);
  if (!g) return false;
  const float radius = g->field7.Float();
  out.automaticUse = radius > 0.0f;  // false for NaN too
  out.radius = out.automaticUse ? radius : 0.0f;
  out.dieWhenHurt = g->diesWhenHurt != 0;
  out.keepsMoving = false;
  return true;
}

// Of the unit type's combat values the records name only the healer's so
// far: the other defaults hold, and the owner's side stands in for the
// type's (a side's units are its players'), so workers leave piles of their
// own side.
bool TypeValues(const Unit& unit, UnitCombatServices::TypeValues& out) {
  out = UnitCombatServices::TypeValues{};
  if (const Player* p = PlayerManager::GetPlayer(unit.owner)) out.side = p->side;
  // Whether the type fights hand to hand, how many may attack it so at
  // once (a negative count in the data admits none), and a healer's search
  // radius, reach, pause between heals and heal.
  if (const UnitTypeRecord* t = unit.unitType) {
    out.meleeType = t->meleeType != 0;
    out.meleeAttackerLimit = t->meleeAttackerLimit > 0 ? static_cast<uint32_t>(t->meleeAttackerLimit) : 0u;
    out.healSearchRadius = t->healSearchRadius;
    out.healRange = t->healRange;
    out.healInterval = t->healInterval;
    out.healAmount = t->healAmount;
    // A creature's innate record says whether it watches for enemies by
    // itself and how near one must come.
    UnitTickServices::InnateGear g;
    if (InnateGearValues(t->innateGear, g)) {
      out.innateAutoTarget = g.automaticUse;
      out.innateRadius = g.radius;
    }
  }
  return true;
}

// ---- the dying, the lying in wait and falls ----

// How long corpses lie, how near an enemy wakes a unit lying in wait and how
// hard falls hurt: the game parameters, the controller's defaults without them.
int32_t CorpseSeconds() {
  const GameParametersRecord* g = GameParameters::current;
  return g ? g->corpseTime : 30;
}
float LyingInWaitRadius() {
  const GameParametersRecord* g = GameParameters::current;
  return g ? g->lyingInWaitRadius : 20.0f;
}
float FallDamageFactor() {
  const GameParametersRecord* g = GameParameters::current;
  return g ? g->fallDamageFactor : 0.01f;
}
bool TypeHasCorpse(int32_t type) {
  const UnitTypeRecord* t = GetUnitTypeRecord(type);
  return !t || !t->present || t->noCorpse == 0;
}
int32_t TypeDeathEffect(int32_t type) {
  const UnitTypeRecord* t = GetUnitTypeRecord(type);
  return t && t->present ? t->deathEffect : -1;
}
void PlayEffectAt(int32_t effect, const Z_Vector& at) {
  if (effect >= 0) EffectManager::PlayEffectAtPosition(uint32_t(effect), at);
}

// ---- buildings and objects ----

void FillSlots(CombatSiteView& v, uint32_t count, bool (*slot)(const void*, uint32_t, Z_Vector&, uint32_t&),
               const void* site) {
  // Whatever the data says, a view holds at most sixteen slots.
  v.slotCount = count < CombatSiteView::kMaxSlots ? count : CombatSiteView::kMaxSlots;
  for (uint32_t i = 0; i < CombatSiteView::kMaxSlots; ++i) v.occupants[i] = CombatSiteView::kFreeSlot;
  for (uint32_t i = 0; i < v.slotCount; ++i)
    if (!slot(site, i, v.slots[i], v.occupants[i])) v.slots[i] = v.position;
}

bool BuildingSlot(const void* site, uint32_t i, Z_Vector& at, uint32_t& occupant) {
  const Building& b = *static_cast<const Building*>(site);
  const Unit* u = b.GetWorkSlotOccupant(static_cast<int32_t>(i));
  occupant = u ? static_cast<uint32_t>(u->GetHandle()) : CombatSiteView::kFreeSlot;
  return b.GetWorkSlotPosition(static_cast<int32_t>(i), at);
}

bool ObjectSlot(const void* site, uint32_t i, Z_Vector& at, uint32_t& occupant) {
  const Object& o = *static_cast<const Object*>(site);
  const Unit* u = o.GetWorkSlotOccupant(i);
  occupant = u ? static_cast<uint32_t>(u->GetHandle()) : CombatSiteView::kFreeSlot;
  return o.GetWorkSlotPosition(i, at);
}

bool BuildingView(uint32_t handle, CombatSiteView& v) {
  const Building* b = GetBuildingSlotByHandle(handle);
  if (!b || b->GetState() == Building::kFree) return false;
  v = CombatSiteView{};
  v.handle = b->GetHandle();
  v.owner = b->GetOwner();
  v.destroyed = b->IsDestroyed();
  v.position = b->position;
  v.linkedObject = b->GetLinkedObject();
  // Only a type whose record says so may be struck; a building without a type
  // record is never a target.
  const BuildingTypeRecord* type = GetBuildingTypeRecord(b->GetType());
  v.attackable = type && type->attackable != 0;
  // The target searches count a burning building as twice as far away.
  v.timed = b->IsBurning();
  // The aim point is the middle of the footprint box until buildings carry
  // their own aim height.
  Z_OrientedBox box;
  if (b->GetFootprintBox(box)) v.aimHeight = box.centre.z - b->position.z;
  FillSlots(v, static_cast<uint32_t>(b->GetWorkSlotCount() < 0 ? 0 : b->GetWorkSlotCount()), BuildingSlot, b);
  return true;
}

bool ObjectView(uint32_t handle, CombatSiteView& v) {
  const Object* o = GetObjectSlotByHandle(handle);
  if (!o) return false;
  v = CombatSiteView{};
  v.handle = o->GetHandle();
  v.owner = o->GetOwner();
  v.destroyed = o->IsDead();
  v.position = o->position;
  v.hiddenUntilKnown = o->GetType() && o->GetType()->knowledgeGated != 0;
  for (int32_t p = 0; p < 10; ++p)
    if (o->IsKnownToPlayer(p)) v.knownByMask |= 1u << p;
  FillSlots(v, o->GetWorkSlotCount(), ObjectSlot, o);
  return true;
}

uint32_t LiveBuildings(uint32_t* out, uint32_t max) {
  // Every automatic target search asks: the pool is one array, read in place.
  const Building* pool = BuildingManager::Slot(0);
  if (!pool) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < BuildingManager::kPoolSize && n < max; ++i)
    if (pool[i].GetState() != Building::kFree) out[n++] = pool[i].GetHandle();
  return n;
}

uint32_t BuildingAttackers(uint32_t building, uint32_t* out, uint32_t max) {
  const Building* b = GetBuildingByHandle(building);
  if (!b) return 0;
  uint32_t n = 0;
  for (const Z_ValueList<ObjectHandle>* list : {&b->attackersA, &b->attackersB})
    for (auto* node = list->Head(); node && n < max; node = node->next) out[n++] = node->value;
  return n;
}

// ---- placement and paths ----

bool PlacementFree(const Z_Vector& p, float radius, int32_t mask, uint32_t flags, const Unit* mover) {
  return PlacementSearch::IsPlacementPositionFree(p, radius, mask, flags, mover, nullptr, false);
}

bool InCircles(const Z_Vector& centre, float radius, float minRadius, float maxRadius, bool inward, const Unit& mover,
               uint32_t other, uint32_t flags, bool planar, bool (*accept)(const Z_Vector&), const Z_Vector* near,
               float maxDistance, Z_Vector& out) {
  const SceneObject* ignored = other == object_handle::kNone ? nullptr : FindObjectByHandle(other);
  const int32_t mask = mover.pathRequest.movementMask;
  Z_Vector spot;
  const bool found =
      near ? PlacementSearch::FindFreePositionInCirclesNear(centre, radius, spot, minRadius, maxRadius, inward, mask,
                                                            &mover, ignored, flags, !planar, false, accept, false,
                                                            *near, maxDistance)
           : PlacementSearch::FindFreePositionInCircles(centre, radius, spot, minRadius, maxRadius, inward, mask,
                                                        &mover, ignored, flags, !planar, false, accept, false);
  if (found) out = spot;
  return found;
}

bool FreeNear(const Z_Vector& centre, float radius, float maxRadius, int32_t mask, uint32_t flags, const Unit* mover,
              Z_Vector& out, const void*& set, int32_t& surface) {
  Z_Vector spot;
  if (!PlacementSearch::FindFreePositionNear(centre, radius, spot, maxRadius, mask, mover, flags, false, false,
                                             nullptr, false))
    return false;
  const FreePositionResult& r = PlacementSearch::Result();
  out = spot;
  set = r.surfaceSet;
  surface = r.surfaceId;
  return true;
}

bool Reachable(const Unit& unit, const Z_Vector& to) {
  PathFinder* finder = PathFinder::Global();
  return !finder || finder->IsReachable(unit.position, to, unit.pathRequest);
}

// ---- line of fire ----

bool TerrainCuts(const Z_Vector& from, const Z_Vector& to) {
  const Z_Terrain* terrain = World::Battle().GetTerrain();
  if (!terrain) return false;
  Z_Vector hit;
  return terrain->IntersectSegment(Z_LineSegment(from, to), hit, nullptr);
}

struct BoxWalk {
  bool (*visit)(const Z_OrientedBox&, uint32_t, void*);
  void* user;
  bool goOn = true;
};

bool VisitBuildingBox(uint32_t value, void* user) {
  BoxWalk& w = *static_cast<BoxWalk*>(user);
  const Building* b = GetBuildingSlotByHandle(value | (object_handle::kBuilding << object_handle::kKindShift));
  Z_OrientedBox box;
  if (b && b->GetState() != Building::kFree && b->GetFootprintBox(box)) w.goOn = w.visit(box, b->GetHandle(), w.user);
  return w.goOn;
}

bool VisitObjectBoxes(uint32_t value, void* user) {
  BoxWalk& w = *static_cast<BoxWalk*>(user);
  const Object* o = GetObjectSlotByHandle(value | (object_handle::kMapObject << object_handle::kKindShift));
  if (!o || o->IsDead()) return true;
  const uint32_t n = o->GetAttachmentPointCount(4);
  for (uint32_t i = 0; i < n && w.goOn; ++i) {
    Z_OrientedBox box;
    if (o->GetAttachmentPointWorld(i, box)) w.goOn = w.visit(box, o->GetHandle(), w.user);
  }
  return w.goOn;
}

void ForEachBox(float minX, float minY, float maxX, float maxY,
                bool (*visit)(const Z_OrientedBox&, uint32_t, void*), void* user) {
  BoxWalk w{visit, user};
  const Z_Rect rect(minX, minY, maxX, maxY);
  ObjectIntervalIndex& buildings = SpatialIndexes::Get(SpatialIndexes::kBuildings);
  if (buildings.IsSetUp()) buildings.ForEachInRect(VisitBuildingBox, &w, rect, true);
  ObjectIntervalIndex* objects[] = {&SpatialIndexes::Get(SpatialIndexes::kObjects), SpatialIndexes::Category(0),
                                    SpatialIndexes::Category(1), SpatialIndexes::Category(2),
                                    SpatialIndexes::Category(3)};
  for (ObjectIntervalIndex* index : objects)
    if (w.goOn && index && index->IsSetUp()) index->ForEachInRect(VisitObjectBoxes, &w, rect, true);
}

// Whether a unit's bounds, standing at a point of a knock-back's arc, touch
// a building's or an object's box. The bounds are an upright box on the
// point, as wide as the unit's scaled extent across and as high as it is
// tall (turning the unit does not change where an arc may pass).
struct BoundsProbe {
  Z_AxisBox bounds;
  bool hit = false;
};
bool BoundsTouch(const Z_OrientedBox& box, uint32_t, void* user) {
  BoundsProbe& p = *static_cast<BoundsProbe*>(user);
  p.hit = Z_OrientedBox::IntersectsAxisBox(p.bounds, box);
  return !p.hit;
}
bool BoundsHitObject(const Unit& unit, const Z_Vector& at) {
  if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return false;
  const Z_Vector e = unit.GetScaledExtent();
  const float hx = std::fabs(e.x), hy = std::fabs(e.y), hz = std::fabs(e.z) * 0.5f;
  BoundsProbe p;
  p.bounds.Set(Z_Vector{hx, hy, hz, 1.0f}, Z_Vector{at.x, at.y, at.z + hz, 1.0f});
  const UnitCombatServices& c = UnitCombatServices::Get();
  if (c.forEachCollisionBox) c.forEachCollisionBox(at.x - hx, at.y - hy, at.x + hx, at.y + hy, BoundsTouch, &p);
  return p.hit;
}

// ---- cargo piles ----

bool CreatePile(int32_t type, int32_t owner, const Z_Vector& at, float heading, float amount) {
  // Turned about z by the sine table, as every simulation turn is.
  const float sn = SinNearest(heading), cs = CosNearest(heading);
  Z_Matrix m;
  m.Identity();
  m.SetRotationRows(Z_Vector{cs, sn, 0.0f, 0.0f}, Z_Vector{-sn, cs, 0.0f, 0.0f}, Z_Vector{0.0f, 0.0f, 1.0f, 0.0f});
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  Object* o = ObjectManager::Instance().CreateObject(type, owner, m);
  if (!o) return false;
  o->SetContainedResource(amount);
  return true;
}

// ---- the order code's automatic searches ----

bool FindTarget(Unit& unit, UnitTickServices::Search search, const Z_Vector& centre, float radius, uint32_t& target,
                bool& building) {
  switch (search) {
    case UnitTickServices::Search::kStandGround: return unit.FindStandGroundTarget(target, building);
    case UnitTickServices::Search::kGuardLocation:
      return unit.FindGuardLocationTarget(target, building, centre, radius);
    case UnitTickServices::Search::kGuardObject: return unit.FindGuardObjectTarget(target, building, centre, radius);
    case UnitTickServices::Search::kAutoAttack: break;
  }
  return unit.FindAutoAttackTarget(target, building);
}

bool FindHealTarget(Unit& unit, uint32_t& patient) { return unit.FindHealTarget(patient); }

bool FindInnateTarget(Unit& unit, float, Z_Vector& enemyPosition) {
  uint32_t target = 0;
  if (!unit.FindInnateAbilityTarget(target)) return false;
  const Unit* t = GetUnitByHandle(target);
  if (!t) return false;
  enemyPosition = t->position;
  return true;
}

// The hit points a second a unit of the type heals by itself; a value that
// is not finite in the data heals nothing (it would spoil the health).
// The animation record (by generic animation id) scales a unit's healing
// while it plays by its speed factors, the second column for heroes;
// without a record, or with a factor that is not finite, the healing is
// unscaled.
float AnimationRegenerationFactor(int32_t animation, bool hero) {
  const Table57Record* r = GetAnimationRecord(animation);
  if (!r || !r->present) return 1.0f;
  const float f = hero ? r->secondSpeedFactor : r->speedFactor;
  return std::isfinite(f) ? f : 1.0f;
}

float TypeRegeneration(const Unit& unit) {
  const float rate = unit.unitType ? unit.unitType->regeneration : 0.0f;
  return std::isfinite(rate) ? rate : 0.0f;
}

// ---- detection ----

// No record names detection classes: a detector finds every hidden class,
// everything else none.
uint32_t DetectionMask(const Unit& unit) { return unit.IsDetector() ? 0xFFFFFFFFu : 0u; }

// ---- the ground under a unit and its sounds (drawing and feedback only) ----

int32_t GroundKindAt(float x, float y) {
  const Z_Terrain* t = World::Battle().GetTerrain();
  return t ? t->GetGroundTypeAt(x, y) : 0;
}

// Sound handles pass through the units as signed ids, -1 for none.
int32_t PlayUnitSound(int32_t id, const Z_Vector& at, float volume) {
  const uint32_t handle = GameAudio::PlaySoundAtPosition(id, at, 0.0f, volume, 20.0f, 40.0f);
  return handle == 0 ? -1 : static_cast<int32_t>(handle);
}
void StopUnitSound(int32_t sound) { GameAudio::StopSound(static_cast<uint32_t>(sound), 0.0f); }
bool UnitSoundPlaying(int32_t sound) { return GameAudio::IsSoundPlaying(static_cast<uint32_t>(sound)); }
void MoveUnitSound(int32_t sound, const Z_Vector& at) { GameAudio::SetSoundPosition(static_cast<uint32_t>(sound), at); }
bool SoundPlayable(int32_t id) {
  SoundEffectDescription d;
  return GameAudio::DescribeSoundEffect(id, d);
}

// ---- volleys ----

// How many further units a weapon's volley takes and how far it reaches for
// them; false for a weapon without a record. The record keeps one range for
// both distances (from the first target and from the previous one). A
// negative count takes none.
bool VolleyWeapon(int32_t weapon, int32_t& extraTargets, float& spreadRange, float& hopRange) {
  const WeaponTypeRecord* w = weapon >= 0 ? GetWeaponTypeRecord(weapon) : nullptr;
  if (!w || !w->present) return false;
  extraTargets = std::max(w->volleyExtraTargets, 0);
  spreadRange = hopRange = w->volleyRange;
  return true;
}

// ---- the order controller's withdrawals ----

void WithdrawFromTargets(Unit& unit) { unit.WithdrawFromTargets(); }
void WithdrawAsAttacker(Unit& unit) {
  unit.WithdrawAsMeleeAttacker();
  unit.WithdrawAsMissileAttacker();
}
void LeaveUnitAttackers(Unit& unit, uint32_t target) {
  if (Unit* t = GetUnitByHandle(target)) {
    t->RemoveMeleeAttacker(unit.GetHandle());
    t->RemoveMissileAttacker(unit.GetHandle());
  }
}

// ---- attacks on buildings ----

void JoinBuildingAttackers(Unit& unit, uint32_t building, bool melee) {
  if (Building* b = GetBuildingByHandle(building))
    melee ? b->AddMeleeAttacker(unit.GetHandle()) : b->AddMissileAttacker(unit.GetHandle());
}
void LeaveBuildingAttackers(Unit& unit, uint32_t building) {
  if (Building* b = GetBuildingByHandle(building)) {
    b->RemoveMeleeAttacker(unit.GetHandle());
    b->RemoveMissileAttacker(unit.GetHandle());
  }
}
void AttachToBuildingSlot(Unit& unit, uint32_t building, uint32_t slot) {
  if (Building* b = GetBuildingByHandle(building)) {
    b->ReleaseWorkSlotOfUnit(&unit);
    b->SetWorkSlotOccupant(int32_t(slot), &unit);
  }
}
bool BuildingSlotOccupied(uint32_t building, uint32_t slot) {
  const Building* b = GetBuildingByHandle(building);
  return b && b->IsWorkSlotOccupied(int32_t(slot));
}
// A unit holds at most one building slot; the live buildings give it back.
void ReleaseBuildingSlot(Unit& unit) {
  for (uint32_t i = 0; i < BuildingManager::kPoolSize; ++i)
    if (Building* b = BuildingManager::Slot(i); b && b->GetState() != Building::kFree) b->ReleaseWorkSlotOfUnit(&unit);
}

}  // namespace

void InstallGameCombatServices() {
  UnitCombatServices& c = UnitCombatServices::Get();
  c.typeValues = TypeValues;
  c.isComputerPlayer = PlayerManager::IsComputerPlayer;
  c.unitInSight = UnitInSight;
  c.buildingInSight = BuildingInSight;
  c.buildingView = BuildingView;
  c.objectView = ObjectView;
  c.liveBuildings = LiveBuildings;
  c.buildingAttackers = BuildingAttackers;
  c.isPlacementFree = PlacementFree;
  c.findInCircles = InCircles;
  c.findFreeNear = FreeNear;
  c.isReachable = Reachable;
  c.terrainCutsSegment = TerrainCuts;
  c.forEachCollisionBox = ForEachBox;
  c.createPile = CreatePile;

  UnitOrderServices& o = UnitOrderServices::Get();
  o.withdrawFromTargets = WithdrawFromTargets;
  o.withdrawAsAttacker = WithdrawAsAttacker;
  o.leaveUnitAttackers = LeaveUnitAttackers;
  c.joinBuildingAttackers = JoinBuildingAttackers;
  o.leaveBuildingAttackers = LeaveBuildingAttackers;
  o.attachToBuildingSlot = AttachToBuildingSlot;
  o.buildingWorkSlotOccupied = BuildingSlotOccupied;
  o.releaseBuildingSlot = ReleaseBuildingSlot;
  o.corpseSeconds = CorpseSeconds;
  o.lyingInWaitRadius = LyingInWaitRadius;
  o.fallDamageFactor = FallDamageFactor;
  o.typeHasCorpse = TypeHasCorpse;
  o.typeDeathEffect = TypeDeathEffect;
  o.playEffectAtPosition = PlayEffectAt;
  o.boundsHitObject = BoundsHitObject;
  o.volleyWeapon = VolleyWeapon;

  UnitTickServices& t = UnitTickServices::Get();
  t.findTarget = FindTarget;
  t.findHealTarget = FindHealTarget;
  t.findInnateTarget = FindInnateTarget;
  t.innateGear = InnateGearValues;
  t.typeRegeneration = TypeRegeneration;
  t.loopedSoundId = [](const Unit& unit) { return unit.unitType ? unit.unitType->loopedSound : -1; };
  t.animationReturnsToStand = [](int32_t animation) {
    const Table57Record* r = GetTable57Record(animation);
    return r && r->present && r->returnsToStand != 0;
  };
  t.animationRegenerationFactor = AnimationRegenerationFactor;
  t.detectionMask = DetectionMask;
  // The hit streak's reveal list lives with the fog of war (reset with it at
  // level set-up and unload).
  t.addToRevealList = [](Unit& unit) { FogOfWar::Instance().AddRevealedUnit(&unit); };
  t.removeFromRevealList = [](Unit& unit) { FogOfWar::Instance().RemoveRevealedUnit(&unit); };
  t.firstRevealed = [](int32_t player) { return FogOfWar::Instance().FirstRevealedUnit(player); };
  t.nextRevealed = [](int32_t player) { return FogOfWar::Instance().NextRevealedUnit(player); };
  t.groundKindAt = GroundKindAt;
  t.playSoundAt = PlayUnitSound;
  t.stopSound = StopUnitSound;
  t.soundPlaying = UnitSoundPlaying;
  t.moveSound = MoveUnitSound;
  t.soundPlayable = SoundPlayable;
  t.startle = [](Unit& unit, const Z_Vector& from) {
    if (trace::Enabled()) trace::Line("creature", "startled by a unit nearby");
    unit.Startle(&from);
  };
}
