#pragma once
#include <cstdint>

#include "foundation/Z_Random.h"

class Z_RenderContext;

// The battle's two render contexts: the main one (units, buildings and their
// attachments) and the second one (map objects, visual objects and effects),
// with the two generators the models draw from.
class GameRenderContexts {
 public:
  // Format 0x212 (position, normal, two texture sets), 6100-vertex meshes;
  // 0x292 (adds the specular colour), 5100. Both queues hold one item, so
  // each new item draws the one before.
  static constexpr uint32_t kMainFormat = 0x212, kMainMeshCapacity = 6100;
  static constexpr uint32_t kSecondFormat = 0x292, kSecondMeshCapacity = 5100;

  static Z_RenderContext& Main();
  static Z_RenderContext& Second();
  // Both contexts over the mounted archive set; false when either fails.
  static bool Init();
  // Main first, then second.
  static void Reset();
  // Both contexts' caches, main first (Z_RenderContext::ResetCaches): the
  // resources dropped from both.
  static uint32_t ResetCaches();
  // After the device was re-created: every cached mesh writes its buffers again.
  static void RefreshMeshBuffers();

  // The view-side generator (what is only drawn may use it); the simulation's
  // model draws come from the synchronised general generator.
  static Z_Random localRandom;
};
