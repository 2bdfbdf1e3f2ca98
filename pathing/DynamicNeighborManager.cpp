/*
 * Links the pieces of a connection set into the regions they cross and unlinks them again, using a
 * fixed pool of items held in one static state. Adding finds the set, picks the region map of its
 * category, and appends one item per piece and resolved region. Removing walks the same pieces and
 * regions, so it must run while the set still exists with the pieces and regions it was added
 * with.
 */
#include "pathing/DynamicNeighborManager.h"

#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"

namespace {

struct State {
  RegionAttachedItem items[DynamicNeighborManager::kMaxItems];
  bool used[DynamicNeighborManager::kMaxItems] = {};
  uint32_t usedCount = 0;
};

State& S() {
  static State state;
  return state;
}

// The lowest free item, so equal loads hand out equal items.
RegionAttachedItem* TakeItem() {
  State& s = S();
  for (uint32_t i = 0; i < DynamicNeighborManager::kMaxItems; ++i) {
    if (s.used[i]) continue;
    s.used[i] = true;
    ++s.usedCount;
    // A reused item still carries its old next pointer, which would lead the tail walk in
    // AddNeighbors into another list.
    s.items[i] = RegionAttachedItem{};
    return &s.items[i];
  }
  return nullptr;
}

void GiveBack(RegionAttachedItem* item) {
  State& s = S();
  // An item below the array gives a negative difference, which becomes huge as unsigned and fails
  // the range check.
  const uint64_t i = uint64_t(item - s.items);
  if (i >= DynamicNeighborManager::kMaxItems || !s.used[i]) return;
  s.used[i] = false;
  --s.usedCount;
}

RegionMap* MapOf(const ConnectionSet& set) { return RegionMap::Global(static_cast<uint32_t>(set.category)); }

}  // namespace

void DynamicNeighborManager::Init() { Reset(); }

void DynamicNeighborManager::Reset() {
  State& s = S();
  for (bool& u : s.used) u = false;
  s.usedCount = 0;
}

uint32_t DynamicNeighborManager::ItemsNeeded(uint32_t setId) {
  const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(setId);
  if (!set) return 0;
  uint32_t n = 0;
  for (const ConnectionPiece* piece : set->pieces) n += uint32_t(piece->regions.size());
  return n;
}

uint32_t DynamicNeighborManager::FreeItemCount() { return kMaxItems - S().usedCount; }

bool DynamicNeighborManager::AddNeighbors(uint32_t kind, uint32_t setId) {
  ConnectionSet* set = kind == kConnectionSet ? ConnectionSetManager::FindNodeByKey(setId) : nullptr;
  RegionMap* map = set ? MapOf(*set) : nullptr;
  // Checking the whole need first means TakeItem cannot run out halfway. With 195 items used, a
  // set of two pieces crossing three regions each needs 6 of 5 and is refused untouched. Ids
  // without a region are counted too, so the need may be overestimated.
  if (!set || !map || ItemsNeeded(setId) > FreeItemCount()) return false;
  for (uint32_t i = 0; i < set->pieces.size(); ++i) {
    const ConnectionPiece& piece = *set->pieces[i];
    for (uint16_t regionId : piece.regions) {
      RegionNode* region = map->GetRegionById(regionId);
      if (!region) continue;
      RegionAttachedItem* item = TakeItem();
      item->kind = kind;
      item->key = setId;
      item->piece = i;
      item->mask = piece.mask;
      RegionAttachedItem** tail = &region->attachedHead;
      while (*tail) tail = &(*tail)->next;
      *tail = item;
      ++region->attachedCount;
    }
  }
  return true;
}

void DynamicNeighborManager::RemoveNeighbors(uint32_t kind, uint32_t setId) {
  ConnectionSet* set = ConnectionSetManager::FindNodeByKey(setId);
  RegionMap* map = set ? MapOf(*set) : nullptr;
  if (!set || !map) return;
  for (const ConnectionPiece* piece : set->pieces) {
    for (uint16_t regionId : piece->regions) {
      RegionNode* region = map->GetRegionById(regionId);
      if (!region) continue;
      RegionAttachedItem** link = &region->attachedHead;
      while (*link) {
        RegionAttachedItem* item = *link;
        // Matching ignores the piece, so a region shared by two pieces loses both items on the
        // first visit.
        if (item->kind == kind && item->key == setId) {
          *link = item->next;
          GiveBack(item);
          if (region->attachedCount > 0) --region->attachedCount;
        } else {
          link = &item->next;
        }
      }
    }
  }
}
