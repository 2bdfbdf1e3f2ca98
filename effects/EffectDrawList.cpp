#include "effects/EffectDrawList.h"

#include <utility>

#include "effects/EffectParticle.h"

namespace {

using Entry = EffectDrawList::Entry;

// Ascending by key; unordered keys (NaN) compare equal to everything.
inline int Compare(const Entry& a, const Entry& b) { return a.key < b.key ? -1 : (b.key < a.key ? 1 : 0); }
// For the descending order: a belongs before b, after b.
inline bool Before(const Entry& a, const Entry& b) { return Compare(a, b) > 0; }
inline bool After(const Entry& a, const Entry& b) { return Compare(a, b) < 0; }
inline bool Equal(const Entry& a, const Entry& b) { return Compare(a, b) == 0; }

void Insertion(Entry* e, int64_t lo, int64_t hi) {
  if (hi <= lo) return;
  for (int64_t k = hi - 1; k >= lo; --k)
    for (int64_t p = k; p < hi && Compare(e[p + 1], e[p]) > 0; ++p) std::swap(e[p], e[p + 1]);
}

void QuickSort(Entry* e, int64_t lo, int64_t hi) {
  for (;;) {
    if (hi - lo <= 8) {
      Insertion(e, lo, hi);
      return;
    }
    if (After(e[lo], e[lo + 1])) std::swap(e[lo], e[lo + 1]);
    if (After(e[lo], e[hi])) std::swap(e[lo], e[hi]);
    if (After(e[lo + 1], e[hi])) std::swap(e[lo + 1], e[hi]);
    if (!Equal(e[lo + 1], e[hi - 1])) std::swap(e[lo + 1], e[hi - 1]);
    // The pivot stays at hi - 1 until it is put in place; the entries at lo
    // and hi bound both scans.
    const Entry pivot = e[hi - 1];
    int64_t i = lo, j = hi - 1;
    for (;;) {
      do ++i;
      while (i < hi && Before(e[i], pivot));
      do --j;
      while (j > lo && After(e[j], pivot));
      if (j < i) break;
      if (!Equal(e[i], e[j])) std::swap(e[i], e[j]);
    }
    if (!Equal(e[i], pivot)) std::swap(e[i], e[hi - 1]);
    // Recurse into the smaller side, loop on the other: the depth stays logarithmic.
    if (j - lo < hi - (i + 1)) {
      QuickSort(e, lo, j);
      lo = i + 1;
    } else {
      QuickSort(e, i + 1, hi);
      hi = j;
    }
  }
}

// Whether the quicksort would leave the entries where they are: keys that
// all compare equal are never exchanged, and strictly falling keys are
// already in their one order. Unordered keys (NaN) always go to the sort.
bool LeftInPlace(const Entry* e, uint32_t count) {
  if (e[0].key != e[0].key) return false;
  bool allEqual = true, falling = true;
  for (uint32_t i = 1; i < count; ++i) {
    const float a = e[i - 1].key, b = e[i].key;
    if (b < a) {
      allEqual = false;
    } else if (b == a) {
      falling = false;
    } else {
      return false;  // rising, or NaN
    }
    if (!allEqual && !falling) return false;
  }
  return true;
}

}  // namespace

void EffectDrawList::Reserve(uint32_t capacity) {
  if (capacity <= capacity_) return;
  entries_.resize(capacity);
  particles_.resize(capacity);
  capacity_ = capacity;
}

void EffectDrawList::RemoveEffect(const Effect* effect) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count_; ++i)
    if (particles_[entries_[i].slot]->effect != effect) entries_[kept++] = entries_[i];
  count_ = kept;
}

void EffectDrawList::SortFarthestFirst() {
  if (count_ >= 2 && !LeftInPlace(entries_.data(), count_)) QuickSort(entries_.data(), 0, int64_t(count_) - 1);
}
