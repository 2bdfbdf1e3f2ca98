/*
 * Drives a catapult with two state machines: readiness (locked, reloading, loading, loaded, fired)
 * and the firing phase (launch, flight, bombardment, wind-down). Update advances both each tick,
 * and Fire links them by taking a loaded, idle catapult into the launch phase. Shots leave through
 * FireShot and come back as impacts in OnImpact, which lays the damage bands; the heavy impact
 * also starts a sound and slow-motion cue on a firing catapult. The end of a firing passes through
 * ResetFiring, which starts the reload. Engine services are optional hooks, each tested before it
 * is called.
 */
#include "buildings/Catapult.h"

#include <cmath>
#include <cstring>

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

// Fire and the heavy impact are given no tick time and read the clock here. It has to be the clock
// behind Update's now, because UpdateCue measures from a cueStart taken here.
uint32_t CatapultNow() {
  const BuildingServices& s = BuildingServices::Installed();
  return s.now ? s.now() : 0;
}

bool IsCatapultGame() { return CatapultHooks().gameType && CatapultHooks().gameType() == 4; }
bool IsNetworkedCatapultGame() { return CatapultHooks().networked && CatapultHooks().networked(); }
// Without the hook an animation counts as finished, otherwise loading and launch would wait for
// ever.
bool CatapultAnimationDone(const Building& b) {
  return !CatapultHooks().animationDone || CatapultHooks().animationDone(b);
}

// The negated test also sends NaN to 0. With high at 1023.999, an aim of -4 gives 0 and one of
// 1030 gives 1023.999.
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
constexpr float kSoundFade = 0.5f, kCueFade = 0.25f;

// Decal turns are presentation: a generator of their own, never the
// synchronised ones.
Z_Random& CatapultLocalRandom() {
  static Z_Random random;
  return random;
}

uint32_t PlayCatapultSound(int32_t sound, const Z_Vector& at) {
  return CatapultHooks().playSound ? CatapultHooks().playSound(sound, at) : 0;
}

// Zeroing the caller's handle makes a second stop harmless, which Release relies on after EndCue
// may have stopped the cinematic sound.
void StopCatapultSound(uint32_t& handle, float fade) {
  if (handle && CatapultHooks().stopSound) CatapultHooks().stopSound(handle, fade);
  handle = 0;
}

// A sound that never started (handle 0, audio off) counts as finished.
bool CatapultSoundFinished(uint32_t handle) {
  return handle == 0 || !CatapultHooks().soundPlaying || !CatapultHooks().soundPlaying(handle);
}

void CatapultScorch(int32_t type, const Z_Vector& at, float scale, uint32_t lifetime, uint32_t fadeOut) {
  if (!CatapultHooks().scorch) return;
  const float turn = CatapultLocalRandom().RangeFloat(0.0f, kCatapultFullTurn);
  CatapultHooks().scorch(type, at, 0.9f, scale, turn, lifetime, fadeOut);
}

void CatapultShake(int32_t shot, const Z_Vector& at) {
  float strength = 0.0f, duration = 0.0f;
  if (Catapult::ShakeFor(shot, at, strength, duration) && CatapultHooks().shakeCamera)
    CatapultHooks().shakeCamera(strength, duration);
}

void SetCatapultGameSpeed(int32_t percent) {
  if (CatapultHooks().setGameSpeed) CatapultHooks().setGameSpeed(percent);
}

}  // namespace

// Only zeroes the handles and stops nothing. A catapult that may still hold a marker, shot or
// sound has to go through Release, or they would be left behind with no owner.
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
  visibleShot = kNoShot;
  cueStart = 0;
  cueRunning = cueSwapped = markerShown = 0;
  marker = incomingSound = impactSound = cinematicSound = 0;
  aimHash = 0;
}

void Catapult::Release() {
  StopFiringPresentation();
  EndCue();
  // StopFiringPresentation leaves the impact sound playing, so it is stopped here before its
  // handle is lost.
  StopCatapultSound(impactSound, kSoundFade);
  StopCatapultSound(cinematicSound, kSoundFade);
  if (marker && CatapultHooks().releaseMarker) CatapultHooks().releaseMarker(marker);
  marker = 0;
  Clear();
}

