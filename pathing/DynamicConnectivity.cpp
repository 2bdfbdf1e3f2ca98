/*
 * Keeps the extra links between metaregions that walkable surfaces and open roadblocks supply, and
 * answers whether one metaregion reaches another over them. Links are pooled records, mirrored per
 * index and layer in a bit matrix of direct links and one of everything reachable. Init installs
 * the set manager's hooks, and SizeMatrices must set a metaregion count before links are accepted.
 * Adding a source extends the closure; removing one rebuilds it from the records that are left.
 */
#include "pathing/DynamicConnectivity.h"

#include <vector>

#include "foundation/Z_BitArray.h"
#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionRecord.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"
#include "pathing/Roadblock.h"
#include "pathing/RoadblockManager.h"

namespace {

// Direct links and their closure for one (index, layer): both N x N bits,
// bit (from x N + to); closure row i holds every metaregion i reaches.
struct Matrices {
  Z_BitArray direct;
  Z_BitArray closure;
};

struct State {
  ConnectionRecord records[DynamicConnectivity::kRecordCount];
  std::vector<uint32_t> freeRecords;  // indexes, taken from the back
  std::vector<uint32_t> usedRecords;  // indexes, in the order added
  Matrices matrices[2][2];            // [index][layer]
  // Side length N of the matrices; while it is 0, every id is out of range.
  uint32_t count = 0;
  uint8_t initialised = 0;
};

State& S() {
  static State state;
  return state;
}

bool ValidPair(int32_t index, int32_t layer) { return (index == 0 || index == 1) && (layer == 0 || layer == 1); }

bool InRange(int32_t id) { return id >= 0 && static_cast<uint32_t>(id) < S().count; }

// With 5 metaregions, from 2 to 3 is bit 13. Both ids must be below count, or the bit falls in
// another row or past the end.
uint32_t Bit(uint32_t from, uint32_t to) { return from * S().count + to; }

void ResetRecord(ConnectionRecord& r) { r = ConnectionRecord{}; }

// Adapters from the manager's hook signature to set ids: a new set goes straight to adding, a
// changed one has its enabled flag looked at first.
void RegisterSet(ConnectionSet& set) { DynamicConnectivity::AddSurfaceLinks(static_cast<int32_t>(set.id)); }
void RefreshSet(ConnectionSet& set) { DynamicConnectivity::OnSurfaceChanged(static_cast<int32_t>(set.id)); }

}  // namespace

bool DynamicConnectivity::Init() {
  State& s = S();
  s.freeRecords.clear();
  s.usedRecords.clear();
  s.freeRecords.reserve(kRecordCount);
  s.usedRecords.reserve(kRecordCount);
  // Counts down so that record 0 ends at the back and is taken first.
  for (uint32_t i = kRecordCount; i-- > 0;) {
    ResetRecord(s.records[i]);
    s.freeRecords.push_back(i);
  }
  // From here on CreateSet and SetEnabled report their sets; a set created earlier gets no
  // register call.
  ConnectionSetManager::SetConnectivityHooks(RegisterSet, RefreshSet);
  s.initialised = 1;
  return true;
}

bool DynamicConnectivity::IsInitialised() { return S().initialised != 0; }

void DynamicConnectivity::SizeMatrices(uint32_t metaregionCount) {
  State& s = S();
  // The bit arrays count in 32 bits: a count whose square does not fit gets no matrices.
  const uint64_t bits = uint64_t{metaregionCount} * metaregionCount;
  // 65535 squared still fits in 32 bits; 65536 squared is one past the limit, so count becomes 0
  // and AddLink refuses every link.
  s.count = bits <= UINT32_MAX ? metaregionCount : 0;
  for (auto& byIndex : s.matrices)
    for (Matrices& m : byIndex) {
      m.direct.Allocate(static_cast<uint32_t>(uint64_t{s.count} * s.count));
      m.closure.Allocate(static_cast<uint32_t>(uint64_t{s.count} * s.count));
    }
  // Without links every metaregion reaches itself.
  for (int32_t index = 0; index < 2; ++index)
    for (int32_t layer = 0; layer < 2; ++layer) UpdateClosure(index, layer);
}

bool DynamicConnectivity::LevelReset() {
  State& s = S();
  if (!s.initialised) return false;
  // Returns the newest first: after records 0, 1, 2 were used in turn, 0 is again the next one
  // taken.
  while (!s.usedRecords.empty()) {
    ResetRecord(s.records[s.usedRecords.back()]);
    s.freeRecords.push_back(s.usedRecords.back());
    s.usedRecords.pop_back();
  }
  for (auto& byIndex : s.matrices)
    for (Matrices& m : byIndex) {
      // The sizes stay, and count with them. The closure loses even its self bits, which
      // AreConnected makes up for by testing equal ids itself.
      m.direct.ClearAll();
      m.closure.ClearAll();
    }
  return true;
}

