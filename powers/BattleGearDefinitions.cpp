#include "powers/BattleGearDefinitions.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

BattleGearRuntimeDefinition g_definitions[BattleGearDefinitions::kDefinitionCount];
bool g_built = false;

// The number of records table 98 holds: the bound of a chain walk.
int32_t EntryTableCount() {
  int32_t n = 0;
  while (GetBattleGearEffectListRecord(n)) ++n;
  return n;
}

// Walks the definition's chain from its first entry. An entry seen twice is
// a cycle: the definition is left empty. The walk is also bounded by the
// table's size, so it ends whatever the data says.
void BuildOne(BattleGearRuntimeDefinition& d, const BattleGearDefinitionRecord& record, int32_t entryCount) {
  d.Clear();
  d.record = &record;
  d.filter = BattleGearDefinitions::GetFilter(record.targetFilter);
  std::vector<uint8_t> seen(size_t(entryCount), 0);
  int32_t index = record.firstEntry;
  for (int32_t steps = 0; index != -1 && steps <= entryCount; ++steps) {
    const BattleGearEffectListRecord* entry = BattleGearDefinitions::GetEntry(index);
    // An index with no record ends the chain.
    if (!entry) break;
    if (seen[size_t(index)]) {
      const BattleGearDefinitionRecord* keep = d.record;
      d.Clear();
      d.record = keep;
      return;
    }
    seen[size_t(index)] = 1;
    // An entry the instances could not hold (its category or its enabled
    // bit out of range) is left out; the chain goes on past it.
    if (entry->category >= 0 && entry->category < BattleGearDefinitions::kCategoryCount &&
        index < BattleGearDefinitions::kEntryCount) {
      d.presentCategories |= 1u << entry->category;
      d.all.push_back(index);
      d.categories[entry->category].push_back(index);
    }
    index = entry->nextEntry;
  }
}

}  // namespace

void BattleGearRuntimeDefinition::Clear() {
  record = nullptr;
  filter = nullptr;
  for (auto& c : categories) c.clear();
  all.clear();
  presentCategories = 0;
}

bool BattleGearDefinitions::Build() {
  Reset();
  const int32_t entryCount = EntryTableCount();
  for (int32_t i = 0; i < kDefinitionCount; ++i) {
    const BattleGearDefinitionRecord* r = GetBattleGearDefinitionRecord(i);
    if (r && r->present) BuildOne(g_definitions[i], *r, entryCount);
  }
  g_built = true;
  return true;
}

void BattleGearDefinitions::Reset() {
  for (auto& d : g_definitions) d.Clear();
  g_built = false;
}

bool BattleGearDefinitions::IsBuilt() { return g_built; }

const BattleGearRuntimeDefinition* BattleGearDefinitions::GetRuntimeDefinition(int32_t index) {
  if (!g_built || index < 0 || index >= kDefinitionCount) return nullptr;
  return &g_definitions[index];
}

const BattleGearEffectListRecord* BattleGearDefinitions::GetEntry(int32_t index) {
  const BattleGearEffectListRecord* r = GetBattleGearEffectListRecord(index);
  return r && r->present ? r : nullptr;
}

const BattleGearTargetFilterRecord* BattleGearDefinitions::GetFilter(int32_t index) {
  const BattleGearTargetFilterRecord* r = GetBattleGearTargetFilterRecord(index);
  return r && r->present ? r : nullptr;
}
