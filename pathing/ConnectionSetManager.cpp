/*
 * Hands out connection sets and pieces from fixed pools and works out which pieces of a set reach
 * one another over the surface. CreateSet fills a set from its owner's pieces, runs path searches
 * between them, and only then makes the set findable, attaches it to the regions and tells the
 * connectivity hook. The pools, lists and hooks live in one static state, and Init must run before
 * sets can be made.
 */
#include "pathing/ConnectionSetManager.h"

#include <algorithm>

#include "database/DatabaseCatalogue.h"
#include "pathing/CombinedPathSearch.h"
#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/GridPathSearch.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathRequest.h"
#include "pathing/WalkableSurfaceSet.h"

namespace {

struct State {
  ConnectionSet sets[ConnectionSetManager::kMaxSets];
  ConnectionPiece pieces[ConnectionSetManager::kMaxPieces];
  bool pieceUsed[ConnectionSetManager::kMaxPieces] = {};
  std::vector<ConnectionSet*> freeSets;
  std::vector<ConnectionSet*> usedSets;  // ascending id
  std::vector<uint32_t> freeIds;         // ascending
  ConnectionSetManager::ConnectivityHook registerHook = nullptr;
  ConnectionSetManager::ConnectivityHook refreshHook = nullptr;
  bool initialised = false;
};

State& S() {
  static State state;
  return state;
}

// Scans for the lowest free slot, null when all are taken. CreateSet counts the free pieces first
// and so uses the result unchecked.
ConnectionPiece* TakePiece() {
  State& s = S();
  for (uint32_t i = 0; i < ConnectionSetManager::kMaxPieces; ++i) {
    if (s.pieceUsed[i]) continue;
    s.pieceUsed[i] = true;
    return &s.pieces[i];
  }
  return nullptr;
}

void GivePieceBack(ConnectionPiece* piece) {
  State& s = S();
  // The slot is the pointer's offset in the pool; the unsigned cast turns a negative offset into a
  // large one that the range test refuses.
  const uint64_t i = uint64_t(piece - s.pieces);
  if (i >= ConnectionSetManager::kMaxPieces) return;
  piece->Clear();
  s.pieceUsed[i] = false;
}

// The set back to its free list with its pieces, its id to the free ids.
void GiveSetBack(ConnectionSet* set) {
  State& s = S();
  // Pieces go back first because Clear empties the list that names them.
  for (ConnectionPiece* piece : set->pieces) GivePieceBack(piece);
  // Sorted insert, so that CreateSet's take from the front is the lowest free id: 7 put into 3, 9
  // gives 3, 7, 9.
  s.freeIds.insert(std::upper_bound(s.freeIds.begin(), s.freeIds.end(), set->id), set->id);
  set->Clear();
  s.freeSets.push_back(set);
}

// Gives the grid search a pointer into the set itself; null for an id that no set in use has.
const ConnectionCells* LookupCells(uint32_t key) {
  const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(key);
  return set ? &set->cells : nullptr;
}

// A movement class's mask: the third word of its record (the first value
// after the head); the default walker mask without a record.
int32_t MovementMaskOf(int32_t movementClass) {
  const TwoValueRecord* r = GetMovementClassRecord(movementClass);
  return r ? r->value1.Int() : PathRequest{}.movementMask;
}

}  // namespace

void ConnectionSetManager::Init() {
  State& s = S();
  // The grid search steps across the sets from here on.
  GridPathSearch::SetConnectionLookup(LookupCells);
  if (s.initialised) {
    Reset();
    return;
  }
  // Ids are given once, as clearing a piece leaves its id alone.
  for (uint32_t i = 0; i < kMaxPieces; ++i) s.pieces[i].id = i + 1;
  s.freeSets.clear();
  for (uint32_t i = kMaxSets; i-- > 0;) s.freeSets.push_back(&s.sets[i]);  // handed out from the back
  s.freeIds.clear();
  for (uint32_t i = 1; i <= kMaxSets; ++i) s.freeIds.push_back(i);
  s.usedSets.clear();
  s.initialised = true;
}

void ConnectionSetManager::Free() {
  if (!S().initialised) return;
  // Reset does nothing once the flag is down, so it has to run before the flag is cleared.
  Reset();
  GridPathSearch::SetConnectionLookup(nullptr);
  S().initialised = false;
}

void ConnectionSetManager::Reset() {
  State& s = S();
  if (!s.initialised) return;
  // Out of the region lists first: the regions may outlive the sets.
  for (ConnectionSet* set : s.usedSets)
    DynamicNeighborManager::RemoveNeighbors(DynamicNeighborManager::kConnectionSet, set->id);
  std::vector<ConnectionSet*> used;
  used.swap(s.usedSets);
  for (ConnectionSet* set : used) GiveSetBack(set);
  // Rebuilt from scratch, since giving sets back one by one left the list in order of return;
  // afterwards sets[0] is handed out first again.
  s.freeSets.clear();
  for (uint32_t i = kMaxSets; i-- > 0;) s.freeSets.push_back(&s.sets[i]);
  for (uint32_t i = 0; i < kMaxPieces; ++i) GivePieceBack(&s.pieces[i]);
  s.freeIds.clear();
  for (uint32_t i = 1; i <= kMaxSets; ++i) s.freeIds.push_back(i);
}

