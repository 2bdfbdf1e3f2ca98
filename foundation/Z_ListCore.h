#pragma once
#include <cstdint>
#include <utility>

// A node of the engine's pooled lists: two links, then the value. Types that
// need 16-byte alignment get it from the value member's own alignment, and the
// node arrays are allocated with the node's alignment.
template <typename V>
struct Z_ListNode {
  Z_ListNode* next = nullptr;
  Z_ListNode* prev = nullptr;
  V value;
};

// The machinery shared by Z_List and Z_ValueList: nodes come from blocks
// allocated in batches (a first block size, then a later block size; a later
// size of 0 fixes the capacity at the first block) and are recycled through a
// free chain, so adding and removing never touch the heap once a block exists.
// Memory goes back only on Clear or destruction.
//
// kClearOnReturn: a node returned to the free chain has its value reset to V{}
// (pointer lists); otherwise the value stays constructed and untouched until
// the next add assigns over it or its block is freed.
template <typename V, bool kClearOnReturn>
class Z_ListCore {
 public:
  using Node = Z_ListNode<V>;

  Z_ListCore() = default;
  Z_ListCore(const Z_ListCore&) = delete;
  Z_ListCore& operator=(const Z_ListCore&) = delete;
  ~Z_ListCore() { FreeBlocks(); }

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  Node* Head() const { return head_; }
  Node* Tail() const { return tail_; }
  Node* Cursor() const { return cursor_; }
  uint32_t BlockCount() const { return blockCount_; }
  uint32_t FirstBlockSize() const { return firstBlockSize_; }
  uint32_t LaterBlockSize() const { return laterBlockSize_; }

  // Nodes that can still be linked without a new block.
  uint32_t FreeCount() const {
    uint64_t capacity = firstBlockSize_;
    if (blockCount_ > 1) capacity += uint64_t(blockCount_ - 1) * laterBlockSize_;
    return capacity > count_ ? uint32_t(capacity - count_) : 0;
  }

  // True when node is linked in this list.
  bool ContainsNode(const Node* node) const {
    if (!node) return false;
    for (const Node* n = head_; n; n = n->next)
      if (n == node) return true;
    return false;
  }

  // Unlinks a linked node and returns it to the free chain. A cursor on the
  // node moves to its successor. A null node is ignored.
  void Remove(Node* node) {
    if (!node) return;
    if (cursor_ == node) cursor_ = node->next;
    Unlink(node);
  }

  // Returns every linked node to the free chain, head first; blocks stay.
  void RemoveAll() {
    Node* n = head_;
    while (n) {
      Node* next = n->next;
      ReturnNode(n);
      n = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    count_ = 0;
  }

  // Exchanges two linked nodes by relinking; posA and posB are their indices
  // from the head (the smaller one names the earlier node).
  void SwapNodes(Node* a, Node* b, int64_t posA, int64_t posB) {
    if (a == b || posA == posB) return;
    if (posA > posB) std::swap(a, b);
    if (a->next == b) {
      Node* before = a->prev;
      Node* after = b->next;
      b->prev = before;
      b->next = a;
      a->prev = b;
      a->next = after;
      if (before) before->next = b; else head_ = b;
      if (after) after->prev = a; else tail_ = a;
      return;
    }
    Node* ap = a->prev;
    Node* an = a->next;
    Node* bp = b->prev;
    Node* bn = b->next;
    a->prev = bp;
    a->next = bn;
    b->prev = ap;
    b->next = an;
    if (ap) ap->next = b; else head_ = b;
    an->prev = b;
    bp->next = a;
    if (bn) bn->prev = a; else tail_ = a;
  }

 protected:
  struct Block {
    Block* next;
    Block* prev;
    Node* nodes;
  };

  // Takes a node from the free chain, allocating a block when it is empty.
  // Null when the list has a fixed capacity and it is used up.
  Node* TakeNode() {
    if (!freeHead_ && !AllocateBlock()) return nullptr;
    Node* n = freeHead_;
    freeHead_ = n->next;
    if (freeHead_) freeHead_->prev = nullptr;
    n->next = n->prev = nullptr;
    return n;
  }

  void ReturnNode(Node* n) {
    n->prev = nullptr;
    if constexpr (kClearOnReturn) n->value = V{};
    n->next = freeHead_;
    if (!freeHead_) freeTail_ = n; else freeHead_->prev = n;
    freeHead_ = n;
  }

  void LinkTail(Node* n) {
    n->next = nullptr;
    n->prev = tail_;
    if (tail_) tail_->next = n; else head_ = n;
    tail_ = n;
    ++count_;
  }

  void LinkHead(Node* n) {
    n->prev = nullptr;
    n->next = head_;
    if (head_) head_->prev = n; else tail_ = n;
    head_ = n;
    ++count_;
  }

  void LinkBefore(Node* n, Node* at) {
    n->next = at;
    n->prev = at->prev;
    if (at->prev) at->prev->next = n; else head_ = n;
    at->prev = n;
    ++count_;
  }

  // Unlinks without the cursor rule (callers apply their own first).
  void Unlink(Node* n) {
    if (n->next) n->next->prev = n->prev;
    if (n->prev) n->prev->next = n->next;
    if (head_ == n) head_ = n->next;
    if (tail_ == n) tail_ = n->prev;
    ReturnNode(n);
    --count_;
  }

  void FreeBlocks() {
    Block* b = blocks_;
    while (b) {
      Block* next = b->next;
      delete[] b->nodes;
      delete b;
      b = next;
    }
    blocks_ = nullptr;
    blockCount_ = 0;
  }

  // Frees the blocks and forgets the links; the block sizes stay.
  void ClearCore() {
    FreeBlocks();
    head_ = tail_ = freeHead_ = freeTail_ = cursor_ = nullptr;
    count_ = 0;
  }

  void SetSizes(uint32_t first, uint32_t later) {
    firstBlockSize_ = first ? first : 1;
    laterBlockSize_ = later;
  }

  // Ascending or descending quicksort over the whole list, relinking nodes.
  // cmp(a, b) compares two stored values: negative, 0 or positive.
  template <typename Cmp>
  void SortWith(bool ascending, Cmp cmp);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* freeHead_ = nullptr;
  Node* freeTail_ = nullptr;
  Block* blocks_ = nullptr;
  Node* cursor_ = nullptr;
  uint32_t count_ = 0;
  uint32_t blockCount_ = 0;
  uint32_t firstBlockSize_ = 128;
  uint32_t laterBlockSize_ = 128;

 private:
  bool AllocateBlock() {
    uint32_t n = blockCount_ == 0 ? firstBlockSize_ : laterBlockSize_;
    if (blockCount_ == 0 && n == 0) n = 1;
    if (n == 0) return false;  // fixed capacity reached
    Block* b = new Block{blocks_, nullptr, new Node[n]};
    if (blocks_) blocks_->prev = b;
    blocks_ = b;
    ++blockCount_;
    // Pushed in array order, so the last node of the array is handed out first.
    for (uint32_t i = 0; i < n; ++i) ReturnNode(&b->nodes[i]);
    return true;
  }

  template <typename Cmp>
  struct Sorter;
};

// The list sort: a quicksort with a median of three over the nodes at lo,
// lo + 1 and hi, the pivot parked at hi - 1, that hands ranges of at most nine
// elements to an insertion sort. Equal elements are never swapped with each
// other. Its order of equal elements is part of the lockstep simulation's
// result, so every step here must stay as it is.
template <typename V, bool kClearOnReturn>
template <typename Cmp>
struct Z_ListCore<V, kClearOnReturn>::Sorter {
  Z_ListCore& list;
  Cmp& cmp;
  bool ascending;

