#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/Z_KeyedListSort.h"
#include "foundation/Z_List.h"

// Orders a vector by a float score, highest first, with the engine's list
// sort (its tie order is part of the lockstep result): the clusters, their
// members and the route planner's candidates all sort this way.
template <class T, class Score>
void AISortByScore(std::vector<T>& items, Score score) {
  if (items.size() < 2) return;
  // Scores all equal, or each strictly below the one before: the list sort
  // leaves such a list as it stands (it exchanges no equal scores, and a
  // strict order has no other result). Nor does it move anything in up to
  // nine items of which none scores above the one before: so few go to its
  // insertion sort alone, which exchanges only a higher score with a lower.
  // Clusters and their members mostly arrive in order already.
  {
    bool allEqual = true, strict = true, noneHigher = true;
    float before = score(items[0]);
    for (size_t i = 1; i < items.size() && (allEqual || strict || noneHigher); ++i) {
      const float now = score(items[i]);
      allEqual = allEqual && now == before;
      strict = strict && now < before;
      noneHigher = noneHigher && !(before < now);
      before = now;
    }
    if (allEqual || strict || (noneHigher && items.size() <= 9)) return;
  }
  // Scores that are numbers order as unsigned keys (the two zeros alike),
  // and the list sort's steps run over the keys alone; a score that is no
  // number compares equal to everything, which no key can: the list itself.
  if (items.size() <= UINT32_MAX) {
    using Keyed = Z_KeyedListSort<uint32_t>;
    std::vector<typename Keyed::Entry> entries(items.size());
    bool numbers = true;
    for (uint32_t i = 0; i < entries.size() && numbers; ++i) {
      const float f = score(items[i]);
      numbers = f == f;
      const float z = f == 0.0f ? 0.0f : f;
      uint32_t bits;
      std::memcpy(&bits, &z, sizeof bits);
      entries[i] = typename Keyed::Entry{(bits & 0x80000000u) ? ~bits : bits | 0x80000000u, i};
    }
    if (numbers) {
      Keyed::SortEntries(entries.data(), uint32_t(entries.size()), false);
      std::vector<T> sorted;
      sorted.reserve(items.size());
      for (const auto& e : entries) sorted.push_back(std::move(items[e.from]));
      items.swap(sorted);
      return;
    }
  }
  struct Ref {
    uint32_t position;
    float score;
  };
  std::vector<Ref> refs(items.size());
  Z_List<Ref> list;
  list.Init(uint32_t(refs.size()), 0);
  for (uint32_t i = 0; i < refs.size(); ++i) {
    refs[i] = Ref{i, score(items[i])};
    list.Add(&refs[i]);
  }
  list.SetCompare([](const Ref* a, const Ref* b) { return a->score < b->score ? -1 : (b->score < a->score ? 1 : 0); });
  list.Sort(false);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto* n = list.Head(); n; n = n->next) sorted.push_back(std::move(items[n->value->position]));
  items.swap(sorted);
}
