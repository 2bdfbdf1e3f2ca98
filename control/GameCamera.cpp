#include "control/GameCamera.h"

#include "foundation/SineTable.h"
#include "render/Z_Rasterizer.h"

namespace {

constexpr float kJitterMinDistance = 5.0f;
constexpr float kJitterMaxDistance = 200.0f;
constexpr float kJitterMinTilt = 0.01f;
constexpr float kTenthsPerRadian = 1800.0f / 3.14159265358979f;

// Into [low, high]; NaN goes to low.
float Clamp(float v, float low, float high) {
  if (!(v > low)) return low;
  return v > high ? high : v;
}

}  // namespace

GameCamera& GameCamera::Instance() {
  static GameCamera camera;
  return camera;
}

bool GameCamera::Setup(const float* grid, uint64_t count, uint32_t columns, uint32_t rows, float width,
                       float height, const float margins[4]) {
  grid_.clear();
  columns_ = rows_ = 0;
  width_ = width > 0.0f && width < 1e30f ? width : 0.0f;
  height_ = height > 0.0f && height < 1e30f ? height : 0.0f;
  for (int i = 0; i < 4; ++i) margins_[i] = margins ? margins[i] : 0.0f;
  const bool ok = count == uint64_t(columns) * rows && (grid || count == 0);
  if (ok && count > 0) {
    grid_.assign(grid, grid + count);
    columns_ = columns;
    rows_ = rows;
  }
  heading_ = 0.0f;
  view_.Reset();
  steadyEye_ = view_.eye;
  steadyTarget_ = view_.target;
  ClearJitter();
  SetTarget(width_ * 0.5f, height_ * 0.5f);
  return ok;
}

void GameCamera::SetTarget(float x, float y) {
  // The boundary first, then the map itself, which wins when they disagree.
  x = Clamp(x, margins_[0], width_ - margins_[2]);
  y = Clamp(y, margins_[3], height_ - margins_[1]);
  targetX_ = Clamp(x, 0.0f, width_ > kEdgeGap ? width_ - kEdgeGap : 0.0f);
  targetY_ = Clamp(y, 0.0f, height_ > kEdgeGap ? height_ - kEdgeGap : 0.0f);
  changed_ = true;
}

bool GameCamera::Update(uint32_t time) {
  if (!enabled) return false;
  const bool changed = changed_;
  if (changed) Recompute();
  lastUpdate_ = time;
  return changed;
}

void GameCamera::Recompute() {
  changed_ = false;
  Z_Vector forward, up;
  GetHeadingVectors(forward, up);
  const float back = CosTenths(kPitchTenths) * distance;
  const float rise = SinTenths(kPitchTenths) * distance;
  const Z_Vector target{targetX_, targetY_, GridHeight(targetX_, targetY_), 1.0f};
  const Z_Vector eye{target.x - forward.x * back, target.y - forward.y * back, target.z + rise, 1.0f};
  steadyEye_ = eye;
  steadyTarget_ = target;
  if (jitterMode_ == kNoJitter) {
    view_.SetView(eye, target, up);
    view_.Apply();
    return;
  }
  // Shaken: the offsets move the distance, the tilt from the vertical, the
  // heading and the look-at point, each within its limits; the look-at keeps
  // the height of the steady target.
  const float r = Clamp(distance + jitterDistance_, kJitterMinDistance, kJitterMaxDistance);
  const float tilt = Clamp(90.0f - float(kPitchTenths) * 0.1f + jitterTilt_, kJitterMinTilt, 90.0f);
  const int32_t pitchTenths = int32_t((90.0f - tilt) * 10.0f);
  const int32_t yawTenths = int32_t(heading_ * kTenthsPerRadian) + int32_t(jitterYaw_ * 10.0f);
  const float fx = -SinTenths(yawTenths), fy = CosTenths(yawTenths);
  const float shakenBack = CosTenths(pitchTenths) * r;
  const Z_Vector look{Clamp(targetX_ + jitterX_, 0.0f, width_), Clamp(targetY_ + jitterY_, 0.0f, height_), target.z,
                      1.0f};
  const Z_Vector shakenEye{look.x - fx * shakenBack, look.y - fy * shakenBack, look.z + SinTenths(pitchTenths) * r,
                           1.0f};
  view_.SetView(shakenEye, look, up);
  view_.Apply();
}

