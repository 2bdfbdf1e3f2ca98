#include "pathing/RegionPathSearch.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_BitGrid.h"
#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicConnectivity.h"
#include "pathing/GridLineWalk.h"
#include "pathing/Passability.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"

namespace {

constexpr float kGoalReach = 0.001f;   // squared planar distance that counts as the goal
constexpr float kSamePoint = 0.001f;   // per-axis difference below which two points are one
constexpr float kNudge = 0.01f;
constexpr float kPlaceMargin = 0.01f;
// The line walk treats every usable region alike, whatever the mover's mask.
constexpr uint32_t kAnyMask = 0xFFFF;

float Abs(float v) { return v < 0.0f ? -v : v; }

bool Differs(const Z_Vector& a, const Z_Vector& b) { return Abs(a.x - b.x) > kSamePoint || Abs(a.y - b.y) > kSamePoint; }

// The entry's own fields, leaving the node's search links alone.
void CopyEntry(RegionSearchNode& node, const RegionSearchNode& e) {
  node.h = e.h;
  node.neighbourEntry = e.neighbourEntry;
  node.regionId = e.regionId;
  node.point = e.point;
  node.kind = e.kind;
  node.connectionKey = e.connectionKey;
  node.neighbourIndex = e.neighbourIndex;
  node.pieceIndex = e.pieceIndex;
}

int32_t FloorCell(float v, float inv) { return static_cast<int32_t>(std::floor(v * inv)); }

// Terrain cell (c, r) is walkable for a line when category 0's pathing cell
// has no blocking flag, the request category's ground bit is set and the
// cell's region of category 0 is usable (a closed roadblock stops the line).
// The walk asks it of every cell it crosses: the tables are read directly.
class LineCellTest {
 public:
  LineCellTest(const PathingCellGrid* cells, const RegionMap& regions, const Z_BitGrid* ground)
      : regions_(regions),
        cellRegions_(regions.CellRegions()),
        regionColumns_(regions.CellColumns()),
        regionRows_(regions.CellRows()) {
    uint32_t columns = 0, rows = 0, groundWidth = 0, groundHeight = 0;
    if (cells) {
      cells_ = cells->Cells();
      columns = cells->Width();
      rows = cells->Height();
    }
    if (ground && ground->Bits().BitCount() >= uint64_t{ground->Width()} * ground->Height()) {
      groundBits_ = ground->Bits().Data();
      groundWidth = ground->Width();
      groundHeight = ground->Height();
    }
    // A cell outside either the ground bits or the pathing cells fails: one
    // bound per axis for both. A cell outside the region table has no region,
    // which fails too unless an id of "none" names a usable region: then that
    // bound stays apart.
    width_ = columns < groundWidth ? columns : groundWidth;
    height_ = rows < groundHeight ? rows : groundHeight;
    const RegionNode* none = regions.GetRegionById(RegionMap::kNone);
    regionBoundsFolded_ = !(none && none->IsUsable(kAnyMask));
    if (regionBoundsFolded_) {
      if (regionColumns_ < width_) width_ = regionColumns_;
      if (regionRows_ < height_) height_ = regionRows_;
    }
    groundWidth_ = groundWidth;
    rows_ = rows;
  }

  bool RegionBoundsFolded() const { return regionBoundsFolded_; }

  // Inlined into the walk: a call per cell costs as much as the test.
  template <bool kRegionBoundsFolded>
  [[gnu::always_inline]] bool Test(int32_t column, int32_t row) {
    // Negative indexes turn into large ones and fail the bounds.
    const uint32_t c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
    if (c >= width_ || r >= height_) return false;
    const uint32_t bit = c + r * groundWidth_;
    if (((groundBits_[bit >> 5] >> (bit & 31)) & 1u) == 0) return false;
    if ((cells_[size_t{c} * rows_ + r].flags & PathingCell::kBlockingMask) != 0) return false;
    const uint32_t id = kRegionBoundsFolded || (c < regionColumns_ && r < regionRows_)
                            ? cellRegions_[size_t{r} * regionColumns_ + c]
                            : RegionMap::kNone;
    if (id != lastRegion_) {
      // Runs of cells share one region: ask it once a run.
      const RegionNode* region = regions_.GetRegionById(id);
      lastRegion_ = id;
      lastUsable_ = region && region->IsUsable(kAnyMask);
    }
    return lastUsable_;
  }

