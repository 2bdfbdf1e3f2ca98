#pragma once
#include <cstdint>

struct Z_Vector;

// The height of a throw: z(t) = startHeight + t (verticalSpeed - 4.9 t), t in
// seconds from startTime, until the landing found by Start.
class BallisticMotion {
 public:
  // The landing search gives up after this long (non-finite input).
  static constexpr uint32_t kMaxSearchMs = 60000;

  void Reset();
  // Starts a throw from a point with a velocity (units per second) and finds
  // when it meets the walkable ground, in steps of 100 ms.
  void Start(const Z_Vector& from, const Z_Vector& velocity, uint32_t time);
  bool GetHeight(uint32_t time, float& height) const;
  float GetDuration() const;
  float GetRemaining() const;
  bool IsInFlight() const { return active && GetRemaining() != 0.0f; }

  float verticalSpeed = 0.0f;
  float startHeight = 0.0f;
  float factor = 1.0f;
  uint32_t startTime = 0;
  uint32_t duration = 0;
  uint8_t active = 0;
  uint8_t secondFlag = 0;
};
