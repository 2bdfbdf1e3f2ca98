#include "hud/Minimap.h"

uint32_t Minimap::refreshes = 0;
uint32_t Minimap::forcedRefreshes = 0;
uint32_t Minimap::calls_ = 0;

void Minimap::Refresh(bool forced) {
  if (forced) {
    ++forcedRefreshes;
    ++refreshes;
    return;
  }
  if (++calls_ % 5 == 0) ++refreshes;
}
