/*
 * AdvanceTick opens a real-time window as wide as the average tick spacing, and Update maps the
 * time within it onto one tick length of game time.
 */
#include "game/RenderTime.h"

#include "foundation/TimeUtil.h"

void RenderTime::Init() {
  begin = end = 0;
  tickStart = current = previous = 0;
  spacing.Reset(5);
  frozen = 0;
}

void RenderTime::Start(uint32_t time, uint32_t length, bool keep) {
  if (!keep) {
    tickStart = 0;
    current = 0;
    tickLength = length;
  }
  begin = time;
  end = time + length;
  spacing.Reset(5);
}

void RenderTime::AdvanceTick(uint32_t time) {
  if (frozen) return;
  tickStart += tickLength;
  spacing.AddSample(static_cast<float>(ElapsedTicks(time, begin)));
  begin = time;
  end = time + static_cast<uint32_t>(spacing.average + 0.5f);
  previous = current;
  current = tickStart;
}

uint32_t RenderTime::Update(uint32_t time) {
  // An empty window would divide by zero below.
  if (frozen || begin >= end) return current;
  previous = current;
  if (time > end) {
    spacing.AddSample(static_cast<float>(time - begin));
    current = tickStart + tickLength;
  } else {
    // The product is widened to 64 bits against overflow; 30 ms into a 120 ms window, a tick
    // length of 100 adds 25.
    uint64_t part = static_cast<uint64_t>(tickLength) * (time >= begin ? time - begin : 0) / (end - begin);
    current = tickStart + static_cast<uint32_t>(part > tickLength ? tickLength : part);
  }
  return current;
}
