#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "save/SavedUnitOrders.h"

class Unit;
class Z_ByteReader;
class Z_ByteWriter;

// One unit as block 12 of a saved game stores it: 21 sections (the
// game-object record, identity with movement and the order queues, state and
// flash, health, the model, links and combat, action, shouts, cargo, limbo,
// experience, job, battle gear, techniques, gear instances, timed effects,
// visibility and the world links), in the record versions the version table
// gives (record 1..23, motion 1..2, movement state 1..3).
//
// The same field walk writes a unit, checks a stored record against a
// scratch unit no manager holds (the parse walk) and reads it into the slot
// its handle names (the restore), so the three cannot disagree.
struct SavedUnitRecord {
  static constexpr uint32_t kVersion = 24;
  static constexpr uint32_t kMotionVersion = 2;
  static constexpr uint32_t kMovementVersion = 3;

  struct Versions {
    uint32_t record = kVersion, motion = kMotionVersion, movement = kMovementVersion;
    SavedUnitOrders::Versions orders;
    // The table's words of the save or load that runs; 0 reads as the oldest.
    static Versions FromTable();
  };

  // What the parse walk keeps of a record for its restore: the type, owner
  // and placement the unit is set up with, the battle gear it carries, given
  // to it before its fields are read over it, and its order queues, which
  // the restore takes as parsed rather than reading them again.
  static constexpr uint32_t kMaxGathered = 16;
  struct Gathered {
    Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    Z_Quaternion rotation;
    float scale = 1.0f;
    int32_t type = -1, owner = -1;
    int32_t gear[kMaxGathered] = {};
    uint32_t gearCount = 0;
    // The order queues as parsed, and the bytes they take in the record.
    SavedUnitOrders orders;
    uint32_t ordersBytes = 0;
  };

  // The unit's record in the given versions.
  static void Write(const Unit& unit, Z_ByteWriter& out, const Versions& versions);
  static void Write(const Unit& unit, Z_ByteWriter& out);
  // Checks one record of the unit stored under handle, reading it into a
  // scratch unit; claims collects the order records' pool slots across the
  // walk. False with `failed` naming the check (a short read leaves it null).
  static bool Parse(Z_ByteReader& in, uint32_t handle, const Versions& versions, SavedUnitOrders::Claims& claims,
                    const char*& failed);
  static bool Parse(Z_ByteReader& in, uint32_t handle, const Versions& versions, SavedUnitOrders::Claims& claims,
                    Gathered& gathered, const char*& failed);
  // Reads a record the parse walk accepted (with what it gathered) into a unit slot taken for it (not
  // yet set up): the unit is set up for its type and owner, takes every
  // stored field, its order records back into their pool slots and its links
  // looked up again, and is finished (back in the culler and the unit index
  // unless inLimbo; the two per-frame drawn flags cleared). The caller links
  // it into the manager's lists.
  static bool Restore(Z_ByteReader& in, Unit& unit, bool inLimbo, const Versions& versions, const Gathered& gathered,
                      const char*& failed);

  // The least bytes a record of these versions takes (for count checks).
  static uint64_t LeastBytes(const Versions& versions);
};
