#pragma once
#include <cstdint>

// The application state word: what each frame does. 10 and 11 are never set.
enum ApplicationState : int32_t {
  kStateStartUp = -1,
  kStateFrontEnd = 0,
  kStateBattle = 1,
  kStateNetworkBattle = 2,
  kStateBattleLoading = 3,
  kStateMainMenuLoadStart = 4,
  kStateMainMenuLoad = 5,
  kStateBattleStart = 6,
  kStateNetworkBattleStart = 7,
  kStateReturnToFrontEnd = 8,
  kStateReloadBattle = 9,
  kStateEndBattle = 12,
  kStateBattleEndFade = 13,
  kStateEndGame = 14,
  kStateQuit = 15,
  // The battle is over and confirmed: its results show over it.
  kStateBattleResults = 16,
};

// The name of a state for the trace ("?" for a value no handler knows).
const char* ApplicationStateName(int32_t state);
