/*
 * Runs the fire on a burnable object: AddFire moves one clamped fire value up or down, and
 * UpdateFire, once a tick, turns it into sound, lost health, flames and decay. Flames sit on fire
 * points, which BuildFirePoints takes from the model's flagged bones and AssignFireThresholds
 * gives a span of the fire fraction; UpdateFireEffects compares the current fraction with those
 * spans. Debris starts from the points of effect type 8, so it too needs the points built first.
 */
#include "buildings/FlammableObject.h"

#include <vector>

#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "effects/EffectManager.h"
#include "effects/EffectInstance.h"
#include "effects/ProjectileManager.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Matrix.h"
#include "hud/HudAlerts.h"
#include "render/Z_ModelInstance.h"
#include "scene/HandleLookups.h"
#include "scene/SynchronisedRandoms.h"

namespace {

constexpr float kFireSoundFade = 2.0f;
constexpr float kTwoPi = 6.28318548f;

// A fire point's flames die down: the particles play out, then the effects
// manager frees the instance.
void StopAndForget(EffectInstance& e) {
  // The point's own handle is not touched here, so both callers reset it to kNone afterwards;
  // otherwise the point would go on steering flames that are dying down.
  e.Stop();
  e.SetAutoRelease(true);
}

// The order of the tests is a priority: a bone flagged 0x140 gives 6, not 8. BuildFirePoints
// passes only bones with a bit of kFireBoneBits, so 7 is left for a bone with 0x80 alone.
int32_t FireEffectType(uint32_t boneFlags) {
  if (boneFlags & 0x100) return 6;
  if (boneFlags & 0x40) return 8;
  return 7;
}

}  // namespace

FlammableObject::~FlammableObject() = default;

void FlammableObject::AddFire(int32_t setter, float amount, uint32_t ms, bool applyResistance) {
  if (amount == 0.0f || !CanBurn() || IsDead()) return;
  const bool burningBefore = fireValue_ > 0.0f;
  // Resistance weakens only fire that is put on, not extinguishing or decay. It stops at zero so
  // that it cannot turn fire into extinguishing: 5 against a resistance of 8 gives 0, not -3.
  if (applyResistance && amount > 0.0f) {
    amount -= GetFireResistance();
    if (amount < 0.0f) amount = 0.0f;
  }
  // The amount is a rate per second: 20 for 100 ms adds 2.
  fireValue_ += amount * static_cast<float>(ms) * 0.001f;
  const float maximum = GetMaxFireValue();
  if (fireValue_ > maximum) fireValue_ = maximum;
  if (fireValue_ < 0.0f) fireValue_ = 0.0f;
  const bool burningAfter = fireValue_ > 0.0f;
  const bool started = !burningBefore && burningAfter;
  const bool wentOut = burningBefore && !burningAfter;

  if (GetOwner() == PlayerManager::GetLocalPlayerIndex()) {
    // A burning thing of the local player's joins the HUD's damage groups.
    if (started) HudAlerts::Global().AddDamagedObject(GetHandle(), {position.x, position.y, position.z});
    if (wentOut) HudAlerts::Global().RemoveDamagedObject(GetHandle());
  }

  // Whoever lights the fire stays its setter until a different one adds to it; from then on it is
  // -1, no single setter. Passing -1, as the decay does, leaves the setter alone while the object
  // still burns.
  if (started) {
    fireSetter_ = setter;
  } else if (wentOut) {
    fireSetter_ = -1;
  } else if (setter != -1 && setter != fireSetter_) {
    fireSetter_ = -1;
  }
}

// Sets the level directly, without AddFire's resistance, alerts or check for a dead object. A
// setter of -1 keeps the stored one.
void FlammableObject::SetFireValue(float value, int32_t setter) {
  const float maximum = GetMaxFireValue();
  if (value > maximum) value = maximum;
  if (value < 0.0f) value = 0.0f;
  fireValue_ = value;
  if (setter != -1) fireSetter_ = setter;
}

float FlammableObject::GetFireFraction() const {
  const float maximum = GetMaxFireValue();
  return maximum == 0.0f ? 0.0f : fireValue_ / maximum;
}

