/*
 * Finds paths over the pathing cells of one category. The public searches copy the request, bind
 * its category's tables, turn world points into cells numbered from 1, and hand over to
 * FindPathCore, which tries the straight line and otherwise runs Search. Search pops a node, lets
 * Expand fill the neighbour buffer and Relax move each entry into the node grid and open list;
 * BuildPath then shortens the parent chain and turns it into waypoints. The nodes, line memo and
 * one-shot flags are shared by all these steps, and SetGrids must have run first.
 */
#include "pathing/GridPathSearch.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_BitGrid.h"
#include "pathing/ConnectionSet.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/GridLineWalk.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathingCellGrid.h"
#include "pathing/PathingWorld.h"
#include "pathing/RegionMap.h"
#include "pathing/RegionNode.h"

namespace {

constexpr uint32_t kNeighbourReserve = 128;
constexpr float kHeuristicWeight = 16.0f;
constexpr float kConnectionFactor = 1.5f;
// The line walk's cells count as walkable for any movement mask.
constexpr uint32_t kAnyMask = 0xFFFF;
// One lookup for every search object; while it is null the search takes no connection steps.
GridPathSearch::ConnectionLookup g_connections = nullptr;

bool SameCell(const GridCell& a, const GridCell& b) { return a.column == b.column && a.row == b.row; }

}  // namespace

void GridPathSearch::SetConnectionLookup(ConnectionLookup lookup) { g_connections = lookup; }

// The two maxima are taken apart, so one node grid serves both categories: grids of 10 x 40 and 30
// x 20 cells give 30 x 40 nodes. A null grid is skipped, and searches in its category are refused
// later by ClampIntoGrid. The grids are kept by pointer and must outlive their use here.
bool GridPathSearch::SetGrids(PathingCellGrid* walkers, PathingCellGrid* buildings) {
  grids_[0] = walkers;
  grids_[1] = buildings;
  neighbours_.clear();
  neighbours_.reserve(kNeighbourReserve);
  nodeColumns_ = nodeRows_ = 0;
  for (PathingCellGrid* g : grids_) {
    if (!g) continue;
    if (g->Width() > nodeColumns_) nodeColumns_ = g->Width();
    if (g->Height() > nodeRows_) nodeRows_ = g->Height();
  }
  nodes_.assign(static_cast<size_t>(nodeColumns_) * nodeRows_, GridSearchNode{});
  // Fresh nodes carry stamp 0 and Search raises the stamp before it looks at a node, so the first
  // search finds them all untouched.
  stamp_ = 0;
  lineMemo_.assign(static_cast<size_t>(nodeColumns_) * nodeRows_, uint8_t{0});
  lineStamp_ = 0;
  lineMemoOn_ = 0;
  open_.Clear();
  emptyIfStraight_ = exactGoal_ = 0;
  SetDefaultCallbacks();
  initialised_ = 1;
  return true;
}

bool GridPathSearch::Release() {
  if (!initialised_) return false;
  neighbours_.clear();
  neighbours_.shrink_to_fit();
  nodes_.clear();
  nodes_.shrink_to_fit();
  lineMemo_.clear();
  lineMemo_.shrink_to_fit();
  lineMemoOn_ = 0;
  chain_.clear();
  nodeColumns_ = nodeRows_ = 0;
  open_.Clear();
  heuristic_ = nullptr;
  stepCost_ = nullptr;
  grids_[0] = grids_[1] = nullptr;
  // From here FindPathCore answers null before it reaches the emptied tables or the null
  // callbacks, until SetGrids runs again.
  initialised_ = 0;
  return true;
}

void GridPathSearch::SetDefaultCallbacks() {
  heuristic_ = HeuristicCost;
  stepCost_ = StepCost;
}

// ---- costs ----

float GridPathSearch::ManhattanCellDistance(const GridCell& a, const GridCell& b) {
  // Signed differences: (2, 7) to (5, 3) gives -3 and 4, so the distance is 3 + 4 = 7.
  const int32_t dc = int32_t{a.column} - int32_t{b.column};
  const int32_t dr = int32_t{a.row} - int32_t{b.row};
  return static_cast<float>((dc < 0 ? -dc : dc) + (dr < 0 ? -dr : dr));
}

