#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Building;

// The siege engine of a catapult building: it reloads on its timer, fires at a
// ground point when told, and bombards the point for five seconds with one
// heavy, five medium and twenty light shots whose impacts fall as growing
// magic radius bands. Lockstep simulation code: readiness, phases, shot times
// and the scatter run in the tick on every machine; the scatter draws from a
// synchronised generator of its own.
class Catapult {
 public:
  enum Readiness : int32_t { kFree = -1, kReloading = 0, kLoading = 1, kLoaded = 2, kFired = 3, kLocked = 4 };
  enum Phase : int32_t { kIdle = -1, kLaunch = 0, kFlight = 1, kBombardment = 2, kWindDown = 3 };
  enum Shot : int32_t { kHeavy = 0, kMedium = 1, kLight = 2 };
  static constexpr int32_t kMediumShots = 5;
  static constexpr int32_t kLightShots = 20;
  static constexpr uint32_t kBombardmentMs = 5000;
  static constexpr uint32_t kLockedMs = 420000;
  static constexpr uint32_t kPrizeReloadMs = 60000;
  static constexpr uint32_t kReloadMs = 5000;
  static constexpr float kScatterRadius = 10.0f;
  static constexpr int32_t kHeavyWeapon = 33, kMediumWeapon = 35, kLightWeapon = 36;
  static constexpr int32_t kAnimLoadedIdle = 3, kAnimLoading = 11, kAnimFiring = 14;

  int32_t index = 0;
  ObjectHandle building = object_handle::kNone;
  uint32_t fireTime = 0;
  uint32_t readinessStart = 0;
  Z_Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t phase1Start = 0;
  uint32_t flightWaitStart = 0;
  uint32_t phase2Start = 0;
  uint32_t lastMediumShot = 0;
  uint32_t lastLightShot = 0;
  uint8_t waitingForAnimation = 0;
  uint8_t incomingStarted = 0;
  uint8_t flightWaiting = 0;
  int32_t mediumFired = 0;
  int32_t lightFired = 0;
  int32_t heavyFired = 0;
  int32_t readiness = kFree;
  int32_t phase = kIdle;
  int32_t shootingPlayer = -1;

  // Back to the free state (index kept).
  void Clear();
  // The building exists and is complete, its damage level is 3, no firing
  // runs and the catapult is loaded.
  bool IsReadyToFire() const;
  // Forced: loaded first. Then, when ready, the firing starts (the caller set
  // the target). A target that is not finite does nothing.
  void Fire(int32_t player, bool force);
  // One simulation tick: readiness, then the firing sequence.
  void Update(uint32_t now);
  // The end of a firing, a damaged building, or an owner change in the
  // catapult game: back to reloading (a locked catapult of that game stays locked).
  void ResetReadiness(uint32_t now);

  // The impacts of the three shot kinds: bands on the point for the player.
  static void OnHeavyImpact(const Z_Vector& position, int32_t player);
  static void OnMediumImpact(const Z_Vector& position, int32_t player);
  static void OnLightImpact(const Z_Vector& position, int32_t player);
  static void OnImpact(int32_t shot, const Z_Vector& position, int32_t player);

 private:
  Building* LiveBuilding() const;
  void UpdateReadiness(Building& b, uint32_t now);
  void UpdateFiring(Building& b, uint32_t now);
  void ResetFiring(uint32_t now);
  // Spreads the remaining shots of a kind over the bombardment's rest.
  void FireSpread(Building& b, int32_t shot, int32_t total, int32_t& fired, uint32_t& last, uint32_t e, uint32_t now);
  void FireShot(Building& b, int32_t shot);
};
