/*
 * Loads a packed table of 2-bit next steps from a byte stream and looks up single entries; until a
 * Read has succeeded, Step answers kUnreachable.
 */
#include "pathing/SurfaceRouteTable.h"

#include "foundation/Z_ByteReader.h"

bool SurfaceRouteTable::Read(Z_ByteReader& in, uint32_t triangleCount) {
  uint32_t dropped = 0, n = 0, w = 0;
  if (!in.ReadU32(dropped) || !in.ReadU32(keptA) || !in.ReadU32(n) || !in.ReadU32(w) || !in.ReadU32(keptB))
    return false;
  // The table must be the set's own and hold an entry for every pair.
  if (n != triangleCount) return false;
  // Computed in 64 bits so that a large n cannot wrap. For n = 5 this is 50 bits, so w must be at
  // least 2.
  const uint64_t entryBits = 2ull * uint64_t(n) * uint64_t(n);
  if (uint64_t(w) * 32ull < entryBits) return false;
  if (!in.CanRead(w, 4)) return false;
  words_.resize(w);
  for (uint32_t i = 0; i < w; ++i)
    if (!in.ReadU32(words_[i])) return false;
  triangleCount_ = n;
  return true;
}

uint32_t SurfaceRouteTable::Step(uint32_t from, uint32_t to) const {
  if (from >= triangleCount_ || to >= triangleCount_) return kUnreachable;
  // With n = 5, from 2 to 3 is bit 34: word 1, shifted by 2. The bit is even, so an entry never
  // straddles two words.
  const uint64_t bit = 2ull * (uint64_t(from) + uint64_t(to) * triangleCount_);
  return (words_[bit >> 5] >> (bit & 31)) & 3u;
}
