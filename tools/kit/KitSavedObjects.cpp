/*
 * Writes the saved-game block that holds visual objects and objects, along with the model instance
 * state both can contain. ObjectBlock drives the work: it writes the visuals, the visibility bits
 * and filter, the objects, some shared values and then the object groups, passing one version to
 * each visual and another to each object. Those two versions are not part of the block's bytes, so
 * AddObjectBlock stores the block and its table words together. A caller that uses ObjectBlock
 * directly has to call SetObjectVersions with the same description.
 */
#include "tools/kit/KitSavedObjects.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitPathing.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

void WriteFloats(Z_ByteWriter& out, const float* v, int n) {
  for (int i = 0; i < n; ++i) out.WriteF32(v[i]);
}

// Only the count can be forced; the entries written are always those in the list. A count of 0
// with two entries leaves two stray words for the reader to trip over.
void WriteList(Z_ByteWriter& out, const std::vector<int32_t>& list, int64_t count) {
  out.WriteU32(count < 0 ? uint32_t(list.size()) : uint32_t(count));
  for (int32_t v : list) out.WriteI32(v);
}

void WriteVisual(Z_ByteWriter& out, const VisualObjectDesc& v, uint32_t version) {
  out.WriteU32(v.handle);
  // The description is const, so the handle is filled in on a copy. By default the scene record
  // repeats the visual's handle; sceneHandleSet keeps a different one, for a file in which the two
  // disagree.
  SceneObjectRecordDesc scene = v.scene;
  if (!v.sceneHandleSet) scene.handle = v.handle;
  WriteSceneObjectRecord(out, scene);
  out.WriteI32(v.type);
  out.WriteU32(v.object);
  out.WriteI32(v.owner);
  out.WriteI32(v.modelId);
  WriteModelInstanceState(out, v.model);
  for (uint32_t h : v.decals) out.WriteU32(h);
  for (uint8_t b : v.bytes) out.WriteU8(b);
  out.WriteF32(v.fade[0]);
  out.WriteF32(v.fade[1]);
  out.WriteU32(v.fadeStart);
  for (uint8_t b : v.bytes2) out.WriteU8(b);
  if (version >= 2) out.WriteU32(v.colour);
  for (uint32_t w : {v.flashColour, v.flashCount, v.flashPeriod, v.flashStart}) out.WriteU32(w);
  out.WriteF32(v.flashIntensity);
  out.WriteF32(v.flashMinimum);
  for (uint8_t b : v.sway) out.WriteU8(b);
  out.WriteU8(v.pairsFlag);
  // The number of pairs is not written, so a reader must know pairCount from elsewhere. With
  // pairCount 20 and three pairs given, 17 identity pairs follow; pairs beyond pairCount are left
  // out.
  if (v.pairsFlag)
    for (uint32_t i = 0; i < v.pairCount; ++i) {
      // Two quaternions with w first, hence a 1 at positions 0 and 4.
      static const float kIdentity[8] = {1, 0, 0, 0, 1, 0, 0, 0};
      WriteFloats(out, i < v.pairs.size() ? v.pairs[i].data() : kIdentity, 8);
    }
  out.WriteU8(v.finalByte);
}

void WriteObject(Z_ByteWriter& out, const ObjectDesc& o, uint32_t version) {
  out.WriteU32(o.handle);
  ObjectBaseRecordDesc base = o.base;
  // Same rule as for visuals, but the scene record sits one level deeper, inside the base record's
  // own base.
  if (!o.sceneHandleSet) base.base.scene.handle = o.handle;
  WriteObjectBaseRecord(out, base);
  out.WriteI32(o.type);
  out.WriteI32(o.owner);
  out.WriteU32(o.creationTime);
  out.WriteU32(o.lastUpdateTime);
  out.WriteF32(o.health);
  out.WriteI32(o.healthLevel);
  for (uint8_t b : o.bytes) out.WriteU8(b);
  out.WriteU8(o.hasModel);
  // Without a model, both the id and the state are absent, so the hasModel byte before them
  // decides where tintColour starts.
  if (o.hasModel) {
    out.WriteI32(o.modelId);
    WriteModelInstanceState(out, o.model);
  }
  out.WriteU32(o.tintColour);
  out.WriteU32(o.visual);
  // The version checks follow the position of the fields, not the order of the versions: those of
  // 2 come first, then the word of 4, and the gear of 3 much further on.
  if (version >= 2) {
    for (uint32_t w : o.words2) out.WriteU32(w);
    out.WriteU8(o.collapsePending);
  }
  if (version >= 4) out.WriteU32(o.fadeStepTime);
  WriteList(out, o.destroyableBy, o.valueCount);
  WriteFloats(out, o.previousPosition.data(), 4);
  WriteFloats(out, o.previousRotation.data(), 4);
  WriteFloats(out, o.crossFade.data(), 2);
  out.WriteU8(o.nearFadeTriggered);
  out.WriteF32(o.tintLevel);
  out.WriteU32(o.destroyTime);
  out.WriteU32(o.restoreStart);
  for (uint8_t b : o.fadeBytes) out.WriteU8(b);
  out.WriteU8(o.lifetimeSuspended);
  out.WriteU8(o.claimed);
  out.WriteI32(o.claimer);
  for (int32_t g : o.innateGear) out.WriteI32(g);
  out.WriteU8(o.innateCount);
  out.WriteI32(o.firstInnate);
  out.WriteF32(o.resource);
  // ObjectDesc has no fields for these two bytes, so they are zero in each object. They hold their
  // place in the layout; without them, everything after would shift.
  out.WriteU8(0);
  out.WriteU8(0);
  out.WriteU32(o.firstInnateUse);
  out.WriteU32(o.owningBuilding);
  WriteList(out, o.techniques, o.techniqueCount);
  if (version >= 3) {
    WriteList(out, o.gear, o.gearCount);
    out.WriteI32(o.activeGear);
  }
  // Follows the count rule of WriteList, which can't be used here because it takes plain integers.
  out.WriteU32(o.workSlotCount < 0 ? uint32_t(o.workSlots.size()) : uint32_t(o.workSlotCount));
  for (const ObjectDesc::WorkSlot& s : o.workSlots) {
    for (float f : {s.x, s.y, s.z, s.w}) out.WriteF32(f);
    out.WriteU32(s.occupant);
  }
  WriteList(out, o.gearInstances, o.instanceCount);
  WriteBitArray(out, o.known);
  WriteBitArray(out, o.sighted);
  out.WriteF32(o.seeThroughAlpha);
  out.WriteF32(o.highlight);
  for (uint32_t w : o.stamps) out.WriteU32(w);
}

}  // namespace

