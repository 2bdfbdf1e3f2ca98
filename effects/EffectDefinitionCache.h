#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class EffectDefinition;
class Z_Archive;

// The reference-counted definitions read from the effect archive, addressed
// by effect type index, over a fixed pool of definition objects.
//
// Model definitions resolve their effect attachments while a battle loads on
// the loading thread, and the game plays effects on the main thread: every
// operation holds the cache's lock.
class EffectDefinitionCache {
 public:
  static constexpr uint32_t kDefaultIndexCount = 405;
  static constexpr uint32_t kDefaultPoolSize = 405;

  static EffectDefinitionCache& Instance();

  // Allocates the definition objects, all free; frees whatever was there and
  // empties the table's entries.
  void InitPool(uint32_t poolSize);
  // Clears and frees every definition and the index table.
  void Shutdown();

  // Forgets the old table and sizes an empty one for the archive.
  void SetArchive(uint32_t indexCount, Z_Archive* archive);
  // The definition of an index, loaded on first use; null when the index is
  // out of range, no archive is set, the pool is empty or the load fails.
  EffectDefinition* Acquire(uint32_t index);
  // The cached definition without counting a reference.
  EffectDefinition* Get(uint32_t index) const;
  void Release(EffectDefinition* definition);
  void ReleaseIndex(uint32_t index);
  // An empty definition outside the index table (null when the pool is empty).
  EffectDefinition* CreateEmpty();

  uint32_t GetReferenceCount(uint32_t index) const;
  uint32_t GetFreeCount() const { return uint32_t(free_.size()); }

 private:
  struct Entry {
    uint32_t count = 0;
    EffectDefinition* definition = nullptr;
  };
  EffectDefinition* TakeFree();
  void Free(EffectDefinition* definition);

  mutable std::recursive_mutex lock_;
  Z_Archive* archive_ = nullptr;
  std::vector<Entry> table_;
  std::vector<EffectDefinition*> pool_;  // owned
  std::vector<EffectDefinition*> free_;  // the next one first
};
