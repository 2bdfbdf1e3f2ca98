// Saving and restoring the unit generators (block 6 of a saved game).
#include <cmath>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "units/UnitGenerator.h"
#include "units/UnitGeneratorPool.h"

namespace {

// The continuity record's name for the generators' pool: "UGEN".
constexpr uint32_t kGeneratorPoolId = 0x4E454755u;
constexpr uint32_t kGeneratorPlayers = 10;
constexpr uint32_t kGeneratorUnitTypes = 85;
// The smallest record: placement, six words, two flags, the clock, the unit
// count, mode, target, mode value, two flags, the point count.
constexpr uint64_t kGeneratorMinBytes = 64 + 24 + 2 + 4 + 4 + 4 + 4 + 4 + 2 + 4;
// A mode waypoint: three words and two flags.
constexpr uint64_t kGeneratorPointBytes = 14;

// One parsed record: plain values, handles as numbers.
struct ParsedGenerator {
  float transform[4][4] = {};
  uint32_t unitType = 0, owner = 0, extraValue = 0, interval = 0, refillThreshold = 0, maxUnits = 0;
  uint8_t active = 0, spawning = 0;
  uint32_t spawnClock = 0;
  // Unit handles exactly as stored; neither the parse nor the restore looks them up.
  std::vector<uint32_t> units;
  int32_t mode = -1, targetPlayer = -1;
  float defendRadius = 0.0f;
  uint8_t orderFlagB = 0, orderFlagA = 0;
  std::vector<UnitGenerator::RoutePoint> points;
};

// The one list that Parse fills, Restore reads and DiscardParsed frees. It is built on first use
// and keeps its contents between those calls.
std::vector<ParsedGenerator>& ParsedGenerators() {
  static std::vector<ParsedGenerator> parsed;
  return parsed;
}

// Returns false in every case, so a check can name its failure and leave the parse or restore in a
// single return statement.
bool GeneratorFails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// The range test comes first, which keeps the cast and the lookup within 0..84. A type inside the
// range still fails when its record is null or not marked present.
bool KnownUnitType(uint32_t type) {
  if (type >= kGeneratorUnitTypes) return false;
  const UnitTypeRecord* r = GetUnitTypeRecord(static_cast<int32_t>(type));
  return r && r->present;
}

// Writes the fields in the order ParseGenerator reads them; a change to one needs the same change
// in the other and in kGeneratorMinBytes.
void SaveGenerator(Z_ByteWriter& out, const UnitGenerator& g) {
  for (const auto& row : g.transform.m)
    for (float v : row) out.WriteF32(v);
  for (uint32_t v : {g.unitType, g.owner, g.extraValue, g.interval, g.refillThreshold, g.maxUnits}) out.WriteU32(v);
  out.WriteU8(g.active);
  out.WriteU8(g.spawning);
  out.WriteU32(g.spawnClock);
  out.WriteU32(g.units.Count());
  for (auto* n = g.units.Head(); n; n = n->next) out.WriteU32(n->value);
  out.WriteI32(g.mode);
  out.WriteI32(g.targetPlayer);
  out.WriteF32(g.defendRadius);
  // The B flag goes before the A flag, and for the waypoints below the second flag before the
  // first. The parse swaps them the same way.
  out.WriteU8(g.orderFlagB);
  out.WriteU8(g.orderFlagA);
  out.WriteU32(g.waypoints.Count());
  for (auto* n = g.waypoints.Head(); n; n = n->next) {
    out.WriteF32(n->value.x);
    out.WriteF32(n->value.y);
    out.WriteF32(n->value.z);
    out.WriteU8(n->value.secondFlag);
    out.WriteU8(n->value.firstFlag);
  }
}

// Reads one record and checks the values along the way. Results of the single reads are ignored
// because a size check goes ahead of each group of them: the least size here, then one check after
// each of the two counts.
bool ParseGenerator(Z_ByteReader& in, ParsedGenerator& g) {
  // The least size is 116 bytes, of which 98 run up to and including the unit count, so nothing
  // before the first list can run short.
  if (!in.CanRead(kGeneratorMinBytes)) return GeneratorFails("the file ends inside a generator");
  for (auto& row : g.transform)
    for (float& v : row) {
      in.ReadF32(v);
      if (!std::isfinite(v)) return GeneratorFails("a generator's placement is not finite");
    }
  in.ReadU32(g.unitType);
  in.ReadU32(g.owner);
  in.ReadU32(g.extraValue);
  in.ReadU32(g.interval);
  in.ReadU32(g.refillThreshold);
  in.ReadU32(g.maxUnits);
  in.ReadU8(g.active);
  in.ReadU8(g.spawning);
  in.ReadU32(g.spawnClock);
  if (!KnownUnitType(g.unitType)) return GeneratorFails("a generator's unit type is outside 0..84 or has no record");
  if (g.owner >= kGeneratorPlayers) return GeneratorFails("a generator's owner is outside 0..9");
  // An interval of 0 would let a refill whose spawns make nothing loop for ever.
  if (g.interval == 0) g.interval = 1;
  uint32_t count = 0;
  in.ReadU32(count);
  // Beyond the handles themselves, 18 more bytes must be there: mode, target, mode value, two
  // flags and the point count. With 3 units that makes 12 + 18 = 30 bytes. The check precedes the
  // resize, so a wild count cannot ask for a huge allocation.
  if (!in.CanRead(count, 4) || !in.CanRead(uint64_t(count) * 4 + 4 + 4 + 4 + 2 + 4))
    return GeneratorFails("a generator's unit count is beyond the bytes left");
  g.units.resize(count);
  for (uint32_t& h : g.units) in.ReadU32(h);
  in.ReadI32(g.mode);
  in.ReadI32(g.targetPlayer);
  in.ReadF32(g.defendRadius);
  in.ReadU8(g.orderFlagB);
  in.ReadU8(g.orderFlagA);
  if (g.mode < UnitGenerator::kNoMode || g.mode > UnitGenerator::kDefendWaypoint)
    return GeneratorFails("a generator's mode is outside -1..4");
  if (g.targetPlayer < -1 || g.targetPlayer >= int32_t(kGeneratorPlayers))
    return GeneratorFails("a generator's mode target is outside -1..9");
  // The same variable now holds the point count; the unit count is no longer needed.
  in.ReadU32(count);
  // At 14 bytes a point, 5 points need 70 bytes left.
  if (!in.CanRead(count, kGeneratorPointBytes)) return GeneratorFails("a generator's point count is beyond the bytes left");
  g.points.resize(count);
  for (UnitGenerator::RoutePoint& p : g.points) {
    in.ReadF32(p.x);
    in.ReadF32(p.y);
    in.ReadF32(p.z);
    in.ReadU8(p.secondFlag);
    in.ReadU8(p.firstFlag);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      return GeneratorFails("a generator's mode waypoint is not finite");
  }
  return in.Ok();
}

// Copies a parsed record over a generator just taken from the pool. Reset runs before the first
// field is set, since it would otherwise undo the copy.
void RestoreGenerator(const ParsedGenerator& p, UnitGenerator& g) {
  g.Reset();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.transform.m[r][c] = p.transform[r][c];
  g.unitType = p.unitType;
  g.owner = p.owner;
  g.extraValue = p.extraValue;
  g.interval = p.interval;
  g.refillThreshold = p.refillThreshold;
  g.SetMaxUnits(p.maxUnits);
  g.active = p.active;
  g.spawning = p.spawning;
  g.spawnClock = p.spawnClock;
  // Adding at the tail keeps the file's order, which is the head-to-tail order SaveGenerator
  // walked.
  for (uint32_t h : p.units) g.units.AddTail(h);
  g.mode = p.mode;
  g.targetPlayer = p.targetPlayer;
  g.defendRadius = p.defendRadius;
  g.orderFlagB = p.orderFlagB;
  g.orderFlagA = p.orderFlagA;
  for (const UnitGenerator::RoutePoint& point : p.points) g.waypoints.AddTail(point);
}

}  // namespace

