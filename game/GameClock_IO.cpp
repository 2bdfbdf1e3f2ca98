// The game clock in saved games: its speed setting, the end-of-match state,
// the turn latency and the time limit. The pacing (tick timing, turn credit,
// averages) is not kept: a loaded battle starts it afresh, and the tick count
// comes back with the continuity record.
#include <cmath>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/GameClock.h"
#include "save/SaveGameBlocks.h"

namespace {

// The record's slots this clock does not use are written 0 and read past;
// the session turn at which the battle began is taken anew at the level start.
constexpr uint32_t kFirstVersionWithTimeLimit = 2;

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

}  // namespace

void GameClock::Save(Z_ByteWriter& out) const {
  // Item 1: five values.
  out.WriteU32(endTick);
  out.WriteU32(speedIndex);
  out.WriteU32(requestedSpeedIndex);
  out.WriteF32(speedMultiplier);
  out.WriteI32(localResult);
  // Item 2: a 16-bit value.
  out.WriteU16(0);
  // Item 3: six values.
  out.WriteI32(endValues[0]);
  out.WriteI32(endValues[1]);
  out.WriteU32(gameOver);
  out.WriteU32(endChecksEnabled);
  out.WriteU32(0);
  out.WriteU32(0);
  // Item 4: the start turn, a value, the two latency words, the turn length, a value.
  out.WriteU32(0);
  out.WriteU32(0);
  out.WriteU32(targetLatency);
  out.WriteU32(currentLatency);
  out.WriteU32(turnLength);
  out.WriteU32(0);
  // Item 5: a byte.
  out.WriteU8(0);
  // Item 6: a value, the time-limit flag, the remaining limit in ms.
  out.WriteU32(0);
  out.WriteU8(timeLimitEnabled);
  out.WriteI32(timeLimitRemaining);
}

bool GameClock::Parse(Z_ByteReader& in, uint32_t version, Saved& out) {
  Saved s;
  uint32_t unused = 0, gameOverWord = 0, endChecksWord = 0;
  uint16_t unused16 = 0;
  uint8_t unused8 = 0;
  in.ReadU32(s.endTick);
  in.ReadU32(s.speedIndex);
  in.ReadU32(s.requestedSpeedIndex);
  in.ReadF32(s.speedMultiplier);
  in.ReadI32(s.localResult);
  in.ReadU16(unused16);
  in.ReadI32(s.endValues[0]);
  in.ReadI32(s.endValues[1]);
  in.ReadU32(gameOverWord);
  in.ReadU32(endChecksWord);
  in.ReadU32(unused);
  in.ReadU32(unused);
  in.ReadU32(unused);
  in.ReadU32(unused);
  in.ReadU32(s.targetLatency);
  in.ReadU32(s.currentLatency);
  in.ReadU32(s.turnLength);
  in.ReadU32(unused);
  in.ReadU8(unused8);
  if (version >= kFirstVersionWithTimeLimit) {
    in.ReadU32(unused);
    in.ReadU8(s.timeLimitEnabled);
    in.ReadI32(s.timeLimitRemaining);
    s.hasTimeLimit = true;
  }
  if (!in.Ok()) return false;
  // The loader's clamp: a speed past the table is the fastest.
  if (s.speedIndex >= kSpeedCount) s.speedIndex = kSpeedCount - 1;
  if (s.requestedSpeedIndex >= kSpeedCount) s.requestedSpeedIndex = kSpeedCount - 1;
  s.gameOver = gameOverWord != 0;
  s.endChecksEnabled = endChecksWord != 0;
  s.timeLimitEnabled = s.timeLimitEnabled != 0;
  // The tick interval is the tick length times the multiplier, cut to whole
  // ms: anything but a finite positive multiplier makes it nonsense.
  if (!std::isfinite(s.speedMultiplier) || s.speedMultiplier <= 0.0f)
    return Fails("the speed multiplier is not a finite positive number");
  // Turns of length 0 would run every frame and divide the ticks per turn by 0.
  if (s.turnLength == 0) return Fails("a turn length of 0");
  if (s.hasTimeLimit && s.timeLimitRemaining < -1) return Fails("the time limit is below -1");
  out = s;
  return true;
}

void GameClock::Restore(const Saved& s) {
  endTick = s.endTick;
  speedIndex = s.speedIndex;
  requestedSpeedIndex = s.requestedSpeedIndex;
  speedMultiplier = s.speedMultiplier;
  localResult = s.localResult;
  endValues[0] = s.endValues[0];
  endValues[1] = s.endValues[1];
  gameOver = s.gameOver;
  endChecksEnabled = s.endChecksEnabled;
  targetLatency = s.targetLatency;
  currentLatency = s.currentLatency;
  turnLength = s.turnLength;
  FillSpeedTables();
  if (s.hasTimeLimit) {
    timeLimitEnabled = s.timeLimitEnabled;
    timeLimitRemaining = s.timeLimitRemaining;
  }
  restoredFromSave = 1;
  timeLimitRestored = s.hasTimeLimit ? 1 : 0;
  ResetPacing();
}

void GameClock::ResetPacing() {
  pacingValue = 0.0f;
  pacingFactor = 1.0f;
  lastTurnTime = 0;
  frameTime = 0;
  lastTickTime = 0;
  turnCredit = 0.0f;
  framesWithoutTick = 0;
  firstTick = behind = skipNextCheck = 0;
  failedTurnLateness = 0;
  lastDifference = 0;
  differenceRepeats = 0;
  inTick = 0;
}
