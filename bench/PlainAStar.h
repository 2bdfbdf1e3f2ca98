#pragma once
// The textbook weighted A* the path benches measure against: a binary heap
// of (f, cell), lazy deletion, a closed set, eight neighbours without corner
// cutting, step cost the Manhattan length of the step and the heuristic 16
// times the Manhattan distance, over a row-by-row bitmap (non-zero = open).
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

struct PlainAStar {
  std::vector<float> g;
  std::vector<int32_t> parent;
  std::vector<uint8_t> closed;
  const std::vector<uint8_t>* passable = nullptr;
  int32_t columns = 0, rows = 0;

  bool Open(int32_t c, int32_t r) const {
    return c >= 0 && r >= 0 && c < columns && r < rows && (*passable)[size_t(r) * size_t(columns) + size_t(c)];
  }
  static float H(int32_t c, int32_t r, int32_t gc, int32_t gr) {
    return 16.0f * float((c > gc ? c - gc : gc - c) + (r > gr ? r - gr : gr - r));
  }
  // The goal cell, or -1 when it cannot be reached.
  int32_t Run(uint32_t start, uint32_t goal) {
    const size_t n = size_t(columns) * size_t(rows);
    g.assign(n, 3.0e38f);
    parent.assign(n, -1);
    closed.assign(n, 0);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int32_t gc = int32_t(goal) % columns, gr = int32_t(goal) / columns;
    g[start] = 0.0f;
    open.emplace(H(int32_t(start) % columns, int32_t(start) / columns, gc, gr), int32_t(start));
    static constexpr int kSteps[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (!open.empty()) {
      const int32_t cur = open.top().second;
      open.pop();
      if (closed[size_t(cur)]) continue;
      if (uint32_t(cur) == goal) return cur;
      closed[size_t(cur)] = 1;
      const int32_t c = cur % columns, r = cur / columns;
      for (const auto& s : kSteps) {
        const int32_t nc = c + s[0], nr = r + s[1];
        if (!Open(nc, nr)) continue;
        if (s[0] != 0 && s[1] != 0 && !(Open(c, nr) && Open(nc, r))) continue;
        const int32_t next = nr * columns + nc;
        const float cost = g[size_t(cur)] + float(s[0] != 0) + float(s[1] != 0);
        if (cost < g[size_t(next)]) {
          g[size_t(next)] = cost;
          parent[size_t(next)] = cur;
          open.emplace(cost + H(nc, nr, gc, gr), next);
        }
      }
    }
    return -1;
  }
};