void Catapult::StopFiringPresentation() {
  if (visibleShot != kNoShot && CatapultHooks().removeShot) CatapultHooks().removeShot(visibleShot);
  visibleShot = kNoShot;
  StopCatapultSound(incomingSound, kSoundFade);
  if (markerShown == 1 && marker && CatapultHooks().hideMarker) CatapultHooks().hideMarker(marker);
  // Back to 0 from either other value; a leftover 2 would keep the marker hidden throughout the
  // next firing.
  markerShown = 0;
}

// The handle is resolved anew on each call and no pointer is kept, so a building that has gone
// gives null.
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
  // Force replaces only the readiness. The building's state, its damage level and the idle phase
  // must still pass the check below.
  if (force) {
    readiness = kLoaded;
    readinessStart = now;
  }
  if (!IsReadyToFire()) return;
  Building* b = LiveBuilding();
  phase = kLaunch;
  // UpdateReadiness has no case for kFired, so with an undamaged building the reload waits until
  // ResetFiring.
  readiness = kFired;
  readinessStart = now;
  waitingForAnimation = 1;
  b->PlayAnimation(kAnimFiring, -1);
  if (CatapultHooks().narrateLaunch) CatapultHooks().narrateLaunch(player);
  fireTime = now;
  shootingPlayer = player;
  if (IsCatapultGame() && CatapultHooks().clearReadyNotice) CatapultHooks().clearReadyNotice();
}

// A locked catapult counts only to the end of its lock: locked 400000 ms ago, it returns 20000.
// The reload that follows has a count of its own. Loading, loaded and fired have a total of 0 and
// return 0. The subtraction runs only when elapsed is below total, so it cannot wrap.
int32_t Catapult::CountdownMs(uint32_t now) const {
  uint32_t total = 0;
  if (readiness == kLocked) {
    total = kLockedMs;
  } else {
    const Building* b = GetBuildingByHandle(building);
    if (b && b->GetOwner() == 9) return -1;
    total = readiness == kReloading ? kPrizeReloadMs : 0;
  }
  const uint32_t elapsed = ElapsedGameTime(now, readinessStart);
  return elapsed < total ? int32_t(total - elapsed) : 0;
}

void Catapult::ResetReadiness(uint32_t now) {
  if (IsCatapultGame() && readiness == kLocked) return;
  readiness = kReloading;
  readinessStart = now;
}

void Catapult::Update(uint32_t now) {
  if (cueRunning) UpdateCue(now);
  Building* b = LiveBuilding();
  if (!b) {
    // A dead building ends any firing at once.
    if (phase != kIdle) ResetFiring(now);
    return;
  }
  // An unfinished building does not reload, but a firing already under way goes on.
  if (b->GetState() == Building::kComplete) UpdateReadiness(*b, now);
  if (phase != kIdle) UpdateFiring(*b, now);
}

