#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_Quaternion.h"
#include "render/Z_ModelInstance.h"
#include "scene/SceneObject.h"

class GroundDecal;
class Object;
class Z_SkeletonInstance;
class Z_Terrain;
struct ObjectTypeRecord;
struct Z_Matrix;
struct Z_OrientedBox;

// A probe of the effects code against what the player sees: the segment from
// `from` to `to`, or with a radius > 0 the sphere about `to` reached along it.
// A hit writes the point, its parameter along the segment (0 at `from`, 1 at
// `to`) and the surface kind (-1 for an inner volume, which has none).
struct VisualPickRequest {
  Z_Vector from;
  Z_Vector to;
  float radius = 0.0f;
  Z_Vector point;
  float parameter = 0.0f;
  int32_t surfaceKind = -1;
};

// What the local player sees of a map object: its own model, transform and
// animation copied from the object, shown from the first time the player
// sees the object (fading in), kept in its last seen look under the fog, faded
// out with the object's destruction and released once the object is gone and
// its spot is seen. On top it carries what only the view needs: the sway of
// trees under passing units and the wind, colour flashes and the highlight.
//
// View code: nothing here changes simulation state or draws from a
// synchronised generator.
class VisualObject : public SceneObject {
 public:
  static constexpr uint32_t kFadeInMs = 1200;
  static constexpr int32_t kSwayJoints = 20;
  // The mesh coordinate set that carries the terrain's light.
  static constexpr uint32_t kTerrainLightSet = 1;

  VisualObject();
  ~VisualObject() override;

  // ---- scene object ----
  void SetScale(const Z_Vector& s) override;
  void SetScaleModifier(const Z_Vector& s) override;
  void UpdateCullerCell() override;
  void UpdateSpatialIndex() override {}

  // ---- life cycle (the manager calls these) ----
  void InitFrom(Object& object, uint32_t now);
  // False only when the model cannot be built with fatal off (a saved
  // game's visual); with fatal on that stops the program.
  bool InitModel(uint32_t now, bool fatal = true);
  // Out of the culler, handle inactive, unlinked from its object, model gone.
  void Release();
  // The object is deleted: the visual keeps its last look until its spot is seen.
  void UnlinkObject() { object_ = nullptr; }

  // One drawn frame. False when the visual asks to be released (never shown
  // and without object, or the spot of a gone object is in sight).
  bool UpdateFrame(uint32_t now);
  // The type's footprint, the local side's selection ring (for types with a
  // selection radius) and, for objects the local player may select, the
  // side's marker: each released first, then made and placed.
  void CreateDecals(uint32_t now);
  void ReleaseDecals();
  void CreateMarker(uint32_t now);
  bool CarriesTechniqueEffects() const;
  // The decals the pool still knows; null for none.
  GroundDecal* FootprintDecal() const { return DecalOf(footprint_); }
  GroundDecal* RingDecal() const { return DecalOf(ring_); }
  GroundDecal* MarkerDecal() const { return DecalOf(marker_); }
  void Draw(bool alphaPass, uint32_t material);
  // The fog shade of an alternate-material model: it scales each mesh's own
  // material colours, its highlight with them, instead of replacing the
  // vertex colour (so the alternate set keeps its look under the fog).
  void ApplyAlternateShading(float r, float g, float b);
  // Terrain-lit types: every mesh with a second texture-coordinate set gets
  // an override of it (prepared once), which each draw points at the
  // terrain's light coordinates of the cell under the visual.
  void PrepareTerrainLighting();
  // The first pose and a settling of every cloth; run once at creation.
  void SettleCloth(uint32_t now);
  static constexpr uint32_t kClothSettleTime = 2500;  // units of cloth time
  static constexpr uint32_t kClothSettleStep = 250;  // about a frame's step
  void ApplyTerrainLight();
  // The cell whose light the meshes carry; -1 before the first.
  int32_t LitCell() const { return litCell_; }
  // Shown at once (the battle's first view does not fade in).
  void ShowNow();

  void StartFlash(Z_Color colour, uint32_t periodMs, uint32_t count, float depth, uint32_t now);
  void StepFlash(uint32_t now);
  // The sway of the whole visual for the frame; the bend goes into the world
  // matrix the model is drawn with.
  void StepSway(uint32_t now);
  void PlayAnimation(int32_t set, uint32_t now);

  // What the model data says of a bone's sway. No model format carries a
  // per-bone sway yet: the standing source answers no sway for every bone.
  struct BoneSway {
    float strength = 0.0f;
    float mass = 1.0f;
    float windFactor = 0.0f;
  };
  using BoneSwaySource = bool (*)(const Z_SkeletonInstance& skeleton, uint32_t bone, BoneSway& out);
  static void SetBoneSwaySource(BoneSwaySource source);
  // Terrain-following types: the bones flagged 0x8000 are set onto the
  // terrain in the first drawn step, and the pose is kept from then on.
  static constexpr uint32_t kTerrainFollowBone = 0x8000;
  bool IsFittedToTerrain() const { return fittedToTerrain_ != 0; }
  // The kept pose is let go: the next drawn step fits it again.
  void UndoTerrainFit();

  // Alpha blending: the type draws with alpha, the visual fades in, or its
  // object fades or belongs to a building.
  bool NeedsAlpha() const;
  bool IsFlashing() const { return flashCount_ != 0; }
  bool Sways() const;
  // The model's world matrix for this frame (position, rotation, bend).
  void GetWorldMatrix(Z_Matrix& out) const;

