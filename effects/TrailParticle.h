#pragma once
#include <cstdint>

#include "effects/EffectParticle.h"
#include "foundation/Z_PositionCurve.h"
#include "foundation/Z_Quaternion.h"
#include "render/UVAnimationPlayer.h"

class TrailRecord;
struct TrailKey;
class TrailNodeParticle;

// The moving head of a trail: it leaves trail nodes at the intervals of its
// keys, placed on a curve through its last head positions, and keeps them
// chained from the tail (oldest) to the head (newest) with two anchor nodes
// that close the chain at both ends. The nodes draw the trail; the head
// draws nothing itself.
class TrailParticle : public EffectParticle {
 public:
  // No node is added while the trail holds this many.
  static constexpr uint32_t kMaxNodes = 254;

  void Init(const TrailRecord* record, uint32_t now, Effect* owner, EffectEmitterBase* emitter, bool resetMotion);
  void Start(uint32_t now);
  void Stop(uint32_t now);

  uint32_t GetType() const override { return kTrail; }
  void Update(uint32_t now) override;
  // Every node and both anchors go back to their pool.
  void Kill(uint32_t now, uint32_t end, uint32_t linkIndex, bool follow) override;
  // Link mode 1 starts the trail again as a linked trail record.
  void SpawnLinked(uint32_t now, uint32_t end, uint32_t linkIndex) override;
  void ResetParticle() override;
  uint32_t VertexCount() const override { return uvPlayer_.GetVertexCount(); }
  uint32_t IndexCount() const override { return uvPlayer_.GetIndexCount(); }
  uint32_t PrimitiveCount() const override { return uvPlayer_.GetPrimitiveCount(); }

  const TrailRecord* GetRecord() const { return record_; }
  uint32_t NodeCount() const { return nodeCount_; }
  TrailNodeParticle* NodeAt(uint32_t i) const { return i < nodeCount_ ? nodes_[i] : nullptr; }
  TrailNodeParticle* NewestNode() const { return nodeCount_ ? nodes_[nodeCount_ - 1] : nullptr; }
  TrailNodeParticle* HeadAnchor() const { return headAnchor_; }
  TrailNodeParticle* TailAnchor() const { return tailAnchor_; }
  bool IsStarted() const { return started_ != 0; }
  uint32_t GetNodeClock() const { return nodeClock_; }
  const Z_Vector& GetTailPosition() const { return tailPosition_; }
  uint32_t GetTailFadeTime() const { return tailFadeTime_; }
  // The direction of travel (unit, or zero before the head moved).
  const Z_Vector& GetDirection() const { return direction_; }
  const Z_Quaternion& GetOrientation() const { return orientation_; }
  const UVAnimationPlayer& GetUVPlayer() const { return uvPlayer_; }
  // The texture range of the current frame: u across, v along the trail.
  float ULeft() const { return uvLeft_; }
  float URight() const { return uvRight_; }
  float VStart() const { return vStart_; }
  float VEnd() const { return vEnd_; }

  // The node interval of the key current at time, blended and scaled as the
  // key says, at least 1 ms.
  uint32_t NodeInterval(uint32_t time) const;
  // The parameter of the node curve at time t of an update at now, on
  // 1..2; the end of the range when the update has no length.
  static float CurveParameter(uint32_t t, uint32_t lastNodeTime, uint32_t now);

 private:
  void UpdateNodes(uint32_t now);
  void RemoveNodeAt(uint32_t i, uint32_t now);
  void SpawnNode(uint32_t t, uint32_t now);
  void UpdateAnchors(uint32_t now);
  void UpdateTailAnchor(uint32_t now);
  void ReleaseAnchors();
  void ReleaseNodes();
  // The trail key current at a life fraction, the next one and the blend.
  const TrailKey& KeyAt(float fraction, const TrailKey** next, float* g) const;
  float LifeFraction(uint32_t time) const;
  void BindUV(const TrailKey& key, uint32_t start);
  void NodeVelocity(const TrailKey& key, const TrailKey* next, float g, Z_Vector& out) const;
  void RemoveNodeFromList(uint32_t i);

  const TrailRecord* record_ = nullptr;
  Z_Vector history_[3]{};  // the three previous head positions, newest first
  Z_Vector direction_{};
  Z_Vector positionBeforeMotion_{};
  Z_Quaternion orientation_;
  Z_Quaternion previousOrientation_;
  uint32_t colour_ = 0xFFFFFFFFu;
  uint8_t started_ = 0;
  uint8_t historyFilled_ = 0;
  UVAnimationPlayer uvPlayer_;
  const TrailKey* uvKey_ = nullptr;
  float uvLeft_ = 0.0f, uvRight_ = 1.0f, vStart_ = 0.0f, vEnd_ = 1.0f;
  uint32_t stopTime_ = 0;
  uint32_t nodeClock_ = 0;
  uint32_t lastNodeTime_ = 0;
  uint32_t nodeCursor_ = 0;
  TrailNodeParticle* headAnchor_ = nullptr;
  TrailNodeParticle* tailAnchor_ = nullptr;
  Z_Vector tailPosition_{};
  uint32_t tailFadeTime_ = 0;
  int32_t facingMode_ = 0;
  TrailNodeParticle* nodes_[kMaxNodes] = {};
  uint32_t nodeCount_ = 0;
  Z_PositionCurve curve_;
};
