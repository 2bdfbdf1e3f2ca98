#pragma once
#include <cstdint>

#include "foundation/Z_Random.h"
#include "foundation/Z_RunningAverage.h"
#include "foundation/Z_Vector.h"

class CameraPath;
class Z_ByteReader;
class Z_ByteWriter;

// What the camera reads of an object it locks onto, faces or follows.
struct ScriptCameraObject {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};  // the drawn position of a unit, else the scene position
  Z_Vector lead{0.0f, 0.0f, 0.0f, 0.0f};      // velocity turned by the orientation: where it heads
  bool isUnit = false;
};

// What the camera asks of the game, installed by the shell. Each may be null.
struct ScriptCameraServices {
  // The game clock in milliseconds (0 without it) and whether it is paused.
  uint32_t (*gameTime)() = nullptr;
  bool (*paused)() = nullptr;
  // A live, active object by its handle; false once it is gone or inactive.
  bool (*object)(uint32_t handle, ScriptCameraObject& out) = nullptr;
  // The terrain's height at a point (0 without it).
  float (*groundHeight)(float x, float y) = nullptr;
  // The first point where the segment meets the terrain; false when it does not.
  bool (*intersectGround)(const Z_Vector& start, const Z_Vector& end, Z_Vector& hit) = nullptr;
  // Saved games name a path by its place in the level's list: the index of a
  // path (-1 when the list does not hold it) and the path at an index (null
  // past the list).
  int32_t (*pathIndex)(const CameraPath* path) = nullptr;
  const CameraPath* (*pathAt)(uint32_t index) = nullptr;
};

// The cinematic camera that mission scripts drive: it locks the look-at point
// on an object or a point, faces a point, moves or follows with the eye, flies
// a camera path, shakes around a saved view, glides back to the game camera's
// view, and animates the cinematic view height (the letterbox) that scripts
// wait for. While enabled it owns the renderer's view: each update reads the
// view back from the renderer, steers it and sets it again.
//
// Every transition runs in game-clock milliseconds, so a paused game holds the
// shot. It is view code: objects are held by handle and looked up each update,
// the shake draws from the camera's own generator, and nothing the simulation
// reads comes from it.
class ScriptCamera {
 public:
  static constexpr int32_t kNoJitter = -1;
  static constexpr float kMaxJitterIntensity = 10.0f;
  static constexpr float kCinematicAspect = 0.5625f;  // a 16:9 picture across the full width
  static constexpr uint32_t kSmoothingWindow = 5;
  static constexpr uint32_t kNoObject = 0xFFFFFFFFu;

  static ScriptCamera& Instance();
  static ScriptCameraServices services;
  ScriptCamera();

  // ---- life ----
  // Owns the view from now on; the view height starts at the screen's. The
  // caller disables the game camera.
  void Enable();
  // Lets the view go with every mode cleared; the caller activates the game camera.
  void Disable();
  // Idle values: disabled, every mode clear (a loaded game, a battle's end, exit).
  void Reset();
  // The frame's step, after the game camera's.
  void Update();

  // ---- script operations (seconds of game time; 0 acts at once) ----
  void LockObject(uint32_t object, float seconds);
  void LockObjectGround(uint32_t object, float seconds, float offset);
  void LockPosition(float x, float y, float z, float seconds);
  void FaceObject(uint32_t object, float seconds);
  void FacePosition(float x, float y, float z, float seconds);
  void MoveTo(float x, float y, float z, float seconds);
  void MoveRelative(float dx, float dy, float dz, float seconds);
  void FollowObject(uint32_t object, float seconds);
  void FollowObjectRelative(uint32_t object, float dx, float dy, float dz, float seconds);
  void FollowObjectGround(uint32_t object, float seconds, float offset);
  // Flies the path over durationMs, looking along it unless lookAlong is 0.
  // The path must outlive the flight (the level's list keeps it).
  void FollowPath(const CameraPath* path, uint32_t durationMs, uint8_t lookAlong);
  // Shakes: mode 0 full, 1 fading in, 2 fading out, 3 in and out; only while enabled.
  void StartJitter(float seconds, int32_t mode, float intensity);
  void EnterCinematicMode(float seconds);
  void ExitCinematicMode(float seconds);
  // Drops every mode and glides back to the game camera's view.
  void Restore(float seconds);

  // ---- reset groups ----
  void ClearLock();
  void ClearFace();
  void ClearMove();
  void ClearFollow();
  void ClearPath();
  void ClearJitter();

