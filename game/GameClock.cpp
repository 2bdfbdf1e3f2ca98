#include "game/HudHintHooks.h"
#include "game/GameClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "foundation/TimeUtil.h"
#include "game/Application.h"
#include "game/FogOfWar.h"
#include "terrain/TimeOfDay.h"
#include "game/GameFrame.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/Trace.h"
#include "game/ReplayHooks.h"
#include "hud/Minimap.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/ReplayFile.h"
#include "net/Z_Session.h"
#include "net/GameCommands.h"
#include "control/GameMouse.h"
#include "control/SelectionManager.h"
#include "scene/SyncCheckBuffer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

GameClock::StepHandler gStepHandler = nullptr;
std::atomic<uint32_t> gSkipped{0};

bool InBattleState(int32_t s) { return s == kStateBattle || s == kStateNetworkBattle || s == kStateEndGame; }

bool InTurnState(int32_t s) { return InBattleState(s) || s == kStateBattleEndFade; }

int32_t AppState() { return Application::Instance().state; }

}  // namespace

GameClock& GameClock::Instance() {
  static GameClock clock;
  return clock;
}

uint32_t GameClock::TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
         gSkipped.load(std::memory_order_relaxed);
}

void GameClock::SkipAhead(uint32_t ms) { gSkipped.fetch_add(ms, std::memory_order_relaxed); }

void GameClock::SetStepHandler(StepHandler handler) { gStepHandler = handler; }

GameClock::GameClock() {
  FillSpeedTables();
  timeLimitRemaining = -1;
  endChecksEnabled = 1;
  keepRenderTime = 0;
  timeLimitEnabled = 0;
  turnLength = 200;
  Reset();
}

void GameClock::FillSpeedTables() {
  for (int i = 0; i < kSpeedCount; ++i) {
    tickLengths[i] = kTickLengths[i];
    ticksPerTurn[i] = static_cast<float>(turnLength) / static_cast<float>(tickLengths[i]);
  }
}

void GameClock::Reset() {
  speedMultiplier = 1.0f;
  pacingValue = 0.0f;
  pacingFactor = 1.0f;
  targetLatency = 3;
  currentLatency = 3;
  lastExecutedTurn = 0;
  lastTurnTime = 0;
  frameTime = 0;
  tickCount = 0;
  lastTickTime = 0;
  turnCredit = 0.0f;
  framesWithoutTick = 0;
  previousGameTime = 0;
  gameTime = 0;
  endTick = 0;
  replayEnded = 0;
  timeLimitRemaining = -1;
  timeLimitEnabled = 0;
  firstTick = behind = skipNextCheck = 0;
  failedTurnLateness = 0;
  localResult = 0;
  lastDifference = 0;
  differenceRepeats = 0;
  oneSecondMarker = 0;
  gameOver = 0;
  inTick = 0;
}

uint32_t GameClock::GetTickInterval() const {
  float interval = static_cast<float>(tickLengths[speedIndex]) * speedMultiplier * pacingFactor;
  return interval <= 0.0f ? 0u : static_cast<uint32_t>(interval);
}

