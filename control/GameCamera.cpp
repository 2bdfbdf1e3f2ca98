/*
 * Holds the battle camera as a ground target, distance, tilt and yaw, and derives the view and
 * projection from them. Each frame UpdateJitter sets the clock and the shake, then Update takes
 * over pending values, runs scroll, rotation, zoom, follow and scroll-to, and rebuilds the view if
 * something changed. Requests through SetTarget, like those of follow and scroll-to, stay pending
 * until the next Update, while scrolling and zooming write the target directly. ClampTarget
 * records which boundary sides were touched, and SnapToBoundary uses those marks to stay on a side
 * when the visible width changes.
 */
#include "control/GameCamera.h"

#include <cmath>

#include "control/ScriptCamera.h"
#include "foundation/SineTable.h"
#include "render/Z_Rasterizer.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kJitterMinDistance = 5.0f;
constexpr float kJitterMaxDistance = 200.0f;
// Tilt is measured from the vertical. At exactly 0 the line of sight would be parallel to the
// view's up vector, which leaves the view's turn undefined.
constexpr float kJitterMinTilt = 0.01f;
constexpr float kJitterMaxTilt = 90.0f;
constexpr float kScrollPerSecond = 30.0f;
constexpr float kRotationPerSecond = 90.0f;
constexpr float kZoomPerSecond = 10.0f;
// A pointer held 60 pixels from the press point scrolls at 10 units a second before the speed
// setting is applied.
constexpr float kDragPixelsPerUnit = 6.0f;
constexpr uint32_t kFollowWindow = 5;
constexpr uint32_t kStepWindow = 100;

// Into [low, high]; NaN goes to low.
float Clamp(float v, float low, float high) {
  if (!(v > low)) return low;
  return v > high ? high : v;
}

bool Finite(float v) { return std::isfinite(v); }

// The eye's place relative to the look-at point: tilt from the vertical, yaw
// 0 putting the eye on the -y side.
Z_Vector EyeOffset(float r, float tilt, float yaw) {
  // With r = 10, tilt 30 and yaw 0 the eye stands at about (0, -5, 8.66): 5 units back over the
  // ground and 8.66 up.
  const float theta = (yaw - 90.0f) * kRadiansPerDegree;
  const float phi = tilt * kRadiansPerDegree;
  const float ground = r * FastSin(phi);
  return Z_Vector{ground * FastCos(theta), ground * FastSin(theta), r * FastCos(phi), 0.0f};
}

// A point in [low, high]; an empty range gives its middle, so a view wider
// than the room it may move in stands still instead of swinging between the
// two limits. Sets the contact flag of the side it was pushed onto.
float ClampAxis(float v, float low, float high, uint8_t& atLow, uint8_t& atHigh) {
  // Low 60 and high 40 give 50, and no contact flag is set.
  if (low > high) return (low + high) * 0.5f;
  if (v > high) {
    atHigh = 1;
    return high;
  }
  if (v < low) {
    atLow = 1;
    return low;
  }
  return v;
}

uint32_t Milliseconds(float seconds) {
  const float ms = seconds * 1000.0f;
  // Written so that NaN gives 0 as well as negative times.
  if (!(ms > 0.0f)) return 0;
  // The limit is the largest float below 2^32; converting a float of 2^32 or more to uint32_t
  // would be undefined.
  return ms < 4294967040.0f ? uint32_t(ms) : UINT32_MAX;
}

}  // namespace

GameCameraServices GameCamera::services;

GameCamera& GameCamera::Instance() {
  static GameCamera camera;
  return camera;
}

GameCamera::GameCamera() { Reset(); }

// ---- the scroll-to mover ----

void GameCamera::TimedOffset::Start(const Z_Vector& offset, uint32_t ms, uint32_t now) {
  remaining = offset;
  remainingMs = ms;
  lastStep = now;
  running = true;
}

Z_Vector GameCamera::TimedOffset::Advance(uint32_t now) {
  if (!running) return Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  // A clock that went backwards counts as no time passed.
  const uint32_t elapsed = now >= lastStep ? now - lastStep : 0;
  // Handing out the whole rest ends exactly on the goal without rounding drift, and also keeps a
  // zero time from reaching the division below.
  if (elapsed >= remainingMs) {
    const Z_Vector all = remaining;
    Clear();
    return all;
  }
  // The share is of what is left, so the speed stays even: 30 units over 300 ms give 10 after 100
  // ms, then half of the remaining 20 after another 100 ms, then the last 10.
  const float share = float(elapsed) / float(remainingMs);
  const Z_Vector step{remaining.x * share, remaining.y * share, remaining.z * share, 0.0f};
  remaining = Z_Vector{remaining.x - step.x, remaining.y - step.y, remaining.z - step.z, 0.0f};
  remainingMs -= elapsed;
  lastStep = now;
  return step;
}

// ---- level ----

