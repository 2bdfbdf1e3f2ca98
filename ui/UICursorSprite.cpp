/*
 * Binds a sprite to a cursor record and keeps the sprite's corner offset from the pointer by the
 * record's hotspot. The sprite holds one use of a UV animation at a time, taken in
 * SetAnimationIndex and given back there or in Unbind.
 */
#include "ui/UICursorSprite.h"

#include "render/UVAnimationCache.h"
#include "render/Z_Rasterizer.h"
#include "ui/CursorCache.h"

bool UICursorSprite::Bind(uint32_t cursorHandle) {
  // Also sets animationIndex to -1, so SetAnimationIndex below doesn't take the new record's index
  // for an unchanged one.
  Unbind();
  const CursorRecord* record = CursorCache::Instance().Resolve(cursorHandle);
  if (!record) return false;
  cursor = cursorHandle;
  bound = true;
  SetAnimationIndex(record->uvAnimation);
  sprite.SetSize(record->width, record->height);
  return true;
}

void UICursorSprite::Unbind() {
  if (animation) UVAnimationCache::Instance().Release(animation);
  animation = 0;
  sprite.SetAnimation(0);
  cursor = 0;
  animationIndex = -1;
  x = y = 0.0f;
  bound = false;
}

void UICursorSprite::SetAnimationIndex(int32_t index) {
  if (index == animationIndex) return;
  if (animation) UVAnimationCache::Instance().Release(animation);
  animation = 0;
  animationIndex = index;
  if (index != -1 && index >= 0) animation = UVAnimationCache::Instance().Acquire(uint32_t(index));
  sprite.SetAnimation(animation);
}

void UICursorSprite::SetPosition(float nx, float ny) {
  x = nx;
  y = ny;
  // The hotspot is a fraction of the cursor's size: with hotspotX 0.5, width 0.04 and nx 0.30 the
  // sprite's left edge lies at 0.28.
  if (const CursorRecord* r = GetRecord())
    sprite.SetPosition(nx - r->hotspotX * r->width, ny - r->hotspotY * r->height);
}

void UICursorSprite::SetPixelPosition(float px, float py) {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  // Without a screen size the division below would fail, so the old position stays.
  if (w <= 0 || h <= 0) return;
  SetPosition(px / float(w), py / float(h));
}

const CursorRecord* UICursorSprite::GetRecord() const { return CursorCache::Instance().Resolve(cursor); }
