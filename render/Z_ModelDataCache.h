#pragma once
#include <cstdint>

#include "render/Z_ModelData.h"
#include "render/Z_ResourceCache.h"

class Z_Archive;

// The cache of model definitions; models are asked for by archive entry, and
// sub-model attachments by path.
class Z_ModelDataCache : public Z_ResourceCache<Z_ModelData> {
 public:
  Z_ModelData* Get(Z_Archive* archive, uint32_t n) { return AcquireByIndex(archive, n); }
};
