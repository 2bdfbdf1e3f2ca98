/*
 * Hands out textures as pool handles and shares those loaded by archive index through a cache that
 * counts their uses. The creation paths first take a device guard, then the texture lock, which
 * lets one creation run at a time; the cache mutex is held briefly inside these and not during a
 * load. Keep that order to avoid deadlock. The loaders also share one scratch buffer, which the
 * texture lock protects during loads made here.
 */
#include "render/Z_TextureManager.h"

#include <algorithm>

#include "platform/GfxDevice.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerServices.h"
#include "render/Z_RasterizerState.h"

namespace {
constexpr uint32_t kScratchStandard = 512, kScratchLimit = 4096;
}

// The static makes creation and registration happen once, even with several threads. The object is
// not deleted, so the registered pointer stays valid.
Z_TextureManager& Z_TextureManager::Instance() {
  static Z_TextureManager* manager = [] {
    auto* m = new Z_TextureManager();
    Z_Rasterizer::RegisterPool(m);
    return m;
  }();
  return *manager;
}

void Z_TextureManager::InitPool(bool) {
  // Whatever the pool kept from an earlier device died with that device.
  pool_.Init(Z_RasterizerServices::poolCapacities.textures, [](Z_Texture& t) {
    t.texture = t.defaultTexture = t.cubeTexture = t.depthSurface = 0;
    t.Reset();
  });
  EnsureScratchBuffer(kScratchStandard, kScratchStandard);
}

void Z_TextureManager::KillPool() {
  pool_.Kill([](Z_Texture& t) { t.Release(); });
  FreeScratchBuffer();
}

void Z_TextureManager::Init() { Instance().InitPool(true); }
void Z_TextureManager::Kill() { Instance().KillPool(); }

// Replaces the entries without releasing their textures. One that is still alive no longer matches
// its entry, so its next ReleaseTexture deletes it whatever its count was.
void Z_TextureManager::SetIndexCache(uint32_t count, Z_Archive* archive) {
  Z_TextureManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  m.cache_.assign(count, CacheEntry{});
  m.archive_ = archive;
}

uint32_t Z_TextureManager::IndexCacheSize() {
  Z_TextureManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  return uint32_t(m.cache_.size());
}

void Z_TextureManager::ClearIndexCache() {
  Z_TextureManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  m.cache_.clear();
  m.cache_.shrink_to_fit();
  m.archive_ = nullptr;
}

template <class Setup>
HZTEXTURE Z_TextureManager::CreateWith(Setup setup, bool takeLock) {
  // Keeps a device re-creation out until the texture is whole.
  Z_Rasterizer::DeviceResourceGuard guard;
  std::unique_lock<std::mutex> lock(textureLock_, std::defer_lock);
  if (takeLock) lock.lock();
  return pool_.Create([&](Z_Texture& t) {
    if (setup(t)) return true;
    t.Release();
    return false;
  });
}

// Looks in the cache, and on a miss takes the texture lock and looks again before loading. If two
// threads ask for index 7 at once, one loads it with uses 1 and the other then finds the handle
// and makes it 2.
HZTEXTURE Z_TextureManager::GetIndexedTexture(int32_t index) {
  Z_TextureManager& m = Instance();
  Z_Archive* archive;
  {
    std::lock_guard<std::mutex> lock(m.cacheMutex_);
    if (index < 0 || uint32_t(index) >= m.cache_.size() || !m.archive_) return 0;
    CacheEntry& e = m.cache_[uint32_t(index)];
    if (e.handle) {
      ++e.uses;
      return e.handle;
    }
    archive = m.archive_;
  }
  Z_Rasterizer::DeviceResourceGuard guard;
  std::lock_guard<std::mutex> loading(m.textureLock_);
  // Another thread may have loaded it while this one waited for the lock.
  {
    std::lock_guard<std::mutex> lock(m.cacheMutex_);
    // The size is tested again because ClearIndexCache or SetIndexCache may have run since the
    // first look.
    if (uint32_t(index) >= m.cache_.size()) return 0;
    CacheEntry& e = m.cache_[uint32_t(index)];
    if (e.handle) {
      ++e.uses;
      return e.handle;
    }
  }
  // Calls the pool directly rather than CreateWith, as the guard and the texture lock are already
  // held.
  HZTEXTURE h = m.pool_.Create([&](Z_Texture& t) {
    if (t.LoadIndexed(index, archive)) return true;
    t.Release();
    return false;
  });
  if (!h) return 0;
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  // If the cache was emptied during the load, the texture is returned without an entry and its
  // first ReleaseTexture deletes it.
  if (uint32_t(index) < m.cache_.size()) m.cache_[uint32_t(index)] = CacheEntry{1, h};
  return h;
}

// Bypasses the cache: each call loads a separate texture, which its first ReleaseTexture deletes.
HZTEXTURE Z_TextureManager::LoadTexture(const Z_String& path) {
  Z_TextureManager& m = Instance();
  Z_Archive* archive;
  {
    std::lock_guard<std::mutex> lock(m.cacheMutex_);
    archive = m.archive_;
  }
  return m.CreateWith([&](Z_Texture& t) { return t.LoadFromFile(path, archive); }, true);
}

HZTEXTURE Z_TextureManager::CreateTexture(uint32_t width, uint32_t height, uint32_t format, bool renderTarget) {
  return Instance().CreateWith([&](Z_Texture& t) { return t.Create(width, height, format, renderTarget, 1); }, true);
}

