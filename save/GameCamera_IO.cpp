// Saving and restoring the two cameras of a battle: the player's camera and
// the script camera. Both are view code: nothing simulated reads them and a
// restore draws from no generator.
#include <cmath>
#include <cstdint>
#include <vector>

#include "control/GameCamera.h"
#include "control/ScriptCamera.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_Rasterizer.h"
#include "save/CameraMotion.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// Bytes of a stored point of the scroll-to queue.
constexpr uint64_t kPointSize = 12;
// The cinematic view heights are pixel counts kept as floats; past this they
// would not be whole numbers any longer.
constexpr float kMostPixels = 16777216.0f;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Z_Vector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z) && Finite(v.w); }

void WriteVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}
bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

// A running average as its sum and its count of samples up to its window:
// its mean is the sum over that count, computed as the average computes it.
float Samples(const Z_RunningAverage& a) { return float(a.count < a.window ? a.count : a.window); }
Z_Vector Sums(const Z_RunningAverage& x, const Z_RunningAverage& y, const Z_RunningAverage& z) {
  return Z_Vector{x.sum, y.sum, z.sum, Samples(x)};
}
void RefillAverage(Z_RunningAverage& a, uint32_t window, float sum, float count) {
  a.Reset(window);
  const float most = float(window);
  const uint32_t n = count > 0.0f ? uint32_t(count < most ? count : most) : 0;
  a.count = n;
  a.sum = n ? sum : 0.0f;
  a.average = n ? a.sum / float(n) : 0.0f;
}

float Clamped(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

void Fail(const char* check) { SaveGameBlocks::Fail(check); }

// ---- the game camera's record ----
struct GameCameraRecord {
  uint8_t flags[3] = {};  // enabled, scrolling allowed, changed by activation
  float target[2] = {};
  float distance = 0.0f, viewWidth = 0.0f, tilt = 0.0f, yaw = 0.0f, nearPlane = 0.0f, farPlane = 0.0f;
  uint8_t viewport[2] = {};      // game viewport enabled, in use
  uint8_t pendingValid[3] = {};  // target, tilt, yaw
  float pending[4] = {};         // target x, y, tilt, yaw
  uint8_t scrollToActive = 0;
  CameraMotion mover;
  uint32_t moverVersion = CameraMotion::kVersion;
  std::vector<ScrollToRecord> points;
  uint32_t jitterStart = 0, jitterDuration = 0;
  int32_t jitterMode = GameCamera::kNoJitter;
  float jitterIntensity = 0.0f;
  float jitterOffsets[5] = {};  // distance, yaw, tilt, x, y
  uint32_t follow = kNoHandle;
  // The follow averages (sums of x, y, z, samples), the rotation and zoom
  // steps (sums, then samples of each), the zoom alpha and its target.
  Z_Vector tail[3] = {};
};

struct ParsedGameCamera {
  bool present = false;
  GameCameraRecord record;
};
ParsedGameCamera& PG() {
  static ParsedGameCamera parsed;
  return parsed;
}

bool ParseGameCameraRecord(Z_ByteReader& in, GameCameraRecord& r) {
  const uint32_t motion = SaveGameHeader::Word(CameraMotion::kVersionWord);
  const uint32_t moverVersion = motion == 0 && !SaveGameHeader::current ? CameraMotion::kVersion : motion;
  if (moverVersion < 1 || moverVersion > CameraMotion::kVersion) {
    Fail("the motion version is not one this program reads");
    return false;
  }
  r.moverVersion = moverVersion;
  for (uint8_t& f : r.flags)
    if (!in.ReadU8(f)) return false;
  if (!in.ReadF32(r.target[0]) || !in.ReadF32(r.target[1]) || !in.ReadF32(r.distance) || !in.ReadF32(r.viewWidth) ||
      !in.ReadF32(r.tilt) || !in.ReadF32(r.yaw) || !in.ReadF32(r.nearPlane) || !in.ReadF32(r.farPlane))
    return false;
  for (uint8_t& f : r.viewport)
    if (!in.ReadU8(f)) return false;
  for (uint8_t& f : r.pendingValid)
    if (!in.ReadU8(f)) return false;
  for (float& v : r.pending)
    if (!in.ReadF32(v)) return false;
  if (!in.ReadU8(r.scrollToActive) || !r.mover.Load(in, moverVersion)) return false;
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, kPointSize)) {
    Fail("the camera's point count is more than the bytes left");
    return false;
  }
  r.points.resize(count);
  for (ScrollToRecord& p : r.points)
    if (!in.ReadF32(p.x) || !in.ReadF32(p.y) || !in.ReadF32(p.seconds)) return false;
  if (!in.ReadU32(r.jitterStart) || !in.ReadU32(r.jitterDuration) || !in.ReadI32(r.jitterMode) ||
      !in.ReadF32(r.jitterIntensity))
    return false;
  for (float& v : r.jitterOffsets)
    if (!in.ReadF32(v)) return false;
  if (!in.ReadU32(r.follow)) return false;
  for (Z_Vector& v : r.tail)
    if (!ReadVector(in, v)) return false;
  // What would reach the view matrices, the terrain's visible set and the
  // sound listener must be numbers.
  bool finite = Finite(r.target[0]) && Finite(r.target[1]) && Finite(r.distance) && Finite(r.viewWidth) &&
                Finite(r.tilt) && Finite(r.yaw) && Finite(r.nearPlane) && Finite(r.farPlane) &&
                Finite(r.jitterIntensity) && r.mover.Finite();
  for (float v : r.pending) finite = finite && Finite(v);
  for (const ScrollToRecord& p : r.points) finite = finite && Finite(p.x) && Finite(p.y) && Finite(p.seconds);
  for (float v : r.jitterOffsets) finite = finite && Finite(v);
  for (const Z_Vector& v : r.tail) finite = finite && Finite(v);
  if (!finite) {
    Fail("a game camera value is not a finite number");
    return false;
  }
  return true;
}