void GameCamera::Reset() {
  // Drops all level data and movement. The game clock, the frame rate, the scroll speed and the
  // last tick are not touched here.
  heightGrid_.clear();
  heightGrid_.shrink_to_fit();
  heightGridWidth_ = heightGridHeight_ = 0;
  heightGridCell_ = 0.0f;
  hasTerrain_ = false;
  worldWidth_ = worldHeight_ = 0.0f;
  for (float& m : boundary_) m = 0.0f;
  enabled = 0;
  scrollingEnabled = 1;
  changedByActivation_ = changed_ = jitterChanged_ = 0;
  gameViewportActive_ = 0;
  targetX_ = targetY_ = 0.0f;
  distance = kDefaultDistance;
  viewWidth_ = kDefaultViewWidth;
  tilt_ = kDefaultTilt;
  yaw_ = 0.0f;
  nearPlane = kDefaultNear;
  farPlane = kDefaultFar;
  pendingTargetValid_ = pendingTiltValid_ = pendingYawValid_ = 0;
  pendingTargetX_ = pendingTargetY_ = 0.0f;
  pendingTilt_ = kDefaultTilt;
  pendingYaw_ = 0.0f;
  atMinX_ = atMaxX_ = atMaxY_ = atMinY_ = 0;
  dragAnchor_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  StopScrollTo();
  ClearJitter();
  followUnit_ = 0;
  followX_.Reset(kFollowWindow);
  followY_.Reset(kFollowWindow);
  followZ_.Reset(kFollowWindow);
  rotationStep_.Reset(kStepWindow);
  zoomStep_.Reset(kStepWindow);
  zoomAlpha_ = zoomAlphaTarget_ = 0.0f;
  ClearInputState();
  view_.Reset();
}

// False means the height grid did not fit its stated size. The camera is set up all the same, and
// GetCameraHeight then answers 0 everywhere. A level with no grid at all counts as good.
bool GameCamera::InitLevel(const GameCameraLevel& level) {
  Reset();
  hasTerrain_ = level.hasTerrain;
  // NaN, negative and infinite sizes become 0, so the later clamps always have a finite range.
  worldWidth_ = level.worldWidth > 0.0f && level.worldWidth < 1e30f ? level.worldWidth : 0.0f;
  worldHeight_ = level.worldHeight > 0.0f && level.worldHeight < 1e30f ? level.worldHeight : 0.0f;
  const bool sized = level.heightGridWidth > 0 && level.heightGridHeight > 0;
  // Multiplied in 64 bits so that large sizes cannot wrap round to a matching count.
  const bool ok = level.heightGridCount == (sized ? uint64_t(level.heightGridWidth) * uint64_t(level.heightGridHeight)
                                                  : 0) &&
                  (level.heightGrid || level.heightGridCount == 0);
  // Height samples lie two terrain cells apart: a terrain cell of 2 gives a spacing of 4.
  const float cell = level.terrainCellSize * 2.0f;
  if (ok && sized && cell > 0.0f && cell < 1e30f) {
    heightGrid_.assign(level.heightGrid, level.heightGrid + level.heightGridCount);
    heightGridWidth_ = level.heightGridWidth;
    heightGridHeight_ = level.heightGridHeight;
    heightGridCell_ = cell;
  }
  // Needs the world size set above, which limits the margins.
  SetBoundary(level.boundary);
  targetX_ = pendingTargetX_ = worldWidth_ * 0.5f;
  targetY_ = pendingTargetY_ = worldHeight_ * 0.5f;
  changed_ = 1;
  UpdateProjection();
  UpdateView();
  return ok;
}

// The margins are ordered low x, high y, high x, low y, as Limits reads them. Null means no
// margins.
void GameCamera::SetBoundary(const float margins[4]) {
  const float half = worldWidth_ * 0.5f;
  for (int i = 0; i < 4; ++i) boundary_[i] = margins ? Clamp(margins[i], 0.0f, half) : 0.0f;
}

void GameCamera::Activate() {
  enabled = 1;
  // The Update inside ApplyChanges overwrites changed_, so this separate mark makes sure that
  // ConsumeChanged reports the activation once.
  changedByActivation_ = 1;
  ApplyChanges();
}

void GameCamera::SetDefaultCameraLocations(Z_Vector out[9]) const {
  // The centres of a three by three division, row by row from the low corner: a world 600 wide
  // gives x at 100, 300 and 500.
  const float at[3] = {1.0f / 6.0f, 0.5f, 5.0f / 6.0f};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      out[3 * row + column] = Z_Vector{worldWidth_ * at[column], worldHeight_ * at[row], 0.0f, 1.0f};
}

// ---- frame ----

void GameCamera::Update(uint32_t tick) {
  if (!enabled) return;
  // The shake's step ran before this one; its change counts in this frame.
  changed_ = jitterChanged_;
  jitterChanged_ = 0;
  // Comes first so that this frame's movers start from the requested values.
  ApplyPendingChanges();
  UpdateScroll();
  UpdateRotation();
  UpdateZoom();
  // Runs after UpdateScroll, so a scroll key ends the follow before it can set another target this
  // frame.
  UpdateFollow();
  UpdateScrollTo();
  if (changed_) UpdateView();
  lastUpdateTick_ = tick;
}

