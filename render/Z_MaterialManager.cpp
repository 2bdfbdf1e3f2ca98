/*
 * Hands out material handles from two pools, one for materials made in code and one for entries
 * loaded from an archive, and makes a handle's material current for drawing. Archive entries go
 * through an index cache: the first request loads the entry and stores its handle with one use,
 * later requests add a use, and the release of the last use empties the slot and deletes the
 * entry. InitIndexCache must supply a slot count and an archive before GetIndexedMaterial can
 * return a handle. cacheMutex_ guards the slots, the remap table and the archive pointer.
 */
#include "render/Z_MaterialManager.h"

#include "foundation/Z_String.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"
#include "render/Z_TextureManager.h"

Z_MaterialManager& Z_MaterialManager::Instance() {
  // The initializer runs once and the object is not deleted, so the pool pointers given to the
  // rasterizer stay valid.
  static Z_MaterialManager* manager = [] {
    auto* m = new Z_MaterialManager();
    Z_Rasterizer::RegisterPool(m);
    Z_Rasterizer::RegisterPool(&m->indexedPool_);
    return m;
  }();
  return *manager;
}

void Z_MaterialManager::ReleaseTextures(Z_Material& material) {
  for (auto& sampler : material.samplers) {
    if (!sampler.texture) continue;
    Z_TextureManager::ReleaseTexture(sampler.texture);
    sampler.texture = 0;
  }
}

void Z_MaterialManager::InitPool(bool) {
  // Plain materials are reset without releasing textures, because a copy holds handles whose uses
  // belong to the indexed entry it came from.
  materials_.Init(Z_RasterizerServices::poolCapacities.materials, [](Z_Material& m) { m.Reset(); });
}

void Z_MaterialManager::KillPool() { materials_.Kill([](Z_Material& m) { m.Reset(); }); }

void Z_MaterialManager::IndexedPool::InitPool(bool) {
  Z_MaterialManager& m = Instance();
  m.indexed_.Init(Z_RasterizerServices::poolCapacities.indexedMaterials, [](IndexedMaterial& e) {
    ReleaseTextures(e.material);
    e.index = -1;
  });
}

void Z_MaterialManager::IndexedPool::KillPool() {
  Z_MaterialManager& m = Instance();
  m.indexed_.Kill([](IndexedMaterial& e) {
    ReleaseTextures(e.material);
    e.index = -1;
    e.material.Reset();
  });
  // The cache's handles died with the pool; a rebuilt pool starts the cache afresh.
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  // Only the slots are cleared; the cache size, remap table and archive stay, so the same indexes
  // can load again.
  for (auto& c : m.cache_) c = CacheEntry{};
}

HZMATERIAL Z_MaterialManager::CreateMaterial() {
  return Instance().materials_.Create([](Z_Material& m) {
    m.SetDefault();
    return true;
  });
}

HZMATERIAL Z_MaterialManager::CreateCopy(HZMATERIAL indexed) {
  if (!indexed) return 0;
  const IndexedMaterial* source = GetIndexedMaterialObject(indexed);
  // The copy shares the entry's texture handles without taking uses of them.
  return Instance().materials_.Create([&](Z_Material& m) {
    if (source) m.Copy(source->material);
    return true;
  });
}

void Z_MaterialManager::DeleteMaterial(HZMATERIAL material) {
  Instance().materials_.Delete(material, [](Z_Material& m) { m.Reset(); });
}

Z_Material* Z_MaterialManager::GetMaterial(HZMATERIAL material) {
  Z_MaterialManager& m = Instance();
  return m.materials_.IsActive(material) ? m.materials_.Get(material) : nullptr;
}

void Z_MaterialManager::InitIndexCache(uint32_t count, Z_Archive* archive, bool withRemap) {
  Z_MaterialManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  m.cache_.clear();
  m.remap_.clear();
  m.archive_ = archive;
  if (count == 0) return;
  m.cache_.assign(count, CacheEntry{});
  // -1 means no alias, so a fresh table leaves the indexes as they are.
  if (withRemap) m.remap_.assign(count, -1);
}

