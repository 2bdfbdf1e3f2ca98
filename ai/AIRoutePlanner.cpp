/*
 * Keeps a non-owning pointer to the player; Init always succeeds.
 */
#include "ai/AIRoutePlanner.h"

bool AIRoutePlanner::Init(AIPlayer& player) {
  owner = &player;
  return true;
}

void AIRoutePlanner::Reset() { owner = nullptr; }
