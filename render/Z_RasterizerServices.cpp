/*
 * Turns rasterizer events into atomic flags that other threads can poll: a device error prints its
 * text and requests quitting, while a device reset counts a rebuild or marks one as pending.
 * InstallStandIns has to run before either event reaches these callbacks.
 */
#include "render/Z_RasterizerServices.h"

#include <cstdio>
#include <string>

#include "render/Z_Rasterizer.h"

Z_RasterizerServices::PoolCapacities Z_RasterizerServices::poolCapacities;
std::atomic<bool> Z_RasterizerServices::quitRequested{false};
std::atomic<bool> Z_RasterizerServices::battleLoading{false};
std::atomic<bool> Z_RasterizerServices::rebuildPending{false};
std::atomic<int> Z_RasterizerServices::rebuildCount{0};

void Z_RasterizerServices::ErrorCallback(uint32_t, int code, int32_t result) {
  std::string text = Z_Rasterizer::BuildErrorMessage(code, result);
  std::fprintf(stderr, "Z_Rasterizer Error %d (0x%08X): %s", code, unsigned(result), text.c_str());
  quitRequested = true;
}

void Z_RasterizerServices::AfterResetCallback(uint32_t) {
  if (battleLoading) {
    // Several resets during one load leave a single pending mark, and rebuildCount does not move.
    rebuildPending = true;
    return;
  }
  ++rebuildCount;
}

void Z_RasterizerServices::InstallStandIns() {
  Z_Rasterizer::SetShowErrorMessages(false);
  Z_Rasterizer::SetErrorCallback(&ErrorCallback, 0);
  Z_Rasterizer::SetAfterResetCallback(&AfterResetCallback, 0);
}
