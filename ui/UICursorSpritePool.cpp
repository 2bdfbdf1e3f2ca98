/*
 * Lends out a fixed array of cursor sprites by handle. After Init each sprite is on either the
 * free or the used list, and inUse_ repeats that by slot so that Resolve can check a handle
 * without a search.
 */
#include "ui/UICursorSpritePool.h"

#include "ui/CursorCache.h"

UICursorSpritePool::UICursorSpritePool()
    : sprites_(new UICursorSprite[kPoolSize]), inUse_(new bool[kPoolSize]()) {
  free_.Init(kPoolSize, 0);
  used_.Init(kPoolSize, 0);
}

UICursorSpritePool& UICursorSpritePool::Instance() {
  static UICursorSpritePool pool;
  return pool;
}

bool UICursorSpritePool::Init() {
  if (initialised_) return false;
  Clear();
  CursorCache::Instance().CreatePool();
  for (uint32_t i = 0; i < kPoolSize; ++i) free_.Add(&sprites_[i]);
  initialised_ = true;
  return true;
}

// Leaves both lists empty; Init refills the free one afterwards.
void UICursorSpritePool::Clear() {
  for (UICursorSprite* s = used_.First(); s; s = used_.Next()) s->Unbind();
  free_.Clear();
  used_.Clear();
  for (uint32_t i = 0; i < kPoolSize; ++i) inUse_[i] = false;
  CursorCache::Instance().Clear();
}

void UICursorSpritePool::Shutdown() {
  if (!initialised_) return;
  Clear();
  initialised_ = false;
}

uint32_t UICursorSpritePool::Acquire(uint32_t cursorHandle) {
  UICursorSprite* s = free_.Head() ? free_.Head()->value : nullptr;
  // The sprite is bound while still at the head of the free list, so a failed Bind needs nothing
  // undone.
  if (!s || !s->Bind(cursorHandle)) return 0;
  free_.RemoveHead();
  used_.Add(s);
  const uint32_t slot = uint32_t(s - sprites_.get());
  inUse_[slot] = true;
  // Slot 0 gives handle 1 and slot 255 gives handle 256.
  return slot + 1;
}

void UICursorSpritePool::Release(uint32_t handle) {
  UICursorSprite* s = Resolve(handle);
  if (!s) return;
  s->Unbind();
  used_.RemoveValue(s);
  free_.Add(s);
  inUse_[handle - 1] = false;
}

UICursorSprite* UICursorSpritePool::Resolve(uint32_t handle) const {
  // The test for 0 must come first, as handle - 1 would wrap around and index far outside the
  // array.
  if (handle == 0 || handle > kPoolSize || !inUse_[handle - 1]) return nullptr;
  return &sprites_[handle - 1];
}
