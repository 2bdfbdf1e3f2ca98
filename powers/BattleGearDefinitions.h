#pragma once
#include <cstdint>
#include <vector>

struct BattleGearDefinitionRecord;
struct BattleGearEffectListRecord;
struct BattleGearEffectRecord;
struct BattleGearTargetFilterRecord;

// One definition as the instances run it: its records, and its chain of
// effect-list entries in chain order, once whole and once per trigger
// category, so that an event only walks the entries of its own category.
struct BattleGearRuntimeDefinition {
  const BattleGearDefinitionRecord* record = nullptr;  // null: not built
  const BattleGearTargetFilterRecord* filter = nullptr;
  std::vector<int32_t> categories[26];  // entry indices
  std::vector<int32_t> all;
  uint32_t presentCategories = 0;  // bit per category

  bool HasCategory(int32_t category) const {
    return category >= 0 && category < 26 && ((presentCategories >> category) & 1u) != 0;
  }
  void Clear();
};

// The runtime definitions of the database's battle gear definitions, built
// once at start-up after the database loads.
class BattleGearDefinitions {
 public:
  static constexpr int32_t kDefinitionCount = 130;
  static constexpr int32_t kCategoryCount = 26;
  static constexpr int32_t kEntryCount = 332;  // entry ids the instances' enabled bits hold

  // Builds every present definition's chains from the loaded tables (a
  // definition without a record stays empty) and marks the set built.
  static bool Build();
  static void Reset();
  static bool IsBuilt();
  // Null before the build and outside 0..129.
  static const BattleGearRuntimeDefinition* GetRuntimeDefinition(int32_t index);

  // The records the instances read: null outside their tables and for an
  // absent record.
  static const BattleGearEffectListRecord* GetEntry(int32_t index);
  static const BattleGearTargetFilterRecord* GetFilter(int32_t index);
  static const BattleGearEffectRecord* GetEffect(int32_t index);
  // The effect records an entry runs, in order: its chain from the first
  // effect, cut before the first record it reaches a second time and at a
  // next effect with no record. Empty before the build and for an entry
  // without a record.
  static const std::vector<int32_t>& GetEffectChain(int32_t entry);
};