 private:
  const RegionMap& regions_;
  const uint16_t* cellRegions_;
  uint32_t regionColumns_, regionRows_;
  const PathingCell* cells_ = nullptr;
  uint32_t rows_ = 0;
  const uint32_t* groundBits_ = nullptr;
  uint32_t groundWidth_ = 0;
  uint32_t width_ = 0, height_ = 0;
  bool regionBoundsFolded_ = false;
  uint32_t lastRegion_ = 0xFFFFFFFFu;
  bool lastUsable_ = false;
};

}  // namespace

bool RegionPathSearch::SetRegionMaps(RegionMap* walkers, RegionMap* buildings) {
  maps_[0] = walkers;
  maps_[1] = buildings;
  uint32_t largest = 0;
  for (const RegionMap* m : maps_)
    if (m && m->RegionCount() > largest) largest = m->RegionCount();
  const uint32_t n = (largest + 1) + 1;
  regionNodes_.assign(n, RegionSearchNode{});
  touched_.clear();
  touched_.reserve(n);
  pool_.assign(n, RegionSearchNode{});
  poolUsed_ = 0;
  // Regions of either category are marked, so the set covers the larger count.
  passed_.Allocate(largest);
  openHead_ = best_ = nullptr;
  initialised_ = 1;
  return true;
}

bool RegionPathSearch::Release() {
  if (!initialised_) return false;
  regionNodes_.clear();
  regionNodes_.shrink_to_fit();
  touched_.clear();
  pool_.clear();
  pool_.shrink_to_fit();
  chain_.clear();
  passed_.Release();
  maps_[0] = maps_[1] = nullptr;
  openHead_ = best_ = nullptr;
  poolUsed_ = 0;
  initialised_ = 0;
  return true;
}

// ---- the search ----

void RegionPathSearch::Reset() {
  openHead_ = nullptr;
  // Only the nodes the last search reached hold anything, and a node's first
  // reach writes every field but its parent: that alone goes. (The start
  // node, written in part, is cleared whole by the search.)
  for (uint32_t i : touched_) regionNodes_[i].parent = nullptr;
  touched_.clear();
  best_ = nullptr;
  poolUsed_ = 0;
}

void RegionPathSearch::ReturnNodes() { poolUsed_ = 0; }

RegionSearchNode* RegionPathSearch::TakeNode() {
  if (poolUsed_ >= pool_.size()) return nullptr;
  RegionSearchNode* n = &pool_[poolUsed_++];
  *n = RegionSearchNode{};
  return n;
}

void RegionPathSearch::InsertOpen(RegionSearchNode* node) {
  const float f = node->g + node->h;
  RegionSearchNode* prev = nullptr;
  RegionSearchNode* at = openHead_;
  // Before the first of greater f: equal ones stay first in, first out.
  while (at && at->g + at->h <= f) {
    prev = at;
    at = at->nextOpen;
  }
  node->prevOpen = prev;
  node->nextOpen = at;
  if (at) at->prevOpen = node;
  if (prev) prev->nextOpen = node;
  else openHead_ = node;
  node->open = 1;
}

RegionSearchNode* RegionPathSearch::PopOpen() {
  RegionSearchNode* n = openHead_;
  if (!n) return nullptr;
  openHead_ = n->nextOpen;
  if (openHead_) openHead_->prevOpen = nullptr;
  n->nextOpen = n->prevOpen = nullptr;
  n->open = 0;
  return n;
}

