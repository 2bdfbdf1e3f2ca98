#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Building;
class Catapult;

// One growing magic radius band an impact asks for: from radii 0, 0 to 0,
// outer over the duration, against enemies only.
struct CatapultBand {
  int32_t kind = 3;  // 2 knock-back, 3 damage
  int32_t player = -1;
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  float outer = 0.0f;
  uint32_t duration = 0;  // ms
  bool units = true;      // else buildings
  float amount = 0.0f;    // damage amount
  float angle = 0.0f;     // knock-back angle (degrees) and force
  float force = 0.0f;
  bool fade = false;
  bool noGibbing = false;
};

// What the catapults reach above the buildings: the bands of the powers
// library, projectiles, the model's animation state, the game's rules and
// the presentation. The game installs the answers; a missing hook answers as
// its comment says, so the catapults run in tests.
struct CatapultServices {
  // The band (none: no band falls).
  void (*createBand)(const CatapultBand& band) = nullptr;
  // A shot of the weapon from the building toward the aim point, starting at
  // from (none: the shot lands at once and its impact follows in the same call).
  void (*launchShot)(Catapult& catapult, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                     float damage) = nullptr;
  // Whether the building's current animation has finished or is stopping (true).
  bool (*animationDone)(const Building& building) = nullptr;
  // The setup's game type (0) and whether the game is networked or a replay (false).
  int32_t (*gameType)() = nullptr;
  bool (*networked)() = nullptr;
  // The map's extent (1024 × 1024) and the terrain height at a point (0).
  float (*mapWidth)() = nullptr;
  float (*mapHeight)() = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  // The visible shot (weapon 39) from `from` to `to` for the player: the
  // projectile's id, or Catapult::kNoShot (none: no shot flies).
  uint32_t (*launchVisibleShot)(Catapult& catapult, const Z_Vector& from, const Z_Vector& to) = nullptr;
  // A shot's height while it still flies; false once it is gone or its
  // projectile was reused (none: gone).
  bool (*shotHeight)(uint32_t shot, float& z) = nullptr;
  void (*removeShot)(uint32_t shot) = nullptr;
  // The world position of a model attachment point (none, or false: the
  // building's position).
  bool (*attachmentPoint)(const Building& building, int32_t attachment, Z_Vector& out) = nullptr;
  // The game clock's speed in percent, the same on every machine (none: kept).
  void (*setGameSpeed)(int32_t percent) = nullptr;

  // ---- presentation: local, never read back by the simulation ----
  // A sound at a point: its handle, 0 when it did not start (none: 0).
  uint32_t (*playSound)(int32_t sound, const Z_Vector& at) = nullptr;
  void (*stopSound)(uint32_t handle, float fade) = nullptr;
  void (*pauseSound)(uint32_t handle, float fade) = nullptr;
  void (*resumeSound)(uint32_t handle, float fade) = nullptr;
  // Whether a started sound still plays (none: it has finished).
  bool (*soundPlaying)(uint32_t handle) = nullptr;
  // The target marker (decal type 40): made hidden (0: none), shown at a
  // point with alpha, scale and turn, hidden, released.
  uint32_t (*createMarker)() = nullptr;
  void (*showMarker)(uint32_t marker, const Z_Vector& at, float alpha, float scale, float turn) = nullptr;
  void (*hideMarker)(uint32_t marker) = nullptr;
  void (*releaseMarker)(uint32_t marker) = nullptr;
  // A scorch decal of the type at a point: alpha, scale, turn (radians),
  // lifetime and fade-out (ms).
  void (*scorch)(int32_t type, const Z_Vector& at, float alpha, float scale, float turn, uint32_t lifetime,
                 uint32_t fadeOut) = nullptr;
  // The local camera: whether the local player sees a point (true), whether
  // it is on screen (true), the camera's target, and the shake.
  bool (*inLocalSight)(const Z_Vector& at) = nullptr;
  bool (*onScreen)(const Z_Vector& at) = nullptr;
  bool (*cameraTarget)(Z_Vector& out) = nullptr;
  void (*shakeCamera)(float strength, float duration) = nullptr;
  // The catapult game's countdown to readiness (ms; -1 switches it off), the
  // ready notice cleared when the catapult fires, and the local player's side
  // narration of a launch (none: nothing shown or heard).
  void (*setCountdown)(int32_t remainingMs) = nullptr;
  void (*clearReadyNotice)() = nullptr;
  void (*narrateLaunch)(int32_t player) = nullptr;

  static CatapultServices& Installed();
  static void Clear();
};
