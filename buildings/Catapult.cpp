#include "buildings/Catapult.h"

#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/CatapultManager.h"
#include "buildings/CatapultServices.h"
#include "foundation/SineTable.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Random.h"
#include "scene/HandleLookups.h"

namespace {

constexpr float kCatapultFullTurn = 6.2831855f;

const CatapultServices& CatapultHooks() { return CatapultServices::Installed(); }

uint32_t CatapultNow() {
  const BuildingServices& s = BuildingServices::Installed();
  return s.now ? s.now() : 0;
}

bool IsCatapultGame() { return CatapultHooks().gameType && CatapultHooks().gameType() == 4; }
bool IsNetworkedCatapultGame() { return CatapultHooks().networked && CatapultHooks().networked(); }
bool CatapultAnimationDone(const Building& b) {
  return !CatapultHooks().animationDone || CatapultHooks().animationDone(b);
}

float ClampCatapultAim(float v, float high) {
  if (!(v > 0.0f)) return 0.0f;
  return v < high ? v : high;
}

void CatapultImpactBand(int32_t kind, int32_t player, const Z_Vector& at, float outer, uint32_t duration, bool units,
                        float amount, bool fade, bool noGibbing, float angle = 0.0f, float force = 0.0f) {
  if (!CatapultHooks().createBand) return;
  CatapultBand b;
  b.kind = kind;
  b.player = player;
  b.centre = at;
  b.outer = outer;
  b.duration = duration;
  b.units = units;
  b.amount = amount;
  b.fade = fade;
  b.noGibbing = noGibbing;
  b.angle = angle;
  b.force = force;
  CatapultHooks().createBand(b);
}

constexpr int32_t kBandKnockBack = 2, kBandDamage = 3;

}  // namespace

void Catapult::Clear() {
  building = object_handle::kNone;
  fireTime = readinessStart = 0;
  target = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  phase1Start = flightWaitStart = phase2Start = lastMediumShot = lastLightShot = 0;
  waitingForAnimation = incomingStarted = flightWaiting = 0;
  mediumFired = lightFired = heavyFired = 0;
  readiness = kFree;
  phase = kIdle;
  shootingPlayer = -1;
}

Building* Catapult::LiveBuilding() const {
  Building* b = GetBuildingByHandle(building);
  return b && !b->IsDestroyed() && !b->IsDeadOrRemoved() ? b : nullptr;
}

bool Catapult::IsReadyToFire() const {
  const Building* b = LiveBuilding();
  return b && b->GetState() == Building::kComplete && b->GetDamageLevel() == 3 && phase == kIdle &&
         readiness == kLoaded;
}

void Catapult::Fire(int32_t player, bool force) {
  if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return;
  const uint32_t now = CatapultNow();
  if (force) {
    readiness = kLoaded;
    readinessStart = now;
  }
  if (!IsReadyToFire()) return;
  Building* b = LiveBuilding();
  phase = kLaunch;
  readiness = kFired;
  readinessStart = now;
  waitingForAnimation = 1;
  b->PlayAnimation(kAnimFiring, -1);
  fireTime = now;
  shootingPlayer = player;
}

void Catapult::ResetReadiness(uint32_t now) {
  if (IsCatapultGame() && readiness == kLocked) return;
  readiness = kReloading;
  readinessStart = now;
}

void Catapult::Update(uint32_t now) {
  Building* b = LiveBuilding();
  if (!b) {
    // A dead building ends any firing at once.
    if (phase != kIdle) ResetFiring(now);
    return;
  }
  if (b->GetState() == Building::kComplete) UpdateReadiness(*b, now);
  if (phase != kIdle) UpdateFiring(*b, now);
}