// ---- the script camera's record ----
struct ScriptCameraRecord {
  uint8_t flags[4] = {};  // enabled, refresh requested, path active, look along the path
  uint32_t lastUpdateTime = 0;
  Z_Vector view[5] = {};  // eye, target, up, target velocity, eye velocity
  uint8_t lockFlags[4] = {};  // object lock, point lock, coasting, ground mode
  float groundOffset = 0.0f;
  uint32_t lockRemaining = 0;
  uint32_t lockObject = kNoHandle;
  Z_Vector lockPoint{};
  uint32_t path = kNoHandle;  // the index in the level's list
  Z_Vector facePoint{};
  int32_t faceRemaining = 0;
  Z_Vector movePoint{};
  uint8_t followCoasting = 0;
  uint32_t followRemaining = 0;
  uint32_t followObject = kNoHandle;
  // The follow offset, the shake's eye and target offsets, the view saved
  // when the shake began (eye, target, up), the target's smoothing (sums of
  // x, y, z, samples).
  Z_Vector seven[7] = {};
  // Path start and length, move and restore times left, the letterbox's start
  // and end, the shake's start, length and mode, and the length the script
  // asked of the last cinematic transition (it started with the letterbox).
  uint32_t ten[10] = {};
  // The eye's smoothing (sums of x, y, z, samples); the view heights (from, to,
  // current) and the shake's intensity.
  Z_Vector last[2] = {};
};

struct ParsedScriptCamera {
  bool present = false;
  ScriptCameraRecord record;
};
ParsedScriptCamera& PS() {
  static ParsedScriptCamera parsed;
  return parsed;
}

