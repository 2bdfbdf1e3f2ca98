#include "tools/kit/KitSceneObject.h"

#include "foundation/Z_ByteWriter.h"

namespace kit {

namespace {

void Floats(Z_ByteWriter& out, const float* f, int n) {
  for (int i = 0; i < n; ++i) out.WriteF32(f[i]);
}

}  // namespace

void WriteSceneObjectRecord(Z_ByteWriter& out, const SceneObjectRecordDesc& d) {
  Floats(out, d.orientation, 4);
  Floats(out, d.position, 4);
  Floats(out, d.second, 4);
  out.WriteU8(d.placement);
  Floats(out, d.third, 4);
  out.WriteU32(d.handle);
  out.WriteI32(d.word);
  Floats(out, d.fourth, 4);
  Floats(out, d.fifth, 4);
  Floats(out, d.scale, 4);
  if (d.version >= 2) Floats(out, d.scaleFactors, 4);
}

void WriteGameObjectRecord(Z_ByteWriter& out, const GameObjectRecordDesc& d) {
  WriteSceneObjectRecord(out, d.scene);
  out.WriteF32(d.radius);
  out.WriteU32(d.cells);
  Floats(out, d.extra, 4);
}

void WriteObjectBaseRecord(Z_ByteWriter& out, const ObjectBaseRecordDesc& d) {
  WriteGameObjectRecord(out, d.base);
  out.WriteF32(d.hitPoints);
  out.WriteU32(d.count >= 0 ? uint32_t(d.count) : uint32_t(d.entries.size()));
  out.WriteU32(d.words[0]);
  out.WriteU32(d.words[1]);
  for (const ObjectBaseRecordDesc::Entry& e : d.entries) {
    Floats(out, e.vectors, 8);
    for (uint32_t w : e.words) out.WriteU32(w);
  }
  out.WriteI32(d.finalWord);
}

}  // namespace kit
