#pragma once
#include "ui/Font.h"
#include "ui/UIResourceCache.h"

// The fonts of the fonts archive, shared by index. A released or failed font
// is reset, so no texture outlives its last use.
class FontCache : public UIResourceCache<Font> {
 public:
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kIndexCount = 4;

  FontCache() : UIResourceCache(kPoolSize) {}
  static FontCache& Instance();
};