bool DynamicConnectivity::Shutdown() {
  State& s = S();
  if (!s.initialised) return false;
  s.freeRecords.clear();
  s.usedRecords.clear();
  for (auto& byIndex : s.matrices)
    for (Matrices& m : byIndex) {
      m.direct.Release();
      m.closure.Release();
    }
  // The hooks remain installed, but with the flag down and count 0 a call through them adds
  // nothing.
  s.count = 0;
  s.initialised = 0;
  return true;
}

// Sets only the direct bit, so the caller must run UpdateClosure after its last link. Null can
// mean a link that is already there as well as a bad argument or a full pool. The pointer returned
// is into the pool, and the record keeps its contents until the link is removed.
const ConnectionRecord* DynamicConnectivity::AddLink(int32_t index, int32_t from, int32_t to, int32_t type,
                                                     int32_t key, int32_t layer) {
  State& s = S();
  if (!s.initialised || !ValidPair(index, layer) || !InRange(from) || !InRange(to)) return nullptr;
  for (uint32_t i : s.usedRecords) {
    const ConnectionRecord& r = s.records[i];
    // All six fields count, so two surfaces joining the same metaregions have a record each.
    if (r.from == from && r.to == to && r.type == type && r.key == key && r.index == index && r.layer == layer)
      return nullptr;
  }
  // A full pool leaves the link out; the closure then lacks it.
  if (s.freeRecords.empty()) return nullptr;
  const uint32_t slot = s.freeRecords.back();
  s.freeRecords.pop_back();
  s.usedRecords.push_back(slot);
  ConnectionRecord& r = s.records[slot];
  r.from = from;
  r.to = to;
  r.type = type;
  r.key = key;
  r.index = index;
  r.layer = layer;
  s.matrices[index][layer].direct.Set(Bit(static_cast<uint32_t>(from), static_cast<uint32_t>(to)), true);
  return &r;
}

void DynamicConnectivity::RemoveLinks(int32_t type, int32_t key) {
  State& s = S();
  if (!s.initialised) return;
  // Copies, because resetting a record wipes the from and to needed below.
  std::vector<ConnectionRecord> removed;
  for (size_t i = 0; i < s.usedRecords.size();) {
    ConnectionRecord& r = s.records[s.usedRecords[i]];
    if (r.type != type || r.key != key) {
      ++i;
      continue;
    }
    removed.push_back(r);
    ResetRecord(r);
    s.freeRecords.push_back(s.usedRecords[i]);
    // No step forward after this: the next entry has moved into position i.
    s.usedRecords.erase(s.usedRecords.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // A direct bit may have several suppliers: if surfaces 3 and 5 both link 2 to 7, removing
  // surface 3 leaves the bit set.
  for (const ConnectionRecord& gone : removed) {
    bool supplied = false;
    for (uint32_t i : s.usedRecords)
      supplied = supplied || (s.records[i].from == gone.from && s.records[i].to == gone.to);
    if (supplied) continue;
    const uint32_t bit = Bit(static_cast<uint32_t>(gone.from), static_cast<uint32_t>(gone.to));
    for (auto& byIndex : s.matrices)
      for (Matrices& m : byIndex) m.direct.Set(bit, false);
  }
  for (int32_t index = 0; index < 2; ++index)
    for (int32_t layer = 0; layer < 2; ++layer) {
      // UpdateClosure only sets bits, so reach that went with the removed links must be wiped
      // first.
      ClearClosure(index, layer);
      UpdateClosure(index, layer);
    }
}

void DynamicConnectivity::ClearClosure(int32_t index, int32_t layer) {
  if (ValidPair(index, layer)) S().matrices[index][layer].closure.ClearAll();
}

// Finds what each metaregion reaches by following the records. It adds to the closure without
// clearing, which is enough after new links because they can only widen reach. Links run one way:
// 0 to 1 and 1 to 2 give row 0 the bits 0, 1 and 2, but row 2 only bit 2.
void DynamicConnectivity::UpdateClosure(int32_t index, int32_t layer) {
  State& s = S();
  if (!ValidPair(index, layer)) return;
  const uint32_t n = s.count;
  Z_BitArray& closure = s.matrices[index][layer].closure;
  std::vector<uint32_t> queue;
  std::vector<uint8_t> seen(n);
  for (uint32_t start = 0; start < n; ++start) {
    // Breadth first over the links of this index and layer; the start is always its own.
    queue.assign(1, start);
    seen.assign(n, 0);
    seen[start] = 1;
    // The queue grows during the loop, so it is walked by index; seen keeps a metaregion from
    // being queued twice and so ends cycles.
    for (size_t head = 0; head < queue.size(); ++head) {
      const int32_t p = static_cast<int32_t>(queue[head]);
      for (uint32_t i : s.usedRecords) {
        const ConnectionRecord& r = s.records[i];
        if (r.index != index || r.layer != layer || r.from != p) continue;
        const uint32_t to = static_cast<uint32_t>(r.to);
        if (seen[to]) continue;
        seen[to] = 1;
        queue.push_back(to);
      }
    }
    // By now the queue holds exactly the metaregions reached from start.
    for (uint32_t v : queue) closure.Set(Bit(start, v), true);
  }
}

void DynamicConnectivity::AddRoadblockLinks(int32_t roadblockId) {
  const Roadblock* block = RoadblockManager::FindById(roadblockId);
  const RegionMap* map = RegionMap::Global(0);
  // A closed roadblock gets no links here; OnRoadblockChanged removes those it had.
  if (!block || block->closed || !map) return;
  const int32_t own = static_cast<int32_t>(block->metaregionId);
  const uint32_t bits = block->members.BitCount();
  for (uint32_t i = 0; i < bits; ++i) {
    if (!block->members.Test(i)) continue;
    const RegionNode* region = map->GetRegionById(i);
    if (!region) continue;
    for (const RegionNeighbour& n : region->neighbours) {
      const RegionNode* other = map->GetRegionById(n.regionId);
      // Only a border to another metaregion needs a link.
      if (!other || other->metaregionId == block->metaregionId) continue;
      const int32_t meta = static_cast<int32_t>(other->metaregionId);
      for (int32_t layer = 0; layer < 2; ++layer) {
        // Both directions are added because a record runs one way. Several regions along the same
        // border repeat the pair, and AddLink drops the repeats.
        AddLink(0, own, meta, ConnectionRecord::kRoadblock, roadblockId, layer);
        AddLink(0, meta, own, ConnectionRecord::kRoadblock, roadblockId, layer);
      }
    }
  }
  for (int32_t index = 0; index < 2; ++index)
    for (int32_t layer = 0; layer < 2; ++layer) UpdateClosure(index, layer);
}

void DynamicConnectivity::OnRoadblockChanged(int32_t roadblockId) {
  const Roadblock* block = RoadblockManager::FindById(roadblockId);
  if (!block) return;
  if (block->closed) RemoveLinks(ConnectionRecord::kRoadblock, roadblockId);
  else AddRoadblockLinks(roadblockId);
}

void DynamicConnectivity::AddSurfaceLinks(int32_t setId) {
  // The sign test comes before the cast, which would turn a negative id into a large key.
  const ConnectionSet* set = setId > 0 ? ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(setId)) : nullptr;
  if (!set) return;
  const uint32_t n = set->PieceCount();
  for (int32_t layer = 0; layer < 2; ++layer) {
    const Z_BitArray& joined = set->connected[layer];
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t bit = k + j * n;
        if (j == k || bit >= joined.BitCount() || !joined.Test(bit)) continue;
        const ConnectionPiece* a = set->Piece(j);
        const ConnectionPiece* b = set->Piece(k);
        if (!a || !b || a->metaregionId == b->metaregionId) continue;
        // One direction is enough here: the loops also visit (k, j), and ComputeTables sets both
        // bits of a joined pair.
        AddLink(0, static_cast<int32_t>(a->metaregionId), static_cast<int32_t>(b->metaregionId),
                ConnectionRecord::kSurface, setId, layer);
      }
    UpdateClosure(0, layer);
  }
}

