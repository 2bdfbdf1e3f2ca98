#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/Z_Random.h"
#include "foundation/Z_RunningAverage.h"
#include "foundation/Z_Vector.h"
#include "render/Z_CameraSetup.h"

class Z_ByteReader;
class Z_ByteWriter;

// The player's battlefield camera: it looks at a point on the ground from a
// distance, a tilt from the vertical and a yaw (degrees; yaw 0 puts the eye on
// the -y side of the target), and turns the input flags into scrolling,
// rotation and zoom at per-second speeds. It keeps the visible ground inside
// the active camera boundary, follows a unit by its handle, glides on queued
// scroll-tos in game time and shakes on request. It is view code: nothing the
// simulation reads comes from it, and its shake draws from its own generator.
//
// Times are game-clock milliseconds unless noted. The shell hands the camera
// the measured frame rate, the "ScrollSpeed" option and the game time.

// One queued timed scroll-to.
struct ScrollToRecord {
  float x = 0.0f;
  float y = 0.0f;
  float seconds = 0.0f;
};

// The input flags, set by the key actions, the game mouse and the wheel.
struct GameCameraInput {
  uint8_t scrollForward = 0, scrollBack = 0, scrollLeft = 0, scrollRight = 0;
  uint8_t edgeForward = 0, edgeBack = 0, edgeLeft = 0, edgeRight = 0;
  uint8_t rotateA = 0, rotateB = 0;
  uint8_t middleDrag = 0;
  uint8_t zoomIn = 0, zoomOut = 0;
  uint8_t zoomInPrevious = 0, zoomOutPrevious = 0;
};

// What the camera is given of the level at its start.
struct GameCameraLevel {
  // The level's half-resolution height samples, row after row.
  const float* heightGrid = nullptr;
  uint64_t heightGridCount = 0;
  int32_t heightGridWidth = 0;   // samples in x: terrain grid count / 2 + 1
  int32_t heightGridHeight = 0;  // samples in y
  float terrainCellSize = 0.0f;  // a grid cell is twice this
  float worldWidth = 0.0f;
  float worldHeight = 0.0f;
  bool hasTerrain = false;
  // The active camera boundary: left, top, right, bottom inset distances.
  float boundary[4] = {};
};

// What the camera asks of the game, installed by the shell. Each may be null.
struct GameCameraServices {
  // The drawn position of a unit the camera may follow (alive, active, in the
  // world, seen by the local player); false when it may not.
  bool (*followPosition)(uint32_t unit, Z_Vector& position) = nullptr;
  // The ground's height at a point (the camera grid's without it).
  float (*groundHeight)(float x, float y) = nullptr;
  // After an immediate view change: the terrain's visible set and the water.
  void (*viewChangedAtOnce)() = nullptr;
  // The current profile's camera-rotation option (off without it).
  bool (*rotationAllowed)() = nullptr;
  // The game mouse leaves the view to scrolling and zooming (true without it).
  bool (*freeForEdgeScroll)() = nullptr;
};

class GameCamera {
 public:
  static constexpr float kDefaultDistance = 34.5f;
  static constexpr float kZoomedDistance = 17.25f;  // at zoom alpha 1
  static constexpr float kDefaultTilt = 40.0f;
  static constexpr float kZoomedTilt = 64.0f;
  static constexpr float kDefaultViewWidth = 29.0f;
  static constexpr float kFieldOfView = 1.0471976f;  // radians: 60 degrees across
  static constexpr float kDefaultFar = 200.0f;
  static constexpr float kDefaultNear = 1.0f;
  // The nearest far plane a script may set: nearer, it would cut the ground
  // the default view looks at (its far corners lie about 65 from the eye).
  static constexpr float kMinFarDistance = 100.0f;
  static constexpr float kYawLimit = 60.0f;
  static constexpr float kEdgeGap = 0.01f;        // the target's inset from the world's edges
  static constexpr float kHeightEdgeGap = 0.1f;   // the height look-ups' inset
  static constexpr float kGameViewportScale = 1.0402162f;
  static constexpr int32_t kNoJitter = -1;
  static constexpr float kMaxJitterIntensity = 10.0f;

