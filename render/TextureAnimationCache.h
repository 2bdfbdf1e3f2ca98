#pragma once
#include <cstdint>

#include "render/AnimationCacheCore.h"
#include "render/TextureAnimation.h"

class Z_Archive;

// The use-counted texture animations of the texture-animation archive, by
// member index, over a small pool. Handles are slot + 1, 0 is none.
class TextureAnimationCache {
 public:
  static constexpr uint32_t kPoolSize = 16;

  static TextureAnimationCache& Instance();

  // Start-up and shutdown: SetArchive + InitPool, Clear + FreeTable.
  void Init(uint32_t count, Z_Archive* archive);
  void Free();

  void SetArchive(uint32_t count, Z_Archive* archive) { core_.SetArchive(count, archive); }
  void FreeTable() { core_.FreeTable(); }
  void InitPool() { core_.InitPool(kPoolSize); }
  void Clear() { core_.Clear(); }
  uint32_t Acquire(uint32_t index) { return core_.Acquire(index); }
  void Release(uint32_t handle) { core_.Release(handle); }
  TextureAnimation* Get(uint32_t handle) { return core_.Get(handle); }
  uint32_t GetUseCount(uint32_t index) { return core_.GetUseCount(index); }
  uint32_t FreeCount() { return core_.FreeCount(); }

 private:
  AnimationCacheCore<TextureAnimation> core_;
};
