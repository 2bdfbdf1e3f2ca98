#pragma once
#include <cstdint>

#include "pathing/Roadblock.h"

class Regions;
class Z_ByteReader;
class Z_ByteWriter;

// The pool of 200 roadblocks of the battle, built from category 0's region
// set; closing one blocks its regions in category 0's region map.
class RoadblockManager {
 public:
  static constexpr uint32_t kPoolSize = 200;

  // Puts every record back on the free list with a member set sized to
  // regionCount bits.
  static void Init(uint32_t regionCount);
  // One record per distinct roadblock id of the set's regions, in the order
  // of their first region: members, the last member's metaregion, category 0,
  // open. Writes each record's closed flag into its members' nodes of
  // category 0's region map and registers it with the connectivity table.
  // False when the set has more distinct ids than the pool has records.
  static bool Build(const Regions& set);
  // Closes or opens the roadblock of an id: every member node's blocked byte
  // and the record take `closed`, and the connectivity table is refreshed.
  // An id no roadblock has changes nothing (false).
  static bool SetPassability(int32_t roadblockId, bool closed);
  static Roadblock* FindById(int32_t roadblockId);
  // Every record back to the free list (battle unload).
  static void Clear();
  static uint32_t UsedCount();
  // The used records in build order (follow next).
  static const Roadblock* FirstUsed();

  // ---- saved games ----
  // Every roadblock's id and whether it is closed; Restore sets each
  // stored roadblock as a script would (an id no roadblock has changes
  // nothing). Parse reads one stored form into scratch.
  static void Save(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void DiscardParsed();

 private:
  static Roadblock* TakeFree();
  static void WriteBlocked(const Roadblock& r);
};
