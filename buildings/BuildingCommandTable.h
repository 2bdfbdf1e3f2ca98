#pragma once
#include <cstdint>

// Which command sits in which of the twelve command positions for a selected
// building of each of the 41 types: the units it trains (kind 1), the
// techniques it researches (2), its upgrade (4) and the fixed commands (5
// rally point, 6 the one every building has, 7 garrison, 8 catapult fire, 9
// attack, 10 and 11 two upgrades' commands). One table shared by all
// players, rebuilt from the database when the battle interface starts and
// changed by scripts, the unit variant and two building upgrades. A slot is
// {kind, id}; {-1, -1} is empty and {0, -1} a slot emptied by a removal, which
// only SetIfFree fills again. Types outside 0..40 and slots outside 0..11
// answer {-1, -1} and change nothing.
class BuildingCommandTable {
 public:
  static constexpr int32_t kTypeCount = 41;
  static constexpr int32_t kSlotCount = 12;
  struct Command {
    int32_t kind = -1;
    int32_t id = -1;
  };
  enum Kind : int32_t {
    kEmpty = -1, kRemoved = 0, kTrain = 1, kResearch = 2, kUpgradeTo = 4, kRally = 5, kCommon = 6,
    kGarrison = 7, kCatapultFire = 8, kAttack = 9, kUpgradeCommandA = 10, kUpgradeCommandB = 11
  };

  BuildingCommandTable();
  // The battle's table.
  static BuildingCommandTable& Global();

  void Clear();
  void Build();
  Command GetCommand(int32_t type, int32_t slot) const;
  void PutIfEmpty(int32_t type, int32_t slot, int32_t kind, int32_t id);
  void SetIfFree(int32_t type, int32_t slot, int32_t kind, int32_t id);
  void AddToFirstFree(int32_t type, int32_t kind, int32_t id);
  void AddToLastFree(int32_t type, int32_t kind, int32_t id);
  // The first slot holding exactly {kind, id} becomes {0, -1}.
  void RemoveCommand(int32_t type, int32_t kind, int32_t id);
  // The same, but the slot becomes {-1, -1}.
  void ClearCommand(int32_t type, int32_t kind, int32_t id);
  // Whether the type offers {kind, technique} or a later level of the
  // technique (next-level links, at most 70 of them, ending at one outside
  // 0..69).
  bool OffersTechnique(int32_t type, int32_t kind, int32_t technique) const;
  bool OffersTechniqueAtItsBuilding(int32_t technique) const;
  // The unit variant: the types that train the variant's unit lose the
  // ordinary one and offer the variant in slot 5.
  void ApplyUnitVariant();

  // The per-player unit variant flag; writing it for the local player
  // applies the variant to the battle's table.
  static void SetUnitVariantFlag(int32_t player, bool on);
  static bool GetUnitVariantFlag(int32_t player);

 private:
  Command* Slot(int32_t type, int32_t slot);
  Command slots_[kTypeCount][kSlotCount];
};
