/*
 * Looks up slot limits by object kind.
 */
#include "scene/ObjectHandle.h"

namespace object_handle {

uint32_t PoolLimit(uint32_t kind) {
  // Entries follow Kind's order: kind 3 allows slots 0 to 1031.
  static constexpr uint32_t kLimits[kKindCount] = {1000, 500, 2500, 1032, 500, 2500, 0, 500, 0};
  return kind < kKindCount ? kLimits[kind] : 0;
}

}  // namespace object_handle