// Brings the view up to date without waiting for the next frame. The view is built before Update
// because Update resets changed_ and might not rebuild it. That Update is a full step, so held
// keys move the camera too, and it does nothing while the camera is disabled.
void GameCamera::ApplyChanges() {
  changed_ = 1;
  UpdateProjection();
  SnapToBoundary();
  UpdateView();
  Update(lastUpdateTick_);
  // Told last, when the view is finished.
  if (services.viewChangedAtOnce) services.viewChangedAtOnce();
}

// Clears only the activation mark; changed_ stands until the next Update, so repeated calls in a
// frame agree on it.
bool GameCamera::ConsumeChanged() {
  if (changedByActivation_) {
    changedByActivation_ = 0;
    return true;
  }
  return changed_ != 0;
}

void GameCamera::ApplyGameViewport() {
  if (!gameViewportEnabled) {
    ApplyFullViewport();
    return;
  }
  // The script camera keeps the viewport it has.
  if (ScriptCamera::Instance().enabled) return;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  Z_Viewport viewport;
  viewport.x = viewport.y = 0;
  viewport.width = uint32_t(w > 0 ? w : 0);
  viewport.height = uint32_t(h > 0 ? float(h) * kGameViewportScale : 0.0f);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  Z_Rasterizer::SetViewport(viewport);
  view_.viewport = viewport;
  // Set before UpdateProjection, which reads it to shorten the height for the aspect ratio.
  gameViewportActive_ = 1;
  UpdateProjection();
  UpdateView();
  PushView();
}

void GameCamera::ApplyFullViewport() {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  Z_Viewport viewport;
  viewport.x = viewport.y = 0;
  viewport.width = uint32_t(w > 0 ? w : 0);
  viewport.height = uint32_t(h > 0 ? h : 0);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  Z_Rasterizer::SetViewport(viewport);
  view_.viewport = viewport;
  gameViewportActive_ = 0;
  UpdateProjection();
  // The projection is set even under the script camera, because the aspect ratio changed with the
  // viewport; the view matrix is then left alone.
  Z_Rasterizer::SetProjectionMatrix(view_.projection);
  if (ScriptCamera::Instance().enabled) return;
  UpdateView();
  PushView();
}

void GameCamera::PushView() const {
  Z_Rasterizer::SetProjectionMatrix(view_.projection);
  Z_Rasterizer::SetViewMatrix(view_.eye, view_.target, view_.up);
}

void GameCamera::ApplyPendingChanges() {
  // The target was already clamped by SetTarget. Tilt and yaw are taken as they were given.
  if (pendingTargetValid_) {
    targetX_ = pendingTargetX_;
    targetY_ = pendingTargetY_;
    pendingTargetValid_ = 0;
    changed_ = 1;
  }
  if (pendingTiltValid_) {
    tilt_ = pendingTilt_;
    pendingTiltValid_ = 0;
    changed_ = 1;
  }
  if (pendingYawValid_) {
    yaw_ = pendingYaw_;
    pendingYawValid_ = 0;
    changed_ = 1;
  }
}

void GameCamera::UpdateScroll() {
  if (!scrollingEnabled || scrollToActive_ || ScriptCamera::Instance().enabled) return;
  // Without this hook scrolling is allowed, unlike rotation, which needs its hook to agree.
  if (services.freeForEdgeScroll && !services.freeForEdgeScroll()) return;
  const GameCameraInput& in = input_;
  const bool keys = in.scrollForward || in.scrollBack || in.scrollLeft || in.scrollRight;
  const bool edges = in.edgeForward || in.edgeBack || in.edgeLeft || in.edgeRight;
  if (!keys && !edges && !in.middleDrag) return;
  if (followUnit_) {
    // Keys and dragging take the camera back; the edge alone leaves the follow.
    if (!keys && !in.middleDrag) {
      input_.edgeForward = input_.edgeBack = input_.edgeLeft = input_.edgeRight = 0;
      return;
    }
    followUnit_ = 0;
  }
  float dx = 0.0f, dy = 0.0f;
  if (in.middleDrag) {
    // The target moves against the pointer, faster the further the pointer is from the press
    // point, and keeps moving while the pointer rests there.
    dx = -float(pointerX_ - pressX_) / kDragPixelsPerUnit;
    dy = float(pointerY_ - pressY_) / kDragPixelsPerUnit;
  } else {
    if (in.scrollForward || in.edgeForward) dy = kScrollPerSecond;
    // Subtracts rather than assigns, so opposite keys cancel out.
    if (in.scrollBack || in.edgeBack) dy -= kScrollPerSecond;
    if (in.scrollLeft || in.edgeLeft) dx -= kScrollPerSecond;
    if (in.scrollRight || in.edgeRight) dx += kScrollPerSecond;
  }
  // At speed 0.5 and 60 frames a second the scale is 1/60, so a key moves the target 0.5 units a
  // frame. A frame rate of 0, not yet measured, would divide by zero.
  if (frameRate_ != 0.0f) {
    const float scale = (scrollSpeed_ + 0.5f) / frameRate_;
    dx *= scale;
    dy *= scale;
  }
  // Turns the screen step by the yaw so that forward follows the view: at yaw 0 it is +y, at yaw
  // 90 it is -x.
  const float a = yaw_ * kRadiansPerDegree;
  const float s = FastSin(a), c = FastCos(a);
  const float stepX = dx * c - dy * s;
  const float stepY = dx * s + dy * c;
  float z = 0.0f;
  if (in.middleDrag) {
    // The anchor taken at the press carries the drag, and the target is written from it, so a
    // target set by other means meanwhile is overridden.
    dragAnchor_.x += stepX;
    dragAnchor_.y += stepY;
    targetX_ = dragAnchor_.x;
    targetY_ = dragAnchor_.y;
  } else {
    targetX_ += stepX;
    targetY_ += stepY;
  }
  // A side stays touched only while the scroll keeps pushing against it.
  if (stepX > 0.0f) atMinX_ = 0;
  if (stepX < 0.0f) atMaxX_ = 0;
  if (stepY > 0.0f) atMinY_ = 0;
  if (stepY < 0.0f) atMaxY_ = 0;
  ClampTarget(targetX_, targetY_, z);
  // Unclamped, the anchor would run on past the edge, and the target would stick there until the
  // drag had come all the way back.
  if (in.middleDrag) ClampTarget(dragAnchor_.x, dragAnchor_.y, dragAnchor_.z);
  // Edge flags serve one scroll step and must be set anew; keys and the drag last until they are
  // changed.
  input_.edgeForward = input_.edgeBack = input_.edgeLeft = input_.edgeRight = 0;
  changed_ = 1;
}

