#pragma once
// The pool of the one terrain: the world takes it when it loads a map and
// gives it back when it frees the map.
#include <cstdint>

class Z_Terrain;
using HTERRAIN = uint32_t;  // 0 is none

class TerrainPool {
 public:
  // Archive handles in the order models, meshes, skeletons, skin weights,
  // textures, effects, terrain sets.
  enum ArchiveSlot : uint32_t {
    kModels,
    kMeshes,
    kSkeletons,
    kSkinWeights,
    kTextures,
    kEffects,
    kTerrainSets,
    kArchiveCount
  };

  // Empties the pool, puts the terrain on the free list and keeps the seven
  // archive registry handles. Always true.
  static bool Init(const uint32_t archives[kArchiveCount]);
  // Frees every terrain in use, empties the lists and forgets the handles.
  static void Clear();
  // Takes the free terrain; 0 when it is in use (or the pool is not set up).
  static HTERRAIN Acquire();
  // The terrain of a handle in use; null otherwise.
  static Z_Terrain* Get(HTERRAIN handle);
  // Frees the terrain's contents and puts it back; 0 is ignored.
  static void Release(HTERRAIN handle);
  // The archive handle kept for a slot (0 for none).
  static uint32_t Archive(ArchiveSlot slot);
  static bool IsInitialised();
};
