/*
 * Builds the one shared font cache on the first call to Instance.
 */
#include "ui/FontCache.h"

FontCache& FontCache::Instance() {
  static FontCache cache;
  return cache;
}