void GameClock::LevelInit(uint32_t now) {
  const bool resume = resumeFromSave != 0;
  resumeFromSave = 0;
  // A loaded battle keeps what its clock record restored; the session it
  // joins gives only what the session owns (latency, executed turn, the
  // first turns sent).
  const bool restored = resume && restoredFromSave != 0;
  const bool limitRestored = restored && timeLimitRestored != 0;
  restoredFromSave = timeLimitRestored = 0;
  const GameClock kept = *this;
  Reset();
  const GameSetup& setup = GameSetup::Instance();
  SetSpeedIndex(setup.clockSetting);
  requestedSpeedIndex = speedIndex;
  speedMultiplier = 1.0f;
  lastTickTime = 0;
  if (resume) {
    gameTime = kept.gameTime;
    previousGameTime = kept.previousGameTime;
    tickCount = kept.tickCount;
    lastTickTime = now;
  }
  if (restored) {
    speedIndex = kept.speedIndex;
    requestedSpeedIndex = kept.requestedSpeedIndex;
    speedMultiplier = kept.speedMultiplier;
    endTick = kept.endTick;
    localResult = kept.localResult;
    gameOver = kept.gameOver;
    endChecksEnabled = kept.endChecksEnabled;
  }
  if (limitRestored) {
    timeLimitRemaining = kept.timeLimitRemaining;
    timeLimitEnabled = kept.timeLimitEnabled;
  } else if (setup.timeLimitOn) {
    timeLimitRemaining = static_cast<int32_t>(setup.timeLimitMinutes) * 60000;
    timeLimitEnabled = 1;
  } else {
    timeLimitRemaining = -1;
    timeLimitEnabled = 0;
  }
  PlayerManager::UpdatePlaceOfPowerTarget();
  lastExecutedTurn = static_cast<uint32_t>(Z_Session::Instance().GetExecutedTurn());
  lastTurnTime = 0;
  int32_t type = GameSettings::Instance().gameType;
  uint32_t latency = (type >= 0 && type <= 2) ? 1 : (type == 3 ? 2 : 3);
  targetLatency = currentLatency = latency;
  turnLength = restored ? kept.turnLength : 200;
  FillSpeedTables();
  frameTime = 0;
  // A battle starts with no selections and fresh sync-check buffers, and its
  // first turn carries the local player's flag-B preference.
  // A loaded battle keeps the selections and the mouse its blocks restored.
  if (!resume) {
    SelectionManager::Reset();
    GameMouse::ResetState();
  }
  SyncCheckBuffer::ResetAll();
  // A loaded battle's orders already carry the preference they were given:
  // sending it again would change them where the saved battle went on.
  if (resume)
    GameCommands::ResetModifierState();
  else
    GameCommands::BattleStart(PlayerManager::GetLocalPlayerIndex());
  for (uint32_t i = 0; i < latency; ++i) MultiplayerSession::EndTurn();
  oneSecondMarker = now;
  // A loaded game keeps its restored game time, tick length and pause; its
  // next tick is due 100 ms on, with the one 100 ms duration the load gave.
  if (resume) renderTime.Restore(resumeTime, now);
  const Z_RunningAverage restoredSpacing = renderTime.spacing;
  renderTime.Start(now, 100, resume || keepRenderTime != 0);
  if (resume) {
    renderTime.spacing = restoredSpacing;
    renderTime.spacing.window = 5;
  }
  keepRenderTime = 0;
  endValues[0] = restored ? kept.endValues[0] : 0;
  endValues[1] = restored ? kept.endValues[1] : 0;
}

uint32_t GameClock::TicksDue(uint32_t time) {
  if (!InBattleState(AppState())) return 0;
  uint32_t elapsed = ElapsedTicks(time, lastTickTime);
  uint32_t interval = GetTickInterval();
  if (elapsed < interval || turnCredit < 1.0f) {
    ++framesWithoutTick;
    firstTick = 0;
    return 0;
  }
  if (renderTime.frozen) {
    firstTick = 0;
    return 0;
  }
  if (interval == 0 || speedMultiplier == 1.0f) return 1;
  // A tick runs only on the credit of an executed turn, however many
  // intervals have passed: a tick past it would run before its turn's
  // commands, on a different tick than on every other machine or in the
  // recording it replays.
  const uint32_t credit = static_cast<uint32_t>(turnCredit);
  const uint32_t due = elapsed / interval;
  return due < credit ? due : credit;
}

void GameClock::RunStep(TickStep step) const {
  if (step == TickStep::FogOfWar) FogOfWar::Instance().Update(2);
  if (step == TickStep::TimeOfDay) TimeOfDay::Tick(gameTime);
  if (gStepHandler) gStepHandler(step, gameTime, tickCount);
}

