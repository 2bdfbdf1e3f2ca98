#pragma once
#include <cstdint>

#include "effects/EffectDrawFrame.h"
#include "effects/EffectParticle.h"

class TrailNodeRecord;
class TrailParticle;

// One node of a trail: it lives, moves, widens and fades on its own, and
// draws the segment between its cross-section and its older neighbour's.
// The chain runs from the tail (oldest) to the head (newest); two anchor
// nodes of the trail close it at both ends.
class TrailNodeParticle : public EffectParticle {
 public:
  // With link the node becomes the newest of the trail's chain; anchors are
  // made without.
  void Init(const TrailNodeRecord* record, uint32_t now, Effect* owner, TrailParticle* trail, bool resetMotion,
            bool link = true);

  uint32_t GetType() const override { return kTrailNode; }
  void Update(uint32_t now) override;
  // With follow, link mode 2 restarts it as a linked node record in the same chain.
  void Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow) override;
  // Link mode 1 restarts it as a linked node record.
  void SpawnLinked(uint32_t now, uint32_t end, uint32_t linkIndex) override;
  void ResetParticle() override;
  void FillDrawDesc(uint32_t now, EffectDrawRecord& desc) override;
  void WriteGeometry(EffectVertex* vertices, uint16_t* indices, uint16_t first) override;
  uint32_t VertexCount() const override;
  uint32_t IndexCount() const override;
  uint32_t PrimitiveCount() const override;

  // Where the node is: its motion's world position.
  const Z_Vector& Position() const { return motion.worldPosition; }
  // Moves the node (and its motion) to a world position.
  void PlaceAt(const Z_Vector& position);
  // Remaining life at time, 0 when over.
  uint32_t RemainingLife(uint32_t now) const;

  const TrailNodeRecord* GetRecord() const { return record_; }
  void SetRecord(const TrailNodeRecord* record) { record_ = record; }
  TrailParticle* GetTrail() const { return trail_; }
  uint32_t GetColour() const { return colour_; }
  float GetWidth() const { return width_; }
  const EffectDrawFrame& GetSection() const { return section_; }
  void SetSection(const EffectDrawFrame& section) { section_ = section; }

  TrailNodeParticle* older = nullptr;
  TrailNodeParticle* newer = nullptr;
  // Along the trail, 0..1: where the anchors' texture rows lie.
  float texturePosition = 1.0f;

 private:
  // Width and colour from the node keys at a life fraction.
  void ApplyKeys(float fraction);
  void UpdateSection();
  bool RestartLinked(uint32_t linkIndex, uint32_t start);
  // The v coordinate along the trail's frame, 0 (start) .. 1 (end).
  float TextureRow() const;
  uint32_t SideCount() const;

  const TrailNodeRecord* record_ = nullptr;
  TrailParticle* trail_ = nullptr;
  EffectDrawFrame section_;
  EffectDrawFrame previousSection_;
  uint32_t colour_ = 0xFFFFFFFFu;
  float width_ = 0.0f;
  float currentKeyTime_ = 0.0f;
  float currentOffset_ = 0.0f;
  float nextKeyTime_ = 0.0f;
  float nextOffset_ = 0.0f;
  // Travel mode 2: where the node set off and how far it has come.
  Z_Vector travelStart_{};
  float travelled_ = 0.0f;
  uint8_t updateDepth_ = 0;
  uint8_t restarted_ = 0;
};
