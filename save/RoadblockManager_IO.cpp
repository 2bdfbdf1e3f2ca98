// Saving and restoring the roadblocks' passability (the last record of
// block 4 of a saved game).
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "pathing/RoadblockManager.h"
#include "save/SaveGameBlocks.h"

namespace {

struct Parsed {
  bool present = false;
  std::vector<std::pair<int32_t, uint32_t>> roadblocks;  // id, blocked
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

}  // namespace

void RoadblockManager::Save(Z_ByteWriter& out) {
  out.WriteU32(UsedCount());
  for (const Roadblock* r = FirstUsed(); r; r = r->next) {
    out.WriteI32(r->roadblockId);
    out.WriteU32(r->closed ? 1 : 0);
  }
}

bool RoadblockManager::Parse(Z_ByteReader& in) {
  DiscardParsed();
  Parsed& p = P();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, 8)) {
    SaveGameBlocks::Fail("the roadblock count is beyond the bytes left");
    return false;
  }
  p.roadblocks.resize(count);
  for (auto& [id, blocked] : p.roadblocks) {
    in.ReadI32(id);
    in.ReadU32(blocked);
  }
  p.present = in.Ok();
  return p.present;
}

bool RoadblockManager::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  // As a script sets it: an id this map's roadblocks do not have changes nothing.
  for (const auto& [id, blocked] : p.roadblocks) SetPassability(id, blocked != 0);
  return true;
}

void RoadblockManager::DiscardParsed() { P() = Parsed{}; }