RegionSearchNode* RegionPathSearch::Search(uint32_t startRegion, int32_t goalRegion, const Z_Vector& start,
                                           const Z_Vector& goal) {
  Reset();
  largestBuffer_ = 0;
  if (!initialised_ || startRegion >= regionNodes_.size()) return nullptr;
  RegionSearchNode& first = regionNodes_[startRegion];
  first = RegionSearchNode{};
  touched_.push_back(startRegion);
  first.regionId = startRegion;
  first.g = 0.0f;
  first.h = EstimateDistance(start, goal);
  first.point = start;
  first.kind = RegionSearchNode::kBorder;
  InsertOpen(&first);
  best_ = &first;
  expansion_ = Expansion{};
  expansion_.startRegion = startRegion;
  expansion_.bestValue = first.g + first.h;

  while (RegionSearchNode* e = PopOpen()) {
    const float dx = e->point.x - goal.x, dy = e->point.y - goal.y;
    const bool inGoalRegion = goalRegion >= 0 && e->regionId == static_cast<uint32_t>(goalRegion);
    if (inGoalRegion || dx * dx + dy * dy < kGoalReach) {
      if (!Differs(e->point, goal)) return e;
      RegionSearchNode* end = TakeNode();
      if (!end) return nullptr;
      end->parent = e;
      end->point = goal;
      end->regionId = goalRegion >= 0 ? static_cast<uint32_t>(goalRegion) : 0xFFFFu;
      return end;
    }
    expansion_.offered = 0;
    Expand(*e, goal);
    if (expansion_.offered > largestBuffer_) largestBuffer_ = expansion_.offered;
    expansion_.previous = e->regionId;
  }
  return nullptr;
}

bool RegionPathSearch::CountEntry(uint32_t regionId) {
  ++expansion_.offered;
  return regionId == expansion_.previous || regionId == expansion_.startRegion;
}

void RegionPathSearch::Offer(RegionSearchNode& e, const RegionSearchNode& entry) {
  Relax(e, entry);
  const RegionSearchNode& reached = regionNodes_[entry.regionId];
  // An entry the relaxation dropped never reached its region's node.
  if (entry.g + entry.h < expansion_.bestValue && reached.parent) {
    best_ = &regionNodes_[entry.regionId];
    expansion_.bestValue = entry.g + entry.h;
  }
}

void RegionPathSearch::Expand(RegionSearchNode& e, const Z_Vector& goal) {
  ExpandNeighbours(e, goal);
  ExpandConnections(e, goal);
}

void RegionPathSearch::ExpandNeighbours(RegionSearchNode& e, const Z_Vector& goal) {
  const RegionMap* map = MapOf(request_.pathingCategory);
  const RegionNode* region = map ? map->GetRegionById(e.regionId) : nullptr;
  if (!region) return;
  const uint32_t mask = static_cast<uint32_t>(request_.movementMask);
  // One entry made once (the relaxation only reads it): clearing a whole
  // node per neighbour costs more than the rest of the expansion.
  RegionSearchNode entry;
  entry.neighbourEntry = 1;
  entry.kind = RegionSearchNode::kBorder;
  // The relaxation writes search nodes only: the region's neighbours stay put.
  const RegionNeighbour* neighbours = region->neighbours.data();
  const uint32_t count = static_cast<uint32_t>(region->neighbours.size());
  for (uint32_t i = 0; i < count; ++i) {
    const RegionNode* other = map->GetRegionById(neighbours[i].regionId);
    if (!other || !other->IsUsable(mask) || other->id >= regionNodes_.size()) continue;
    if (CountEntry(other->id)) continue;
    entry.regionId = other->id;
    entry.point = region->BorderMidpoint(i);
    entry.point.w = 1.0f;
    entry.h = EstimateDistance(entry.point, goal);
    entry.neighbourIndex = static_cast<int32_t>(i);
    Offer(e, entry);
  }
}

// An item (a piece hung into a region) takes the mover when its mask has
// bit 7 or bit 9 at the mover's mask taken as a bit number.
static bool ItemAcceptsMask(const RegionAttachedItem& item, int32_t movementMask) {
  const uint32_t t = (1u << (static_cast<uint32_t>(movementMask) % 32u)) & item.mask;
  return (t & ((1u << 7) | (1u << 9))) != 0;
}

