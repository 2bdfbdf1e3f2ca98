// The game executable. The application shell is not built yet: for now the
// program checks that the demo content folder exists and says what it cannot do.
#include <cstdio>

#include "platform/BaseFolder.h"

int main(int, char**) {
  std::fprintf(stderr,
               "vorns: base folder %s\n"
               "vorns: the application shell (window, start-up sequence, game loop) is not built yet;\n"
               "vorns: nothing more to run.\n",
               platform::BaseFolder().c_str());
  return 0;
}