  int Compare(const Node* a, const Node* b) const { return cmp(a->value, b->value); }
  bool Before(const Node* a, const Node* b) const {
    int c = Compare(a, b);
    return ascending ? c < 0 : c > 0;
  }
  bool After(const Node* a, const Node* b) const {
    int c = Compare(a, b);
    return ascending ? c > 0 : c < 0;
  }
  bool Equal(const Node* a, const Node* b) const { return Compare(a, b) == 0; }

  // Swaps the nodes held in x (at px) and y (at py) and exchanges the two
  // variables, so each still names the node at its position.
  void Swap(Node*& x, Node*& y, int64_t px, int64_t py) {
    list.SwapNodes(x, y, px, py);
    std::swap(x, y);
  }

  // first is the node at lo, last the node at hi.
  void Insertion(Node* first, Node* last, int64_t lo, int64_t hi) {
    if (hi <= lo) return;
    if (ascending) {
      Node* x = first->next;
      for (int64_t k = lo + 1; k <= hi; ++k) {
        Node* following = x->next;
        int64_t p = k;
        while (p > lo && After(x->prev, x)) {
          list.SwapNodes(x->prev, x, p - 1, p);
          --p;
        }
        x = following;
      }
    } else {
      Node* x = last->prev;
      for (int64_t k = hi - 1; k >= lo; --k) {
        Node* preceding = x->prev;
        int64_t p = k;
        while (p < hi && Compare(x->next, x) > 0) {
          list.SwapNodes(x, x->next, p, p + 1);
          ++p;
        }
        x = preceding;
      }
    }
  }

  void QuickSort(Node* first, Node* last, int64_t lo, int64_t hi) {
    while (first && last) {
      if (hi - lo <= 8) {
        Insertion(first, last, lo, hi);
        return;
      }
      Node* a = first;        // at lo
      Node* b = first->next;  // at lo + 1
      Node* c = last;         // at hi
      if (After(a, b)) Swap(a, b, lo, lo + 1);
      if (After(a, c)) Swap(a, c, lo, hi);
      if (After(b, c)) Swap(b, c, lo + 1, hi);
      Node* pivot = c->prev;  // at hi - 1
      if (!Equal(b, pivot)) Swap(b, pivot, lo + 1, hi - 1);

      // The nodes at lo and hi bound both scans (the one at lo does not come
      // after the pivot, the one at hi not before it), and the pivot stays at
      // hi - 1 until it is put in place.
      int64_t i = lo, j = hi - 1;
      Node* ni = a;
      Node* nj = pivot;
      for (;;) {
        do {
          ++i;
          ni = ni->next;
        } while (i < hi && Before(ni, pivot));
        do {
          --j;
          nj = nj->prev;
        } while (j > lo && After(nj, pivot));
        if (j < i) break;
        if (!Equal(ni, nj)) Swap(ni, nj, i, j);
      }
      if (!Equal(ni, pivot)) Swap(ni, pivot, i, hi - 1);

      // [lo, j] and [i + 1, hi] are independent; recurse into the smaller one
      // and loop on the other so the depth stays logarithmic.
      Node* rightFirst = ni->next;
      if (j - lo < hi - (i + 1)) {
        QuickSort(a, nj, lo, j);
        first = rightFirst;
        last = c;
        lo = i + 1;
      } else {
        if (rightFirst) QuickSort(rightFirst, c, i + 1, hi);
        first = a;
        last = nj;
        hi = j;
      }
    }
  }
};

template <typename V, bool kClearOnReturn>
template <typename Cmp>
void Z_ListCore<V, kClearOnReturn>::SortWith(bool ascending, Cmp cmp) {
  if (count_ < 2) return;
  Sorter<Cmp> sorter{*this, cmp, ascending};
  sorter.QuickSort(head_, tail_, 0, int64_t(count_) - 1);
}
