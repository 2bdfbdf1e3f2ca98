#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "render/DynamicModelAttachment.h"

class Unit;
class Z_RenderContext;
struct Z_Vector;

// The 16 dynamic model attachment records, handed out from a free list.
// The battle shell hands it the first battle render context, the game time
// and the battle detail level as they change.
class DynamicModelAttachmentManager {
 public:
  static constexpr uint32_t kRecordCount = 16;

  static DynamicModelAttachmentManager& Instance();

  bool Init();
  void Kill();
  void ReleaseAll();
  DynamicModelAttachment* AllocateAttachment();
  void ReleaseAttachment(DynamicModelAttachment* record);
  DynamicModelAttachment* ClaimById(uint32_t id);
  // Null when the owner is dead or dying, no record is free or the owner's
  // model has no attachment point with the bit; the record then goes back
  // to the free list.
  DynamicModelAttachment* CreateDynamicModelAttachment(uint32_t pointBit, int32_t modelId, const Z_Vector& scale,
                                                       Unit* owner);

  void SetRenderContext(Z_RenderContext* c) { context_ = c; }
  void SetGameTime(uint32_t t) { gameTime_ = t; }
  void SetDetailLevel(int32_t level) { detailLevel_ = level; }
  bool IsInitialised() const { return initialised_; }
  Z_List<DynamicModelAttachment>& Active() { return active_; }
  Z_List<DynamicModelAttachment>& Free() { return free_; }

 private:
  bool initialised_ = false;
  Z_List<DynamicModelAttachment> active_;
  Z_List<DynamicModelAttachment> free_;
  Z_RenderContext* context_ = nullptr;
  uint32_t gameTime_ = 0;
  int32_t detailLevel_ = 0;
};
