/*
 * Reads one effect file into its run settings and six record arrays, and gives back what those
 * records hold. Load fetches an archive member and hands it to Read, which clears the definition,
 * lets ReadBody fill it and clears again on failure. The model source is one static pointer shared
 * by all definitions.
 */
#include "effects/EffectDefinition.h"

#include <new>
#include <vector>

#include "effects/EmitterRecord.h"
#include "effects/LightRecord.h"
#include "effects/SpriteRecord.h"
#include "effects/SubEmitterRecord.h"
#include "effects/TrailNodeRecord.h"
#include "effects/TrailRecord.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileHeader.h"
#include "render/UVAnimation.h"

namespace {

constexpr uint32_t kTag = Z_FileTag("EFTD");

EffectModelSource* g_modelSource = nullptr;

// Allocates count default records once their smallest size fits the bytes
// left, then reads them in order. The count is kept as soon as the array
// exists, so a clear after a failed read releases what its records took.
template <typename Record, typename ReadRecord>
bool ReadArray(Z_ByteReader& in, uint32_t count, std::unique_ptr<Record[]>& out, uint32_t& kept, ReadRecord read) {
  if (count == 0) return true;
  // Checked before allocating, so a corrupt count cannot ask for more records than the remaining
  // bytes could hold.
  if (!in.CanRead(count, Record::kSmallestSize)) return false;
  out.reset(new (std::nothrow) Record[count]);
  if (!out) return false;
  kept = count;
  for (uint32_t i = 0; i < count; ++i)
    if (!read(out[i])) return false;
  return true;
}

}  // namespace

EffectDefinition::EffectDefinition() = default;

EffectDefinition::~EffectDefinition() { Clear(); }

void EffectDefinition::SetModelSource(EffectModelSource* source) { g_modelSource = source; }

EffectModelSource* EffectDefinition::GetModelSource() { return g_modelSource; }

void EffectDefinition::Clear() {
  // Sprites are released to the source set at this moment, so the source must not change between
  // reading a definition and clearing it.
  for (uint32_t i = 0; sprites && i < spriteCount; ++i) sprites[i].Release(g_modelSource);
  for (uint32_t i = 0; trails && i < trailCount; ++i) trails[i].Release();
  emitters.reset();
  subEmitters.reset();
  sprites.reset();
  trailNodes.reset();
  trails.reset();
  lights.reset();
  emitterCount = subEmitterCount = spriteCount = trailNodeCount = trailCount = lightCount = 0;
  archiveIndex = -1;
  duration = 1000;
  durationVariance = 0;
  loop = 0;
}

bool EffectDefinition::Read(Z_ByteReader& in) {
  Clear();
  if (ReadBody(in)) return true;
  Clear();
  return false;
}

bool EffectDefinition::ReadBody(Z_ByteReader& in) {
  Z_FileHeader header;
  // The negated >= also refuses a NaN version.
  if (!header.ReadFrom(in) || !CheckFileHeader(header, kTag) || !(header.version >= 1.0f)) return false;
  uint32_t counts[6] = {};
  // The fixed block adds up to kHeaderBlockSize: 4 + 4 + 1 + 3 bytes here, 24 for the six counts
  // and 4 skipped make 40.
  bool ok = in.ReadU32(duration) && in.ReadU32(durationVariance) && in.ReadU8(loop) && in.Skip(3);
  for (uint32_t& c : counts) ok = ok && in.ReadU32(c);
  if (!ok || !in.Skip(4)) return false;
  EffectModelSource* models = g_modelSource;
  // The arrays are not stored in the order of their counts: those of counts[2] to counts[5] come
  // first, then emitters and sub-emitters. Each call starts where the previous one stopped, so the
  // order is fixed.
  if (!ReadArray(in, counts[2], sprites, spriteCount, [&](SpriteRecord& r) { return r.Read(in, models); })) return false;
  if (!ReadArray(in, counts[3], trailNodes, trailNodeCount, [&](TrailNodeRecord& r) { return r.Read(in); })) return false;
  if (!ReadArray(in, counts[4], trails, trailCount, [&](TrailRecord& r) { return r.Read(in); })) return false;
  if (!ReadArray(in, counts[5], lights, lightCount, [&](LightRecord& r) { return r.Read(in); })) return false;
  if (!ReadArray(in, counts[0], emitters, emitterCount, [&](EmitterRecord& r) { return r.Read(in); })) return false;
  if (!ReadArray(in, counts[1], subEmitters, subEmitterCount, [&](SubEmitterRecord& r) { return r.Read(in); })) return false;
  return true;
}

bool EffectDefinition::Load(uint32_t index, Z_Archive* archive) {
  Clear();
  std::vector<uint8_t> bytes;
  if (!UVAnimation::ReadMember(index, archive, bytes)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  if (!Read(in)) return false;
  // Set after Read, whose Clear puts it back to -1.
  archiveIndex = int32_t(index);
  return true;
}
