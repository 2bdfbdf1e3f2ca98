/*
 * Writes trace lines to the debugger output when tracing is on, and names the application states
 * for them. Line and State both ask Enabled first, so a run without tracing formats nothing.
 */
#include "game/Trace.h"

#include <cstdio>
#include <cstdlib>

#include "game/ApplicationState.h"
#include "platform/Debugger.h"

namespace trace {

bool Enabled() {
  // Read once, on the first call; changing the variable later has no effect on this run.
  static const bool on = std::getenv("VORNS_TRACE") != nullptr;
  return on;
}

void Line(const char* kind, const char* what) {
  if (!Enabled()) return;
  // Room for the longest line a caller builds (512) after its kind.
  char text[640];
  // The fixed parts and the terminator take 10 bytes, so a 512-character text leaves 118 for its
  // kind. Anything longer is cut, newline included.
  std::snprintf(text, sizeof text, "vorns: %s %s\n", kind, what);
  platform::DebugOutput(text);
}

// The old state only serves to drop changes that change nothing; the line names the new one.
void State(int from, int to) {
  if (!Enabled() || from == to) return;
  char text[128];
  std::snprintf(text, sizeof text, "vorns: state %d %s\n", to, ApplicationStateName(to));
  platform::DebugOutput(text);
}

}  // namespace trace

const char* ApplicationStateName(int32_t state) {
  switch (state) {
    case kStateStartUp: return "StartUp";
    case kStateFrontEnd: return "FrontEnd";
    case kStateBattle: return "Battle";
    case kStateNetworkBattle: return "NetworkBattle";
    case kStateBattleLoading: return "BattleLoading";
    case kStateMainMenuLoadStart: return "MainMenuLoadStart";
    case kStateMainMenuLoad: return "MainMenuLoad";
    case kStateBattleStart: return "BattleStart";
    case kStateNetworkBattleStart: return "NetworkBattleStart";
    case kStateReturnToFrontEnd: return "ReturnToFrontEnd";
    case kStateReloadBattle: return "ReloadBattle";
    case kStateEndBattle: return "EndBattle";
    case kStateBattleEndFade: return "BattleEndFade";
    case kStateEndGame: return "EndGame";
    case kStateBattleResults: return "BattleResults";
    case kStateQuit: return "Quit";
    default: return "?";
  }
}
