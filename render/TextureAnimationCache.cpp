/*
 * Gives access to one shared cache, clearing its entries before it frees the table.
 */
#include "render/TextureAnimationCache.h"

TextureAnimationCache& TextureAnimationCache::Instance() {
  static TextureAnimationCache cache;
  return cache;
}

void TextureAnimationCache::Init(uint32_t count, Z_Archive* archive) {
  SetArchive(count, archive);
  InitPool();
}

void TextureAnimationCache::Free() {
  Clear();
  FreeTable();
}
