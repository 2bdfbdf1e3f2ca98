/*
 * Turns effect descriptions into EFTD bytes and supplies the demo's own effects as such
 * descriptions. BuildEffect writes the header, the record counts and then the records, with one
 * writer per record kind and shared writers for the parts that several kinds have in common.
 * Emitters and trails name other records by index, so the order of the vectors in an EffectDesc
 * matters. Small factories fill in the usual motions, sprites and emitters, and AddDemoEffects
 * places the built files at fixed archive numbers, which depends on the order of its calls.
 */
#include "tools/kit/KitEffect.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"
#include "tools/kit/QvxWriter.h"

namespace kit {
namespace {

constexpr float kRecordVersion = 1.0f;

// A name takes 64 bytes whatever its length: "puff" gives 8 bytes of text and 56 of zeros. At 32
// units or more the field is full and has no terminating zero.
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
    // A key of another version is just its four version bytes, yet it still counts in the key
    // total above. The exact comparisons hold when the version was set from the same float
    // literal.
    if (k.version != 1.0f && k.version != 1.01f) continue;
    WritePaddedU8(w, k.flag1);
    w.WriteF32(k.time);
    // The 27 parameters go out in runs of 9, 2 and 16 with the vector and the second flag between
    // them, so a key is 144 bytes at version 1.0 and 152 at 1.01.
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
  // No padding follows these bytes: at 2.01 the particle base begins 11 bytes into the record, at
  // 1.01 after 9 and below that after 8. Padding them would shift all that comes later.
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
    // Other visual kinds end the key here, so a uv set on them is dropped.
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
  // Equality, not a minimum as in the sprite: a version above 0.03 writes neither byte, so the
  // particle base then starts after 28 bytes rather than 30.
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
  // The key count comes after the type and the loop flag here, while sprites and trails have it
  // right behind the version.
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
    // The file's order is not the array's: indices 1 to 6, then 8 to 12, then the integer
    // parameter, and only then index 0. Writing the array in one run would misplace the fields
    // after it.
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

// Unlike an emitter it has no spin mode, and a motion stands in place of the transform keys.
void WriteSubEmitter(Z_ByteWriter& w, const SubEmitterDesc& s) {
  w.WriteF32(kRecordVersion);
  WriteEmitterBase(w, s.base);
  WriteMotion(w, s.motion);
}

// One motion key at time 0: what every sprite record needs at least.
MotionDesc Motion(float upward, uint32_t groundMode) {
  MotionDesc m;
  // Word 3 is the only motion word the demos change: 2 for the sparks, 1 for the rocket and 0 for
  // the rest. Falling is a negative upward value, such as -9.8.
  m.words[3] = groundMode;
  MotionKeyDesc k;
  k.vector[2] = upward;
  m.keys.push_back(k);
  return m;
}

SpriteKeyDesc SpriteKeyAt(float time, float size, uint32_t colour, uint32_t texture) {
  SpriteKeyDesc k;
  k.time = time;
  k.size[0] = k.size[1] = size;
  k.colour = colour;
  k.uv.texture = texture;
  return k;
}

SpriteDesc Sprite(const char16_t* name, uint32_t life, MotionDesc motion, std::vector<SpriteKeyDesc> keys) {
  SpriteDesc s;
  s.base.name = name;
  s.base.life = life;
  // Integer division: a life of 700 gives a variance of 175, and a life below 4 gives none.
  s.base.lifeVariance = life / 4;
  s.base.motion = std::move(motion);
  s.keys = std::move(keys);
  return s;
}

EmitterDesc Emitter(const char16_t* name, int32_t kind, uint32_t interval, float speed, uint32_t choices) {
  EmitterDesc e;
  e.base.name = name;
  e.base.particleKind = kind;
  SpawnKeyDesc k;
  k.spawnInterval = interval;
  k.parameter1 = speed;
  k.choiceCount = choices;
  // Offers the first records of the emitter's kind in order: with 1 choice, slot 0 names record 0
  // and the others stay -1. The choices must not pass 8, the size of the array.
  for (uint32_t i = 0; i < choices; ++i) k.records[i] = int32_t(i);
  e.base.spawnKeys.push_back(k);
  // One default key keeps the emitter at the origin without rotation.
  e.transformKeys.push_back(TransformKeyDesc{});
  return e;
}

}  // namespace

// The vector gets its seven slots at once and each block fills the one its enum value names, so
// the archive order follows the enum and not the order of the blocks.
std::vector<NamedEffect> DemoEffects() {
  std::vector<NamedEffect> out(kDemoEffectCount);
  {
    EffectDesc& e = out[kDemoDust].effect;
    out[kDemoDust].name = u"dust.eff";
    e.duration = 600;
    e.sprites.push_back(Sprite(u"puff", 800, Motion(0.5f, 0),
                               {SpriteKeyAt(0.0f, 0.2f, 0xC0A08060u, 0), SpriteKeyAt(1.0f, 0.8f, 0x00A08060u, 0)}));
    e.emitters.push_back(Emitter(u"burst", 2, 20, 2.0f, 1));
  }
  {
    EffectDesc& e = out[kDemoSparks].effect;
    out[kDemoSparks].name = u"sparks.eff";
    e.duration = 900;
    e.sprites.push_back(Sprite(u"spark", 1200, Motion(-9.8f, 2),
                               {SpriteKeyAt(0.0f, 0.05f, 0xFFFFE080u, 0), SpriteKeyAt(1.0f, 0.02f, 0x40FF8000u, 0)}));
    e.sprites[0].keys[0].additive = e.sprites[0].keys[1].additive = 1;
    e.emitters.push_back(Emitter(u"shower", 2, 15, 6.0f, 1));
  }
  {
    EffectDesc& e = out[kDemoFlames].effect;
    out[kDemoFlames].name = u"flames.eff";
    e.loop = 1;
    e.sprites.push_back(Sprite(u"flame", 700, Motion(1.5f, 0),
                               {SpriteKeyAt(0.0f, 0.4f, 0xFFFFC040u, 0), SpriteKeyAt(0.6f, 0.3f, 0x80FF6000u, 0),
                                SpriteKeyAt(1.0f, 0.1f, 0x00802000u, 0)}));
    e.sprites[0].loopLife = 0;
    LightDesc l;
    l.base.name = u"glow";
    l.loopLife = 1;
    LightKeyDesc k;
    k.diffuse[0] = 1.0f;
    k.diffuse[1] = 0.6f;
    k.diffuse[2] = 0.2f;
    k.range = 6.0f;
    // Copying first keeps colour and range equal in both keys, so just the intensity moves, from 1
    // to 0.7 at time 0.5.
    LightKeyDesc dim = k;
    dim.time = 0.5f;
    dim.intensity = 0.7f;
    l.keys = {k, dim};
    e.lights.push_back(l);
    e.emitters.push_back(Emitter(u"fire", 2, 40, 0.5f, 1));
    // Its record 0 is the light and not the flame sprite, because each kind counts from 0 in its
    // own list. The limit set below keeps it to a single glow.
    e.emitters.push_back(Emitter(u"light", 5, 1000, 0.0f, 1));
    e.emitters[1].base.maxLiveParticles = 1;
  }
  {
    EffectDesc& e = out[kDemoSmoke].effect;
    out[kDemoSmoke].name = u"smoke.eff";
    e.duration = 3000;
    TrailNodeDesc node;
    node.base.name = u"smoke node";
    node.base.life = 1500;
    node.base.motion = Motion(0.3f, 0);
    TrailNodeKeyDesc thick;
    thick.width = 0.3f;
    thick.colour = 0xA0808080u;
    // The key named thin is in fact the wider one: the smoke spreads from 0.3 to 1.2 while the
    // colour's top byte drops from A0 to 00, which fades it out.
    TrailNodeKeyDesc thin = thick;
    thin.time = 1.0f;
    thin.width = 1.2f;
    thin.colour = 0x00808080u;
    node.keys = {thick, thin};
    e.trailNodes.push_back(node);
    TrailDesc t;
    t.base.name = u"smoke";
    t.base.life = 3000;
    t.base.motion = Motion(2.0f, 0);
    t.sideCount = 4;
    TrailKeyDesc k;
    k.nodeInterval = 80;
    k.nodeChoiceCount = 1;
    k.nodeRecords[0] = 0;
    t.keys = {k};
    e.trails.push_back(t);
    e.emitters.push_back(Emitter(u"trail", 4, 3000, 3.0f, 1));
    e.emitters[0].base.maxLiveParticles = 1;
  }
  {
    EffectDesc& e = out[kDemoFirework].effect;
    out[kDemoFirework].name = u"firework.eff";
    e.duration = 2500;
    e.sprites.push_back(Sprite(u"star", 900, Motion(-2.0f, 0),
                               {SpriteKeyAt(0.0f, 0.1f, 0xFFFF40FFu, 0), SpriteKeyAt(1.0f, 0.05f, 0x00FF40FFu, 0)}));
    e.sprites[0].keys[0].additive = e.sprites[0].keys[1].additive = 1;
    e.emitters.push_back(Emitter(u"launcher", 1, 2500, 8.0f, 1));
    e.emitters[0].base.maxLiveParticles = 1;
    SubEmitterDesc rocket;
    rocket.base.name = u"rocket";
    rocket.base.particleKind = 2;
    rocket.base.life = 1200;
    SpawnKeyDesc burst;
    burst.spawnInterval = 10;
    burst.parameter1 = 4.0f;
    burst.choiceCount = 1;
    burst.records[0] = 0;
    // The two keys differ in switch and time alone: the rocket releases nothing from time 0 and
    // starts its stars at 0.9. They go into the list by rising time.
    SpawnKeyDesc quiet = burst;
    quiet.spawnOn = 0;
    quiet.time = 0.0f;
    burst.time = 0.9f;
    rocket.base.spawnKeys = {quiet, burst};
    rocket.motion = Motion(-9.8f, 1);
    e.subEmitters.push_back(rocket);
  }
  {
    out[kDemoUnlitFlames].name = u"unlitflames.eff";
    EffectDesc& e = out[kDemoUnlitFlames].effect;
    // Needs the flames block to have run, or the copy would be empty. The light and its emitter go
    // together, since that emitter would otherwise name a light that is gone; pop_back relies on
    // it being the last one added.
    e = out[kDemoFlames].effect;
    e.lights.clear();
    e.emitters.pop_back();  // the light's emitter
  }
  {
    EffectDesc& e = out[kDemoFountain].effect;
    out[kDemoFountain].name = u"fountain.eff";
    e.loop = 1;
    e.sprites.push_back(Sprite(u"drop", 1400, Motion(-9.8f, 0),
                               {SpriteKeyAt(0.0f, 0.12f, 0xE0C0E0FFu, 0), SpriteKeyAt(1.0f, 0.2f, 0x204080FFu, 0)}));
    e.emitters.push_back(Emitter(u"jet", 2, 25, 7.0f, 1));
  }
  return out;
}

EffectDesc DemoCorruptionEffect() {
  // A short rise of dark violet motes: the circle that runs outward from a
  // growing corruption replays it as it moves, and sparkles stand on the
  // finished ground with it.
  EffectDesc e;
  e.duration = 800;
  e.sprites.push_back(Sprite(u"mote", 900, Motion(1.2f, 0),
                             {SpriteKeyAt(0.0f, 0.35f, 0xE0602080u, 0), SpriteKeyAt(1.0f, 0.15f, 0x00301040u, 0)}));
  e.emitters.push_back(Emitter(u"motes", 2, 60, 0.8f, 1));
  return e;
}

EffectDesc DemoStreakEffect() {
  // Warm golden sparks rising slowly around the unit.
  EffectDesc e;
  e.loop = 1;
  e.sprites.push_back(Sprite(u"spark", 700, Motion(1.5f, 0),
                             {SpriteKeyAt(0.0f, 0.2f, 0xF0FFD040u, 0), SpriteKeyAt(1.0f, 0.1f, 0x00FF9020u, 0)}));
  e.emitters.push_back(Emitter(u"sparks", 2, 40, 0.6f, 1));
  return e;
}

EffectDesc DemoRainEffect() {
  // Thin blue-grey streaks falling fast; the weather sets the emitter's live
  // limit, interval, fall speed and area as the rain grows and thins.
  EffectDesc e;
  e.loop = 1;
  e.sprites.push_back(Sprite(u"raindrop", 1000, Motion(-20.0f, 0),
                             {SpriteKeyAt(0.0f, 0.05f, 0xA0B0C0D0u, 0), SpriteKeyAt(1.0f, 0.05f, 0x60B0C0D0u, 0)}));
  e.emitters.push_back(Emitter(u"rain", 2, 30, 10.0f, 1));
  return e;
}

EffectDesc DemoIndicatorEffect(uint32_t colour) {
  EffectDesc e;
  e.loop = 1;
  // Clears the top byte alone, 0xF0FF3030 to 0x00FF3030, so the glow fades out without changing
  // hue.
  const uint32_t faded = colour & 0x00FFFFFFu;
  e.sprites.push_back(
      Sprite(u"glow", 500, Motion(0.04f, 0), {SpriteKeyAt(0.0f, 0.045f, colour, 0), SpriteKeyAt(1.0f, 0.02f, faded, 0)}));
  e.emitters.push_back(Emitter(u"glow", 2, 40, 0.02f, 1));
  return e;
}

EffectDesc DemoClickMarkerEffect() {
  // Builds the full demo set and keeps one effect. The two values set next equal the dust's own
  // and hold the marker to a single short run if the dust is changed.
  EffectDesc e = DemoEffects()[kDemoDust].effect;
  e.loop = 0;
  e.duration = 600;
  return e;
}

void AddDemoEffects(QvxWriter& writer) {
  // An entry's number is its position in the writer, so the writer must be empty on entry for
  // these to become 0 to 6. The padding loops below only add while the count is short, so the
  // fixed numbers have to be handled from lowest to highest.
  for (const NamedEffect& e : DemoEffects()) writer.Add(u"Effects", e.name, BuildEffect(e.effect), true);
  while (writer.Count() < size_t(kDemoClickMarkerEffect2)) writer.AddAbsent();
  // Absent entries 7 to 108 have brought the count to 109, and the next call takes 110 without
  // padding.
  writer.Add(u"Effects", u"clickmark2.eff", BuildEffect(DemoClickMarkerEffect()), true);
  writer.Add(u"Effects", u"clickmark1.eff", BuildEffect(DemoClickMarkerEffect()), true);
  // The rock circle's dust keeps the engine's fixed number too.
  while (writer.Count() < size_t(kDemoRockCircleEffect)) writer.AddAbsent();
  writer.Add(u"Effects", u"rockdust.eff", BuildEffect(DemoEffects()[kDemoDust].effect), true);
  // The loading screen's sparks (its two effect widgets play it).
  while (writer.Count() < size_t(kDemoLoadingScreenEffect)) writer.AddAbsent();
  writer.Add(u"Effects", u"loading.eff", BuildEffect(DemoStreakEffect()), true);
  while (writer.Count() < size_t(kDemoStreakEffect)) writer.AddAbsent();
  writer.Add(u"Effects", u"streak.eff", BuildEffect(DemoStreakEffect()), true);
  // The corruption effect keeps the engine's fixed number; the entries
  // before it are absent.
  while (writer.Count() < size_t(kDemoCorruptionEffect)) writer.AddAbsent();
  writer.Add(u"Effects", u"corruption.eff", BuildEffect(DemoCorruptionEffect()), true);
  while (writer.Count() < size_t(kDemoRainEffect)) writer.AddAbsent();
  writer.Add(u"Effects", u"rain.eff", BuildEffect(DemoRainEffect()), true);
  // These take 400 and 401 only by coming straight after the rain at 399; an entry put between
  // would move them.
  writer.Add(u"Effects", u"waiting.eff", BuildEffect(DemoIndicatorEffect(0xF0FF3030u)), true);
  writer.Add(u"Effects", u"ready.eff", BuildEffect(DemoIndicatorEffect(0xF030FF30u)), true);
}

// The part before the first record is 52 bytes. The counts list emitters first while the bodies
// start with the sprites, so a new kind needs its place in both orders.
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
  // A seventh count, fixed at zero, with no bodies written for it.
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
