#pragma once
#include <cstdint>
#include <vector>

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

  uint8_t enabled = 1;
  // How far the eye stands from the target (until the camera zooms itself);
  // takes effect at the next SetTarget.
  float distance = kDistance;

 private:
  void Recompute();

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
  Z_CameraSetup view_;
};
