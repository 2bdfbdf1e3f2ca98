/*
 * Carries out the animation events that alter a model's appearance, from raw parameter bytes to a
 * call on the owner's Z_ModelInstance. Register ties event numbers to the static handlers; the
 * show/hide and enable/disable pairs are thin wrappers that pass one bool to a shared helper.
 * Parameters are pulled through ToolScriptExecutor, which keeps the read position between calls,
 * so BeginParameters has to come before the first read and the reads must follow the stored order.
 * Short parameters, an owner of the wrong kind or an index out of range end in no change, and the
 * handlers return 0 either way.
 */
#include "effects/ModelEventHandlers.h"

#include "effects/AnimationEventTarget.h"
#include "effects/ToolScriptExecutor.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "scene/ObjectHandle.h"

namespace {

using X = ToolScriptExecutor;
using namespace object_handle;

// Units, buildings and visual buildings switch their own models; effect
// attachments also switch on a visual object's underlying object.
Z_ModelInstance* SwitchedModel(uint32_t owner, bool visualObjectsToo) {
  const bool ok = visualObjectsToo ? AnimationEventTarget::IsKind(owner, {kUnit, kBuilding, kVisualBuilding, kVisualObject})
                                   : AnimationEventTarget::IsKind(owner, {kUnit, kBuilding, kVisualBuilding});
  // Null covers an owner of another kind, so callers test the result before they use it.
  return ok ? AnimationEventTarget::Model(owner) : nullptr;
}

// The one u32 index most switches read, when it reads and the owner has a model.
Z_ModelInstance* IndexedModel(const uint8_t* bytes, uint32_t count, uint32_t owner, bool visualObjectsToo,
                              uint32_t& index) {
  X::BeginParameters(count, bytes);
  // The index is read before the owner is looked up: too few bytes give null here and leave the
  // model alone.
  if (!X::ReadU32(index)) return nullptr;
  return SwitchedModel(owner, visualObjectsToo);
}

int32_t SubModel(const uint8_t* bytes, uint32_t count, uint32_t owner, bool visible) {
  uint32_t i = 0;
  Z_ModelInstance* m = IndexedModel(bytes, count, owner, false, i);
  // Valid indices run from 0 to count - 1, so with 3 sub-models an index of 3 does nothing. m is
  // tested first because the count is asked of it.
  if (m && i < m->GetSubModelCount()) m->SetSubModelVisible(false, i, visible, false);
  return 0;
}

int32_t Effect(const uint8_t* bytes, uint32_t count, uint32_t owner, bool on) {
  uint32_t i = 0;
  // True lets a visual object through, which the sub-model and cloth switches turn away.
  Z_ModelInstance* m = IndexedModel(bytes, count, owner, true, i);
  if (m && i < m->GetEffectCount()) m->SetEffectAttachmentEnabled(false, i, on);
  return 0;
}

int32_t Cloth(const uint8_t* bytes, uint32_t count, uint32_t owner, bool on) {
  uint32_t i = 0;
  Z_ModelInstance* m = IndexedModel(bytes, count, owner, false, i);
  if (m && i < m->GetClothCount()) m->SetClothAttachmentEnabled(false, i, on);
  return 0;
}

}  // namespace

void ModelEventHandlers::Register() {
  X::RegisterHandler(kShowSubModel, ShowSubModel);
  X::RegisterHandler(kHideSubModel, HideSubModel);
  X::RegisterHandler(kTextureVariant, TextureVariant);
  X::RegisterHandler(kEnableEffect, EnableEffect);
  X::RegisterHandler(kDisableEffect, DisableEffect);
  X::RegisterHandler(kTextureVariantPair, TextureVariantPair);
  X::RegisterHandler(kDisableCloth, DisableCloth);
  X::RegisterHandler(kEnableCloth, EnableCloth);
}

int32_t ModelEventHandlers::ShowSubModel(const uint8_t* b, uint32_t n, uint32_t o) { return SubModel(b, n, o, true); }
int32_t ModelEventHandlers::HideSubModel(const uint8_t* b, uint32_t n, uint32_t o) { return SubModel(b, n, o, false); }
int32_t ModelEventHandlers::EnableEffect(const uint8_t* b, uint32_t n, uint32_t o) { return Effect(b, n, o, true); }
int32_t ModelEventHandlers::DisableEffect(const uint8_t* b, uint32_t n, uint32_t o) { return Effect(b, n, o, false); }
int32_t ModelEventHandlers::EnableCloth(const uint8_t* b, uint32_t n, uint32_t o) { return Cloth(b, n, o, true); }
int32_t ModelEventHandlers::DisableCloth(const uint8_t* b, uint32_t n, uint32_t o) { return Cloth(b, n, o, false); }

int32_t ModelEventHandlers::TextureVariant(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  uint8_t recursive = 0;
  uint32_t variant = 0;
  // The result is not tested: the u32 behind it decides whether the event goes on.
  X::ReadByte(recursive);
  if (!X::ReadU32(variant)) return 0;
  Z_ModelInstance* m = SwitchedModel(owner, false);
  // The order of these tests matters: the texture count is reached through model data that must
  // exist first.
  if (!m || !m->IsInitialised() || !m->GetModelData() || variant >= m->GetModelData()->textures.size()) return 0;
  m->SetTextureVariant(int32_t(variant), false, recursive != 0);
  return 0;
}

// The pair is a key matched against the model's texture records, not an
// index into them, so any value is safe to hand on.
int32_t ModelEventHandlers::TextureVariantPair(const uint8_t* bytes, uint32_t count, uint32_t owner) {
  X::BeginParameters(count, bytes);
  uint8_t recursive = 0;
  uint32_t pair[2] = {0, 0};
  X::ReadByte(recursive);
  if (!X::ReadPair(pair)) return 0;
  Z_ModelInstance* m = SwitchedModel(owner, false);
  if (m && m->IsInitialised()) m->SetTextureVariantPair(pair[0], pair[1], false, recursive != 0);
  return 0;
}
