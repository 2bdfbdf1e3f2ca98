#include "game/VisualObject.h"

#include <cmath>
#include <cstdio>

#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Fatal.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "game/FogOfWar.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/GameSettings.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObjectManager.h"
#include "game/World.h"
#include "render/Z_Mesh.h"
#include "render/Z_MeshColorOverride.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_SkinnedMesh.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/PushGrid.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"
#include "terrain/Z_Terrain.h"
#include "terrain/Z_TerrainTextureCoordinateSet.h"

namespace {

bool Flag(int32_t v) { return v != 0; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

int32_t LocalPlayer() { return PlayerManager::GetLocalPlayerIndex(); }

bool SpotInSight(float x, float y) { return ObjectServices::InLineOfSight(LocalPlayer(), x, y); }

// The angle between the up vector and v (0..pi).
float AngleFromUp(const Z_Vector& v) {
  return std::atan2(std::sqrt(v.x * v.x + v.y * v.y), v.z);
}

// The sway's turn about the axis up x v (v in the visual's frame). The sway
// constants are negative for a turn that tips the top away from v's source
// (away from a pusher, downwind), which in our counter-clockwise rotations is
// a turn about the reversed axis.
void TiltTowards(const Z_Vector& v, float angle, Z_Quaternion& out) {
  Z_Quaternion::FromAxisAngle(Z_Vector{v.y, -v.x, 0.0f, 0.0f}, out, angle);
}

void ToLocal(const Z_Quaternion& rotation, Z_Vector& v) {
  Z_Quaternion inverse = rotation;
  inverse.x = -inverse.x;
  inverse.y = -inverse.y;
  inverse.z = -inverse.z;
  Z_Quaternion::RotateVector(inverse, v);
}

// True when the ray's line passes within the radius ahead of the origin (or
// the origin is inside).
bool RayHitsSphere(const Z_Vector& origin, const Z_Vector& dir, const Z_Vector& centre, float radius) {
  const float ox = centre.x - origin.x, oy = centre.y - origin.y, oz = centre.z - origin.z;
  const float dd = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
  const float r2 = radius * radius;
  if (ox * ox + oy * oy + oz * oz <= r2) return true;
  if (!(dd > 0.0f)) return false;
  const float t = (ox * dir.x + oy * dir.y + oz * dir.z) / dd;
  if (t < 0.0f) return false;
  const float cx = ox - dir.x * t, cy = oy - dir.y * t, cz = oz - dir.z * t;
  return cx * cx + cy * cy + cz * cz <= r2;
}

// The sphere against the box: its centre taken into box space and clamped to
// the extents.
bool SphereTouchesBox(const Z_OrientedBox& box, const Z_Vector& centre, float radius, Z_Vector& nearest) {
  Z_Quaternion inverse = box.orientation;
  inverse.x = -inverse.x;
  inverse.y = -inverse.y;
  inverse.z = -inverse.z;
  Z_Vector local{centre.x - box.centre.x, centre.y - box.centre.y, centre.z - box.centre.z, 0.0f};
  Z_Quaternion::RotateVector(inverse, local);
  const Z_Vector clamped{Clamp(local.x, -box.halfExtents.x, box.halfExtents.x),
                         Clamp(local.y, -box.halfExtents.y, box.halfExtents.y),
                         Clamp(local.z, -box.halfExtents.z, box.halfExtents.z), 0.0f};
  const float dx = local.x - clamped.x, dy = local.y - clamped.y, dz = local.z - clamped.z;
  if (!(dx * dx + dy * dy + dz * dz <= radius * radius)) return false;
  nearest = clamped;
  Z_Quaternion::RotateVector(box.orientation, nearest);
  nearest = Z_Vector{nearest.x + box.centre.x, nearest.y + box.centre.y, nearest.z + box.centre.z, 1.0f};
  return true;
}

// No model format holds a bone's sway strength, mass or wind factor yet.
bool NoBoneSway(const Z_SkeletonInstance&, uint32_t, VisualObject::BoneSway&) { return false; }
VisualObject::BoneSwaySource gBoneSway = &NoBoneSway;

// The turn of the rotation about the vertical: where it takes the x axis.
float HeadingOf(const Z_Quaternion& q) {
  return std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

const PlayerSideRecord* LocalSide() {
  const Player* p = PlayerManager::GetLocalPlayer();
  const PlayerSideRecord* side = p ? GetPlayerSideRecord(p->side) : nullptr;
  return side && side->present ? side : nullptr;
}

float ParameterAlong(const Z_Vector& from, const Z_Vector& to, const Z_Vector& p) {
  const float length2 = Z_Vector::DistanceSquared(from, to);
  if (!(length2 > 0.0f)) return 0.0f;
  return Clamp(std::sqrt(Z_Vector::DistanceSquared(from, p) / length2), 0.0f, 1.0f);
}

}  // namespace

VisualObject::VisualObject() = default;

VisualObject::~VisualObject() { Release(); }

bool VisualObject::InCommonIndex() const { return type_ && Flag(type_->commonIndex); }
bool VisualObject::OutsideCuller() const { return type_ && Flag(type_->outsideCuller); }
bool VisualObject::Sways() const { return type_ && Flag(type_->sways) && type_->swayMass > 0.0f; }

void VisualObject::SetScale(const Z_Vector& s) { ChangeScale(scale, s); }

void VisualObject::SetScaleModifier(const Z_Vector& s) { ChangeScale(scaleModifier, s); }

void VisualObject::ChangeScale(Z_Vector& stored, const Z_Vector& s) {
  stored = Z_Vector{s.x, s.y, s.z, 1.0f};
  UpdateCullerCell();
  SizeDecals();
  if (modelCreated_)
    model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                    false);
}

void VisualObject::UpdateCullerCell() {
  if (cullerCell == -1) return;
  (InCommonIndex() ? SObjectVisibilityCuller::Secondary() : SObjectVisibilityCuller::Primary()).UpdateObject(*this);
}

void VisualObject::RemoveFromCuller() {
  SObjectVisibilityCuller& culler = InCommonIndex() ? SObjectVisibilityCuller::Secondary() : SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) culler.Remove(*this);
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

void VisualObject::InitFrom(Object& object, uint32_t now) {
  ActivateHandle();
  typeId_ = object.GetTypeId();
  type_ = object.GetType();
  object_ = &object;
  modelResourceId_ = object.GetModelResourceId();
  colour_ = object.GetTintColour();
  shown_ = 0;
  owner_ = object.GetOwner();
  position = object.position;
  rotation = object.rotation;
  highlight = 0;
  hiddenLocally = 0;
  bend_ = velocity_ = Z_Quaternion{};
  for (auto& joint : joints_) joint[0] = joint[1] = Z_Quaternion{};
  flashCount_ = 0;
  flashIntensity_ = 1.0f;
  flashMinimum_ = 1.0f;
  flashColour_ = Z_Color(0xFFFFFFFFu);
  flashPeriod_ = flashStart_ = 0;
  fadeAlpha_ = 1.0f;
  fadingIn_ = 0;
  lastSwayTime_ = now;
  animationSet_ = 0;

  InitModel(now);
  // A tint the object's model took before this visual existed (a place of
  // power's owner colour) carries over.
  if (modelCreated_ && object.IsModelCreated())
    if (const Z_MeshColorOverride* o = object.GetModelInstance()->GetColorOverride(0)) model_.SetTintColor(o->tint, true);
  if (type_ && Flag(type_->collapsible) && modelCreated_) model_.StopAnimation(false);
  InstallBoneCallbacks();
  hiddenFromStart_ = SpotInSight(position.x, position.y) ? 0 : 1;
  PrepareTerrainLighting();
  tintLevel_ = object.GetTintLevel() > 0.0f ? 1.0f : 0.0f;
  if (modelCreated_) model_.SetTintAlpha(tintLevel_, true);
  // Bounds from the visual's own model (its first and third volumes), as the
  // object takes them from its model; the object's without a model.
  cullOffset = object.cullOffset;
  cullHalfExtents = object.cullHalfExtents;
  footprintHalfExtents = object.footprintHalfExtents;
  Z_OrientedBox box;
  if (modelCreated_ && model_.GetAttachmentPoint(0, 0, box, false, false))
    footprintHalfExtents = Z_Vector{box.halfExtents.x, box.halfExtents.y, box.halfExtents.z, 1.0f};
  if (modelCreated_ && model_.GetAttachmentPoint(2, 0, box, false, false)) {
    cullHalfExtents = Z_Vector{box.halfExtents.x, box.halfExtents.y, box.halfExtents.z, 1.0f};
    cullOffset = Z_Vector{box.centre.x, box.centre.y, box.centre.z, 1.0f};
  }
  scaleModifier = object.scaleModifier;
  SetScale(object.scale);
  SettleCloth(now);
  if (!OutsideCuller()) {
    SObjectVisibilityCuller& culler = InCommonIndex() ? SObjectVisibilityCuller::Secondary() : SObjectVisibilityCuller::Primary();
    if (culler.IsSetUp()) culler.AddObject(*this);
  }
  CreateDecals(now);
}

// The cloths hang from where the model stands before the first view, so a
// flag is not seen falling into place: the model takes its first pose (which
// hangs each cloth whole on its bones), then the cloths step the longest
// step a frame gives them, in steps of about a frame (the cloth keeps its
// shape best at that length: far shorter ones leave it pulled apart).
void VisualObject::SettleCloth(uint32_t now) {
  if (!modelCreated_ || model_.GetClothCount() == 0) return;
  Z_Matrix world;
  GetWorldMatrix(world);
  model_.Update(now, world);
  model_.SettleCloth(kClothSettleTime, kClothSettleStep);
}

// ---- ground decals ----

GroundDecal* VisualObject::DecalOf(const DecalRef& ref) {
  if (!ref.node || ref.id == object_handle::kNone) return nullptr;
  GroundDecalPool& pool = GroundDecalPool::Global();
  if (!pool.IsInitialised()) return nullptr;
  GroundDecal* d = pool.DecalAt(object_handle::SlotOf(ref.id));
  return d && d->scene.GetHandle() == ref.id ? d : nullptr;
}

void VisualObject::ReleaseDecal(DecalRef& ref) {
  if (DecalOf(ref)) GroundDecalPool::Global().Release(static_cast<Z_DecalPool::Handle>(ref.node));
  ref = DecalRef{};
}

void VisualObject::ReleaseDecals() {
  ReleaseDecal(footprint_);
  ReleaseDecal(ring_);
  ReleaseDecal(marker_);
}

GroundDecal* VisualObject::MakeDecal(DecalRef& ref, int32_t type, uint32_t now) {
  ReleaseDecal(ref);
  if (type < 0) return nullptr;
  GroundDecalPool& pool = GroundDecalPool::Global();
  const Z_DecalPool::Handle h = pool.CreateByType(now, type);
  GroundDecal* d = pool.GetGroundDecal(h);
  if (!d) return nullptr;
  ref.node = h;
  ref.id = d->scene.GetHandle();
  return d;
}

void VisualObject::CreateDecals(uint32_t now) {
  ReleaseDecals();
  if (!type_) return;
  if (GroundDecal* d = MakeDecal(footprint_, type_->footprintDecal, now)) {
    const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(type_->footprintDecal);
    if (r && r->present && r->decalSize > 0.0f) d->SetFixedScale(r->decalSize, r->decalSize);
  }
  const PlayerSideRecord* side = LocalSide();
  if (side && type_->selectionRadius > 0.0f)
    if (GroundDecal* d = MakeDecal(ring_, side->selectionRingDecal, now)) {
      d->SetFixedScale(2.0f * type_->selectionRadius, 2.0f * type_->selectionRadius);
      d->enabled = 0;
    }
  CreateMarker(now);
  SizeDecals();
  PlaceDecals();
}

bool VisualObject::CarriesTechniqueEffects() const {
  const ObjectServices& services = ObjectServices::Installed();
  return object_ && services.carriesTechniqueEffects && services.carriesTechniqueEffects(object_->GetHandle());
}

// The side's first marker for an object carrying technique effects, its
// second for type 332, else its third.
void VisualObject::CreateMarker(uint32_t now) {
  ReleaseDecal(marker_);
  markerForEffects_ = 0;
  const PlayerSideRecord* side = LocalSide();
  if (!type_ || !side || side->markerDecalsPresent == 0 || !object_ || !object_->IsSelectableBy(LocalPlayer())) return;
  markerForEffects_ = CarriesTechniqueEffects() ? 1 : 0;
  const int32_t marker = markerForEffects_ ? side->markerDecal1.Int()
                         : typeId_ == 332  ? side->markerDecal2.Int()
                                           : side->markerDecal3.Int();
  if (GroundDecal* d = MakeDecal(marker_, marker, now)) {
    d->SetFixedScale(2.0f * type_->sizeValue, 2.0f * type_->sizeValue);
    d->enabled = 0;
  }
}

// The footprint and the marker grow with the visual.
void VisualObject::SizeDecals() {
  const Z_Vector size{scale.x * scaleModifier.x, scale.y * scaleModifier.y, 1.0f, 1.0f};
  for (DecalRef* ref : {&footprint_, &marker_})
    if (GroundDecal* d = DecalOf(*ref)) d->SetBaseSize(size);
}

void VisualObject::PlaceDecals() {
  if (!footprint_.node && !ring_.node && !marker_.node) return;
  const float heading = HeadingOf(rotation);
  for (DecalRef* ref : {&footprint_, &ring_, &marker_})
    if (GroundDecal* d = DecalOf(*ref)) {
      d->SetRotation(heading);
      if (d->position.x != position.x || d->position.y != position.y || d->position.z != position.z)
        d->SetPosition(position);
    }
}

void VisualObject::StepDecals(uint32_t now) {
  // Decals the pool took back (a timed type ran out) are forgotten.
  for (DecalRef* ref : {&footprint_, &ring_, &marker_})
    if (ref->node && !DecalOf(*ref)) *ref = DecalRef{};
  if (GroundDecal* ring = DecalOf(ring_)) {
    const int32_t filter = VisualObjectManager::Instance().NameFilter();
    const bool dead = object_ && object_->IsDead();
    ring->enabled = filter != -1 && filter != typeId_ && !dead ? 0 : 1;
  }
  // Technique effects come and go with the places of power at the object:
  // the marker follows.
  if (marker_.node && (CarriesTechniqueEffects() ? 1 : 0) != markerForEffects_) {
    CreateMarker(now);
    SizeDecals();
    PlaceDecals();
  }
  if (GroundDecal* marker = DecalOf(marker_)) {
    // Shown while the object is known to the local player and selected or
    // highlighted; as bright as its highlight.
    const bool gated = type_ && Flag(type_->knowledgeGated);
    const bool known = object_ && (!gated || object_->IsKnownToPlayer(LocalPlayer()));
    const float level = !object_ ? 0.0f : object_->IsSelected() ? 1.0f : object_->GetHighlight();
    marker->enabled = known && !object_->IsDead() && level >= 1e-8f ? 1 : 0;
    if (marker->enabled) {
      const GroundDecalTypeRecord* r = GetGroundDecalTypeRecord(marker->type);
      marker->SetAlpha((r && r->present ? r->alpha : 1.0f) * level, 0.0f);
    }
  }
}

bool VisualObject::InitModel(uint32_t now, bool fatal) {
  modelCreated_ = 0;
  if (modelResourceId_ == -1) return true;
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  if (!context) return true;
  const uint8_t flags[4] = {0, 0, 0, 0};
  // The view's copy draws its variants from the render context's local
  // generator; the object's synchronised draws stay the object's.
  model_.SetUseGameRandom(false);
  if (!model_.Init(modelResourceId_, context, 0, nullptr, flags)) {
    if (!fatal) return false;
    char text[96];
    std::snprintf(text, sizeof text, "Model Initialization Failed, Resource ID: %d", modelResourceId_);
    FatalError(Z_String(text));
  }
  alternateMaterials_ = type_ && Flag(type_->alternateMaterial) &&
                               (GameSettings::Instance().graphicsOptions & GameSettings::kGraphicsAlternateMaterials)
                           ? 1
                           : 0;
  // The alternate set's meshes take their ambient from a fixed white, so
  // their shade is their own colours' under the fog alone.
  if (alternateMaterials_) model_.SetAmbientColor(0, Z_ColorFloat{1.0f, 1.0f, 1.0f, 1.0f}, true);
  model_.SetEventOwner(GetHandle());
  model_.SetAllClothAttachmentsEnabled(false, true);
  model_.SetEffectAttachmentsEnabledByFlags(false, 0x10000000u, 0x20000000u, true);
  model_.SetSpecularColor(0, Z_ColorFloat{kDefaultSpecular, kDefaultSpecular, kDefaultSpecular, 1.0f}, true);
  model_.PlayAnimationSet(0, now, false, false, false);
  // The sun's casters cost nothing until shadows are drawn, which the
  // "Stencil Shadows" option decides frame by frame.
  if (Z_ShadowLight* sun = TimeOfDay::GetShadowLight()) model_.AddShadowLight(sun);
  modelCreated_ = 1;
  return true;
}

void VisualObject::Release() {
  if (cullerCell != -1) RemoveFromCuller();
  ReleaseDecals();
  handle |= object_handle::kInactiveBit;
  object_ = nullptr;
  if (modelCreated_) {
    model_.SetBoneCallback(nullptr, nullptr);
    model_.Release();
  }
  modelCreated_ = 0;
  alternateMaterials_ = 0;
  litCell_ = -1;
  terrainLink_ = TerrainFollowLink{};
  terrainLinked_ = fittedToTerrain_ = 0;
  swayTested_ = swayActive_ = 0;
  for (auto& joint : joints_) joint[0] = joint[1] = Z_Quaternion{};
  drawnShade_ = Z_Color(0xFFFFFFFFu);
  typeId_ = -1;
  type_ = nullptr;
  owner_ = -1;
  fadeAlpha_ = 1.0f;
  fadingIn_ = 0;
  flashCount_ = 0;
  bend_ = velocity_ = Z_Quaternion{};
}

void VisualObject::ShowNow() {
  shown_ = 1;
  fadingIn_ = 0;
  fadeAlpha_ = 1.0f;
}

void VisualObject::StartFlash(Z_Color colour, uint32_t periodMs, uint32_t count, float depth, uint32_t now) {
  flashColour_ = colour;
  flashCount_ = count;
  flashPeriod_ = periodMs;
  flashMinimum_ = Clamp(1.0f - depth, 0.1f, 1.0f);
  flashStart_ = now;
}

// Whole periods are counted by division; a period below 2 ms cannot be
// halved into a rise and a fall, so it ends the flash.
void VisualObject::StepFlash(uint32_t now) {
  if (flashCount_ == 0) return;
  if (flashPeriod_ < 2) {
    flashCount_ = 0;
    flashIntensity_ = 1.0f;
    return;
  }
  uint32_t e = now - flashStart_;
  if (e > flashPeriod_) {
    const uint32_t periods = e / flashPeriod_ - (e % flashPeriod_ == 0 ? 1 : 0);
    if (periods >= flashCount_) {
      flashCount_ = 0;
      flashIntensity_ = 1.0f;
      return;
    }
    flashCount_ -= periods;
    flashStart_ += periods * flashPeriod_;
    e -= periods * flashPeriod_;
  }
  float t = static_cast<float>(e) / static_cast<float>(flashPeriod_ / 2);
  if (t > 1.0f) t = 2.0f - t;
  flashIntensity_ = Clamp(flashMinimum_ + (1.0f - t) * (1.0f - flashMinimum_), flashMinimum_, 1.0f);
}

void VisualObject::StepSway(uint32_t now) {
  if (!Sways()) return;
  const float mass = type_->swayMass;
  // 1. The push of the units the grid holds around the visual.
  const float hx = cullHalfExtents.x * scale.x * scaleModifier.x, hy = cullHalfExtents.y * scale.y * scaleModifier.y;
  const float rho = std::sqrt(hx * hx + hy * hy) + 3.0f;
  Z_Vector push{0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t pushes = 0;
  int32_t ci = 0, cj = 0;
  if (PushGrid::CellOf(position.x, position.y, ci, cj)) {
    int32_t i0, i1, j0, j1;
    PushGrid::CellSpan(ci, rho, i0, i1);
    PushGrid::CellSpan(cj, rho, j0, j1);
    for (int32_t i = i0; i <= i1; ++i)
      for (int32_t j = j0; j <= j1; ++j) {
        const PushGrid::Entry* entries = PushGrid::EntriesAt(i, j);
        const int32_t n = PushGrid::CountAt(i, j);
        for (int32_t k = 0; k < n; ++k) {
          const PushGrid::Entry& e = entries[k];
          if (e.kind != PushGrid::kUnit) continue;
          const float s = Clamp(0.2f * e.strength, 0.0f, 1.0f);
          const float dx = position.x - e.x, dy = position.y - e.y;
          const float d2 = dx * dx + dy * dy;
          const float w = (rho + e.radius) * s - d2;
          if (!(w > 0.0f)) continue;
          const float len = std::sqrt(d2);
          if (len <= 0.0f) continue;
          const float scaleTo = (w < 1.0f ? w : 1.0f) / len;
          push.x += dx * scaleTo;
          push.y += dy * scaleTo;
          ++pushes;
        }
      }
  }
  // 2. The time step, at most 0.1 s.
  if (now - lastSwayTime_ > 100u && static_cast<int32_t>(now - lastSwayTime_) > 0) lastSwayTime_ = now - 100u;
  float dt = static_cast<float>(static_cast<int32_t>(now - lastSwayTime_)) * 0.001f;
  if (dt > 0.1f) dt = 0.1f;
  if (dt <= 0.0f) return;
  // 3. The push turns the velocity.
  if (pushes) {
    const float length = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
    const float v = length < 1.0f ? length : 1.0f;
    if (length > 0.0f) {
      Z_Vector p{push.x / length, push.y / length, push.z / length, 0.0f};
      ToLocal(rotation, p);
      Z_Quaternion r;
      TiltTowards(p, AngleFromUp(p) * v * dt * -0.11f / mass, r);
      Z_Quaternion::PreMultiply(r, velocity_);
    }
  }
  // 4. The wind.
  Z_Quaternion wind;
  const Z_Vector windVector = Weather::Instance().GetWindVectorAt(position);
  const float windLength = std::sqrt(windVector.x * windVector.x + windVector.y * windVector.y + windVector.z * windVector.z);
  if (windLength > 0.0f) {
    const float strength = windLength * type_->windFactor * 1000.0f;
    Z_Vector w{windVector.x / windLength, windVector.y / windLength, windVector.z / windLength, 0.0f};
    ToLocal(rotation, w);
    TiltTowards(w, AngleFromUp(w) * strength * dt * -0.0011f / mass, wind);
  }
  // 5. The spring back to rest.
  Z_Vector axis;
  float theta = 0.0f;
  Z_Quaternion::ToAxisAngle(bend_, axis, theta);
  Z_Quaternion spring;
  Z_Quaternion::FromAxisAngle(axis, spring, (2.0f - FastSin(theta)) * theta * type_->swayStiffness * dt * -4.0f / mass);
  // 6. The damping.
  float phi = 0.0f;
  Z_Quaternion::ToAxisAngle(velocity_, axis, phi);
  Z_Quaternion damping;
  Z_Quaternion::FromAxisAngle(axis, damping, -(10.0f * type_->swayDamping * phi * dt / mass));
  // 7. The products, left factor applied to the right one.
  Z_Quaternion::PreMultiply(spring, velocity_);
  Z_Quaternion::PreMultiply(damping, velocity_);
  Z_Quaternion::PreMultiply(wind, velocity_);
  velocity_.Normalize();
  Z_Quaternion::PreMultiply(velocity_, bend_);
  bend_.Normalize();
}

void VisualObject::GetWorldMatrix(Z_Matrix& out) const {
  out = Z_Matrix(position, rotation);
  if (bend_ != Z_Quaternion{}) out.RotateByQuaternion(bend_);
}

void VisualObject::PlayAnimation(int32_t set, uint32_t now) {
  animationSet_ = set;
  if (modelCreated_) model_.PlayAnimationSet(set, now, false, false, false);
}

void VisualObject::StepModel(uint32_t now) {
  if (!modelCreated_) return;
  // A pose fitted onto the terrain is kept: the model is not posed again
  // until the fit is undone.
  if (fittedToTerrain_) return;
  boneFramePrevious_ = boneFrameNow_;
  boneFrameNow_ = now;
  Z_Matrix world;
  GetWorldMatrix(world);
  model_.Update(now, world);
  if (terrainLinked_) {
    fittedToTerrain_ = 1;
    terrainLinked_ = 0;
    terrainLink_ = TerrainFollowLink{};
    model_.SetBoneCallback(Sways() ? &SwayBone : nullptr, Sways() ? this : nullptr);
  }
}

// The visual plays what its object plays: a set or variant that differs is
// started at the object's place in it.
void VisualObject::CopyAnimation(uint32_t now) {
  if (!modelCreated_ || !object_ || !object_->IsModelCreated()) return;
  const Z_ModelInstance* from = object_->GetModelInstance();
  const int32_t set = from->GetAnimationSet(), variant = from->GetAnimationVariant();
  if (set < 0 || (set == model_.GetAnimationSet() && variant == model_.GetAnimationVariant())) return;
  model_.PlayAnimation(set, variant, now, false, false, false, false);
  model_.SetAnimationPosition(from->GetAnimationPosition(), false, false);
  animationSet_ = set;
}

void VisualObject::SetBoneSwaySource(BoneSwaySource source) { gBoneSway = source ? source : &NoBoneSway; }

void VisualObject::InstallBoneCallbacks() {
  terrainLink_ = TerrainFollowLink{};
  terrainLinked_ = fittedToTerrain_ = 0;
  if (!modelCreated_ || !model_.GetSkeleton() || !type_) return;
  if (Flag(type_->terrainFollowing)) {
    terrainLink_.terrain = World::Battle().GetTerrain();
    terrainLink_.visual = this;
    terrainLinked_ = 1;
    model_.SetBoneCallback(&FollowTerrainBone, &terrainLink_);
  } else if (Sways()) {
    for (auto& joint : joints_) joint[0] = joint[1] = Z_Quaternion{};
    model_.SetBoneCallback(&SwayBone, this);
  }
}

void VisualObject::UndoTerrainFit() {
  if (!fittedToTerrain_) return;
  InstallBoneCallbacks();
}

// A bone flagged for the terrain is lifted or lowered so that its world
// height is the terrain's under it; the bones posed after it follow.
void VisualObject::FollowTerrainBone(Z_SkeletonInstance* skeleton, uint32_t bone, void* user) {
  const auto* link = static_cast<const TerrainFollowLink*>(user);
  if (!skeleton || !link || !link->terrain || !link->visual) return;
  const Z_Skeleton* data = skeleton->GetSkeleton();
  if (!data || bone >= data->GetBoneCount() || bone >= skeleton->GetBoneCount()) return;
  if (!(data->GetBone(bone).flags & kTerrainFollowBone)) return;
  const VisualObject& v = *link->visual;
  const float sx = v.scale.x * v.scaleModifier.x, sy = v.scale.y * v.scaleModifier.y, sz = v.scale.z * v.scaleModifier.z;
  if (!(sz > 0.0f)) return;
  Z_Matrix& pose = skeleton->GetBoneMatrix(bone);
  Z_Matrix world;
  v.GetWorldMatrix(world);
  Z_Vector at{pose.m[3][0] * sx, pose.m[3][1] * sy, pose.m[3][2] * sz, 1.0f};
  Z_Matrix::TransformPoint(world, at);
  const float ground = link->terrain->GetHeight(at.x, at.y);
  if (!std::isfinite(ground)) return;
  pose.m[3][2] += (ground - at.z) / sz;
}

// Each bone the model data gives a sway springs back from its own bend,
// driven by the wind at the bone and settled over time; only for visuals the
// culler found and whose box is in view (tested once a frame).
void VisualObject::SwayBone(Z_SkeletonInstance* skeleton, uint32_t bone, void* user) {
  auto* v = static_cast<VisualObject*>(user);
  if (!skeleton || !v || bone >= uint32_t(kSwayJoints) || bone >= skeleton->GetBoneCount()) return;
  BoneSway b;
  if (!gBoneSway(*skeleton, bone, b) || !(b.strength > 0.0001f) || !(b.mass > 0.0f)) return;
  if (!v->swayTested_) {
    v->swayTested_ = 1;
    v->swayActive_ = VisualObjectManager::Instance().WasVisible(*v) && v->IsInView() ? 1 : 0;
  }
  if (!v->swayActive_) return;
  float dt = static_cast<float>(static_cast<int32_t>(v->boneFrameNow_ - v->boneFramePrevious_)) * 0.01f;
  // A step of at most 40 hundredths: a long pause does not fling the bones.
  if (!(dt > 0.0f)) return;
  if (dt > 0.4f) dt = 0.4f;
  Z_Quaternion& bend = v->joints_[bone][0];
  Z_Quaternion& velocity = v->joints_[bone][1];
  Z_Matrix& pose = skeleton->GetBoneMatrix(bone);
  // The spring back to rest.
  Z_Vector axis;
  float theta = 0.0f;
  Z_Quaternion::ToAxisAngle(bend, axis, theta);
  Z_Quaternion spring;
  Z_Quaternion::FromAxisAngle(axis, spring, -1.5f * b.strength * theta * (2.0f - FastSin(theta)) / b.mass * dt);
  // The wind at the bone, in the visual's frame.
  Z_Quaternion wind;
  Z_Matrix world;
  v->GetWorldMatrix(world);
  Z_Vector at{pose.m[3][0], pose.m[3][1], pose.m[3][2], 1.0f};
  Z_Matrix::TransformPoint(world, at);
  const Z_Vector w = Weather::Instance().GetWindVectorAt(at);
  const float length = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  if (length > 0.0f) {
    Z_Vector d{w.x / length, w.y / length, w.z / length, 0.0f};
    ToLocal(v->rotation, d);
    TiltTowards(d, AngleFromUp(d) * length * 10000.0f * b.windFactor * dt * -0.0011f / b.mass, wind);
  }
  // Settling: the velocity loses 0.03 of itself twenty times a step.
  float phi = 0.0f;
  Z_Quaternion::ToAxisAngle(velocity, axis, phi);
  Z_Quaternion settle;
  Z_Quaternion::FromAxisAngle(axis, settle, -0.03f * 20.0f * phi * dt);
  Z_Quaternion::PreMultiply(spring, velocity);
  Z_Quaternion::PreMultiply(settle, velocity);
  Z_Quaternion::PreMultiply(wind, velocity);
  velocity.Normalize();
  Z_Quaternion::PreMultiply(velocity, bend);
  bend.Normalize();
  // The bone's rotation turned by its bend; its place is kept.
  Z_Matrix turned;
  Z_Matrix::Multiply(turned, Z_Matrix(bend), pose);
  for (int c = 0; c < 3; ++c) turned.m[3][c] = pose.m[3][c];
  pose = turned;
}

bool VisualObject::UpdateFrame(uint32_t now) {
  swayTested_ = 0;
  StepFlash(now);
  StepDecals(now);
  // Fade-in.
  if (fadingIn_) {
    const uint32_t e = now - fadeStart_;
    if (e >= kFadeInMs) {
      fadeAlpha_ = 1.0f;
      fadingIn_ = 0;
    } else {
      fadeAlpha_ = static_cast<float>(e) / static_cast<float>(kFadeInMs);
    }
  }
  // Fading out with a destroyed object the player watches.
  if (object_ && object_->IsDead() && object_->GetDestroyTime() != 0 &&
      SpotInSight(object_->position.x, object_->position.y)) {
    const float out = 1.0f - 0.0005f * static_cast<float>(now - object_->GetDestroyTime());
    if (out < fadeAlpha_) fadeAlpha_ = out < 0.0f ? 0.0f : out;
    fadingIn_ = 1;
    fadeStart_ = now - static_cast<uint32_t>(fadeAlpha_ * kFadeInMs);
  }
  if (Sways() && GameSettings::Instance().lod[GameSettings::kLodSwayingTrees]) StepSway(now);

  if (!SpotInSight(position.x, position.y)) {
    if (!shown_ && !object_) return false;
    if (typeId_ == 557 && (!object_ || object_->IsDead())) return false;
    if (!object_) {
      StepModel(now);
      lastSwayTime_ = now;
      return true;
    }
    if (!SpotInSight(object_->position.x, object_->position.y)) {
      StepModel(now);
      lastSwayTime_ = now;
      return true;
    }
    fadingIn_ = 1;
    fadeStart_ = now;
    fadeAlpha_ = 0.0f;
  }
  if (!object_) return false;
  if (!shown_) {
    shown_ = 1;
    if (hiddenFromStart_) {
      fadingIn_ = 1;
      fadeStart_ = now;
      fadeAlpha_ = 0.0f;
    }
  }
  position = object_->position;
  rotation = object_->rotation;
  PlaceDecals();
  CopyAnimation(now);
  StepModel(now);
  lastSwayTime_ = now;
  return true;
}

void VisualObject::PrefetchForFrame() const {
  __builtin_prefetch(this);
  __builtin_prefetch(&type_);
  __builtin_prefetch(&shown_);
  __builtin_prefetch(&fadeAlpha_);
  __builtin_prefetch(&flashCount_);
  __builtin_prefetch(&drawnShade_);
  __builtin_prefetch(&model_);
}

void VisualObject::PrefetchLinked() const {
  if (object_) object_->PrefetchForView();
  if (modelCreated_) model_.PrefetchForRender();
}

bool VisualObject::NeedsAlpha() const {
  if (type_ && Flag(type_->alphaDraw)) return true;
  if (fadingIn_ || seenThrough) return true;
  return object_ && (object_->IsFading() || object_->owningBuilding);
}

void VisualObject::Draw(bool alphaPass, uint32_t material) {
  if (!shown_ || !modelCreated_ || hiddenLocally) return;
  float alpha = 1.0f;
  if (alphaPass) {
    if (fadingIn_) alpha = fadeAlpha_;
    if (object_ && object_->IsFading() && object_->GetSeeThroughAlpha() < alpha) alpha = object_->GetSeeThroughAlpha();
    if (object_ && object_->owningBuilding && alpha > 0.5f) alpha = 0.5f;
    if (seenThrough && type_) {
      const float m = type_->seeThroughMinAlpha < 0.99f ? type_->seeThroughMinAlpha : 0.99f;
      if (m < alpha) alpha = m;
    }
    if (flashCount_) alpha = flashIntensity_;
  }
  if (alpha != model_.GetFade()) model_.SetFade(alpha);
  const float shade = FogOfWar::Instance().IsSetUp() ? FogOfWar::Instance().GetObjectBrightnessAt(position.x, position.y) : 1.0f;
  float r = shade, g = shade, b = shade;
  if (!alphaPass && flashCount_) {
    r = flashColour_.Red() / 255.0f * flashIntensity_;
    g = flashColour_.Green() / 255.0f * flashIntensity_;
    b = flashColour_.Blue() / 255.0f * flashIntensity_;
  }
  // The colour override rewrites every vertex: only when it changes.
  const Z_Color shadeColour(r, g, b, 1.0f);
  if (shadeColour.argb != drawnShade_.argb) {
    drawnShade_ = shadeColour;
    if (alternateMaterials_)
      ApplyAlternateShading(r, g, b);
    else
      model_.SetDiffuseColor(1, Z_ColorFloat{r, g, b, 1.0f}, true);
  }
  ApplyTerrainLight();
  model_.Render(material);
}

void VisualObject::PrepareTerrainLighting() {
  litCell_ = -1;
  if (!modelCreated_ || !type_ || !Flag(type_->terrainLit)) return;
  for (uint32_t i = 0; i < model_.GetMeshCount(); ++i)
    if (Z_SkinnedMesh* mesh = model_.GetMesh(i)) mesh->EnableTexCoordOverride(kTerrainLightSet);
}

// The light coordinates come from the terrain's second coordinate set (the
// wide one), or its only one; the mesh takes them in its second set.
void VisualObject::ApplyTerrainLight() {
  if (!modelCreated_ || !type_ || !Flag(type_->terrainLit)) return;
  const Z_Terrain* t = World::Battle().GetTerrain();
  if (!t || t->SetCount() == 0 || t->CellsX() == 0 || t->CellsY() == 0 || !(t->InvCellSize() > 0.0f)) return;
  const uint32_t set = t->SetCount() > 1 ? 1u : 0u;
  const Z_TerrainTextureCoordinateSet* coordinates = t->CoordinateSet(set);
  if (!coordinates || coordinates->Columns() == 0 || coordinates->Rows() == 0) return;
  // The cell under the visual, kept on the map (a visual may stand past an
  // edge, or at a position that is not a number).
  const float fx = position.x * t->InvCellSize(), fy = position.y * t->InvCellSize();
  const float limitX = float(t->CellsX() - 1), limitY = float(t->CellsY() - 1);
  const int32_t col = int32_t(fx > 0.0f ? (fx < limitX ? fx : limitX) : 0.0f);
  const int32_t row = int32_t(fy > 0.0f ? (fy < limitY ? fy : limitY) : 0.0f);
  const int32_t cell = col + row * int32_t(t->CellsX());
  if (cell == litCell_) return;
  litCell_ = cell;
  const float u = t->GetTextureCoordinateU(uint32_t(col) % coordinates->Columns(), uint32_t(row) % coordinates->Rows(), set);
  const float v = t->GetTextureCoordinateV(uint32_t(col) % coordinates->Columns(), uint32_t(row) % coordinates->Rows(), set);
  for (uint32_t i = 0; i < model_.GetMeshCount(); ++i) {
    Z_SkinnedMesh* mesh = model_.GetMesh(i);
    float* out = mesh ? mesh->GetTexCoordOverride(kTerrainLightSet) : nullptr;
    if (!out) continue;
    const uint32_t dims = mesh->SetDimension(kTerrainLightSet);
    for (uint32_t k = 0; k < mesh->GetMesh()->GetVertexCount(); ++k) {
      out[k * dims] = u;
      if (dims > 1) out[k * dims + 1] = v;
    }
    mesh->SetTexCoordOverrideOn(kTerrainLightSet, true);
  }
}

void VisualObject::ApplyAlternateShading(float r, float g, float b) {
  model_.SetDiffuseColor(0, Z_ColorFloat{r, g, b, 1.0f}, true);
  model_.SetSpecularColor(0, Z_ColorFloat{kDefaultSpecular * r, kDefaultSpecular * g, kDefaultSpecular * b, 1.0f}, true);
}

// ---- picking ----

uint32_t VisualObject::AttachmentCount(uint32_t set) const {
  if (!modelCreated_) return 0;
  const std::vector<Z_AttachmentPoint>* points = model_.GetAttachmentPointSet(set);
  return points ? uint32_t(points->size()) : 0;
}

bool VisualObject::AttachmentInWorld(uint32_t set, uint32_t index, Z_OrientedBox& out) const {
  if (index >= AttachmentCount(set) || !model_.GetAttachmentPoint(set, index, out, true, false)) return false;
  Z_Matrix world;
  GetWorldMatrix(world);
  out.Transform(world);
  return true;
}

bool VisualObject::IsHitByRay(const Z_Vector& origin, const Z_Vector& direction, bool inner) const {
  auto counts = [&](uint32_t set, uint32_t i) {
    Z_OrientedBox box;
    if (!AttachmentInWorld(set, i, box)) return false;
    const float r = box.halfExtents.x;
    if (World::BattleGroundHeight(box.centre.x, box.centre.y) > box.centre.z + r) return false;
    return RayHitsSphere(origin, direction, box.centre, r);
  };
  const uint32_t outer = AttachmentCount(1);
  for (uint32_t i = 0; i < outer; ++i) {
    if (!counts(1, i)) continue;
    if (!inner) return true;
    const uint32_t n = AttachmentCount(4);
    for (uint32_t k = 0; k < n; ++k)
      if (counts(4, k)) return true;
    return false;
  }
  return false;
}

bool VisualObject::IntersectRayVolumes(const Z_Vector& origin, const Z_Vector& direction, float length, bool frontFaces,
                                       Z_Vector* hit) const {
  if (!(length > 0.0f)) return false;
  const Z_Vector end{origin.x + direction.x * length, origin.y + direction.y * length, origin.z + direction.z * length,
                     1.0f};
  bool found = false;
  float best = 0.0f;
  const uint32_t n = AttachmentCount(4);
  for (uint32_t i = 0; i < n; ++i) {
    Z_OrientedBox box;
    if (!AttachmentInWorld(4, i, box)) continue;
    Z_Vector at;
    if (box.ContainsPoint(origin, false)) {
      if (frontFaces) continue;
      at = origin;
    } else if (!box.IntersectSegment(origin, end, at, false)) {
      continue;
    }
    const float d2 = Z_Vector::DistanceSquared(origin, at);
    if (found && d2 >= best) continue;
    found = true;
    best = d2;
    if (hit) *hit = at;
  }
  return found;
}

bool VisualObject::OverlapsInnerVolume(const Z_OrientedBox& volume, bool frontFaces) const {
  const uint32_t n = AttachmentCount(4);
  for (uint32_t i = 0; i < n; ++i) {
    Z_OrientedBox box;
    if (!AttachmentInWorld(4, i, box) || !Z_OrientedBox::Intersects(box, volume)) continue;
    if (frontFaces && box.ContainsPoint(volume.centre, false)) continue;
    return true;
  }
  return false;
}

bool VisualObject::PickPoint(VisualPickRequest& q) {
  if (!modelCreated_) return false;
  const float r = q.radius > 0.0f ? q.radius : 0.0f;
  // The probe's box against the culling box, turned freely about z.
  Z_AxisBox bounds;
  GetCullBounds(bounds);
  const float reach = std::sqrt(bounds.halfExtents.x * bounds.halfExtents.x + bounds.halfExtents.y * bounds.halfExtents.y);
  auto apart = [&](float a, float b, float centre, float half) {
    const float lo = (a < b ? a : b) - r, hi = (a < b ? b : a) + r;
    return !(hi >= centre - half && lo <= centre + half);
  };
  if (apart(q.from.x, q.to.x, bounds.centre.x, reach) || apart(q.from.y, q.to.y, bounds.centre.y, reach) ||
      apart(q.from.z, q.to.z, bounds.centre.z, bounds.halfExtents.z))
    return false;
  // The inner volumes: the segment's entry, or the sphere's nearest point.
  const Z_Vector d{q.to.x - q.from.x, q.to.y - q.from.y, q.to.z - q.from.z, 0.0f};
  Z_Vector at;
  if (IntersectRayVolumes(q.from, d, 1.0f, false, &at)) {
    q.point = at;
    q.parameter = ParameterAlong(q.from, q.to, at);
    q.surfaceKind = -1;
    return true;
  }
  if (r > 0.0f) {
    const uint32_t n = AttachmentCount(4);
    for (uint32_t i = 0; i < n; ++i) {
      Z_OrientedBox box;
      if (!AttachmentInWorld(4, i, box) || !SphereTouchesBox(box, q.to, r, at)) continue;
      q.point = at;
      q.parameter = 1.0f;
      q.surfaceKind = -1;
      return true;
    }
  }
  // The linked object's exact triangles.
  if (!object_) return false;
  Z_Vector normal;
  int32_t kind = -1;
  if (!object_->IntersectSegment(Z_LineSegment(q.from, q.to), at, normal, kind)) return false;
  q.point = at;
  q.parameter = ParameterAlong(q.from, q.to, at);
  q.surfaceKind = kind;
  return true;
}
