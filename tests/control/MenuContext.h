#pragma once
// The menus' input context live, with the interface's handlers, as the front
// end has it: the interface's keys, mouse and characters reach the UI
// manager's screens and the world cursor.
#include "control/InputContextStack.h"
#include "control/InputContexts.h"
#include "hud/InGameInterface.h"

inline void UseMenuContext() {
  InGameInterface::InstallInputHandlers();
  InGameInterface::inputEnabled = 1;
  BuildInputContexts();
  InputContextStack::Reset(InputContextStack::kMenus);
}
