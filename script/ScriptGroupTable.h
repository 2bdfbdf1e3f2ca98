#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The script groups: one table of 32 named sets of up to 64 unit handles,
// shared by every loaded script and kept for the whole program run. The game
// never changes it on its own: a script initialises it, creates groups, adds
// units and reports their deaths; the table goes into every script's saved
// block and comes back from it.
class ScriptGroupTable {
 public:
  static constexpr uint32_t kMaxGroups = 32;
  static constexpr uint32_t kMaxUnits = 64;
  static constexpr uint32_t kSaveVersion = 1;
  static constexpr uint32_t kNoUnit = 0xFFFFFFFFu;

  struct Group {
    uint32_t units[kMaxUnits] = {};
    uint32_t count = 0;
    uint32_t id = 0;
  };

  static ScriptGroupTable& Instance();

  // Every record emptied (handles all bits set), no groups, id counter 1000.
  void Initialize();
  // False when 32 groups exist; otherwise a new, empty group with the next id.
  bool CreateGroup(uint32_t& id);
  // False for an unknown id or a full group; the same unit may be added twice.
  bool AddUnit(uint32_t unit, uint32_t id);
  bool FindGroup(uint32_t id, uint32_t& position) const;
  // The first group (in table order) and slot holding the unit.
  bool FindUnit(uint32_t unit, uint32_t& position, uint32_t& slot) const;
  bool FindUnitGroup(uint32_t unit, uint32_t& id) const;
  // 0 for an unknown id.
  uint32_t TotalUnits(uint32_t id) const;
  // True when no group has the id.
  bool IsGroupKilled(uint32_t id) const { return !Has(id); }
  // Takes the unit out of the first group holding it (the last member moves
  // into its slot); a group left empty is removed. Nothing for handle 0.
  void UnitKilled(uint32_t unit);
  // The groups behind the position move up; nothing at or past the count.
  void Remove(uint32_t position);
  void RemoveGroup(uint32_t id);
  // A copy of the group's members as they are now (0 for an unknown id), so
  // that a command over them is not disturbed by deaths it causes meanwhile.
  uint32_t CopyMembers(uint32_t id, uint32_t (&units)[kMaxUnits]) const;

  uint32_t Count() const { return count_; }
  uint32_t IdCounter() const { return idCounter_; }
  // Null at or past the count.
  const Group* At(uint32_t position) const { return position < count_ ? &groups_[position] : nullptr; }

  // Saved form: u32 version 1, u32 group count, u32 id counter, then per group
  // u32 unit count n, n u32 handles, u32 id.
  void Save(Z_ByteWriter& out) const;
  // Reads the saved form whole before the table changes: a group of more than
  // 64 units keeps its first 64, groups past the 32nd are read and dropped.
  // A count the bytes left cannot hold, another version or a short read fails
  // with the table as it was.
  bool Load(Z_ByteReader& in);

  // The table as the program starts with it (tests).
  void ResetToProgramStart();

 private:
  bool Has(uint32_t id) const {
    uint32_t position;
    return FindGroup(id, position);
  }

  Group groups_[kMaxGroups];
  uint32_t count_ = 0;
  uint32_t idCounter_ = 0;
};
