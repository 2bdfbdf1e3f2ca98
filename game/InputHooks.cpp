/*
 * Connects the input layer to the game through function pointers, so that layer asks for the side,
 * the pause and the screenshot without calling their owners directly. Install sets these once;
 * EnterBattle relies on them at each battle load.
 */
#include "game/InputHooks.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/InputContextStack.h"
#include "control/InputContexts.h"
#include "control/KeyActions.h"
#include "control/KeyBindings.h"
#include "game/GameFrame.h"
#include "game/KeyActionHooks.h"
#include "game/Trace.h"
#include "hud/InGameInterface.h"
#include "net/GamePause.h"

namespace {

// Without a local player the result is false and side keeps its old value.
bool LocalPlayerSide(int32_t& side) {
  const Player* local = PlayerManager::GetLocalPlayer();
  if (!local) return false;
  side = local->side;
  return true;
}

void TraceStack(const char* what) { trace::Line("input contexts", what); }

}  // namespace

void InputHooks::Install() {
  InGameInterface::InstallInputHandlers();
  InputContexts::localPlayerSide = &LocalPlayerSide;
  KeyActions::hooks.requestScreenshot = [] { GameFrame::ScreenshotRequested = 1; };
  KeyActions::hooks.paused = [] { return GamePause::IsPaused(); };
  // Fills other entries of the same hooks table, leaving the two above as set.
  KeyActionHooks::Install();
  InputContextStack::traceHook = &TraceStack;
  KeyBindings::Active().SetDefaults();
  BuildInputContexts();
}

void InputHooks::EnterBattle() {
  KeyActions::ResetState();
  BuildInputContexts();
  // Last, so the battle context goes live only after the rebuild.
  InputContextStack::Reset(InputContextStack::kBattle);
}
