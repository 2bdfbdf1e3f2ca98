#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pathing/GridSearchNode.h"

// The grid search's open list. Its order is that of a linked list kept by
// insertion: a node goes in before the first queued node whose f (g + h, as
// it stands now) is greater than its own, so equal f is first in, first out;
// a node made cheaper while queued keeps its place, and the search pops from
// the front. Lockstep rests on that exact order.
//
// Walking the list for each insert is what made the search slow, so the list
// is cut into runs: a run starts at a node whose f is greater than every f
// before it and holds the nodes after it up to the next such node. Run keys
// (their first node's f) rise strictly along the list and every node of a run
// has an f no greater than its key, so an insert belongs at the end of the
// last run whose key is not above its f: found by a binary search over the
// keys. Only popping a run's first node or making it cheaper changes the
// runs, and then only that run is walked, up to its first node still at the
// old key.
class GridOpenList {
 public:
  GridOpenList() = default;
  GridOpenList(const GridOpenList&) = delete;
  GridOpenList& operator=(const GridOpenList&) = delete;

  // Forgets every queued node (their marks are left for the caller's reset).
  void Clear();
  bool Empty() const { return head_ == nullptr; }
  bool Holds(const GridSearchNode& node) const { return (node.openState & kQueued) != 0; }
  // Queues the node by its current g + h.
  void Push(GridSearchNode* node);
  // The front node, taken off the list; null when empty.
  GridSearchNode* Pop();
  // A queued node's g + h has just dropped from oldF: it keeps its place.
  // Its h must be the one it was queued with (the heuristic is a function of
  // the cell), so its f can only have gone down.
  void Lowered(GridSearchNode* node, float oldF);

 private:
  static constexpr uint8_t kQueued = 1;
  static constexpr uint8_t kLeads = 2;
  struct Run {
    float key;
    GridSearchNode* first;
  };

  static float F(const GridSearchNode* n) { return n->g + n->h; }
  // The index of the run with the largest key not above f: runs_.size() when none.
  size_t RunAtOrBelow(float f) const;
  void LinkBefore(GridSearchNode* node, GridSearchNode* at);
  // Recuts the nodes from `from` to the next run's first node, which made up
  // run `index` with key `oldKey`, into runs. Nodes no greater than the key
  // of the run before (`floor`, when there is one) fall into that run.
  void Recut(size_t index, GridSearchNode* from, float oldKey, bool hasFloor, float floor);

  GridSearchNode* head_ = nullptr;
  GridSearchNode* tail_ = nullptr;
  // Highest key first, so the front run is at the back and pops cheaply.
  std::vector<Run> runs_;
  std::vector<Run> cut_;
};
