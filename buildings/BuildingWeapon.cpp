/*
 * Drives one building gun through the simulation tick and the drawn frame. In a tick, Update
 * checks the held target with CanTarget, calls ChooseTarget when it needs another, turns the aim
 * and calls Fire once the shot interval has passed and the turret is lined up. Bind has to succeed
 * first: without a record and a building, Update and FrameUpdate return at once. The tick writes
 * aim_ and facing_, while FrameUpdate reads aim_ and writes only displayFacing_ and its own clock.
 * Two bone callbacks then turn a model's turret bones by one facing or the other.
 */
#include "buildings/BuildingWeapon.h"

#include <cmath>
#include <cstdio>

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/ProjectileManager.h"
#include "foundation/SineTable.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkeletonInstance.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborder.h"

namespace {

constexpr float kWeaponPi = 3.1415927f;
constexpr float kWeaponTwoPi = 6.2831855f;
// Below the 0 that a candidate at the very edge of the range scores, so even that one beats having
// no target.
constexpr float kLowestScore = -3.4028235e38f;
constexpr int32_t kAttackBuildingOrder = 7;
// Controller states in which a unit cannot be shot: a timed pause and lying
// in wait.
constexpr int32_t kUntargetableStateA = UnitOrderController::kPaused;
constexpr int32_t kUntargetableStateB = UnitOrderController::kLyingInWait;

// One buffer for all weapons: each missing source bone overwrites the text of the one before.
char g_sourceWarning[96] = "";

// The candidates of one search, as slot indices in the order the index gave
// them; sorted before scoring so every machine scores them in slot order.
struct WeaponCandidates {
  // Candidates past this count are dropped by CollectWeaponCandidate.
  static constexpr uint32_t kMax = 1024;
  uint32_t slots[kMax];
  uint32_t count = 0;
};

bool CollectWeaponCandidate(uint32_t value, void* user) {
  WeaponCandidates& c = *static_cast<WeaponCandidates*>(user);
  // Only the slot bits are kept, so that sorting and dropping duplicates compare plain slot
  // numbers.
  if (c.count < WeaponCandidates::kMax) c.slots[c.count++] = value & object_handle::kSlotMask;
  return true;
}

// Insertion sort with duplicates dropped: a footprint reported twice counts once.
void SortWeaponCandidates(WeaponCandidates& c) {
  // Slots 7, 3, 7, 1 become 1, 3, 7, 7 here and 1, 3, 7 after the second loop.
  for (uint32_t i = 1; i < c.count; ++i) {
    const uint32_t v = c.slots[i];
    uint32_t j = i;
    while (j > 0 && c.slots[j - 1] > v) {
      c.slots[j] = c.slots[j - 1];
      --j;
    }
    c.slots[j] = v;
  }
  // Compacts in place: out never passes i, so no slot is overwritten before it has been read.
  uint32_t out = 0;
  for (uint32_t i = 0; i < c.count; ++i)
    if (out == 0 || c.slots[out - 1] != c.slots[i]) c.slots[out++] = c.slots[i];
  c.count = out;
}

// Carries slot and kind but no generation, so it serves only to look up a slot. ChooseTarget
// stores the found object's own handle instead.
ObjectHandle CandidateHandle(uint32_t slot, uint32_t kind) { return slot | (kind << object_handle::kKindShift); }

float PlanarDistanceSquared(const Z_Vector& a, const Z_Vector& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// R² - clamp(d², 0, R²): nearer is better.
float NearnessScore(float d2, float r2) {
  // Written as a negated test so that a NaN distance also becomes 0. With a range of 10 (r2 =
  // 100), a distance of 6 scores 100 - 36 = 64.
  if (!(d2 >= 0.0f)) d2 = 0.0f;
  if (d2 > r2) d2 = r2;
  return r2 - d2;
}

}  // namespace

// Leaves poolIndex and activeNode alone, since they describe the slot's place in the pool and not
// what the weapon is bound to.
void BuildingWeapon::Reset() {
  recordId_ = -1;
  record_ = nullptr;
  building_ = nullptr;
  facing_ = aim_ = displayFacing_ = Z_Vector{0.0f, -1.0f, 0.0f, 0.0f};
  forcedTarget_ = currentTarget_ = object_handle::kNone;
  firingAnimation_ = 0;
  firingStart_ = firingLengthMs_ = 0;
  lastShotTime_ = lastTurnTime_ = lastIdleTurnTime_ = lastDisplayTime_ = 0;
  displayTimeSet_ = 0;
}

bool BuildingWeapon::Bind(int32_t recordId, Building* building) {
  // Resetting before the checks means that a failed bind leaves a free weapon and not the former
  // binding.
  Reset();
  const Table120Record* r = recordId >= 0 ? GetBuildingWeaponRecord(recordId) : nullptr;
  if (!building || !r || !r->present) return false;
  recordId_ = recordId;
  record_ = r;
  building_ = building;
  // Starting the clocks at the present makes the first shot wait a full interval and keeps the
  // first turn from covering all the time since 0.
  lastShotTime_ = lastTurnTime_ = lastIdleTurnTime_ = building->Now();
  // The model is handed this weapon's address, so the weapon must not move while bound. A building
  // whose model is not yet created gets no callback here.
  if (record_->turretFlag && building_->modelCreated_) building_->model_.SetBoneCallback(&TickBoneCallback, this);
  return true;
}

// Call it after Bind, which resets these same fields. The displayed facing is set to the restored
// one, so the turret does not visibly swing round after a load.
void BuildingWeapon::RestoreState(const Z_Vector& aim, const Z_Vector& facing, ObjectHandle forced,
                                  ObjectHandle current, uint32_t lastShot, uint32_t lastTurn, uint32_t lastIdleTurn) {
  aim_ = aim;
  facing_ = displayFacing_ = facing;
  forcedTarget_ = forced;
  currentTarget_ = current;
  lastShotTime_ = lastShot;
  lastTurnTime_ = lastTurn;
  lastIdleTurnTime_ = lastIdleTurn;
}

const char* BuildingWeapon::LastSourceWarning() { return g_sourceWarning; }

// ---- queries ----

SceneObject* BuildingWeapon::Resolve(ObjectHandle h) {
  if (h == object_handle::kNone) return nullptr;
  switch (object_handle::KindOf(h)) {
    case object_handle::kUnit: return GetUnitByHandle(h);
    case object_handle::kBuilding: return GetBuildingByHandle(h);
    default: return nullptr;
  }
}

// Both ranges follow the effective weapon type, so a weapon override on the building changes them
// too. An absent weapon record gives 0, and with a maximum of 0 ChooseTarget finds nothing.
float BuildingWeapon::GetMinRange() const {
  const WeaponTypeRecord* w = GetWeaponTypeRecord(GetEffectiveWeaponType());
  return w && w->present ? w->minRange : 0.0f;
}

float BuildingWeapon::GetMaxRange() const {
  const WeaponTypeRecord* w = GetWeaponTypeRecord(GetEffectiveWeaponType());
  return w && w->present ? w->maxRange : 0.0f;
}

int32_t BuildingWeapon::GetEffectiveWeaponType() const {
  if (!record_ || !building_) return -1;
  const int32_t override = building_->GetWeaponOverride();
  return override != -1 ? override : record_->weaponType;
}

float BuildingWeapon::GetShotRate() const {
  if (!record_ || !building_) return 0.0f;
  const uint32_t garrison = building_->GarrisonCount();
  if (garrison <= 3) return record_->shotRates[garrison];
  if (garrison <= 5) return record_->shotRates[4];
  // ShotInterval refuses a rate of 0, so the gun still picks targets and turns but holds its fire.
  return 0.0f;
}

// A rate of 1.5 gives 666.67, cut to 666. Update asks for more than that, so the next shot can
// come 667 ms after the last.
bool BuildingWeapon::ShotInterval(float rate, uint64_t& outMs) {
  outMs = 0;
  // Rejects NaN, infinity, 0 and negative rates before the division.
  if (!std::isfinite(rate) || !(rate > 0.0f)) return false;
  const float ms = 1000.0f / rate;
  // A rate so small that the interval leaves the 64-bit range never fires.
  if (!(ms < 1.8446744e19f)) return false;
  outMs = uint64_t(ms);
  return true;
}

// Compares squares to spare the root, with both limits included: ranges 5 to 20 accept squared
// distances from 25 to 400.
bool BuildingWeapon::InRange(const SceneObject& object) const {
  const float d2 = Z_Vector::DistanceSquared(building_->position, object.position);
  const float lo = GetMinRange(), hi = GetMaxRange();
  return d2 >= lo * lo && d2 <= hi * hi;
}

// Reads building_ unchecked, as CanTarget has already tested it.
bool BuildingWeapon::CanTargetUnit(const Unit& u) const {
  if (object_handle::IsInactive(u.SceneObject::GetHandle()) || u.IsFree() || u.IsDeadOrDying()) return false;
  // Ambient creatures roam on their own and are never shot at.
  if (!u.IsOrdinaryUnit()) return false;
  const int32_t owner = building_->GetOwner();
  if (!PlayerManager::AreEnemies(u.owner, owner)) return false;
  if (u.IsHidden() && !u.IsRevealedToPlayer(owner)) return false;
  if (UnitManager::IsInLimbo(&u)) return false;
  const int32_t state = u.orderController.state;
  return state != kUntargetableStateA && state != kUntargetableStateB;
}

// The one test for choosing a target, keeping it and accepting a forced one. Null is allowed
// because Resolve returns it for a handle whose object is gone. The casts rely on the kind stored
// in the object's handle.
bool BuildingWeapon::CanTarget(const SceneObject* object) const {
  if (!object || !building_ || !record_) return false;
  switch (object_handle::KindOf(object->GetHandle())) {
    case object_handle::kBuilding: {
      const Building& b = *static_cast<const Building*>(object);
      if (b.IsDeadOrRemoved() || !PlayerManager::AreEnemies(b.GetOwner(), building_->GetOwner())) return false;
      break;
    }
    case object_handle::kUnit:
      if (!CanTargetUnit(*static_cast<const Unit*>(object))) return false;
      break;
    default: return false;
  }
  return InRange(*object);
}

bool BuildingWeapon::DirectionTo(const SceneObject& object, Z_Vector& out) const {
  out = Z_Vector{object.position.x - building_->position.x, object.position.y - building_->position.y, 0.0f, 0.0f};
  // A zero vector has no direction to normalise, so callers must handle false as standing on the
  // same spot.
  if (out.x == 0.0f && out.y == 0.0f) return false;
  out.Normalize();
  out.z = 0.0f;
  out.w = 0.0f;
  return true;
}

float BuildingWeapon::PlanarAngle(const Z_Vector& from, const Z_Vector& to) {
  const Z_Vector a{from.x, from.y, 0.0f, 0.0f}, b{to.x, to.y, 0.0f, 0.0f};
  if (a.IsZero() || b.IsZero()) return 0.0f;
  // The full angle runs clockwise from a to b (0..2pi): into -pi..pi, then
  // counter-clockwise positive.
  float t = Z_Vector::AngleToFull(a, b, false);
  // A quarter turn counter-clockwise arrives as 3pi/2, becomes -pi/2 here and is returned as pi/2.
  // Exactly opposite directions give -pi, so Turn then goes clockwise.
  if (t > kWeaponPi) t -= kWeaponTwoPi;
  return -t;
}

Z_Vector BuildingWeapon::TurnedBy(const Z_Vector& v, float angle) {
  // Turning (1, 0) by pi/2 gives about (0, 1); z and w pass through unchanged.
  const float s = FastSin(angle), c = FastCos(angle);
  return Z_Vector{v.x * c - v.y * s, v.x * s + v.y * c, v.z, v.w};
}

namespace {

// The table's sines are interpolated: a direction turned step by step is
// brought back to length 1 so that it never drifts.
Z_Vector Unit2D(const Z_Vector& v) {
  Z_Vector d{v.x, v.y, 0.0f, 0.0f};
  d.Normalize();
  d.z = 0.0f;
  d.w = 0.0f;
  return d;
}

}  // namespace

bool BuildingWeapon::IsReadyToFire() const {
  if (!record_) return false;
  // A gun without a turret needs no aiming and is ready even with no target.
  if (!record_->turretFlag) return true;
  const SceneObject* target = Resolve(currentTarget_);
  Z_Vector direction;
  // No target means not ready, but a target on the building's own spot counts as ready, since no
  // direction exists to line up with.
  if (!target || !DirectionTo(*target, direction)) return target != nullptr;
  return std::fabs(PlanarAngle(aim_, direction)) <= kReadyAngle;
}

// ---- turning ----

void BuildingWeapon::Turn(Z_Vector& aim, const SceneObject* target, uint32_t elapsedMs) const {
  Z_Vector direction;
  if (target) {
    if (!DirectionTo(*target, direction)) return;
    const float angle = PlanarAngle(aim, direction);
    if (std::fabs(angle) < kTurnThreshold) return;
    // Rates are in degrees per second: 90 over 50 ms gives 4.5 degrees, about 0.079 radians.
    const float step = record_->turnRate * float(elapsedMs) * 0.001f * kDegreesToRadians;
    if (!std::isfinite(step)) return;
    // Taking the exact direction when less than a step remains keeps the aim from swinging past
    // the target and back.
    if (std::fabs(angle) < step) aim = direction;
    else aim = Unit2D(TurnedBy(aim, angle < 0.0f ? -step : step));
  } else if (record_->idleTurnRate > 0.0f && std::isfinite(record_->idleTurnRate)) {
    aim = Unit2D(TurnedBy(aim, record_->idleTurnRate * float(elapsedMs) * 0.001f * kDegreesToRadians));
  }
}

// ---- the tick ----

void BuildingWeapon::Update(uint32_t now) {
  if (!record_ || !building_) return;
  Building& b = *building_;
  if (b.GetState() != Building::kComplete || b.IsUpgrading()) {
    // The turn clock keeps running while the gun is idle, so the first active tick turns by one
    // tick's time and not by the whole pause.
    lastTurnTime_ = now;
    return;
  }
  if (firingAnimation_) EndFiringAnimation(now);

  // A forced target overrides the current one for as long as it passes CanTarget. Once it fails,
  // both are cleared and the search below runs in the same tick.
  if (forcedTarget_ != object_handle::kNone) {
    if (CanTarget(Resolve(forcedTarget_))) {
      currentTarget_ = forcedTarget_;
    } else {
      forcedTarget_ = currentTarget_ = object_handle::kNone;
    }
  } else if (currentTarget_ != object_handle::kNone && !CanTarget(Resolve(currentTarget_))) {
    currentTarget_ = object_handle::kNone;
  }
  // A tower shooting at a building keeps looking for units.
  if (currentTarget_ == object_handle::kNone ||
      (forcedTarget_ == object_handle::kNone && object_handle::KindOf(currentTarget_) == object_handle::kBuilding))
    ChooseTarget();

  // Resolved only now, because the search may have replaced the target.
  SceneObject* target = Resolve(currentTarget_);
  if (record_->turretFlag) {
    Turn(aim_, target, ElapsedGameTime(now, lastTurnTime_));
    facing_ = aim_;
  }

  uint64_t interval = 0;
  // With no target lastShotTime_ stays put, so a gun that has waited out its interval can fire as
  // soon as a target appears and the turret is lined up.
  if (ShotInterval(GetShotRate(), interval) && uint64_t(ElapsedGameTime(now, lastShotTime_)) > interval) {
    if (target && !IsReadyToFire()) {
      // The shot stays due: lastShotTime_ is untouched, so it goes off in the first tick that
      // finds the aim close enough.
      lastTurnTime_ = now;
      return;
    }
    if (target) Fire(target, now);
    lastTurnTime_ = lastIdleTurnTime_ = now;
  } else {
    lastTurnTime_ = now;
  }
}

void BuildingWeapon::ChooseTarget() {
  currentTarget_ = object_handle::kNone;
  if (!building_ || !record_) return;
  const float range = GetMaxRange();
  if (!(range > 0.0f) || !std::isfinite(range)) return;
  const float r2 = range * range;
  const Z_Vector& at = building_->position;
  // The square encloses the range circle; CanTarget weeds out what lies in its corners or inside
  // the minimum range.
  const Z_Rect square(at.x - range, at.y - range, at.x + range, at.y + range);

  // Shared by all weapons to keep the large array off the stack, so a search must not start
  // another one. The count is set to 0 before each use.
  static WeaponCandidates found;
  found.count = 0;
  SpatialIndexes::Get(SpatialIndexes::kUnits).ForEachInRect(CollectWeaponCandidate, &found, square, false);
  SortWeaponCandidates(found);
  float best = kLowestScore;
  for (uint32_t i = 0; i < found.count; ++i) {
    Unit* u = GetUnitSlotByHandle(CandidateHandle(found.slots[i], object_handle::kUnit));
    if (!u || !CanTarget(u)) continue;
    // With a range of 10, a unit at distance 6 scores 64. An order to attack this building makes
    // it 164, and a strike suborder against it 364. One bonus equals the highest nearness score,
    // so an attacker never ranks below a unit that is merely near.
    float score = NearnessScore(PlanarDistanceSquared(at, u->position), r2);
    const UnitOrderController& c = u->orderController;
    if (const UnitOrder* order = c.GetFrontOrder();
        order && order->type == kAttackBuildingOrder && GetBuildingByHandle(order->GetDataBuildingID()) == building_)
      score += r2;
    if (const UnitSuborder* sub = c.GetFrontSuborder()) {
      const bool engages = sub->type == UnitSuborder::kEngageBuilding || sub->type == UnitSuborder::kMoveToBuilding;
      const bool strikes = sub->type == UnitSuborder::kStrikeBuilding;
      if ((engages || strikes) && GetBuildingByHandle(sub->GetDataBuildingID()) == building_)
        score += strikes ? 2.0f * r2 : r2;
    }
    if (score > best) {
      best = score;
      currentTarget_ = u->SceneObject::GetHandle();
    }
  }
  // Buildings are looked at only when no unit qualified. In that case best still holds its
  // starting value and needs no reset.
  if (currentTarget_ != object_handle::kNone) return;

  found.count = 0;
  SpatialIndexes::Get(SpatialIndexes::kBuildings).ForEachInRect(CollectWeaponCandidate, &found, square, false);
  SortWeaponCandidates(found);
  for (uint32_t i = 0; i < found.count; ++i) {
    Building* other = GetBuildingSlotByHandle(CandidateHandle(found.slots[i], object_handle::kBuilding));
    if (!other || other == building_ || !CanTarget(other)) continue;
    float score = NearnessScore(PlanarDistanceSquared(at, other->position), r2);
    // A building whose gun of this same kind shoots at us goes first.
    for (auto* n = other->Weapons().Head(); n; n = n->next) {
      const BuildingWeapon* w = n->value;
      if (w && w->recordId_ == recordId_ && GetBuildingByHandle(w->currentTarget_) == building_) {
        score += r2;
        // The bonus is given once, however many matching guns the other building has.
        break;
      }
    }
    if (score > best) {
      best = score;
      currentTarget_ = other->GetHandle();
    }
  }
}

void BuildingWeapon::Fire(SceneObject* target, uint32_t now) {
  if (!building_ || !record_) return;
  const int32_t weapon = GetEffectiveWeaponType();
  // Leaves before the shot time changes, so no interval is spent on a gun without a weapon type.
  if (weapon == -1) return;
  Z_Vector source;
  if (!building_->FindAttachmentByFlag(uint32_t(record_->sourceBoneBit), source)) {
    std::snprintf(g_sourceWarning, sizeof g_sourceWarning,
                  "Could not find projectile source joint for building type: %u", uint32_t(building_->GetType()));
    source = building_->position;
    source.z += kSourceFallbackHeight;
    source.w = 1.0f;
  }
  // Without a present weapon record the projectile is still launched, with damage 0.
  if (target) {
    const WeaponTypeRecord* w = GetWeaponTypeRecord(weapon);
    const float damage = w && w->present ? w->damage : 0.0f;
    ProjectileManager::LaunchAtObject(weapon, target->GetHandle(), source, building_->GetOwner(), building_, damage,
                                      0.0f, kShotDurationMs, false);
  }
  lastShotTime_ = now;
  StartFiringAnimation(now);
}

void BuildingWeapon::StartFiringAnimation(uint32_t now) {
  Building& b = *building_;
  // All three animations must exist, whatever the present damage level; a model that lacks one
  // plays none.
  if (!record_->firingAnimationFlag || !b.HasAnimation(kFiringAnimationLevel3) ||
      !b.HasAnimation(kFiringAnimationLevel2) || !b.HasAnimation(kFiringAnimationLevel1))
    return;
  int32_t animation;
  switch (b.GetDamageLevel()) {
    case 1: animation = kFiringAnimationLevel1; break;
    case 2: animation = kFiringAnimationLevel2; break;
    case 3: animation = kFiringAnimationLevel3; break;
    default: return;
  }
  b.PlayAnimation(animation, -1);
  // The look's end is kept in game time: the building's own step restarts
  // an animation that has stopped, so the model alone cannot tell.
  const float seconds = b.model_.GetAnimationDuration(animation, b.model_.GetAnimationVariant());
  firingStart_ = now;
  firingLengthMs_ = 0;
  // 1.5 seconds become 1500 ms. From 3.6 million seconds on, the length is capped at a value that
  // still fits 32 bits. A length of 0, left by an unusable duration, lets the next Update end the
  // look.
  if (std::isfinite(seconds) && seconds > 0.0f) firingLengthMs_ = seconds < 3.6e6f ? uint32_t(seconds * 1000.0f) : 3600000000u;
  firingAnimation_ = 1;
}

void BuildingWeapon::EndFiringAnimation(uint32_t now) {
  Building& b = *building_;
  const int32_t a = b.GetAnimation();
  // If the building has meanwhile switched to another animation, that one is left running and only
  // the flag is cleared.
  const bool firing = a == kFiringAnimationLevel1 || a == kFiringAnimationLevel2 || a == kFiringAnimationLevel3;
  if (firing && b.modelCreated_ && ElapsedGameTime(now, firingStart_) < firingLengthMs_) return;
  if (firing) b.SelectAnimation();
  firingAnimation_ = 0;
}

// Only the forced handle changes here; the next Update makes it the current target. Clearing it
// leaves the current target in place until Update judges it.
void BuildingWeapon::SetForcedTarget(SceneObject* object) {
  forcedTarget_ = object ? object->GetHandle() : object_handle::kNone;
  if (!object || !CanTarget(object)) forcedTarget_ = object_handle::kNone;
}

// ---- the frame ----

void BuildingWeapon::FrameUpdate(uint32_t now) {
  if (!record_ || !building_ || !record_->turretFlag) return;
  // The first frame has no earlier time to measure from, so it counts as 0 ms and the turret is
  // set straight to the aim.
  const uint32_t elapsed = displayTimeSet_ ? ElapsedGameTime(now, lastDisplayTime_) : 0;
  lastDisplayTime_ = now;
  displayTimeSet_ = 1;
  // The shown turret follows the tick's aim at the turn rate, so it moves
  // smoothly between ticks and never runs ahead of what the tick decided.
  const float angle = PlanarAngle(displayFacing_, aim_);
  // The aim may have moved at either rate, so the faster one is used to let the display keep up.
  const float rate = record_->turnRate > record_->idleTurnRate ? record_->turnRate : record_->idleTurnRate;
  const float step = rate * float(elapsed) * 0.001f * kDegreesToRadians;
  if (!std::isfinite(step) || !(step > 0.0f) || std::fabs(angle) <= step) displayFacing_ = aim_;
  else displayFacing_ = Unit2D(TurnedBy(displayFacing_, angle < 0.0f ? -step : step));
}

// ---- turret bones ----

float BuildingWeapon::BoneAngle(const Z_Vector& facing) const {
  // Negating x, y and z inverts the building's unit rotation and brings the facing into its own
  // frame. A facing that matches the building's turned (0, -1) thus gives an angle of 0.
  Z_Vector local{facing.x, facing.y, 0.0f, 0.0f};
  const Z_Quaternion& q = building_->rotation;
  Z_Quaternion::RotateVector(Z_Quaternion{q.w, -q.x, -q.y, -q.z}, local);
  return PlanarAngle(Z_Vector{0.0f, -1.0f, 0.0f, 0.0f}, local);
}

void BuildingWeapon::TurnBone(Z_SkeletonInstance* skeleton, uint32_t bone, uint32_t bit, float angle) {
  if (!skeleton || !skeleton->GetSkeleton() || bone >= skeleton->GetBoneCount()) return;
  // Every bit of the mask must be set in the bone's flags; a mask of 0 would match every bone.
  if ((skeleton->GetSkeleton()->GetBone(bone).flags & bit) != bit) return;
  const float s = FastSin(angle), c = FastCos(angle);
  Z_Matrix& m = skeleton->GetBoneMatrix(bone);
  // Each axis row turns about the model's up axis; the bone stays where it is.
  for (int row = 0; row < 3; ++row) {
    // Both values are read before either is written, since the second formula needs the old x.
    const float x = m.m[row][0], y = m.m[row][1];
    m.m[row][0] = x * c - y * s;
    m.m[row][1] = x * s + y * c;
  }
}

void BuildingWeapon::TickBoneCallback(Z_SkeletonInstance* skeleton, uint32_t bone, void* user) {
  const BuildingWeapon* w = static_cast<const BuildingWeapon*>(user);
  // A model may still call back after Reset has cleared the weapon, so an unbound one leaves the
  // bones as they are.
  if (!w || !w->record_ || !w->building_) return;
  TurnBone(skeleton, bone, uint32_t(w->record_->turretBoneBit), w->BoneAngle(w->facing_));
}

// Differs from TickBoneCallback only in using the smoothed facing, which must not reach the tick's
// own model.
void BuildingWeapon::DisplayBoneCallback(Z_SkeletonInstance* skeleton, uint32_t bone, void* user) {
  const BuildingWeapon* w = static_cast<const BuildingWeapon*>(user);
  if (!w || !w->record_ || !w->building_) return;
  TurnBone(skeleton, bone, uint32_t(w->record_->turretBoneBit), w->BoneAngle(w->displayFacing_));
}

// The model receives a bare pointer to this weapon, which must therefore stay valid for as long as
// the model calls back.
void BuildingWeapon::InstallDisplayCallback(Z_ModelInstance& model) {
  if (record_ && record_->turretFlag) model.SetBoneCallback(&DisplayBoneCallback, this);
}