// The order matters: damage uses the value before this tick's decay, and the effects follow
// AddHealth so that an object killed by this tick's fire loses its flames in the same call. A fire
// value of 30 costs 3 health per tick.
void FlammableObject::UpdateFire() {
  if (!CanBurn()) return;
  if (fireValue_ > GetFireThreshold3()) {
    PlayDamageSound(kLoudFireSound, kFireSoundFade);
  } else if (fireValue_ > GetFireThreshold2()) {
    PlayDamageSound(kMediumFireSound, kFireSoundFade);
  } else if (fireValue_ > GetFireThreshold1()) {
    PlayDamageSound(kQuietFireSound, kFireSoundFade);
  } else {
    StopDamageSound(kFireSoundFade);
  }
  if (fireValue_ > 0.0f) AddHealth(-(kTickSeconds * fireValue_), true);
  UpdateFireEffects();
  // The 100 ms equal kTickSeconds, which makes the decay a rate per second like the damage.
  if (fireValue_ > 0.0f) AddFire(-1, -GetFireDecay(), 100, false);
}

// Array and count must change together, because the loops over the points go by the count alone.
void FlammableObject::FreeFirePoints() {
  firePoints_.reset();
  firePointCount_ = 0;
}

void FlammableObject::BuildFirePoints() {
  if (!CanBurn()) return;
  // Must come before the points are freed: they hold the only handles through which this object
  // can stop its running effects.
  StopFireEffects();
  FreeFirePoints();
  Z_ModelInstance* model = GetModelInstance();
  if (!model) return;

  Z_Matrix world;
  world.Identity();
  world.SetPositionRotation(position, rotation);
  Z_Quaternion orientation;
  Z_Matrix::GetRotation(world, orientation);

  const uint32_t bones = model->GetBoneCount();
  uint32_t count = 0;
  // The filling pass below has to use the same mask, or n would run past the end of the array.
  for (uint32_t i = 0; i < bones; ++i)
    if (model->GetBoneFlags(i) & kFireBoneBits) ++count;
  if (count == 0) return;

  firePoints_ = std::make_unique<FirePoint[]>(count);
  firePointCount_ = count;
  uint32_t n = 0;
  for (uint32_t i = 0; i < bones; ++i) {
    const uint32_t flags = model->GetBoneFlags(i);
    if (!(flags & kFireBoneBits)) continue;
    FirePoint& p = firePoints_[n++];
    Z_Vector at = model->GetBonePosition(i, true);
    at.w = 1.0f;
    Z_Matrix::TransformPoint(world, at);
    // Worked out once from the object's present placement, so the points must be rebuilt if it
    // moves or turns. The orientation is the object's own, not the bone's.
    p.worldPosition = at;
    p.worldOrientation = orientation;
    p.boneIndex = static_cast<int32_t>(i);
    p.effectType = FireEffectType(flags);
  }
  AssignFireThresholds();
}

// Spreads points of one type so that they do not all flare up together. With t1 = 0.2 and t2 =
// 0.5, the first type 6 point starts at 0.2, later ones between 0.2 and 0.35, and each grows over
// 0.15 to 0.45, ending at 1 at the latest. The first point of a type takes one random draw and
// later ones two; changing that shifts every later draw from this generator.
void FlammableObject::AssignFireThresholds() {
  const float t1 = GetFireThreshold1(), t2 = GetFireThreshold2(), t3 = GetFireThreshold3();
  // Per effect type 6, 8, 7: the level it starts at and the span to the next one.
  struct Level {
    int32_t type;
    float start, span, half;
    bool seen;
  } levels[3] = {{6, t1, t2 - t1, (t2 - t1) * 0.5f, false},
                 {8, t2, t3 - t2, (t3 - t2) * 0.5f, false},
                 {7, t3, 1.0f - t3, (1.0f - t3) * 0.5f, false}};
  Z_Random& random = SynchronisedRandoms::General();
  for (uint32_t i = 0; i < firePointCount_; ++i) {
    FirePoint& p = firePoints_[i];
    Level* level = nullptr;
    for (Level& l : levels)
      if (l.type == p.effectType) level = &l;
    if (!level) continue;
    float start = level->start;
    if (level->seen) start = level->start + random.RangeFloat(0.0f, level->half);
    level->seen = true;
    const float span = random.RangeFloat(level->span - level->half, level->span + level->half);
    float end = start + span;
    if (end > 1.0f) end = 1.0f;
    p.startFraction = start;
    p.endFraction = end;
  }
}

EffectInstance* FlammableObject::PointEffect(FirePoint& point) {
  if (point.effect == object_handle::kNone) return nullptr;
  EffectInstance* e = GetEffectInstanceByHandle(point.effect);
  if (!e) point.effect = object_handle::kNone;
  return e;
}