  static GameCamera& Instance();
  GameCamera();

  static GameCameraServices services;

  // ---- level ----
  // Back to idle: the grid and the queue freed, every field at its idle value
  // (disabled, scrolling allowed, no shake, no follow, no input).
  void Reset();
  // Level start: Reset, then the level's grid and size, the boundary, the
  // middle of the world as the target, the default view. False, with no grid
  // kept, when the count of samples is not width × height.
  bool InitLevel(const GameCameraLevel& level);
  // The camera drives the view again and its next frame counts as changed.
  void Activate();
  // The nine default camera locations of a new game, index 3 × row + column,
  // at a sixth, a half and five sixths of the world on each axis.
  void SetDefaultCameraLocations(Z_Vector out[9]) const;
  // The active camera boundary (left, top, right, bottom), each margin
  // clamped to 0..half the world width.
  void SetBoundary(const float margins[4]);

  // ---- frame ----
  void SetFrameRate(float framesPerSecond) { frameRate_ = framesPerSecond; }
  void SetScrollSpeed(float speed) { scrollSpeed_ = speed; }
  void SetGameTime(uint32_t gameTime) { gameTime_ = gameTime; }
  // The shake's step, before Update: ends a shake whose time is over, else
  // draws new offsets within the mode's amplitude. Not while paused, while
  // disabled or while a script camera runs.
  void UpdateJitter(uint32_t gameTime, bool paused);
  // The frame's step while enabled: pending requests, scrolling, rotation,
  // zoom, follow and scroll-to, then the view. `tick` is the system tick.
  void Update(uint32_t tick);
  // Everything at once: projection, boundary, view, an update, and the
  // terrain's and water's refresh.
  void ApplyChanges();
  // True once after Activate, else whether the last update changed the view.
  bool ConsumeChanged();
  bool ActivationPending() const { return changedByActivation_ != 0; }
  // The taller game viewport (the full one when it is not enabled), with the
  // camera's projection and view.
  void ApplyGameViewport();
  // The back buffer's viewport, with the camera's projection and view.
  void ApplyFullViewport();

  // ---- requests ----
  // The look-at point for the next update, clamped to the world and the
  // boundary. Non-finite coordinates are ignored.
  void SetTarget(float x, float y);
  // A timed glide in game time (0 s: SetTarget). Non-finite coordinates are
  // ignored; negative or non-finite seconds count as 0.
  void ScrollToLocation(float x, float y, float seconds);
  void StopScrollTo();
  // Follows the unit (by handle) when the game allows it.
  void FollowUnit(uint32_t unit);
  uint32_t FollowedUnit() const { return followUnit_; }
  void StopFollowing() { followUnit_ = 0; }
  // Lets go when the camera follows this unit; another unit's leaving keeps it.
  void ReleaseUnit(uint32_t unit) {
    if (unit != 0 && followUnit_ == unit) followUnit_ = 0;
  }
  void SetZoomAlphaTarget(float a);
  void SetZoomAlphaCurrent(float a);
  // The zoom and the tilt from one alpha (clamped to 0..1; a non-finite one is
  // ignored): both alphas, the distance and the tilt at once, then the
  // camera recomputed (ApplyChanges).
  void SetZoomTiltAlpha(float a);
  // The yaw in degrees as the next update's, then the camera recomputed; no
  // limit on this path. A non-finite yaw is ignored.
  void SetRotation(float degrees);
  // One wheel notch (while enabled).
  void ZoomInStep();
  void ZoomOutStep();
  void SetPendingTilt(float tilt);
  void SetPendingYaw(float yaw);
  // The reset-camera action: the default view over the same target.
  void ResetView();
  // Shakes: mode 0 full, 1 fading in, 2 fading out, 3 in and out; intensity
  // clamped to 0..10, seconds to whole milliseconds. Only while enabled.
  void StartJitter(float seconds, int32_t mode, float intensity, uint32_t gameTime);
  // A shake's amplitude at fraction t of its time: mode 0 the intensity, 1
  // growing to it, 2 falling from it, 3 up to it at half time and down again.
  // False for any other mode.
  static bool ShakeAmplitude(int32_t mode, float intensity, float t, float& amplitude);

