#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "pathing/GridCell.h"
#include "pathing/GridOpenList.h"
#include "pathing/GridSearchNode.h"
#include "pathing/PathRequest.h"

class Path;
class PathingCellGrid;
class RegionMap;
class Z_BitGrid;

// The cells of a connection set of walkable object surfaces, piece by piece,
// for the connection steps of the search.
struct ConnectionCells {
  int32_t category = 0;
  std::vector<std::vector<GridCell>> pieces;
};

// Weighted A* over the pathing cells of one category, shortened by straight
// lines and handed over as a path of ground waypoints. The heuristic is 16
// times the Manhattan cell distance (greedy, not admissible); the open list
// is kept in ascending f with ties first in, first out, so equal inputs give
// equal paths on every machine. Not re-entrant: one search at a time.
class GridPathSearch {
 public:
  using HeuristicFn = float (*)(const GridCell& cell, const GridCell& goal, const GridPathSearch& search);
  using StepCostFn = float (*)(const GridSearchNode& from, const GridSearchNode& to, const GridPathSearch& search);
  // A connection set by the key a region's attached item names; null when
  // there is none (no connection sets are loaded yet).
  using ConnectionLookup = const ConnectionCells* (*)(uint32_t key);

  GridPathSearch() = default;
  GridPathSearch(const GridPathSearch&) = delete;
  GridPathSearch& operator=(const GridPathSearch&) = delete;

  // Keeps the grids and sizes the node grid to the larger of the two.
  bool SetGrids(PathingCellGrid* walkers, PathingCellGrid* buildings);
  // False when not initialised.
  bool Release();
  bool IsInitialised() const { return initialised_ != 0; }
  void SetDefaultCallbacks();
  static void SetConnectionLookup(ConnectionLookup lookup);

  // The searcher operations.
  Path* FindPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // An empty path when the straight line is walkable.
  Path* FindConnectingPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // Whether the goal itself can be reached (a partial path is no answer).
  bool IsReachable(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  float EstimateDistance(const Z_Vector& a, const Z_Vector& b) const;
  // The cell line walk under the request last copied in.
  bool IsLineWalkable(const Z_Vector& a, const Z_Vector& b);
  // Puts a connecting path from the point to the first waypoint in front of
  // the path; always answers false.
  bool PrependPathToFirstWaypoint(const Z_Vector& point, Path& path);
  bool IsPointInBlockedRegion(const Z_Vector&) const { return true; }
  bool MovePointIntoOpenRegion(const Z_Vector& point, Z_Vector& out, float) const {
    out = point;
    return true;
  }

  // The search restricted to the cell box of a region; inside the box the
  // region test is skipped, so cells of closed regions serve when passable.
  Path* FindPathInRegionBox(const PathRequest& request, uint32_t regionId, const Z_Vector& start,
                            const Z_Vector& goal);
  Path* FindConnectingPathInRegionBox(const PathRequest& request, uint32_t regionId, const Z_Vector& start,
                                      const Z_Vector& goal);
  PathingCellGrid* GetGrid(uint32_t category) const { return category < 2 ? grids_[category] : nullptr; }

  // The exact-goal flag for the next search: a missed goal gives no path.
  void SetExactGoal(bool on) { exactGoal_ = on ? 1 : 0; }
  const PathRequest& Request() const { return request_; }
  // Drops the request's per-call hooks (the path finder, as a call ends).
  void ForgetHooks() { request_ = request_.Plain(); }
  // The request's exposure cost of pathing cell (column, row); 0 without one.
  float ExposureOf(int32_t column, int32_t row) const {
    return request_.exposureCost ? request_.exposureCost(column - 1, row - 1, request_.user) : 0.0f;
  }
  float HeuristicOf(const GridCell& cell, const GridCell& goal) const {
    const float h = heuristic_(cell, goal, *this);
    return request_.exposureCost ? h + ExposureOf(cell.column, cell.row) : h;
  }
  // A neighbour entry's exposure and heuristic, the callback asked once.
  void SetNeighbourCosts(GridSearchNode& e, const GridCell& goal) const;

  static float ManhattanCellDistance(const GridCell& a, const GridCell& b);
  static float HeuristicCost(const GridCell& cell, const GridCell& goal, const GridPathSearch& search);
  static float StepCost(const GridSearchNode& from, const GridSearchNode& to, const GridPathSearch& search);
  // The step cost plus, under an exposure cost, the exposure the expansion
  // stored in the neighbour entry; 1.5 times for a step through a connection
  // set.
  float StepCostOf(const GridSearchNode& from, const GridSearchNode& to) const;
  // The line-walk callback: terrain cell (c, r) is pathing cell (c + 1, r + 1).
  static bool IsCellWalkable(int32_t column, int32_t row, int32_t one, void* user);

  // Read-outs of the last search, for tests and the benchmark.
  uint32_t ExpandedCount() const { return expanded_; }
  uint32_t LargestNeighbourCount() const { return largestBuffer_; }

 private:
  struct Box {
    GridCell a;  // minimum column, maximum row
    GridCell b;  // maximum column, minimum row
  };

  Path* FindPathCore(const Box* box, GridCell start, GridCell goal, const Z_Vector& goalPoint);
  Path* Search(const Box* box, const GridCell& start, const GridCell& goal);
  Path* MakeStraightPath(const GridCell& start, const Z_Vector& goalPoint);
  Path* BuildPath(GridSearchNode* end);
  void SmoothPath(GridSearchNode* end);
  bool IsSegmentWalkable(const GridCell& a, const GridCell& b);
  void Expand(const GridSearchNode& cur, const Box* box, const GridCell& goal);
  void ExpandNeighbours(const GridSearchNode& cur, const Box* box, const GridCell& goal);
  void ExpandConnections(const GridSearchNode& cur, const Box* box, const GridCell& goal);
  void Relax(GridSearchNode& cur, const GridSearchNode& e);

  GridSearchNode& NodeAt(const GridCell& cell);
  bool InBox(const Box* box, int32_t column, int32_t row) const;
  bool IsCellPassable(int32_t column, int32_t row) const;
  bool IsRegionUsable(int32_t column, int32_t row, uint32_t mask) const;
  bool ClampIntoGrid(GridCell& cell) const;
  // Takes the request category's cell grid, ground bits and region map for
  // the searches that follow.
  void BindCategory();

  PathingCellGrid* grids_[2] = {nullptr, nullptr};
  PathRequest request_;
  const PathingCellGrid* cellGrid_ = nullptr;
  const Z_BitGrid* groundBits_ = nullptr;
  RegionMap* regionMap_ = nullptr;
  uint8_t exactGoal_ = 0;
  uint8_t emptyIfStraight_ = 0;
  uint8_t initialised_ = 0;
  std::vector<GridSearchNode> neighbours_;
  std::vector<GridSearchNode> nodes_;
  uint32_t nodeColumns_ = 0, nodeRows_ = 0;
  uint32_t stamp_ = 0;
  // The line walks' cell answers within one search, by node index:
  // (stamp << 1) | walkable; a byte of another stamp is unknown.
  std::vector<uint8_t> lineMemo_;
  uint32_t lineStamp_ = 0;
  uint8_t lineMemoOn_ = 0;
  GridOpenList open_;
  std::vector<GridSearchNode*> chain_;
  HeuristicFn heuristic_ = nullptr;
  StepCostFn stepCost_ = nullptr;
  uint32_t expanded_ = 0;
  uint32_t largestBuffer_ = 0;
};
