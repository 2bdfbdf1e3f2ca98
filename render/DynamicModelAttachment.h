#pragma once
#include <cstdint>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_ModelInstance;

// An extra animated model fixed at run time to an attachment point of a game
// object's model. The record owns its model instance.
class DynamicModelAttachment {
 public:
  explicit DynamicModelAttachment(uint32_t id) : id(id) {}
  ~DynamicModelAttachment();
  DynamicModelAttachment(const DynamicModelAttachment&) = delete;
  DynamicModelAttachment& operator=(const DynamicModelAttachment&) = delete;

  // Field defaults; the instance is released and deleted.
  void Reset();
  void SetModelInstance(Z_ModelInstance* i) { instance = i; }
  void SetBone(int32_t b) { bone = b; }
  void Update(uint32_t time, const Z_Matrix& ownerMatrix);
  void Render();
  // Saved form: id, creation time, owner, bone, scale, offset, rotation,
  // model id, opacity, then the instance's own saved form (save library).
  bool Save(Z_ByteWriter& out) const;
  // Reads the fields up to the opacity over this record; the id read must be
  // this record's. The instance is built and read by the manager's Load.
  bool Load(Z_ByteReader& in);

  const uint32_t id;
  uint32_t creationTime = 0;
  int32_t owner = -1;
  int32_t bone = -1;
  Z_Vector scale{1, 1, 1, 1};
  Z_Vector offset{0, 0, 0, 1};
  Z_Quaternion rotation;
  int32_t modelId = -1;
  Z_ModelInstance* instance = nullptr;
  float opacity = 1.0f;
};
