/*
 * Keeps a normalized playback position and moves it by elapsed milliseconds times speed over
 * duration. Update commits a step and PredictPosition tries the same step on a copy; both rely on
 * Advance for stop targets, wrapping and end stops. FindKeys then turns the position into two key
 * indices and a fraction between them. SetKeys or Init must supply a duration above zero before
 * Update can move anything, and Start sets the time from which the first step is measured.
 */
#include "render/Z_AnimationTimeline.h"

#include <climits>
#include <cmath>

void Z_AnimationTimeline::Reset() {
  keyCount = 0;
  duration = inverseDuration = 0.0f;
  keyTimes = nullptr;
  position = speed = 0.0f;
  playing = held = looping = clamped = 0;
  stopTarget = 0.0f;
  currentKey = nextKey = 0;
  keyFraction = 0.0f;
  wrapCount = 0;
  lastStep = lastElapsed = 0.0f;
  lastUpdateTime = 0;
  wrapped = 0;
}

void Z_AnimationTimeline::Init(uint32_t keys, float d, const float* times) {
  const float keepSpeed = speed;
  Reset();
  speed = keepSpeed;
  SetKeys(keys, d, times);
}

// Keeps the caller's pointer and does not copy the times, so the array must outlive its use here.
// A zero duration gives an inverse of 0 instead of a division by zero.
void Z_AnimationTimeline::SetKeys(uint32_t keys, float d, const float* times) {
  keyCount = keys;
  duration = d;
  inverseDuration = d != 0.0f ? 1.0f / d : 0.0f;
  keyTimes = times;
}

void Z_AnimationTimeline::SetPosition(float p) {
  position = p;
  FindKeys();
}

// Playback resumes from the current position, which is not rewound here. A stop target is cleared,
// so SetStopTarget has to follow Start.
void Z_AnimationTimeline::Start(uint32_t startTime, bool loop) {
  looping = loop;
  playing = 1;
  held = 0;
  clamped = 0;
  lastUpdateTime = startTime;
  currentKey = nextKey = 0;
  keyFraction = 0.0f;
  wrapCount = 0;
  lastStep = lastElapsed = 0.0f;
}

void Z_AnimationTimeline::Stop() {
  playing = 0;
  position = 0.0f;
  held = 0;
  currentKey = nextKey = 0;
  keyFraction = 0.0f;
  wrapCount = 0;
  lastStep = lastElapsed = 0.0f;
}

// Touches no member, which lets PredictPosition share it. With a duration of 2 and 0.5 s elapsed,
// the step is 0.25.
int32_t Z_AnimationTimeline::Advance(float elapsed, float& pos, bool& stillPlaying, bool& didWrap) const {
  int32_t wraps = 0;
  const float step = inverseDuration * elapsed;
  pos += step;
  // The target is tested before wrapping, so a target within 0..1 also stops a looping animation.
  if (clamped) {
    if ((speed >= 0.0f && pos >= stopTarget) || (speed < 0.0f && pos <= stopTarget)) {
      pos = stopTarget;
      stillPlaying = false;
    }
  }
  // Whole cycles, truncated toward zero; far beyond int range the count saturates.
  auto cycles = [](float f) { return f < 2147483647.0f ? int32_t(f) : INT32_MAX; };
  if (pos > 1.0f) {
    if (looping) {
      // A position of 2.25 gives 2 wraps and leaves 0.25; exactly 1.0 does not wrap.
      const float whole = std::trunc(pos);
      wraps = cycles(whole);
      pos -= whole;
      didWrap = true;
    } else {
      pos = 1.0f;
      stillPlaying = false;
    }
  }
  if (pos < 0.0f) {
    if (looping) {
      // For -0.25, trunc(-1.25) is -1, so one cycle is added and the position becomes 0.75.
      const float whole = -std::trunc(pos - 1.0f);
      wraps = cycles(whole);
      pos += whole;
      didWrap = true;
    } else {
      pos = 0.0f;
      stillPlaying = false;
    }
  }
  return wraps;
}