bool ParseScriptCameraRecord(Z_ByteReader& in, ScriptCameraRecord& r) {
  for (uint8_t& f : r.flags)
    if (!in.ReadU8(f)) return false;
  if (!in.ReadU32(r.lastUpdateTime)) return false;
  for (Z_Vector& v : r.view)
    if (!ReadVector(in, v)) return false;
  for (uint8_t& f : r.lockFlags)
    if (!in.ReadU8(f)) return false;
  if (!in.ReadF32(r.groundOffset) || !in.ReadU32(r.lockRemaining) || !in.ReadU32(r.lockObject) ||
      !ReadVector(in, r.lockPoint) || !in.ReadU32(r.path) || !ReadVector(in, r.facePoint) ||
      !in.ReadI32(r.faceRemaining) || !ReadVector(in, r.movePoint) || !in.ReadU8(r.followCoasting) ||
      !in.ReadU32(r.followRemaining) || !in.ReadU32(r.followObject))
    return false;
  for (Z_Vector& v : r.seven)
    if (!ReadVector(in, v)) return false;
  for (uint32_t& w : r.ten)
    if (!in.ReadU32(w)) return false;
  for (Z_Vector& v : r.last)
    if (!ReadVector(in, v)) return false;
  bool finite = Finite(r.groundOffset) && Finite(r.lockPoint) && Finite(r.facePoint) && Finite(r.movePoint);
  for (const Z_Vector& v : r.view) finite = finite && Finite(v);
  for (const Z_Vector& v : r.seven) finite = finite && Finite(v);
  for (const Z_Vector& v : r.last) finite = finite && Finite(v);
  if (!finite) {
    Fail("a script camera value is not a finite number");
    return false;
  }
  for (float height : {r.last[1].x, r.last[1].y, r.last[1].z})
    if (!(std::fabs(height) < kMostPixels)) {
      Fail("a cinematic view height is out of range");
      return false;
    }
  return true;
}

}  // namespace

// ---- the game camera ----

void GameCamera::Save(Z_ByteWriter& out) const {
  out.WriteU8(enabled);
  out.WriteU8(scrollingEnabled);
  out.WriteU8(changedByActivation_);
  out.WriteF32(targetX_);
  out.WriteF32(targetY_);
  out.WriteF32(distance);
  out.WriteF32(viewWidth_);
  out.WriteF32(tilt_);
  out.WriteF32(yaw_);
  out.WriteF32(nearPlane);
  out.WriteF32(farPlane);
  out.WriteU8(gameViewportEnabled);
  out.WriteU8(gameViewportActive_);
  out.WriteU8(pendingTargetValid_);
  out.WriteU8(pendingTiltValid_);
  out.WriteU8(pendingYawValid_);
  out.WriteF32(pendingTargetX_);
  out.WriteF32(pendingTargetY_);
  out.WriteF32(pendingTilt_);
  out.WriteF32(pendingYaw_);
  out.WriteU8(scrollToActive_);
  CameraMotion mover;
  mover.vectors[0] = scrollToMover_.remaining;
  mover.words[0] = scrollToMover_.remainingMs;
  mover.words[1] = scrollToMover_.lastStep;
  mover.flag = scrollToMover_.running ? 1 : 0;
  mover.Save(out);
  out.WriteU32(uint32_t(scrollToQueue_.size()));
  for (const ScrollToRecord& p : scrollToQueue_) {
    out.WriteF32(p.x);
    out.WriteF32(p.y);
    out.WriteF32(p.seconds);
  }
  out.WriteU32(jitterStart_);
  out.WriteU32(jitterDuration_);
  out.WriteI32(jitterMode_);
  out.WriteF32(jitterIntensity_);
  for (float v : {jitterDistance_, jitterYaw_, jitterTilt_, jitterX_, jitterY_}) out.WriteF32(v);
  // A unit the camera may no longer watch is stored as none.
  Z_Vector at;
  const bool watched = followUnit_ != 0 && (!services.followPosition || services.followPosition(followUnit_, at));
  out.WriteU32(watched ? followUnit_ : kNoHandle);
  WriteVector(out, Sums(followX_, followY_, followZ_));
  WriteVector(out, Z_Vector{rotationStep_.sum, zoomStep_.sum, Samples(rotationStep_), Samples(zoomStep_)});
  WriteVector(out, Z_Vector{zoomAlpha_, zoomAlphaTarget_, 0.0f, 0.0f});
}

