// Saving and loading the dynamic model attachments of a battle.
#include <cstdio>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "render/DynamicModelAttachment.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_Animation.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "save/SaveGameBlocks.h"
#include "units/Unit.h"

namespace {

// The scalar w leads, and ReadQuaternion relies on the same order.
void WriteQuaternion(Z_ByteWriter& out, const Z_Quaternion& q) {
  out.WriteF32(q.w);
  out.WriteF32(q.x);
  out.WriteF32(q.y);
  out.WriteF32(q.z);
}

bool ReadQuaternion(Z_ByteReader& in, Z_Quaternion& q) {
  return in.ReadF32(q.w) && in.ReadF32(q.x) && in.ReadF32(q.y) && in.ReadF32(q.z);
}

}  // namespace

// The model instance's own state follows the fixed fields. Those fields are already in the output
// when a missing instance makes this return false.
bool DynamicModelAttachment::Save(Z_ByteWriter& out) const {
  out.WriteU32(id);
  out.WriteU32(creationTime);
  out.WriteI32(owner);
  out.WriteI32(bone);
  WriteVector4(out, scale);
  WriteVector4(out, offset);
  WriteQuaternion(out, rotation);
  out.WriteI32(modelId);
  out.WriteF32(opacity);
  // A record is only saved with its instance; one without would leave the
  // loader nothing to read over the instance it builds.
  return instance && instance->Save(out);
}

// Reads into locals and assigns them only when every read has succeeded, so a short record leaves
// the fields unchanged. The stored id must equal the one this slot already has. The instance's
// bytes stay unread, since the manager must first build the instance from modelId.
bool DynamicModelAttachment::Load(Z_ByteReader& in) {
  uint32_t storedId = 0;
  if (!in.ReadU32(storedId) || storedId != id) return false;
  Z_Vector s = scale, o = offset;
  Z_Quaternion q;
  uint32_t time = 0;
  int32_t who = -1, point = -1, model = -1;
  float alpha = 1.0f;
  if (!in.ReadU32(time) || !in.ReadI32(who) || !in.ReadI32(point) || !ReadVector4(in, s) || !ReadVector4(in, o) ||
      !ReadQuaternion(in, q) || !in.ReadI32(model) || !in.ReadF32(alpha))
    return false;
  creationTime = time;
  owner = who;
  bone = point;
  scale = s;
  offset = o;
  rotation = q;
  modelId = model;
  opacity = alpha;
  return true;
}

// The id is written here as the key that picks the slot on loading, and again by the record, which
// checks it against that slot.
bool DynamicModelAttachmentManager::Save(Z_ByteWriter& out) {
  out.WriteU32(active_.Count());
  for (auto* n = active_.Head(); n; n = n->next) {
    out.WriteU32(n->value->id);
    if (!n->value->Save(out)) return false;
  }
  return true;
}

// Each entry is handled in a fixed sequence: claim the slot, read the record, build its model,
// start an animation, read the instance's state, then attach to the owner.
bool DynamicModelAttachmentManager::Load(Z_ByteReader& in) {
  if (!initialised_)
    Init();
  else
    ReleaseAll();
  uint32_t count = 0;
  if (!in.ReadU32(count) || count > kRecordCount) return false;
  for (uint32_t e = 0; e < count; ++e) {
    uint32_t id = 0;
    if (!in.ReadU32(id)) return false;
    DynamicModelAttachment* r = ClaimById(id);  // null for ids past 15 or stored twice
    if (!r) return false;
    if (!r->Load(in)) return false;

    auto* instance = new Z_ModelInstance();
    // Until SetModelInstance the record does not hold the instance, so a failed Init has to delete
    // it here.
    if (!instance->Init(r->modelId, context_, detailLevel_, nullptr, nullptr)) {
      delete instance;
      // A saved game names a model that cannot be built: the load fails with
      // that reason (the running game is not ended by a damaged file).
      static char reason[64];
      std::snprintf(reason, sizeof reason, "Model initialization failed: (%d)", r->modelId);
      SaveGameBlocks::Fail(reason);
      return false;
    }
    r->SetModelInstance(instance);
    const Z_ModelData* model = instance->GetModelData();
    if (model && !model->animationSets.empty()) {
      if (instance->GetAnimationSet() == 0) {
        instance->StopAnimation(false);
      } else {
        const Z_AnimationSet& set = model->animationSets[0];
        int32_t variant = 0;
        // A random variant needs flag bit 2 and more than one variant; otherwise variant 0 plays.
        // With flags 3 and two variants, 3 & 2 is 2 and the choice is random; with flags 1 it is
        // 0. A negative choice starts nothing.
        if ((set.flags & 2) && set.variants.size() > 1) variant = instance->ChooseRandomAnimation(&set);
        if (variant >= 0) instance->PlayAnimation(0, variant, gameTime_, false, false, true, false);
      }
    }
    // Comes after the animation start so that the stored state is read over the fresh one, not
    // replaced by it.
    if (!instance->Load(in)) return false;

    // Without a lookup, or when it finds no unit, the record stays loaded but joins no unit's
    // list.
    Unit* unit = ownerLookup_ ? ownerLookup_(r->owner, ownerLookupUser_) : nullptr;
    if (unit) unit->GetDynamicAttachments().Add(r);
  }
  return true;
}
