#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "render/Z_ModelInstance.h"
#include "scene/SceneObject.h"

struct BuildingTypeRecord;

// A translucent copy of a building model where no building stands yet: a
// construction ghost marks a spot where the local player ordered a building
// and stays while one of his units still holds that order; a site ghost marks
// a free site while the player places a building that needs one.
//
// View code: ghosts take no part in the simulation's decisions, are never
// sent between machines and draw variants from a local generator.
class GhostBuilding : public SceneObject {
 public:
  enum State : int32_t { kFree = -1, kOrdered = 0, kWaiting = 1, kFading = 2, kFinished = 3 };
  static constexpr uint32_t kWaitMs = 10000;
  static constexpr uint32_t kFadeMs = 2000;
  static constexpr float kAlpha = 0.3f;

  GhostBuilding() = default;
  ~GhostBuilding() override;

  // ---- scene object ----
  void SetScale(const Z_Vector& s) override;
  void SetScaleModifier(const Z_Vector& s) override;
  void UpdateCullerCell() override;
  // Ghosts never hold a spatial-index entry.
  void UpdateSpatialIndex() override {}

  // ---- life cycle (the manager calls these) ----
  // False when the type has no record (the ghost is left cleared).
  bool Init(int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& rotation, bool site, uint32_t now);
  void Clear();

  void SetPosition(const Z_Vector& p);
  void SetRotation(const Z_Quaternion& q);

  // Ignored while a flash runs; count -1 flashes without end.
  void StartFlash(Z_Color colour, int32_t count, uint32_t periodMs, float strength, uint32_t now);
  void StepFlash(uint32_t now);
  // Fading from now on unless it fades already.
  void StartFading(uint32_t now);
  // The tick's step; isOrdered tells whether some unit still holds the order.
  void Step(uint32_t now, bool isOrdered);
  // The frame's step: flash, decal, and the animation when marked visible.
  void FrameUpdate(uint32_t now, bool markedVisible);
  // The model's alpha in the normal pass and in the flash pass.
  float NormalAlpha(uint32_t now) const;
  float FlashAlpha() const;
  void Draw(bool flashPass, uint32_t now);

  // ---- read-outs ----
  int32_t GetType() const { return type_; }
  const BuildingTypeRecord* GetTypeRecord() const { return typeRecord_; }
  int32_t GetPlayer() const { return player_; }
  bool IsSiteGhost() const { return site_ == 1; }
  int32_t GetSiteFlag() const { return site_; }
  int32_t GetState() const { return state_; }
  bool IsFlashing() const { return flashCount_ != 0; }
  int32_t GetFlashCount() const { return flashCount_; }
  float GetFlashIntensity() const { return flashIntensity_; }
  float GetFlashStrength() const { return flashStrength_; }
  uint32_t GetFadeStart() const { return fadeStart_; }
  uint32_t GetWaitingSince() const { return waitingSince_; }
  ObjectHandle Decal() const { return decal_; }
  bool HasModel() const { return modelCreated_ != 0; }
  Z_ModelInstance& Model() { return model_; }
  const Z_Vector& AttachmentPoint(int i) const { return attachment_[i & 1]; }

 protected:
  void RemoveFromCuller() override;
  void RemoveFromSpatialIndex() override {}

 private:
  friend struct SavedBuildingAccess;
  void InitModel(uint32_t now);
  float Heading() const;

  int32_t type_ = -1;
  const BuildingTypeRecord* typeRecord_ = nullptr;
  int32_t site_ = -1;
  int32_t state_ = kFree;
  Z_ModelInstance model_;
  uint8_t modelCreated_ = 0;
  Z_Vector attachment_[2]{};
  ObjectHandle decal_ = object_handle::kNone;
  int32_t player_ = -1;
  int32_t flashCount_ = 0;
  Z_Color flashColour_{0xFFFFFFFFu};
  uint32_t flashPeriod_ = 0;
  uint32_t flashStart_ = 0;
  float flashIntensity_ = 0.0f;
  float flashStrength_ = 0.0f;
  uint32_t fadeStart_ = 0;
  uint32_t waitingSince_ = 0;
};
