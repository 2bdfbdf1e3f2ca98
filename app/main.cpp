// The game executable. The application shell is not built yet: for now the
// program checks that the demo content folder exists and says what it cannot do.
#include <cstdio>

#include "foundation/EngineCore.h"
#include "platform/BaseFolder.h"

// The engine core (processor detection, floating-point mode, sine table, fatal
// hooks) starts during static initialisation, before main, and ends at exit.
static EngineCoreScope g_engineCore;

int main(int, char**) {
  std::fprintf(stderr,
               "vorns: base folder %s\n"
               "vorns: the application shell (window, start-up sequence, game loop) is not built yet;\n"
               "vorns: nothing more to run.\n",
               platform::BaseFolder().c_str());
  return 0;
}
