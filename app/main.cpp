// The game executable: everything happens in the application shell.
#include "game/AppMain.h"

int main(int argc, char** argv) { return RunApplication(argc, argv); }
