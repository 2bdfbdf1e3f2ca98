#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/KitAnimation.h"

namespace kit {

// Effect definition files ("EFTD") from descriptions. Every record and key
// kind, in every layout version the engine reads; the field names follow the
// engine's records. Versions are written as given, so a test can ask for the
// layouts the reader must tell apart.

struct MotionKeyDesc {
  float version = 1.0f;  // 1.0 and 1.01 have a body; others are the version alone
  float vector[3] = {0, 0, 0};
  uint8_t flag1 = 1, flag2 = 1;
  float time = 0.0f;
  float parameters[27] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 4.712389f, 0, 0, 0.1f};
  int32_t index = -1;
  int32_t orientationMode = 0;
  float parameter28 = 0.0f;
  uint32_t parameter29 = 250;
};

struct MotionDesc {
  uint32_t words[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  uint8_t randomStartAngles = 0, inheritVelocity = 1;
  std::vector<MotionKeyDesc> keys;
};

// The part every particle record shares.
struct ParticleDesc {
  std::u16string name;  // up to 32 units are written
  uint32_t life = 1000, lifeVariance = 0;
  uint32_t linkedMode = 0;
  uint8_t linkedFlag1 = 0, linkedFlag2 = 0;
  int32_t linked[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  MotionDesc motion;
};

struct SpriteKeyDesc {
  uint8_t spriteFlag = 1, interpolate = 1;
  float time = 0.0f;
  uint32_t visualKind = 0, modelId = 0;
  float size[3] = {0.25f, 0.25f, 1.0f};
  float sizeVariance[3] = {0, 0, 0};
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t useEffectColour = 0, additive = 0;
  UVAnimationDesc uv;  // written after the key when the visual kind is 0
  float uvVersion = 3.0f;
};

struct SpriteDesc {
  float version = 2.01f;  // 1.01 adds the loop byte, 2.01 the two randomisation bytes
  uint8_t loopLife = 0, rerandomisePerKey = 0, uniformSizeVariance = 0;
  ParticleDesc base;
  std::vector<SpriteKeyDesc> keys;
};

struct TrailNodeKeyDesc {
  uint8_t interpolate = 1;
  float time = 0.0f;
  float width = 0.5f, widthVariance = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t useEffectColour = 0, additive = 0;
};

struct TrailNodeDesc {
  float version = 1.0f;
  ParticleDesc base;
  std::vector<TrailNodeKeyDesc> keys;
};

struct TrailKeyDesc {
  uint8_t interpolateInterval = 1, randomChoice = 1;
  float time = 0.0f;
  uint32_t nodeInterval = 100;
  float nodeSpeed = 0.0f, nodeSpeedVariance = 0.0f;
  uint32_t nodeChoiceCount = 0;
  int32_t nodeRecords[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  UVAnimationDesc uv;
  float uvVersion = 3.0f;
};

struct TrailDesc {
  float version = 0.03f;  // exactly 0.02 adds one byte, exactly 0.03 two
  uint32_t travelMode = 0, nodeMode = 1;
  uint8_t continuous = 0;
  uint32_t sideCount = 2;
  uint8_t textureByPosition = 0, fixedSection = 0, tailInterpolation = 1;
  ParticleDesc base;
  std::vector<TrailKeyDesc> keys;
};

struct LightKeyDesc {
  uint8_t enabled = 1, interpolate = 1;
  float time = 0.0f;
  float intensity = 1.0f;
  float diffuse[3] = {1, 1, 1}, specular[3] = {0, 0, 0}, ambient[3] = {0, 0, 0};
  float range = 10.0f;
  float attenuation[3] = {1, 0, 0};
  float innerCone = 0.0f, outerCone = 0.0f, falloff = 0.0f;
};

struct LightDesc {
  uint32_t lightType = 1;
  uint8_t loopLife = 1;
  ParticleDesc base;
  std::vector<LightKeyDesc> keys;
};

struct SpawnKeyDesc {
  uint8_t spawnOn = 1, interpolate = 1, randomChoice = 1;
  float time = 0.0f;
  uint32_t spawnInterval = 100;
  float parameter1 = 5.0f, parameter2 = 0.0f;
  uint32_t parameter3 = 0, parameter4 = 0;
  uint8_t spawnFlags[2] = {0, 0};
  float direction[3] = {0, 0, 1};
  // parameters[n - 5] is parameter n (5..17); parameter 12 is not written.
  float parameters[13] = {1.0f, 1.0f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0.5f, 1.0f};
  int32_t parameter18 = -1;
  uint32_t choiceCount = 0;
  int32_t records[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct EmitterBaseDesc {
  std::u16string name;
  int32_t particleKind = 2;
  uint32_t emissionMode = 1, life = 1000, lifeVariance = 0, maxLiveParticles = 20;
  uint8_t orientationFlag = 0;
  std::vector<SpawnKeyDesc> spawnKeys;
};

struct TransformKeyDesc {
  uint32_t flags = 1;
  float time = 0.0f;
  float position[3] = {0, 0, 0};
  float orientation[4] = {1, 0, 0, 0};  // w, x, y, z
};

struct EmitterDesc {
  uint32_t spinMode = 0;
  EmitterBaseDesc base;
  std::vector<TransformKeyDesc> transformKeys;
};

struct SubEmitterDesc {
  EmitterBaseDesc base;
  MotionDesc motion;
};

struct EffectDesc {
  float version = 1.0f;
  uint32_t duration = 1000, durationVariance = 0;
  uint8_t loop = 0;
  std::vector<SpriteDesc> sprites;
  std::vector<TrailNodeDesc> trailNodes;
  std::vector<TrailDesc> trails;
  std::vector<LightDesc> lights;
  std::vector<EmitterDesc> emitters;
  std::vector<SubEmitterDesc> subEmitters;
};

std::vector<uint8_t> BuildEffect(const EffectDesc& effect);

// The demo's effects, at the entries the demo database's effect-type table
// names: a dust burst of sprites, sparks that bounce, a looping flame with a
// light, a smoke trail, a sub-emitter firework, the same flame without its
// light (the day form of the map's torch) and a looping fountain.
enum DemoEffect : uint32_t {
  kDemoDust = 0,
  kDemoSparks,
  kDemoFlames,
  kDemoSmoke,
  kDemoFirework,
  kDemoUnlitFlames,
  kDemoFountain,
  kDemoEffectCount
};
struct NamedEffect {
  std::u16string name;
  EffectDesc effect;
};
std::vector<NamedEffect> DemoEffects();
// The corruption's circle and sparkle effect, at the engine's fixed effect
// number (archive entry and effect-type row 393).
constexpr uint32_t kDemoCorruptionEffect = 393;
// The rock circle's dust (the dust effect again), at its fixed number 343.
constexpr uint32_t kDemoRockCircleEffect = 343;
EffectDesc DemoCorruptionEffect();
// The glow a unit on a hit streak wears (archive entry and effect-type row
// 368): it loops until the streak ends and it fades out.
constexpr uint32_t kDemoStreakEffect = 368;
// The loading screen's effect (archive entry 351): the streak's sparks.
constexpr uint32_t kDemoLoadingScreenEffect = 351;
EffectDesc DemoStreakEffect();
// The rain that falls around the view while the weather is wet (archive entry
// and effect-type row 399, within the effect manager's 405 types): its first
// emitter is the one the weather drives.
constexpr uint32_t kDemoRainEffect = 399;
EffectDesc DemoRainEffect();
// The ground markers of a move, attack or patrol click (archive entries and
// effect-type rows 109 for the second side, 110 for the first): a short puff
// of dust where the order goes.
constexpr uint32_t kDemoClickMarkerEffect2 = 109, kDemoClickMarkerEffect1 = 110;
EffectDesc DemoClickMarkerEffect();
// The staging room's ready indicators (archive entries after the rain): a
// small looping glow, red while a player is not ready and green once ready,
// sized for the interface's own view (the screen spans -1..1).
constexpr uint32_t kDemoWaitingIndicatorEffect = 400, kDemoReadyIndicatorEffect = 401;
EffectDesc DemoIndicatorEffect(uint32_t colour);
void AddDemoEffects(QvxWriter& writer);

}  // namespace kit