// One side step towards the goal lowers h by 16 and raises g by 1, so f falls by 15 and the search
// runs on towards the goal before it spreads out.
float GridPathSearch::HeuristicCost(const GridCell& cell, const GridCell& goal, const GridPathSearch&) {
  return kHeuristicWeight * ManhattanCellDistance(cell, goal);
}

// A diagonal step costs 1 + 1 = 2, the same as the two side steps it replaces. A connection step
// costs the full cell distance it spans.
float GridPathSearch::StepCost(const GridSearchNode& from, const GridSearchNode& to, const GridPathSearch&) {
  return ManhattanCellDistance(from.cell, to.cell);
}

void GridPathSearch::SetNeighbourCosts(GridSearchNode& e, const GridCell& goal) const {
  // The default heuristic called directly: this runs for every neighbour.
  const float h = heuristic_ == HeuristicCost ? HeuristicCost(e.cell, goal, *this) : heuristic_(e.cell, goal, *this);
  e.exposure = ExposureOf(e.cell.column, e.cell.row);
  // Exposure weighs on a cell twice: here in h, for this cell alone, and through StepCostOf in g,
  // where it adds up along the path.
  e.h = request_.exposureCost ? h + e.exposure : h;
}

// The `to` node must be a neighbour buffer entry: Relax does not copy exposure into the grid's
// nodes. The connection factor covers the exposure as well, so distance 4 with exposure 2 costs (4
// + 2) * 1.5 = 9.
float GridPathSearch::StepCostOf(const GridSearchNode& from, const GridSearchNode& to) const {
  float cost = stepCost_ == StepCost ? StepCost(from, to, *this) : stepCost_(from, to, *this);
  if (request_.exposureCost) cost += to.exposure;
  return to.kind == 0 ? cost * kConnectionFactor : cost;
}

// ---- cell tests ----

void GridPathSearch::BindCategory() {
  const uint32_t category = static_cast<uint32_t>(request_.pathingCategory);
  // A category other than 0 or 1 gets a null grid, and IsCellPassable then refuses every cell.
  cellGrid_ = GetGrid(category);
  groundBits_ = PathingWorld::GroundBits(category);
  regionMap_ = RegionMap::Global(category);
}

// The same test as PathingWorld::IsCellPassable on the bound category, kept
// here so the search's inner loop reads the two tables directly.
bool GridPathSearch::IsCellPassable(int32_t column, int32_t row) const {
  const PathingCell* cell = cellGrid_ ? cellGrid_->At(column - 1, row - 1) : nullptr;
  if (!cell || cell->IsBlocked() || !groundBits_) return false;
  // Cells count from 1 and the tables from 0. Column 0 becomes 0xFFFFFFFF, which the width test
  // refuses, so one comparison guards both ends.
  const uint32_t c = static_cast<uint32_t>(column - 1), r = static_cast<uint32_t>(row - 1);
  return c < groundBits_->Width() && r < groundBits_->Height() && groundBits_->IsSet(c, r);
}

bool GridPathSearch::IsRegionUsable(int32_t column, int32_t row, uint32_t mask) const {
  if (!regionMap_) return false;
  // RegionMap::GetRegionOfCell, read straight from the run map: this runs for
  // every cell the search expands. A cell's centre lies on no border line.
  const uint16_t c = static_cast<uint16_t>(column), r = static_cast<uint16_t>(row);
  // A 0 has no cell, and c - 1u would wrap round to a huge index.
  if (c == 0 || r == 0) return false;
  const RegionNode* region = regionMap_->GetRegionById(regionMap_->RunMap().RegionIdOfCell(c - 1u, r - 1u));
  return region && region->IsUsable(mask);
}