void FlammableObject::UpdateFireEffects() {
  if (!CanBurn()) return;
  if (IsDead()) {
    if (fireEffectsShown_) {
      StopFireEffects();
      fireEffectsShown_ = 0;
    }
    return;
  }
  fireEffectsShown_ = fireValue_ > 0.0f ? 1 : 0;
  const float f = GetFireFraction();
  for (uint32_t i = 0; i < firePointCount_; ++i) {
    FirePoint& p = firePoints_[i];
    if (fireEffectsShown_ && f >= p.startFraction) {
      // A point whose span is empty (end at or below start) shows full intensity
      // instead of dividing zero by zero.
      const float intensity = (f > p.endFraction || p.endFraction <= p.startFraction)
                                  ? 1.0f
                                  : (f - p.startFraction) / (p.endFraction - p.startFraction);
      // A fraction of 0.3 in a span from 0.2 to 0.6 gives an intensity of 0.25.
      ShowFireEffect(p, intensity);
    } else if (EffectInstance* e = PointEffect(p)) {
      StopAndForget(*e);
      p.effect = object_handle::kNone;
    }
  }
}

// Called on every update while the point burns, so an effect that the manager has removed is
// created anew. If creation fails, the next update tries again.
void FlammableObject::ShowFireEffect(FirePoint& point, float intensity) {
  EffectInstance* e = PointEffect(point);
  if (!e) {
    e = EffectManager::CreateEffect(point.effectType);
    if (!e) return;
    point.effect = e->GetHandle();
  }
  e->SetPosition(point.worldPosition);
  e->SetOrientation(point.worldOrientation);
  // Maps intensity 0..1 to 0.25..1, so that flames which have just started are already visible.
  e->SetParameter(0.75f * intensity + 0.25f);
}

void FlammableObject::StopFireEffects() {
  for (uint32_t i = 0; i < firePointCount_; ++i) {
    FirePoint& p = firePoints_[i];
    if (EffectInstance* e = PointEffect(p)) StopAndForget(*e);
    p.effect = object_handle::kNone;
  }
}

void FlammableObject::LaunchBurningDebris(uint32_t now, uint32_t count) {
  if (!CanBurn()) return;
  const float f = GetFireFraction();
  const float t1 = GetFireThreshold1();
  if (!(f > t1)) return;
  const GameParametersRecord* parameters = GameParameters::current;
  if (!parameters) return;
  if (now != kForceLaunch) {
    // The period comes from the database: a negative or huge product must not
    // reach the conversion.
    const float interval = (f - t1) / (1.0f - t1) * parameters->debrisPeriod * 1000.0f;
    // 4294967040 is the largest float below 2^32; a NaN fails both comparisons and gives 0.
    debrisInterval_ = interval >= 4294967040.0f ? 0xFFFFFF00u : interval > 0.0f ? static_cast<uint32_t>(interval) : 0;
    // The unsigned difference stays right when the clock wraps. A forced launch skips this block
    // and leaves the debris clock as it was, but still needs a fire above the first threshold.
    if (now - lastDebrisTime_ < debrisInterval_) return;
    lastDebrisTime_ = now;
  }

  std::vector<uint32_t> collected;
  for (uint32_t i = 0; i < firePointCount_; ++i)
    if (firePoints_[i].effectType == 8) collected.push_back(i);
  if (collected.empty()) return;
  const uint32_t found = static_cast<uint32_t>(collected.size());

  Z_Random& random = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kMapObjects);
  for (uint32_t n = 0; n < count; ++n) {
    // Each piece draws distance, angle and point in this order, which has to stay fixed for the
    // synchronised generator to give the same debris everywhere.
    const float distance = random.RangeFloat(parameters->debrisDistanceMin, parameters->debrisDistanceMax);
    const float angle = random.RangeFloat(0.0f, kTwoPi);
    const FirePoint& p = firePoints_[collected[random.Below(found)]];
    const Z_Vector from = p.worldPosition;
    const Z_Vector to{from.x + distance * FastCos(angle), from.y + distance * FastSin(angle), from.z, 1.0f};
    ProjectileManager::LaunchProjectile(this, kDebrisProjectile, to, from, 9, 0.0f, 0.0f, 1000, false, false);
  }
}

// With no points left, neither flames nor debris can appear until the points are filled in again.
void FlammableObject::ResetFireState() {
  FreeFirePoints();
  fireValue_ = 0.0f;
  fireEffectsShown_ = 0;
  lastDebrisTime_ = 0;
  debrisInterval_ = 0;
  fireSetter_ = -1;
}
