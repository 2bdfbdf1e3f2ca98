#pragma once
#include "ui/ScreenDefinition.h"
#include "ui/UIResourceCache.h"

class Z_String;

// The screen definitions of the screens archive, shared by index, and
// definitions of no index (from a disk file, empty or copied) that their one
// release frees.
class ScreenDefinitionCache : public UIResourceCache<ScreenDefinition> {
 public:
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kIndexCount = 80;

  ScreenDefinitionCache() : UIResourceCache(kPoolSize) {}
  static ScreenDefinitionCache& Instance();

  // 0 when the pool is empty or the file cannot be read (the definition stays free).
  Handle CreateFromFile(const Z_String& path);
  Handle CreateEmpty();
  Handle CreateCopy(const ScreenDefinition& source);
};