void GameCamera::StartJitter(float seconds, int32_t mode, float intensity, uint32_t gameTime) {
  if (!enabled) return;
  const float ms = seconds * 1000.0f;  // NaN and negative times give no shake
  jitterStart_ = gameTime;
  jitterDuration_ = ms > 0.0f ? (ms < 4294967040.0f ? uint32_t(ms) : UINT32_MAX) : 0u;
  jitterMode_ = mode;
  jitterIntensity_ = Clamp(intensity, 0.0f, kMaxJitterIntensity);
}

void GameCamera::UpdateJitter(uint32_t now, bool paused) {
  if (paused || !enabled || jitterMode_ == kNoJitter || jitterDuration_ == 0) return;
  if (uint64_t(jitterStart_) + jitterDuration_ < now) {
    ClearJitter();
    changed_ = true;
    return;
  }
  if (now < jitterStart_) return;
  const float t = float(now - jitterStart_) / float(jitterDuration_);
  float amplitude = 0.0f;
  switch (jitterMode_) {
    case 0: amplitude = jitterIntensity_; break;
    case 1: amplitude = jitterIntensity_ * t; break;
    case 2: amplitude = jitterIntensity_ * (1.0f - t); break;
    case 3: amplitude = t < 0.5f ? jitterIntensity_ * 2.0f * t : jitterIntensity_ * (2.0f - 2.0f * t); break;
    default: return;
  }
  if (!(amplitude > 0.0f)) return;
  jitterDistance_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterTilt_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterYaw_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterX_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  jitterY_ = jitterRandom_.RangeFloat(-amplitude, amplitude);
  changed_ = true;
}

float GameCamera::JitterAmplitude() const {
  float largest = 0.0f;
  for (float v : {jitterDistance_, jitterTilt_, jitterYaw_, jitterX_, jitterY_})
    largest = v < 0.0f ? (-v > largest ? -v : largest) : (v > largest ? v : largest);
  return largest;
}

void GameCamera::ClearJitter() {
  jitterStart_ = jitterDuration_ = 0;
  jitterMode_ = kNoJitter;
  jitterIntensity_ = jitterDistance_ = jitterTilt_ = jitterYaw_ = jitterX_ = jitterY_ = 0.0f;
}

void GameCamera::SetView() const { view_.Apply(); }

void GameCamera::LevelEnd() {
  grid_.clear();
  grid_.shrink_to_fit();
  columns_ = rows_ = 0;
  width_ = height_ = 0.0f;
  for (float& m : margins_) m = 0.0f;
  targetX_ = targetY_ = heading_ = 0.0f;
  changed_ = false;
  followedUnit_ = 0;
  enabled = 1;
  distance = kDistance;
  view_.Reset();
  steadyEye_ = view_.eye;
  steadyTarget_ = view_.target;
  ClearJitter();
}

void GameCamera::GetEyeAndTarget(Z_Vector& eye, Z_Vector& target) const {
  eye = steadyEye_;
  target = steadyTarget_;
}

void GameCamera::GetEyePosition(Z_Vector& eye) const { eye = steadyEye_; }

void GameCamera::GetHeadingVectors(Z_Vector& forward, Z_Vector& up) const {
  forward = Z_Vector{-SinNearest(heading_), CosNearest(heading_), 0.0f, 1.0f};
  up = Z_Vector{0.0f, 0.0f, 1.0f, 1.0f};
}

void GameCamera::GetScreenSize(int& width, int& height) const { Z_Rasterizer::GetScreenSize(width, height); }

float GameCamera::GridHeight(float x, float y) const {
  if (columns_ < 2 || rows_ < 2 || !(width_ > 0.0f) || !(height_ > 0.0f)) return columns_ && rows_ ? grid_[0] : 0.0f;
  const float gx = Clamp(x, 0.0f, width_) / width_ * float(columns_ - 1);
  const float gy = Clamp(y, 0.0f, height_) / height_ * float(rows_ - 1);
  uint32_t cx = uint32_t(gx), cy = uint32_t(gy);
  if (cx >= columns_ - 1) cx = columns_ - 2;
  if (cy >= rows_ - 1) cy = rows_ - 2;
  const float fx = gx - float(cx), fy = gy - float(cy);
  const float* row0 = &grid_[uint64_t(cy) * columns_];
  const float* row1 = row0 + columns_;
  const float low = row0[cx] + (row0[cx + 1] - row0[cx]) * fx;
  const float high = row1[cx] + (row1[cx + 1] - row1[cx]) * fx;
  return low + (high - low) * fy;
}
