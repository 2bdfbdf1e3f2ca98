#include "tools/kit/KitEffect.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"

namespace kit {
namespace {

constexpr float kRecordVersion = 1.0f;

void WriteName(Z_ByteWriter& w, const std::u16string& name) {
  const size_t n = name.size() < 32 ? name.size() : 32;
  w.WriteChar16(name.data(), n);
  w.WriteZeros((32 - n) * 2);
}

void WritePaddedU8(Z_ByteWriter& w, uint8_t v) {
  w.WriteU8(v);
  w.WriteZeros(3);
}

void WriteF32s(Z_ByteWriter& w, const float* v, int n) {
  for (int i = 0; i < n; ++i) w.WriteF32(v[i]);
}

void WriteMotion(Z_ByteWriter& w, const MotionDesc& m) {
  w.WriteF32(kRecordVersion);
  for (uint32_t word : m.words) w.WriteU32(word);
  w.WriteU8(m.randomStartAngles);
  w.WriteU8(m.inheritVelocity);
  w.WriteZeros(2);
  w.WriteU32(uint32_t(m.keys.size()));
  for (const MotionKeyDesc& k : m.keys) {
    w.WriteF32(k.version);
    if (k.version != 1.0f && k.version != 1.01f) continue;
    WritePaddedU8(w, k.flag1);
    w.WriteF32(k.time);
    WriteF32s(w, k.parameters, 9);
    WriteF32s(w, k.vector, 3);
    WriteF32s(w, k.parameters + 9, 2);
    WritePaddedU8(w, k.flag2);
    WriteF32s(w, k.parameters + 11, 16);
    w.WriteI32(k.index);
    w.WriteI32(k.orientationMode);
    if (k.version != 1.01f) continue;
    w.WriteF32(k.parameter28);
    w.WriteU32(k.parameter29);
  }
}

void WriteParticleBase(Z_ByteWriter& w, const ParticleDesc& p) {
  w.WriteF32(kRecordVersion);
  WriteName(w, p.name);
  w.WriteU32(p.life);
  w.WriteU32(p.lifeVariance);
  w.WriteU32(p.linkedMode);
  w.WriteU8(p.linkedFlag1);
  w.WriteU8(p.linkedFlag2);
  w.WriteZeros(2);
  for (int32_t index : p.linked) w.WriteI32(index);
  WriteMotion(w, p.motion);
}

void WriteSprite(Z_ByteWriter& w, const SpriteDesc& s) {
  w.WriteF32(s.version);
  w.WriteU32(uint32_t(s.keys.size()));
  if (s.version >= 1.01f) w.WriteU8(s.loopLife);
  if (s.version >= 2.01f) {
    w.WriteU8(s.rerandomisePerKey);
    w.WriteU8(s.uniformSizeVariance);
  }
  WriteParticleBase(w, s.base);
  for (const SpriteKeyDesc& k : s.keys) {
    w.WriteF32(kRecordVersion);
    w.WriteU8(k.spriteFlag);
    w.WriteU8(k.interpolate);
    w.WriteZeros(2);
    w.WriteF32(k.time);
    w.WriteU32(k.visualKind);
    w.WriteU32(k.modelId);
    WriteF32s(w, k.size, 3);
    WriteF32s(w, k.sizeVariance, 3);
    w.WriteU32(k.colour);
    w.WriteU8(k.useEffectColour);
    w.WriteU8(k.additive);
    w.WriteZeros(2);
    if (k.visualKind == 0) WriteUVAnimation(w, k.uv, k.uvVersion);
  }
}

void WriteTrailNode(Z_ByteWriter& w, const TrailNodeDesc& t) {
  w.WriteF32(t.version);
  w.WriteU32(uint32_t(t.keys.size()));
  WriteParticleBase(w, t.base);
  for (const TrailNodeKeyDesc& k : t.keys) {
    w.WriteF32(kRecordVersion);
    WritePaddedU8(w, k.interpolate);
    w.WriteF32(k.time);
    w.WriteF32(k.width);
    w.WriteF32(k.widthVariance);
    w.WriteU32(k.colour);
    w.WriteU8(k.useEffectColour);
    w.WriteU8(k.additive);
    w.WriteZeros(2);
  }
}

void WriteTrail(Z_ByteWriter& w, const TrailDesc& t) {
  w.WriteF32(t.version);
  w.WriteU32(uint32_t(t.keys.size()));
  w.WriteU32(t.travelMode);
  w.WriteU32(t.nodeMode);
  WritePaddedU8(w, t.continuous);
  w.WriteU32(t.sideCount);
  WritePaddedU8(w, t.textureByPosition);
  if (t.version == 0.02f) w.WriteU8(t.fixedSection);
  if (t.version == 0.03f) {
    w.WriteU8(t.fixedSection);
    w.WriteU8(t.tailInterpolation);
  }
  WriteParticleBase(w, t.base);
  for (const TrailKeyDesc& k : t.keys) {
    w.WriteF32(kRecordVersion);
    WritePaddedU8(w, k.interpolateInterval);
    w.WriteF32(k.time);
    WritePaddedU8(w, k.randomChoice);
    w.WriteU32(k.nodeInterval);
    w.WriteF32(k.nodeSpeed);
    w.WriteF32(k.nodeSpeedVariance);
    w.WriteU32(k.nodeChoiceCount);
    for (int32_t index : k.nodeRecords) w.WriteI32(index);
    WriteUVAnimation(w, k.uv, k.uvVersion);
  }
}

void WriteLight(Z_ByteWriter& w, const LightDesc& l) {
  w.WriteF32(kRecordVersion);
  w.WriteU32(l.lightType);
  WritePaddedU8(w, l.loopLife);
  w.WriteU32(uint32_t(l.keys.size()));
  WriteParticleBase(w, l.base);
  for (const LightKeyDesc& k : l.keys) {
    w.WriteF32(kRecordVersion);
    w.WriteU8(k.enabled);
    w.WriteU8(k.interpolate);
    w.WriteZeros(2);
    w.WriteF32(k.time);
    w.WriteF32(k.intensity);
    WriteF32s(w, k.diffuse, 3);
    WriteF32s(w, k.specular, 3);
    WriteF32s(w, k.ambient, 3);
    w.WriteF32(k.range);
    WriteF32s(w, k.attenuation, 3);
    w.WriteF32(k.innerCone);
    w.WriteF32(k.outerCone);
    w.WriteF32(k.falloff);
  }
}

void WriteEmitterBase(Z_ByteWriter& w, const EmitterBaseDesc& e) {
  w.WriteF32(kRecordVersion);
  WriteName(w, e.name);
  w.WriteI32(e.particleKind);
  w.WriteU32(e.emissionMode);
  w.WriteU32(e.life);
  w.WriteU32(e.lifeVariance);
  w.WriteU32(e.maxLiveParticles);
  WritePaddedU8(w, e.orientationFlag);
  w.WriteU32(uint32_t(e.spawnKeys.size()));
  for (const SpawnKeyDesc& k : e.spawnKeys) {
    w.WriteF32(kRecordVersion);
    w.WriteU8(k.spawnOn);
    w.WriteU8(k.interpolate);
    w.WriteZeros(2);
    w.WriteF32(k.time);
    WritePaddedU8(w, k.randomChoice);
    w.WriteU32(k.spawnInterval);
    w.WriteF32(k.parameter1);
    w.WriteF32(k.parameter2);
    w.WriteU32(k.parameter3);
    w.WriteU32(k.parameter4);
    w.WriteU8(k.spawnFlags[0]);
    w.WriteU8(k.spawnFlags[1]);
    w.WriteZeros(2);
    WriteF32s(w, k.parameters + 1, 6);  // 6-11
    WriteF32s(w, k.parameters + 8, 5);  // 13-17
    w.WriteI32(k.parameter18);
    w.WriteF32(k.parameters[0]);  // 5
    WriteF32s(w, k.direction, 3);
    w.WriteU32(k.choiceCount);
    for (int32_t index : k.records) w.WriteI32(index);
  }
}

void WriteEmitter(Z_ByteWriter& w, const EmitterDesc& e) {
  w.WriteF32(kRecordVersion);
  w.WriteU32(e.spinMode);
  WriteEmitterBase(w, e.base);
  w.WriteF32(kRecordVersion);
  w.WriteU32(uint32_t(e.transformKeys.size()));
  for (const TransformKeyDesc& k : e.transformKeys) {
    w.WriteF32(kRecordVersion);
    w.WriteU32(k.flags);
    w.WriteF32(k.time);
    WriteF32s(w, k.position, 3);
    WriteF32s(w, k.orientation, 4);
  }
}

void WriteSubEmitter(Z_ByteWriter& w, const SubEmitterDesc& s) {
  w.WriteF32(kRecordVersion);
  WriteEmitterBase(w, s.base);
  WriteMotion(w, s.motion);
}

}  // namespace

std::vector<uint8_t> BuildEffect(const EffectDesc& e) {
  Z_ByteWriter w;
  WriteFileHeader(w, "EFTD", e.version);
  w.WriteU32(e.duration);
  w.WriteU32(e.durationVariance);
  WritePaddedU8(w, e.loop);
  w.WriteU32(uint32_t(e.emitters.size()));
  w.WriteU32(uint32_t(e.subEmitters.size()));
  w.WriteU32(uint32_t(e.sprites.size()));
  w.WriteU32(uint32_t(e.trailNodes.size()));
  w.WriteU32(uint32_t(e.trails.size()));
  w.WriteU32(uint32_t(e.lights.size()));
  w.WriteU32(0);
  for (const SpriteDesc& s : e.sprites) WriteSprite(w, s);
  for (const TrailNodeDesc& t : e.trailNodes) WriteTrailNode(w, t);
  for (const TrailDesc& t : e.trails) WriteTrail(w, t);
  for (const LightDesc& l : e.lights) WriteLight(w, l);
  for (const EmitterDesc& em : e.emitters) WriteEmitter(w, em);
  for (const SubEmitterDesc& s : e.subEmitters) WriteSubEmitter(w, s);
  return std::move(w.Bytes());
}

}  // namespace kit