void Z_AnimationTimeline::Update(uint32_t now, bool findKeys) {
  lastStep = 0.0f;
  wrapCount = 0;
  wrapped = 0;
  const uint32_t ms = now - lastUpdateTime;  // unsigned: survives the counter's wrap
  const float elapsed = float(ms) * speed * 0.001f;
  lastElapsed = elapsed;
  // The time is stored even when held or not playing, so a pause is not made up in one jump
  // afterwards.
  lastUpdateTime = now;
  if (elapsed == 0.0f || !playing || held || !(duration > 0.0f)) return;
  lastStep = inverseDuration * elapsed;
  bool stillPlaying = true, didWrap = false;
  wrapCount = Advance(elapsed, position, stillPlaying, didWrap);
  if (!stillPlaying) playing = 0;
  wrapped = didWrap;
  if (findKeys) FindKeys();
}

float Z_AnimationTimeline::PredictPosition(uint32_t now, int32_t& wraps) const {
  wraps = 0;
  const uint32_t ms = now - lastUpdateTime;
  const float elapsed = float(ms) * speed * 0.001f;
  if (elapsed == 0.0f || !playing || held || !(duration > 0.0f)) return position;
  float pos = position;
  bool stillPlaying = true, didWrap = false;
  wraps = Advance(elapsed, pos, stillPlaying, didWrap);
  return pos;
}

bool Z_AnimationTimeline::IsAtEnd() const {
  if (duration == 0.0f) return true;
  if (looping) return false;
  if (speed < 0.0f) return position <= 0.0f;
  return position >= 1.0f;
}

// Takes over everything except this timeline's own wrapped flag.
void Z_AnimationTimeline::Copy(const Z_AnimationTimeline& o) {
  const uint8_t keepWrapped = wrapped;
  *this = o;
  wrapped = keepWrapped;
}

void Z_AnimationTimeline::FindKeys() {
  const uint32_t k = keyCount;
  if (k < 2 || !keyTimes) {
    currentKey = nextKey = 0;
    keyFraction = 0.0f;
    return;
  }
  // Key times run 0..1 (the readers refuse others); the scans still stop at
  // the ends so a position outside the keys cannot walk past them.
  const float p = position;
  // Starts from the index evenly spaced keys would give, then scans up or down. For times 0, 0.2,
  // 0.6, 1 and position 0.5 the guess is 1.5, so the scan starts at key 1 and ends between keys 1
  // and 2 with fraction 0.3 / 0.4 = 0.75.
  const float guess = float(k - 1) * p;
  int64_t i = 0;
  if (guess >= float(k - 1)) i = int64_t(k) - 1;
  else if (guess > 0.0f) i = int64_t(guess);
  uint32_t cur = 0, next = 0;
  if (keyTimes[i] <= p) {
    int64_t j = i;
    for (; j < int64_t(k); ++j) {
      // An exact hit uses one key for both ends, so no blending is needed.
      if (keyTimes[j] == p) {
        currentKey = nextKey = uint32_t(j);
        keyFraction = 0.0f;
        return;
      }
      if (keyTimes[j] > p) break;
    }
    if (j >= int64_t(k)) j = int64_t(k) - 1;
    if (j == 0) j = 1;
    cur = uint32_t(j - 1);
    next = uint32_t(j);
  } else {
    int64_t j = i;
    for (; j >= 0; --j) {
      if (keyTimes[j] == p) {
        currentKey = nextKey = uint32_t(j);
        keyFraction = 0.0f;
        return;
      }
      if (keyTimes[j] < p) break;
    }
    if (j < 0) j = 0;
    if (j >= int64_t(k) - 1) j = int64_t(k) - 2;
    cur = uint32_t(j);
    next = uint32_t(j + 1);
  }
  currentKey = cur;
  nextKey = next;
  const float span = keyTimes[next] - keyTimes[cur];
  // Two keys with the same time have no span to divide by.
  keyFraction = span != 0.0f ? (p - keyTimes[cur]) / span : 0.0f;
}
