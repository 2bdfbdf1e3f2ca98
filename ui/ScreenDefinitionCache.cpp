/*
 * Holds the one shared cache and fills definitions of no index from a file, from another
 * definition or not at all.
 */
#include "ui/ScreenDefinitionCache.h"

ScreenDefinitionCache& ScreenDefinitionCache::Instance() {
  static ScreenDefinitionCache cache;
  return cache;
}

ScreenDefinitionCache::Handle ScreenDefinitionCache::CreateFromFile(const Z_String& path) {
  ScreenDefinition* d = nullptr;
  const Handle h = TakeUnindexed(d);
  if (h && !d->LoadFromFile(path)) {
    // The definition goes back at once, since a caller given 0 has nothing to release.
    Release(h);
    return 0;
  }
  return h;
}

ScreenDefinitionCache::Handle ScreenDefinitionCache::CreateEmpty() {
  ScreenDefinition* d = nullptr;
  return TakeUnindexed(d);
}

ScreenDefinitionCache::Handle ScreenDefinitionCache::CreateCopy(const ScreenDefinition& source) {
  ScreenDefinition* d = nullptr;
  const Handle h = TakeUnindexed(d);
  if (h) d->CopyFrom(source);
  return h;
}
