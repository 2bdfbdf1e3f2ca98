#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Random.h"

class WaterSurface;
class Z_ByteReader;

// The ripple simulation of one water surface: three height buffers stepped by
// a damped wave equation over the visible patches, and random drops. Visual
// only: it draws from a private generator, never from the game's.
class WaterRipples {
 public:
  // Frees the buffers, restores every default and reseeds the generator from the tick count.
  void Reset();
  // Reset, then three zeroed buffers of the surface's vertex count; false when they cannot be had.
  bool Init(WaterSurface* surface);
  // Nothing when unchanged; otherwise drops the buffers and, when enabling, makes them anew.
  void SetEnabled(bool enabled);
  // Clamped to 0.001..0.5.
  void SetDamping(float d);
  // Zeroes the three buffers (when enabled).
  void Clear();
  // One step of the simulation when the step interval has passed, then the drops.
  void Step(uint32_t now);
  void AddDrops(uint32_t now);
  // For the surface's own walk over its visible vertices: when a step is due
  // now and no drops are, starts it (zeroes the next buffer) and hands out what
  // it reads and writes; the walk stores each stepped vertex's height into
  // `next`, and FinishStep turns the buffers. False: call Step as usual.
  struct StepBuffers {
    float* next = nullptr;
    const float* cur = nullptr;
    const float* prev = nullptr;
    float d = 0.0f;
  };
  bool BeginStep(uint32_t now, StepBuffers& out);
  void FinishStep();
  // Reset, Init and the record's fields; false on a short read or a version other than 100 and 101.
  bool Read(Z_ByteReader& in, WaterSurface* surface);

  // The current height, current − previous, and a write of the current height;
  // 0 or nothing unless enabled and ripples are allowed. The vertex must lie on the grid.
  float GetHeight(uint32_t col, uint32_t row) const;
  float GetVelocity(uint32_t col, uint32_t row) const;
  void SetHeight(uint32_t col, uint32_t row, float value);

  bool IsEnabled() const { return enabled_ != 0; }
  bool HasBuffers() const { return !buffers_[0].empty(); }
  const float* Current() const { return buffers_[current_].data(); }
  const float* Previous() const { return buffers_[previous_].data(); }
  float* Current() { return buffers_[current_].data(); }
  float* Previous() { return buffers_[previous_].data(); }
  Z_Random& Random() { return random_; }

  uint8_t dropsEnabled = 0;
  uint32_t lastStep = 0, lastDrop = 0;
  float damping = 0.05f;
  uint32_t stepInterval = 66;
  float dropMin = 0.006f, dropMax = 0.05f;
  uint32_t dropInterval = 500;
  float skipFraction = 0.95f;

 private:
  bool Allocate();
  bool Active() const;

  uint8_t enabled_ = 1;
  WaterSurface* surface_ = nullptr;
  Z_Random random_;
  std::vector<float> buffers_[3];
  int previous_ = 0, current_ = 1, next_ = 2;
};