bool GameCamera::Parse(Z_ByteReader& in) {
  DiscardParsed();
  GameCameraRecord record;
  if (!ParseGameCameraRecord(in, record)) return false;
  PG().record = std::move(record);
  PG().present = true;
  return true;
}

void GameCamera::DiscardParsed() { PG() = ParsedGameCamera{}; }

bool GameCamera::Restore() {
  if (!PG().present) return false;
  const GameCameraRecord& r = PG().record;
  GameCamera& c = Instance();
  c.enabled = r.flags[0];
  c.scrollingEnabled = r.flags[1];
  c.changedByActivation_ = r.flags[2];
  c.targetX_ = r.target[0];
  c.targetY_ = r.target[1];
  c.distance = r.distance;
  c.viewWidth_ = r.viewWidth;
  c.tilt_ = r.tilt;
  c.yaw_ = r.yaw;
  c.nearPlane = r.nearPlane;
  c.farPlane = r.farPlane;
  c.gameViewportEnabled = r.viewport[0];
  c.gameViewportActive_ = r.viewport[1];
  c.pendingTargetValid_ = r.pendingValid[0];
  c.pendingTiltValid_ = r.pendingValid[1];
  c.pendingYawValid_ = r.pendingValid[2];
  c.pendingTargetX_ = r.pending[0];
  c.pendingTargetY_ = r.pending[1];
  c.pendingTilt_ = r.pending[2];
  c.pendingYaw_ = r.pending[3];
  c.scrollToActive_ = r.scrollToActive;
  c.scrollToMover_.remaining = r.mover.vectors[0];
  c.scrollToMover_.remainingMs = r.mover.words[0];
  c.scrollToMover_.lastStep = r.mover.words[1];
  // The oldest records have no running flag: a glide with time or way left runs.
  const Z_Vector& left = r.mover.vectors[0];
  c.scrollToMover_.running = r.moverVersion >= 2 ? r.mover.flag != 0
                                                  : r.mover.words[0] != 0 || left.x != 0.0f || left.y != 0.0f ||
                                                        left.z != 0.0f;
  c.scrollToQueue_.assign(r.points.begin(), r.points.end());
  c.jitterStart_ = r.jitterStart;
  c.jitterDuration_ = r.jitterDuration;
  c.jitterMode_ = r.jitterMode;
  c.jitterIntensity_ = Clamped(r.jitterIntensity, 0.0f, kMaxJitterIntensity);
  c.jitterDistance_ = r.jitterOffsets[0];
  c.jitterYaw_ = r.jitterOffsets[1];
  c.jitterTilt_ = r.jitterOffsets[2];
  c.jitterX_ = r.jitterOffsets[3];
  c.jitterY_ = r.jitterOffsets[4];
  // A shake of no length has no progress to measure: it is over.
  if (c.jitterMode_ != kNoJitter && c.jitterDuration_ == 0) c.ClearJitter();
  const Z_Vector& follow = r.tail[0];
  RefillAverage(c.followX_, c.followX_.window, follow.x, follow.w);
  RefillAverage(c.followY_, c.followY_.window, follow.y, follow.w);
  RefillAverage(c.followZ_, c.followZ_.window, follow.z, follow.w);
  const Z_Vector& steps = r.tail[1];
  RefillAverage(c.rotationStep_, c.rotationStep_.window, steps.x, steps.z);
  RefillAverage(c.zoomStep_, c.zoomStep_.window, steps.y, steps.w);
  c.zoomAlpha_ = Clamped(r.tail[2].x, 0.0f, 1.0f);
  c.zoomAlphaTarget_ = Clamped(r.tail[2].y, 0.0f, 1.0f);
  c.ClearInputState();
  // The view at once, without the frame's own step: the first frame after
  // the load takes that step from the state as it was saved. The followed
  // unit is set after it, as the units come back after the cameras.
  c.followUnit_ = 0;
  const uint8_t wasEnabled = c.enabled;
  c.enabled = 0;
  c.ApplyChanges();
  c.enabled = wasEnabled;
  c.followUnit_ = r.follow == kNoHandle ? 0 : r.follow;
  return true;
}

