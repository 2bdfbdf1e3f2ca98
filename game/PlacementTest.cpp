/*
 * Sets up the placement test's static state once; after Shutdown, Init clears both handles again.
 */
#include "game/PlacementTest.h"

uint32_t PlacementTest::excludedHandles[2] = {PlacementTest::kNoHandle, PlacementTest::kNoHandle};
uint8_t PlacementTest::ready = 0;

void PlacementTest::Init() {
  if (ready) return;
  excludedHandles[0] = excludedHandles[1] = kNoHandle;
  ready = 1;
}

void PlacementTest::Shutdown() { ready = 0; }
