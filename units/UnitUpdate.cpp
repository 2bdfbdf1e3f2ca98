// The unit's part of the simulation tick: the start-of-tick motion, the
// per-unit step that drives the order controller, regeneration, the hit
// streak, the ground effect and sounds, and the unit's sync-check records.
#include <cstdint>

#include "database/DatabaseRecords.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_Truncate.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/SyncCheckBuffer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int32_t kStreakEffect = 368;
constexpr int32_t kGroundKindWater = 3;
// Sync-check record ids of a unit.
constexpr uint16_t kSyncPosition = 0, kSyncType = 1, kSyncOwner = 2, kSyncHealth = 3, kSyncUnitMarker = 483,
                   kSyncBaseMarker = 488;
// Order types whose target point a queued move shows.
constexpr int32_t kUpdateGuardLocation = 3, kUpdateMove = 4, kFreeFromEggSac = 19, kFreeFromWeb = 20, kUpdatePatrol = 21,
                  kUpdateGroupMove = 29;
constexpr int32_t kApproachTrappedUnit = 27;
// The slope factor: 1 - angle x 2/pi, halved and lifted, so 1.0 on flat
// ground and 0.5 on a vertical face.
constexpr float kTwoOverPi = 0.63661975f;

UnitTickServices& UpdateT() { return UnitTickServices::Get(); }

uint32_t UpdateNow() { return UnitServices::Now(); }

float Milliseconds(float seconds) { return seconds * 1000.0f; }

// The slope factor of a ground normal at cosine c from the vertical.
float SlopeFactorOf(float c) {
  // Rounding can push a normalised component slightly past 1, so the cosine is clamped to the
  // range an arc cosine accepts.
  const float angle = ArcCos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c));
  // At 60 degrees the angle is 1.047, times 2/pi is 0.667, so the factor is 0.333 x 0.5 + 0.5 =
  // 0.667.
  return (1.0f - angle * kTwoOverPi) * 0.5f + 0.5f;
}

bool StreakValues(UnitTickServices::StreakValues& v) {
  // A maximum count of zero or less counts as no streak, which also keeps the division by maxCount
  // in UpdateStreak valid.
  return UpdateT().streakValues && UpdateT().streakValues(v) && v.maxCount > 0;
}

void StopEffect(uint32_t& effect) {
  // The handle is cleared even when no callback is installed, so a second call on the same field
  // does nothing.
  if (effect != 0 && UpdateT().stopEffect) UpdateT().stopEffect(effect);
  effect = 0;
}

void StopSound(int32_t& sound) {
  if (sound != -1 && UpdateT().stopSound) UpdateT().stopSound(sound);
  sound = -1;
}

bool SoundPlaying(int32_t sound) { return sound != -1 && UpdateT().soundPlaying && UpdateT().soundPlaying(sound); }

// The boost multiplies the unit's damage; removing it divides it again.
void SetBoost(Unit& u, float boost) {
  // The old factor is divided out before the new one goes in, so boosts replace each other: from
  // 1.5 to 2.0, a base multiplier of 1 ends at 2, not 3.
  if (u.streak.boosted && u.streak.boost != 0.0f) u.damageMultiplier /= u.streak.boost;
  u.streak.boost = boost;
  u.streak.boosted = boost != 1.0f ? 1 : 0;
  if (u.streak.boosted) u.damageMultiplier *= boost;
}

}  // namespace

void Unit::ResetTickFields() {
  // This overwrites handles without stopping what they refer to, so effects, sounds or a reveal
  // entry still held must first go back through ReleaseTickResources.
  rescuer = object_handle::kNone;
  streak = Streak{};
  detectedBy = previouslyDetectedBy = 0;
  revealedSince = concealedSince = -1;
  queuedMovePositions.Reset(16, 16);
  ResetPatrolRoute();
  searchNowFlag = standingStill = splashSize = 0;
  loopedSoundFlag = 1;
  isInLineOfSight = wasInLineOfSight = drawn = wasDrawn = 0;
  oneShotSoundId = oneShotSound = loopedSound = -1;
  groundEffect = 0;
  groundEffectId = -1;
}

