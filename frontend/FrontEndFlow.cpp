#include "frontend/FrontEndFlow.h"

int32_t FrontEndFlow::screen = -1;
int32_t FrontEndFlow::previousScreen = -1;
uint8_t FrontEndFlow::followUp = 0;
uint8_t FrontEndFlow::commandLineGame = 0;
void (*FrontEndFlow::quitHook)() = nullptr;

void FrontEndFlow::FrameStep(int32_t) {}

void FrontEndFlow::GoTo(int32_t kind) {
  if (kind < 0 || kind > 64) return;
  previousScreen = screen;
  screen = kind;
}

void FrontEndFlow::Quit() {
  if (quitHook) quitHook();
}
