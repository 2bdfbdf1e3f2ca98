#pragma once
// What a computer player has queued but not yet started: the entries waiting
// behind the running one in its buildings' production queues. Their costs
// are committed though not yet charged.
#include <cstdint>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/ProductionQueue.h"

// Calls fn(id) for each waiting entry of the kind in the player's buildings.
template <class Fn>
void ForEachWaitingProduction(int32_t player, ProductionQueue::Kind kind, Fn&& fn) {
  BuildingManager::Cursor c = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, c); b;
       b = BuildingManager::NextBuildingOfPlayer(player, c)) {
    ProductionQueue& q = b->Queue();
    for (uint32_t i = q.IsRunning() ? 1 : 0; i < q.Count(); ++i) {
      const ProductionQueue::Entry* e = q.At(i);
      if (e && e->kind == kind) fn(e->id);
    }
  }
}