// Effects and sounds outlive nothing: a freed slot gives them back.
void Unit::ReleaseTickResources() {
  StopSound(oneShotSound);
  StopSound(loopedSound);
  StopEffect(groundEffect);
  StopEffect(streak.effect);
  if (streak.revealed && UpdateT().removeFromRevealList) UpdateT().removeFromRevealList(*this);
  streak.revealed = 0;
}

// ---- start of the tick ----

void Unit::UpdateSlopeFactor() {
  // A dead, dying or thrown unit keeps its last slope factor, and its animation speed is not
  // refreshed here.
  if (IsDeadOrDying() || orderController.state == UnitOrderController::kThrown) return;
  // The upright default stands when no callback is installed, which yields the flat factor of 1.0.
  Z_Vector n{0.0f, 0.0f, 1.0f, 0.0f};
  if (UpdateT().groundNormal) UpdateT().groundNormal(*this, n);
  const float length = n.Length();
  // A zero-length normal is taken as flat ground, which avoids dividing by zero.
  const float c = length > 0.0f ? n.z / length : 1.0f;
  // Flat ground, the common case, has its factor worked out once.
  static const float flat = SlopeFactorOf(1.0f);
  slopeFactor = c == 1.0f ? flat : SlopeFactorOf(c);
  if (UpdateT().refreshAnimationSpeed) UpdateT().refreshAnimationSpeed(*this);
}

void Unit::BeginTick(uint32_t time) {
  // Saved before this tick's motion is applied, so it holds the orientation the tick began with.
  tickStartOrientation = orientation;
  if (UpdateT().refreshDecal) UpdateT().refreshDecal(*this);
  UpdateSlopeFactor();

  Z_Vector world = linearMotion.StepA(time);
  // The linear motion is stepped for the dead too, but the turn motion adds its displacement only
  // for a living unit.
  if (!IsDeadOrDying()) {
    const Z_Vector second = turnMotion.StepA(time);
    world = Z_Vector{world.x + second.x, world.y + second.y, world.z + second.z, 1.0f};
  }
  // Root motion is in the unit's own frame and stays zero without a model callback; MoveBy
  // receives it apart from the world displacement.
  Z_Vector local{0.0f, 0.0f, 0.0f, 1.0f};
  if (UpdateT().advanceModel) UpdateT().advanceModel(*this, time, local);
  MoveBy(local, world);

  if (unitType && unitType->terrainTilt && UpdateT().tiltToGround) UpdateT().tiltToGround(*this, 100);

  RefreshModelCentre();
  // The old value must be saved before the new one is asked for, or a change of visibility could
  // not be told from the pair.
  wasInLineOfSight = isInLineOfSight;
  isInLineOfSight = !UpdateT().localPlayerSees || UpdateT().localPlayerSees(*this) ? 1 : 0;
  wasDrawn = drawn;
}

// ---- the unit's step ----

void Unit::Update() {
  // 1. A rescuer holds its claim only while it is still on its way to free this unit.
  if (rescuer != object_handle::kNone) {
    const Unit* r = GetUnitByHandle(rescuer);
    bool holds = r && !r->IsDeadOrDying();
    if (holds) {
      const int32_t order = r->orderController.GetFrontOrderType();
      const int32_t step = r->orderController.GetFrontSuborderType();
      // A step of -1 passes as well as the approach; any other step, or another front order,
      // releases the claim so the unit can be claimed again.
      holds = (order == kFreeFromEggSac || order == kFreeFromWeb) && (step == -1 || step == kApproachTrappedUnit);
    }
    if (!holds) rescuer = object_handle::kNone;
  }
  // These three run before the order controller, so they see the front order as it stood before
  // this step.
  UpdateStreak();
  UpdateGroundEffect();
  UpdateSounds();

  orderController.Update();
  // Running the orders can kill the unit or free its slot, so its state is tested again before
  // anything below touches it.
  if (IsFree() || object_handle::IsInactive(handle) || IsDeadOrDying()) return;

  CollectQueuedMovePositions();
  // The region is looked up again on each step while splashSize is set, otherwise only while it is
  // unknown.
  if (splashSize || regionId == kNoRegion) regionId = UnitServices::RegionAt(position.x, position.y);
  if (UpdateT().hasDamageOverTime ? UpdateT().hasDamageOverTime(*this) : HasDamageOverTime()) {
    if (UpdateT().damageOverTimeStep) UpdateT().damageOverTimeStep(*this);
    else DamageOverTimeStep();
    // The damage step may have ended the unit; without this return a dead unit would go on to
    // regenerate.
    if (IsFree() || IsDeadOrDying()) return;
  }
  RegenerationStep();
  // Copied last, so the ground effect placed earlier in this step used the values from before this
  // copy.
  renderPosition = position;
  renderOrientation = orientation;
}

