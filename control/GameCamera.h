#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Random.h"
#include "foundation/Z_Vector.h"
#include "render/Z_CameraSetup.h"

// The player's view of the battle. Until the camera's own input, movement,
// rotation and zoom arrive it is a fixed view: it looks at a target point on
// the ground from a fixed pitch and distance, heading along +y. The target
// stays inside the map and inside the map's camera boundary.
class GameCamera {
 public:
  static constexpr float kDistance = 70.0f;
  static constexpr int32_t kPitchTenths = 550;  // 55 degrees above the ground
  static constexpr float kEdgeGap = 0.01f;

  static GameCamera& Instance();

  // Level start: copies the map's camera grid (columns × rows heights, row
  // after row, spread evenly over the map), keeps the extent and the camera
  // boundary margins (low x, high y, high x, low y) and looks at the middle of
  // the map. False, with no grid kept, when the count of values is not
  // columns × rows; the camera still looks at the middle.
  bool Setup(const float* grid, uint64_t count, uint32_t columns, uint32_t rows, float width, float height,
             const float margins[4]);
  // The look-at point, clamped into the boundary and into [0, extent - 0.01].
  void SetTarget(float x, float y);
  // The frame's step while the camera is enabled: recomputes the view when
  // something changed it (and sets it on the rasterizer), remembers the time.
  // True when it changed.
  bool Update(uint32_t time);
  // Makes the camera's view, projection and viewport the rasterizer's.
  void SetView() const;
  // Level end: the grid is dropped and the camera goes back to its defaults.
  void LevelEnd();

  // Shakes (game-clock times): mode 0 full, 1 fading in, 2 fading out, 3 in
  // and out; intensity clamped to 0..10, seconds to whole milliseconds. Only
  // while the camera is enabled; a new shake replaces a running one.
  static constexpr int32_t kNoJitter = -1;
  static constexpr float kMaxJitterIntensity = 10.0f;
  void StartJitter(float seconds, int32_t mode, float intensity, uint32_t gameTime);
  // The frame's shake step, before Update: ends a shake whose time is over,
  // else draws new offsets (distance, tilt, yaw, x, y) within the amplitude
  // from the camera's own generator. Nothing while paused or disabled.
  void UpdateJitter(uint32_t gameTime, bool paused);
  int32_t JitterMode() const { return jitterMode_; }
  uint32_t JitterDuration() const { return jitterDuration_; }
  float JitterIntensity() const { return jitterIntensity_; }
  // The largest size of the current offsets (0 without a shake).
  float JitterAmplitude() const;

  // Eye and target without the shake (the listener, picking and culling
  // follow the steady view).
  void GetEyeAndTarget(Z_Vector& eye, Z_Vector& target) const;
  void GetEyePosition(Z_Vector& eye) const;
  // Forward: (0, 1, 0) turned about the vertical by the heading; up: the vertical.
  void GetHeadingVectors(Z_Vector& forward, Z_Vector& up) const;
  void GetScreenSize(int& width, int& height) const;
  // The camera grid's height under a point (0 without a grid).
  float GridHeight(float x, float y) const;

  float TargetX() const { return targetX_; }
  float TargetY() const { return targetY_; }
  bool IsChanged() const { return changed_; }
  uint32_t LastUpdate() const { return lastUpdate_; }

  // The unit the camera follows (its handle, 0 for none). Moving with it
  // comes with the camera's own control; a unit that dies lets go of it.
  void FollowUnit(uint32_t unit) { followedUnit_ = unit; }
  uint32_t FollowedUnit() const { return followedUnit_; }
  // Lets go when the camera follows this unit; another unit's death leaves it.
  void ReleaseUnit(uint32_t unit) {
    if (unit != 0 && followedUnit_ == unit) followedUnit_ = 0;
  }

  uint8_t enabled = 1;
  // How far the eye stands from the target (until the camera zooms itself);
  // takes effect at the next SetTarget.
  float distance = kDistance;

 private:
  void Recompute();
  void ClearJitter();

  std::vector<float> grid_;
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
  float width_ = 0.0f;
  float height_ = 0.0f;
  float margins_[4] = {};
  float targetX_ = 0.0f;
  float targetY_ = 0.0f;
  float heading_ = 0.0f;  // radians about the vertical
  bool changed_ = false;
  uint32_t lastUpdate_ = 0;
  uint32_t followedUnit_ = 0;
  Z_CameraSetup view_;
  Z_Vector steadyEye_{};
  Z_Vector steadyTarget_{};
  uint32_t jitterStart_ = 0;
  uint32_t jitterDuration_ = 0;
  int32_t jitterMode_ = kNoJitter;
  float jitterIntensity_ = 0.0f;
  float jitterDistance_ = 0.0f;
  float jitterTilt_ = 0.0f;  // degrees
  float jitterYaw_ = 0.0f;   // degrees
  float jitterX_ = 0.0f;
  float jitterY_ = 0.0f;
  // The local view's own draws: a shake never touches a synchronised generator.
  Z_Random jitterRandom_;
};
