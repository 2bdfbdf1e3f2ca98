#pragma once
#include <cstdint>

#include "scene/SceneObject.h"
#include "scene/SightRecord.h"

class Z_ByteReader;
class Z_ByteWriter;

// The common base of units and map objects: a radius and the size in terrain
// cells it covers, and the position the object was last placed at.
class GameObjectBase : public SceneObject {
 public:
  // A query nothing overrides yet.
  virtual float GetFactor() const { return 1.0f; }
  // True while the object is being taken out of the world (map objects set it).
  virtual bool IsBeingRemoved() const { return false; }

  // Stores the radius and the size in cells: (radius + half a cell) / cell size,
  // truncated, at least 1. Without a world (cell size 0) the size is 1 cell.
  void SetRadius(float r);

  // The world installs the source of its terrain cell size when it exists;
  // until then (or with null) the cell size is 0.
  static void SetCellSizeSource(float (*source)());
  static float CellSize();

  // ---- saved games: the game-object record (the scene-object record, the
  // radius, the size in cells and the placement position) ----
  struct Record {
    SceneObject::Record scene;
    float radius = 0.0f;
    uint32_t sizeInCells = 0;
    Z_Vector placementPosition{0.0f, 0.0f, 0.0f, 1.0f};
    // False on a short read or a value that is not finite.
    bool Read(Z_ByteReader& in, uint32_t sceneVersion);
  };
  static constexpr uint32_t kSavedExtraSize = 24;
  void Save(Z_ByteWriter& out) const;
  void Apply(const Record& record);
  bool Load(Z_ByteReader& in, uint32_t sceneVersion);

  uint8_t objectFlag = 0;
  float radius = 0.0f;
  uint32_t sizeInCells = 0;
  Z_Vector placementPosition{0.0f, 0.0f, 0.0f, 1.0f};
  // What the object sees when it gives sight (line of sight).
  SightRecord sight;
};
