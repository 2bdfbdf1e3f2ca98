#pragma once
// The pool of textures, the index cache over the textures archive (shared
// textures with use counts), the scratch pixel buffer of the TGA reader and
// the texture lock that keeps texture creation on the main thread and on the
// battle loader's thread apart.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render/Z_RasterizerPool.h"
#include "render/Z_ResourcePool.h"
#include "render/Z_Texture.h"

class Z_Archive;
class Z_String;
using HZTEXTURE = uint32_t;

class Z_TextureManager : public Z_RasterizerPool {
 public:
  static Z_TextureManager& Instance();

  static void Init();
  static void Kill();
  static void SetIndexCache(uint32_t count, Z_Archive* archive);
  static void ClearIndexCache();
  static HZTEXTURE GetIndexedTexture(int32_t index);
  // How many indices the cache holds: the texture table's size.
  static uint32_t IndexCacheSize();
  static HZTEXTURE LoadTexture(const Z_String& path);
  static HZTEXTURE CreateTexture(uint32_t width, uint32_t height, uint32_t format, bool renderTarget);
  static HZTEXTURE CreateDynamicTexture(uint32_t width, uint32_t height, uint32_t format);
  static HZTEXTURE CreateCubeMapTexture(uint32_t edge, uint32_t format, bool renderTarget);
  static HZTEXTURE AddRef(HZTEXTURE texture);
  static void ReleaseTexture(HZTEXTURE texture);
  static void ReleaseDefaultPoolTextures();
  static void RestoreDefaultPoolTextures();
  static Z_Texture* GetTexture(HZTEXTURE texture);
  // The device texture to draw with for a handle; false for none.
  static bool GetDeviceTexture(HZTEXTURE texture, uint32_t& deviceTexture, bool& cube);
  // The use count of an index-cache entry (0 when not cached).
  static uint32_t GetUseCount(int32_t index);
  static uint32_t ActiveCount();

  // The scratch buffer, used only under the texture lock. Each side is kept to 1..4096.
  static void EnsureScratchBuffer(uint32_t width, uint32_t height);
  static void FreeScratchBuffer();
  static uint8_t* ScratchBuffer();
  static void GetScratchSize(uint32_t& width, uint32_t& height);
  static std::mutex& TextureLock();

  int PoolRank() const override { return kTextures; }
  void InitPool(bool windowed) override;
  void KillPool() override;
  void ReleaseDeviceResources() override { ReleaseDefaultPoolTextures(); }
  void RecreateDeviceResources() override { RestoreDefaultPoolTextures(); }

 private:
  struct CacheEntry {
    uint32_t uses = 0;
    HZTEXTURE handle = 0;
  };
  Z_TextureManager() = default;
  template <class Setup>
  HZTEXTURE CreateWith(Setup setup, bool takeLock);

  Z_ResourcePool<Z_Texture> pool_;
  std::mutex cacheMutex_;  // the cache entries, changed by the loader and the main thread
  std::vector<CacheEntry> cache_;
  Z_Archive* archive_ = nullptr;
  std::mutex textureLock_;
  std::vector<uint8_t> scratch_;
  uint32_t scratchWidth_ = 0, scratchHeight_ = 0;
};