void GameCamera::UpdateRotation() {
  // Sampled even when no key is down, so the average already fits the frame rate when a turn
  // begins.
  rotationStep_.AddSample(PerSecondToPerFrame(kRotationPerSecond));
  if (!scrollingEnabled || scrollToActive_) return;
  if (!input_.rotateA && !input_.rotateB) return;
  if (!services.rotationAllowed || !services.rotationAllowed()) return;
  float yaw = yaw_;
  if (input_.rotateA) yaw -= rotationStep_.average;
  if (input_.rotateB) yaw += rotationStep_.average;
  // The limit binds here and not in SetRotation: a requested yaw beyond it is pulled back at the
  // first turn by key.
  yaw = Clamp(yaw, -kYawLimit, kYawLimit);
  if (yaw != yaw_) {
    yaw_ = yaw;
    changed_ = 1;
  }
}

void GameCamera::UpdateZoom() {
  zoomStep_.AddSample(PerSecondToPerFrame(kZoomPerSecond));
  if (!scrollingEnabled || scrollToActive_ || ScriptCamera::Instance().enabled) return;
  if (services.freeForEdgeScroll && !services.freeForEdgeScroll()) return;
  const bool newPress = (input_.zoomIn && !input_.zoomInPrevious) || (input_.zoomOut && !input_.zoomOutPrevious);
  // A fresh press takes a smaller step than a held key, so a short tap zooms only a little.
  const float step = std::fmin(zoomStep_.average, newPress ? 0.1f : 0.3f);
  // Measured from the current alpha and not from the old target, so a held key keeps the target a
  // fixed lead ahead and the zoom soon settles after release. Zooming in wins when both keys are
  // down.
  if (input_.zoomIn) zoomAlphaTarget_ = Clamp(zoomAlpha_ + step, 0.0f, 1.0f);
  else if (input_.zoomOut) zoomAlphaTarget_ = Clamp(zoomAlpha_ - step, 0.0f, 1.0f);
  const float before = zoomAlpha_;
  // Closes a tenth of the gap each frame. With the step at its caps, a press from 0 sets the
  // target to 0.1 and alpha to 0.01; the next held frame gives 0.31 and 0.04.
  zoomAlpha_ += (zoomAlphaTarget_ - zoomAlpha_) * 0.1f;
  // Ends the easing, which would otherwise creep on in ever smaller steps and rebuild the view
  // each frame.
  if (!input_.zoomIn && !input_.zoomOut && std::fabs(zoomAlphaTarget_ - zoomAlpha_) < 0.00001f)
    zoomAlpha_ = zoomAlphaTarget_;
  input_.zoomInPrevious = input_.zoomIn;
  input_.zoomOutPrevious = input_.zoomOut;
  if (zoomAlpha_ == before) return;
  // Distance and tilt both follow from alpha, so a tilt set by other means is lost once the zoom
  // moves.
  distance = kDefaultDistance - (kDefaultDistance - kZoomedDistance) * zoomAlpha_;
  tilt_ = kDefaultTilt + (kZoomedTilt - kDefaultTilt) * zoomAlpha_;
  float z = 0.0f;
  ClampTarget(targetX_, targetY_, z);
  UpdateProjection();
  UpdateView();
  // Zooming in shrinks the view and so widens the limits. A target touching a side is carried out
  // to the new limit, while a free one stays where it is.
  SnapToBoundary();
  ClampTarget(targetX_, targetY_, z);
  pendingTargetX_ = targetX_;
  pendingTargetY_ = targetY_;
  changed_ = 1;
}

