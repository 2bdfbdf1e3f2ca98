/*
 * Writes three nested saved-game records, each opening with the simpler one: scene object, game
 * object, object base. The innermost version decides whether the scale factors are there, so
 * everything behind them shifts by 16 bytes with it.
 */
#include "tools/kit/KitSceneObject.h"

#include "foundation/Z_ByteWriter.h"

namespace kit {

void WriteSceneObjectRecord(Z_ByteWriter& out, const SceneObjectRecordDesc& d) {
  out.WriteF32s(d.orientation, 4);
  out.WriteF32s(d.position, 4);
  out.WriteF32s(d.second, 4);
  out.WriteU8(d.placement);
  out.WriteF32s(d.third, 4);
  out.WriteU32(d.handle);
  out.WriteI32(d.word);
  out.WriteF32s(d.fourth, 4);
  out.WriteF32s(d.fifth, 4);
  out.WriteF32s(d.scale, 4);
  if (d.version >= 2) out.WriteF32s(d.scaleFactors, 4);
}

void WriteGameObjectRecord(Z_ByteWriter& out, const GameObjectRecordDesc& d) {
  WriteSceneObjectRecord(out, d.scene);
  out.WriteF32(d.radius);
  out.WriteU32(d.cells);
  out.WriteF32s(d.extra, 4);
}

void WriteObjectBaseRecord(Z_ByteWriter& out, const ObjectBaseRecordDesc& d) {
  WriteGameObjectRecord(out, d.base);
  out.WriteF32(d.hitPoints);
  // The count stands ahead of the two words and the entries, and a given one leaves the number of
  // entries written unchanged.
  out.WriteU32(d.count >= 0 ? uint32_t(d.count) : uint32_t(d.entries.size()));
  out.WriteU32(d.words[0]);
  out.WriteU32(d.words[1]);
  for (const ObjectBaseRecordDesc::Entry& e : d.entries) {
    out.WriteF32s(e.vectors, 8);
    for (uint32_t w : e.words) out.WriteU32(w);
  }
  out.WriteI32(d.finalWord);
}

}  // namespace kit
