#pragma once
#include <cstdint>

// The worker build panel's commands for each side: 16 slots of {kind, id} in
// menu order, first the good side, then the evil side. Kind 3 names a
// building type; kinds 1 and 0 are the panel's other command entries. An
// empty slot is {-1, -1}. The interface lays the panel out from it, the key
// actions test what is offered, and mission scripts add and remove building
// types during a battle. Main thread only.
class BuildMenuTable {
 public:
  static constexpr int kSlots = 16;
  static constexpr int32_t kBuildingKind = 3;

  struct Entry {
    int32_t kind = -1;
    int32_t id = -1;
    bool operator==(const Entry&) const = default;
  };

  static void Clear();
  static void SetDefaults();

  // Into the first empty slot; nothing when all 16 are used.
  static void AddGood(const Entry& e) { Add(kGood, e); }
  static void AddEvil(const Entry& e) { Add(kEvil, e); }
  // Empties the first slot holding the pair; nothing when none does.
  static void RemoveGood(const Entry& e) { Remove(kGood, e); }
  static void RemoveEvil(const Entry& e) { Remove(kEvil, e); }
  // The slot's pair; {-1, -1} for an empty slot or one outside 0..15.
  static void GetGood(int32_t slot, Entry& out) { Get(kGood, slot, out); }
  static void GetEvil(int32_t slot, Entry& out) { Get(kEvil, slot, out); }
  // Whether any slot of the side holds the id, whatever its kind.
  static bool GoodOffers(int32_t id) { return Offers(kGood, id); }
  static bool EvilOffers(int32_t id) { return Offers(kEvil, id); }

  // The mission-script switches: add or remove the building type's pair.
  static void EnableBuildingTypeGood(int32_t type, bool enable);
  static void EnableBuildingTypeEvil(int32_t type, bool enable);

 private:
  static constexpr int kGood = 0;
  static constexpr int kEvil = 1;
  static void Add(int side, const Entry& e);
  static void Remove(int side, const Entry& e);
  static void Get(int side, int32_t slot, Entry& out);
  static bool Offers(int side, int32_t id);

  static Entry table_[2][kSlots];
};
