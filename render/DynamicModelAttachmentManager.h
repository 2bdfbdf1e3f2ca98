#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "render/DynamicModelAttachment.h"

class Unit;
class Z_ByteReader;
class Z_ModelInstance;
class Z_ByteWriter;
class Z_RenderContext;
struct Z_Vector;

// What a creation needs of the unit that will carry the attachment: the
// renderer knows units only through this.
struct DynamicAttachmentOwner {
  int32_t handle = 0;
  bool deadOrDying = false;
  Z_ModelInstance* model = nullptr;
  Z_List<DynamicModelAttachment>* attachments = nullptr;  // the unit's list
};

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
  // Null when the owner is dead or dying, has no attachment list, no record
  // is free or the owner's model has no attachment point with the bit; the
  // record then goes back to the free list.
  DynamicModelAttachment* CreateDynamicModelAttachment(uint32_t pointBit, int32_t modelId, const Z_Vector& scale,
                                                       const DynamicAttachmentOwner& owner);

  // Saved form: a count, then per active record its id and its record
  // (save library). Load resets the manager, claims each stored id, rebuilds
  // its instance and hands it back to the unit its owner handle names.
  bool Save(Z_ByteWriter& out);
  bool Load(Z_ByteReader& in);
  // How Load finds the unit an owner handle names (the unit manager installs
  // it); without one, or when it finds none, a loaded record stays on the
  // active list with no owner list.
  using OwnerLookup = Unit* (*)(int32_t handle, void* user);
  void SetOwnerLookup(OwnerLookup lookup, void* user) {
    ownerLookup_ = lookup;
    ownerLookupUser_ = user;
  }

  void SetRenderContext(Z_RenderContext* c) { context_ = c; }
  void SetGameTime(uint32_t t) { gameTime_ = t; }
  void SetDetailLevel(int32_t level) { detailLevel_ = level; }
  int32_t GetDetailLevel() const { return detailLevel_; }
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
  OwnerLookup ownerLookup_ = nullptr;
  void* ownerLookupUser_ = nullptr;
};