void Catapult::UpdateReadiness(Building& b, uint32_t now) {
  const bool prize = IsCatapultGame();
  // The start time is renewed on each tick spent damaged, so the full reload counts from the
  // repair. The lock of the catapult game is exempt and runs on through damage.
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
      // One tick starts the animation and a later one finds it done. If another animation has
      // replaced it meanwhile, loading starts over.
      if (b.GetAnimation() != kAnimLoading) {
        b.PlayAnimation(kAnimLoading, -1);
      } else if (CatapultAnimationDone(b)) {
        readiness = kLoaded;
      }
      break;
    case kLoaded:
      // Played only when something else is showing; a call on each tick would keep restarting it.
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
        // Another animation has taken over, so the wait ends without ReturnToStateAnimation, which
        // would cut that one short.
        if (b.GetAnimation() != kAnimFiring) {
          waitingForAnimation = 0;
        } else if (CatapultAnimationDone(b)) {
          b.ReturnToStateAnimation();
          waitingForAnimation = 0;
        }
      }
      if (!noWait) FollowVisibleShot(b);
      // Both conditions are needed: before the animation throws its shot visibleShot is also
      // kNoShot, and only waitingForAnimation tells that from a shot already gone.
      if (!waitingForAnimation && (noWait || visibleShot == kNoShot)) {
        phase = kFlight;
        phase1Start = now;
      }
      break;
    case kFlight: {
      // Two waits in a row: over 1000 ms to the incoming sound, then over 3000 ms to the heavy
      // shot. In no-wait mode each shrinks to 1 ms.
      const uint32_t flight = noWait ? 1 : 1000, marker = noWait ? 1 : 3000;
      if (!flightWaiting) {
        if (ElapsedGameTime(now, phase1Start) > flight) {
          if (!incomingStarted) incomingSound = PlayCatapultSound(kIncomingSound, target);
          incomingStarted = 1;
          flightWaiting = 1;
          flightWaitStart = now;
        }
      } else if (ElapsedGameTime(now, flightWaitStart) > marker) {
        phase = kBombardment;
        // The medium and light timers start with the heavy shot, so the quiet first 1500 ms count
        // towards their first interval.
        phase2Start = lastMediumShot = lastLightShot = now;
        FireShot(b, kHeavy);
      }
      if (flightWaiting) UpdateMarker(now);
      break;
    }
    case kBombardment: {
      const uint32_t e = ElapsedGameTime(now, phase2Start);
      UpdateMarker(now);
      if (e > 1500) {
        FireSpread(b, kMedium, kMediumShots, mediumFired, lastMediumShot, e, now);
        FireSpread(b, kLight, kLightShots, lightFired, lastLightShot, e, now);
      }
      // Past 5000 ms FireSpread's interval is 0 or less, so the calls above have already sent off
      // the remaining shots and none is lost with the phase.
      if (e > kBombardmentMs) phase = kWindDown;
      break;
    }
    case kWindDown:
      // A sound that never started counts as finished, so a game without
      // audio never waits here.
      if (IsNetworkedCatapultGame()) {
        // Sounds are local to a machine, and waiting for them would end the firing on different
        // ticks across the network. The handles are dropped and the sounds play out.
        impactSound = cinematicSound = 0;
        ResetFiring(now);
      } else if (CatapultSoundFinished(impactSound) && CatapultSoundFinished(cinematicSound)) {
        ResetFiring(now);
      }
      break;
    default: break;
  }
}

// The interval is worked out again on each call from the time and shots left, so late ticks are
// made up for. For the medium shots at e = 1600 it is 3400 / 5 = 680 ms; 1600 ms have passed since
// the heavy shot, so one flies at once. With four left, the next is due near e = 2280, where 2720
// / 4 is again 680.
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
    // Intervals under 100 ms are served in groups: 30 ms gives 3 shots in one call, 60 ms gives 1.
    n = interval < 100 ? int32_t(100 / interval) : 1;
  }
  if (n > remaining) n = remaining;
  for (int32_t i = 0; i < n; ++i) {
    FireShot(b, shot);
    ++fired;
  }
  // Left alone when nothing flew, so the waiting time keeps adding up.
  if (n > 0) last = now;
}