void UnitGeneratorPool::Save(Z_ByteWriter& out) {
  int32_t indices[kCount];
  // The array has room for kCount indices, the same limit Parse puts on the stored count.
  const uint32_t n = ActiveIndices(indices, kCount);
  out.WriteU32(n);
  for (uint32_t i = 0; i < n; ++i) SaveGenerator(out, *Get(indices[i]));
}

bool UnitGeneratorPool::Parse(Z_ByteReader& in) {
  std::vector<ParsedGenerator>& parsed = ParsedGenerators();
  parsed.clear();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > uint32_t(kCount)) return GeneratorFails("more than 32 generators");
  // Checked for the whole block before the resize; the lists inside the records are checked again
  // one by one.
  if (!in.CanRead(count, kGeneratorMinBytes)) return GeneratorFails("the file ends inside a generator");
  parsed.resize(count);
  for (ParsedGenerator& g : parsed)
    if (!ParseGenerator(in, g)) {
      // Drops the records already read, so a failed parse leaves nothing for Restore to put back.
      parsed.clear();
      return false;
    }
  return true;
}

bool UnitGeneratorPool::Restore() {
  const std::vector<ParsedGenerator>& parsed = ParsedGenerators();
  // Generators from before the load must go first, or they would hold indices that the stored ones
  // need.
  if (!IsInitialised()) Init();
  else DeleteAll();
  // With a continuity record each generator takes the index its script holds.
  const uint32_t* order = nullptr;
  uint32_t stored = 0;
  const bool ordered = SaveGameContinuity::StoredActiveOrder(kGeneratorPoolId, order, stored);
  // Must come before the loop, which reads order[i] for each parsed record.
  if (ordered && stored != parsed.size()) return GeneratorFails("the stored generator order does not match the block");
  for (uint32_t i = 0; i < parsed.size(); ++i) {
    // Record i goes with entry i of the stored order: if order[0] is 7, the first record takes
    // index 7. Without a stored order the pool picks the index itself.
    const int32_t index = ordered ? TakeIndex(int32_t(order[i])) : Take();
    if (index < 0) return GeneratorFails("a generator's stored index is not free");
    RestoreGenerator(parsed[i], *Get(index));
  }
  return true;
}

// Swapping with an empty vector gives the memory back, which clear would not do.
void UnitGeneratorPool::DiscardParsed() { std::vector<ParsedGenerator>().swap(ParsedGenerators()); }
