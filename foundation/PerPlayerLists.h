#pragma once
#include <cstdint>

#include "foundation/Z_List.h"

// One Z_List of objects per player slot (0..N-1). Slots outside the range are
// ignored by the changes and answer nothing; an object is listed once.
template <class T, int N = 10>
class PerPlayerLists {
 public:
  using Cursor = typename Z_List<T>::Node*;

  PerPlayerLists() {
    for (Z_List<T>& l : lists_) l.Init(64, 64);
  }

  static bool IsValid(int32_t player) { return player >= 0 && player < N; }
  void Add(int32_t player, T* value) {
    if (value && IsValid(player) && !lists_[player].FindNode(value)) lists_[player].Add(value);
  }
  // Out of every player's list.
  void Remove(const T* value) {
    if (!value) return;
    for (Z_List<T>& l : lists_) l.RemoveValue(value);
  }
  void Clear() {
    for (Z_List<T>& l : lists_) l.Clear();
  }
  T* First(int32_t player, Cursor& cursor) {
    cursor = nullptr;
    return IsValid(player) ? lists_[player].FirstNode(cursor) : nullptr;
  }
  T* Next(int32_t player, Cursor& cursor) { return IsValid(player) ? lists_[player].NextNode(cursor) : nullptr; }

 private:
  Z_List<T> lists_[N];
};
