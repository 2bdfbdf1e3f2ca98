#pragma once
#include <cstdint>

#include "game/RenderTime.h"

class Z_ByteReader;
class Z_ByteWriter;

// The simulation steps of one tick, in the order every machine runs them.
enum class TickStep : uint8_t {
  TimeOfDay,
  Weather,
  UnitsPrePass,
  UnitsUpdate,
  FogOfWar,
  BattleGearTick,
  BattleGearUpdateAll,
  UnitGroups,
  Buildings,
  BuildingWeapons,
  PlacementGhosts,
  Objects,
  Projectiles,
  ScriptManager,
  Corruption,
  Catapults,
  Techniques,
  GrowingMagicRadii,
  ComputerPlayers,
  Selection,
  UnitGenerators,
  GroupAvoidance,
  GlobalSpells,
  UnitsPostPass,
  Players,
  DeferredEvents,
  UnitsEndOfTick,
};

// Turns real time into simulation ticks. Ticks run only on turn credit: each
// executed turn of the session grants the ticks per turn of the current speed,
// and each tick uses one. The battle frames ask how many ticks are due, run the
// tick and the network tick, and ask whether to draw.
class GameClock {
 public:
  static constexpr int kSpeedCount = 11;
  static constexpr uint32_t kTickLengths[kSpeedCount] = {40, 49, 59, 71, 85, 100, 117, 135, 155, 177, 200};
  static constexpr uint32_t kCatchUpLimitMs = 100;
  static constexpr uint32_t kEndTicks = 50;

  // Runs one simulation step; the game wires it to the subsystems. tick is the
  // tick number (count since level start) of the running tick.
  using StepHandler = void (*)(TickStep step, uint32_t gameTime, uint32_t tick);

  GameClock();
  static GameClock& Instance();
  // Milliseconds of the system's monotonic clock, 32-bit wrapping, plus
  // whatever SkipAhead has added.
  static uint32_t TickCount();
  // Moves the clock TickCount reads forward by ms for good: a headless run
  // that only ticks need not sleep until the next tick or turn is due.
  static void SkipAhead(uint32_t ms);

  void FillSpeedTables();
  void Reset();
  void LevelInit(uint32_t now);
  uint32_t TicksDue(uint32_t time);
  void Tick(uint32_t time);
  bool NetworkTick(uint32_t time);
  bool ShouldDraw(uint32_t time) const;
  bool MenuFrameStep(uint32_t time);
  uint32_t GetTickInterval() const;
  // Playback at factor times the normal pace (the replay buttons' 6 and
  // 1/6): the multiplier lengthens the tick, so it takes the inverse.
  void SetPlaybackSpeed(float factor) {
    if (factor > 0.0f) speedMultiplier = 1.0f / factor;
  }
  void SetSpeedIndex(uint32_t index) { speedIndex = index < kSpeedCount ? index : kSpeedCount - 1; }
  void RequestSpeedIndex(uint32_t index) { requestedSpeedIndex = index < kSpeedCount ? index : kSpeedCount - 1; }

  void CheckEliminations();
  void CheckGameEnd();
  bool IsGameOver() const;
  bool PlaceOfPowerLeaderWins() const;
  // Winners get 0 and losers 1 in a table of count entries.
  void ComputeWinners(int32_t* table, int count) const;
  void SetPlayerResults() const;

  static void SetStepHandler(StepHandler handler);

  // ---- saved games (GameClock_IO.cpp) ----
  // The clock's record: the speed, the end of the match, the latency and the
  // time limit. Its version is the version table's word 3.
  static constexpr uint32_t kSavedVersionWord = 3;
  static constexpr uint32_t kSavedVersion = 2;
  struct Saved {
    uint32_t endTick = 0;
    uint32_t speedIndex = 5, requestedSpeedIndex = 5;
    float speedMultiplier = 1.0f;
    int32_t localResult = 0;
    int32_t endValues[2] = {};
    uint8_t gameOver = 0, endChecksEnabled = 1;
    uint32_t targetLatency = 3, currentLatency = 3, turnLength = 200;
    // Only in records of version 2 and later.
    bool hasTimeLimit = false;
    uint8_t timeLimitEnabled = 0;
    int32_t timeLimitRemaining = -1;
  };
  void Save(Z_ByteWriter& out) const;
  // The record of the given version into out. Fails (naming the check) on a
  // short read, a turn length or multiplier the tick interval cannot use, or
  // a time limit below -1; speeds past the table load as the fastest.
  static bool Parse(Z_ByteReader& in, uint32_t version, Saved& out);
  // The record into the clock, the pacing started afresh; the next level
  // start (with the resume flag) keeps what it restored.
  void Restore(const Saved& saved);
  // The transient pacing state as after Reset: tick and turn timing,
  // averages, pending flags.
  void ResetPacing();

  RenderTime renderTime;

  uint32_t tickLengths[kSpeedCount] = {};
  float ticksPerTurn[kSpeedCount] = {};
  uint32_t speedIndex = 5;
  uint32_t requestedSpeedIndex = 5;
  float pacingValue = 0.0f;
  float pacingFactor = 1.0f;
  float speedMultiplier = 1.0f;
  uint32_t lastExecutedTurn = 0;
  uint32_t lastTurnTime = 0;
  uint32_t targetLatency = 3;
  uint32_t currentLatency = 3;
  uint32_t turnLength = 200;
  uint32_t frameTime = 0;
  uint32_t tickCount = 0;
  uint32_t lastTickTime = 0;
  float turnCredit = 0.0f;
  uint32_t framesWithoutTick = 0;
  uint32_t previousGameTime = 0;
  uint32_t gameTime = 0;
  uint32_t endTick = 0;
  uint8_t replayEnded = 0;  // the replay being played has run out (traced once)
  int32_t timeLimitRemaining = -1;
  uint8_t timeLimitEnabled = 0;
  uint8_t firstTick = 0;
  uint8_t behind = 0;
  uint8_t skipNextCheck = 0;
  int32_t failedTurnLateness = 0;
  int32_t localResult = 0;
  int32_t endValues[2] = {};
  int32_t lastDifference = 0;
  uint32_t differenceRepeats = 0;
  uint32_t oneSecondMarker = 0;
  uint8_t endChecksEnabled = 1;
  uint8_t gameOver = 0;
  uint8_t keepRenderTime = 0;
  // Set when a saved game has been loaded: the next LevelInit keeps the
  // restored game time and tick count, takes its real-time anchor from
  // now, and clears the flag.
  uint8_t resumeFromSave = 0;
  // Set by Restore: that level start keeps the restored speed, end-of-match
  // state and turn length, and the time limit when the record held one.
  uint8_t restoredFromSave = 0;
  uint8_t timeLimitRestored = 0;
  // A saved game's game time keeper, put in place by that LevelInit on the
  // main thread (the loading frames advance the render time meanwhile).
  RenderTime::Saved resumeTime;
  uint32_t inTick = 0;

 private:
  bool EndChecksApply() const;
  void RunStep(TickStep step) const;
};
