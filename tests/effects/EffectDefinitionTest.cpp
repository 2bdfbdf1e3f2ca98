/*
 * Writes effect descriptions to bytes, reads them back as definitions and compares the two field
 * by field. FullEffect describes each record kind and layout, BuildEffect turns a description into
 * bytes, and EffectDefinition reads those bytes; the Expect helpers then hold record against
 * description. The other tests start from the same description and change one thing, so an edit to
 * FullEffect reaches nearly all of them. The model source is shared by all definitions, so a test
 * that installs one must take it out again before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/EffectDefinition.h"
#include "effects/EffectModelSource.h"
#include "effects/EmitterRecord.h"
#include "effects/LightRecord.h"
#include "effects/SpriteRecord.h"
#include "effects/SubEmitterRecord.h"
#include "effects/TrailNodeRecord.h"
#include "effects/TrailRecord.h"
#include "foundation/Z_ByteReader.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/QvxWriter.h"

namespace {

using namespace kit;

// Values that differ field by field, so a reader that takes a field from the
// wrong place reads a wrong number.
float V(int n) { return 0.25f * float(n) + 0.125f; }

// The seed shifts the values so that two records cannot be mistaken for each other. The seeds in
// use (0 to 2, 4 to 9 and 11) are all different and below 16, so each also marks a different
// linked slot: seed 9 puts 3 in slot 9 and -1 in the others.
ParticleDesc Particle(const char16_t* name, int seed) {
  ParticleDesc p;
  p.name = name;
  p.life = 700 + seed;
  p.lifeVariance = 30 + seed;
  p.linkedMode = 2;
  p.linkedFlag1 = 1;
  p.linkedFlag2 = 1;
  for (int i = 0; i < 16; ++i) p.linked[i] = i == seed % 16 ? 3 : -1;
  // Seed 9 gives 900 to 910. Eleven words fit inside a step of 100, so the ranges of two seeds do
  // not overlap.
  for (int i = 0; i < 11; ++i) p.motion.words[i] = uint32_t(100 * seed + i);
  p.motion.randomStartAngles = 1;
  p.motion.inheritVelocity = 0;
  // One motion key of each layout: 1.0, 1.01 and another version (no body).
  const float versions[] = {1.0f, 1.01f, 1.5f};
  for (int i = 0; i < 3; ++i) {
    MotionKeyDesc k;
    k.version = versions[i];
    k.time = 0.3f * float(i);
    // V yields multiples of one eighth, such as V(3) = 0.875, which a float holds exactly. The
    // comparisons can therefore ask for equality without a tolerance.
    for (int j = 0; j < 27; ++j) k.parameters[j] = V(j + seed + i);
    k.vector[0] = V(40 + i);
    k.vector[1] = V(41 + i);
    k.vector[2] = V(42 + i);
    // Both flags differ from 1, the value expected in a key whose body was not read. A reader that
    // skipped a body, or read one it should have skipped, shows up here.
    k.flag1 = 0;
    k.flag2 = 2;
    k.index = 5 + i;
    k.orientationMode = 7;
    k.parameter28 = 9.5f;
    k.parameter29 = 640;
    p.motion.keys.push_back(k);
  }
  return p;
}

// Two choices fill the first two record slots. The other slots keep the description's defaults,
// and ExpectEmitterBase compares all eight, so the reader must bring back the unused ones as well.
SpawnKeyDesc Spawn(float time, int seed) {
  SpawnKeyDesc k;
  k.spawnOn = 0;
  k.interpolate = 0;
  k.randomChoice = 0;
  k.time = time;
  k.spawnInterval = 250 + seed;
  k.parameter1 = V(seed);
  k.parameter2 = V(seed + 1);
  k.parameter3 = 3;
  k.parameter4 = 4;
  k.spawnFlags[0] = 1;
  k.spawnFlags[1] = 2;
  k.direction[0] = 0.5f;
  k.direction[1] = -0.5f;
  k.direction[2] = 0.25f;
  // Slot j stands for parameter j + 5, which makes slot 7 parameter 12. ExpectEmitterBase compares
  // that one too, so the description carries 1.0, the value the record must show although the file
  // has none.
  for (int j = 0; j < 13; ++j) k.parameters[j] = j == 7 ? 1.0f : V(10 + j + seed);  // parameter 12 is not stored
  k.parameter18 = 6;
  k.choiceCount = 2;
  k.records[0] = 0;
  k.records[1] = 1;
  return k;
}

// Frame count, frame time and play mode all differ from the 1, 0 and 0 that ExpectUV wants for an
// unread layout, provided the caller asks for more than one frame.
UVAnimationDesc Picture(uint32_t frames) {
  UVAnimationDesc uv;
  uv.frameCount = frames;
  uv.framesPerRow = 2;
  uv.frameTime = 40;
  uv.playMode = 1;
  return uv;
}

// Every record kind and every layout branch the reader tells apart.
EffectDesc FullEffect() {
  EffectDesc e;
  e.duration = 2500;
  e.durationVariance = 300;
  e.loop = 1;
  // All three sprites set the same three flags to 1, but the version decides which come back: none
  // for 1.0, loopLife for 1.01, and all three for 2.01. The zeros expected from the older layouts
  // prove that a flag was left unread.
  const float spriteVersions[] = {1.0f, 1.01f, 2.01f};
  for (int i = 0; i < 3; ++i) {
    SpriteDesc s;
    s.version = spriteVersions[i];
    s.loopLife = 1;
    s.rerandomisePerKey = 1;
    s.uniformSizeVariance = 1;
    s.base = Particle(u"sprite", i);
    SpriteKeyDesc a;
    a.time = 0.0f;
    a.spriteFlag = 0;
    a.interpolate = 0;
    a.size[0] = 2.0f;
    a.sizeVariance[1] = 0.5f;
    a.colour = 0x80FF2010u;
    a.useEffectColour = 1;
    a.additive = 1;
    a.uv = Picture(4);
    // Copied after every field of the first key is set, so the second key differs only in its time
    // and the version of its picture layout.
    SpriteKeyDesc b = a;
    b.time = 0.5f;
    b.uvVersion = i == 2 ? 2.5f : 1.0f;  // a layout the UV reader does not know: header only
    SpriteKeyDesc model;
    model.time = 0.75f;
    model.visualKind = 1;
    model.modelId = 7;
    // The order matters to other tests: they take key 2 as the one with a model and change keys 0
    // and 1 as pictures.
    s.keys = {a, b, model};
    e.sprites.push_back(s);
  }
  TrailNodeDesc node;
  node.version = 0.5f;  // not checked
  node.base = Particle(u"node", 4);
  TrailNodeKeyDesc nk;
  nk.interpolate = 0;
  nk.time = 0.2f;
  nk.width = 1.5f;
  nk.widthVariance = 0.25f;
  nk.colour = 0x11223344u;
  nk.useEffectColour = 1;
  nk.additive = 1;
  node.keys = {nk};
  e.trailNodes.push_back(node);
  // The value 0.025 lies between two known layouts and 1.0 lies above them. Neither may bring back
  // fixedSection, so the reader has to match versions exactly; a test such as "at least 0.02"
  // would fail on both.
  const float trailVersions[] = {0.02f, 0.03f, 0.025f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    TrailDesc t;
    t.version = trailVersions[i];
    t.travelMode = 2;
    t.nodeMode = 3;
    t.continuous = 1;
    // Gives 3, 4, 5 and 6 sides, all within the range the reader accepts, which the corrupt-file
    // test pins at its upper end to 341.
    t.sideCount = 3 + uint32_t(i);
    t.textureByPosition = 1;
    t.fixedSection = 1;
    t.tailInterpolation = 0;
    t.base = Particle(u"trail", 5 + i);
    TrailKeyDesc k;
    k.interpolateInterval = 0;
    k.randomChoice = 0;
    k.time = 0.1f;
    k.nodeInterval = 60;
    k.nodeSpeed = 2.5f;
    k.nodeSpeedVariance = 0.5f;
    k.nodeChoiceCount = 1;
    k.nodeRecords[0] = 0;
    k.uv = Picture(2);
    k.uvVersion = 1.0f;
    t.keys = {k};
    e.trails.push_back(t);
  }
  LightDesc l;
  l.lightType = 2;
  l.loopLife = 0;
  l.base = Particle(u"light", 9);
  LightKeyDesc lk;
  lk.time = 0.4f;
  lk.intensity = 0.75f;
  // One component per array is set and the rest stay at their defaults, so a read shifted by one
  // component puts the value in a place where another is expected.
  lk.diffuse[1] = 0.5f;
  lk.specular[2] = 0.25f;
  lk.ambient[0] = 0.125f;
  lk.range = 12.0f;
  lk.attenuation[2] = 0.5f;
  lk.innerCone = 0.3f;
  lk.outerCone = 0.6f;
  lk.falloff = 1.5f;
  l.keys = {lk};
  e.lights.push_back(l);
  EmitterDesc em;
  em.spinMode = 1;
  em.base.name = u"emitter";
  em.base.particleKind = 2;
  em.base.emissionMode = 3;
  em.base.life = 900;
  em.base.lifeVariance = 90;
  em.base.maxLiveParticles = 33;
  em.base.orientationFlag = 1;
  em.base.spawnKeys = {Spawn(0.0f, 1), Spawn(0.5f, 2)};
  TransformKeyDesc tk;
  tk.flags = 0x100;
  tk.time = 0.5f;
  tk.position[0] = 1.0f;
  tk.position[1] = 2.0f;
  tk.position[2] = 3.0f;
  // Slots 0 and 3 of the description are expected back as w and z of the record, so the stored
  // order is not x, y, z, w.
  tk.orientation[0] = 0.5f;
  tk.orientation[3] = 0.5f;
  em.transformKeys = {tk};
  e.emitters.push_back(em);
  SubEmitterDesc sub;
  sub.base.name = u"sub";
  sub.base.particleKind = 5;
  sub.base.spawnKeys = {Spawn(0.25f, 3)};
  // Only the motion block is taken over from the particle; its name, life and linked values are
  // dropped, since a sub-emitter description carries a base and a motion.
  sub.motion = Particle(u"", 11).motion;
  e.subEmitters.push_back(sub);
  return e;
}

// Passes on Read's result and does not look for leftover bytes; a test that cares about those
// makes its own reader and asks AtEnd. A vector built in the argument list lives until the call
// has returned, so callers can pass BuildEffect's result directly.
bool ReadBytes(EffectDefinition& def, const std::vector<uint8_t>& bytes) {
  Z_ByteReader in(bytes.data(), bytes.size());
  return def.Read(in);
}

// Built from pointer and length, not up to a terminator, so a wrong length fails the comparison
// even where the characters agree.
std::u16string Name(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }

// Serves sprites, trail nodes, trails and lights, which share this part. The ASSERT on the key
// count leaves only this function, so the caller carries on with its own checks after a failure
// here.
void ExpectParticle(const ParticleRecord& r, const ParticleDesc& d) {
  EXPECT_EQ(Name(r.name), d.name);
  EXPECT_EQ(r.life, d.life);
  EXPECT_EQ(r.lifeVariance, d.lifeVariance);
  EXPECT_EQ(r.linkedMode, d.linkedMode);
  EXPECT_EQ(r.linkedFlag1, d.linkedFlag1);
  EXPECT_EQ(r.linkedFlag2, d.linkedFlag2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.linked[i], d.linked[i]);
  const MotionRecord& m = r.motion;
  for (int i = 0; i < 11; ++i) EXPECT_EQ(m.words[i], d.motion.words[i]);
  EXPECT_EQ(m.randomStartAngles, d.motion.randomStartAngles);
  EXPECT_EQ(m.inheritVelocity, d.motion.inheritVelocity);
  ASSERT_EQ(m.keys.count, d.motion.keys.size());
  // A freshly built key supplies the parameters expected where the layout is unknown, so the test
  // follows a change of those defaults by itself.
  const MotionKey defaults;
  for (uint32_t i = 0; i < m.keys.count; ++i) {
    SCOPED_TRACE(i);
    const MotionKey& k = m.keys.keys[i];
    const MotionKeyDesc& dk = d.motion.keys[i];
    // Exact float comparison works because the description holds the very literals used here. With
    // versions 1.0, 1.01 and 1.5, the first two keys have a body, only the second has the extra
    // fields, and the third must look untouched.
    const bool body = dk.version == 1.0f || dk.version == 1.01f;
    const bool extra = dk.version == 1.01f;
    EXPECT_EQ(k.time, body ? dk.time : 0.0f);
    EXPECT_EQ(k.flag1, body ? dk.flag1 : 1);
    EXPECT_EQ(k.flag2, body ? dk.flag2 : 1);
    for (int j = 0; j < 27; ++j) EXPECT_EQ(k.parameters[j], body ? dk.parameters[j] : defaults.parameters[j]);
    EXPECT_EQ(k.vector.x, body ? dk.vector[0] : 0.0f);
    EXPECT_EQ(k.vector.z, body ? dk.vector[2] : 0.0f);
    // The description sets no fourth component; the record must hold 1 whether or not a body was
    // read.
    EXPECT_EQ(k.vector.w, 1.0f);
    EXPECT_EQ(k.index, body ? dk.index : -1);
    EXPECT_EQ(k.orientationMode, body ? dk.orientationMode : 0);
    EXPECT_EQ(k.parameter28, extra ? dk.parameter28 : 0.0f);
    // The description asks for 640 in every key, yet only the 1.01 layout stores it. For 1.0 the
    // record has to keep 250, which shows that the reader did not run on into the next key.
    EXPECT_EQ(k.parameter29, extra ? dk.parameter29 : 250u);
  }
}

void ExpectEmitterBase(const EmitterRecordBase& r, const EmitterBaseDesc& d) {
  EXPECT_EQ(Name(r.name), d.name);
  EXPECT_EQ(r.particleKind, d.particleKind);
  EXPECT_EQ(r.emissionMode, d.emissionMode);
  EXPECT_EQ(r.life, d.life);
  EXPECT_EQ(r.lifeVariance, d.lifeVariance);
  EXPECT_EQ(r.maxLiveParticles, d.maxLiveParticles);
  EXPECT_EQ(r.orientationFlag, d.orientationFlag);
  ASSERT_EQ(r.spawnKeys.count, d.spawnKeys.size());
  for (uint32_t i = 0; i < r.spawnKeys.count; ++i) {
    const SpawnKey& k = r.spawnKeys.keys[i];
    const SpawnKeyDesc& dk = d.spawnKeys[i];
    EXPECT_EQ(k.spawnOn, dk.spawnOn);
    EXPECT_EQ(k.interpolate, dk.interpolate);
    EXPECT_EQ(k.randomChoice, dk.randomChoice);
    EXPECT_EQ(k.time, dk.time);
    EXPECT_EQ(k.spawnInterval, dk.spawnInterval);
    EXPECT_EQ(k.parameter1, dk.parameter1);
    EXPECT_EQ(k.parameter2, dk.parameter2);
    EXPECT_EQ(k.parameter3, dk.parameter3);
    EXPECT_EQ(k.parameter4, dk.parameter4);
    EXPECT_EQ(k.spawnFlags[0], dk.spawnFlags[0]);
    EXPECT_EQ(k.spawnFlags[1], dk.spawnFlags[1]);
    // Parameter 5 sits in slot 0 and parameter 17 in slot 12, so n - 5 covers the thirteen slots
    // exactly. The message names the parameter, as the values alone would not tell which one
    // failed.
    for (int n = 5; n <= 17; ++n) EXPECT_EQ(k.Parameter(n), dk.parameters[n - 5]) << "parameter " << n;
    EXPECT_EQ(k.parameter18, dk.parameter18);
    EXPECT_EQ(k.direction.x, dk.direction[0]);
    EXPECT_EQ(k.direction.y, dk.direction[1]);
    EXPECT_EQ(k.direction.z, dk.direction[2]);
    EXPECT_EQ(k.choiceCount, dk.choiceCount);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(k.records[j], dk.records[j]);
  }
}

// Versions 1.0, 2.0 and 3.0 carry a body. For another one the record must look as if there were no
// animation: the last sprite's second key describes four frames under version 2.5 and has to come
// back with one.
void ExpectUV(const UVAnimation& uv, const UVAnimationDesc& d, float version) {
  const bool body = version == 1.0f || version == 2.0f || version == 3.0f;
  EXPECT_EQ(uv.frameCount, body ? d.frameCount : 1u);
  EXPECT_EQ(uv.frameTime, body ? d.frameTime : 0u);
  EXPECT_EQ(uv.playMode, body ? d.playMode : 0u);
}

TEST(EffectDefinition, EveryRecordKindAndLayoutReadsBackFieldForField) {
  const EffectDesc d = FullEffect();
  const std::vector<uint8_t> bytes = BuildEffect(d);
  EffectDefinition def;
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(def.Read(in));
  // Every byte must be used up. A branch that read too little near the end of the file would
  // otherwise leave all the compared fields correct.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(def.duration, 2500u);
  EXPECT_EQ(def.durationVariance, 300u);
  EXPECT_EQ(def.loop, 1);
  // The counts are asserted, not just expected, because the loops below index the arrays with
  // fixed bounds and would run past a shorter one.
  ASSERT_EQ(def.spriteCount, 3u);
  ASSERT_EQ(def.trailNodeCount, 1u);
  ASSERT_EQ(def.trailCount, 4u);
  ASSERT_EQ(def.lightCount, 1u);
  ASSERT_EQ(def.emitterCount, 1u);
  ASSERT_EQ(def.subEmitterCount, 1u);

  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "sprite " << i);
    const SpriteRecord& r = def.sprites[i];
    const SpriteDesc& ds = d.sprites[i];
    ExpectParticle(r, ds.base);
    EXPECT_EQ(r.loopLife, i >= 1 ? 1 : 0);
    EXPECT_EQ(r.rerandomisePerKey, i == 2 ? 1 : 0);
    EXPECT_EQ(r.uniformSizeVariance, i == 2 ? 1 : 0);
    ASSERT_EQ(r.keys.count, 3u);
    for (uint32_t j = 0; j < 3; ++j) {
      const SpriteKey& k = r.keys.keys[j];
      const SpriteKeyDesc& dk = ds.keys[j];
      EXPECT_EQ(k.time, dk.time);
      EXPECT_EQ(k.spriteFlag, dk.spriteFlag);
      EXPECT_EQ(k.interpolate, dk.interpolate);
      EXPECT_EQ(k.visualKind, dk.visualKind);
      // The id is kept in the record even though no instance could be taken for it.
      EXPECT_EQ(k.modelId, dk.modelId);
      EXPECT_EQ(k.size.x, dk.size[0]);
      EXPECT_EQ(k.size.w, 1.0f);
      EXPECT_EQ(k.sizeVariance.y, dk.sizeVariance[1]);
      EXPECT_EQ(k.colour, dk.colour);
      EXPECT_EQ(k.useEffectColour, dk.useEffectColour);
      EXPECT_EQ(k.additive, dk.additive);
      EXPECT_EQ(k.model, nullptr);  // no model source installed
      // Pictures are compared only for keys that show one; the third key shows a model.
      if (dk.visualKind == 0) ExpectUV(k.uvAnimation, dk.uv, dk.uvVersion);
    }
  }
  ExpectParticle(def.trailNodes[0], d.trailNodes[0].base);
  ASSERT_EQ(def.trailNodes[0].keys.count, 1u);
  const TrailNodeKey& nk = def.trailNodes[0].keys.keys[0];
  EXPECT_EQ(nk.interpolate, 0);
  EXPECT_EQ(nk.time, 0.2f);
  EXPECT_EQ(nk.width, 1.5f);
  EXPECT_EQ(nk.widthVariance, 0.25f);
  EXPECT_EQ(nk.colour, 0x11223344u);
  EXPECT_EQ(nk.useEffectColour, 1);
  EXPECT_EQ(nk.additive, 1);

  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "trail " << i);
    const TrailRecord& r = def.trails[i];
    ExpectParticle(r, d.trails[i].base);
    EXPECT_EQ(r.travelMode, 2u);
    EXPECT_EQ(r.nodeMode, 3u);
    EXPECT_EQ(r.continuous, 1);
    EXPECT_EQ(r.sideCount, 3u + i);
    EXPECT_EQ(r.textureByPosition, 1);
    EXPECT_EQ(r.fixedSection, i <= 1 ? 1 : 0);       // 0.02 and 0.03
    EXPECT_EQ(r.tailInterpolation, i == 1 ? 0 : 1);  // 0.03 only
    ASSERT_EQ(r.keys.count, 1u);
    const TrailKey& k = r.keys.keys[0];
    EXPECT_EQ(k.interpolateInterval, 0);
    EXPECT_EQ(k.randomChoice, 0);
    EXPECT_EQ(k.time, 0.1f);
    EXPECT_EQ(k.nodeInterval, 60u);
    EXPECT_EQ(k.nodeSpeed, 2.5f);
    EXPECT_EQ(k.nodeSpeedVariance, 0.5f);
    EXPECT_EQ(k.nodeChoiceCount, 1u);
    EXPECT_EQ(k.nodeRecords[0], 0);
    // The trail key names one node record, so the second slot must hold -1 and not a stray value.
    EXPECT_EQ(k.nodeRecords[1], -1);
    ExpectUV(k.uvAnimation, d.trails[i].keys[0].uv, 1.0f);
  }

  const LightRecord& l = def.lights[0];
  ExpectParticle(l, d.lights[0].base);
  EXPECT_EQ(l.lightType, 2u);
  EXPECT_EQ(l.loopLife, 0);
  ASSERT_EQ(l.keys.count, 1u);
  const LightKey& lk = l.keys.keys[0];
  // FullEffect leaves these two at the description's defaults, so both are expected to be on.
  EXPECT_EQ(lk.enabled, 1);
  EXPECT_EQ(lk.interpolate, 1);
  EXPECT_EQ(lk.time, 0.4f);
  EXPECT_EQ(lk.intensity, 0.75f);
  EXPECT_EQ(lk.diffuse[1], 0.5f);
  EXPECT_EQ(lk.diffuse[3], 0.0f);
  EXPECT_EQ(lk.specular[2], 0.25f);
  EXPECT_EQ(lk.ambient[0], 0.125f);
  EXPECT_EQ(lk.range, 12.0f);
  EXPECT_EQ(lk.attenuation[0], 1.0f);
  EXPECT_EQ(lk.attenuation[2], 0.5f);
  EXPECT_EQ(lk.innerCone, 0.3f);
  EXPECT_EQ(lk.outerCone, 0.6f);
  EXPECT_EQ(lk.falloff, 1.5f);

  const EmitterRecord& em = def.emitters[0];
  EXPECT_TRUE(em.IsTopLevel());
  EXPECT_EQ(em.GetSpinMode(), 1u);
  ExpectEmitterBase(em, d.emitters[0].base);
  ASSERT_EQ(em.transformKeys.count, 1u);
  const Z_TransformKey& tk = em.transformKeys.keys[0];
  EXPECT_EQ(tk.flags, 0x100u);
  EXPECT_FALSE(tk.Interpolates());
  EXPECT_EQ(tk.time, 0.5f);
  EXPECT_EQ(tk.position.y, 2.0f);
  EXPECT_EQ(tk.position.w, 1.0f);
  EXPECT_EQ(tk.orientation.w, 0.5f);
  EXPECT_EQ(tk.orientation.z, 0.5f);

  const SubEmitterRecord& sub = def.subEmitters[0];
  EXPECT_FALSE(sub.IsTopLevel());
  EXPECT_EQ(sub.GetSpinMode(), 0u);
  ExpectEmitterBase(sub, d.subEmitters[0].base);
  // Repeats the seed FullEffect gives the sub-emitter's motion. Change both together, or the words
  // no longer match: seed 11 means 1100 to 1110.
  ParticleDesc pd = Particle(u"", 11);
  EXPECT_EQ(sub.motion.keys.count, 3u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(sub.motion.words[i], pd.motion.words[i]);
  // Key 1 is the one in the 1.01 layout, the only layout that stores this value.
  EXPECT_EQ(sub.motion.keys.keys[1].parameter29, 640u);
}

TEST(EffectDefinition, EmptyDefinitionReadsAndTwoKeysAtOneTimeBothStay) {
  EffectDefinition def;
  ASSERT_TRUE(ReadBytes(def, BuildEffect(EffectDesc{})));
  EXPECT_EQ(def.emitterCount + def.subEmitterCount + def.spriteCount + def.trailNodeCount + def.trailCount +
                def.lightCount,
            0u);
  // A count of zero must leave the pointer null, not pointing to an empty array.
  EXPECT_EQ(def.emitters, nullptr);

  EffectDesc d = FullEffect();
  d.sprites.resize(1);
  // Moves the second key from 0.5 to 0.0, where the first already is. The same definition is read
  // into again, so this read also has to replace the earlier, empty contents.
  d.sprites[0].keys[1].time = d.sprites[0].keys[0].time;
  d.sprites[0].keys[1].colour = 0x12345678u;
  ASSERT_TRUE(ReadBytes(def, BuildEffect(d)));
  SpriteRecord& s = def.sprites[0];
  EXPECT_EQ(s.keys.count, 3u);
  EXPECT_EQ(s.keys.keys[1].colour, 0x12345678u);
  // With keys at 0, 0 and 0.75, a search for 0.1 must land on the first of the equal pair, not on
  // the later one.
  EXPECT_EQ(s.keys.Find(0.1f), &s.keys.keys[0]);
  // The array keeps all three keys while the time track links only two, one for time 0 and one for
  // 0.75. The two counts may differ, so code must not use one as the other.
  int inTrack = 0;
  for (const Z_KeyTrack::Node* n = s.keys.track.First(); n; n = n->next) ++inTrack;
  EXPECT_EQ(inTrack, 2);
}

// A name one unit too long is shortened, and the file is still accepted. That the whole read
// succeeds also shows that the dropped unit was consumed and the fields behind it were found.
TEST(EffectDefinition, NameOfThirtyTwoUnitsKeepsThirtyOne) {
  EffectDesc d = FullEffect();
  d.lights[0].base.name = std::u16string(32, u'x');
  EffectDefinition def;
  ASSERT_TRUE(ReadBytes(def, BuildEffect(d)));
  EXPECT_EQ(Name(def.lights[0].name), std::u16string(31, u'x'));
}

// Byte offsets inside a file of one record, for patching.
constexpr size_t kHeader = 12 + 40;
constexpr size_t kParticleBlock = 148;
constexpr size_t kMotionHead = 56;

// Clears the motion keys of sprites and trails, which makes such a file invalid as it stands. A
// caller that wants a different fault must first resize the keys to one, or the read fails for the
// wrong reason. Emitters come over unchanged, and an unknown letter gives an empty description.
EffectDesc OneRecord(char kind) {
  EffectDesc full = FullEffect();
  EffectDesc d;
  if (kind == 's') d.sprites = {full.sprites[0]};
  if (kind == 't') d.trails = {full.trails[3]};
  if (kind == 'e') d.emitters = full.emitters;
  for (SpriteDesc& s : d.sprites) s.base.motion.keys.clear();
  for (TrailDesc& t : d.trails) t.base.motion.keys.clear();
  return d;
}

// Copies bytes because the offset need not be a multiple of four, as with 263 below. The four
// bytes must lie inside the buffer; nothing here checks that.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

TEST(EffectDefinition, CorruptFilesFailCleanlyAndLeaveAnEmptyDefinition) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Builds the file first and patches its bytes afterwards, for damage that a description cannot
  // express. Faults that the builder can write itself pass the patch that does nothing.
  auto add = [&](const char* what, EffectDesc d, auto patch) {
    std::vector<uint8_t> b = BuildEffect(d);
    patch(b);
    cases.push_back({what, b});
  };
  auto none = [](std::vector<uint8_t>&) {};
  {
    EffectDesc d = OneRecord('s');
    // One motion key makes the sprite valid, so each case below has a single fault.
    d.sprites[0].base.motion.keys.resize(1);
    // Byte 32 holds the sprite count. The value asks for over a billion records, so the reader has
    // to weigh the count against the bytes that are left.
    add("sprite count far beyond the file", d, [](std::vector<uint8_t>& b) { PutU32(b, 12 + 20, 0x40000000u); });
    add("header version below 1.0", d, [](std::vector<uint8_t>& b) {
      const float v = 0.99f;
      std::memcpy(&b[8], &v, 4);
    });
    add("wrong tag", d, [](std::vector<uint8_t>& b) { b[4] = 'X'; });
    add("sprite key count beyond the file", d, [](std::vector<uint8_t>& b) { PutU32(b, kHeader + 4, 0x10000000u); });
    add("motion key count beyond the file", d, [](std::vector<uint8_t>& b) {
      // The offset is 52 + 8 + 3 + 148 + 52 = 263, the motion key count of the first sprite. A
      // change to the header, the sprite's own fields or the particle block moves it, and the
      // patch would then hit another field.
      PutU32(b, kHeader + 8 + 3 + kParticleBlock + 52, 0x7FFFFFFFu);
    });
    EffectDesc noKeys = d;
    noKeys.sprites[0].keys.clear();
    add("sprite without a sprite key", noKeys, none);
  }
  add("sprite without a motion key", OneRecord('s'), none);
  {
    EffectDesc d = OneRecord('t');
    d.trails[0].base.motion.keys.resize(1);
    EffectDesc noKeys = d;
    noKeys.trails[0].keys.clear();
    add("trail without a trail key", noKeys, none);
    // 0 and 1 are too few sides and 342 is the first value too many. The largest 32-bit value
    // catches a check that adds to the count before comparing, since 0xFFFFFFFF + 1 wraps to 0.
    for (uint32_t sides : {0u, 1u, 342u, 0xFFFFFFFFu}) {
      EffectDesc s = d;
      s.trails[0].sideCount = sides;
      add("trail side count outside the buffers", s, none);
    }
    EffectDesc choices = d;
    choices.trails[0].keys[0].nodeChoiceCount = 9;
    add("trail key with nine node choices", choices, none);
  }
  {
    EffectDesc d = OneRecord('e');
    // One more than the eight record slots of a key. The fault is in the second key, so the reader
    // has already stored the first and must drop it again.
    d.emitters[0].base.spawnKeys[1].choiceCount = 9;
    add("spawn key with nine choices", d, none);
  }
  {
    // The full file cut short at every length.
    const std::vector<uint8_t> full = BuildEffect(FullEffect());
    // The first case is the empty file, and n stays below the full size, so each case lacks at
    // least one byte. Steps of seven move the cut through all four positions within a 32-bit
    // field: 0, 7, 14 and 21 leave remainders 0, 3, 2 and 1.
    for (size_t n = 0; n < full.size(); n += 7)
      cases.push_back({"truncated", std::vector<uint8_t>(full.begin(), full.begin() + long(n))});
  }
  const std::vector<uint8_t> good = BuildEffect(FullEffect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDefinition def;
    // A good read comes first, so the failing one has old contents to throw away. Without it, a
    // reader that simply returned false would pass the checks below.
    ASSERT_TRUE(ReadBytes(def, good));
    def.archiveIndex = 4;
    EXPECT_FALSE(ReadBytes(def, c.bytes));
    // Read resets the index itself, so whoever loads from an archive must set it after a
    // successful read, not before.
    EXPECT_EQ(def.archiveIndex, -1);
    // The defaults differ from the good file's 2500, 300 and 1, so neither old values nor
    // half-read ones can pass for a cleared definition.
    EXPECT_EQ(def.duration, 1000u);
    EXPECT_EQ(def.durationVariance, 0u);
    EXPECT_EQ(def.loop, 0);
    EXPECT_EQ(def.spriteCount + def.trailNodeCount + def.trailCount + def.lightCount + def.emitterCount +
                  def.subEmitterCount,
              0u);
    EXPECT_EQ(def.sprites, nullptr);
    EXPECT_EQ(def.subEmitters, nullptr);
  }
  // The largest side count that fits the buffers still reads.
  EffectDesc d = OneRecord('t');
  d.trails[0].base.motion.keys.resize(1);
  d.trails[0].sideCount = 341;
  EffectDefinition def;
  EXPECT_TRUE(ReadBytes(def, BuildEffect(d)));
}

// Counts what the definitions take and give back.
class CountingModels : public EffectModelSource {
 public:
  // The result is the address of a char, cast to the expected type: it can be stored, compared
  // with null and given back, but must not be followed. Counting comes first, so the first call
  // returns slot 1 and the fifth returns it again; the addresses do not identify instances.
  Z_ModelInstance* Take(uint32_t modelId) override {
    ++taken;
    lastId = modelId;
    return reinterpret_cast<Z_ModelInstance*>(&slots[taken % 4]);
  }
  void GiveBack(Z_ModelInstance*) override { ++given; }
  // Running totals for the whole test; the checks below compare sums, not differences.
  int taken = 0, given = 0;
  uint32_t lastId = 0;
  char slots[4] = {};
};

TEST(EffectDefinition, SpriteKeysGiveTheirModelsBackOnClearAndOnAFailedRead) {
  CountingModels models;
  EffectDefinition::SetModelSource(&models);
  {
    EffectDefinition def;
    ASSERT_TRUE(ReadBytes(def, BuildEffect(FullEffect())));
    EXPECT_EQ(models.taken, 3);  // one model key per sprite record
    EXPECT_EQ(models.lastId, 7u);
    EXPECT_NE(def.sprites[0].keys.keys[2].model, nullptr);
    def.Clear();
    EXPECT_EQ(models.given, 3);

    // Fails in the emitters, after every sprite took its model.
    EffectDesc bad = FullEffect();
    // A read that fails late must return what it took: three more are taken and the same three
    // given back, which brings both totals to six.
    bad.emitters[0].base.spawnKeys[0].choiceCount = 9;
    EXPECT_FALSE(ReadBytes(def, BuildEffect(bad)));
    EXPECT_EQ(models.taken, 6);
    EXPECT_EQ(models.given, 6);

    // A model id of 0 takes none.
    EffectDesc zero = FullEffect();
    for (SpriteDesc& s : zero.sprites) s.keys[2].modelId = 0;
    ASSERT_TRUE(ReadBytes(def, BuildEffect(zero)));
    EXPECT_EQ(models.taken, 6);
    // Leaves three models held when the scope ends, so the totals of nine can only be reached if
    // the destructor returns them. The scope closes while the source is still installed, which
    // that needs.
    ASSERT_TRUE(ReadBytes(def, BuildEffect(FullEffect())));
  }
  // The destructor gives back too.
  EXPECT_EQ(models.taken, 9);
  EXPECT_EQ(models.given, 9);
  // The source is a local object, so it has to be uninstalled before it is destroyed.
  EffectDefinition::SetModelSource(nullptr);
}

TEST(EffectDefinition, LoadsArchiveMembersByIndex) {
  QvxWriter writer;
  writer.Add(u"", u"empty", BuildEffect(EffectDesc{}), false);
  writer.Add(u"", u"full", BuildEffect(FullEffect()), true);
  // Three bytes are shorter than the header, so the member exists in the archive but cannot be
  // read.
  writer.Add(u"", u"bad", {1, 2, 3}, false);
  KitArchiveFile archive(writer);
  ASSERT_NE(archive.Get(), nullptr);
  EffectDefinition def;
  ASSERT_TRUE(def.Load(1, archive.Get()));
  EXPECT_EQ(def.archiveIndex, 1);
  EXPECT_EQ(def.trailCount, 4u);
  // The definition still holds member 1 at this point. A failed load must not leave that index
  // behind, or the definition would claim to be a member it no longer holds.
  EXPECT_FALSE(def.Load(2, archive.Get()));
  EXPECT_EQ(def.archiveIndex, -1);
  EXPECT_FALSE(def.Load(9, archive.Get()));
  EXPECT_FALSE(def.Load(0, nullptr));
}

}  // namespace

namespace {

TEST(EffectDefinition, DemoEffectsArchiveLoadsEntryByEntry) {
  QvxWriter writer;
  AddDemoEffects(writer);
  KitArchiveFile archive(writer);
  ASSERT_NE(archive.Get(), nullptr);
  // The demo's effects, then absent entries up to the corruption's and the
  // rain's fixed numbers; the staging room's two indicators come last.
  EffectDefinition def;
  // The ready indicator has the highest number, so the archive's count is that number plus one,
  // gaps included. An effect added behind it needs this line changed.
  ASSERT_EQ(writer.Count(), size_t(kDemoReadyIndicatorEffect) + 1);
  for (uint32_t i : {kDemoRainEffect, kDemoWaitingIndicatorEffect, kDemoReadyIndicatorEffect}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(def.Load(i, archive.Get()));
    EXPECT_EQ(def.loop, 1);
  }
  for (uint32_t i = 0; i < kDemoEffectCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(def.Load(i, archive.Get()));
    EXPECT_GT(def.emitterCount, 0u);
  }
  // This index is below the archive's count but has no entry, so the load must fail on the gap
  // itself and not on a range check.
  EXPECT_FALSE(def.Load(kDemoEffectCount, archive.Get())) << "an absent entry";
  ASSERT_TRUE(def.Load(kDemoCorruptionEffect, archive.Get()));
  EXPECT_EQ(def.loop, 0);
  EXPECT_GT(def.emitterCount, 0u);
  ASSERT_TRUE(def.Load(kDemoSparks, archive.Get()));
  EXPECT_EQ(def.sprites[0].motion.words[3], 2u);  // bounces
  ASSERT_TRUE(def.Load(kDemoFlames, archive.Get()));
  EXPECT_EQ(def.loop, 1);
  EXPECT_EQ(def.lightCount, 1u);
  ASSERT_TRUE(def.Load(kDemoSmoke, archive.Get()));
  EXPECT_EQ(def.trailCount, 1u);
  EXPECT_EQ(def.trailNodeCount, 1u);
  ASSERT_TRUE(def.Load(kDemoFirework, archive.Get()));
  EXPECT_EQ(def.subEmitterCount, 1u);
  EXPECT_EQ(def.emitters[0].particleKind, EmitterRecordBase::kSubEmitters);
}

}  // namespace