float Unit::GetRegenerationRate() const {
  if (noRegeneration || !unitType) return 0.0f;
  const float base = UpdateT().typeRegeneration ? UpdateT().typeRegeneration(*this) : 0.0f;
  const float factor =
      UpdateT().animationRegenerationFactor ? UpdateT().animationRegenerationFactor(currentAnimation, unitType->heroFlag != 0)
                                      : 1.0f;
  // The animation factor scales only the type's own rate. With a base of 2, a factor of 0.5 and a
  // technique sum of 1, the rate is 2 hit points a second.
  return base * factor + UnitServices::TechniqueSum(7, *this);
}

// A tick is a tenth of a second; a unit at or above its maximum (after a
// loss of maximum health) is left as it is.
void Unit::RegenerationStep() {
  const float maximum = static_cast<float>(GetMaxHealthBase());
  if (!(health < maximum)) return;
  // At 99.8 of 100 with a rate of 5, the step adds 0.5 and the clamp below brings 100.3 back to
  // 100. The lower clamp catches a negative rate.
  health += GetRegenerationRate() * 0.1f;
  if (health < 0.0f) health = 0.0f;
  if (health > maximum) health = maximum;
}

void Unit::SetStandingStill(bool still) {
  const uint8_t v = still ? 1 : 0;
  // Returning on an unchanged value keeps repeated calls from invalidating the owner's line of
  // sight.
  if (standingStill == v) return;
  standingStill = v;
  if (owner >= 0) UnitServices::InvalidateLineOfSight(owner);
}

// ---- the hit streak ----

bool Unit::CountStreakHit() {
  UnitTickServices::StreakValues v;
  if (!StreakValues(v) || orderController.GetFrontOrderType() != UnitOrder::kIdle) return false;
  if (!streak.active) return false;
  const float elapsed = static_cast<float>(UpdateNow() - streak.start);
  const bool inWindow = elapsed >= Milliseconds(v.firstWindow) && elapsed <= Milliseconds(v.lastWindow);
  // The first hit counts whatever the elapsed time; later ones are timed from the last counted
  // hit. With a window of 1 to 2 seconds, a hit at 0.5 is ignored, one at 1.5 counts and one at
  // 2.5 ends the streak.
  if (streak.count != 0 && !inWindow) {
    if (elapsed > Milliseconds(v.lastWindow)) streak.active = 0;
    return false;
  }
  ++streak.count;
  if (streak.count >= v.minCount && streak.count <= v.maxCount) {
    const float span = static_cast<float>(v.maxCount - v.minCount);
    const float steps = static_cast<float>(streak.count - v.minCount);
    if (streak.effect == 0) {
      streak.effect = UpdateT().createEffect ? UpdateT().createEffect(kStreakEffect) : 0;
      if (streak.effect != 0 && UpdateT().placeEffect) UpdateT().placeEffect(streak.effect, *this, renderPosition, renderOrientation);
    } else if (UpdateT().setEffectParameter) {
      // With counts 3 to 5 and a parameter of 2 at the maximum, the fourth hit gives 1 + 1 x 1 / 2
      // = 1.5. Equal counts make the span zero, so the maximum is used directly.
      const float parameter = span > 0.0f ? 1.0f + steps * (v.effectParameterAtMax - 1.0f) / span : v.effectParameterAtMax;
      UpdateT().setEffectParameter(streak.effect, parameter);
    }
    // The added 1 makes the first boosted hit already one step above firstBoost. From 1.0 to 2.0
    // over counts 3 to 5, the boosts are 1.33, 1.67 and 2.0.
    SetBoost(*this, v.firstBoost + (v.lastBoost - v.firstBoost) * (steps + 1.0f) / (span + 1.0f));
    // SetBoost clears the flag for a boost of exactly 1; setting it again lets UpdateStreak still
    // expire the boost and fade the effect.
    streak.boosted = 1;
    streak.fading = 0;
  }
  // Reaching the maximum closes the streak, so further hits are refused until UpdateStreak opens a
  // new one.
  if (streak.count >= v.maxCount) streak.active = 0;
  if (UpdateT().addToRevealList) UpdateT().addToRevealList(*this);
  streak.revealed = 1;
  // The window, the reveal time, the boost and the cool-down are all measured from this moment, so
  // each counted hit restarts them.
  streak.start = UpdateNow();
  streak.counting = 1;
  return true;
}