void Catapult::UpdateReadiness(Building& b, uint32_t now) {
  const bool prize = IsCatapultGame();
  if (b.GetDamageLevel() < 3 && !(prize && readiness == kLocked)) {
    readiness = kReloading;
    readinessStart = now;
    return;
  }
  const uint32_t elapsed = ElapsedGameTime(now, readinessStart);
  switch (readiness) {
    case kLocked:
      if (elapsed > kLockedMs) {
        readiness = kReloading;
        readinessStart = now;
      }
      break;
    case kReloading:
      if (elapsed > (prize ? kPrizeReloadMs : kReloadMs)) readiness = kLoading;
      break;
    case kLoading:
      if (b.GetAnimation() != kAnimLoading) {
        b.PlayAnimation(kAnimLoading, -1);
      } else if (CatapultAnimationDone(b)) {
        readiness = kLoaded;
      }
      break;
    case kLoaded:
      if (b.GetAnimation() != kAnimLoadedIdle) b.PlayAnimation(kAnimLoadedIdle, -1);
      break;
    default: break;
  }
}

void Catapult::UpdateFiring(Building& b, uint32_t now) {
  const bool noWait = CatapultManager::NoWaitMode();
  switch (phase) {
    case kLaunch:
      if (noWait) {
        b.ReturnToStateAnimation();
        waitingForAnimation = 0;
      } else if (waitingForAnimation) {
        if (b.GetAnimation() != kAnimFiring) {
          waitingForAnimation = 0;
        } else if (CatapultAnimationDone(b)) {
          b.ReturnToStateAnimation();
          waitingForAnimation = 0;
        }
      }
      if (!waitingForAnimation) {
        phase = kFlight;
        phase1Start = now;
      }
      break;
    case kFlight: {
      const uint32_t flight = noWait ? 1 : 1000, marker = noWait ? 1 : 3000;
      if (!flightWaiting) {
        if (ElapsedGameTime(now, phase1Start) > flight) {
          incomingStarted = 1;
          flightWaiting = 1;
          flightWaitStart = now;
        }
      } else if (ElapsedGameTime(now, flightWaitStart) > marker) {
        phase = kBombardment;
        phase2Start = lastMediumShot = lastLightShot = now;
        FireShot(b, kHeavy);
      }
      break;
    }
    case kBombardment: {
      const uint32_t e = ElapsedGameTime(now, phase2Start);
      if (e > 1500) {
        FireSpread(b, kMedium, kMediumShots, mediumFired, lastMediumShot, e, now);
        FireSpread(b, kLight, kLightShots, lightFired, lastLightShot, e, now);
      }
      if (e > kBombardmentMs) phase = kWindDown;
      break;
    }
    case kWindDown:
      // A sound that never started counts as finished, so a game without
      // audio never waits here.
      if (IsNetworkedCatapultGame() || !CatapultHooks().impactSoundsFinished ||
          CatapultHooks().impactSoundsFinished(*this))
        ResetFiring(now);
      break;
    default: break;
  }
}

void Catapult::FireSpread(Building& b, int32_t shot, int32_t total, int32_t& fired, uint32_t& last, uint32_t e,
                          uint32_t now) {
  const int32_t remaining = total - fired;
  if (remaining <= 0) return;
  // With no time left for them (the interval rounds to 0 or the bombardment
  // is over), every remaining shot of the kind flies now.
  const int64_t interval = (int64_t(kBombardmentMs) - int64_t(e)) / remaining;
  int32_t n = 0;
  if (interval <= 0) {
    n = remaining;
  } else if (int64_t(ElapsedGameTime(now, last)) >= interval) {
    n = interval < 100 ? int32_t(100 / interval) : 1;
  }
  if (n > remaining) n = remaining;
  for (int32_t i = 0; i < n; ++i) {
    FireShot(b, shot);
    ++fired;
  }
  if (n > 0) last = now;
}

