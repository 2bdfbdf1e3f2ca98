/*
 * Shows a ghost of a building type on the map. Init clears any earlier use, creates the model,
 * puts it on the terrain and enters it in the visibility culler, with a ground decal if the type
 * has one. Step takes the state from ordered through waiting and fading to finished, FrameUpdate
 * advances flash and animation, and Draw turns both into tint and alpha. Map size, terrain height,
 * decals and brightness come from optional callbacks, each tested before it is called.
 */
#include "buildings/GhostBuilding.h"

#include <cmath>
#include <cstdio>

#include "buildings/Building.h"
#include "buildings/BuildingFlash.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fatal.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

BuildingServices& Services() { return BuildingServices::Installed(); }
BuildingViewServices& View() { return BuildingViewServices::Installed(); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// An unknown player gives opaque white, which keeps the tint defined.
Z_Color PlayerColour(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  return Z_Color(p ? p->colour : 0xFFFFFFFFu);
}

}  // namespace

GhostBuilding::~GhostBuilding() {
  if (modelCreated_) model_.Release();
}

void GhostBuilding::SetScale(const Z_Vector& s) {
  scale = s;
  UpdateCullerCell();
}

void GhostBuilding::SetScaleModifier(const Z_Vector& s) {
  scaleModifier = s;
  UpdateCullerCell();
  if (modelCreated_)
    model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                    false);
}

// A cell of -1 means that the ghost is not in the culler, so the setters can run before Init has
// added it.
void GhostBuilding::UpdateCullerCell() {
  if (cullerCell != -1) SObjectVisibilityCuller::Primary().UpdateObject(*this);
}

void GhostBuilding::RemoveFromCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  // The culler may already be shut down; the cell and the link are reset either way, so that the
  // ghost keeps no stale place in a list.
  if (culler.IsSetUp() && cullerCell != -1) culler.Remove(*this);
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

// Turns the model's +x axis by the rotation and measures its angle in the opposite sense to atan2.
// Unrotated gives 2 pi, and facing +y gives 2 pi - pi/2, about 4.71. Results lie between pi and 3
// pi, not between 0 and 2 pi.
float GhostBuilding::Heading() const {
  Z_Vector forward{1.0f, 0.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(rotation, forward);
  constexpr float kTwoPi = 6.28318530718f;
  return kTwoPi - std::atan2(forward.y, forward.x);
}

// The decal does not follow by itself: each move or turn has to pass it the new position and
// heading.
void GhostBuilding::SetPosition(const Z_Vector& p) {
  position = Z_Vector{p.x, p.y, p.z, 1.0f};
  UpdateCullerCell();
  if (decal_ != object_handle::kNone && View().placeDecal) View().placeDecal(decal_, position, Heading());
}

void GhostBuilding::SetRotation(const Z_Quaternion& q) {
  rotation = q;
  UpdateCullerCell();
  if (decal_ != object_handle::kNone && View().placeDecal) View().placeDecal(decal_, position, Heading());
}

// Returns false for a type that is out of range or has no present record. Clear has run by then,
// so a failed call leaves an empty ghost, not the previous one.
bool GhostBuilding::Init(int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& q, bool site,
                         uint32_t now) {
  Clear();
  const BuildingTypeRecord* record = type >= 0 && type < Building::kTypeCount ? GetBuildingTypeRecord(type) : nullptr;
  if (!record || !record->present) return false;
  ResetPlacement();
  // Comes before InitModel, which hands the handle to the model as the owner of its events.
  ActivateHandle();
  state_ = kOrdered;
  site_ = site ? 1 : 0;
  type_ = type;
  player_ = player;
  typeRecord_ = record;
  position = Z_Vector{at.x, at.y, at.z, 1.0f};
  rotation = q;
  InitModel(now);
  // On the map, on the ground.
  float width = 0.0f, height = 0.0f;
  if (Services().mapSize) Services().mapSize(width, height);
  Z_Vector p = position;
  // Without a map size both values stay 0 and the position is not clamped; clamping to 0 would
  // push every ghost into the corner.
  if (width > 0.0f && height > 0.0f) {
    p.x = Clamp(p.x, 0.0f, width);
    p.y = Clamp(p.y, 0.0f, height);
  }
  if (Services().terrainHeight) p.z = Services().terrainHeight(p.x, p.y);
  SetPosition(p);
  SetRotation(q);
  // Added only now, when the cull box from InitModel and the final position are both known.
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) culler.AddObject(*this);
  if (record->groundDecalType != -1 && View().createDecal) {
    const GroundDecalTypeRecord* d = GetGroundDecalTypeRecord(record->groundDecalType);
    decal_ = View().createDecal(record->groundDecalType, position, Heading(), d && d->present && d->pansWithGround);
  }
  return true;
}