void DynamicConnectivity::OnSurfaceChanged(int32_t setId) {
  const ConnectionSet* set = setId > 0 ? ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(setId)) : nullptr;
  // Enabling again adds only the links that are lacking; a disabled or unknown set loses its
  // links.
  if (set && set->enabled) AddSurfaceLinks(setId);
  else RemoveLinks(ConnectionRecord::kSurface, setId);
}

bool DynamicConnectivity::HasDirectLink(int32_t index, int32_t layer, uint32_t from, uint32_t to) {
  State& s = S();
  if (!ValidPair(index, layer) || from >= s.count || to >= s.count) return false;
  return s.matrices[index][layer].direct.Test(Bit(from, to));
}

bool DynamicConnectivity::ClosureHas(int32_t index, int32_t layer, uint32_t from, uint32_t to) {
  State& s = S();
  if (!ValidPair(index, layer) || from >= s.count || to >= s.count) return false;
  return s.matrices[index][layer].closure.Test(Bit(from, to));
}

bool DynamicConnectivity::AreConnected(int32_t index, int32_t layer, uint32_t a, uint32_t b) {
  // Comes first, so equal ids count as connected even without matrices or with an id out of range.
  if (a == b) return true;
  return HasDirectLink(index, layer, a, b) || ClosureHas(index, layer, a, b);
}

uint32_t DynamicConnectivity::MetaregionCount() { return S().count; }

uint32_t DynamicConnectivity::UsedCount() { return static_cast<uint32_t>(S().usedRecords.size()); }

const ConnectionRecord* DynamicConnectivity::UsedRecord(uint32_t i) {
  const State& s = S();
  // i is a place in the order of use, not a record slot; RemoveLinks shifts the places after a
  // removed link.
  return i < s.usedRecords.size() ? &s.records[s.usedRecords[i]] : nullptr;
}