HZTEXTURE Z_TextureManager::CreateDynamicTexture(uint32_t width, uint32_t height, uint32_t format) {
  return Instance().CreateWith([&](Z_Texture& t) { return t.CreateDynamic(width, height, format); }, true);
}

HZTEXTURE Z_TextureManager::CreateCubeMapTexture(uint32_t edge, uint32_t format, bool renderTarget) {
  // Under the texture lock like every other creation, so it cannot meet a load on the other thread.
  return Instance().CreateWith([&](Z_Texture& t) { return t.CreateCubeMap(edge, format, renderTarget); }, true);
}

// Works for textures that own their cache entry; for others it returns 0 and counts nothing.
HZTEXTURE Z_TextureManager::AddRef(HZTEXTURE texture) {
  if (!texture || !Z_Rasterizer::GetDevice()) return 0;
  Z_TextureManager& m = Instance();
  Z_Texture* t = GetTexture(texture);
  if (!t) return 0;
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  if (t->index < 0 || uint32_t(t->index) >= m.cache_.size() || m.cache_[uint32_t(t->index)].handle != texture)
    return 0;
  ++m.cache_[uint32_t(t->index)].uses;
  return texture;
}

void Z_TextureManager::ReleaseTexture(HZTEXTURE texture) {
  if (!texture || !Z_Rasterizer::GetDevice()) return;
  Z_TextureManager& m = Instance();
  Z_Texture* t = GetTexture(texture);
  if (!t) return;
  {
    std::lock_guard<std::mutex> lock(m.cacheMutex_);
    if (t->index >= 0 && uint32_t(t->index) < m.cache_.size() && m.cache_[uint32_t(t->index)].handle == texture) {
      CacheEntry& e = m.cache_[uint32_t(t->index)];
      // With uses at 2 the call just lowers it to 1; at 1 it falls through to the deletion.
      if (e.uses > 1) {
        --e.uses;
        return;
      }
      // Cleared before the deletion, so that GetIndexedTexture cannot hand out the handle of a
      // texture about to go.
      e = CacheEntry{};
    }
  }
  m.pool_.Delete(texture, [](Z_Texture& x) { x.Release(); });
  Z_Material::ForgetTexture(texture);
}

// Changes the device objects inside the slots but not the slots, so handles held elsewhere still
// work after RestoreDefaultPoolTextures.
void Z_TextureManager::ReleaseDefaultPoolTextures() {
  Instance().pool_.ForEachActive([](uint32_t, Z_Texture& t) { t.ReleaseDefaultPool(); });
}

void Z_TextureManager::RestoreDefaultPoolTextures() {
  Instance().pool_.ForEachActive([](uint32_t, Z_Texture& t) { t.Restore(); });
}

Z_Texture* Z_TextureManager::GetTexture(HZTEXTURE texture) {
  Z_TextureManager& m = Instance();
  return m.pool_.IsActive(texture) ? m.pool_.Get(texture) : nullptr;
}

bool Z_TextureManager::GetDeviceTexture(HZTEXTURE texture, uint32_t& deviceTexture, bool& cube) {
  deviceTexture = 0;
  cube = false;
  Z_Texture* t = GetTexture(texture);
  if (!t) return false;
  cube = t->kind == kTextureCube;
  deviceTexture = cube ? t->cubeTexture : t->GetD3DTexture();
  // An active texture can still give false: a depth buffer has no texture to draw, nor has a
  // render target between release and restore.
  return deviceTexture != 0;
}

uint32_t Z_TextureManager::GetUseCount(int32_t index) {
  Z_TextureManager& m = Instance();
  std::lock_guard<std::mutex> lock(m.cacheMutex_);
  return index >= 0 && uint32_t(index) < m.cache_.size() ? m.cache_[uint32_t(index)].uses : 0;
}

uint32_t Z_TextureManager::ActiveCount() { return Instance().pool_.ActiveCount(); }

// Each side grows separately and does not shrink here: asking for 1024 by 256 when 512 by 512 is
// held gives 1024 by 512, or 2 MB. Growing discards the contents and invalidates earlier
// ScratchBuffer pointers. Sides above 4096 are clamped, so callers must check their sizes
// themselves.
void Z_TextureManager::EnsureScratchBuffer(uint32_t width, uint32_t height) {
  Z_TextureManager& m = Instance();
  width = std::clamp<uint32_t>(width, 1, kScratchLimit);
  height = std::clamp<uint32_t>(height, 1, kScratchLimit);
  if (!m.scratch_.empty() && width <= m.scratchWidth_ && height <= m.scratchHeight_) return;
  m.scratchWidth_ = std::max(width, m.scratch_.empty() ? 0u : m.scratchWidth_);
  m.scratchHeight_ = std::max(height, m.scratch_.empty() ? 0u : m.scratchHeight_);
  m.scratch_.assign(uint64_t(m.scratchWidth_) * m.scratchHeight_ * 4, 0);
}

void Z_TextureManager::FreeScratchBuffer() {
  Z_TextureManager& m = Instance();
  m.scratch_.clear();
  m.scratch_.shrink_to_fit();
  m.scratchWidth_ = m.scratchHeight_ = 0;
}

uint8_t* Z_TextureManager::ScratchBuffer() { return Instance().scratch_.data(); }

void Z_TextureManager::GetScratchSize(uint32_t& width, uint32_t& height) {
  width = Instance().scratchWidth_;
  height = Instance().scratchHeight_;
}

std::mutex& Z_TextureManager::TextureLock() { return Instance().textureLock_; }
