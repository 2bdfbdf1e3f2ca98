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
  float from = 0.0f;
  float to = 0.0f;
  void* current = nullptr;
  void* next = nullptr;
  bool hasNext = false;

  void Forget() { track = nullptr; }

  // Z_KeyTrack::EvaluatePair's answer.
  float Evaluate(Z_KeyTrack& t, float time, void** cur, void** nxt) {
    if (&t == track && from <= time && time < to) {
      *cur = current;
      *nxt = next;
      return hasNext ? (time - from) / (to - from) : 0.0f;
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
      from = -kInfinity;
      to = t.First()->time;
      current = next = nullptr;
      hasNext = false;
    } else {
      const Z_KeyTrack::Node* c = t.Cursor();
      if (!c || c->value != found) return;
      from = c->time;
      to = c->next ? c->next->time : kInfinity;
      current = c->value;
      next = c->next ? c->next->value : nullptr;
      hasNext = c->next != nullptr;
    }
    track = &t;
  }
};