void RegionPathSearch::ExpandConnections(RegionSearchNode& e, const Z_Vector& goal) {
  RegionMap* map = MapOf(request_.pathingCategory);
  const RegionNode* region = map ? map->GetRegionById(e.regionId) : nullptr;
  // Most regions hold no connection piece: nothing to offer, nothing to set up.
  if (!region || !region->attachedHead) return;
  const uint32_t mask = static_cast<uint32_t>(request_.movementMask);
  const uint16_t goalRegion = map->RegionIdAt(goal.x, goal.y);
  RegionSearchNode entry;
  entry.kind = RegionSearchNode::kConnection;
  for (const RegionAttachedItem* item = region->attachedHead; item; item = item->next) {
    if (item->kind != 1) continue;
    const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(item->key);
    if (!set || set->category != request_.pathingCategory || !ItemAcceptsMask(*item, request_.movementMask)) continue;
    if (filter_ && !filter_(set->owner, filterUser_)) continue;
    if (request_.regionFilter && !request_.regionFilter(set->owner, request_.user)) continue;
    if (set->PieceCount() < 2) continue;
    for (uint32_t j = 0; j < set->PieceCount(); ++j) {
      const ConnectionPiece* piece = set->Piece(j);
      if (!piece || !piece->AcceptsMask(request_.movementMask)) continue;
      const Z_Vector at = piece->Centre();
      const RegionNode* other = map->GetRegion(at.x, at.y, -1);
      if (!other || !other->IsUsable(mask) || other->id >= regionNodes_.size()) continue;
      if (CountEntry(other->id)) continue;
      entry.regionId = other->id;
      entry.point = Z_Vector{at.x, at.y, at.z, 1.0f};
      entry.h = EstimateDistance(entry.point, goal);
      // Arriving in the goal's own region over a surface costs twice the guess.
      if (other->id == goalRegion) entry.h += EstimateDistance(entry.point, goal);
      entry.connectionKey = static_cast<int32_t>(set->id);
      entry.pieceIndex = static_cast<int32_t>(j);
      Offer(e, entry);
    }
  }
}

void RegionPathSearch::Relax(RegionSearchNode& e, const RegionSearchNode& entry) {
  float cost;
  if (entry.kind == RegionSearchNode::kConnection) {
    // Across the set: from its piece nearest the node to the entry's piece.
    const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(entry.connectionKey));
    const int32_t from = set ? set->FindNearestPiece(e.point, 0) : -1;
    if (from < 0) return;  // no piece: not connected
    const uint32_t a = static_cast<uint32_t>(from), b = static_cast<uint32_t>(entry.pieceIndex);
    if (!set->ArePiecesConnected(a, b, request_.movementClass)) return;
    cost = set->PieceDistance(a, b, request_.movementClass);
  } else {
    const float dx = entry.point.x - e.point.x, dy = entry.point.y - e.point.y;
    cost = std::sqrt(dx * dx + dy * dy);
  }
  const float g = e.g + cost;
  RegionSearchNode& node = regionNodes_[entry.regionId];
  if (node.parent) {
    // A cheaper way keeps the node where it stands in the open list.
    if (g < node.g) {
      CopyEntry(node, entry);
      node.g = g;
      node.parent = &e;
    }
    return;
  }
  touched_.push_back(entry.regionId);
  CopyEntry(node, entry);
  node.g = g;
  node.parent = &e;
  InsertOpen(&node);
}

void RegionPathSearch::ChainOf(RegionSearchNode* end, std::vector<RegionSearchNode*>& out) {
  out.clear();
  // A chain is never longer than the nodes there are; the bound keeps a
  // broken parent link from looping.
  for (RegionSearchNode* n = end; n && out.size() < 0x20000; n = n->parent) out.push_back(n);
  std::reverse(out.begin(), out.end());
}

bool RegionPathSearch::NudgeTowardsPassable(Z_Vector& point) const {
  const float inv = PathingWorld::Grid().invCellSize;
  auto blocked = [inv](float x, float y) {
    return !PathingWorld::IsGroundPassable(0, FloorCell(x, inv), FloorCell(y, inv));
  };
  const float x = point.x, y = point.y;
  const bool ll = blocked(x - kNudge, y - kNudge), lr = blocked(x + kNudge, y - kNudge);
  const bool ul = blocked(x - kNudge, y + kNudge), ur = blocked(x + kNudge, y + kNudge);
  Z_Vector moved = point;
  const bool left = ll || ul, right = lr || ur, low = ll || lr, high = ul || ur;
  if (left && !right) moved.x += kNudge;
  else if (right && !left) moved.x -= kNudge;
  if (low && !high) moved.y += kNudge;
  else if (high && !low) moved.y -= kNudge;
  if (moved.x == x && moved.y == y) return false;
  if (!Passability::IsPointClearOfObjects(moved, 0)) return false;
  point = moved;
  return true;
}

