/*
 * Chooses start locations and writes them into the player records. Missions hand them out by
 * index, other games follow a shuffled order, and a team start puts one member on a drawn location
 * and the others on the nearest free ones by path length. AssignStartLocations first checks that
 * the locations suffice, and the search for a free one in AssignTeams needs that check in order to
 * end. The draws come from a shared generator, so their number and order must not change between
 * machines.
 */
#include "buildings/StartLocations.h"

#include <vector>

#include "buildings/PlayerManager.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"

namespace {

bool TakesPart(uint32_t kind) { return kind == 1 || kind == 3; }

// A slot without a player is passed over, but the caller still counts the location as used.
void GiveLocation(int32_t slot, const Z_Vector& at) {
  if (Player* p = PlayerManager::GetPlayer(slot)) p->startPosition = {at.x, at.y, at.z, 1.0f};
}

struct TeamRecord {
  int32_t team = 0;
  uint32_t count = 0;
  int32_t members[StartLocations::kSlotCount] = {};  // the slot added last first
};

int CompareCounts(const TeamRecord* a, const TeamRecord* b) {
  return a->count < b->count ? -1 : (a->count > b->count ? 1 : 0);
}

struct LocationDistance {
  float length = 0;
  uint32_t index = 0;
};

// Shortest first; a location with no path (length 0) after every reachable
// one, those in index order, so that no team mate is sent where it cannot walk.
int CompareDistances(const LocationDistance* a, const LocationDistance* b) {
  const bool aNone = !(a->length > 0.0f), bNone = !(b->length > 0.0f);
  if (aNone != bNone) return aNone ? 1 : -1;
  if (aNone) return a->index < b->index ? -1 : (a->index > b->index ? 1 : 0);
  return a->length < b->length ? -1 : (a->length > b->length ? 1 : 0);
}

bool AssignTeams(const StartLocations::Input& in) {
  const uint32_t n = in.locationCount;
  std::vector<TeamRecord> records;
  // The list holds pointers into records, so the vector must not reallocate. There are at most
  // kSlotCount teams, one per slot, and this reserve covers them.
  records.reserve(StartLocations::kSlotCount);
  Z_List<TeamRecord> teams;
  teams.Init(StartLocations::kSlotCount, StartLocations::kSlotCount);
  for (int32_t slot = 0; slot < StartLocations::kSlotCount; ++slot) {
    if (!TakesPart(in.slotKinds[slot])) continue;
    TeamRecord* record = nullptr;
    for (auto* node = teams.Head(); node; node = node->next)
      if (node->value->team == in.slotTeams[slot]) record = node->value;
    if (record) {
      // Removed here and added again below, so the list runs by the slot that joined each team
      // last.
      teams.RemoveValue(record);
    } else {
      records.push_back(TeamRecord{in.slotTeams[slot], 0, {}});
      record = &records.back();
    }
    // Shifts from the back to free index 0: slots 2, 5 and 7 of one team end as 7, 5, 2.
    for (uint32_t m = record->count; m > 0; --m) record->members[m] = record->members[m - 1];
    record->members[0] = slot;
    ++record->count;
    teams.Add(record);
  }
  teams.SetCompare(&CompareCounts);
  // The opposite direction to the sort by distance below, so the largest team picks first, while
  // the most locations are free.
  teams.Sort(false);

  std::vector<uint8_t> used(n, 0);
  std::vector<LocationDistance> distances(n);
  Z_List<LocationDistance> order;
  order.Init(n ? n : 1, n ? n : 1);
  for (auto* node = teams.Head(); node; node = node->next) {
    const TeamRecord& team = *node->value;
    // One draw per team; its other members cost none.
    uint32_t r = in.below ? in.below(n) % n : 0;
    while (used[r]) r = (r + 1) % n;
    used[r] = 1;
    GiveLocation(team.members[0], in.locations[r]);
    order.Init(n, n);
    for (uint32_t i = 0; i < n; ++i) {
      distances[i] = {in.pathLength ? in.pathLength(in.locations[r], in.locations[i]) : 0.0f, i};
      order.Add(&distances[i]);
    }
    order.SetCompare(&CompareDistances);
    order.Sort(true);
    for (uint32_t m = 1; m < team.count; ++m) {
      auto* near = order.Head();
      while (near && used[near->value->index]) near = near->next;
      if (!near) return false;
      used[near->value->index] = 1;
      GiveLocation(team.members[m], in.locations[near->value->index]);
    }
  }
  return true;
}

}  // namespace

void StartLocations::RandomOrder(uint32_t n, const std::function<uint32_t(uint32_t)>& below, uint32_t* out) {
  std::vector<uint8_t> taken(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    // With n = 4 and draws 2, 2, 1, 2 the order is 2, 3, 1, 0: the second 2 steps to 3, the last
    // one past 3 to 0.
    uint32_t r = below ? below(n) % n : i;
    if (i > 0)
      while (taken[r]) r = (r + 1) % n;
    taken[r] = 1;
    out[i] = r;
  }
}

bool StartLocations::AssignStartLocations(const Input& in) {
  if (in.gameMode == 0 || in.gameMode == 1) {
    // The last list entry is player 9, who gets none.
    for (uint32_t i = 0; i + 1 < in.levelPlayerCount && i < in.locationCount; ++i)
      GiveLocation(static_cast<int32_t>(i), in.locations[i]);
    return true;
  }
  uint32_t takingPart = 0;
  for (uint32_t kind : in.slotKinds) takingPart += TakesPart(kind) ? 1 : 0;
  // With nobody taking part there is nothing to place, which counts as success even without
  // locations.
  if (takingPart > in.locationCount || !in.locations) return takingPart == 0;
  if (in.teamStart) return AssignTeams(in);
  std::vector<uint32_t> order(in.locationCount);
  RandomOrder(in.locationCount, in.below, order.data());
  uint32_t next = 0;
  for (int32_t slot = 0; slot < kSlotCount; ++slot)
    if (TakesPart(in.slotKinds[slot])) GiveLocation(slot, in.locations[order[next++]]);
  return true;
}
