/*
 * Passes the record's opacity and scale to its model instance before updating it, and deletes that
 * instance on reset or destruction.
 */
#include "render/DynamicModelAttachment.h"

#include "render/Z_ModelInstance.h"

DynamicModelAttachment::~DynamicModelAttachment() { Reset(); }

void DynamicModelAttachment::Reset() {
  // The id is const and stays, so a pooled record can still be found by it.
  creationTime = 0;
  owner = -1;
  bone = -1;
  scale.x = scale.y = scale.z = 0.0f;
  offset.x = offset.y = offset.z = 0.0f;
  rotation = Z_Quaternion{};
  modelId = -1;
  delete instance;  // the destructor releases it
  instance = nullptr;
  opacity = 1.0f;
}

void DynamicModelAttachment::Update(uint32_t time, const Z_Matrix& ownerMatrix) {
  if (!instance) return;
  instance->SetOpacity(0, opacity, true);
  instance->SetScale(scale, false);
  instance->UpdateAnimation(time, false, false, -1);
  instance->Update(time, ownerMatrix);
}

void DynamicModelAttachment::Render() {
  if (instance) instance->Render(0);
}