  // ---- input flags ----
  void SetScrollKeys(bool forward, bool back, bool left, bool right);
  void SetScrollForward(bool on) { input_.scrollForward = on; }
  void SetScrollBack(bool on) { input_.scrollBack = on; }
  void SetScrollLeft(bool on) { input_.scrollLeft = on; }
  void SetScrollRight(bool on) { input_.scrollRight = on; }
  void SetEdgeFlags(bool forward, bool back, bool left, bool right);
  void SetRotateKeys(bool a, bool b);
  // Releasing either zoom key also forgets both previous states.
  void SetZoomKeys(bool in, bool out);
  // Middle button: pressed at (x, y) pixels, the drag anchor is the target.
  void SetMiddleDrag(bool down, int32_t x, int32_t y);
  void SetPointer(int32_t x, int32_t y) {
    pointerX_ = x;
    pointerY_ = y;
  }
  void ClearInputState();
  const GameCameraInput& Input() const { return input_; }

  // ---- saved games ----
  // The camera's record: its view, pending requests, scroll-to glide and
  // queue, shake, followed unit (by handle) and zoom.
  void Save(Z_ByteWriter& out) const;
  // Reads a record into scratch, checking what the bytes can tell; false
  // (the check named to the saved-game blocks) on a damaged record.
  static bool Parse(Z_ByteReader& in);
  // The parsed record into the camera over the level's grid and boundary:
  // the queue refilled, the followed unit kept by its handle (looked up at
  // use), the input flags cleared and the view recomputed at once.
  static bool Restore();
  static void DiscardParsed();
  // Parse and Restore together.
  static bool Load(Z_ByteReader& in);

  // ---- queries ----
  // Eye and target without the shake.
  void GetEyeAndTarget(Z_Vector& eye, Z_Vector& target) const;
  void GetEyePosition(Z_Vector& eye) const;
  // Forward: (0, 1, 0) turned by the yaw about the vertical; up: the vertical.
  void GetListenerAxes(Z_Vector& forward, Z_Vector& up) const;
  // The screen size; the height × 1.0402162 while the game viewport is in use.
  void GetViewportSize(int& width, int& height) const;
  // The camera grid's height under a point (0 without a grid).
  float GetCameraHeight(float x, float y) const;
  // The view the camera last computed (with the shake).
  const Z_CameraSetup& View() const { return view_; }

  float TargetX() const { return targetX_; }
  float TargetY() const { return targetY_; }
  float Tilt() const { return tilt_; }
  float Yaw() const { return yaw_; }
  float ViewWidth() const { return viewWidth_; }
  float ZoomAlpha() const { return zoomAlpha_; }
  float ZoomAlphaTarget() const { return zoomAlphaTarget_; }
  bool IsChanged() const { return changed_ != 0; }
  bool ScrollToActive() const { return scrollToActive_ != 0; }
  size_t QueuedScrollTos() const { return scrollToQueue_.size(); }
  uint32_t LastUpdate() const { return lastUpdateTick_; }
  // Boundary contact: low x, high x, high y, low y.
  bool AtMinX() const { return atMinX_ != 0; }
  bool AtMaxX() const { return atMaxX_ != 0; }
  bool AtMinY() const { return atMinY_ != 0; }
  bool AtMaxY() const { return atMaxY_ != 0; }
  int32_t JitterMode() const { return jitterMode_; }
  uint32_t JitterDuration() const { return jitterDuration_; }
  float JitterIntensity() const { return jitterIntensity_; }
  // The largest size of the current offsets (0 without a shake).
  float JitterAmplitude() const;