void Catapult::FireShot(Building& b, int32_t shot) {
  Z_Vector aim = target;
  aim.w = 1.0f;
  if (shot != kHeavy) {
    // Angle first, then distance, from the shots' own generator.
    Z_Random& r = CatapultManager::Scatter();
    // Both draws are made for each medium and light shot, whatever hooks are installed. An extra
    // or skipped draw on one machine would shift all its later shots.
    const float angle = r.RangeFloat(0.0f, kCatapultFullTurn);
    const float distance = r.RangeFloat(0.0f, kScatterRadius);
    const float width = CatapultHooks().mapWidth ? CatapultHooks().mapWidth() : 1024.0f;
    const float height = CatapultHooks().mapHeight ? CatapultHooks().mapHeight() : 1024.0f;
    // Keeps the point just inside the map edge, and comes before the terrain height is read at
    // that same point.
    aim.x = ClampCatapultAim(target.x + FastCos(angle) * distance, width - 1e-3f);
    aim.y = ClampCatapultAim(target.y + FastSin(angle) * distance, height - 1e-3f);
    aim.z = CatapultHooks().terrainHeight ? CatapultHooks().terrainHeight(aim.x, aim.y) : 0.0f;
  }
  // 100 above the aim point, moved back toward the building by up to 5.
  Z_Vector from{aim.x, aim.y, aim.z + 100.0f, 1.0f};
  // With the building 30 and 40 away, d is 50 and the start moves by 3 and 4. Closer than 5, the
  // step is d itself, so the start stops above the building and does not pass it. A distance of 0
  // is skipped to avoid the division.
  const float dx = b.position.x - aim.x, dy = b.position.y - aim.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.0f) {
    const float step = d < 5.0f ? d : 5.0f;
    from.x = from.x + dx / d * step;
    from.y = from.y + dy / d * step;
  }
  if (shot == kHeavy) ++heavyFired;
  // The raw bits are mixed, not rounded values, so even the smallest difference between machines
  // changes the hash. Order counts too, and ResetFiring does not clear it: the mix runs on over
  // later firings.
  uint32_t ax, ay;
  std::memcpy(&ax, &aim.x, 4);
  std::memcpy(&ay, &aim.y, 4);
  aimHash = (aimHash ^ ax) * 16777619u;
  aimHash = (aimHash ^ ay) * 16777619u;
  const int32_t weapon = shot == kHeavy ? kHeavyWeapon : shot == kMedium ? kMediumWeapon : kLightWeapon;
  // This value only travels with the projectile; the bands take their amounts from the impact
  // methods.
  const float damage = IsCatapultGame() ? 0.0f : 10000.0f;
  if (CatapultHooks().launchShot) {
    CatapultHooks().launchShot(*this, weapon, from, aim, damage);
  } else {
    // With no projectile hook the shot lands at once on its aim point.
    OnImpact(shot, aim, shootingPlayer);
  }
}

// Reached from the wind-down and from the loss of the building in any phase. Target, shooting
// player and impact sound are left as they are.
void Catapult::ResetFiring(uint32_t now) {
  StopFiringPresentation();
  // The slow motion never outlives the firing that started it.
  EndCue();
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
  CatapultShake(kHeavy, at);
  if (IsNetworkedCatapultGame()) {
    CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, false, 700.0f, true, true);
    CatapultImpactBand(kBandKnockBack, p, at, 15.0f, 750, true, 0.0f, true, false, 70.0f, 10.0f);
    CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, true, 375.0f, true, false);
  } else {
    // The damage bands overlap: a unit within 15 of the point lies in both, one between 15 and 20
    // only in the fading band.
    CatapultImpactBand(kBandKnockBack, p, at, 20.0f, 750, true, 0.0f, true, false, 45.0f, 10.0f);
    CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, true, 1000.0f, false, true);
    CatapultImpactBand(kBandDamage, p, at, 20.0f, 750, true, 1000.0f, true, true);
    CatapultImpactBand(kBandDamage, p, at, 15.0f, 750, false, 1000.0f, false, false);
  }
  CatapultScorch(kScorchDecal, at, 15.0f, 300000, 60000);
  CatapultScorch(kCraterDecal, at, 8.0f, 30000, 30000);
  // The impact arrives after a delay, perhaps after its catapult is gone:
  // the cue goes to the shooter's firing catapult nearest the point, and
  // without one the bands and decals have fallen all the same.
  if (Catapult* c = CatapultManager::NearestFiring(p, at)) c->BeginImpactCue(CatapultNow(), at);
}

void Catapult::OnMediumImpact(const Z_Vector& at, int32_t p) {
  CatapultShake(kMedium, at);
  CatapultScorch(kScorchDecal, at, 7.5f, 30000, 30000);
  if (!CatapultManager::SlowMotion()) PlayCatapultSound(kSmallImpactSound, at);
  // In a networked game only the heavy shot lays bands; medium and light shots are left with
  // shake, decal and sound.
  if (IsNetworkedCatapultGame()) return;
  CatapultImpactBand(kBandDamage, p, at, 10.0f, 375, true, 500.0f, false, true);
  CatapultImpactBand(kBandDamage, p, at, 15.0f, 375, true, 500.0f, true, true);
  CatapultImpactBand(kBandKnockBack, p, at, 10.0f, 375, true, 0.0f, true, false, 45.0f, 5.0f);
  CatapultImpactBand(kBandDamage, p, at, 10.0f, 375, false, 500.0f, false, false);
}

