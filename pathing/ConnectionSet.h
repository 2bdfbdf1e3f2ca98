#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_Vector.h"
#include "pathing/GridPathSearch.h"

class ConnectionPiece;
class WalkableSurfaceSet;

// The pieces of one walkable surface set where it meets the ground, and for
// movement classes 0 and 1 which pieces reach one another over the surface
// (bit j + i x n) and how far that walk is. Made at battle load by the
// connection-set manager; enabling and disabling hangs its pieces into the
// regions' item lists or takes them out.
class ConnectionSet {
 public:
  static constexpr float kNoDistance = 3.4028235e38f;

  ConnectionSet() = default;
  ConnectionSet(const ConnectionSet&) = delete;
  ConnectionSet& operator=(const ConnectionSet&) = delete;

  // Stores the flag, attaches or detaches the pieces, moves the owner
  // between the surface lists and asks the connectivity table to refresh.
  void SetEnabled(bool enabled);

  // The piece whose midpoint is nearest by planar Manhattan distance among
  // those that accept the mask (every piece for mask 0); the lower index on
  // ties; -1 for a set of fewer than 2 pieces or when none qualifies.
  int32_t FindNearestPiece(const Z_Vector& point, int32_t mask) const;
  // Where the line from `from` to `to` crosses the piece's segment, clamped
  // to the segment's box; the piece's centre when the two are parallel.
  Z_Vector PointOnPieceTowards(uint32_t piece, const Z_Vector& from, const Z_Vector& to) const;
  bool ArePiecesConnected(uint32_t a, uint32_t b, int32_t movementClass) const;
  float PieceDistance(uint32_t a, uint32_t b, int32_t movementClass) const;

  uint32_t PieceCount() const { return uint32_t(pieces.size()); }
  ConnectionPiece* Piece(uint32_t i) const { return i < pieces.size() ? pieces[i] : nullptr; }
  // Clears everything but the id (the manager's pooled state).
  void Clear();

  uint32_t id = 0;
  int32_t value = 0;
  std::vector<ConnectionPiece*> pieces;
  std::vector<float> distances[2];  // n x n, row i = from piece i
  Z_BitArray connected[2];          // n x n bits
  int32_t category = 0;
  WalkableSurfaceSet* owner = nullptr;
  uint8_t enabled = 0;
  // The pieces' cells as the grid search steps across them.
  ConnectionCells cells;
};
