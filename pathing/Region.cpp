/*
 * Decodes one region record from a byte reader: the fixed fields first, then the neighbours, then
 * the borders. A single stored count sizes both lists, which keeps border i paired with neighbour
 * i.
 */
#include "pathing/Region.h"

#include "foundation/Z_ByteReader.h"

namespace {
constexpr const char* kShort = "region set: the file ends inside a region or a count is too large";
// A neighbour is at least its id, word and count and its border record.
constexpr uint64_t kNeighbourBytes = 12 + 20;
}  // namespace

bool Region::Load(Z_ByteReader& in, const char*& why) {
  // Set up front so that each early return below already carries a reason. A successful load
  // leaves it set too, so only the return value tells the outcome.
  why = kShort;
  uint32_t count = 0;
  if (!in.ReadU32(version)) return false;
  if (version != kVersion) {
    why = "Invalid version in Region::Load()";
    return false;
  }
  if (!in.ReadU32(id) || !in.ReadU32(metaregionId) || !in.ReadU32(count)) return false;
  if (!in.ReadF32(point.x) || !in.ReadF32(point.y) || !in.ReadF32(point.z) || !in.ReadF32(point.w)) return false;
  if (!in.ReadU32(value) || !in.ReadU32(word)) return false;
  if (!in.ReadU32(minColumn) || !in.ReadU32(maxColumn) || !in.ReadU32(minRow) || !in.ReadU32(maxRow)) return false;
  if (!in.ReadI32(roadblockId)) return false;
  // Tested before the lists are sized: 3 neighbours need at least 3 * 32 = 96 more bytes.
  if (!in.CanRead(count, kNeighbourBytes)) return false;
  neighbours.assign(count, Neighbour{});
  for (Neighbour& n : neighbours) {
    uint32_t m = 0;
    if (!in.ReadU32(n.regionId) || !in.ReadU32(n.word) || !in.ReadU32(m)) return false;
    if (!in.CanRead(m, 2)) return false;
    n.values.resize(m);
    for (uint16_t& v : n.values) in.ReadU16(v);
  }
  borders.assign(count, Border{});
  for (Border& b : borders) {
    in.ReadU32(b.word);
    in.ReadF32(b.x1);
    in.ReadF32(b.y1);
    in.ReadF32(b.x2);
    in.ReadF32(b.y2);
  }
  return in.Ok();
}