void GameClock::Tick(uint32_t time) {
  GameFrame::drawingSuspended = 0;
  inTick = 1;
  uint32_t interval = GetTickInterval();
  uint32_t sinceLast = ElapsedTicks(time, lastTickTime);
  int64_t lateness = static_cast<int64_t>(sinceLast) - static_cast<int64_t>(interval);

  renderTime.AdvanceTick(time);
  gameTime = renderTime.tickStart;
  firstTick = framesWithoutTick == 0 ? 1 : 0;
  ++tickCount;

  // The schedule never falls more than the catch-up limit behind real time:
  // the excess is dropped, never replayed. Nor does it run ahead of real
  // time: a tick before its time (the later ticks of one frame's catch-up
  // run) starts the schedule now. A schedule in the future would read as
  // a wrapped clock, billions of milliseconds late, on the next frame.
  if (lateness > static_cast<int64_t>(kCatchUpLimitMs)) lateness = kCatchUpLimitMs;
  if (lateness < 0) lateness = 0;
  if (lastTickTime != 0) lastTickTime = time - static_cast<uint32_t>(lateness);
  else lastTickTime = time;

  turnCredit -= 1.0f;
  framesWithoutTick = 0;

  if (requestedSpeedIndex != speedIndex) {
    renderTime.tickLength = tickLengths[requestedSpeedIndex];
    SetSpeedIndex(requestedSpeedIndex);
  }

  int32_t state = AppState();
  RunStep(TickStep::TimeOfDay);
  if (state != kStateEndGame) {
    RunStep(TickStep::Weather);
    RunStep(TickStep::UnitsPrePass);
    RunStep(TickStep::UnitsUpdate);
    if (!GameFrame::SimulationSceneMode() && !GameFrame::SimulationInterfaceMode()) {
      static const TickStep kOrder[] = {
          TickStep::FogOfWar,        TickStep::BattleGearTick,   TickStep::BattleGearUpdateAll,
          TickStep::UnitGroups,      TickStep::Buildings,        TickStep::BuildingWeapons,
          TickStep::PlacementGhosts, TickStep::Objects,          TickStep::Projectiles,
          TickStep::ScriptManager,   TickStep::Corruption,       TickStep::Catapults,
          TickStep::Techniques,      TickStep::GrowingMagicRadii, TickStep::ComputerPlayers,
          TickStep::Selection,       TickStep::UnitGenerators,   TickStep::GroupAvoidance,
          TickStep::GlobalSpells,    TickStep::UnitsPostPass,    TickStep::Players,
          TickStep::DeferredEvents,
      };
      for (TickStep s : kOrder) RunStep(s);
      if (gStepHandler) gStepHandler(TickStep::UnitsEndOfTick, gameTime, tickCount + 1);
    } else if (GameFrame::SimulationSceneMode()) {
      RunStep(TickStep::ScriptManager);
    }
  }

  if (endTick != 0 && tickCount >= endTick && !InGameInterface::IsMessageBoxShown()) {
    turnCredit = 0.0f;
    speedMultiplier = 1.0f;
    Z_Session::Instance().SetInGame(false);
    // Local games share game mode 2 with playback: the replay file says which it is.
    if (ReplayFile::Instance().IsPlaying()) {
      // Its OK button returns to the front end; until it is pressed the
      // battle ticks on without commands.
      InGameInterface::ShowReplayEnd();
      trace::Line("replay", "end message 4302 shown");
    } else if (localResult == 0) {
      InGameInterface::ShowVictory(false);
    } else {
      InGameInterface::ShowDefeat();
    }
    endTick = 0;
  }

  if (timeLimitEnabled) {
    uint32_t spent = ElapsedGameTime(gameTime, previousGameTime);
    timeLimitRemaining = static_cast<uint32_t>(timeLimitRemaining) > spent
                             ? timeLimitRemaining - static_cast<int32_t>(spent)
                             : 0;
  }

  CheckGameEnd();

  if (ElapsedTicks(time, oneSecondMarker) > 1000) oneSecondMarker += 1000;
  previousGameTime = gameTime;
  inTick = 0;
}

