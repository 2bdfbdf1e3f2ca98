#pragma once
#include "ui/CursorRecord.h"
#include "ui/UIResourceCache.h"

// The mouse cursors of the cursors archive, shared by index.
class CursorCache : public UIResourceCache<CursorRecord> {
 public:
  static constexpr uint32_t kPoolSize = 256;
  static constexpr uint32_t kIndexCount = 99;

  CursorCache() : UIResourceCache(kPoolSize) {}
  static CursorCache& Instance();
};
