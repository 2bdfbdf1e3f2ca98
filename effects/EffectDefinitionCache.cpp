/*
 * Shares loaded definitions by index and recycles a fixed set of objects. InitPool and SetArchive
 * must come before Acquire can succeed; Acquire counts up an entry or loads a free object into it,
 * and the last Release clears the object and returns it to the free list. Methods call each other
 * with the lock held, so it has to be recursive.
 */
#include "effects/EffectDefinitionCache.h"

#include <algorithm>

#include "effects/EffectDefinition.h"

EffectDefinitionCache& EffectDefinitionCache::Instance() {
  static EffectDefinitionCache cache;
  return cache;
}

// Deletes the old objects even when still referenced, so no caller may keep a definition pointer
// across this call.
void EffectDefinitionCache::InitPool(uint32_t poolSize) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  // The archive and its table, set when the archives are mounted, stay.
  for (Entry& e : table_) e = Entry{};
  for (EffectDefinition* d : pool_) delete d;
  pool_.clear();
  free_.clear();
  pool_.reserve(poolSize);
  free_.reserve(poolSize);
  for (uint32_t i = 0; i < poolSize; ++i) {
    pool_.push_back(new EffectDefinition());
    free_.push_back(pool_.back());
  }
}

void EffectDefinitionCache::Shutdown() {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  InitPool(0);
  table_.clear();
  archive_ = nullptr;
}

void EffectDefinitionCache::SetArchive(uint32_t indexCount, Z_Archive* archive) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  table_.assign(indexCount, Entry{});
  archive_ = archive;
}

EffectDefinition* EffectDefinitionCache::TakeFree() {
  if (free_.empty()) return nullptr;
  EffectDefinition* d = free_.front();
  free_.erase(free_.begin());
  return d;
}

void EffectDefinitionCache::Free(EffectDefinition* definition) {
  // A second release of the same object must not list it free twice.
  if (std::find(free_.begin(), free_.end(), definition) != free_.end()) return;
  definition->Clear();
  free_.push_back(definition);
}

EffectDefinition* EffectDefinitionCache::Acquire(uint32_t index) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (index >= table_.size() || !archive_) return nullptr;
  Entry& e = table_[index];
  if (e.definition) {
    ++e.count;
    return e.definition;
  }
  EffectDefinition* d = TakeFree();
  if (!d) return nullptr;
  if (!d->Load(index, archive_)) {
    d->Clear();
    // Goes back to the front, where TakeFree took it, so a failed load leaves the reuse order
    // unchanged.
    free_.insert(free_.begin(), d);
    return nullptr;
  }
  e = Entry{1, d};
  return d;
}

EffectDefinition* EffectDefinitionCache::Get(uint32_t index) const {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return index < table_.size() ? table_[index].definition : nullptr;
}

uint32_t EffectDefinitionCache::GetReferenceCount(uint32_t index) const {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return index < table_.size() ? table_[index].count : 0;
}

void EffectDefinitionCache::Release(EffectDefinition* definition) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!definition) return;
  // An object from CreateEmpty that was not loaded since has index -1 and goes straight to Free.
  const int32_t index = definition->archiveIndex;
  if (index >= 0 && uint32_t(index) < table_.size() && table_[index].definition == definition) {
    Entry& e = table_[index];
    // After two Acquires of one index the count is 2: the first Release lowers it to 1, the second
    // empties the entry and frees the object.
    if (e.count > 1) {
      --e.count;
      return;
    }
    e = Entry{};
  }
  Free(definition);
}

void EffectDefinitionCache::ReleaseIndex(uint32_t index) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  // Get gives null for an unknown or unloaded index, which Release ignores.
  Release(Get(index));
}

EffectDefinition* EffectDefinitionCache::CreateEmpty() {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return TakeFree();
}
