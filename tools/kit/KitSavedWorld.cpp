/*
 * Turns plain descriptions of a saved game's world and decals into the bytes of blocks 1 and 2.
 * WorldBlock writes one running stream: sky values, lights (through WriteLightRecord, which ends
 * with the scene-object record), time of day, then grid, epicentres and waves. No offsets or tags
 * go between the parts, so the order of the writes is the format. DecalBlock does the same for
 * decals, while AddDecalBlock and SetWorldVersions fit a SavedGameDesc to blocks written this way.
 */
#include "tools/kit/KitSavedWorld.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

// A given count replaces the size in the count word but not the number of entries that follow:
// with two lights and lightCount 5 the word says 5 and two records are written.
uint32_t Count(int64_t given, size_t size) { return given >= 0 ? uint32_t(given) : uint32_t(size); }

}  // namespace

void WriteLightRecord(Z_ByteWriter& out, const LightRecordDesc& d) {
  out.WriteU32(d.formVersion);
  out.WriteU8(d.enabled);
  out.WriteU32(d.priority);
  out.WriteF32(d.intensity);
  out.WriteU32(d.type);
  for (const float* c : d.colours) {
    out.WriteF32(1.0f);  // the colour form's leading word
    out.WriteF32s(c, 4);
  }
  out.WriteF32s(d.position, 4);
  out.WriteF32s(d.direction, 4);
  out.WriteF32(d.range);
  out.WriteF32s(d.attenuation, 3);
  for (float f : {d.inner, d.outer, d.falloff}) out.WriteF32(f);
  WriteSceneObjectRecord(out, d.scene);
}

std::vector<uint8_t> WorldBlock(const WorldBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteF32(d.cloudSpeed);
  out.WriteF32s(d.skyColour, 4);
  out.WriteF32s(d.cloudOffset, 2);
  out.WriteU32(d.skyWord);
  out.WriteU32(d.lastCloudMove);
  out.WriteU32(d.cloudInterval);
  out.WriteU8(d.skyFlag);
  out.WriteF32(d.skyValue);
  out.WriteF32s(d.secondSkyColour, 4);
  out.WriteU8(d.skyByte);
  out.WriteU32(Count(d.lightCount, d.lights.size()));
  for (const LightRecordDesc& l : d.lights) WriteLightRecord(out, l);

  const TimeOfDayRecordDesc& t = d.timeOfDay;
  out.WriteU32(t.shadowColour);
  out.WriteU8(t.shadows);
  out.WriteF32s(t.sunPosition, 4);
  out.WriteF32s(t.sunDirection, 4);
  out.WriteU32(t.diffuseColour);
  out.WriteF32(t.diffuseIntensity);
  out.WriteU8(t.enabled);
  out.WriteU8(t.changeRunning);
  out.WriteF32s(t.times, 9);
  for (uint32_t w : t.spare) out.WriteU32(w);
  out.WriteU32(t.duration);
  out.WriteF32(t.ambientIntensity);
  out.WriteU32(t.ambientColour);
  out.WriteU32(t.changeStart);
  out.WriteU32(t.lastStep);
  // Two rounds of 2 + 4 + 4 floats and one word: 84 bytes, which take the record from 123 to 207.
  if (t.version >= 2) {
    out.WriteF32s(t.startIntensity, 2);
    out.WriteF32s(t.startColours[0], 4);
    out.WriteF32s(t.startColours[1], 4);
    out.WriteF32s(t.targetIntensity, 2);
    out.WriteF32s(t.targetColours[0], 4);
    out.WriteF32s(t.targetColours[1], 4);
    out.WriteU32(t.remaining);
  }

  out.WriteU32(Count(d.cellCount, d.grid.size()));
  for (uint32_t w : d.grid) out.WriteU32(w);
  out.WriteU32(Count(d.epicentreCount, d.epicentres.size()));
  for (const EpicentreDesc& e : d.epicentres) {
    for (uint32_t w : e.words) out.WriteU32(w);
    out.WriteU32(e.building);
    out.WriteU32(e.object);
    for (uint32_t i = 0; i < d.ringCapacity; ++i) {
      // The ring part's length depends on the capacity alone, at 29 bytes a ring. With capacity 64
      // and three rings, 61 default ones follow; rings past the capacity are dropped.
      const RingEffectDesc r = i < e.rings.size() ? e.rings[i] : RingEffectDesc{};
      out.WriteI32(r.type);
      for (float f : {r.x, r.y, r.centreX, r.centreY, r.angle, r.radius}) out.WriteF32(f);
      out.WriteU8(r.moving);
    }
    out.WriteI32(e.state);
  }
  out.WriteU32(Count(d.waveCount, d.waves.size()));
  for (const WaveDesc& w : d.waves) {
    out.WriteU32(w.id);
    out.WriteF32(w.x);
    out.WriteF32(w.y);
    out.WriteU8(w.active);
    out.WriteU8(w.done);
    out.WriteU32(w.start);
    out.WriteU32(w.lastUpdate);
    out.WriteF32(w.radius);
  }
  return out.Bytes();
}

std::vector<uint8_t> DecalBlock(const DecalBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(Count(d.count, d.decals.size()));
  for (const DecalBlockDesc::Decal& decal : d.decals) {
    out.WriteU32(decal.slot);
    const std::vector<uint8_t> record = BuildGroundDecalRecord(decal.record);
    out.WriteBytes(record.data(), record.size());
  }
  return out.Bytes();
}

DecalBlockDesc FixtureDecals(uint32_t sceneVersion) {
  DecalBlockDesc d;
  for (uint32_t slot : {0u, 2u}) {
    DecalBlockDesc::Decal decal;
    decal.slot = slot;
    decal.record.scene.version = sceneVersion;
    // The shift binds before the or: 6 << 21 is 0xC00000, so slot 2 gets handle 0xC00002 and,
    // below, x = 28.
    decal.record.scene.handle = 6u << 21 | slot;
    decal.record.scene.position[0] = 20.0f + 4.0f * float(slot);
    decal.record.scene.position[1] = 24.0f;
    decal.record.decal.position[0] = decal.record.scene.position[0];
    decal.record.decal.position[1] = 24.0f;
    decal.record.decal.baseSize[0] = decal.record.decal.baseSize[1] = 3.0f;
    decal.record.type = uint32_t(kDemoDecalPlain);
    d.decals.push_back(decal);
  }
  return d;
}

void AddDecalBlock(SavedGameDesc& d) {
  // Word 130 is looked up in the file handed to the lambda, not in d now, so a scene-object
  // version set after this call still counts.
  d.blocksAt[2] = [](const SavedGameDesc& file, uint64_t) {
    const auto word = file.tableWords.find(130);
    return DecalBlock(FixtureDecals(word != file.tableWords.end() ? word->second : SavedGameTableWord(130)));
  };
}

// The caller must pass the scene version its lights and decals were written in; it is not read
// from world.
void SetWorldVersions(SavedGameDesc& d, const WorldBlockDesc& world, uint32_t sceneVersion) {
  d.tableWords[105] = world.timeOfDay.version;
  d.tableWords[130] = sceneVersion;
  d.capacities[2] = world.ringCapacity;
}

}  // namespace kit