bool GameCamera::Load(Z_ByteReader& in) {
  const bool ok = Parse(in) && Restore();
  DiscardParsed();
  return ok;
}

// ---- the script camera ----

void ScriptCamera::Save(Z_ByteWriter& out) const {
  out.WriteU8(enabled);
  out.WriteU8(refreshRequested);
  out.WriteU8(pathActive);
  out.WriteU8(pathLookAlong);
  out.WriteU32(lastUpdateTime);
  for (const Z_Vector* v : {&eye, &target, &up, &targetVelocity, &eyeVelocity}) WriteVector(out, *v);
  out.WriteU8(lockObjectActive);
  out.WriteU8(lockPointActive);
  out.WriteU8(lockCoasting);
  out.WriteU8(groundMode);
  out.WriteF32(groundOffset);
  out.WriteU32(lockRemaining);
  out.WriteU32(lockObject);
  WriteVector(out, lockPoint);
  const int32_t pathIndex = path && services.pathIndex ? services.pathIndex(path) : -1;
  out.WriteI32(pathIndex);
  WriteVector(out, facePoint);
  out.WriteI32(faceRemaining);
  WriteVector(out, movePoint);
  out.WriteU8(followCoasting);
  out.WriteU32(followRemaining);
  out.WriteU32(followObject);
  WriteVector(out, Z_Vector{followOffset[0], followOffset[1], followOffset[2], 0.0f});
  for (const Z_Vector* v : {&jitterEyeOffset, &jitterTargetOffset, &savedEye, &savedTarget, &savedUp})
    WriteVector(out, *v);
  WriteVector(out, Sums(smoothing[0], smoothing[1], smoothing[2]));
  for (uint32_t w : {pathStart, pathDuration, uint32_t(moveRemaining), restoreRemaining, letterboxStart, letterboxEnd,
                     jitterStart, jitterDuration, uint32_t(jitterMode), transitionLength})
    out.WriteU32(w);
  WriteVector(out, Sums(smoothing[3], smoothing[4], smoothing[5]));
  WriteVector(out, Z_Vector{float(letterboxFrom), float(letterboxTo), float(viewHeight), jitterIntensity});
}

bool ScriptCamera::Parse(Z_ByteReader& in) {
  DiscardParsed();
  ScriptCameraRecord record;
  if (!ParseScriptCameraRecord(in, record)) return false;
  PS().record = record;
  PS().present = true;
  return true;
}

void ScriptCamera::DiscardParsed() { PS() = ParsedScriptCamera{}; }