void RegionPathSearch::RefineCrossings(RegionSearchNode* end) {
  const RegionMap* map = MapOf(request_.pathingCategory);
  ChainOf(end, chain_);
  if (!map) return;
  // Each step over a connection set gets its entry: the set's piece nearest
  // the point before it, in the region before it.
  for (size_t i = 1; i < chain_.size(); ++i) {
    RegionSearchNode* n = chain_[i];
    if (n->kind != RegionSearchNode::kConnection) continue;
    const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(n->connectionKey));
    RegionSearchNode* previous = chain_[i - 1];
    const int32_t piece = set ? set->FindNearestPiece(previous->point, 0) : -1;
    RegionSearchNode* entry = piece >= 0 ? TakeNode() : nullptr;
    if (!entry) continue;
    entry->kind = RegionSearchNode::kConnection;
    entry->connectionKey = n->connectionKey;
    entry->pieceIndex = piece;
    entry->regionId = previous->regionId;
    const Z_Vector c = set->Piece(static_cast<uint32_t>(piece))->Centre();
    entry->point = Z_Vector{c.x, c.y, c.z, 1.0f};
    entry->parent = previous;
    n->parent = entry;
    chain_.insert(chain_.begin() + static_cast<std::ptrdiff_t>(i), entry);
    ++i;
  }
  for (size_t i = 1; i + 1 < chain_.size(); ++i) {
    RegionSearchNode& n = *chain_[i];
    if (n.kind == RegionSearchNode::kConnection) {
      const ConnectionSet* set = ConnectionSetManager::FindNodeByKey(static_cast<uint32_t>(n.connectionKey));
      if (!set || n.pieceIndex < 0 || static_cast<uint32_t>(n.pieceIndex) >= set->PieceCount()) continue;
      Z_Vector on = set->PointOnPieceTowards(static_cast<uint32_t>(n.pieceIndex), chain_[i - 1]->point,
                                             chain_[i + 1]->point);
      on.w = 1.0f;
      if (Differs(on, n.point)) n.point = on;
      continue;
    }
    if (n.kind != RegionSearchNode::kBorder) continue;
    const RegionNode* from = map->GetRegionById(chain_[i - 1]->regionId);
    if (!from || n.neighbourIndex < 0 || static_cast<size_t>(n.neighbourIndex) >= from->neighbours.size()) continue;
    Z_Vector crossing =
        from->BorderCrossing(static_cast<uint32_t>(n.neighbourIndex), chain_[i - 1]->point, chain_[i + 1]->point);
    crossing.w = 1.0f;
    if (Differs(crossing, n.point)) n.point = crossing;
  }
  for (RegionSearchNode* n : chain_) NudgeTowardsPassable(n->point);
}

void RegionPathSearch::SmoothPath(RegionSearchNode* end) {
  passed_.ClearAll();
  RegionSearchNode* anchor = end;
  RegionSearchNode* candidate = anchor ? anchor->parent : nullptr;
  uint32_t steps = 0;
  const uint32_t limit = static_cast<uint32_t>(regionNodes_.size() + pool_.size()) * 2 + 2;
  RegionMap* map = maps_[0];
  // The region at a node's point, asked once: a failed candidate or the last
  // one passed becomes the next anchor, and the points stay where they are.
  const RegionSearchNode* known[2] = {nullptr, nullptr};
  const RegionNode* knownRegion[2] = {nullptr, nullptr};
  auto regionOf = [&](const RegionSearchNode* n) -> const RegionNode* {
    if (n == known[0]) return knownRegion[0];
    if (n == known[1]) return knownRegion[1];
    known[1] = known[0];
    knownRegion[1] = knownRegion[0];
    known[0] = n;
    knownRegion[0] = map->GetRegion(n->point.x, n->point.y, -1);
    return knownRegion[0];
  };
  while (candidate && steps++ < limit) {
    if (candidate->kind != RegionSearchNode::kConnection && map &&
        LineWalkableBetween(*map, regionOf(anchor), anchor->point, regionOf(candidate), candidate->point)) {
      anchor->parent = candidate;
      if (candidate->regionId < passed_.BitCount()) passed_.Set(candidate->regionId, true);
      candidate = candidate->parent;
    } else {
      // The anchor steps to the node it now links to; a connection node is
      // never passed over, so it becomes an anchor in its turn.
      anchor = anchor->parent;
      candidate = anchor ? anchor->parent : nullptr;
    }
  }
}