// The state carries its own version as its first word, unlike the visual and object records around
// it, so models of different versions can stand in one block.
void WriteModelInstanceState(Z_ByteWriter& out, const ModelInstanceStateDesc& d) {
  out.WriteU32(d.version);
  for (uint8_t f : d.flags) out.WriteU8(f);
  out.WriteF32(d.previousPosition);
  out.WriteU32(d.animationTime);
  if (d.version >= 2) out.WriteU32(d.updateTime);
  out.WriteI32(d.set);
  out.WriteI32(d.variant);
  out.WriteF32(d.speed);
  out.WriteF32(d.position);
  out.WriteU8(d.playing);
  out.WriteU8(d.paused);
  // Each entry is a number of bits, and the array is built with one zero byte per bit: a mask of
  // 12 passes 12 cleared entries, and the default 0 passes an empty array.
  for (uint32_t bits : d.maskBits) WriteBitArray(out, std::vector<uint8_t>(bits, 0));
  WriteFloats(out, d.rotation.data(), 4);
  WriteFloats(out, d.translation.data(), 4);
  WriteFloats(out, d.scale.data(), 4);
}

std::vector<uint8_t> ObjectBlock(const ObjectBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(d.visualCount < 0 ? uint32_t(d.visuals.size()) : uint32_t(d.visualCount));
  for (const VisualObjectDesc& v : d.visuals) WriteVisual(out, v, d.visualVersion);
  WriteBitArray(out, d.visibleBits);
  WriteBitArray(out, d.lastVisibleBits);
  out.WriteU8(d.filterOn);
  out.WriteI32(d.filter);
  out.WriteU32(d.objectCount < 0 ? uint32_t(d.objects.size()) : uint32_t(d.objectCount));
  for (const ObjectDesc& o : d.objects) WriteObject(out, o, d.objectVersion);
  for (uint8_t f : d.flags) out.WriteU8(f);
  out.WriteF32(d.largestRadius);
  out.WriteF32(d.largestExclusion);
  out.WriteU32(d.lastFrameTime);
  out.WriteU8(d.ready);
  // The number of players is fixed by the array at ten and is not written. A player without groups
  // still takes a zero count, which keeps the later players in place.
  for (const std::vector<ObjectGroupDesc>& groups : d.groups) {
    out.WriteU32(uint32_t(groups.size()));
    for (const ObjectGroupDesc& g : groups) {
      out.WriteI32(g.type);
      out.WriteI32(g.limit);
      out.WriteU32(g.count < 0 ? uint32_t(g.objects.size()) : uint32_t(g.count));
      for (uint32_t h : g.objects) out.WriteU32(h);
    }
  }
  return out.Bytes();
}

// Touches only the two table words, so it also suits a caller that places the block's bytes
// itself.
void SetObjectVersions(SavedGameDesc& d, const ObjectBlockDesc& objects) {
  d.tableWords[48] = objects.visualVersion;
  d.tableWords[46] = objects.objectVersion;
}

// Replaces whatever block 11 held before. The default argument gives a block with no objects that
// still has its full frame of bits, flags and empty groups.
void AddObjectBlock(SavedGameDesc& d, const ObjectBlockDesc& objects) {
  d.blocks[11] = ObjectBlock(objects);
  SetObjectVersions(d, objects);
}

}  // namespace kit
