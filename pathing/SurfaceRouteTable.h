#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;

// The stored next steps of one movement class over the triangles of a
// walkable surface: 2 bits per (from, to) pair at bit 2 x (from + to x n),
// naming the edge of `from` to cross next on the way to `to` (0, 1, 2), or 3
// when `to` cannot be reached from `from`.
class SurfaceRouteTable {
 public:
  static constexpr uint32_t kUnreachable = 3;

  // One table of the stored form: five words (the first read and dropped),
  // then the bits. Fails on a short read, on n other than triangleCount, and
  // when the bits cannot hold 2 x n x n entries.
  bool Read(Z_ByteReader& in, uint32_t triangleCount);

  // The edge to cross from `from` towards `to`; kUnreachable for indices
  // outside the table.
  uint32_t Step(uint32_t from, uint32_t to) const;
  bool IsReachable(uint32_t from, uint32_t to) const { return Step(from, to) != kUnreachable; }

  uint32_t TriangleCount() const { return triangleCount_; }
  const std::vector<uint32_t>& Words() const { return words_; }
  uint32_t keptA = 0;  // kept, not used by the searches
  uint32_t keptB = 0;

 private:
  uint32_t triangleCount_ = 0;
  std::vector<uint32_t> words_;
};