void Z_MaterialManager::KillIndexCache() {
  Z_MaterialManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  m.cache_.clear();
  m.remap_.clear();
  m.archive_ = nullptr;
}

HZMATERIAL Z_MaterialManager::GetIndexedMaterial(uint32_t index) {
  Z_MaterialManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  if (index >= m.cache_.size() || !m.archive_) return 0;
  // A remap entry outside the cache would index past it; such an alias is ignored.
  if (!m.remap_.empty() && m.remap_[index] >= 0 && uint32_t(m.remap_[index]) < m.cache_.size())
    index = uint32_t(m.remap_[index]);
  // With index 5 remapped to 2, requests for 5 and for 2 share slot 2: one of each gives one
  // handle with 2 uses.
  CacheEntry& c = m.cache_[index];
  if (c.handle) {
    ++c.uses;
    return c.handle;
  }
  Z_Archive* archive = m.archive_;
  HZMATERIAL h = m.indexed_.Create([&](IndexedMaterial& e) {
    if (!e.material.LoadFromArchive(archive, int32_t(index))) {
      // Whatever the failed load took is given back; the entry stays free and clean.
      ReleaseTextures(e.material);
      e.material.Reset();
      return false;
    }
    // This is the index after remapping, so the release finds the slot that holds the count.
    e.index = int32_t(index);
    return true;
  });
  // A failed load leaves the slot empty, and the next request tries the archive again.
  if (h) c = CacheEntry{1, h};
  return h;
}

void Z_MaterialManager::ReleaseIndexedMaterial(HZMATERIAL material) {
  if (!material || !Z_Rasterizer::IsInitialized()) return;
  Z_MaterialManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  if (!m.indexed_.IsActive(material)) return;
  IndexedMaterial* e = m.indexed_.Get(material);
  if (e->index != -1 && uint32_t(e->index) < m.cache_.size()) {
    CacheEntry& c = m.cache_[uint32_t(e->index)];
    // With 3 uses, two releases only lower the count to 1; the third clears the slot and goes on
    // to the delete.
    if (c.uses > 1) {
      --c.uses;
      return;
    }
    c = CacheEntry{};
  }
  m.indexed_.Delete(material, [](IndexedMaterial& entry) {
    ReleaseTextures(entry.material);
    entry.index = -1;
  });
}

Z_MaterialManager::IndexedMaterial* Z_MaterialManager::GetIndexedMaterialObject(HZMATERIAL material) {
  Z_MaterialManager& m = Instance();
  return m.indexed_.IsActive(material) ? m.indexed_.Get(material) : nullptr;
}

HZMATERIAL Z_MaterialManager::LoadMaterial(const Z_String& name) {
  Z_MaterialManager& m = Instance();
  Z_Archive* archive;
  {
    std::lock_guard<std::mutex> lock(m.cacheMutex_);
    archive = m.archive_;
  }
  return m.indexed_.Create([&](IndexedMaterial& e) {
    if (!e.material.LoadByName(name, archive)) {
      ReleaseTextures(e.material);
      e.material.Reset();
      return false;
    }
    // Outside the cache there is no sharing: loading one name twice makes two entries, each
    // deleted by its first release.
    e.index = -1;
    return true;
  });
}

uint32_t Z_MaterialManager::GetUseCount(uint32_t index) {
  Z_MaterialManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  return index < m.cache_.size() ? m.cache_[index].uses : 0;
}

// A handle that is not live sends the reset state, so the previous material does not stay current.
void Z_Rasterizer::SetMaterial(HZMATERIAL material) {
  if (Z_Material* m = Z_MaterialManager::GetMaterial(material)) m->SetAsCurrentMaterial();
  else ClearMaterial();
}

void Z_Rasterizer::ClearMaterial() {
  static Z_Material fresh;
  fresh.Reset();
  fresh.SetAsCurrentMaterial();
}
