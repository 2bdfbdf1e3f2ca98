#pragma once
#include <cstdint>

#include "effects/EffectKeySpan.h"
#include "effects/EffectParticle.h"
#include "render/UVAnimationPlayer.h"

class SpriteRecord;
struct EffectDrawFrame;
struct SpriteKey;
class Z_ModelInstance;

// The common particle: a camera-facing quad or triangle whose size, colour
// and picture follow its sprite keys over its life, or, per key, a model.
class SpriteParticle : public EffectParticle {
 public:
  void Init(const SpriteRecord* record, uint32_t now, Effect* owner, EffectEmitterBase* emitter, bool resetMotion);

  uint32_t GetType() const override { return kSprite; }
  void Update(uint32_t now) override;
  // With follow, link mode 2 restarts the particle as a linked sprite record
  // and mode 4 starts a linked sub-emitter where it died.
  void Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow) override;
  // Link mode 1 restarts it as a linked record, mode 3 starts a sub-emitter.
  void SpawnLinked(uint32_t now, uint32_t end, uint32_t linkIndex) override;
  bool LoopsLife() const override;
  void ResetParticle() override;
  // A textured quad or triangle, or a model, by the current sprite key.
  void FillDrawDesc(uint32_t now, EffectDrawRecord& desc) override;
  void WriteGeometry(EffectVertex* vertices, uint16_t* indices, uint16_t first) override;
  void WriteModelRecord(EffectDrawRecord& record) override;
  uint32_t VertexCount() const override { return uvPlayer_.GetVertexCount(); }
  uint32_t IndexCount() const override { return uvPlayer_.GetIndexCount(); }
  uint32_t PrimitiveCount() const override { return uvPlayer_.GetPrimitiveCount(); }
  void GeometryCounts(uint32_t& vertices, uint32_t& indices, uint32_t& primitives) const override;

  const SpriteRecord* GetRecord() const { return record_; }
  UVAnimationPlayer& GetUVPlayer() { return uvPlayer_; }
  const Z_Vector& GetSize() const { return size_; }
  uint32_t GetColour() const { return colour_; }
  uint32_t GetVisualKind() const { return visualKind_; }
  int32_t GetFacingMode() const { return facingMode_; }
  Z_ModelInstance* GetModel() const { return model_; }
  float GetAngle() const { return angle_; }
  const Z_Vector& GetStartDirection() const { return startDirection_; }
  const Z_Vector& GetLastFacing() const { return lastFacing_; }

 private:
  void UpdateBody(uint32_t now);
  void DrawSizeOffsets(const SpriteKey* key, float out[3]) const;
  // Restarts as linked sprite record `index` from start; false when none.
  bool RestartLinked(uint32_t linkIndex, uint32_t start);
  bool SpawnLinkedSubEmitter(uint32_t linkIndex, uint32_t end, uint32_t now);
  float CollisionRadius() const;
  // The axes the facing mode draws the particle in.
  EffectDrawFrame DrawFrame() const;
  void DrawFrameInto(EffectDrawFrame& out) const;
  bool FollowsOwnOrientation() const;

  // What a draw reads comes first, right after the motion's position,
  // ending with the UV player's animation pointer: the draw list fetches
  // these lines ahead of the particles it visits in distance order.
  const SpriteRecord* record_ = nullptr;
  // The key the last update found at its life fraction, with that fraction
  // and record: a draw at the same fraction needs no second search.
  const SpriteKey* foundKey_ = nullptr;
  Z_Vector size_{0.0f, 0.0f, 0.0f, 0.0f};
  Z_Vector lastFacing_{0.0f, 1.0f, 0.0f, 0.0f};
  uint32_t colour_ = 0xFFFFFFFFu;
  float angle_ = 0.0f;
  uint32_t visualKind_ = 0;
  int32_t facingMode_ = 0;
  float uvs_[4][2] = {};
  const SpriteRecord* foundKeyRecord_ = nullptr;
  float foundKeyFraction_ = 0.0f;
  // Linked restarts made in the current update: short or cyclic links would
  // otherwise restart and kill the particle without end.
  uint8_t updateDepth_ = 0;
  uint8_t restarted_ = 0;
  UVAnimationPlayer uvPlayer_;
  Z_Vector startDirection_{0.0f, 1.0f, 0.0f, 0.0f};
  // The span of sprite-key times the last update searched.
  EffectKeySpan keySpan_;
  float currentKeyTime_ = 0.0f;
  float currentOffsets_[3] = {};
  float nextKeyTime_ = 0.0f;
  float nextOffsets_[3] = {};
  Z_ModelInstance* model_ = nullptr;
};