void Unit::UpdateStreak() {
  UnitTickServices::StreakValues v;
  // Nothing below runs unless the front order is idle, so the expiry of a boost or a reveal also
  // waits for that.
  if (!StreakValues(v) || orderController.GetFrontOrderType() != UnitOrder::kIdle) return;
  const int32_t step = orderController.GetFrontSuborderType();
  if (step != -1 && step != 0) streak.active = 0;
  const uint32_t elapsed = UpdateNow() - streak.start;
  if (streak.revealed) {
    // The reveal time grows with the count: from 2 seconds at zero to 6 at a maximum of 4, two
    // hits give 4 seconds.
    const float reveal = v.revealAtZero + (v.revealAtMax - v.revealAtZero) * static_cast<float>(streak.count) /
                                              static_cast<float>(v.maxCount);
    // Widening to a signed type keeps the comparison correct even if the truncated limit is
    // negative.
    if (static_cast<int64_t>(elapsed) >= TruncateToInt(Milliseconds(reveal))) {
      if (UpdateT().removeFromRevealList) UpdateT().removeFromRevealList(*this);
      streak.revealed = 0;
    }
  }
  const float sinceStart = static_cast<float>(elapsed);
  if (!streak.active) {
    if (streak.boosted && sinceStart >= Milliseconds(v.boostDuration)) {
      SetBoost(*this, 1.0f);
      streak.fading = 1;
      streak.fadeStart = UpdateNow();
      if (streak.effect != 0 && UpdateT().fadeEffect) UpdateT().fadeEffect(streak.effect);
    }
    // A streak that never reached minCount reopens at once. Otherwise, with a boost of 5 seconds
    // and a cool-down of 10, the boost ends at 5 and a new streak may start at 15.
    if (streak.count < v.minCount || sinceStart >= Milliseconds(v.boostDuration + v.coolDown)) {
      streak.active = 1;
      streak.count = 0;
      streak.counting = 0;
    }
  } else if (streak.count > 0 && sinceStart > Milliseconds(v.lastWindow)) {
    // Only closes the streak; the branch above handles the boost and the reopening on a later
    // call.
    streak.active = 0;
  }
}

// ---- ground effect and sounds (drawing and feedback only) ----

void Unit::UpdateGroundEffect() {
  int32_t kind = UpdateT().groundKindAt ? UpdateT().groundKindAt(position.x, position.y) : 0;
  float depth = 0.0f;
  const UnitOrderServices& o = UnitOrderServices::Get();
  // Water replaces the ground kind only for a unit off walkable surfaces and without innate gear,
  // and only where the depth is above zero.
  if (!onWalkableSurface && unitType && unitType->innateGear == -1 && o.waterAt &&
      o.waterAt(position.x, position.y, depth) && depth > 0.0f)
    kind = kGroundKindWater;
  int32_t id = -1;
  UnitTickServices::GroundEffect e;
  const int32_t record = UnitManager::GetGroundEffectRecord(typeId, kind);
  if (record != -1 && UpdateT().groundEffectIds && UpdateT().groundEffectIds(record, e)) {
    if (UpdateT().animationUsesFirstGroundEffect && UpdateT().animationUsesFirstGroundEffect(currentAnimation)) id = e.first;
    else if (orderController.GetFrontSuborder() || orderController.GetFrontOrder())
      id = orderController.IsRunningForMovement() ? e.running : e.walking;
    else
      id = e.walking;
  }
  // The old effect must stop before the next line, which creates a new one only when the handle is
  // 0.
  if (groundEffect != 0 && id != groundEffectId) StopEffect(groundEffect);
  if (groundEffect == 0 && id != -1) groundEffect = UpdateT().createEffect ? UpdateT().createEffect(id) : 0;
  // If nothing was created the id returns to -1, and creation is tried again on the next call.
  groundEffectId = groundEffect != 0 ? id : -1;
  // Placed on each call so that a running effect follows the unit.
  if (groundEffect != 0 && UpdateT().placeEffect) UpdateT().placeEffect(groundEffect, *this, renderPosition, renderOrientation);
}

