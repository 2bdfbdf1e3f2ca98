#pragma once
#include <cstdint>

// An intrusive doubly linked list of records that carry their own links
// (prev, next, owner). Records are made once by their owner and only move
// between lists, so moving one allocates nothing and removing one needs no
// search; a record is in at most one list at a time.
template <typename T>
class Z_RecordList {
 public:
  T* Head() const { return head_; }
  T* Tail() const { return tail_; }
  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  bool Holds(const T* r) const { return r && r->owner == this; }

  void PushBack(T* r) {
    r->prev = tail_;
    r->next = nullptr;
    if (tail_) tail_->next = r; else head_ = r;
    tail_ = r;
    r->owner = this;
    ++count_;
  }
  // Unlinks r; false when r is not in this list.
  bool Remove(T* r) {
    if (!Holds(r)) return false;
    if (r->prev) r->prev->next = r->next; else head_ = r->next;
    if (r->next) r->next->prev = r->prev; else tail_ = r->prev;
    r->prev = r->next = nullptr;
    r->owner = nullptr;
    --count_;
    return true;
  }
  T* PopFront() {
    T* r = head_;
    if (r) Remove(r);
    return r;
  }

 private:
  T* head_ = nullptr;
  T* tail_ = nullptr;
  uint32_t count_ = 0;
};