  // ---- saved games ----
  // The camera's record: every mode with its times, points and objects (by
  // handle), the shake, the smoothing and the cinematic view height.
  void Save(Z_ByteWriter& out) const;
  // Reads a record into scratch, checking what the bytes can tell.
  static bool Parse(Z_ByteReader& in);
  // Reset, then the parsed record; objects stay handles, looked up at use. A
  // path index the level's list does not hold fails. While enabled the view
  // goes to the renderer at once (each update starts from the renderer's).
  static bool Restore();
  static void DiscardParsed();
  static bool Load(Z_ByteReader& in);

  // ---- queries ----
  bool IsLocked() const { return lockObjectActive || lockPointActive; }
  bool IsOnPath() const { return pathActive || path != nullptr; }
  // What the scripts' waits read, decided by the game clock alone so that
  // every machine resumes a script on the same tick: the last cinematic
  // transition is done once the clock reaches its start plus the time the
  // script asked for, whatever the screen's shape and the frame pacing that
  // animate the bars; a flight is complete at or past its start plus its
  // duration (or when none flies).
  bool TransitionDone(uint32_t now) const { return uint32_t(now - transitionStart) >= transitionLength; }
  bool PathComplete(uint32_t now) const {
    return !IsOnPath() || (pathActive && uint32_t(now - pathStart) >= pathDuration);
  }
  // Up (0, 0, 1); forward the flattened direction from the eye to the target.
  void GetListenerAxes(Z_Vector& up, Z_Vector& forward) const;

  uint8_t enabled = 0;
  uint8_t refreshRequested = 0;
  uint8_t changed = 0;
  uint8_t letterboxAnimating = 0;
  uint32_t lastUpdateTime = 0;
  Z_Vector eye{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector up{0.0f, 0.0f, 1.0f, 1.0f};
  Z_Vector targetVelocity{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector eyeVelocity{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector lockPoint{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t lockObject = kNoObject;
  float groundOffset = 0.0f;
  uint32_t lockRemaining = 0;
  uint8_t lockObjectActive = 0, lockPointActive = 0, lockCoasting = 0, groundMode = 0, followCoasting = 0,
          pathActive = 0, pathLookAlong = 1;
  const CameraPath* path = nullptr;
  uint32_t pathStart = 0, pathDuration = 0;
  Z_Vector facePoint{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector movePoint{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t faceRemaining = 0, moveRemaining = 0;
  uint32_t followRemaining = 0;
  uint32_t followObject = kNoObject;
  float followOffset[3] = {0.0f, 0.0f, 0.0f};
  // Smoothing of the target's x, y, z, then the eye's.
  Z_RunningAverage smoothing[6];
  uint32_t restoreRemaining = 0;
  uint32_t letterboxStart = 0, letterboxEnd = 0;
  int32_t letterboxFrom = 0, letterboxTo = 0, viewHeight = 0;
  // The last transition as the script asked for it: start and milliseconds.
  uint32_t transitionStart = 0, transitionLength = 0;
  uint32_t jitterStart = 0, jitterDuration = 0;
  int32_t jitterMode = kNoJitter;
  float jitterIntensity = 0.0f;
  Z_Vector jitterEyeOffset{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector jitterTargetOffset{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector savedEye{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector savedTarget{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector savedUp{0.0f, 0.0f, 0.0f, 1.0f};

 private:
  static uint32_t Now();
  void EmptySmoothing();
  // The object's placement, or false when it is gone.
  bool Placement(uint32_t object, ScriptCameraObject& out) const;
  float Ground(float x, float y) const;
  void SetViewAtOnce(const Z_Vector& newEye, const Z_Vector& newTarget);
  void StartLetterbox(int32_t goal, float seconds, float share);
  // A lock, a path, a glide back, a face or a shake steers the target.
  bool TargetSteered() const;
  void UpdateLetterbox(uint32_t now);
  void UpdateLock(uint32_t elapsed);
  void UpdateFace(uint32_t elapsed);
  void UpdateMove(uint32_t elapsed);
  void UpdateFollow(uint32_t elapsed);
  void UpdatePath(uint32_t now);
  void UpdateRestore(uint32_t elapsed);
  void UpdateJitter(uint32_t now);

  // What the lock and the follow found this update: smoothing applies to units.
  bool lockedOnUnit_ = false;
  bool followingUnit_ = false;
  // The shake's own draws: a cinematic never touches a synchronised generator.
  Z_Random jitterRandom_;
};