Path* RegionPathSearch::BuildPath(RegionSearchNode* end) {
  ChainOf(end, chain_);
  if (chain_.size() < 2) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  for (size_t i = 1; i < chain_.size(); ++i) {
    PathWaypoint* w = PathManager::AllocateWaypoint();
    if (!w) {
      PathManager::FreePath(path);
      return nullptr;
    }
    w->SetKind(PathWaypoint::kGround);
    Z_Vector at = chain_[i]->point;
    at.z = PathingWorld::TerrainHeight(at.x, at.y);
    at.w = 1.0f;
    w->position = at;
    PathWaypoint::SetDirection(chain_[i - 1]->point, at, *w, true);
    if (!path->PushBack(w)) {
      PathManager::FreeWaypoint(w);
      PathManager::FreePath(path);
      return nullptr;
    }
  }
  return path;
}

// ---- searcher operations ----

RegionNode* RegionPathSearch::PlacePoint(const Z_Vector& point, Z_Vector& placed) {
  RegionMap* map = MapOf(request_.pathingCategory);
  if (!map) return nullptr;
  placed = point;
  if (RegionNode* r = map->GetRegion(point.x, point.y, -1)) return r;
  if (!MovePointIntoOpenRegion(point, placed, kPlaceMargin)) return nullptr;
  return map->GetRegion(placed.x, placed.y, -1);
}

Path* RegionPathSearch::FindPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  request_ = request;
  if (!initialised_) return nullptr;
  Z_Vector from, to;
  const RegionNode* startRegion = PlacePoint(start, from);
  if (!startRegion) return nullptr;
  const RegionNode* goalRegion = PlacePoint(goal, to);
  if (!goalRegion) {
    if (!startAnyway_) return nullptr;
    to = goal;
  }
  Path* path = nullptr;
  if (RegionSearchNode* end =
          Search(startRegion->id, goalRegion ? static_cast<int32_t>(goalRegion->id) : -1, from, to)) {
    RefineCrossings(end);
    SmoothPath(end);
    path = BuildPath(end);
  }
  ReturnNodes();
  return path;
}

Path* RegionPathSearch::FindConnectingPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  Path* path = FindPath(start, goal, request);
  if (path) PathManager::FreeWaypoint(path->waypoints.RemoveTail());
  return path;
}

bool RegionPathSearch::AreConnected(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  request_ = request;
  RegionMap* map = MapOf(request.pathingCategory);
  if (!map) return false;
  const RegionNode* a = map->GetRegion(start.x, start.y, -1);
  const RegionNode* b = map->GetRegion(goal.x, goal.y, -1);
  if (!a || !b) return false;
  if (a == b) return true;
  return DynamicConnectivity::AreConnected(request.pathingCategory, request.movementClass, a->metaregionId,
                                           b->metaregionId);
}

