/*
 * Runs a pool of attachment records that are allocated once in Init and then move between a free
 * and an active list. Creating an attachment takes a record, builds and starts its model instance,
 * finds the attachment point on the owner's model and adds the record to the owner's list. The
 * manager keeps ownership of the records throughout, and Kill deletes them.
 */
#include "render/DynamicModelAttachmentManager.h"

#include "foundation/Fatal.h"
#include "foundation/Z_String.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_RenderContext.h"

DynamicModelAttachmentManager& DynamicModelAttachmentManager::Instance() {
  static DynamicModelAttachmentManager manager;
  return manager;
}

bool DynamicModelAttachmentManager::Init() {
  // Deletes the records of an earlier Init, which would otherwise leak.
  Kill();
  active_.Init(16, 16);
  free_.Init(16, 16);
  for (uint32_t i = 0; i < kRecordCount; ++i) free_.Add(new DynamicModelAttachment(i));
  initialised_ = true;
  return true;
}

void DynamicModelAttachmentManager::Kill() {
  // A record is on one list at a time, so it is deleted once; its destructor deletes the model
  // instance.
  for (Z_List<DynamicModelAttachment>* l : {&active_, &free_})
    while (DynamicModelAttachment* r = l->RemoveHead()) delete r;
  initialised_ = false;
}

void DynamicModelAttachmentManager::ReleaseAll() {
  while (DynamicModelAttachment* r = active_.RemoveHead()) {
    r->Reset();
    free_.Add(r);
  }
}

DynamicModelAttachment* DynamicModelAttachmentManager::AllocateAttachment() {
  DynamicModelAttachment* r = free_.RemoveHead();
  if (r) active_.Add(r);
  return r;
}

void DynamicModelAttachmentManager::ReleaseAttachment(DynamicModelAttachment* r) {
  // A record that is not active is ignored, so it cannot get onto the free list twice.
  if (!r || !active_.FindNode(r)) return;
  active_.RemoveValue(r);
  free_.Add(r);
}

// Searches only the free list, so an id already in use gives null just as an unknown one does.
DynamicModelAttachment* DynamicModelAttachmentManager::ClaimById(uint32_t id) {
  for (auto* n = free_.Head(); n; n = n->next)
    if (n->value->id == id) {
      DynamicModelAttachment* r = n->value;
      free_.RemoveValue(r);
      active_.Add(r);
      return r;
    }
  return nullptr;
}

DynamicModelAttachment* DynamicModelAttachmentManager::CreateDynamicModelAttachment(uint32_t pointBit,
                                                                                    int32_t modelId,
                                                                                    const Z_Vector& scale,
                                                                                    const DynamicAttachmentOwner& owner) {
  if (owner.deadOrDying || !owner.attachments) return nullptr;
  DynamicModelAttachment* r = AllocateAttachment();
  if (!r) return nullptr;  // all 16 records in use
  r->creationTime = gameTime_;
  r->scale = scale;
  r->owner = owner.handle;
  r->modelId = modelId;
  auto* instance = new Z_ModelInstance();
  if (!instance->Init(modelId, context_, detailLevel_, nullptr, nullptr)) {
    delete instance;
    FatalError(Z_String("Model initialization failed: (%d)", modelId));
  }
  if (instance->GetModelData()) instance->PlayAnimationSet(0, gameTime_, false, true, false);
  r->SetModelInstance(instance);
  // Bit 5 looks for flag 0x20. Shifting a 32-bit value by 32 or more is undefined, so such bits
  // count as not found.
  const int32_t point =
      owner.model && pointBit < 32 ? owner.model->FindAttachmentPointByFlags(1u << pointBit) : -1;
  if (point < 0) {
    // The record goes back with no instance.
    r->Reset();
    ReleaseAttachment(r);
    return nullptr;
  }
  r->SetBone(point);
  owner.attachments->Add(r);
  return r;
}