void GameCamera::FollowUnit(uint32_t unit) {
  Z_Vector at;
  // The position is fetched only to learn that the unit can be followed; otherwise the current
  // follow goes on.
  if (unit == 0 || !services.followPosition || !services.followPosition(unit, at)) return;
  followX_.Reset(kFollowWindow);
  followY_.Reset(kFollowWindow);
  followZ_.Reset(kFollowWindow);
  const float ground = GroundHeight(targetX_, targetY_);
  // Filling the averages with the present target makes the camera glide to the unit. With the
  // target at x 100 and a unit standing at 150, the five-sample mean goes to 110, then 120, and
  // arrives on the fifth frame.
  for (uint32_t i = 0; i < kFollowWindow; ++i) {
    followX_.AddSample(targetX_);
    followY_.AddSample(targetY_);
    followZ_.AddSample(ground);
  }
  // Replaces any target still pending, which would otherwise make the camera jump first.
  SetTarget(targetX_, targetY_);
  followUnit_ = unit;
}

void GameCamera::UpdateFollow() {
  if (!scrollingEnabled || scrollToActive_ || followUnit_ == 0) return;
  Z_Vector at;
  // The unit is looked up by its handle each frame: one gone ends the follow.
  if (!services.followPosition || !services.followPosition(followUnit_, at)) {
    followUnit_ = 0;
    return;
  }
  followX_.AddSample(at.x);
  followY_.AddSample(at.y);
  followZ_.AddSample(at.z);
  SetTarget(followX_.average, followY_.average);
  changed_ = 1;
}

void GameCamera::UpdateScrollTo() {
  // Cleared one frame after the mover stops, because its last share was still pending then; player
  // scrolling stays off until that share has been applied.
  if (!scrollToMover_.running && scrollToQueue_.empty()) scrollToActive_ = 0;
  if (followUnit_) return;
  if (!scrollToMover_.running) {
    if (scrollToQueue_.empty()) return;
    scrollToActive_ = 1;
    // Copied because the front record is gone after the pop.
    const ScrollToRecord next = scrollToQueue_.front();
    scrollToQueue_.pop_front();
    // The offset is taken from where the target is now, not from where it was at the request, so
    // queued moves follow on from one another. The first share comes in the next frame.
    scrollToMover_.Start(Z_Vector{next.x - targetX_, next.y - targetY_, 0.0f, 0.0f}, Milliseconds(next.seconds),
                         gameTime_);
    return;
  }
  const Z_Vector share = scrollToMover_.Advance(gameTime_);
  SetTarget(targetX_ + share.x, targetY_ + share.y);
}

void GameCamera::UpdateView() {
  if (!hasTerrain_) return;
  float r = distance, tilt = tilt_, yaw = yaw_, x = targetX_, y = targetY_;
  // The shake alters local copies only, so the steady camera needs no restoring when it ends.
  if (jitterMode_ != kNoJitter && !stillShakes) {
    r = Clamp(distance + jitterDistance_, kJitterMinDistance, kJitterMaxDistance);
    tilt = Clamp(tilt_ + jitterTilt_, kJitterMinTilt, kJitterMaxTilt);
    yaw = yaw_ + jitterYaw_;
    x = Clamp(targetX_ + jitterX_, 0.0f, worldWidth_);
    y = Clamp(targetY_ + jitterY_, 0.0f, worldHeight_);
  }
  // The height is the steady target's, so a shake never bobs the ground.
  const Z_Vector look{x, y, GetCameraHeight(targetX_, targetY_), 1.0f};
  const Z_Vector offset = EyeOffset(r, tilt, yaw);
  const float halfAngle = kFieldOfView * 0.5f;
  // The ground width across the target is twice the distance times the tangent of the half angle:
  // at a half angle of 30 degrees, a distance of 100 sees about 115.5 units.
  viewWidth_ = FastSin(halfAngle) / FastCos(halfAngle) * distance * 2.0f;
  view_.SetView(Z_Vector{look.x + offset.x, look.y + offset.y, look.z + offset.z, 1.0f}, look,
                Z_Vector{0.0f, 0.0f, 1.0f, 1.0f});
}

void GameCamera::UpdateProjection() {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  // A minimised window has no height: the last projection stays.
  if (w <= 0 || h <= 0) return;
  if (gameViewportActive_) h = int(float(h) * kGameViewportScale);
  view_.projection.fieldOfView = kFieldOfView;
  view_.projection.aspect = float(w) / float(h);
  view_.projection.nearPlane = nearPlane;
  view_.projection.farPlane = farPlane;
}

bool GameCamera::Limits(float& minX, float& maxX, float& minY, float& maxY) const {
  // The lines of sight through the middle of the screen's left and right
  // edges meet the ground through the target at half the view's width to
  // either side (the field of view is the horizontal one); a view level with
  // the horizon never meets it.
  if (!(FastCos(tilt_ * kRadiansPerDegree) > 0.0001f)) return false;
  const float halfAngle = kFieldOfView * 0.5f;
  const float half = distance * FastSin(halfAngle) / FastCos(halfAngle);
  // With a world 1000 wide, margins of 10 and half a view of 50, x may run from 60 to 940. A view
  // wider than the room gives a minimum above the maximum, which the callers must handle.
  minX = boundary_[0] + half;
  maxX = worldWidth_ - boundary_[2] - half;
  minY = boundary_[3] + half;
  maxY = worldHeight_ - boundary_[1] - half;
  return true;
}