  // ---- picking (the visual's own model and transform) ----
  // The spheres of attachment set 1 (inner: set 4) against a ray; a sphere
  // buried under the terrain does not count.
  bool IsHitByRay(const Z_Vector& origin, const Z_Vector& direction, bool inner) const;
  // The boxes of attachment set 4 against the segment {origin, origin +
  // direction x length}: the nearest entry point. With front faces only, a
  // segment starting inside a box does not meet that box.
  bool IntersectRayVolumes(const Z_Vector& origin, const Z_Vector& direction, float length, bool frontFaces,
                           Z_Vector* hit = nullptr) const;
  // A box of attachment set 4 overlaps the volume; with front faces only, a
  // box holding the volume's centre does not count.
  bool OverlapsInnerVolume(const Z_OrientedBox& volume, bool frontFaces) const;
  // The probe against the inner volumes, then the linked object's exact
  // triangles; only when the probe's box touches the visual's culling box.
  bool PickPoint(VisualPickRequest& request);

  // ---- read-outs ----
  int32_t GetTypeId() const { return typeId_; }
  const ObjectTypeRecord* GetType() const { return type_; }
  Object* GetObject() const { return object_; }
  int32_t GetOwner() const { return owner_; }
  bool IsShown() const { return shown_ != 0; }
  bool IsHiddenFromStart() const { return hiddenFromStart_ != 0; }
  bool IsFadingIn() const { return fadingIn_ != 0; }
  float GetFadeAlpha() const { return fadeAlpha_; }
  float GetFlashIntensity() const { return flashIntensity_; }
  float GetFlashMinimum() const { return flashMinimum_; }
  uint32_t GetFlashCount() const { return flashCount_; }
  const Z_Quaternion& GetBend() const { return bend_; }
  bool HasModel() const { return modelCreated_ != 0; }
  // Ask for the lines a frame's update and draw read: the visual's own
  // first, then (once those have come) its object's and its model's.
  void PrefetchForFrame() const;
  void PrefetchLinked() const;
  // Whether the model was built with the alternate material set: its type
  // asks for it and the graphics options allow it.
  bool UsesAlternateMaterials() const { return alternateMaterials_ != 0; }
  // The specular colour every visual's model starts with.
  static constexpr float kDefaultSpecular = 0.5f;
  Z_ModelInstance& Model() { return model_; }
  uint8_t highlight = 0;
  // Set by what moves the visual itself each frame (the rock circle) while
  // the local player cannot see it: neither sorted nor drawn.
  uint8_t hiddenLocally = 0;
  // Set for one frame when the object stands between the camera and one of
  // the local player's units and its type may be seen through: drawn at the
  // type's minimum see-through alpha.
  uint8_t seenThrough = 0;

 protected:
  void RemoveFromCuller() override;
  void RemoveFromSpatialIndex() override {}

 private:
  // The saved-game record's field walk (VisualObject_IO.cpp).
  friend struct VisualObjectRecordAccess;
  bool InCommonIndex() const;
  uint32_t AttachmentCount(uint32_t set) const;
  bool AttachmentInWorld(uint32_t set, uint32_t index, Z_OrientedBox& out) const;
  bool OutsideCuller() const;
  void ChangeScale(Z_Vector& stored, const Z_Vector& s);
  void StepModel(uint32_t now);
  // A decal of the global pool, known by its node and its scene handle: the
  // handle's slot finds the decal, its generation tells whether it is ours.
  struct DecalRef {
    void* node = nullptr;
    ObjectHandle id = object_handle::kNone;
  };
  static GroundDecal* DecalOf(const DecalRef& ref);
  static void ReleaseDecal(DecalRef& ref);
  GroundDecal* MakeDecal(DecalRef& ref, int32_t type, uint32_t now);
  void PlaceDecals();
  void SizeDecals();
  void StepDecals(uint32_t now);
  void CopyAnimation(uint32_t now);
  void InstallBoneCallbacks();
  static void SwayBone(Z_SkeletonInstance* skeleton, uint32_t bone, void* user);
  static void FollowTerrainBone(Z_SkeletonInstance* skeleton, uint32_t bone, void* user);
  struct TerrainFollowLink {
    const Z_Terrain* terrain = nullptr;
    VisualObject* visual = nullptr;
  };

  int32_t typeId_ = -1;
  const ObjectTypeRecord* type_ = nullptr;
  Object* object_ = nullptr;
  int32_t owner_ = -1;
  Z_ModelInstance model_;
  uint8_t modelCreated_ = 0;
  uint8_t alternateMaterials_ = 0;
  int32_t litCell_ = -1;
  int32_t modelResourceId_ = -1;
  Z_Color colour_;
  DecalRef footprint_;
  DecalRef ring_;
  DecalRef marker_;
  // The marker was made for an object carrying technique effects.
  uint8_t markerForEffects_ = 0;
  uint8_t shown_ = 0;
  uint8_t hiddenFromStart_ = 0;
  float fadeAlpha_ = 1.0f;
  float tintLevel_ = 0.0f;
  uint8_t fadingIn_ = 0;
  uint32_t fadeStart_ = 0;
  Z_Color flashColour_;
  uint32_t flashCount_ = 0;
  uint32_t flashPeriod_ = 0;
  uint32_t flashStart_ = 0;
  float flashIntensity_ = 1.0f;
  float flashMinimum_ = 1.0f;
  uint32_t lastSwayTime_ = 0;
  Z_Quaternion joints_[kSwayJoints][2];
  Z_Quaternion bend_;
  Z_Quaternion velocity_;
  int32_t animationSet_ = 0;
  uint8_t swayTested_ = 0;
  uint8_t swayActive_ = 0;
  uint8_t fittedToTerrain_ = 0;
  uint8_t terrainLinked_ = 0;
  TerrainFollowLink terrainLink_;
  // The frame times of the bone sway's step: this drawn step and the last.
  uint32_t boneFrameNow_ = 0;
  uint32_t boneFramePrevious_ = 0;
  Z_Color drawnShade_{0xFFFFFFFFu};
};