void Catapult::FireShot(Building& b, int32_t shot) {
  Z_Vector aim = target;
  aim.w = 1.0f;
  if (shot != kHeavy) {
    // Angle first, then distance, from the shots' own generator.
    Z_Random& r = CatapultManager::Scatter();
    const float angle = r.RangeFloat(0.0f, kCatapultFullTurn);
    const float distance = r.RangeFloat(0.0f, kScatterRadius);
    const float width = CatapultHooks().mapWidth ? CatapultHooks().mapWidth() : 1024.0f;
    const float height = CatapultHooks().mapHeight ? CatapultHooks().mapHeight() : 1024.0f;
    aim.x = ClampCatapultAim(target.x + FastCos(angle) * distance, width - 1e-3f);
    aim.y = ClampCatapultAim(target.y + FastSin(angle) * distance, height - 1e-3f);
    aim.z = CatapultHooks().terrainHeight ? CatapultHooks().terrainHeight(aim.x, aim.y) : 0.0f;
  }
  // 100 above the aim point, moved back toward the building by up to 5.
  Z_Vector from{aim.x, aim.y, aim.z + 100.0f, 1.0f};
  const float dx = b.position.x - aim.x, dy = b.position.y - aim.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.0f) {
    const float step = d < 5.0f ? d : 5.0f;
    from.x = from.x + dx / d * step;
    from.y = from.y + dy / d * step;
  }
  if (shot == kHeavy) ++heavyFired;
  const int32_t weapon = shot == kHeavy ? kHeavyWeapon : shot == kMedium ? kMediumWeapon : kLightWeapon;
  const float damage = IsCatapultGame() ? 0.0f : 10000.0f;
  if (CatapultHooks().launchShot) {
    CatapultHooks().launchShot(*this, weapon, from, aim, damage);
  } else {
    OnImpact(shot, aim, shootingPlayer);
  }
}

void Catapult::ResetFiring(uint32_t now) {
  phase = kIdle;
  waitingForAnimation = incomingStarted = flightWaiting = 0;
  mediumFired = lightFired = heavyFired = 0;
  ResetReadiness(now);
}

void Catapult::OnImpact(int32_t shot, const Z_Vector& position, int32_t player) {
  switch (shot) {
    case kHeavy: OnHeavyImpact(position, player); break;
    case kMedium: OnMediumImpact(position, player); break;
    case kLight: OnLightImpact(position, player); break;
    default: break;
  }
}

// The bands of the impacts, against enemies only: kind, player, point,
// outer radius, duration, units or buildings, amount, fade, no gibbing,
// knock-back angle and force.
void Catapult::OnHeavyImpact(const Z_Vector& at, int32_t p) {
  if (IsNetworkedCatapultGame()) {
    CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, false, 700.0f, true, true);
    CatapultImpactBand(kBandKnockBack, p, at, 15.0f, 750, true, 0.0f, true, false, 70.0f, 10.0f);
    CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, true, 375.0f, true, false);
    return;
  }
  CatapultImpactBand(kBandKnockBack, p, at, 20.0f, 750, true, 0.0f, true, false, 45.0f, 10.0f);
  CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, true, 1000.0f, false, true);
  CatapultImpactBand(kBandDamage, p, at, 20.0f, 750, true, 1000.0f, true, true);
  CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, false, 1000.0f, false, false);
}

void Catapult::OnMediumImpact(const Z_Vector& at, int32_t p) {
  if (IsNetworkedCatapultGame()) return;
  CatapultImpactBand(kBandDamage, p, at, 10.0f, 375, true, 500.0f, false, true);
  CatapultImpactBand(kBandDamage, p, at, 15.0f, 375, true, 500.0f, true, true);
  CatapultImpactBand(kBandKnockBack, p, at, 10.0f, 375, true, 0.0f, true, false, 45.0f, 5.0f);
  CatapultImpactBand(kBandDamage, p, at, 10.0f, 375, false, 500.0f, false, false);
}

void Catapult::OnLightImpact(const Z_Vector& at, int32_t p) {
  if (IsNetworkedCatapultGame()) return;
  CatapultImpactBand(kBandDamage, p, at, 5.0f, 150, true, 250.0f, false, true);
  CatapultImpactBand(kBandDamage, p, at, 7.0f, 150, true, 200.0f, true, true);
  CatapultImpactBand(kBandKnockBack, p, at, 4.0f, 150, true, 0.0f, true, false, 45.0f, 2.0f);
  CatapultImpactBand(kBandDamage, p, at, 5.0f, 150, false, 250.0f, false, false);
}