bool ScriptCamera::Restore() {
  if (!PS().present) return false;
  const ScriptCameraRecord& r = PS().record;
  const CameraPath* flown = nullptr;
  if (r.path != kNoHandle) {
    flown = services.pathAt ? services.pathAt(r.path) : nullptr;
    if (!flown) {
      Fail("the script camera's path is not one of the level's");
      return false;
    }
  }
  ScriptCamera& c = Instance();
  c.Reset();
  c.enabled = r.flags[0];
  c.refreshRequested = r.flags[1];
  c.pathActive = r.flags[2];
  c.pathLookAlong = r.flags[3];
  c.lastUpdateTime = r.lastUpdateTime;
  c.eye = r.view[0];
  c.target = r.view[1];
  c.up = r.view[2];
  c.targetVelocity = r.view[3];
  c.eyeVelocity = r.view[4];
  c.lockObjectActive = r.lockFlags[0];
  c.lockPointActive = r.lockFlags[1];
  c.lockCoasting = r.lockFlags[2];
  c.groundMode = r.lockFlags[3];
  c.groundOffset = r.groundOffset;
  c.lockRemaining = r.lockRemaining;
  c.lockObject = r.lockObject;
  c.lockPoint = r.lockPoint;
  c.path = flown;
  c.facePoint = r.facePoint;
  c.faceRemaining = r.faceRemaining;
  c.movePoint = r.movePoint;
  c.followCoasting = r.followCoasting;
  c.followRemaining = r.followRemaining;
  c.followObject = r.followObject;
  c.followOffset[0] = r.seven[0].x;
  c.followOffset[1] = r.seven[0].y;
  c.followOffset[2] = r.seven[0].z;
  c.jitterEyeOffset = r.seven[1];
  c.jitterTargetOffset = r.seven[2];
  c.savedEye = r.seven[3];
  c.savedTarget = r.seven[4];
  c.savedUp = r.seven[5];
  const Z_Vector& targetSums = r.seven[6];
  const Z_Vector& eyeSums = r.last[0];
  const float targetSum[3] = {targetSums.x, targetSums.y, targetSums.z};
  const float eyeSum[3] = {eyeSums.x, eyeSums.y, eyeSums.z};
  for (int i = 0; i < 3; ++i) {
    RefillAverage(c.smoothing[i], kSmoothingWindow, targetSum[i], targetSums.w);
    RefillAverage(c.smoothing[3 + i], kSmoothingWindow, eyeSum[i], eyeSums.w);
  }
  c.pathStart = r.ten[0];
  c.pathDuration = r.ten[1];
  c.moveRemaining = int32_t(r.ten[2]);
  c.restoreRemaining = r.ten[3];
  c.letterboxStart = r.ten[4];
  c.letterboxEnd = r.ten[5];
  c.jitterStart = r.ten[6];
  c.jitterDuration = r.ten[7];
  c.jitterMode = int32_t(r.ten[8]);
  // The scripts' wait for a transition reads these: the same ticks after a load.
  c.transitionStart = r.ten[4];
  c.transitionLength = r.ten[9];
  c.letterboxFrom = int32_t(r.last[1].x);
  c.letterboxTo = int32_t(r.last[1].y);
  c.viewHeight = int32_t(r.last[1].z);
  c.jitterIntensity = Clamped(r.last[1].w, 0.0f, kMaxJitterIntensity);
  // A shake of no length is over: its saved view comes back.
  if (c.jitterMode != kNoJitter && c.jitterDuration == 0) {
    c.eye = c.savedEye;
    c.target = c.savedTarget;
    c.up = c.savedUp;
    c.ClearJitter();
  }
  // Each update starts from the renderer's view: give it the saved one.
  if (c.enabled) {
    if (c.jitterMode != kNoJitter)
      Z_Rasterizer::SetViewMatrix(Z_Vector{c.savedEye.x + c.jitterEyeOffset.x, c.savedEye.y + c.jitterEyeOffset.y,
                                           c.savedEye.z + c.jitterEyeOffset.z, 1.0f},
                                  Z_Vector{c.savedTarget.x + c.jitterTargetOffset.x,
                                           c.savedTarget.y + c.jitterTargetOffset.y,
                                           c.savedTarget.z + c.jitterTargetOffset.z, 1.0f},
                                  c.savedUp);
    else
      Z_Rasterizer::SetViewMatrix(c.eye, c.target, c.up);
  }
  return true;
}

bool ScriptCamera::Load(Z_ByteReader& in) {
  const bool ok = Parse(in) && Restore();
  DiscardParsed();
  return ok;
}