void GhostBuilding::InitModel(uint32_t now) {
  Z_RenderContext* context = Services().renderContext ? Services().renderContext() : nullptr;
  const float r = typeRecord_->boundingRadius > 0.0f ? typeRecord_->boundingRadius : 1.0f;
  // A cube of the bounding radius, set before the context check so that a ghost without a renderer
  // still has a cull box. The model's own box replaces it below if there is one.
  cullHalfExtents = Z_Vector{r, r, r, 1.0f};
  if (!context) return;
  const int32_t id = typeRecord_->modelResource;
  const uint8_t flags[4] = {0, 0, 0, 0};
  model_.SetUseGameRandom(false);
  if (!model_.Init(id, context, 0, nullptr, flags)) {
    char text[96];
    std::snprintf(text, sizeof text, "Model initialization failed, resource ID: %d", id);
    FatalError(Z_String(text));
    return;
  }
  // Its animation events are owned by the ghost (kind 7), which the
  // simulation's handlers refuse.
  model_.SetEventOwner(GetHandle());
  // Set only after a successful Init; the release, scale, update and render calls on the model all
  // depend on it.
  modelCreated_ = 1;
  if (const ModelResourceRecord* m = GetModelResourceRecord(id); m && m->present)
    scaleModifier = Z_Vector{m->vectorX, m->vectorY, m->vectorZ, 1.0f};
  model_.SetScale(Z_Vector{scaleModifier.x, scaleModifier.y, scaleModifier.z, 1.0f}, false);
  model_.SetTintColor(PlayerColour(player_), true);
  if (model_.HasAnimationSet(0)) model_.PlayAnimationSet(0, now, false, false, false);
  else model_.StopAnimation(false);
  Z_OrientedBox box;
  // If the model lacks this attachment point, the cube from the bounding radius stays; without the
  // next one the footprint stays at zero.
  if (model_.GetAttachmentPoint(2, 0, box, false, false)) {
    cullHalfExtents = Z_Vector{box.halfExtents.x, box.halfExtents.y, box.halfExtents.z, 1.0f};
    cullOffset = Z_Vector{box.centre.x, box.centre.y, box.centre.z, 1.0f};
    attachment_[1] = box.centre;
  }
  if (model_.GetAttachmentPoint(0, 0, box, false, false)) {
    footprintHalfExtents = Z_Vector{box.halfExtents.x, box.halfExtents.y, box.halfExtents.z, 1.0f};
    attachment_[0] = box.centre;
  }
}

// Returns the ghost to its empty state for reuse and can be called repeatedly: each resource is
// let go only if held, and its marker is then reset. The handle is marked inactive, and Init
// activates it again.
void GhostBuilding::Clear() {
  if (cullerCell != -1) RemoveFromCuller();
  if (!object_handle::IsInactive(handle)) handle |= object_handle::kInactiveBit;
  ResetPlacement();
  type_ = site_ = state_ = player_ = -1;
  typeRecord_ = nullptr;
  if (modelCreated_) model_.Release();
  modelCreated_ = 0;
  if (decal_ != object_handle::kNone && View().releaseDecal) View().releaseDecal(decal_);
  decal_ = object_handle::kNone;
  attachment_[0] = attachment_[1] = Z_Vector{};
  flashCount_ = 0;
  flashColour_ = Z_Color(0xFFFFFFFFu);
  flashPeriod_ = flashStart_ = 0;
  flashIntensity_ = flashStrength_ = 0.0f;
  fadeStart_ = waitingSince_ = 0;
  cullOffset = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  cullHalfExtents = footprintHalfExtents = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  scale = scaleModifier = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
}

void GhostBuilding::StartFlash(Z_Color colour, int32_t count, uint32_t periodMs, float strength, uint32_t now) {
  // A running flash is not restarted or replaced; the new request is dropped.
  if (flashCount_ != 0) return;
  flashColour_ = colour;
  flashCount_ = count;
  flashPeriod_ = periodMs;
  flashStrength_ = Clamp(1.0f - strength, 0.1f, 1.0f);
  flashStart_ = now;
}

