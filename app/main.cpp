// The game executable: everything happens in the application shell.
#include "foundation/EngineCore.h"
#include "game/AppMain.h"

// The engine core (processor detection, floating-point mode, sine table, fatal
// hooks) starts during static initialisation, before main, and ends at exit.
static EngineCoreScope g_engineCore;

int main(int argc, char** argv) { return RunApplication(argc, argv); }