void Unit::UpdateSounds() {
  if (IsDeadOrDying()) {
    StopSound(loopedSound);
    StopSound(oneShotSound);
    oneShotSoundId = -1;
    return;
  }
  if (!loopedSoundFlag) {
    StopSound(loopedSound);
  } else if (const int32_t id = UpdateT().loopedSoundId ? UpdateT().loopedSoundId(*this) : -1; id != -1) {
    // A loop that is no longer playing is started again, and the move below keeps it at the unit's
    // position.
    if (!SoundPlaying(loopedSound)) {
      loopedSound = -1;
      if (UpdateT().playSoundAt) loopedSound = UpdateT().playSoundAt(id, position, 1.0f);
    }
    if (loopedSound != -1 && UpdateT().moveSound) UpdateT().moveSound(loopedSound, position);
  }
  // Forgetting the id of a finished sound lets the same ground id pass the comparison below and
  // play again in this very call.
  if (oneShotSound != -1 && !SoundPlaying(oneShotSound)) {
    oneShotSound = -1;
    oneShotSoundId = -1;
  }
  const int32_t ground = UpdateT().groundSoundId ? UpdateT().groundSoundId(*this) : -1;
  if (ground == -1) {
    StopSound(oneShotSound);
    oneShotSoundId = -1;
  } else if (UpdateT().soundPlayable && UpdateT().soundPlayable(ground) && ground != oneShotSoundId) {
    StopSound(oneShotSound);
    oneShotSoundId = ground;
    if (UpdateT().playSoundAt) oneShotSound = UpdateT().playSoundAt(ground, position, 0.5f);
  }
}

// ---- records for other owners ----

void Unit::AddSyncCheckRecords() const {
  // These values come from the simulation. Fields for the local player, such as isInLineOfSight,
  // may differ between machines and must stay out of the records.
  SyncCheckBuffer::AddPosition(kSyncPosition, position.x, position.y, position.z);
  SyncCheckBuffer::AddUnsigned(kSyncType, static_cast<uint32_t>(typeId));
  SyncCheckBuffer::AddInt(kSyncOwner, owner);
  SyncCheckBuffer::AddFloat(kSyncHealth, health);
  SyncCheckBuffer::AddMarker(kSyncUnitMarker);
  AddSyncMarkerAndBase();
}

void Unit::AddSyncMarkerAndBase() const {
  SyncCheckBuffer::AddMarker(kSyncBaseMarker);
  AddSyncCheck();
}

// The patrol route itself comes with the patrol order; until then a patrol
// shows its own target point like a move.
void Unit::CollectQueuedMovePositions() {
  // The list is emptied and rebuilt from the order queue, so points of finished or cancelled
  // orders do not linger.
  while (queuedMovePositions.RemoveHead()) {
  }
  for (auto* n = orderController.Orders().Head(); n; n = n->next) {
    const UnitOrder& o = *n->value;
    // Other order types add no point: a queue of move, egg-sac rescue and patrol yields two, in
    // queue order.
    if (o.type != kUpdatePatrol && o.type != kUpdateMove && o.type != kUpdateGroupMove && o.type != kUpdateGuardLocation) continue;
    queuedMovePositions.AddTail(Z_Vector{o.GetDataX(), o.GetDataY(), o.GetDataZ(), 1.0f});
  }
}
