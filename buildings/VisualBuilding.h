#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "render/Z_ModelInstance.h"
#include "scene/SceneObject.h"

class Building;
struct BuildingTypeRecord;

// A building as the local player sees it. While the player sees the building
// (or owns it) the visual copies its state, animation and scale every frame;
// under the fog it keeps the last look the player saw; when the building is
// destroyed out of sight it stays as a remembered building until the spot is
// seen again. It carries the building's ground decal, the territory circle of
// the local player's own buildings and the circle of a building that holds
// places of power.
//
// The building is kept by handle and resolved at each use, so a building slot
// that has been reused is never mirrored.
//
// View code: nothing here changes simulation state or draws from a
// synchronised generator.
class VisualBuilding : public SceneObject {
 public:
  static constexpr uint32_t kFadeInMs = 1200;

  VisualBuilding() = default;
  ~VisualBuilding() override;

  // ---- scene object ----
  void SetScale(const Z_Vector& s) override;
  void SetScaleModifier(const Z_Vector& s) override;
  void UpdateCullerCell() override;
  // A visual enters and leaves the remembered index only where its manager says.
  void UpdateSpatialIndex() override {}

  // ---- life cycle (the manager calls these) ----
  void InitFor(Building& building, uint32_t now);
  // Out of the culler, handle inactive, model and decals released, every
  // field back to free.
  void Release();
  // The building is being removed: the link is cleared.
  void UnlinkBuilding() { building_ = object_handle::kNone; }

  // ---- what the building passes on ----
  // x clamped into the map, z kept; the decals follow. Nothing for an equal value.
  void SetPosition(const Z_Vector& p);
  void SetRotation(const Z_Quaternion& q);
  // The building turned into another type and/or owner: model and decals
  // made again for the new type, the playing animation kept.
  void Reinitialise(int32_t type, int32_t owner, uint32_t now);
  // A running flash is replaced. A period of 0 ends the flash at the next
  // step with intensity 1.
  void Flash(Z_Color colour, uint32_t periodMs, int32_t count, float strength, uint32_t now);
  // Twice the building's largest place-of-power radius (none below or at 0).
  void ResizePlaceOfPowerCircle(uint32_t now);
  // The building's turret weapons turn this model's turret bones to the
  // facing they show; called whenever the model or the weapons are made.
  void AttachWeapons(const Building& building);
  // The weapons are going back to their pool: the model no longer asks them.
  void DetachWeapons();

  // ---- the frame ----
  void StepFlash(uint32_t now);
  // One frame. False when the visual asks to be released (its building is
  // gone and its spot is seen).
  bool UpdateFrame(uint32_t now, bool markedVisible, bool showTerritory);
  // The visual's look for the translucent list (see NeedsTranslucent).
  bool NeedsTranslucent() const;
  // kOpaque default colour, kTranslucent with the alpha of the rules, kFlash
  // tinted with the flash colour.
  enum Pass { kOpaque, kTranslucent, kFlash };
  void Draw(Pass pass);
  // The alpha the translucent pass draws with (1 outside it).
  float TranslucentAlpha() const;
  // Territory circles follow the manager's switch (alive, own buildings only).
  void ShowTerritoryCircle(bool show);
  // Decals released while hidden; re-made at the next sighting.
  void DropDecals();
  void ForgetShown() { shown_ = 0; }
  // Known to the local player without being seen: shown, and kept under the fog.
  void MarkShown() { shown_ = 1; }

  // Whether the local player sees the visual now: its owner is the local
  // player, or the spot is in the local player's sight.
  bool IsSeen() const;

  // ---- read-outs ----
  Building* GetBuilding() const;
  ObjectHandle GetBuildingHandle() const { return building_; }
  int32_t GetType() const { return type_; }
  const BuildingTypeRecord* GetTypeRecord() const { return typeRecord_; }
  int32_t GetState() const { return state_; }
  int32_t GetOwner() const { return owner_; }
  bool IsShown() const { return shown_ != 0; }
  bool IsFadingIn() const { return fadingIn_ != 0; }
  bool FadesInAtFirstSight() const { return fadeInAtFirstSight_ != 0; }
  bool DecalsDropped() const { return decalsDropped_ != 0; }
  bool IsFlashing() const { return flashCount_ != 0; }
  int32_t GetFlashCount() const { return flashCount_; }
  float GetFlashIntensity() const { return flashIntensity_; }
  Z_Color GetFlashColour() const { return flashColour_; }
  float GetAlpha() const { return alpha_; }
  bool OwnerChangePending() const { return ownerChanged_ != 0; }
  void MarkOwnerChanged() { ownerChanged_ = 1; }
  ObjectHandle TypeDecal() const { return typeDecal_; }
  ObjectHandle TerritoryCircle() const { return territoryCircle_; }
  ObjectHandle PlaceOfPowerCircle() const { return powerCircle_; }
  bool HasModel() const { return modelCreated_ != 0; }
  Z_ModelInstance& Model() { return model_; }
  const Z_Vector& AttachmentPoint(int i) const { return attachment_[i & 1]; }
  int32_t GetModelResourceId() const { return modelResourceId_; }

 protected:
  void RemoveFromCuller() override;
  void RemoveFromSpatialIndex() override {}

 private:
  friend struct SavedBuildingAccess;
  void EnterCuller();
  void InitModel(const Building& building, uint32_t now);
  void CreateDecals(const Building& building, uint32_t now);
  void ReleaseDecals(bool all);
  void ForgetVanishedDecals();
  void PlaceDecals();
  float Heading() const;
  void FollowModel(Building& building, uint32_t now);
  void StepModel(uint32_t now);

  int32_t type_ = -1;
  const BuildingTypeRecord* typeRecord_ = nullptr;
  int32_t state_ = -1;
  int32_t owner_ = -1;
  ObjectHandle building_ = object_handle::kNone;
  Z_ModelInstance model_;
  uint8_t modelCreated_ = 0;
  Z_Vector attachment_[2]{};
  int32_t modelResourceId_ = -1;
  ObjectHandle typeDecal_ = object_handle::kNone;
  ObjectHandle territoryCircle_ = object_handle::kNone;
  ObjectHandle powerCircle_ = object_handle::kNone;
  uint8_t shown_ = 0;
  uint8_t ownerChanged_ = 0;
  uint8_t decalsDropped_ = 0;
  uint8_t fadingIn_ = 0;
  uint8_t fadeInAtFirstSight_ = 0;
  uint32_t fadeInStart_ = 0;
  float alpha_ = 1.0f;
  int32_t flashCount_ = 0;
  Z_Color flashColour_{0xFFFFFFFFu};
  uint32_t flashPeriod_ = 0;
  uint32_t flashStart_ = 0;
  float flashIntensity_ = 1.0f;
  float flashStrength_ = 1.0f;
  // The building's opacity as last copied, for the translucent test.
  float buildingAlpha_ = 1.0f;
  uint8_t territoryShown_ = 0;
  // What the model was last coloured with (valid once colourSet_).
  Z_Color drawnTint_{0xFFFFFFFFu};
  Z_Color drawnShade_{0xFFFFFFFFu};
  float drawnFade_ = 1.0f;
  uint8_t colourSet_ = 0;
};