bool ConnectionSetManager::IsInitialised() { return S().initialised; }

ConnectionSet* ConnectionSetManager::CreateSet(WalkableSurfaceSet& owner, int32_t category, int32_t value) {
  State& s = S();
  if (!s.initialised || s.freeSets.empty() || s.freeIds.empty()) return nullptr;
  const std::vector<SurfacePiece>& surfacePieces = owner.Pieces();
  // Counts pieces that will be dropped too, because each surface piece takes a slot before Create
  // can fail.
  if (surfacePieces.size() > FreePieceCount()) return nullptr;

  ConnectionSet* set = s.freeSets.back();
  s.freeSets.pop_back();
  set->Clear();
  set->id = s.freeIds.front();
  s.freeIds.erase(s.freeIds.begin());
  set->owner = &owner;
  // Set directly: SetEnabled would call the connectivity refresh, which looks the set up by id
  // before it is listed.
  set->enabled = 1;
  set->category = category;
  set->value = value;

  // One item per region entry of each kept piece: pieces with 2 and 3 entries need 5.
  uint32_t itemsNeeded = 0;
  for (const SurfacePiece& sp : surfacePieces) {
    ConnectionPiece* piece = TakePiece();
    // A piece over no region joins nothing: it is dropped.
    if (!piece->Create(sp.start, sp.end, sp.mask, category)) {
      GivePieceBack(piece);
      continue;
    }
    itemsNeeded += uint32_t(piece->regions.size());
    set->pieces.push_back(piece);
  }
  // Tested before the set is listed or attached, so undoing it only has to refill the pools.
  if (itemsNeeded > DynamicNeighborManager::FreeItemCount()) {
    GiveSetBack(set);
    return nullptr;
  }
  ComputeTables(*set);
  set->cells.category = category;
  for (const ConnectionPiece* piece : set->pieces) set->cells.pieces.push_back(piece->cells);

  auto at = std::upper_bound(s.usedSets.begin(), s.usedSets.end(), set->id,
                             [](uint32_t id, const ConnectionSet* other) { return id < other->id; });
  // Listed before the hook below runs, as DynamicConnectivity finds the set through FindNodeByKey
  // and would otherwise add no links.
  s.usedSets.insert(at, set);
  DynamicNeighborManager::AddNeighbors(DynamicNeighborManager::kConnectionSet, set->id);
  if (s.registerHook) s.registerHook(*set);
  owner.connectionSetId = set->id;
  return set;
}

void ConnectionSetManager::ComputeTables(ConnectionSet& set) {
  const uint32_t n = set.PieceCount();
  CombinedPathSearch& search = *CombinedPathSearch::Instance();
  // The searcher is shared, so its surface and request are kept here and put back at the end.
  WalkableSurfaceSet* bound = search.GetSurface();
  const PathRequest kept = search.Request();
  search.SetSurface(set.owner);
  for (int32_t c = 0; c < 2; ++c) {
    const int32_t mask = MovementMaskOf(c);
    set.connected[c].Allocate(n * n);
    set.distances[c].assign(uint64_t(n) * n, ConnectionSet::kNoDistance);
    for (uint32_t i = 0; i < n; ++i) {
      // A piece is joined to itself, but its own distance stays kNoDistance.
      set.connected[c].Set(i + i * n, true);
      // One search serves both directions: 4 pieces need at most 6 searches per movement class,
      // and each result is written at (i, j) and (j, i).
      for (uint32_t j = i + 1; j < n; ++j) {
        const ConnectionPiece& a = *set.pieces[i];
        const ConnectionPiece& b = *set.pieces[j];
        if (!a.AcceptsMask(mask) || !b.AcceptsMask(mask)) continue;
        PathRequest request;
        request.pathingCategory = set.category;
        request.movementClass = c;
        request.movementMask = mask;
        const Z_Vector from = a.Centre();
        Path* path = search.FindPath(from, b.Centre(), request);
        if (!path) continue;
        path->ComputeLength(from);
        set.connected[c].Set(j + i * n, true);
        set.connected[c].Set(i + j * n, true);
        set.distances[c][uint64_t(i) * n + j] = path->length;
        set.distances[c][uint64_t(j) * n + i] = path->length;
        // Only the length is kept, so the path goes back to its manager here.
        PathManager::FreePath(path);
      }
    }
  }
  search.SetSurface(bound);
  search.SetRequest(kept);
}

// Searches the listed sets, so one that CreateSet is still building is not found.
ConnectionSet* ConnectionSetManager::FindNodeByKey(uint32_t id) {
  for (ConnectionSet* set : S().usedSets)
    if (set->id == id) return set;
  return nullptr;
}

const std::vector<ConnectionSet*>& ConnectionSetManager::UsedSets() { return S().usedSets; }

uint32_t ConnectionSetManager::FreePieceCount() {
  uint32_t n = 0;
  for (bool used : S().pieceUsed) n += used ? 0 : 1;
  return n;
}

// A null hook switches that notice off.
void ConnectionSetManager::SetConnectivityHooks(ConnectivityHook registerSet, ConnectivityHook refreshSet) {
  S().registerHook = registerSet;
  S().refreshHook = refreshSet;
}

void ConnectionSetManager::RefreshConnectivity(ConnectionSet& set) {
  if (S().refreshHook) S().refreshHook(set);
}