void GhostBuilding::StepFlash(uint32_t now) {
  if (flashCount_ == 0) return;
  uint32_t e = 0;
  if (!AdvanceFlashPeriod(flashCount_, flashPeriod_, flashStart_, now, e)) {
    flashIntensity_ = 1.0f;
    return;
  }
  // Rises to 1 at half the period and falls back to 0. With a period of 1000 ms, 250 ms gives 0.5,
  // 500 ms gives 1, and 750 ms gives 1.5, folded back to 0.5.
  float t = float(e) / (float(flashPeriod_) * 0.5f);
  if (t > 1.0f) t = 2.0f - t;
  flashIntensity_ = Clamp(t, 0.0f, 1.0f);
}

void GhostBuilding::StartFading(uint32_t now) {
  // A second call must not restart the fade, nor bring a finished ghost back.
  if (state_ == kFading || state_ == kFinished) return;
  state_ = kFading;
  fadeStart_ = now;
}

// Fading and finished ghosts ignore the order, so a fade cannot be called off. A site ghost does
// not time out here; it fades only when StartFading is called.
void GhostBuilding::Step(uint32_t now, bool isOrdered) {
  switch (state_) {
    case kFinished: return;
    case kFading:
      if (now - fadeStart_ >= kFadeMs) {
        fadeStart_ = 0;
        state_ = kFinished;
      }
      return;
    default: break;
  }
  if (site_ != 0) return;
  if (isOrdered) {
    state_ = kOrdered;
    waitingSince_ = 0;
    return;
  }
  // The first step without an order only starts the clock. An order that returns before kWaitMs
  // has passed sets the state back, and the next wait counts from the start.
  if (state_ != kWaiting) {
    state_ = kWaiting;
    waitingSince_ = now;
  } else if (now - waitingSince_ > kWaitMs) {
    StartFading(now);
  }
}

void GhostBuilding::FrameUpdate(uint32_t now, bool markedVisible) {
  StepFlash(now);
  // The decal can vanish on its own; forgetting its handle keeps later calls from using a dead
  // one.
  if (decal_ != object_handle::kNone && View().decalExists && !View().decalExists(decal_)) decal_ = object_handle::kNone;
  if (markedVisible && modelCreated_) model_.Update(now, Z_Matrix(position, rotation));
}

// A flash overrides the fade and gives the full kAlpha. Otherwise the factor falls by 0.0005 per
// ms: 500 ms into the fade leaves 0.75 of kAlpha, and 2000 ms leaves nothing.
float GhostBuilding::NormalAlpha(uint32_t now) const {
  if (flashCount_ != 0) return kAlpha;
  if (state_ == kFinished) return 0.0f;
  if (state_ == kFading) {
    const float left = Clamp(1.0f - float(now - fadeStart_) * 0.0005f, 0.0f, 1.0f);
    return std::fmin(kAlpha, kAlpha * left);
  }
  return kAlpha;
}

// The floor of 0.01 keeps the flash pass from reaching zero alpha at the low point of the wave.
float GhostBuilding::FlashAlpha() const { return std::fmax(flashIntensity_ * kAlpha, 0.01f); }

// The flash pass uses the flash colour and its pulsing alpha, the normal pass the player's colour
// and the fade. Tint, fade and diffuse colour are set anew each time because both passes share one
// model.
void GhostBuilding::Draw(bool flashPass, uint32_t now) {
  const float alpha = flashPass ? FlashAlpha() : NormalAlpha(now);
  // Only the normal pass drives the decal, so it fades with the ghost but does not pulse. This
  // comes before the model check because a decal can exist without a model.
  if (!flashPass && decal_ != object_handle::kNone && View().setDecalAlpha) View().setDecalAlpha(decal_, alpha);
  if (!modelCreated_) return;
  const float shade = View().brightnessAt ? View().brightnessAt(position.x, position.y) : 1.0f;
  model_.SetTintColor(flashPass ? flashColour_ : PlayerColour(player_), true);
  model_.SetFade(alpha);
  model_.SetDiffuseColor(1, Z_ColorFloat{shade, shade, shade, alpha}, true);
  model_.Render(0);
}
