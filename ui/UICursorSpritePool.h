#pragma once
#include <cstdint>
#include <memory>

#include "foundation/Z_List.h"
#include "ui/UICursorSprite.h"

// The interface's 256 cursor sprites, handed out bound to a cursor. A
// handle is a pool slot + 1 (0 is none).
class UICursorSpritePool {
 public:
  static constexpr uint32_t kPoolSize = 256;

  UICursorSpritePool();
  static UICursorSpritePool& Instance();

  // False when already initialised; else clears, makes the cursor cache's
  // pool and puts every sprite on the free list.
  bool Init();
  void Clear();
  void Shutdown();
  // The first free sprite bound to the cursor; 0 when none is free or the
  // cursor handle is none (the sprite stays free).
  uint32_t Acquire(uint32_t cursorHandle);
  // Unbinds and frees; a handle that is not in use is ignored.
  void Release(uint32_t handle);
  UICursorSprite* Resolve(uint32_t handle) const;
  uint32_t FreeCount() const { return free_.Count(); }
  bool IsInitialised() const { return initialised_; }

 private:
  std::unique_ptr<UICursorSprite[]> sprites_;
  std::unique_ptr<bool[]> inUse_;
  Z_List<UICursorSprite> free_;
  Z_List<UICursorSprite> used_;
  bool initialised_ = false;
};
