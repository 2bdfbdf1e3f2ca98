// The game executable: everything happens in the application shell.
#include "foundation/EngineCore.h"
#include "game/AppMain.h"
#include "script/exports/ScriptExports.h"

// The engine core (processor detection, floating-point mode, sine table, fatal
// hooks) starts during static initialisation, before main, and ends at exit.
static EngineCoreScope g_engineCore;

int main(int argc, char** argv) {
  // The mission scripts bind to the game's exports, the one library above the shell.
  ScriptExports::Install();
  return RunApplication(argc, argv);
}
