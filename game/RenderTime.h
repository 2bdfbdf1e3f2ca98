#pragma once
#include <cstdint>

#include "foundation/Z_RunningAverage.h"

class Z_ByteReader;
class Z_ByteWriter;

// The game time for drawing: the tick-start game time advanced by the tick
// length, interpolated between two ticks by real time. Frozen while the game is
// paused (the frozen flag is the game's paused flag).
class RenderTime {
 public:
  void Init();
  void Start(uint32_t time, uint32_t length, bool keep);
  void AdvanceTick(uint32_t time);
  uint32_t Update(uint32_t time);

  // ---- saved form (game/RenderTime_IO.cpp) ----
  // Version 2: tick length, game time, last tick time, previous tick time
  // (u32 each), paused (u8): 17 bytes. Version 1 holds two more u32 before the
  // paused byte, read and dropped. Version 0 reads as 1.
  static constexpr uint32_t kSavedVersion = 2;
  struct Saved {
    uint32_t tickLength = 100;
    uint32_t tickStart = 0;
    uint32_t current = 0;
    uint32_t previous = 0;
    uint8_t frozen = 0;
  };
  void Save(Z_ByteWriter& out, uint32_t version) const;
  // False on a short record, a version above kSavedVersion or a tick length
  // of 0 (the game time would stand still for good).
  static bool Parse(Z_ByteReader& in, uint32_t version, Saved& out);
  // The saved fields, and real-time anchors that owe no tick for the time
  // the game was not running: the next tick is due now, the tick began 100 ms
  // ago, the durations hold one sample of 100 ms.
  void Restore(const Saved& saved, uint32_t now);

  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t tickLength = 100;
  uint32_t tickStart = 0;
  uint32_t current = 0;
  Z_RunningAverage spacing{5};
  uint32_t previous = 0;
  uint8_t frozen = 0;
};
