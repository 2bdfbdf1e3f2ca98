#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Vector.h"
#include "pathing/PathRequest.h"
#include "pathing/RegionSearchNode.h"

class Path;
class RegionMap;
class RegionNode;

// A* over the region graph: its nodes are regions, entered at points on
// their borders or at the pieces of connection sets. Serves long ground
// moves (the path finder refines the chain it finds), the metaregion
// reachability test and the move of a point lying outside every region into
// a usable neighbour cell. Never answers a partial path itself; the path
// finder may build one from the best node. Not re-entrant.
class RegionPathSearch {
 public:
  // A connection set's owner is acceptable to the caller.
  using ConnectionFilter = bool (*)(const void* owner, void* user);

  RegionPathSearch() = default;
  RegionPathSearch(const RegionPathSearch&) = delete;
  RegionPathSearch& operator=(const RegionPathSearch&) = delete;

  // Sizes the node pool, the per-region nodes and the passed-region set to
  // the larger region count of the two maps. Always true.
  bool SetRegionMaps(RegionMap* walkers, RegionMap* buildings);
  // False when not initialised.
  bool Release();
  bool IsInitialised() const { return initialised_ != 0; }

  // The searcher operations.
  Path* FindPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // FindPath without its last waypoint (the caller holds that point).
  Path* FindConnectingPath(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  // Both ends in regions of the request's category, and their metaregions
  // the same or connected for the category and movement class.
  bool AreConnected(const Z_Vector& start, const Z_Vector& goal, const PathRequest& request);
  float EstimateDistance(const Z_Vector& a, const Z_Vector& b) const;
  // Both ends in regions of category 0: the same region, or a cell line walk
  // over passable cells of usable regions.
  bool IsLineWalkable(const Z_Vector& a, const Z_Vector& b);
  // A connecting path from the point to the path's first waypoint put in
  // front of it, then the path simplified from the point. False only when
  // no connecting path exists.
  bool PrependPathToFirstWaypoint(const Z_Vector& point, Path& path);
  bool IsPointInBlockedRegion(const Z_Vector& point) const;
  // Moves a point across the nearest border of its cell, by the margin, into
  // a neighbour cell that is passable ground in a usable region. False when
  // the point lies outside the map (or is not finite) or no neighbour serves.
  bool MovePointIntoOpenRegion(const Z_Vector& point, Z_Vector& out, float margin) const;

  // The pieces the path finder combines. Search answers the end node of a
  // chain or null; every node stays taken until ReturnNodes.
  void SetRequest(const PathRequest& request) { request_ = request; }
  const PathRequest& Request() const { return request_; }
  RegionSearchNode* Search(uint32_t startRegion, int32_t goalRegion, const Z_Vector& start, const Z_Vector& goal);
  void RefineCrossings(RegionSearchNode* end);
  void SmoothPath(RegionSearchNode* end);
  Path* BuildPath(RegionSearchNode* end);
  void ReturnNodes();
  RegionSearchNode* BestNode() const { return best_; }
  bool IsPassedRegion(uint32_t regionId) const {
    return regionId < passed_.BitCount() && passed_.Test(regionId);
  }
  // The chain from its first node to `end`, in start-to-end order.
  static void ChainOf(RegionSearchNode* end, std::vector<RegionSearchNode*>& out);

  // A search may start even when the goal lies outside every region.
  void SetStartAnyway(bool on) { startAnyway_ = on ? 1 : 0; }
  void SetConnectionFilter(ConnectionFilter filter, void* user) {
    filter_ = filter;
    filterUser_ = user;
  }
  RegionMap* MapOf(int32_t category) const { return category == 0 || category == 1 ? maps_[category] : nullptr; }
  // Read-outs of the last search, for tests: the most entries (neighbours
  // and connection pieces) one expansion offered.
  uint32_t LargestBufferCount() const { return largestBuffer_; }
  uint32_t PoolSize() const { return static_cast<uint32_t>(pool_.size()); }

 private:
  void Reset();
  RegionSearchNode* TakeNode();
  // The node's entries (neighbours in the map's order, then connection
  // pieces) each go to Offer as they are made.
  void Expand(RegionSearchNode& e, const Z_Vector& goal);
  void ExpandNeighbours(RegionSearchNode& e, const Z_Vector& goal);
  void ExpandConnections(RegionSearchNode& e, const Z_Vector& goal);
  // Counts an entry; true when it names the region expanded before or the
  // start, which an expansion never enters.
  bool CountEntry(uint32_t regionId);
  void Offer(RegionSearchNode& e, const RegionSearchNode& entry);
  void Relax(RegionSearchNode& e, const RegionSearchNode& entry);
  void InsertOpen(RegionSearchNode* node);
  RegionSearchNode* PopOpen();
  // The region at a point of the request's category, moved into an open
  // cell first when it has none; null when that fails.
  // The line test once the regions at both ends are known (null: none).
  bool LineWalkableBetween(const RegionMap& map, const RegionNode* ra, const Z_Vector& a, const RegionNode* rb,
                           const Z_Vector& b) const;
  RegionNode* PlacePoint(const Z_Vector& point, Z_Vector& placed);
  bool NudgeTowardsPassable(Z_Vector& point) const;

  RegionMap* maps_[2] = {nullptr, nullptr};
  PathRequest request_;
  std::vector<RegionSearchNode> regionNodes_;  // one per region id
  std::vector<uint32_t> touched_;              // the region nodes a search wrote, for the reset
  std::vector<RegionSearchNode> pool_;         // goal and crossing nodes
  uint32_t poolUsed_ = 0;
  // The expansion under way: the region expanded before it and the search's
  // start (neither is entered again from it), the best value so far and the
  // entries offered.
  struct Expansion {
    uint32_t previous = 0xFFFFFFFFu;
    uint32_t startRegion = 0;
    float bestValue = 0.0f;
    uint32_t offered = 0;
  };
  Expansion expansion_;
  RegionSearchNode* openHead_ = nullptr;
  RegionSearchNode* best_ = nullptr;
  Z_BitArray passed_;
  std::vector<RegionSearchNode*> chain_;
  ConnectionFilter filter_ = nullptr;
  void* filterUser_ = nullptr;
  uint32_t largestBuffer_ = 0;
  uint8_t startAnyway_ = 0;
  uint8_t initialised_ = 0;
};