void Catapult::OnLightImpact(const Z_Vector& at, int32_t p) {
  // Shakes nothing with the present table, as the light shot's duration is 0 and ShakeFor returns
  // false for it.
  CatapultShake(kLight, at);
  CatapultScorch(kScorchDecal, at, 3.75f, 30000, 30000);
  if (!CatapultManager::SlowMotion()) PlayCatapultSound(kSmallImpactSound, at);
  if (IsNetworkedCatapultGame()) return;
  CatapultImpactBand(kBandDamage, p, at, 5.0f, 150, true, 250.0f, false, true);
  CatapultImpactBand(kBandDamage, p, at, 7.0f, 150, true, 200.0f, true, true);
  CatapultImpactBand(kBandKnockBack, p, at, 4.0f, 150, true, 0.0f, true, false, 45.0f, 2.0f);
  CatapultImpactBand(kBandDamage, p, at, 5.0f, 150, false, 250.0f, false, false);
}

void Catapult::LaunchVisibleShot(int32_t attachment) {
  Building* b = LiveBuilding();
  if (!b || !CatapultHooks().launchVisibleShot) return;
  // The building's own position serves when the model gives no attachment point.
  Z_Vector from{b->position.x, b->position.y, b->position.z, 1.0f};
  if (CatapultHooks().attachmentPoint) {
    Z_Vector at;
    if (CatapultHooks().attachmentPoint(*b, attachment, at)) from = Z_Vector{at.x, at.y, at.z, 1.0f};
  }
  // One shot at a time: a second event replaces the first.
  if (visibleShot != kNoShot && CatapultHooks().removeShot) CatapultHooks().removeShot(visibleShot);
  // The end point is measured from the launch point, but FollowVisibleShot measures from the
  // building's position. Thrown from 12 above it, the shot heads for 112 and is removed once past
  // 100.
  const Z_Vector to{from.x, from.y, from.z + kVisibleShotHeight, 1.0f};
  visibleShot = CatapultHooks().launchVisibleShot(*this, from, to);
}

void Catapult::FollowVisibleShot(const Building& b) {
  if (visibleShot == kNoShot) return;
  float z = 0.0f;
  // An id that no longer resolves counts as a shot that has left, so the launch phase is not held
  // up by it.
  if (!CatapultHooks().shotHeight || !CatapultHooks().shotHeight(visibleShot, z)) {
    visibleShot = kNoShot;
  } else if (z - b.position.z > kVisibleShotHeight) {
    if (CatapultHooks().removeShot) CatapultHooks().removeShot(visibleShot);
    visibleShot = kNoShot;
  }
}

// The marker grows over the flight's wait (3000 ms) and keeps turning,
// half a turn a second, until the firing ends.
void Catapult::UpdateMarker(uint32_t now) {
  // Once the heavy impact has hidden it, the marker stays hidden.
  if (!marker || !CatapultHooks().showMarker || markerShown == 2) return;
  // Measured from the start of the wait in both phases, so the turning does not jump when the
  // bombardment begins.
  const uint32_t since = ElapsedGameTime(now, flightWaitStart);
  // The bombardment forces full size because no-wait mode gets there after a few milliseconds.
  // Halfway, at 1500 ms, c is 0.5 and the two sizes passed are 0.3 and 7; at full size they are
  // 0.6 and 10.
  const float c = phase == kBombardment ? 1.0f : std::fmin(float(since) / 3000.0f, 1.0f);
  // The remainder is taken on the integer, so precision holds however long the wait. 500 ms gives
  // a quarter turn and 2000 ms starts again at 0.
  const float turn = 3.14159265f * float(since % 2000u) / 1000.0f;
  CatapultHooks().showMarker(marker, target, 0.6f * c, (3.0f * c + 2.0f) * 2.0f, turn);
  markerShown = 1;
}

