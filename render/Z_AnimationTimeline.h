#pragma once
#include <cstdint>

// Turns wall-clock milliseconds into a position 0..1 over a duration, played
// forward or backward, looping or stopping at the ends or at a target, and
// finds the pair of keys around the position.
class Z_AnimationTimeline {
 public:
  Z_AnimationTimeline() { Reset(); }

  void Reset();
  void Init(uint32_t keyCount, float duration, const float* keyTimes);
  void SetKeys(uint32_t keyCount, float duration, const float* keyTimes);
  void SetPosition(float p);
  void Start(uint32_t startTime, bool looping);
  void Stop();
  void Update(uint32_t now, bool findKeys);
  float PredictPosition(uint32_t now, int32_t& wraps) const;
  bool IsAtEnd() const;
  void Copy(const Z_AnimationTimeline& other);
  void FindKeys();

  void SetSpeed(float s) { speed = s; }
  void SetHeld(bool h) { held = h; }
  void SetStopTarget(float target) {
    clamped = 1;
    stopTarget = target;
  }

  uint32_t keyCount;
  float duration;
  float inverseDuration;
  const float* keyTimes;
  float position;
  float speed;
  uint8_t playing;
  uint8_t held;
  uint8_t looping;
  uint8_t clamped;
  float stopTarget;
  uint32_t currentKey;
  uint32_t nextKey;
  float keyFraction;
  int32_t wrapCount;
  float lastStep;
  float lastElapsed;
  uint32_t lastUpdateTime;
  uint8_t wrapped;

 private:
  // Steps 2 to 7 of an update on the given values; returns the wrap count.
  int32_t Advance(float elapsed, float& pos, bool& stillPlaying, bool& didWrap) const;
};