// Holds the point to the world first and then to the boundary margins. The contact flags it sets
// belong to the camera, even when the point is a pending target or the drag anchor. At a level
// view, where Limits has no answer, the world's edge is the only bound.
void GameCamera::ClampTarget(float& x, float& y, float& z) {
  x = Clamp(x, 0.0f, worldWidth_ > kEdgeGap ? worldWidth_ - kEdgeGap : 0.0f);
  y = Clamp(y, 0.0f, worldHeight_ > kEdgeGap ? worldHeight_ - kEdgeGap : 0.0f);
  z = GroundHeight(x, y);
  float minX, maxX, minY, maxY;
  if (!Limits(minX, maxX, minY, maxY)) return;
  y = ClampAxis(y, minY, maxY, atMinY_, atMaxY_);
  x = ClampAxis(x, minX, maxX, atMinX_, atMaxX_);
}

void GameCamera::SnapToBoundary() {
  // A target touching no side has nothing to stay on.
  if (!atMinX_ && !atMaxX_ && !atMinY_ && !atMaxY_) return;
  float x = Clamp(targetX_, 0.0f, worldWidth_ > kEdgeGap ? worldWidth_ - kEdgeGap : 0.0f);
  float y = Clamp(targetY_, 0.0f, worldHeight_ > kEdgeGap ? worldHeight_ - kEdgeGap : 0.0f);
  float minX, maxX, minY, maxY;
  if (Limits(minX, maxX, minY, maxY)) {
    if (minX > maxX) {
      if (atMinX_ || atMaxX_) x = (minX + maxX) * 0.5f;
    } else if (atMinX_) {
      // When a zoom moves minX from 60 to 40, a target resting at 60 goes to 40 and the view's
      // edge stays on the boundary.
      x = minX;
    } else if (atMaxX_) {
      x = maxX;
    }
    if (minY > maxY) {
      if (atMinY_ || atMaxY_) y = (minY + maxY) * 0.5f;
    } else if (atMinY_) {
      y = minY;
    } else if (atMaxY_) {
      y = maxY;
    }
  }
  // Marks a change only when the target really moved, which spares a rebuild.
  if (x != targetX_ || y != targetY_) {
    targetX_ = x;
    targetY_ = y;
    changed_ = 1;
  }
}

float GameCamera::GroundHeight(float x, float y) const {
  return services.groundHeight ? services.groundHeight(x, y) : GetCameraHeight(x, y);
}

// ---- requests ----

void GameCamera::SetTarget(float x, float y) {
  // Refused rather than clamped, since Clamp would turn NaN into 0 and throw the camera to the
  // world's low edge.
  if (!Finite(x) || !Finite(y)) return;
  pendingTargetX_ = x;
  pendingTargetY_ = y;
  // Old contacts belong to the old place; the clamp below marks those of the new one.
  atMinX_ = atMaxX_ = atMaxY_ = atMinY_ = 0;
  pendingTargetValid_ = 1;
  float z = 0.0f;
  ClampTarget(pendingTargetX_, pendingTargetY_, z);
}

void GameCamera::ScrollToLocation(float x, float y, float seconds) {
  if (!Finite(x) || !Finite(y)) return;
  // A time that is not positive and finite means an immediate move rather than a queued one.
  if (!(seconds > 0.0f) || !Finite(seconds)) seconds = 0.0f;
  if (seconds == 0.0f) {
    SetTarget(x, y);
    return;
  }
  scrollToQueue_.push_back(ScrollToRecord{x, y, seconds});
}

void GameCamera::StopScrollTo() {
  scrollToActive_ = 0;
  scrollToMover_.Clear();
  scrollToQueue_.clear();
}

void GameCamera::SetZoomAlphaTarget(float a) { zoomAlphaTarget_ = Clamp(a, 0.0f, 1.0f); }
// Sets the alpha alone; distance and tilt change when UpdateZoom next moves it.
void GameCamera::SetZoomAlphaCurrent(float a) { zoomAlpha_ = Clamp(a, 0.0f, 1.0f); }

void GameCamera::SetZoomTiltAlpha(float a) {
  if (!Finite(a)) return;
  zoomAlpha_ = zoomAlphaTarget_ = Clamp(a, 0.0f, 1.0f);
  distance = kDefaultDistance - (kDefaultDistance - kZoomedDistance) * zoomAlpha_;
  tilt_ = kDefaultTilt + (kZoomedTilt - kDefaultTilt) * zoomAlpha_;
  // A pending tilt would undo the alpha's in the next update.
  pendingTiltValid_ = 0;
  // The visible ground's width changed with the distance: the target is
  // limited to the boundary again.
  SetTarget(targetX_, targetY_);
  ApplyChanges();
}

// The yaw goes in as pending, and the Update within ApplyChanges takes it over; while the camera
// is disabled it waits.
void GameCamera::SetRotation(float degrees) {
  if (!Finite(degrees)) return;
  SetPendingYaw(degrees);
  ApplyChanges();
}

void GameCamera::ZoomInStep() {
  // Adds to the target and not to the current alpha, so quick steps add up: two from 0 aim at 0.2
  // even before the zoom has moved.
  if (enabled) zoomAlphaTarget_ = Clamp(zoomAlphaTarget_ + 0.1f, 0.0f, 1.0f);
}