bool GameClock::NetworkTick(uint32_t time) {
  if (!MultiplayerSession::IsGameInProgress()) return false;
  inTick = 3;
  MultiplayerSession::Update();
  int32_t state = AppState();
  if (InTurnState(state) && turnCredit >= 1.0f) {
    inTick = 0;
    return false;
  }
  uint32_t elapsed = lastTurnTime != 0 && static_cast<int32_t>(time - lastTurnTime) < 0 ? 0 : time - lastTurnTime;
  if (elapsed < turnLength) {
    inTick = 0;
    return false;
  }
  const bool replay = ReplayFile::Instance().IsPlaying();
  bool executed;
  if (replay) {
    executed = MultiplayerSession::ExecuteReplayTurn();
    if (!executed) {
      endTick = tickCount;
      executed = MultiplayerSession::IsGameInProgress();
      if (!replayEnded) trace::Line("replay", "ended");
      replayEnded = 1;
    } else {
      ReplayHooks::TraceTurn(static_cast<int32_t>(Z_Session::Instance().ExecutedTurn()) - 1);
    }
  } else {
    executed = MultiplayerSession::ExecuteTurn();
    if (!executed) {
      failedTurnLateness = static_cast<int32_t>(elapsed - turnLength);
      inTick = 0;
      return false;
    }
    // The first turns, and one in a hundred, show in the trace.
    const int32_t turn = static_cast<int32_t>(Z_Session::Instance().ExecutedTurn()) - 1;
    ReplayHooks::TraceTurn(turn);
    if (trace::Enabled() && (turn < 3 || turn % 100 == 0)) {
      char what[64];
      std::snprintf(what, sizeof what, "%d gathered through the session", turn);
      trace::Line("turn", what);
    }
  }
  int32_t lateness = static_cast<int32_t>(elapsed - turnLength);

  if (lastTurnTime != 0) {
    int32_t latency = static_cast<int32_t>(currentLatency == 0 ? 1 : currentLatency);
    int32_t d = MultiplayerSession::GetTurnDifference();
    if (d < -latency) d = -latency;
    if (d > latency) d = latency;
    if (d == lastDifference) {
      ++differenceRepeats;
    } else {
      differenceRepeats = 0;
      lastDifference = d;
    }
    float f = static_cast<float>(d) / static_cast<float>(latency);
    if (differenceRepeats != 0 && (d > 1 || d < -1)) f *= std::sqrt(static_cast<float>(differenceRepeats));
    if (f < -0.49f) f = -0.49f;
    if (f > 2.99f) f = 2.99f;
    pacingValue = (3.0f * pacingValue + f) * 0.25f;
    int32_t t = static_cast<int32_t>(static_cast<float>(turnLength) * pacingValue);
    int32_t limit = static_cast<int32_t>(turnLength) - 1;
    if (lateness < -limit) lateness = -limit;
    if (lateness > limit) lateness = limit;
    if (InTurnState(state)) lastTurnTime = time + static_cast<uint32_t>(t) - 199u;
    else lastTurnTime = time + static_cast<uint32_t>(t) - static_cast<uint32_t>(lateness);
    pacingFactor = pacingValue + 1.0f;
  } else {
    lastTurnTime = time;
  }

  behind = (!skipNextCheck && lastTurnTime + turnLength < time) ? 1 : 0;
  skipNextCheck = 0;
  currentLatency = targetLatency;
  Z_Session& core = Z_Session::Instance();
  lastExecutedTurn = core.ExecutedTurn();

  bool sent = false;
  uint32_t start = TickCount();
  while (core.InSession() && core.SentTurn() < core.ExecutedTurn() + currentLatency) {
    if (MultiplayerSession::EndTurn()) {
      sent = true;
      continue;
    }
    if (ElapsedTicks(TickCount(), start) >= 10000) break;
    MultiplayerSession::Update();
  }

  if (!InTurnState(state)) {
    MultiplayerSession::IdleStep();
  } else if (sent || replay) {
    turnCredit += ticksPerTurn[speedIndex];
  }
  CheckEliminations();
  CheckGameEnd();
  // The minimap follows the turns (its picture is rebuilt every fifth one).
  if (executed) Minimap::Global().Refresh(false);
  inTick = 0;
  return executed;
}

bool GameClock::ShouldDraw(uint32_t time) const {
  if (GameFrame::drawingSuspended) return false;
  if (turnCredit > 1.0f) return true;
  uint32_t interval = GetTickInterval();
  uint32_t elapsed = ElapsedTicks(time, lastTickTime);
  if (interval > elapsed && interval - elapsed < 16) return false;
  if (firstTick || behind) return false;
  return true;
}

bool GameClock::MenuFrameStep(uint32_t time) {
  renderTime.Update(time);
  frameTime = time;
  InGameInterface::FrameStep(time);
  return true;
}

bool GameClock::EndChecksApply() const {
  int32_t s = AppState();
  return endChecksEnabled && !gameOver && InBattleState(s) && !GameFrame::SimulationSceneMode() &&
         !GameFrame::SimulationInterfaceMode();
}

namespace {

// A standing building keeps its owner in the match: one neither destroyed nor
// being removed.
bool HasStandingBuilding(int32_t player) {
  BuildingManager::Cursor cursor = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(player, cursor))
    if (!b->IsDestroyed() && !b->IsInactive()) return true;
  return false;
}

bool HasLivingUnit(int32_t player) {
  if (!UnitManager::IsInitialised()) return false;
  UnitManager::Cursor cursor{};
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u; u = UnitManager::GetNextPlayerUnit(player, cursor))
    if (!u->IsDeadOrDying()) return true;
  return false;
}

}  // namespace

