#pragma once
#include <limits>

#include "foundation/Z_KeyTrack.h"

// The times of a key track whose searches all find the same key: from the
// found key's time up to the next key's (before the first key: up to its
// time; after the last: without end). A particle's next question usually
// falls in the same span: it gets the same keys without a search and the
// blend by the track's own sum. Looping tracks are searched every time.
struct EffectKeySpan {
  const Z_KeyTrack* track = nullptr;
  // The found key's node (null before the first key) and its span [from, to).
  const Z_KeyTrack::Node* node = nullptr;
  float from = 0.0f;
  float to = 0.0f;

  void Forget() { track = nullptr; }

  // Z_KeyTrack::EvaluatePair's answer.
  float Evaluate(Z_KeyTrack& t, float time, void** cur, void** nxt) {
    if (&t == track && from <= time && time < to) {
      if (!node) {
        *cur = *nxt = nullptr;
        return 0.0f;
      }
      *cur = node->value;
      if (!node->next) {
        *nxt = nullptr;
        return 0.0f;
      }
      *nxt = node->next->value;
      return (time - from) / (to - from);
    }
    const float g = t.EvaluatePair(time, cur, nxt);
    Learn(t, *cur);
    return g;
  }

 private:
  void Learn(const Z_KeyTrack& t, const void* found) {
    track = nullptr;
    if (t.GetLoop() || !t.First()) return;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (!found) {
      node = nullptr;
      from = -kInfinity;
      to = t.First()->time;
    } else {
      node = t.Cursor();
      if (!node || node->value != found) return;
      from = node->time;
      to = node->next ? node->next->time : kInfinity;
    }
    track = &t;
  }
};
