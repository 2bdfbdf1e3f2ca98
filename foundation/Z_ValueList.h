#pragma once
#include <cstdint>
#include <type_traits>

#include "foundation/Z_ListCore.h"

// An 8-byte {value, key} pair, the element of the value lists that owners keep
// in key order and search with FindSorted.
struct Z_ValuePair {
  uint32_t value = 0;
  uint32_t key = 0;
};

// The unsigned 32-bit sort key of a value-list element. Element types that are
// sorted provide an overload found by argument-dependent lookup.
template <typename T>
  requires std::is_integral_v<T> || std::is_enum_v<T>
inline uint32_t Z_ValueListKey(T v) {
  return static_cast<uint32_t>(v);
}
inline uint32_t Z_ValueListKey(const Z_ValuePair& p) { return p.key; }

// A pooled doubly linked list that holds its values in the nodes. A value
// stays constructed while its node waits on the free chain: removing neither
// destroys nor clears it; the next add assigns over it and values are
// destroyed only when their block is freed.
template <typename T>
class Z_ValueList : public Z_ListCore<T, false> {
  using Core = Z_ListCore<T, false>;

 public:
  using Node = typename Core::Node;

  Z_ValueList() = default;
  ~Z_ValueList() { FreeAll(); }

  // Sets the block sizes of a list (a first size of 0 is taken as 1; a later
  // size of 0 fixes the capacity). Blocks still held are freed first.
  void Init(uint32_t firstBlockSize, uint32_t laterBlockSize) { Reset(firstBlockSize, laterBlockSize); }
  void Reset(uint32_t firstBlockSize, uint32_t laterBlockSize) {
    Clear();
    this->SetSizes(firstBlockSize, laterBlockSize);
  }
  // Frees every block (destroying the values); the block sizes stay.
  void Clear() { this->ClearCore(); }
  // Frees every block and forgets the block sizes too.
  void FreeAll() {
    Clear();
    this->firstBlockSize_ = 0;
    this->laterBlockSize_ = 0;
  }

  // Each add assigns the value into a node and answers it, or null when a
  // fixed-capacity list is full. Duplicates are accepted; no order is kept.
  Node* AddTail(const T& value) {
    Node* n = this->TakeNode();
    if (!n) return nullptr;
    n->value = value;
    this->LinkTail(n);
    return n;
  }
  Node* AddFront(const T& value) {
    Node* n = this->TakeNode();
    if (!n) return nullptr;
    n->value = value;
    this->LinkHead(n);
    return n;
  }

  void RemoveValue(const T& value) { this->Remove(Find(value)); }

  // Unlinks the head without reading it; false when empty.
  bool RemoveHead() {
    if (!this->head_) return false;
    this->Remove(this->head_);
    return true;
  }
  // Copies the head's value to out, then unlinks it; false when empty.
  bool PopFront(T& out) {
    if (!this->head_) return false;
    out = this->head_->value;
    this->Remove(this->head_);
    return true;
  }

  // The first node from the head whose value equals value.
  Node* Find(const T& value) const {
    for (Node* n = this->head_; n; n = n->next)
      if (n->value == value) return n;
    return nullptr;
  }
  // As Find; when found, the cursor goes to the node and out gets its value.
  Node* FindNode(const T& value, T& out) {
    Node* n = Find(value);
    if (n) {
      this->cursor_ = n;
      out = n->value;
    }
    return n;
  }

  // Bisection over a list whose keys run ascending (or descending): finds the
  // node whose key equals the key of probe. It saves comparisons, not steps,
  // and answers correctly only while the owner keeps the keys in order.
  bool FindSorted(const T& probe, Node*& outNode, bool ascending) const {
    outNode = nullptr;
    if (this->count_ == 0) return false;
    const uint32_t key = Z_ValueListKey(probe);
    int64_t lo = 0, hi = int64_t(this->count_) - 1;
    Node* loNode = this->head_;
    while (hi - lo > 1) {
      int64_t mid = (lo + hi) / 2;
      Node* m = loNode;
      for (int64_t s = lo; s < mid; ++s) m = m->next;
      const uint32_t k = Z_ValueListKey(m->value);
      if (k == key) {
        outNode = m;
        return true;
      }
      if (ascending ? key < k : key > k) {
        hi = mid;
      } else {
        lo = mid;
        loNode = m;
      }
    }
    for (int64_t pos : {lo, hi}) {
      Node* n = this->head_;
      for (int64_t s = 0; s < pos; ++s) n = n->next;
      if (Z_ValueListKey(n->value) == key) {
        outNode = n;
        return true;
      }
    }
    return false;
  }

  // A pointer to the value of node, or null when node is not linked here.
  T* ResolveHandle(Node* node) const { return this->ContainsNode(node) ? &node->value : nullptr; }
  // Copies the value of a linked node to out.
  bool ResolveHandle(const Node* node, T& out) const {
    if (!this->ContainsNode(node)) return false;
    out = node->value;
    return true;
  }

  T* First() {
    this->cursor_ = this->head_;
    return Value(this->cursor_);
  }
  T* FirstNode(Node*& out) {
    out = this->head_;
    return First();
  }
  // Copy forms: the value goes to out, the node is answered (null at the end).
  Node* FirstNode(T& out) {
    First();
    if (this->cursor_) out = this->cursor_->value;
    return this->cursor_;
  }
  T* Next() {
    if (this->cursor_) this->cursor_ = this->cursor_->next;
    return Value(this->cursor_);
  }
  T* NextNode(Node*& node) {
    this->cursor_ = node ? node->next : nullptr;
    node = this->cursor_;
    return Value(node);
  }
  Node* NextNode(T& out) {
    Next();
    if (this->cursor_) out = this->cursor_->value;
    return this->cursor_;
  }
  T* Last() {
    this->cursor_ = this->tail_;
    return Value(this->cursor_);
  }

  // target.Reset with this list's block sizes, then every value from head to tail.
  Z_ValueList& CopyTo(Z_ValueList& target) const {
    if (&target == this) return target;
    target.Reset(this->firstBlockSize_, this->laterBlockSize_);
    for (Node* n = this->head_; n; n = n->next) target.AddTail(n->value);
    return target;
  }

  // Sorts by the elements' unsigned 32-bit key, relinking nodes.
  void Sort(bool ascending) {
    this->SortWith(ascending, [](const T& a, const T& b) {
      const uint32_t ka = Z_ValueListKey(a), kb = Z_ValueListKey(b);
      return ka < kb ? -1 : (ka > kb ? 1 : 0);
    });
  }

 private:
  static T* Value(Node* n) { return n ? &n->value : nullptr; }
};
