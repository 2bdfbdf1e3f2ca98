/*
 * Answers questions about the pieces of one set: which is nearest, where a move crosses one, and
 * whether and how far two of them are joined. The last two read n x n tables per movement class
 * that the set manager fills. SetEnabled reaches outside the set and passes the change on to the
 * neighbour, surface and connectivity code.
 */
#include "pathing/ConnectionSet.h"

#include <cmath>

#include "pathing/ConnectionPiece.h"
#include "pathing/ConnectionSetManager.h"
#include "pathing/DynamicNeighborManager.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"

namespace {
constexpr float kParallel = 0.001f;

// Takes its bounds in either order, since a piece's end may lie below its start on an axis.
float Clamp(float v, float a, float b) {
  const float lo = a < b ? a : b, hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

void ConnectionSet::SetEnabled(bool on) {
  // Stored before the calls below, because the connectivity refresh reads this flag to choose
  // between adding and removing links.
  enabled = on ? 1 : 0;
  if (on) DynamicNeighborManager::AddNeighbors(DynamicNeighborManager::kConnectionSet, id);
  else DynamicNeighborManager::RemoveNeighbors(DynamicNeighborManager::kConnectionSet, id);
  if (owner) WalkableSurfaceManager::SetActive(owner->id, on);
  ConnectionSetManager::RefreshConnectivity(*this);
}

int32_t ConnectionSet::FindNearestPiece(const Z_Vector& point, int32_t mask) const {
  if (pieces.size() < 2) return -1;
  int32_t result = -1;
  float best = 0.0f;
  for (uint32_t i = 0; i < pieces.size(); ++i) {
    if (mask != 0 && !pieces[i]->AcceptsMask(mask)) continue;
    const Z_Vector m = pieces[i]->Midpoint();
    const float d = std::fabs(m.x - point.x) + std::fabs(m.y - point.y);
    // best means nothing until a piece has been accepted, hence the test on result.
    if (result < 0 || d < best) {
      best = d;
      result = int32_t(i);
    }
  }
  return result;
}

Z_Vector ConnectionSet::PointOnPieceTowards(uint32_t piece, const Z_Vector& from, const Z_Vector& to) const {
  if (piece >= pieces.size()) return Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  const ConnectionPiece& p = *pieces[piece];
  const Z_Vector& s = p.start;
  const Z_Vector& e = p.end;
  const float dx = e.x - s.x, dy = e.y - s.y;
  const float lx = to.x - from.x, ly = to.y - from.y;
  // Also near zero when the piece or the move has almost no length. A piece from (0, 0) to (10, 0)
  // and a move from (4, -5) to (4, 5) give 100, then t = 0.4 and the point (4, 0).
  const float cross = dx * ly - dy * lx;
  if (cross > -kParallel && cross < kParallel) return p.Centre();
  // Position along the piece of the crossing of the two lines.
  const float t = ((from.x - s.x) * ly - (from.y - s.y) * lx) / cross;
  return Z_Vector{Clamp(s.x + dx * t, s.x, e.x), Clamp(s.y + dy * t, s.y, e.y), Clamp(s.z + (e.z - s.z) * t, s.z, e.z),
                  1.0f};
}

bool ConnectionSet::ArePiecesConnected(uint32_t a, uint32_t b, int32_t movementClass) const {
  const uint32_t n = PieceCount();
  if (movementClass < 0 || movementClass > 1 || a >= n || b >= n) return false;
  const Z_BitArray& bits = connected[movementClass];
  // Row a, column b: with 3 pieces, a = 1 and b = 2 read bit 5. The size test below covers tables
  // not yet allocated.
  const uint32_t bit = b + a * n;
  return bit < bits.BitCount() && bits.Test(bit);
}

float ConnectionSet::PieceDistance(uint32_t a, uint32_t b, int32_t movementClass) const {
  const uint32_t n = PieceCount();
  if (movementClass < 0 || movementClass > 1 || a >= n || b >= n) return kNoDistance;
  const std::vector<float>& table = distances[movementClass];
  const uint64_t at = uint64_t(a) * n + b;
  return at < table.size() ? table[at] : kNoDistance;
}

void ConnectionSet::Clear() {
  value = 0;
  // Only forgets the pointers: the pieces must go back to the pool before this, or their slots
  // stay taken.
  pieces.clear();
  for (int c = 0; c < 2; ++c) {
    distances[c].clear();
    connected[c].Release();
  }
  category = 0;
  owner = nullptr;
  enabled = 0;
  cells = ConnectionCells{};
}