// Stricter than the search about exposure: the search pays to cross an exposed cell, while a line
// refuses any cell with exposure above 0. Shortening therefore does not lead a path back through
// cells the search paid to go round.
bool GridPathSearch::IsCellWalkable(int32_t column, int32_t row, int32_t, void* user) {
  GridPathSearch& s = *static_cast<GridPathSearch*>(user);
  // The tests below take column + 1 as a 16-bit cell number: 0xFFFE still fits as 0xFFFF, but
  // 0xFFFF would wrap to 0.
  if (column < 0 || row < 0 || column >= 0xFFFF || row >= 0xFFFF) return false;
  // Within one search a cell's answer cannot change: the shortening's line
  // walks, which cross the same cells again and again, read it once.
  uint8_t* known = nullptr;
  if (s.lineMemoOn_ && uint32_t(column) < s.nodeColumns_ && uint32_t(row) < s.nodeRows_) {
    // Terrain indices already count from 0, so this is the index NodeAt uses for the same cell,
    // without its - 1.
    known = &s.lineMemo_[static_cast<size_t>(column) * s.nodeRows_ + static_cast<uint32_t>(row)];
    if ((*known >> 1) == s.lineStamp_) return (*known & 1u) != 0;
  }
  // The tests have no side effects: the cheap passability first.
  const bool walkable =
      s.IsCellPassable(column + 1, row + 1) &&
      !(s.request_.exposureCost && s.request_.exposureCost(column, row, s.request_.user) > 0.0f) &&
      s.IsRegionUsable(column + 1, row + 1, kAnyMask);
  // With stamp 5 a walkable cell is stored as 11 and a blocked one as 10; both shift back to 5, so
  // a search with stamp 6 takes neither as known. The largest stamp, 127, gives 255 and still fits
  // the byte.
  if (known) *known = static_cast<uint8_t>((s.lineStamp_ << 1) | (walkable ? 1u : 0u));
  return walkable;
}

// Rows run downwards from a to b, hence the swapped row test. The edges belong to the box, and a
// null box holds every cell.
bool GridPathSearch::InBox(const Box* box, int32_t column, int32_t row) const {
  return !box || (box->a.column <= column && column <= box->b.column && box->b.row <= row && row <= box->a.row);
}

// Moves the cell in place: on a grid 100 wide, column 103 becomes 100. False means there is no
// usable grid for the category.
bool GridPathSearch::ClampIntoGrid(GridCell& cell) const {
  const PathingCellGrid* grid = GetGrid(static_cast<uint32_t>(request_.pathingCategory));
  if (!grid || grid->Width() == 0 || grid->Height() == 0) return false;
  // A unit on the map's right or top edge (or a point beyond it) searches from the nearest cell.
  if (cell.column < 1) cell.column = 1;
  if (cell.column > grid->Width()) cell.column = static_cast<uint16_t>(grid->Width());
  if (cell.row < 1) cell.row = 1;
  if (cell.row > grid->Height()) cell.row = static_cast<uint16_t>(grid->Height());
  // NodeAt does not check its index, so start and goal must lie within the node grid before the
  // search begins.
  return cell.column <= nodeColumns_ && cell.row <= nodeRows_;
}

// Walks from cell centre to cell centre. A known answer is read from the memo without a call; an
// unknown one goes to IsCellWalkable, which also records it.
bool GridPathSearch::IsSegmentWalkable(const GridCell& a, const GridCell& b) {
  const float size = PathingWorld::CellSize();
  const Z_Vector from = GridCellCentre(a, size), to = GridCellCentre(b, size);
  // The answers known in this search are read in the walk itself.
  return GridLineWalkWith(from.x, from.y, to.x, to.y, size, size, [this](int32_t column, int32_t row) {
    if (lineMemoOn_ && uint32_t(column) < nodeColumns_ && uint32_t(row) < nodeRows_) {
      const uint8_t known = lineMemo_[static_cast<size_t>(column) * nodeRows_ + static_cast<uint32_t>(row)];
      if ((known >> 1) == lineStamp_) return (known & 1u) != 0;
    }
    return IsCellWalkable(column, row, 1, this);
  });
}

// ---- searcher operations ----

