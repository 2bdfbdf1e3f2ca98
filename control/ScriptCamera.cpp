/*
 * Moves the view for scripts: the operations record what is wanted, and Update carries it out
 * frame by frame on an eye point and a target point. Locks and faces steer the target, moves and
 * follows steer the eye, and a path or a restore can steer both. Each Update reads the current
 * view from the rasterizer, runs the steps in a fixed order, smooths the result when a unit is
 * tracked, and writes the view back. Operations that compete for the same point clear each other
 * first, and a remaining time of 0 marks a timed glide as over. Game time, object placement and
 * ground height come from the services, each with a fallback when it is not set.
 */
#include "control/ScriptCamera.h"

#include <cmath>

#include "control/CameraPath.h"
#include "control/GameCamera.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Quaternion.h"
#include "render/Z_Rasterizer.h"

namespace {

// Length of the ray cast along a path's direction; its far end becomes the target when no ground
// is hit.
constexpr float kLookAlongReach = 1000.0f;

bool CameraFinite(float v) { return std::isfinite(v); }

// Script seconds as game milliseconds, truncated: negative or non-finite
// seconds count as 0.
uint32_t CameraMilliseconds(float seconds) { return CameraFinite(seconds) ? SecondsToMilliseconds(seconds) : 0; }

// A time that was given lasts at least 1 ms; 0 stays 0 (an at-once move).
uint32_t GivenMs(float seconds) {
  // 0.0004 s truncates to 0 ms and is returned as 1, while 0, negative and non-finite seconds stay
  // 0 and mean at once.
  const uint32_t ms = CameraMilliseconds(seconds);
  return ms != 0 || !(seconds > 0.0f) || !CameraFinite(seconds) ? ms : 1;
}

// Locks and follows always glide, over at least 1 ms.
uint32_t GlideMs(float seconds) {
  // Unlike GivenMs, zero or invalid seconds also become 1 ms here, so a lock or follow starts with
  // time remaining and arrives through the update steps.
  const uint32_t ms = CameraMilliseconds(seconds);
  return ms != 0 ? ms : 1;
}

Z_Vector Point(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

// Plus and Times keep the w of their first argument and Minus gives w 0, so a point plus a
// difference stays a point.
Z_Vector Plus(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
Z_Vector Minus(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Z_Vector Times(const Z_Vector& a, float f) { return Z_Vector{a.x * f, a.y * f, a.z * f, a.w}; }

// One step of a timed glide toward goal: the share elapsed / remaining of the
// way (all of it, exactly, once the time is used up), so a still goal is reached
// linearly in the remaining time.
template <typename Remaining>
void Glide(Z_Vector& value, const Z_Vector& goal, Remaining& remaining, uint32_t elapsed) {
  // With value 0, goal 10 and 100 ms left, a step of 25 ms goes 25/100 of the way to 2.5 and
  // leaves 75 ms; the next 25 ms go 25/75 of the remaining 7.5, to 5. Testing for used-up time
  // first also keeps a remaining time of 0 out of the division. The w of value is left alone on
  // arrival.
  if (elapsed >= uint32_t(remaining)) {
    value.x = goal.x;
    value.y = goal.y;
    value.z = goal.z;
    remaining = 0;
    return;
  }
  VectorLerpClamped(value, goal, value, float(elapsed) / float(remaining));
  remaining = Remaining(uint32_t(remaining) - elapsed);
}

}  // namespace

ScriptCameraServices ScriptCamera::services;

ScriptCamera& ScriptCamera::Instance() {
  static ScriptCamera camera;
  return camera;
}

ScriptCamera::ScriptCamera() { Reset(); }

// Without a clock service time stands still at 0.
uint32_t ScriptCamera::Now() { return services.gameTime ? services.gameTime() : 0; }

float ScriptCamera::Ground(float x, float y) const { return services.groundHeight ? services.groundHeight(x, y) : 0.0f; }

// Writes out only on success, so a caller's value survives a failed lookup.
bool ScriptCamera::Placement(uint32_t object, ScriptCameraObject& out) const {
  if (object == kNoObject || !services.object) return false;
  ScriptCameraObject placed;
  if (!services.object(object, placed)) return false;
  // A position that is not a number would poison the view for good.
  if (!CameraFinite(placed.position.x) || !CameraFinite(placed.position.y) || !CameraFinite(placed.position.z)) return false;
  // A bad lead is no reason to lose the object: it is treated as standing still.
  if (!CameraFinite(placed.lead.x) || !CameraFinite(placed.lead.y) || !CameraFinite(placed.lead.z)) placed.lead = Z_Vector{0, 0, 0, 0};
  out = placed;
  return true;
}

// The six averages are shared by target and eye. They are emptied when a lock, face, move or
// follow is cleared, so that samples from the old place do not drag the view back toward it.
void ScriptCamera::EmptySmoothing() {
  for (Z_RunningAverage& a : smoothing) a.Reset(kSmoothingWindow);
}

// ---- life ----

void ScriptCamera::Enable() {
  enabled = 1;
  // Starts the clock here, so that the time spent disabled is not counted as one huge step by the
  // first Update.
  lastUpdateTime = Now();
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  viewHeight = letterboxTo = h;
}

// Drops every running operation but leaves eye, target, viewHeight and a pending refresh as they
// are; Reset clears those too.
void ScriptCamera::Disable() {
  enabled = changed = letterboxAnimating = 0;
  ClearFace();
  ClearFollow();
  ClearPath();
  ClearJitter();
  ClearLock();
  ClearMove();
  restoreRemaining = 0;
  letterboxStart = letterboxEnd = 0;
  transitionStart = transitionLength = 0;
}

void ScriptCamera::Reset() {
  Disable();
  refreshRequested = 0;
  lastUpdateTime = 0;
  eye = target = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  up = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
  targetVelocity = eyeVelocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  letterboxFrom = letterboxTo = viewHeight = 0;
  EmptySmoothing();
}

// ---- reset groups ----

void ScriptCamera::ClearLock() {
  // Ground mode and its offset are shared with the follow, so clearing a lock takes them from a
  // follow as well, and ClearFollow does the same to a lock.
  groundOffset = 0.0f;
  lockRemaining = 0;
  lockObjectActive = lockPointActive = lockCoasting = groundMode = 0;
  lockObject = kNoObject;
  lockPoint = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  EmptySmoothing();
}

void ScriptCamera::ClearFace() {
  faceRemaining = 0;
  facePoint = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  EmptySmoothing();
}

void ScriptCamera::ClearMove() {
  moveRemaining = 0;
  movePoint = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  EmptySmoothing();
}

void ScriptCamera::ClearFollow() {
  followCoasting = 0;
  followRemaining = 0;
  followObject = kNoObject;
  followOffset[0] = followOffset[1] = followOffset[2] = 0.0f;
  groundMode = 0;
  groundOffset = 0.0f;
  EmptySmoothing();
}

void ScriptCamera::ClearPath() {
  pathActive = 0;
  // The path is forgotten, not deleted; it does not belong to the camera.
  path = nullptr;
  pathStart = pathDuration = 0;
  pathLookAlong = 1;
}

void ScriptCamera::ClearJitter() {
  jitterStart = jitterDuration = 0;
  jitterIntensity = 0.0f;
  jitterMode = kNoJitter;
  jitterEyeOffset = jitterTargetOffset = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  savedEye = savedTarget = savedUp = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
}

// ---- script operations ----

void ScriptCamera::SetViewAtOnce(const Z_Vector& newEye, const Z_Vector& newTarget) {
  // Writes to the rasterizer and not to eye and target, which the next Update reads back from
  // there. That Update would then see no difference between old and new view, so refreshRequested
  // makes it report a change.
  Z_Rasterizer::SetViewMatrix(newEye, newTarget, Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
  refreshRequested = 1;
}

void ScriptCamera::LockObject(uint32_t object, float seconds) {
  // A face and a lock both steer the target, so the face ends whichever branch follows.
  ClearFace();
  if (object != kNoObject) {
    ClearLock();
    lockObjectActive = 1;
    lockObject = object;
    lockRemaining = GlideMs(seconds);
    return;
  }
  // No object means let go. With a time and an object lock to leave, the target coasts on at its
  // last velocity; otherwise the lock ends at once, as it does for a locked point. lockObject is
  // kept while coasting, so the object must still exist for the coast to go on.
  const uint32_t ms = CameraMilliseconds(seconds);
  if (ms == 0 || lockObject == kNoObject) {
    ClearLock();
    return;
  }
  lockCoasting = 1;
  lockRemaining = ms;
}

void ScriptCamera::LockObjectGround(uint32_t object, float seconds, float offset) {
  if (!CameraFinite(offset)) return;
  LockObject(object, seconds);
  if (object == kNoObject) return;
  // Set after LockObject, whose ClearLock would wipe it. Letting go returns before this, so a
  // coasting target keeps the ground mode it had.
  groundMode = 1;
  groundOffset = offset;
}

void ScriptCamera::LockPosition(float x, float y, float z, float seconds) {
  // Tested before anything is cleared: a bad position leaves the running lock or face untouched.
  if (!CameraFinite(x) || !CameraFinite(y) || !CameraFinite(z)) return;
  ClearFace();
  ClearLock();
  lockPointActive = 1;
  lockRemaining = GlideMs(seconds);
  lockPoint = Point(x, y, z);
}

// Takes the object's place once and turns to that point; an object that moves on afterwards is not
// tracked. LockObject is the one that looks it up each frame.
void ScriptCamera::FaceObject(uint32_t object, float seconds) {
  ScriptCameraObject placed;
  if (!Placement(object, placed)) {
    ClearFace();
    return;
  }
  FacePosition(placed.position.x, placed.position.y, placed.position.z, seconds);
}

void ScriptCamera::FacePosition(float x, float y, float z, float seconds) {
  if (!CameraFinite(x) || !CameraFinite(y) || !CameraFinite(z)) return;
  ClearLock();
  const uint32_t ms = GivenMs(seconds);
  if (ms != 0) {
    // The remaining time is held as a signed number, so a longer one is capped to keep it
    // positive.
    faceRemaining = int32_t(ms < 0x7FFFFFFFu ? ms : 0x7FFFFFFFu);
    facePoint = Point(x, y, z);
    return;
  }
  Z_Vector currentEye, currentTarget, currentUp;
  Z_Rasterizer::GetViewParameters(currentEye, currentTarget, currentUp);
  SetViewAtOnce(currentEye, Point(x, y, z));
  // An earlier turn still under way would otherwise pull the target away from the new point.
  ClearFace();
}

void ScriptCamera::MoveTo(float x, float y, float z, float seconds) {
  if (!CameraFinite(x) || !CameraFinite(y) || !CameraFinite(z)) return;
  // Follow and path also steer the eye and would fight the move. A lock or face stays, so the eye
  // can travel while the target remains steered.
  ClearFollow();
  ClearPath();
  // Under a millisecond still moves: over 1 ms.
  const uint32_t ms = GivenMs(seconds);
  if (ms != 0) {
    moveRemaining = int32_t(ms < 0x7FFFFFFFu ? ms : 0x7FFFFFFFu);
    movePoint = Point(x, y, z);
    return;
  }
  Z_Vector currentEye, currentTarget, currentUp;
  Z_Rasterizer::GetViewParameters(currentEye, currentTarget, currentUp);
  SetViewAtOnce(Point(x, y, z), currentTarget);
}

void ScriptCamera::MoveRelative(float dx, float dy, float dz, float seconds) {
  if (!CameraFinite(dx) || !CameraFinite(dy) || !CameraFinite(dz)) return;
  // The offset is added to the view as it is now, which makes a fixed goal; later changes to the
  // view do not shift it.
  Z_Vector currentEye, currentTarget, currentUp;
  Z_Rasterizer::GetViewParameters(currentEye, currentTarget, currentUp);
  MoveTo(currentEye.x + dx, currentEye.y + dy, currentEye.z + dz, seconds);
}

void ScriptCamera::FollowObjectRelative(uint32_t object, float dx, float dy, float dz, float seconds) {
  if (!CameraFinite(dx) || !CameraFinite(dy) || !CameraFinite(dz)) return;
  // The move and the path go in both cases, since they steer the eye as the follow does.
  ClearMove();
  ClearPath();
  if (object != kNoObject) {
    ClearFollow();
    followRemaining = GlideMs(seconds);
    followObject = object;
    followOffset[0] = dx;
    followOffset[1] = dy;
    followOffset[2] = dz;
    return;
  }
  // As with a lock, no object means let go: with a time the eye coasts on at its last velocity,
  // without one the follow ends here.
  const uint32_t ms = CameraMilliseconds(seconds);
  if (ms == 0 || followObject == kNoObject) {
    ClearFollow();
    return;
  }
  followCoasting = 1;
  followRemaining = ms;
}

void ScriptCamera::FollowObject(uint32_t object, float seconds) {
  ClearPath();
  Z_Vector currentEye, currentTarget, currentUp;
  Z_Rasterizer::GetViewParameters(currentEye, currentTarget, currentUp);
  // Keeps the present distance and angle: with the eye at (10, 0, 5) and the target at (0, 0, 0),
  // an object at (100, 0, 0) brings the eye to (110, 0, 5).
  FollowObjectRelative(object, currentEye.x - currentTarget.x, currentEye.y - currentTarget.y,
                       currentEye.z - currentTarget.z, seconds);
}

void ScriptCamera::FollowObjectGround(uint32_t object, float seconds, float offset) {
  if (!CameraFinite(offset)) return;
  FollowObject(object, seconds);
  if (object == kNoObject) return;
  // Must come after FollowObject, which clears the ground mode when it starts a new follow.
  groundMode = 1;
  groundOffset = offset;
}

// Null just stops what was moving the eye. The pointer is kept and evaluated each frame, so the
// path must live until the flight ends or is cleared. A lock is not cleared and goes on steering
// the target during the flight.
void ScriptCamera::FollowPath(const CameraPath* newPath, uint32_t durationMs, uint8_t lookAlong) {
  ClearMove();
  ClearFollow();
  ClearPath();
  ClearJitter();
  if (!newPath) return;
  path = newPath;
  pathDuration = durationMs;
  pathActive = 1;
  pathLookAlong = lookAlong;
  pathStart = Now();
}

void ScriptCamera::StartJitter(float seconds, int32_t mode, float intensity) {
  if (!enabled) return;
  const uint32_t ms = CameraMilliseconds(seconds);
  // No time, no shake: a shake that never ends would hold the view for good.
  if (ms == 0) return;
  // A shake over a shake keeps the steady view the first one saved.
  if (jitterMode == kNoJitter) {
    savedEye = eye;
    savedTarget = target;
    savedUp = up;
  }
  jitterStart = Now();
  jitterDuration = ms;
  jitterMode = mode;
  // Clamped to 0..kMaxJitterIntensity; a value that is not a number fails the first test and
  // becomes 0.
  jitterIntensity = intensity > 0.0f ? (intensity < kMaxJitterIntensity ? intensity : kMaxJitterIntensity) : 0.0f;
}

// share is the part of the full height change still to go, and it shortens the time so that the
// bars move at the same speed from any starting height. If the screen is 1200 high, the goal 900
// and the view now 1050, the share is 150 / 300 = 0.5 and 2 s become 1 s. transitionLength keeps
// the unshortened time.
void ScriptCamera::StartLetterbox(int32_t goal, float seconds, float share) {
  if (!(seconds > 0.0f) || !CameraFinite(seconds)) seconds = 0.0f;
  // A screen as wide as 16:9 or wider has no room to narrow: no time, and
  // never a negative one.
  float duration = seconds * share;
  if (!(duration > 0.0f) || !CameraFinite(duration)) duration = 0.0f;
  const uint32_t now = Now();
  transitionStart = now;
  transitionLength = CameraMilliseconds(seconds);
  letterboxStart = now;
  letterboxEnd = now + CameraMilliseconds(duration);
  // Starting from the present height lets a change be reversed halfway without a jump.
  letterboxFrom = viewHeight;
  letterboxTo = goal;
  letterboxAnimating = 1;
  // Applied here so that the height is right even before the next Update.
  if (duration == 0.0f) viewHeight = goal;
}

void ScriptCamera::EnterCinematicMode(float seconds) {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  const float goal = float(w) * kCinematicAspect;
  // The height the bars can take away; at 0 or less the share is 0 and the goal applies at once.
  const float room = float(h) - goal;
  StartLetterbox(int32_t(goal), seconds, room > 0.0f ? (float(viewHeight) - goal) / room : 0.0f);
}

void ScriptCamera::ExitCinematicMode(float seconds) {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  const float room = float(h) - float(w) * kCinematicAspect;
  StartLetterbox(h, seconds, room > 0.0f ? (float(h) - float(viewHeight)) / room : 0.0f);
}

// Hands the view back to the game camera: script steering ends, the far plane returns to its
// default and the bars open. The camera stays enabled, since Update has to run the glide back.
void ScriptCamera::Restore(float seconds) {
  ClearLock();
  ClearFace();
  ClearMove();
  ClearFollow();
  ClearPath();
  ClearJitter();
  GameCamera& game = GameCamera::Instance();
  game.farPlane = GameCamera::kDefaultFar;
  ExitCinematicMode(seconds);
  const uint32_t ms = GivenMs(seconds);
  if (ms != 0) {
    restoreRemaining = ms;
    return;
  }
  // At once ends a glide back that was still under way too.
  restoreRemaining = 0;
  Z_Vector goalEye, goalTarget;
  game.GetEyeAndTarget(goalEye, goalTarget);
  SetViewAtOnce(goalEye, goalTarget);
}

void ScriptCamera::GetListenerAxes(Z_Vector& upAxis, Z_Vector& forward) const {
  upAxis = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
  // The height difference is dropped, so the forward axis stays level however steeply the camera
  // looks down.
  forward = Z_Vector{target.x - eye.x, target.y - eye.y, 0.0f, 0.0f};
  forward.Normalize();
}

// ---- the frame ----

void ScriptCamera::Update() {
  // Cleared even when disabled, so that flags from an earlier frame do not linger.
  changed = letterboxAnimating = 0;
  if (!enabled) return;
  if (refreshRequested) {
    refreshRequested = 0;
    changed = 1;
  }
  const uint32_t now = Now();
  // The rasterizer holds the current view, so a view set there between updates, as SetViewAtOnce
  // does, is where this step starts.
  Z_Rasterizer::GetViewParameters(eye, target, up);
  const Z_Vector oldEye = eye, oldTarget = target, oldUp = up;
  // A clock set back (a loaded game) counts as no time.
  const uint32_t elapsed = now >= lastUpdateTime ? now - lastUpdateTime : 0;
  lockedOnUnit_ = followingUnit_ = false;
  // What steers the target apart from the eye, before this update's steps
  // and after them: a glide or a shake that ends in this update has put the
  // target where it belongs, and the free move must not shift it from there.
  const bool targetSteered = TargetSteered();
  // The order matters: the path checks for a lock before it touches the target, the restore
  // overrides the steps before it, and the shake comes last so that its end can put back the saved
  // view over whatever they computed.
  UpdateLetterbox(now);
  UpdateLock(elapsed);
  UpdateFace(elapsed);
  UpdateMove(elapsed);
  UpdateFollow(elapsed);
  UpdatePath(now);
  UpdateRestore(elapsed);
  UpdateJitter(now);
  // Nothing moved, so the view is not written again. The time is still noted, or the idle period
  // would count as part of the next step. A shake always goes on, as its offsets are not part of
  // eye and target.
  if (eye == oldEye && target == oldTarget && up == oldUp && jitterMode == kNoJitter) {
    lastUpdateTime = now;
    return;
  }
  // Moving freely the eye takes the look along: the view's direction stays.
  if (!targetSteered && !TargetSteered()) target = Plus(target, Minus(eye, oldEye));
  // Tracking a unit runs both points through the moving averages to even out its motion; slots 0
  // to 2 hold the target and 3 to 5 the eye. Both are sampled even if just one of them tracks the
  // unit.
  if (lockedOnUnit_ || followingUnit_) {
    const float values[6] = {target.x, target.y, target.z, eye.x, eye.y, eye.z};
    for (int i = 0; i < 6; ++i) smoothing[i].AddSample(values[i]);
    target = Point(smoothing[0].average, smoothing[1].average, smoothing[2].average);
    eye = Point(smoothing[3].average, smoothing[4].average, smoothing[5].average);
  }
  // Velocities are per second and feed the coasting after a lock or follow: 2 units in 50 ms give
  // 2 * 20 = 40. No elapsed time would divide by zero, so it counts as no motion.
  if (elapsed != 0) {
    const float perSecond = 1.0f / (float(elapsed) * 0.001f);
    eyeVelocity = Times(Minus(eye, oldEye), perSecond);
    targetVelocity = Times(Minus(target, oldTarget), perSecond);
  } else {
    eyeVelocity = targetVelocity = Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  }
  up = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
  // Offsets are added to the saved view and not to the last frame's, so a shake cannot drift.
  // Until it ends, the saved view is what is shown, whatever eye and target have become.
  if (jitterMode != kNoJitter)
    Z_Rasterizer::SetViewMatrix(Plus(savedEye, jitterEyeOffset), Plus(savedTarget, jitterTargetOffset), savedUp);
  else
    Z_Rasterizer::SetViewMatrix(eye, target, up);
  changed = 1;
  lastUpdateTime = now;
}

// Moves and follows are left out: they steer the eye alone, and those are the cases where the
// target should be carried along.
bool ScriptCamera::TargetSteered() const {
  return IsLocked() || pathActive || restoreRemaining != 0 || faceRemaining != 0 || jitterMode != kNoJitter;
}

void ScriptCamera::UpdateLetterbox(uint32_t now) {
  // Past the end the height simply stays at its goal and is no longer reported as a change.
  if (now > letterboxEnd) {
    viewHeight = letterboxTo;
    return;
  }
  // Going from 1200 to 900, 500 ms into 2000 ms gives 0.25 * -300 = -75, so 1125. Equal start and
  // end would be 0 / 0 and count as finished.
  const float fraction =
      letterboxEnd == letterboxStart ? 1.0f : float(now - letterboxStart) / float(letterboxEnd - letterboxStart);
  viewHeight = letterboxFrom + int32_t(fraction * float(letterboxTo - letterboxFrom));
  changed = 1;
  letterboxAnimating = 1;
}

void ScriptCamera::UpdateLock(uint32_t elapsed) {
  if (!lockObjectActive && !lockPointActive && !lockCoasting) return;
  ScriptCameraObject placed;
  const bool onObject = lockObject != kNoObject;
  // The object is looked up by its handle each time: one gone ends the lock.
  if (onObject && !Placement(lockObject, placed)) {
    ClearLock();
    return;
  }
  // Turns on the smoothing in Update for this frame.
  lockedOnUnit_ = onObject && placed.isUnit;
  if (lockCoasting) {
    if (elapsed >= lockRemaining) {
      ClearLock();
      return;
    }
    // The velocity fades evenly to nothing: with 1000 ms left, a step of 250 ms leaves 0.75 of it,
    // and the next 250 of 750 ms leave two thirds of that, half the original, as long as no
    // smoothing alters it.
    targetVelocity = Times(targetVelocity, 1.0f - float(elapsed) / float(lockRemaining));
    lockRemaining -= elapsed;
    target = Plus(target, Times(targetVelocity, float(elapsed) * 0.001f));
  } else if (elapsed > lockRemaining) {
    lockRemaining = 0;
    target = onObject ? placed.position : lockPoint;
  } else {
    // Aims ahead to where the object should be when the glide ends: a lead of (2, 0, 0) with 500
    // ms left adds (1, 0, 0). The addition shrinks with the remaining time, so the target closes
    // in on the object itself.
    const Z_Vector goal =
        onObject ? Plus(placed.position, Times(placed.lead, float(lockRemaining) * 0.001f)) : lockPoint;
    Glide(target, goal, lockRemaining, elapsed);
  }
  // A target copied from an object brings that object's w along; the view needs a point.
  target.w = 1.0f;
  // Done last, because the ground height depends on the x and y just reached.
  if (groundMode) target.z = Ground(target.x, target.y) + groundOffset;
}

void ScriptCamera::UpdateFace(uint32_t elapsed) {
  // Glide sets the remaining time to 0 on arrival, which ends the turn; UpdateMove works the same
  // way.
  if (faceRemaining != 0) Glide(target, facePoint, faceRemaining, elapsed);
}

void ScriptCamera::UpdateMove(uint32_t elapsed) {
  if (moveRemaining != 0) Glide(eye, movePoint, moveRemaining, elapsed);
}

void ScriptCamera::UpdateFollow(uint32_t elapsed) {
  if (followObject == kNoObject) return;
  ScriptCameraObject placed;
  // Looked up each frame, also while coasting; an object that is gone ends the follow and the eye
  // stays where it is.
  if (!Placement(followObject, placed)) {
    ClearFollow();
    return;
  }
  followingUnit_ = placed.isUnit;
  if (followCoasting) {
    // The same even fade as for a coasting lock, applied to the eye.
    if (elapsed < followRemaining && followRemaining != 0) {
      eyeVelocity = Times(eyeVelocity, 1.0f - float(elapsed) / float(followRemaining));
      followRemaining -= elapsed;
      eye = Plus(eye, Times(eyeVelocity, float(elapsed) * 0.001f));
    } else {
      ClearFollow();
    }
    return;
  }
  Z_Vector at = placed.position;
  // The ground height replaces the object's own before the follow offset is added, so the eye's
  // height is ground + groundOffset + followOffset[2].
  if (groundMode) at.z = Ground(at.x, at.y) + groundOffset;
  const Z_Vector offset{followOffset[0], followOffset[1], followOffset[2], 0.0f};
  if (followRemaining >= elapsed && followRemaining != 0) {
    const Z_Vector goal = Plus(Plus(at, Times(placed.lead, float(followRemaining) * 0.001f)), offset);
    Glide(eye, goal, followRemaining, elapsed);
  } else {
    // Once the glide is over the eye is tied to the object at the fixed offset, with no lead.
    followRemaining = 0;
    eye = Plus(at, offset);
  }
}

void ScriptCamera::UpdatePath(uint32_t now) {
  if (!path || !pathActive) return;
  // A flight of no length lands at the path's end at once.
  float t = 1.0f;
  if (pathDuration != 0) {
    // 1000 ms into a flight of 4000 ms gives 0.25. Beyond 1 the flight ends without evaluating the
    // path again, and the eye keeps its place from the last update.
    t = float(now - pathStart) / float(pathDuration);
    if (t > 1.0f) {
      ClearPath();
      return;
    }
  }
  Z_Vector position = eye;
  Z_Quaternion orientation;
  // A damaged path's curves may answer what is not a place: the eye stays.
  if (path->Evaluate(t, position, orientation) && CameraFinite(position.x) && CameraFinite(position.y) && CameraFinite(position.z)) {
    eye = Point(position.x, position.y, position.z);
    // The path's orientation turns the +Y axis into the viewing direction.
    Z_Vector forward{0.0f, 1.0f, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(orientation, forward);
    // A lock keeps the target for itself, and without look-along the path moves just the eye.
    if (!IsLocked() && pathLookAlong && CameraFinite(forward.x) && CameraFinite(forward.y) && CameraFinite(forward.z)) {
      const Z_Vector end = Plus(eye, Times(forward, kLookAlongReach));
      Z_Vector hit = end;
      // Looking over the horizon the view keeps its direction.
      if (!services.intersectGround || !services.intersectGround(eye, end, hit)) hit = end;
      target = Point(hit.x, hit.y, hit.z);
    }
  }
  // A flight of no length gets this one evaluation. Update noted the target as steered before this
  // step, so clearing the path does not shift the new target.
  if (pathDuration == 0) ClearPath();
}

void ScriptCamera::UpdateRestore(uint32_t elapsed) {
  if (restoreRemaining == 0) return;
  Z_Vector goalEye, goalTarget;
  // Asked anew each frame, so the glide ends on the game camera even if that moves meanwhile.
  GameCamera::Instance().GetEyeAndTarget(goalEye, goalTarget);
  if (elapsed > restoreRemaining) {
    eye = goalEye;
    target = goalTarget;
    restoreRemaining = 0;
    return;
  }
  // Glide reduces the time it is given, so the eye works on a copy and both points cover the same
  // share of their way.
  uint32_t remaining = restoreRemaining;
  Glide(eye, goalEye, remaining, elapsed);
  Glide(target, goalTarget, restoreRemaining, elapsed);
}

void ScriptCamera::UpdateJitter(uint32_t now) {
  // While paused the last offsets stay in place, and the end of the shake is not checked either.
  if (!enabled || (services.paused && services.paused())) return;
  if (jitterMode == kNoJitter || jitterDuration == 0) return;
  // Added in 64 bits: a start of 4294967000 plus 1000 ms would wrap to 704 in 32 bits and end the
  // shake at once.
  if (uint64_t(jitterStart) + jitterDuration < now) {
    // The shake ends on the view it started from, exactly.
    eye = savedEye;
    target = savedTarget;
    up = savedUp;
    ClearJitter();
    return;
  }
  if (now < jitterStart) return;
  float amplitude = 0.0f;
  // The amplitude follows from the elapsed share of the duration. If there is none for this
  // moment, the previous offsets remain.
  if (!GameCamera::ShakeAmplitude(jitterMode, jitterIntensity, float(now - jitterStart) / float(jitterDuration),
                                  amplitude) ||
      !(amplitude > 0.0f))
    return;
  jitterEyeOffset.x = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterEyeOffset.y = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterEyeOffset.z = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterEyeOffset.w = 0.0f;
  // Eye and target get the same offset, so the view shakes sideways, up and down without turning.
  jitterTargetOffset = jitterEyeOffset;
}