float RegionPathSearch::EstimateDistance(const Z_Vector& a, const Z_Vector& b) const {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool RegionPathSearch::IsLineWalkable(const Z_Vector& a, const Z_Vector& b) {
  RegionMap* map = maps_[0];
  if (!map) return false;
  return LineWalkableBetween(*map, map->GetRegion(a.x, a.y, -1), a, map->GetRegion(b.x, b.y, -1), b);
}

bool RegionPathSearch::LineWalkableBetween(const RegionMap& map, const RegionNode* ra, const Z_Vector& a,
                                           const RegionNode* rb, const Z_Vector& b) const {
  if (!ra || !rb) return false;
  if (ra == rb && !request_.exposureCost) return true;
  const uint32_t category = static_cast<uint32_t>(request_.pathingCategory);
  LineCellTest test(PathingCellGrid::Global(0), map, category < 2 ? PathingWorld::GroundBits(category) : nullptr);
  const float size = PathingWorld::CellSize();
  if (request_.exposureCost) {
    // A call with exposure costs walks every line, one region or not, and
    // refuses the cells that cost.
    const PathRequest::ExposureCostFn cost = request_.exposureCost;
    void* user = request_.user;
    if (test.RegionBoundsFolded())
      return GridLineWalkWith(a.x, a.y, b.x, b.y, size, size, [&](int32_t c, int32_t r) {
        return test.Test<true>(c, r) && !(cost(c, r, user) > 0.0f);
      });
    return GridLineWalkWith(a.x, a.y, b.x, b.y, size, size, [&](int32_t c, int32_t r) {
      return test.Test<false>(c, r) && !(cost(c, r, user) > 0.0f);
    });
  }
  if (test.RegionBoundsFolded())
    return GridLineWalkWith(a.x, a.y, b.x, b.y, size, size,
                            [&test](int32_t c, int32_t r) __attribute__((always_inline)) { return test.Test<true>(c, r); });
  return GridLineWalkWith(a.x, a.y, b.x, b.y, size, size,
                          [&test](int32_t c, int32_t r) __attribute__((always_inline)) { return test.Test<false>(c, r); });
}

bool RegionPathSearch::PrependPathToFirstWaypoint(const Z_Vector& point, Path& path) {
  const PathWaypoint* first = path.First();
  if (!first) return false;
  PathRequest request;
  if (path.owner) PathingWorld::RequestOf(*path.owner, request);
  Path* lead = FindConnectingPath(point, first->position, request);
  if (!lead) return false;
  if (!lead->IsEmpty()) {
    path.PrependPath(*lead, point);
    PathManager::FreePath(lead);
    path.Simplify(point);
  } else {
    PathManager::FreePath(lead);
  }
  return true;
}

bool RegionPathSearch::IsPointInBlockedRegion(const Z_Vector& point) const {
  if (!PathingWorld::ContainsPoint(point.x, point.y)) return false;
  if (!maps_[0]) return true;
  const RegionNode* region = maps_[0]->GetRegion(point.x, point.y, -1);
  return region && region->blocked != 0;
}

bool RegionPathSearch::MovePointIntoOpenRegion(const Z_Vector& point, Z_Vector& out, float margin) const {
  const RegionGrid& grid = PathingWorld::Grid();
  if (!grid.IsSet() || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  const float s = grid.cellSize;
  const float cx = std::floor(point.x / s), cy = std::floor(point.y / s);
  if (cx < 0.0f || cy < 0.0f || cx >= static_cast<float>(grid.columns) || cy >= static_cast<float>(grid.rows))
    return false;
  const int32_t c = static_cast<int32_t>(cx), r = static_cast<int32_t>(cy);
  const float fx = point.x / s - cx, fy = point.y / s - cy;

  // Which eighth of its cell the point lies in picks the order of the
  // directions: the nearest borders first.
  int sector;
  if (fy > 0.5f) sector = fx > 0.5f ? (fy > fx ? 2 : 3) : (fy > 1.0f - fx ? 1 : 0);
  else if (fx > 0.5f) sector = fy > 1.0f - fx ? 4 : 5;
  else sector = fy > fx ? 7 : 6;
  static constexpr int8_t kDirections[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  static constexpr uint8_t kOrder[8][8] = {
      {3, 1, 0, 6, 5, 4, 2, 7}, {1, 3, 0, 4, 2, 6, 5, 7}, {1, 4, 2, 3, 0, 6, 7, 5}, {4, 1, 2, 6, 7, 3, 0, 5},
      {4, 6, 7, 1, 2, 3, 5, 0}, {6, 4, 7, 3, 5, 1, 2, 0}, {6, 3, 5, 4, 7, 1, 0, 2}, {3, 6, 5, 1, 0, 4, 7, 2}};
  const uint32_t mask = static_cast<uint32_t>(request_.movementMask);
  for (uint8_t d : kOrder[sector]) {
    const int32_t dx = kDirections[d][0], dy = kDirections[d][1];
    const int32_t nc = c + dx, nr = r + dy;
    if (nc < 0 || nr < 0 || static_cast<uint32_t>(nc) >= grid.columns || static_cast<uint32_t>(nr) >= grid.rows) continue;
    if (!PathingWorld::IsGroundPassable(0, nc, nr)) continue;
    if (maps_[0]) {
      // The cell's own region must take the mover.
      const RegionNode* region =
          maps_[0]->GetRegionById(maps_[0]->RunMap().RegionIdOfCell(static_cast<uint32_t>(nc), static_cast<uint32_t>(nr)));
      if (!region || !region->IsUsable(mask)) continue;
    }
    const float u = dx < 1 ? fx : 1.0f - fx;
    const float w = dy < 1 ? fy : 1.0f - fy;
    out.x = point.x + static_cast<float>(dx) * (margin + u * s);
    out.y = point.y + static_cast<float>(dy) * (margin + w * s);
    out.z = point.z;
    out.w = point.w;
    return true;
  }
  return false;
}