  uint8_t enabled = 0;
  // A shake runs its course (its times, offsets and generator as always) but
  // leaves the view where it is: set by a test aid, for pictures that several
  // programs take of one tick (a loaded game's shake generator starts afresh).
  uint8_t stillShakes = 0;
  uint8_t scrollingEnabled = 1;
  uint8_t gameViewportEnabled = 1;
  // Eye distance from the target; the zoom sets it, as does a loaded game.
  float distance = kDefaultDistance;
  float nearPlane = kDefaultNear;
  float farPlane = kDefaultFar;

 private:
  struct TimedOffset {
    Z_Vector remaining{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t remainingMs = 0;
    uint32_t lastStep = 0;
    bool running = false;
    void Start(const Z_Vector& offset, uint32_t ms, uint32_t now);
    void Clear() { *this = TimedOffset{}; }
    Z_Vector Advance(uint32_t now);
  };

  float PerSecondToPerFrame(float v) const { return frameRate_ != 0.0f ? v / frameRate_ : v; }
  void ApplyPendingChanges();
  void UpdateScroll();
  void UpdateRotation();
  void UpdateZoom();
  void UpdateFollow();
  void UpdateScrollTo();
  void UpdateView();
  void UpdateProjection();
  void SnapToBoundary();
  // The target's limits: the world less the boundary margin and half the
  // visible ground width. False when the view does not meet the ground.
  bool Limits(float& minX, float& maxX, float& minY, float& maxY) const;
  void ClampTarget(float& x, float& y, float& z);
  float GroundHeight(float x, float y) const;
  void PushView() const;
  void ClearJitter();

  uint8_t changedByActivation_ = 0;
  uint8_t changed_ = 0;
  uint8_t jitterChanged_ = 0;
  uint8_t gameViewportActive_ = 0;
  float targetX_ = 0.0f;
  float targetY_ = 0.0f;
  float viewWidth_ = kDefaultViewWidth;
  float tilt_ = kDefaultTilt;
  float yaw_ = 0.0f;
  bool hasTerrain_ = false;
  float worldWidth_ = 0.0f;
  float worldHeight_ = 0.0f;
  float boundary_[4] = {};
  uint32_t lastUpdateTick_ = 0;
  GameCameraInput input_;
  int32_t heightGridWidth_ = 0;
  int32_t heightGridHeight_ = 0;
  float heightGridCell_ = 0.0f;
  std::vector<float> heightGrid_;
  uint8_t pendingTargetValid_ = 0, pendingTiltValid_ = 0, pendingYawValid_ = 0;
  float pendingTargetX_ = 0.0f, pendingTargetY_ = 0.0f;
  float pendingTilt_ = kDefaultTilt, pendingYaw_ = 0.0f;
  uint8_t atMinX_ = 0, atMaxX_ = 0, atMaxY_ = 0, atMinY_ = 0;
  Z_Vector dragAnchor_{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t pressX_ = 0, pressY_ = 0, pointerX_ = 0, pointerY_ = 0;
  uint8_t scrollToActive_ = 0;
  TimedOffset scrollToMover_;
  std::deque<ScrollToRecord> scrollToQueue_;
  uint32_t jitterStart_ = 0;
  uint32_t jitterDuration_ = 0;
  int32_t jitterMode_ = kNoJitter;
  float jitterIntensity_ = 0.0f;
  float jitterDistance_ = 0.0f;
  float jitterYaw_ = 0.0f;
  float jitterTilt_ = 0.0f;
  float jitterX_ = 0.0f;
  float jitterY_ = 0.0f;
  uint32_t followUnit_ = 0;
  Z_RunningAverage followX_, followY_, followZ_;
  Z_RunningAverage rotationStep_, zoomStep_;
  float zoomAlpha_ = 0.0f;
  float zoomAlphaTarget_ = 0.0f;
  float frameRate_ = 0.0f;
  float scrollSpeed_ = 0.5f;
  uint32_t gameTime_ = 0;
  Z_CameraSetup view_;
  Z_Vector steadyEye_{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector steadyTarget_{0.0f, 0.0f, 0.0f, 1.0f};
  // The view's own draws: a shake never touches a synchronised generator.
  Z_Random jitterRandom_;
};
