#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/SightRecord.h"

class DynamicModelAttachment;
class Z_ModelInstance;

// The unit as the renderer's dynamic attachments see it: its handle, whether
// it is dead or dying, its model instance and its list of dynamic model
// attachments. The unit subsystem grows this class.
class Unit {
 public:
  Unit() { attachments_.Init(4, 4); }

  bool IsDeadOrDying() const { return deadOrDying_; }
  void SetDeadOrDying(bool v) { deadOrDying_ = v; }
  int32_t GetHandle() const { return handle_; }
  void SetHandle(int32_t h) { handle_ = h; }
  Z_ModelInstance* GetModel() const { return model_; }
  void SetModel(Z_ModelInstance* m) { model_ = m; }
  Z_List<DynamicModelAttachment>& GetDynamicAttachments() { return attachments_; }

  // The owner's slot (0..9), where the unit stands and what it sees.
  int32_t owner = 0;
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  SightRecord sight;

 private:
  int32_t handle_ = -1;
  bool deadOrDying_ = false;
  Z_ModelInstance* model_ = nullptr;
  Z_List<DynamicModelAttachment> attachments_;
};
