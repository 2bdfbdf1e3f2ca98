#include "pathing/GridOpenList.h"

void GridOpenList::Clear() {
  head_ = tail_ = nullptr;
  runs_.clear();
}

size_t GridOpenList::RunAtOrBelow(float f) const {
  // Keys fall along runs_: the first index whose key is not above f.
  size_t lo = 0, hi = runs_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (runs_[mid].key > f) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void GridOpenList::LinkBefore(GridSearchNode* node, GridSearchNode* at) {
  node->openNext = at;
  if (at) {
    node->openPrev = at->openPrev;
    at->openPrev = node;
  } else {
    node->openPrev = tail_;
    tail_ = node;
  }
  if (node->openPrev) node->openPrev->openNext = node;
  else head_ = node;
}

void GridOpenList::Push(GridSearchNode* node) {
  const float f = F(node);
  const size_t at = RunAtOrBelow(f);
  // Before the first node of the next run up (the first node with a greater f), else at the end.
  LinkBefore(node, at > 0 ? runs_[at - 1].first : nullptr);
  node->openState = kQueued;
  if (at < runs_.size() && runs_[at].key == f) return;  // joins that run
  // Greater than every f before it: it starts a run of its own.
  node->openState |= kLeads;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at), Run{f, node});
}

GridSearchNode* GridOpenList::Pop() {
  GridSearchNode* n = head_;
  if (!n) return nullptr;
  head_ = n->openNext;
  if (head_) head_->openPrev = nullptr;
  else tail_ = nullptr;
  n->openNext = n->openPrev = nullptr;
  n->openState = 0;
  // The front node always starts the front run: what remains of that run is recut.
  const size_t index = runs_.size() - 1;
  Recut(index, head_, runs_[index].key, false, 0.0f);
  return n;
}

void GridOpenList::Lowered(GridSearchNode* node, float oldF) {
  // Inside a run a cheaper node changes nothing: the run's first node still outranks it.
  if (!(node->openState & kLeads)) return;
  const size_t index = RunAtOrBelow(oldF);
  const bool hasFloor = index + 1 < runs_.size();
  node->openState = kQueued;
  Recut(index, node, oldF, hasFloor, hasFloor ? runs_[index + 1].key : 0.0f);
}

void GridOpenList::Recut(size_t index, GridSearchNode* from, float oldKey, bool hasFloor, float floor) {
  cut_.clear();
  float top = floor;
  bool have = hasFloor;
  for (GridSearchNode* x = from; x && !(x->openState & kLeads); x = x->openNext) {
    const float f = F(x);
    if (have && !(f > top)) continue;
    x->openState |= kLeads;
    cut_.push_back(Run{f, x});
    top = f;
    have = true;
    // Nothing in the run is above its old key: the rest stays behind this node.
    if (f == oldKey) break;
  }
  auto at = runs_.begin() + static_cast<std::ptrdiff_t>(index);
  if (cut_.size() == 1) {
    *at = cut_[0];
  } else {
    at = runs_.erase(at);
    runs_.insert(at, cut_.rbegin(), cut_.rend());
  }
}