void GameCamera::ZoomOutStep() {
  if (enabled) zoomAlphaTarget_ = Clamp(zoomAlphaTarget_ - 0.1f, 0.0f, 1.0f);
}

void GameCamera::SetPendingTilt(float tilt) {
  if (!Finite(tilt)) return;
  pendingTilt_ = tilt;
  pendingTiltValid_ = 1;
}

void GameCamera::SetPendingYaw(float yaw) {
  if (!Finite(yaw)) return;
  pendingYaw_ = yaw;
  pendingYawValid_ = 1;
}

void GameCamera::ResetView() {
  // Returns to the default angles, distance and zoom over the same target, ending any shake and
  // scroll-to.
  tilt_ = kDefaultTilt;
  yaw_ = 0.0f;
  nearPlane = kDefaultNear;
  ClearJitter();
  pendingTargetX_ = targetX_;
  pendingTargetY_ = targetY_;
  pendingTilt_ = kDefaultTilt;
  pendingYaw_ = 0.0f;
  distance = kDefaultDistance;
  farPlane = kDefaultFar;
  // Marking all three as pending overwrites older requests that the next Update would still have
  // applied.
  pendingTargetValid_ = pendingTiltValid_ = pendingYawValid_ = 1;
  scrollingEnabled = 1;
  zoomAlpha_ = zoomAlphaTarget_ = 0.0f;
  StopScrollTo();
  UpdateProjection();
  UpdateView();
  // The distance may have changed the limits, so the target can move here and is copied into the
  // pending one again below.
  SnapToBoundary();
  pendingTargetX_ = targetX_;
  pendingTargetY_ = targetY_;
  float z = 0.0f;
  ClampTarget(pendingTargetX_, pendingTargetY_, z);
}

void GameCamera::StartJitter(float seconds, int32_t mode, float intensity, uint32_t gameTime) {
  // A shake started while another runs replaces it; a disabled camera takes none.
  if (!enabled) return;
  jitterStart_ = gameTime;
  jitterDuration_ = Finite(seconds) ? Milliseconds(seconds) : 0;  // no time, no shake
  jitterMode_ = mode;
  jitterIntensity_ = Clamp(intensity, 0.0f, kMaxJitterIntensity);
}

void GameCamera::UpdateJitter(uint32_t now, bool paused) {
  // Set before every early return because UpdateScrollTo times its moves by this clock, even when
  // nothing shakes.
  gameTime_ = now;
  if (paused || !enabled || ScriptCamera::Instance().enabled) return;
  if (jitterMode_ == kNoJitter || jitterDuration_ == 0) return;
  // Added in 64 bits so that a late start plus a long duration cannot wrap and end the shake at
  // once.
  if (uint64_t(jitterStart_) + jitterDuration_ < now) {
    ClearJitter();
    // Asks for one more rebuild, which puts the view back on the steady values.
    jitterChanged_ = 1;
    return;
  }
  if (now < jitterStart_) return;
  float amplitude = 0.0f;
  if (!ShakeAmplitude(jitterMode_, jitterIntensity_, float(now - jitterStart_) / float(jitterDuration_), amplitude))
    return;
  if (!(amplitude > 0.0f)) return;
  // Five separate draws share one amplitude, read as units for distance and place and as degrees
  // for tilt and yaw.
  jitterDistance_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterTilt_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterYaw_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterX_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterY_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterChanged_ = 1;
}

// The modes hold steady, rise, fall, or rise and fall with the peak at half time. Intensity 4 at t
// = 0.25 gives 4, 1, 3 and 2 for modes 0 to 3. An unknown mode answers false and leaves the
// amplitude unset.
bool GameCamera::ShakeAmplitude(int32_t mode, float intensity, float t, float& amplitude) {
  switch (mode) {
    case 0: amplitude = intensity; return true;
    case 1: amplitude = intensity * t; return true;
    case 2: amplitude = intensity * (1.0f - t); return true;
    case 3: amplitude = t < 0.5f ? intensity * 2.0f * t : intensity * (2.0f - 2.0f * t); return true;
    default: return false;
  }
}

float GameCamera::JitterAmplitude() const {
  float largest = 0.0f;
  for (float v : {jitterDistance_, jitterTilt_, jitterYaw_, jitterX_, jitterY_})
    largest = std::fmax(largest, std::fabs(v));
  return largest;
}

// Does not ask for a rebuild, so the caller must mark the change or update the view itself.
void GameCamera::ClearJitter() {
  jitterStart_ = jitterDuration_ = 0;
  jitterMode_ = kNoJitter;
  jitterIntensity_ = jitterDistance_ = jitterTilt_ = jitterYaw_ = jitterX_ = jitterY_ = 0.0f;
}

// ---- input flags ----

void GameCamera::SetScrollKeys(bool forward, bool back, bool left, bool right) {
  input_.scrollForward = forward;
  input_.scrollBack = back;
  input_.scrollLeft = left;
  input_.scrollRight = right;
}

