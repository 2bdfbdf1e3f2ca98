#pragma once
#include <cstdint>
#include <utility>

#include "foundation/Z_List.h"

// Z_List::Sort with a compare function that orders the objects by an unsigned
// key, made cheaper for lists sorted every tick: each key is read once into
// a scratch array, the list sort's steps (its median of three, partition and
// insertion sort, every comparison and exchange the same) run over that
// array, and the nodes are then moved into the order found. The result is
// Sort's, equal keys included, which the lockstep simulation relies on; node
// handles keep their objects.
template <typename T>
class Z_KeyedListSort {
 public:
  using Node = typename Z_List<T>::Node;
  // Eight bytes, so the sort's exchanges move little; the node is found by
  // the position before the sort.
  struct Entry {
    uint32_t key;
    uint32_t from;  // position in the list before the sort
  };
  // Room for a list of up to capacity objects (fixed, no allocation).
  struct Scratch {
    Entry* entries;
    uint32_t* positionOf;  // by the position before the sort: where it is now
    uint32_t* fromAt;      // by position now: the position before the sort
    Node** nodes;          // by the position before the sort
    uint32_t capacity;
  };

  // The order the sort found for one sequence of keys (in list order, one
  // direction). The sort sees nothing but the keys, so a later sort over the
  // same sequence takes that order without comparing: a list sorted again
  // with its threats unchanged. Room for capacity entries (fixed, no
  // allocation); count 0 remembers nothing.
  struct Memo {
    uint32_t* keys;  // the sequence, by position before the sort
    Entry* sorted;   // the entries as the sort left them
    uint32_t capacity;
    uint32_t count;
    bool ascending;
  };

  // False, the list unchanged, when the scratch is too small.
  static bool Sort(Z_List<T>& list, bool ascending, uint32_t (*key)(const T*), const Scratch& s,
                   Memo* memo = nullptr) {
    const uint32_t n = list.Count();
    if (n < 2) return true;
    if (n > s.capacity) return false;
    uint32_t k = 0;
    for (Node* x = list.Head(); x; x = x->next, ++k) {
      s.entries[k] = Entry{key(x->value), k};
      s.nodes[k] = x;
      s.positionOf[k] = s.fromAt[k] = k;
    }
    // Keys all equal, or each strictly after the one before: the sort would
    // leave the list as it is (it exchanges no equal keys, and a strict order
    // has no other result).
    bool allEqual = true, strict = true;
    for (uint32_t i = 1; i < n && (allEqual || strict); ++i) {
      const uint32_t before = s.entries[i - 1].key, key = s.entries[i].key;
      allEqual = allEqual && key == before;
      strict = strict && (ascending ? key > before : key < before);
    }
    if (allEqual || strict) return true;
    bool remembered = memo && memo->count == n && memo->ascending == ascending;
    for (uint32_t i = 0; i < n && remembered; ++i) remembered = memo->keys[i] == s.entries[i].key;
    if (remembered) {
      for (uint32_t i = 0; i < n; ++i) s.entries[i] = memo->sorted[i];
    } else {
      const bool keep = memo && n <= memo->capacity;
      if (memo) memo->count = 0;
      if (keep)
        for (uint32_t i = 0; i < n; ++i) memo->keys[i] = s.entries[i].key;
      Sorter{s.entries, ascending}.QuickSort(0, int64_t(n) - 1);
      if (keep) {
        for (uint32_t i = 0; i < n; ++i) memo->sorted[i] = s.entries[i];
        memo->count = n;
        memo->ascending = ascending;
      }
    }
    // Position by position, the node that belongs there changes places with
    // the one standing there.
    for (uint32_t p = 0; p < n; ++p) {
      const Entry& want = s.entries[p];
      const uint32_t q = s.positionOf[want.from];
      if (q == p) continue;
      const uint32_t there = s.fromAt[p];
      list.SwapNodes(s.nodes[there], s.nodes[want.from], p, q);
      s.positionOf[there] = q;
      s.fromAt[q] = there;
      s.positionOf[want.from] = p;
      s.fromAt[p] = want.from;
    }
    return true;
  }

  // The list sort's steps over entries alone (an array put in the order the
  // list sort would give objects with these keys, in this order).
  static void SortEntries(Entry* entries, uint32_t n, bool ascending) {
    if (n >= 2) Sorter{entries, ascending}.QuickSort(0, int64_t(n) - 1);
  }

 private:
  struct Sorter {
    Entry* a;
    bool ascending;

    static int Compare(const Entry& x, const Entry& y) { return x.key < y.key ? -1 : (x.key > y.key ? 1 : 0); }
    bool Before(const Entry& x, const Entry& y) const {
      const int c = Compare(x, y);
      return ascending ? c < 0 : c > 0;
    }
    bool After(const Entry& x, const Entry& y) const {
      const int c = Compare(x, y);
      return ascending ? c > 0 : c < 0;
    }
    void Swap(int64_t i, int64_t j) { std::swap(a[i], a[j]); }

    void Insertion(int64_t lo, int64_t hi) {
      if (hi <= lo) return;
      if (ascending) {
        for (int64_t k = lo + 1; k <= hi; ++k)
          for (int64_t p = k; p > lo && After(a[p - 1], a[p]); --p) Swap(p - 1, p);
      } else {
        for (int64_t k = hi - 1; k >= lo; --k)
          for (int64_t p = k; p < hi && Compare(a[p + 1], a[p]) > 0; ++p) Swap(p, p + 1);
      }
    }

    void QuickSort(int64_t lo, int64_t hi) {
      for (;;) {
        if (hi - lo <= 8) {
          Insertion(lo, hi);
          return;
        }
        if (After(a[lo], a[lo + 1])) Swap(lo, lo + 1);
        if (After(a[lo], a[hi])) Swap(lo, hi);
        if (After(a[lo + 1], a[hi])) Swap(lo + 1, hi);
        if (Compare(a[lo + 1], a[hi - 1]) != 0) Swap(lo + 1, hi - 1);
        // The pivot stays at hi - 1 until it is put in place.
        const Entry pivot = a[hi - 1];
        int64_t i = lo, j = hi - 1;
        for (;;) {
          do {
            ++i;
          } while (i < hi && Before(a[i], pivot));
          do {
            --j;
          } while (j > lo && After(a[j], pivot));
          if (j < i) break;
          if (Compare(a[i], a[j]) != 0) Swap(i, j);
        }
        if (Compare(a[i], pivot) != 0) Swap(i, hi - 1);
        if (j - lo < hi - (i + 1)) {
          QuickSort(lo, j);
          lo = i + 1;
        } else {
          QuickSort(i + 1, hi);
          hi = j;
        }
      }
    }
  };
};