Path* GridPathSearch::FindPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  exactGoal_ = 0;
  // BindCategory and the cell tests read request_, so the copy has to come first.
  request_ = request;
  BindCategory();
  const float inv = PathingWorld::Grid().invCellSize;
  return FindPathCore(nullptr, WorldToGridCell(start, inv), WorldToGridCell(goal, inv), goal);
}

Path* GridPathSearch::FindConnectingPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  // Lasts for one call, as FindPathCore clears it. The caller must tell an empty path (go
  // straight) from null (no path).
  emptyIfStraight_ = 1;
  return FindPath(start, goal, request);
}

// Runs the whole search and builds the path only to see whether there is one, so it costs as much
// as FindPath.
bool GridPathSearch::IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request) {
  request_ = request;
  BindCategory();
  // A search that misses the goal hands back the way to the nearest cell: that is no answer here.
  exactGoal_ = 1;
  const float inv = PathingWorld::Grid().invCellSize;
  Path* path = FindPathCore(nullptr, WorldToGridCell(start, inv), WorldToGridCell(goal, inv), goal);
  if (!path) return false;
  PathManager::FreePath(path);
  return true;
}

float GridPathSearch::EstimateDistance(const Z_Vector& a, const Z_Vector& b) const {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Works on the points themselves, not on cell centres. The memo is off outside FindPathCore, so
// each cell is tested against the grids as they are now.
bool GridPathSearch::IsLineWalkable(const Z_Vector& a, const Z_Vector& b) {
  BindCategory();
  const float size = PathingWorld::CellSize();
  return GridLineWalk(a.x, a.y, b.x, b.y, size, size, IsCellWalkable, this);
}

bool GridPathSearch::PrependPathToFirstWaypoint(const Z_Vector& point, Path& path) {
  const PathWaypoint* first = path.First();
  if (!first) return false;
  PathRequest request;
  if (path.owner) PathingWorld::RequestOf(*path.owner, request);
  // An empty lead means the point sees the first waypoint directly. The lead is still this
  // method's to free after PrependPath.
  Path* lead = FindConnectingPath(point, first->position, request);
  if (lead) {
    path.PrependPath(*lead, point);
    PathManager::FreePath(lead);
  }
  return false;
}

Path* GridPathSearch::FindPathInRegionBox(const PathRequest& request, uint32_t regionId, const Z_Vector& start,
                                          const Z_Vector& goal) {
  request_ = request;
  BindCategory();
  const RegionNode* region = regionMap_ ? regionMap_->GetRegionById(regionId) : nullptr;
  if (!region) {
    // FindPathCore is not reached on this way out, so the one-shot flags are cleared here;
    // otherwise they would act on the next search.
    emptyIfStraight_ = exactGoal_ = 0;
    return nullptr;
  }
  const float inv = PathingWorld::Grid().invCellSize;
  // Half a cell inwards puts the corners on the centres of the region's edge cells. With cells of
  // size 2 and a region from x = 10 to 20 they fall at 11 and 19; 20 itself would already belong
  // to the next column.
  const float h = PathingWorld::CellSize() * 0.5f;
  Box box;
  box.a = WorldToGridCell(Z_Vector{region->minX + h, region->maxY - h, 0, 1}, inv);
  box.b = WorldToGridCell(Z_Vector{region->maxX - h, region->minY + h, 0, 1}, inv);
  return FindPathCore(&box, WorldToGridCell(start, inv), WorldToGridCell(goal, inv), goal);
}

Path* GridPathSearch::FindConnectingPathInRegionBox(const PathRequest& request, uint32_t regionId,
                                                    const Z_Vector& start, const Z_Vector& goal) {
  emptyIfStraight_ = 1;
  return FindPathInRegionBox(request, regionId, start, goal);
}

Path* GridPathSearch::FindPathCore(const Box* box, GridCell start, GridCell goal, const Z_Vector& goalPoint) {
  Path* result = nullptr;
  // A fresh stamp forgets the line answers of the search before (seven bits
  // of stamp above the answer bit; the memo is cleared as they wrap).
  if (++lineStamp_ >= 128u) {
    std::fill(lineMemo_.begin(), lineMemo_.end(), uint8_t{0});
    lineStamp_ = 1;
  }
  // On only until this call ends: the grids may change between searches, and an answer kept longer
  // could be stale.
  lineMemoOn_ = 1;
  if (initialised_ && ClampIntoGrid(start) && ClampIntoGrid(goal)) {
    // The line test knows nothing of boxes, so a boxed search skips it and goes straight to
    // Search.
    if (!box && IsSegmentWalkable(start, goal)) {
      result = emptyIfStraight_ ? PathManager::AllocatePath() : MakeStraightPath(start, goalPoint);
    } else {
      result = Search(box, start, goal);
    }
  }
  // Cleared on every outcome, refused input included, so a flag set for this call cannot leak into
  // the next.
  emptyIfStraight_ = 0;
  exactGoal_ = 0;
  lineMemoOn_ = 0;
  return result;
}

// The single waypoint is the goal point exactly as asked for, while a searched path ends at the
// centre of the goal's cell.
Path* GridPathSearch::MakeStraightPath(const GridCell& start, const Z_Vector& goalPoint) {
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  PathWaypoint* w = PathManager::AllocateWaypoint();
  if (!w) {
    PathManager::FreePath(path);
    return nullptr;
  }
  w->SetKind(PathWaypoint::kGround);
  w->position = goalPoint;
  PathWaypoint::SetDirection(GridCellCentre(start, PathingWorld::CellSize()), goalPoint, *w, true);
  // A waypoint the path did not take is not freed with it, so it is given back on its own.
  if (!path->PushFront(w)) {
    PathManager::FreeWaypoint(w);
    PathManager::FreePath(path);
    return nullptr;
  }
  return path;
}

// ---- the search ----

GridSearchNode& GridPathSearch::NodeAt(const GridCell& cell) {
  // Column by column: with 50 rows, cell (3, 7) is node 2 * 50 + 6 = 106. The caller must pass a
  // cell inside the node grid.
  GridSearchNode& n = nodes_[static_cast<size_t>(cell.column - 1) * nodeRows_ + (cell.row - 1)];
  if (n.stamp != stamp_) {
    // Untouched in this search: as if the grid had been zeroed.
    n = GridSearchNode{};
    n.stamp = stamp_;
  }
  return n;
}

void GridPathSearch::Relax(GridSearchNode& cur, const GridSearchNode& e) {
  const float cost = cur.g + StepCostOf(cur, e);
  GridSearchNode& node = NodeAt(e.cell);
  // A parent is the sign of a reached node. The start has none, so Search must keep it away from
  // here.
  if (node.parent) {
    // A cheaper way to a reached node: it keeps its place in the open list
    // (a closed node is not reopened).
    if (cost < node.g) {
      // Taken before g is overwritten: the open list needs the old f to find the node's run.
      const float oldF = node.g + node.h;
      node.cell = e.cell;
      node.h = e.h;
      node.kind = e.kind;
      node.g = cost;
      node.parent = &cur;
      if (open_.Holds(node)) open_.Lowered(&node, oldF);
    }
    return;
  }
  node.cell = e.cell;
  node.h = e.h;
  node.kind = e.kind;
  node.g = cost;
  node.parent = &cur;
  // Push places the node by its g + h, so both must be set by now.
  open_.Push(&node);
}

void GridPathSearch::ExpandNeighbours(const GridSearchNode& cur, const Box* box, const GridCell& goal) {
  // The order decides which of two equal nodes is queued first, and so which path wins. The four
  // side steps must stay in front and in this order, as open[] is indexed by it.
  static constexpr int8_t kSteps[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const int32_t width = static_cast<int32_t>(cellGrid_->Width()), height = static_cast<int32_t>(cellGrid_->Height());
  const int32_t c = cur.cell.column, r = cur.cell.row;
  const uint32_t mask = static_cast<uint32_t>(request_.movementMask);
  // The four side cells' passability serves the diagonal steps' corner test too.
  bool open[4];
  // Row + 1, row - 1, column - 1, column + 1. The diagonal from (5, 5) to (6, 6) needs open[0] for
  // (5, 6) and open[3] for (6, 5).
  for (int i = 0; i < 4; ++i) open[i] = IsCellPassable(c + kSteps[i][0], r + kSteps[i][1]);
  // The entries gather here and join the buffer in one step.
  GridSearchNode found[8];
  uint32_t count = 0;
  for (int i = 0; i < 8; ++i) {
    const int32_t nc = c + kSteps[i][0], nr = r + kSteps[i][1];
    if (nc < 1 || nr < 1 || nc > width || nr > height) continue;
    if (box && !InBox(box, nc, nr)) continue;
    // The tests have no side effects, so the cheap ones go first and the region lookup last.
    // No diagonal step squeezes between two blocked corners: (c, nr) and (nc, r).
    if (i >= 4 && !(open[nr > r ? 0 : 1] && open[nc < c ? 2 : 3])) continue;
    if (i < 4 ? !open[i] : !IsCellPassable(nc, nr)) continue;
    const GridCell cell{static_cast<uint16_t>(nc), static_cast<uint16_t>(nr)};
    if (!box && !IsRegionUsable(nc, nr, mask)) continue;
    GridSearchNode e;
    e.cell = cell;
    e.kind = 1;
    SetNeighbourCosts(e, goal);
    found[count++] = e;
  }
  neighbours_.insert(neighbours_.end(), found, found + count);
}

// From a cell in one piece of a connection set, each passable cell of the other pieces is one step
// away: in a set of three, piece 0 leads to all of pieces 1 and 2.
void GridPathSearch::ExpandConnections(const GridSearchNode& cur, const Box* box, const GridCell& goal) {
  if (!g_connections) return;
  const PathingCell* cell = cellGrid_->At(cur.cell.column - 1, cur.cell.row - 1);
  if (!cell || !(cell->flags & PathingCell::kConnection)) return;
  const RegionNode* region = regionMap_ ? regionMap_->GetRegionOfCell(cur.cell) : nullptr;
  if (!region) return;
  for (const RegionAttachedItem* item = region->attachedHead; item; item = item->next) {
    if (item->kind != 1) continue;
    const ConnectionCells* set = g_connections(item->key);
    if (!set || set->category != request_.pathingCategory || set->pieces.size() < 2) continue;
    if (request_.regionFilter) {
      // The call's filter may refuse the surface the connection crosses.
      const ConnectionSet* owner = ConnectionSetManager::FindNodeByKey(item->key);
      if (owner && !request_.regionFilter(owner->owner, request_.user)) continue;
    }
    // A cell listed in several pieces can add the same target twice; Relax ignores the repeat
    // because it is no cheaper.
    for (size_t i = 0; i < set->pieces.size(); ++i) {
      bool contains = false;
      for (const GridCell& gc : set->pieces[i]) contains = contains || SameCell(gc, cur.cell);
      if (!contains) continue;
      for (size_t j = 0; j < set->pieces.size(); ++j) {
        if (j == i) continue;
        for (const GridCell& gc : set->pieces[j]) {
          if (box && !InBox(box, gc.column, gc.row)) continue;
          if (!IsCellPassable(gc.column, gc.row)) continue;
          GridSearchNode e;
          e.cell = gc;
          e.kind = 0;
          SetNeighbourCosts(e, goal);
          // The buffer grows as the map's pieces need, keeping their order.
          neighbours_.push_back(e);
        }
      }
    }
  }
}

void GridPathSearch::Expand(const GridSearchNode& cur, const Box* box, const GridCell& goal) {
  ExpandNeighbours(cur, box, goal);
  ExpandConnections(cur, box, goal);
}

Path* GridPathSearch::Search(const Box* box, const GridCell& start, const GridCell& goal) {
  // Nodes left queued by the last search still carry their marks and links. The new stamp makes
  // NodeAt wipe each one when it is first touched.
  ++stamp_;
  if (stamp_ == 0) {
    // The stamp wrapped: really zero the grid once.
    for (GridSearchNode& n : nodes_) n = GridSearchNode{};
    stamp_ = 1;
  }
  open_.Clear();
  neighbours_.clear();
  expanded_ = 0;
  largestBuffer_ = 0;

  GridSearchNode& first = NodeAt(start);
  first.cell = start;
  first.g = 0.0f;
  first.h = HeuristicOf(start, goal);
  open_.Push(&first);
  GridSearchNode* best = &first;
  float bestF = first.g + first.h;
  GridCell previous = start;
  GridSearchNode* reached = nullptr;

  while (!open_.Empty() && !reached) {
    GridSearchNode* cur = open_.Pop();
    // Tested when popped, not when found, so a cheaper way to the goal that turns up while it is
    // queued still counts.
    if (SameCell(cur->cell, goal)) {
      reached = cur;
      break;
    }
    ++expanded_;
    Expand(*cur, box, goal);
    if (neighbours_.size() > largestBuffer_) largestBuffer_ = static_cast<uint32_t>(neighbours_.size());
    for (const GridSearchNode& e : neighbours_) {
      // The start has no parent, so Relax would take it for unreached, give it one and turn the
      // parent chain into a loop. The cell expanded just before is closed already.
      if (SameCell(e.cell, previous) || SameCell(e.cell, start)) continue;
      Relax(*cur, e);
      // Buffer entries keep g = 0, so this compares h alone: best is the cell nearest the goal by
      // heuristic and exposure, not the cheapest to reach. Without exposure, 3 cells away (48)
      // beats 5 away (80), and the first found wins a tie.
      if (e.g + e.h < bestF) {
        bestF = e.g + e.h;
        best = &NodeAt(e.cell);
      }
    }
    neighbours_.clear();
    previous = cur->cell;
  }
  if (!reached && exactGoal_) return nullptr;
  return BuildPath(reached ? reached : best);
}

// Works from the end back to the start. In the chain E, D, C, B, A, if E sees C then D drops out;
// if E does not see B, C becomes the anchor and is tried against A. It rewrites the parents in
// place, so it can only run once the search is over.
void GridPathSearch::SmoothPath(GridSearchNode* end) {
  GridSearchNode* anchor = end;
  GridSearchNode* middle = anchor->parent;
  GridSearchNode* next = middle ? middle->parent : nullptr;
  while (next) {
    if (IsSegmentWalkable(anchor->cell, next->cell)) anchor->parent = next;  // the middle node drops out
    else anchor = middle;
    middle = next;
    next = next->parent;
  }
}

Path* GridPathSearch::BuildPath(GridSearchNode* end) {
  SmoothPath(end);
  chain_.clear();
  for (GridSearchNode* n = end; n; n = n->parent) chain_.push_back(n);
  // A lone node means the search ended on the start's own cell, so there is nowhere to go.
  if (chain_.size() < 2) return nullptr;
  Path* path = PathManager::AllocatePath();
  if (!path) return nullptr;
  path->ResetFlags();
  const float size = PathingWorld::CellSize();
  Z_Vector previous = GridCellCentre(chain_.back()->cell, size);
  // The chain runs from end to start, so it is read backwards, leaving out the start: with 4 nodes
  // i takes 2, 1, 0.
  for (size_t i = chain_.size() - 1; i-- > 0;) {
    PathWaypoint* w = PathManager::AllocateWaypoint();
    if (!w) {
      PathManager::FreePath(path);  // gives back every waypoint made so far
      return nullptr;
    }
    w->SetKind(PathWaypoint::kGround);
    Z_Vector centre = GridCellCentre(chain_[i]->cell, size);
    centre.z = PathingWorld::TerrainHeight(centre.x, centre.y);
    w->position = centre;
    PathWaypoint::SetDirection(previous, centre, *w, true);
    if (!path->PushBack(w)) {
      PathManager::FreeWaypoint(w);
      PathManager::FreePath(path);
      return nullptr;
    }
    previous = centre;
  }
  return path;
}
