#pragma once
#include <cstdint>
#include <memory>

class EffectModelSource;
class EmitterRecord;
class LightRecord;
class SpriteRecord;
class SubEmitterRecord;
class TrailNodeRecord;
class TrailRecord;
class Z_Archive;
class Z_ByteReader;

// One visual effect as its definition file describes it: the run's duration
// and six arrays of records (emitters, sub-emitters and the four particle
// kinds), each with its keyed tracks over the owner's life.
class EffectDefinition {
 public:
  static constexpr uint32_t kHeaderBlockSize = 40;

  EffectDefinition();
  ~EffectDefinition();
  EffectDefinition(const EffectDefinition&) = delete;
  EffectDefinition& operator=(const EffectDefinition&) = delete;

  // Member `index` of the effect archive; the index is kept on success.
  bool Load(uint32_t index, Z_Archive* archive);
  // The whole file at the reader's position. Any failure leaves the
  // definition cleared to its defaults.
  bool Read(Z_ByteReader& in);
  // Frees every record (giving back the models sprite keys took and the
  // textures their pictures hold) and restores the defaults.
  void Clear();

  // Where sprite keys that show models take them; none by default.
  static void SetModelSource(EffectModelSource* source);
  static EffectModelSource* GetModelSource();

  int32_t archiveIndex = -1;
  uint32_t duration = 1000;
  uint32_t durationVariance = 0;
  uint8_t loop = 0;
  uint32_t emitterCount = 0;
  uint32_t subEmitterCount = 0;
  uint32_t spriteCount = 0;
  uint32_t trailNodeCount = 0;
  uint32_t trailCount = 0;
  uint32_t lightCount = 0;
  std::unique_ptr<EmitterRecord[]> emitters;
  std::unique_ptr<SubEmitterRecord[]> subEmitters;
  std::unique_ptr<SpriteRecord[]> sprites;
  std::unique_ptr<TrailNodeRecord[]> trailNodes;
  std::unique_ptr<TrailRecord[]> trails;
  std::unique_ptr<LightRecord[]> lights;

 private:
  bool ReadBody(Z_ByteReader& in);
};
