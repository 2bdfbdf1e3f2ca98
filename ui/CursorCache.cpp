/*
 * Holds the one shared cursor cache, built on first use.
 */
#include "ui/CursorCache.h"

CursorCache& CursorCache::Instance() {
  static CursorCache cache;
  return cache;
}
