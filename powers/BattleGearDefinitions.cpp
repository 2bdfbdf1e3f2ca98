#include "powers/BattleGearDefinitions.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

BattleGearRuntimeDefinition g_definitions[BattleGearDefinitions::kDefinitionCount];
bool g_built = false;
// Per entry id: the effect records its chain runs.
std::vector<std::vector<int32_t>> g_effectChains;
const std::vector<int32_t> g_noChain;

int32_t EffectTableCount() {
  int32_t n = 0;
  while (GetBattleGearEffectRecord(n)) ++n;
  return n;
}

// The chain of effect records from an entry's first effect. A record seen
// before would start the same records again without end: the chain stops
// in front of it.
void BuildEffectChain(std::vector<int32_t>& out, int32_t first, int32_t effectCount) {
  out.clear();
  std::vector<uint8_t> seen(size_t(effectCount), 0);
  for (int32_t index = first; index != -1;) {
    const BattleGearEffectRecord* r = BattleGearDefinitions::GetEffect(index);
    if (!r || seen[size_t(index)]) break;
    seen[size_t(index)] = 1;
    out.push_back(index);
    index = r->nextEffect;
  }
}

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
  const int32_t effectCount = EffectTableCount();
  g_effectChains.assign(size_t(entryCount), {});
  for (int32_t e = 0; e < entryCount; ++e)
    if (const BattleGearEffectListRecord* entry = GetEntry(e)) BuildEffectChain(g_effectChains[size_t(e)], entry->firstEffect, effectCount);
  g_built = true;
  return true;
}

void BattleGearDefinitions::Reset() {
  for (auto& d : g_definitions) d.Clear();
  g_effectChains.clear();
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

const BattleGearEffectRecord* BattleGearDefinitions::GetEffect(int32_t index) {
  const BattleGearEffectRecord* r = GetBattleGearEffectRecord(index);
  return r && r->present ? r : nullptr;
}

const std::vector<int32_t>& BattleGearDefinitions::GetEffectChain(int32_t entry) {
  if (entry < 0 || size_t(entry) >= g_effectChains.size()) return g_noChain;
  return g_effectChains[size_t(entry)];
}
