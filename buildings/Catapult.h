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
  static constexpr int32_t kHeavyWeapon = 33, kMediumWeapon = 35, kLightWeapon = 36, kVisibleShotWeapon = 39;
  static constexpr uint32_t kNoShot = 0xFFFFFFFFu;
  // How high the visible shot is followed above the building before it goes.
  static constexpr float kVisibleShotHeight = 100.0f;
  static constexpr int32_t kIncomingSound = 107, kSmallImpactSound = 113, kImpactSound = 116,
                           kCinematicImpactSound = 127;
  static constexpr int32_t kMarkerDecal = 40, kScorchDecal = 64, kCraterDecal = 65;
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
  // The shot the firing animation throws up: a projectile id resolved each
  // tick (kNoShot: none; a recycled projectile counts as gone).
  uint32_t visibleShot = kNoShot;
  // The heavy impact's cue: its start, whether it runs and whether the
  // cinematic slow motion has swapped the sounds yet.
  uint32_t cueStart = 0;
  uint8_t cueRunning = 0;
  uint8_t cueSwapped = 0;
  uint8_t markerShown = 0;  // 0 hidden, 1 shown, 2 hidden by the heavy impact until the firing ends
  // Presentation handles (0: none): the target marker and the incoming,
  // impact and cinematic impact sounds.
  uint32_t marker = 0;
  uint32_t incomingSound = 0;
  uint32_t impactSound = 0;
  uint32_t cinematicSound = 0;
  // A running mix of every aim point fired (the lockstep digest reads it).
  uint32_t aimHash = 0;

  // Back to the free state (index kept).
  void Clear();
  // Lets go of everything the record holds outside itself (marker, visible
  // shot, sounds, a running slow motion), then clears it.
  void Release();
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
  // The firing animation's event: the visible shot from the model's
  // attachment point straight up.
  void LaunchVisibleShot(int32_t attachment);
  // The heavy impact landed: the incoming whistle stops, the impact sound
  // starts and the marker goes; in cinematic mode the slow motion follows.
  void BeginImpactCue(uint32_t now, const Z_Vector& at);
  // The catapult game's countdown (ms, never below 0) to the catapult being
  // ready; -1 when the interface shows none (a building of player 9).
  int32_t CountdownMs(uint32_t now) const;

  // The impacts of the three shot kinds: bands on the point for the player.
  static void OnHeavyImpact(const Z_Vector& position, int32_t player);
  static void OnMediumImpact(const Z_Vector& position, int32_t player);
  static void OnLightImpact(const Z_Vector& position, int32_t player);
  static void OnImpact(int32_t shot, const Z_Vector& position, int32_t player);
  // The local camera's shake for an impact of the shot kind at the point:
  // false when there is none (cinematic mode, unseen or too far off screen).
  static bool ShakeFor(int32_t shot, const Z_Vector& position, float& strength, float& duration);

 private:
  Building* LiveBuilding() const;
  void UpdateReadiness(Building& b, uint32_t now);
  void UpdateFiring(Building& b, uint32_t now);
  void ResetFiring(uint32_t now);
  // Spreads the remaining shots of a kind over the bombardment's rest.
  void FireSpread(Building& b, int32_t shot, int32_t total, int32_t& fired, uint32_t& last, uint32_t e, uint32_t now);
  void FireShot(Building& b, int32_t shot);
  void FollowVisibleShot(const Building& b);
  void UpdateMarker(uint32_t now);
  void UpdateCue(uint32_t now);
  void EndCue();
  void StopFiringPresentation();
};
