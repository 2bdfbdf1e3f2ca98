#pragma once
// The two material pools: plain materials made in code, and indexed entries
// loaded from the materials archive. Archive materials are shared through an
// index cache with use counts; a loaded entry owns the texture uses its file
// took and gives them back when it is released.
#include <cstdint>
#include <mutex>
#include <vector>

#include "render/Z_Material.h"
#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"

class Z_Archive;
class Z_String;
using HZMATERIAL = uint32_t;

class Z_MaterialManager : public Z_RasterizerPool {
 public:
  // An indexed entry: its archive index (-1 when it did not come from the cache) and its material.
  struct IndexedMaterial {
    int32_t index = -1;
    Z_Material material;
  };

  // The singleton; registers itself with the rasterizer on first use.
  static Z_MaterialManager& Instance();

  static HZMATERIAL CreateMaterial();
  static HZMATERIAL CreateCopy(HZMATERIAL indexed);
  static void DeleteMaterial(HZMATERIAL material);
  // The plain material of a live handle, or null.
  static Z_Material* GetMaterial(HZMATERIAL material);

  static void InitIndexCache(uint32_t count, Z_Archive* archive, bool withRemap);
  static void KillIndexCache();
  static HZMATERIAL GetIndexedMaterial(uint32_t index);
  static void ReleaseIndexedMaterial(HZMATERIAL material);
  // The indexed entry of a live handle, or null.
  static IndexedMaterial* GetIndexedMaterialObject(HZMATERIAL material);
  static HZMATERIAL LoadMaterial(const Z_String& name);
  // The use count of a cache entry (0 when not cached or outside the cache).
  static uint32_t GetUseCount(uint32_t index);

  uint32_t ActiveCount() const { return materials_.ActiveCount(); }
  uint32_t IndexedActiveCount() const { return indexed_.ActiveCount(); }

  int PoolRank() const override { return kMaterials; }
  void InitPool(bool windowed) override;
  void KillPool() override;

 private:
  struct CacheEntry {
    uint32_t uses = 0;
    HZMATERIAL handle = 0;
  };
  // The indexed pool has its own rank in the rasterizer's order.
  class IndexedPool : public Z_RasterizerPool {
   public:
    int PoolRank() const override { return kIndexedMaterials; }
    void InitPool(bool) override;
    void KillPool() override;
  };

  Z_MaterialManager() = default;
  static void ReleaseTextures(Z_Material& material);

  Z_ResourcePool<Z_Material> materials_;
  Z_ResourcePool<IndexedMaterial> indexed_;
  IndexedPool indexedPool_;
  std::mutex cacheMutex_;  // the cache entries, changed by the loader and the main thread
  std::vector<CacheEntry> cache_;
  std::vector<int32_t> remap_;
  Z_Archive* archive_ = nullptr;
};
