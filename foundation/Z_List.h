#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/Z_ListCore.h"

// A pooled doubly linked list of pointers to objects owned elsewhere.
// One built-in cursor serves First/Next; removing the cursor's node moves the
// cursor to its successor. Node pointers double as handles (ResolveHandle).
template <typename T = void>
class Z_List : public Z_ListCore<T*, true> {
  using Core = Z_ListCore<T*, true>;

 public:
  using Node = typename Core::Node;
  // Negative when a comes before b in ascending order, 0 when equal, positive after.
  using CompareFn = int (*)(const T* a, const T* b);

  Z_List() = default;
  ~Z_List() { FreeAll(); }

  // Clears the list (and its compare function), then sets the block sizes
  // (a first size of 0 is taken as 1; a later size of 0 fixes the capacity).
  void Init(uint32_t firstBlockSize, uint32_t laterBlockSize) {
    Clear();
    this->SetSizes(firstBlockSize, laterBlockSize);
  }

  // Frees every block; the block sizes stay, the compare function goes.
  void Clear() {
    this->ClearCore();
    compare_ = nullptr;
  }

  // Frees every block and forgets everything, block sizes included.
  void FreeAll() {
    Clear();
    this->firstBlockSize_ = 0;
    this->laterBlockSize_ = 0;
  }

  // Each add answers the new node, or null when a fixed-capacity list is full.
  Node* Add(T* value) {
    Node* n = this->TakeNode();
    if (!n) return nullptr;
    n->value = value;
    this->LinkTail(n);
    return n;
  }
  Node* PushFront(T* value) {
    Node* n = this->TakeNode();
    if (!n) return nullptr;
    n->value = value;
    this->LinkHead(n);
    return n;
  }
  // Links the value immediately before the linked node at.
  Node* InsertBefore(T* value, Node* at) {
    if (!at) return nullptr;
    Node* n = this->TakeNode();
    if (!n) return nullptr;
    n->value = value;
    this->LinkBefore(n, at);
    return n;
  }

  void RemoveValue(const T* value) { this->Remove(FindNode(value)); }
  void RemoveCurrent() { this->Remove(this->cursor_); }

  // Unlinks the head and answers its pointer (null when empty).
  T* RemoveHead() {
    Node* n = this->head_;
    if (!n) return nullptr;
    T* v = n->value;
    this->Remove(n);
    return v;
  }
  // Unlinks the tail and answers its pointer (null when empty); a cursor on the
  // tail moves to its predecessor.
  T* RemoveTail() {
    Node* n = this->tail_;
    if (!n) return nullptr;
    T* v = n->value;
    if (this->cursor_ == n) this->cursor_ = n->prev;
    this->Unlink(n);
    return v;
  }

  // The first node holding value; always null for a null value.
  Node* FindNode(const T* value) const {
    if (!value) return nullptr;
    for (Node* n = this->head_; n; n = n->next)
      if (n->value == value) return n;
    return nullptr;
  }

  // The pointer held by node, or null when node is not linked in this list.
  T* ResolveHandle(const Node* node) const { return this->ContainsNode(node) ? node->value : nullptr; }

  T* First() {
    this->cursor_ = this->head_;
    return Value(this->cursor_);
  }
  T* FirstNode(Node*& out) {
    out = this->head_;
    return First();
  }
  // The cursor's successor; null at the end (and when there is no cursor).
  T* Next() {
    if (this->cursor_) this->cursor_ = this->cursor_->next;
    return Value(this->cursor_);
  }
  // Moves on from the caller's own node (null stays null).
  T* NextNode(Node*& node) {
    this->cursor_ = node ? node->next : nullptr;
    node = this->cursor_;
    return Value(node);
  }
  T* Last() {
    this->cursor_ = this->tail_;
    return Value(this->cursor_);
  }
  T* LastNode(Node*& out) {
    out = this->tail_;
    return Last();
  }
  T* PrevNode(Node*& node) {
    this->cursor_ = node ? node->prev : nullptr;
    node = this->cursor_;
    return Value(node);
  }

  // target.Init with this list's block sizes, then every pointer from head to tail.
  void CopyTo(Z_List& target) const {
    if (&target == this) return;
    target.Init(this->firstBlockSize_, this->laterBlockSize_);
    for (Node* n = this->head_; n; n = n->next) target.Add(n->value);
  }

  void SetCompare(CompareFn fn) { compare_ = fn; }
  CompareFn Compare() const { return compare_; }

  // Sorts in place by relinking (node handles keep their values). Without a
  // compare function the objects' own operator< orders them when they have
  // one; otherwise the unsigned 32-bit integer at the start of each plain
  // object (objects with virtual members all rank alike).
  void Sort(bool ascending) {
    if (compare_) {
      this->SortWith(ascending, [fn = compare_](const T* a, const T* b) { return fn(a, b); });
    } else {
      this->SortWith(ascending, [](const T* a, const T* b) { return DefaultCompare(a, b); });
    }
  }

 private:
  static T* Value(const Node* n) { return n ? n->value : nullptr; }

  static int DefaultCompare(const T* a, const T* b) {
    if constexpr (requires(const T& x, const T& y) { bool(x < y); }) {
      if (*a < *b) return -1;
      if (*b < *a) return 1;
      return 0;
    } else if constexpr (std::is_polymorphic_v<T>) {
      // The first bytes of such an object are its dispatch pointer, not a
      // key: without a compare function every object ranks alike rather
      // than by the address of its class's table.
      return 0;
    } else {
      if constexpr (!std::is_void_v<T>) static_assert(sizeof(T) >= 4, "set a compare function");
      uint32_t ka, kb;
      std::memcpy(&ka, a, 4);
      std::memcpy(&kb, b, 4);
      return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
  }

  CompareFn compare_ = nullptr;
};