void Catapult::BeginImpactCue(uint32_t now, const Z_Vector& at) {
  StopCatapultSound(incomingSound, kSoundFade);
  StopCatapultSound(impactSound, kSoundFade);
  StopCatapultSound(cinematicSound, kSoundFade);
  impactSound = PlayCatapultSound(kImpactSound, at);
  if (markerShown == 1 && marker && CatapultHooks().hideMarker) CatapultHooks().hideMarker(marker);
  // Set even if the marker was never shown, since UpdateMarker still runs for the rest of the
  // bombardment.
  markerShown = 2;
  if (CatapultManager::CinematicMode()) {
    cinematicSound = PlayCatapultSound(kCinematicImpactSound, at);
    // Started and paused at once, ready for UpdateCue to fade it in at the swap.
    if (cinematicSound && CatapultHooks().pauseSound) CatapultHooks().pauseSound(cinematicSound, 0.0f);
  }
  cueStart = now;
  cueRunning = 1;
  cueSwapped = 0;
}

// The cinematic slow motion: from 500 to 1000 ms after the heavy impact the
// game runs at 10 percent on every machine and the cinematic sound takes
// over from the impact sound; then back to full speed.
void Catapult::UpdateCue(uint32_t now) {
  if (!CatapultManager::CinematicMode()) {
    cueRunning = 0;
    return;
  }
  const uint32_t since = ElapsedGameTime(now, cueStart);
  if (since > 1000) {
    // Stops the cinematic sound first, then the paused impact sound comes back; the wind-down
    // waits for that one to finish.
    EndCue();
    if (impactSound && CatapultHooks().resumeSound) CatapultHooks().resumeSound(impactSound, kCueFade);
    return;
  }
  if (since > 500) {
    SetCatapultGameSpeed(10);
    CatapultManager::SetSlowMotion(true);
    // Speed and flag are set again on each tick of the window, but the sounds must change over
    // only once.
    if (!cueSwapped) {
      cueSwapped = 1;
      if (impactSound && CatapultHooks().pauseSound) CatapultHooks().pauseSound(impactSound, kCueFade);
      if (cinematicSound && CatapultHooks().resumeSound) CatapultHooks().resumeSound(cinematicSound, kCueFade);
    }
  }
}

// Ends a running cue: full speed again, the slow-motion byte cleared and the
// cinematic sound stopped.
void Catapult::EndCue() {
  if (!cueRunning) return;
  cueRunning = cueSwapped = 0;
  // A cue ended within its first 500 ms never slowed the game, so the speed is left alone.
  if (CatapultManager::SlowMotion()) {
    SetCatapultGameSpeed(100);
    CatapultManager::SetSlowMotion(false);
  }
  StopCatapultSound(cinematicSound, kCueFade);
}

// The outputs can be filled in even when the result is false, so callers must test the result
// first. A missing sight or screen hook counts as seen, and the shake then has full strength.
bool Catapult::ShakeFor(int32_t shot, const Z_Vector& at, float& strength, float& duration) {
  strength = duration = 0.0f;
  if (CatapultManager::CinematicMode() || shot < kHeavy || shot > kLight) return false;
  // Light 1 for 0 s (no shake), medium 2 for 1 s, heavy 3 for 2 s.
  const float strengths[3] = {3.0f, 2.0f, 1.0f}, durations[3] = {2.0f, 1.0f, 0.0f};
  strength = strengths[shot];
  duration = durations[shot];
  if (duration == 0.0f) return false;
  const CatapultServices& s = CatapultHooks();
  if (s.inLocalSight && !s.inLocalSight(at)) return false;
  if (!s.onScreen || s.onScreen(at)) return true;
  Z_Vector camera;
  if (!s.cameraTarget || !s.cameraTarget(camera)) return false;
  const float dx = at.x - camera.x, dy = at.y - camera.y, dz = at.z - camera.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Squared distances: full strength up to 20 from the camera target, none beyond 30.
  if (d2 <= 400.0f) return true;
  if (d2 > 900.0f) return false;
  // Falls off with the squared distance: at 650 the factor is 1 - 250 * 0.002 = 0.5 and a heavy
  // shake drops from 3 to 1.5. At 900 it reaches 0, which returns false.
  strength = strength * (1.0f - (d2 - 400.0f) * 0.002f);
  return strength > 0.0f;
}