void GameCamera::SetEdgeFlags(bool forward, bool back, bool left, bool right) {
  input_.edgeForward = forward;
  input_.edgeBack = back;
  input_.edgeLeft = left;
  input_.edgeRight = right;
}

void GameCamera::SetRotateKeys(bool a, bool b) {
  input_.rotateA = a;
  input_.rotateB = b;
}

void GameCamera::SetZoomKeys(bool in, bool out) {
  // Releasing either key forgets both earlier presses, so the next zoom frame treats a key that is
  // down as a fresh press with the small step.
  if ((input_.zoomIn && !in) || (input_.zoomOut && !out)) input_.zoomInPrevious = input_.zoomOutPrevious = 0;
  input_.zoomIn = in;
  input_.zoomOut = out;
}

void GameCamera::SetMiddleDrag(bool down, int32_t x, int32_t y) {
  input_.middleDrag = down;
  if (!down) return;
  // Press and pointer start equal, so the drag begins at rest. Calling this again with the button
  // down starts a new drag from that point.
  pressX_ = pointerX_ = x;
  pressY_ = pointerY_ = y;
  dragAnchor_ = Z_Vector{targetX_, targetY_, GroundHeight(targetX_, targetY_), 1.0f};
}

void GameCamera::ClearInputState() { input_ = GameCameraInput{}; }

// ---- queries ----

void GameCamera::GetEyeAndTarget(Z_Vector& eye, Z_Vector& target) const {
  // Built from the steady values, so a running shake does not show in the answer.
  target = Z_Vector{targetX_, targetY_, GetCameraHeight(targetX_, targetY_), 1.0f};
  const Z_Vector offset = EyeOffset(distance, tilt_, yaw_);
  eye = Z_Vector{target.x + offset.x, target.y + offset.y, target.z + offset.z, 1.0f};
}

void GameCamera::GetEyePosition(Z_Vector& eye) const {
  Z_Vector target;
  GetEyeAndTarget(eye, target);
}

void GameCamera::GetListenerAxes(Z_Vector& forward, Z_Vector& up) const {
  const float a = yaw_ * kRadiansPerDegree;
  // Level whatever the tilt: yaw 0 faces +y and yaw 90 faces -x.
  forward = Z_Vector{-FastSin(a), FastCos(a), 0.0f, 1.0f};
  up = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
}

void GameCamera::GetViewportSize(int& width, int& height) const {
  Z_Rasterizer::GetScreenSize(width, height);
  if (gameViewportActive_) height = int(float(height) * kGameViewportScale);
}

float GameCamera::GetCameraHeight(float x, float y) const {
  const float c = heightGridCell_;
  if (heightGrid_.empty() || !(c > 0.0f) || !(worldWidth_ > 0.0f) || !(worldHeight_ > 0.0f)) return 0.0f;
  x = Clamp(x, 0.0f, worldWidth_ > kHeightEdgeGap ? worldWidth_ - kHeightEdgeGap : 0.0f);
  y = Clamp(y, 0.0f, worldHeight_ > kHeightEdgeGap ? worldHeight_ - kHeightEdgeGap : 0.0f);
  const int32_t i = int32_t(x / c), j = int32_t(y / c);
  // Rounding in the division can put the rest slightly outside the cell.
  const float fx = Clamp(x - float(i) * c, 0.0f, c);
  const float fy = Clamp(y - float(j) * c, 0.0f, c);
  const float t = fy / c;
  // A grid smaller than the world repeats its last samples.
  const int32_t lastI = heightGridWidth_ - 1, lastJ = heightGridHeight_ - 1;
  // In a grid 10 samples wide, columns 9 and beyond all read sample 9, which gives flat ground
  // there.
  const int32_t i0 = i < lastI ? i : lastI, i1 = i + 1 < lastI ? i + 1 : lastI;
  const int32_t j0 = j < lastJ ? j : lastJ, j1 = j + 1 < lastJ ? j + 1 : lastJ;
  const auto at = [this](int32_t ci, int32_t cj) { return heightGrid_[size_t(cj) * size_t(heightGridWidth_) + size_t(ci)]; };
  const float h00 = at(i0, j0), h10 = at(i1, j0), h01 = at(i0, j1), h11 = at(i1, j1);
  // Each cell is two triangles split by the diagonal from (i+1, j) to (i, j+1).
  const float b = h10 + (h01 - h10) * t;
  if (fx + fy <= c) {
    // Blends from the left edge to the diagonal. With c = 4 and corners h00 = 0, h10 = 4, h01 = 8,
    // the point fx = 1, fy = 2 has a = 4, b = 6 and across = 2, giving 5.
    const float a = h00 + (h01 - h00) * t;
    const float across = c * (1.0f - t);
    // At t = 1 the triangle narrows to a point and has no width to divide by.
    return across > 0.0f ? a + (b - a) * fx / across : a;
  }
  // Blends from the diagonal to the right edge. With the same corners and h11 = 20, the point fx =
  // 3, fy = 2 has b = 6, right = 12 and across = 2, giving 9.
  const float right = h10 + (h11 - h10) * t;
  const float across = c * t;
  return across > 0.0f ? b + (right - b) * (fx - (c - c * t)) / across : b;
}