void GameClock::CheckEliminations() {
  if (!EndChecksApply()) return;
  bool marked = false;
  uint32_t condition = GameSetup::Instance().gameType;
  for (int i = 0; i < 8; ++i) {
    Player* p = PlayerManager::GetPlayer(i);
    if (!p || !p->active || p->defeated) continue;
    bool beaten = condition == 1 ? !HasStandingBuilding(i) : !HasLivingUnit(i) && !HasStandingBuilding(i);
    if (beaten) {
      PlayerManager::DefeatPlayer(i);
      HudHintHooks::PlayerOut(i);
      marked = true;
    }
  }
  if (marked) CheckGameEnd();
}

bool GameClock::IsGameOver() const {
  if (timeLimitEnabled && timeLimitRemaining == 0) return true;
  // Victory condition 3 (the setup's game type, not the networked game type 3
  // of the game settings): the place-of-power score.
  if (GameSetup::Instance().gameType == 3 && PlaceOfPowerLeaderWins()) return true;
  // Every active, undefeated player allied with every other ends the match.
  for (int a = 0; a < 9; ++a) {
    const Player* pa = PlayerManager::GetPlayer(a);
    if (!pa || !pa->active || pa->defeated) continue;
    for (int b = a + 1; b < 9; ++b) {
      const Player* pb = PlayerManager::GetPlayer(b);
      if (pb && pb->active && !pb->defeated && !PlayerManager::AreAllied(a, b)) return false;
    }
  }
  return true;
}

// Places of power: one standing player ahead of every other standing player
// (among 0..8, at least one other) by the points the time left could still pay.
bool GameClock::PlaceOfPowerLeaderWins() const {
  const int32_t left = timeLimitRemaining > 0 ? timeLimitRemaining / 1000 : 0;
  const uint32_t margin = PlayerManager::PlaceOfPowerPoints(static_cast<uint32_t>(left));
  auto standing = [](int32_t i) {
    const Player* p = PlayerManager::GetPlayer(i);
    return p && p->active && !p->defeated;
  };
  for (int32_t a = 0; a < 9; ++a) {
    if (!standing(a)) continue;
    const uint32_t score = static_cast<uint32_t>(PlayerManager::players[a].placeOfPowerScore);
    bool others = false, leads = true;
    for (int32_t b = 0; b < 9 && leads; ++b) {
      if (b == a || !standing(b)) continue;
      others = true;
      leads = score >= margin + static_cast<uint32_t>(PlayerManager::players[b].placeOfPowerScore);
    }
    if (others && leads) return true;
  }
  return false;
}

void GameClock::ComputeWinners(int32_t* table, int count) const {
  for (int i = 0; i < count; ++i) table[i] = 1;
  int first = -1;
  for (int i = 0; i < 9 && first < 0; ++i) {
    const Player* p = PlayerManager::GetPlayer(i);
    if (p && p->active && !p->defeated) first = i;
  }
  if (first < 0 || first >= count) return;
  table[first] = 0;
  int32_t team = PlayerManager::GetPlayerTeam(first);
  if (team == -1 || team == 0) return;
  for (int i = 0; i < 10 && i < count; ++i) {
    const Player* p = PlayerManager::GetPlayer(i);
    if (p && p->active && !p->defeated && p->team == team) table[i] = 0;
  }
}

void GameClock::SetPlayerResults() const {
  const GameSetup& setup = GameSetup::Instance();
  int32_t teams[PlayerManager::kPlayerCount];
  for (int i = 0; i < PlayerManager::kPlayerCount; ++i) teams[i] = static_cast<int32_t>(setup.slots[i].team);
  PlayerManager::SetMatchOutcomes(teams);
}

void GameClock::CheckGameEnd() {
  if (!EndChecksApply() || !IsGameOver()) return;
  gameOver = 1;
  timeLimitEnabled = 0;
  // The computer players stop building, training, gathering and fighting.
  AIManager::SwitchOffBehaviours();
  SetPlayerResults();
  int32_t table[10];
  ComputeWinners(table, 10);
  int32_t local = Z_Session::Instance().GetLocalPlayerId();
  localResult = (local >= 0 && local < 10) ? table[local] : 1;
  endTick = tickCount + kEndTicks;
  // The turns keep flowing until the end tick: the session leaves the game
  // there, once the closing ticks have run on turns like every other.
}
