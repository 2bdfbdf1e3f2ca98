/*
 * Draws a building on behalf of the simulation's Building, which it finds again through a handle,
 * with its own model, ground decals and place in the visibility culler. InitFor copies the
 * building's data and creates these, UpdateFrame brings them up to date once per frame, and Draw
 * then renders with the values UpdateFrame left behind. While the place is out of the local
 * player's sight, the owner, state and animation last seen stay on display. Release returns the
 * object to its unused state, ready for another InitFor. Most view services are optional callbacks
 * and are tested before use.
 */
#include "buildings/VisualBuilding.h"

#include <cmath>
#include <cstdio>

#include "buildings/Building.h"
#include "buildings/BuildingFlash.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuildingManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fatal.h"
#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_String.h"
#include "scene/HandleLookups.h"
#include "scene/SObjectVisibilityCuller.h"

namespace {

BuildingServices& Services() { return BuildingServices::Installed(); }
BuildingViewServices& View() { return BuildingViewServices::Installed(); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

bool Destroyed(int32_t state) { return state == Building::kDestroyed || state == Building::kDestroyedUnbuilt; }

// Null without a local player or a present side record; CreateDecals then makes neither of the two
// circles.
const PlayerSideRecord* LocalSide() {
  const Player* p = PlayerManager::GetLocalPlayer();
  if (!p) return nullptr;
  const PlayerSideRecord* r = GetPlayerSideRecord(p->side);
  return r && r->present ? r : nullptr;
}

// A player index without a player gives opaque white.
Z_Color PlayerColour(int32_t player) {
  const Player* p = PlayerManager::GetPlayer(player);
  return Z_Color(p ? p->colour : 0xFFFFFFFFu);
}

// Exact comparison, w included: the setters use it to skip work when nothing changed, not to judge
// nearness.
bool Same(const Z_Vector& a, const Z_Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool Same(const Z_Quaternion& a, const Z_Quaternion& b) { return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z; }

void ShowDecal(ObjectHandle d, bool visible) {
  if (d != object_handle::kNone && View().showDecal) View().showDecal(d, visible);
}

void SetDecalAlpha(ObjectHandle d, float alpha) {
  if (d != object_handle::kNone && View().setDecalAlpha) View().setDecalAlpha(d, alpha);
}

// Forgets the handle even when no release service is installed, so CreateDecals sees the place as
// empty.
void ReleaseDecal(ObjectHandle& d) {
  if (d != object_handle::kNone && View().releaseDecal) View().releaseDecal(d);
  d = object_handle::kNone;
}

// A decal can end without this object releasing it. Keeping its handle would send later calls to a
// decal that is gone, and CreateDecals would not make a new one.
void ForgetIfVanished(ObjectHandle& d) {
  if (d != object_handle::kNone && View().decalExists && !View().decalExists(d)) d = object_handle::kNone;
}

}  // namespace

VisualBuilding::~VisualBuilding() {
  // Release clears modelCreated_, so a visual released earlier does not release its model a second
  // time.
  if (modelCreated_) model_.Release();
}

// ---- scene object ----

void VisualBuilding::SetScale(const Z_Vector& s) {
  if (Same(s, scale)) return;
  scale = s;
  UpdateCullerCell();
  if (modelCreated_)
    model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                    false);
}

void VisualBuilding::SetScaleModifier(const Z_Vector& s) {
  if (Same(s, scaleModifier)) return;
  scaleModifier = s;
  UpdateCullerCell();
  if (modelCreated_)
    model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                    false);
}

void VisualBuilding::UpdateCullerCell() {
  if (cullerCell != -1) SObjectVisibilityCuller::Primary().UpdateObject(*this);
}

void VisualBuilding::RemoveFromCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp() && cullerCell != -1) culler.Remove(*this);
  // The cell is cleared even if the culler is no longer set up, so a later EnterCuller can add the
  // visual again.
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

void VisualBuilding::EnterCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  // A cell of -1 means not entered, which keeps the visual from being added twice.
  if (culler.IsSetUp() && cullerCell == -1) culler.AddObject(*this);
}

// ---- life cycle ----

void VisualBuilding::InitFor(Building& building, uint32_t now) {
  ResetPlacement();
  ActivateHandle();
  building_ = building.GetHandle();
  owner_ = building.GetOwner();
  type_ = building.GetType();
  typeRecord_ = building.GetTypeRecord();
  state_ = building.GetState();
  position = building.position;
  rotation = building.rotation;
  cullOffset = building.cullOffset;
  cullHalfExtents = building.cullHalfExtents;
  footprintHalfExtents = building.footprintHalfExtents;
  attachment_[0] = attachment_[1] = Z_Vector{};
  building.GetAttachmentPosition(0, 0, attachment_[0]);
  building.GetAttachmentPosition(2, 0, attachment_[1]);
  shown_ = decalsDropped_ = fadingIn_ = ownerChanged_ = 0;
  // IsSeen reads owner_ and position, so both must be copied before this line. A building that
  // appears out of sight fades in when it is first seen; one that appears in view is drawn at full
  // strength at once.
  fadeInAtFirstSight_ = IsSeen() ? 0 : 1;
  alpha_ = 1.0f;
  buildingAlpha_ = 1.0f;
  flashCount_ = 0;
  flashIntensity_ = 1.0f;
  territoryShown_ = 0;
  // The culler places the visual by its position and bounds, so those are copied first.
  EnterCuller();
  modelResourceId_ = typeRecord_ ? typeRecord_->modelResource : -1;
  InitModel(building, now);
  CreateDecals(building, now);
}

void VisualBuilding::InitModel(const Building& building, uint32_t now) {
  modelCreated_ = 0;
  Z_RenderContext* context = Services().renderContext ? Services().renderContext() : nullptr;
  // Without a render context or model resource modelCreated_ stays 0, and the other methods then
  // leave model_ alone.
  if (!context || modelResourceId_ == -1) return;
  const uint8_t flags[4] = {0, 0, 0, 0};
  // The view's copy draws its variants from the render context's local
  // generator; the building's synchronised draws stay the building's.
  model_.SetUseGameRandom(false);
  if (!model_.Init(modelResourceId_, context, VisualBuildingManager::DetailLevel(), nullptr, flags)) {
    char text[96];
    std::snprintf(text, sizeof text, "Model Initialization Failed, Resource ID: %d", modelResourceId_);
    FatalError(Z_String(text));
  }
  // Events of the view's copy are owned by the visual (kind 4): the
  // simulation's handlers refuse such owners.
  model_.SetEventOwner(GetHandle());
  modelCreated_ = 1;
  // The drawn colours remembered by Draw belong to the previous model; 0 makes the next Draw send
  // all of them to the new one.
  colourSet_ = 0;
  if (const ModelResourceRecord* r = GetModelResourceRecord(modelResourceId_); r && r->present)
    scaleModifier = Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f};
  model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                  false);
  // Placed where the visual stands before its first frame: a model the view
  // has not stepped yet (out of sight) is saved with this placement.
  model_.SetWorldTransform(Z_Matrix(position, rotation));
  AttachWeapons(building);
  const int32_t animation = building.GetAnimation();
  if (animation >= 0 && model_.HasAnimationSet(animation)) {
    // Played and stopped at once, so the model stands in the first pose of the set. FollowModel
    // restarts it if the building's own model is playing.
    model_.PlayAnimationSet(animation, now, false, false, false);
    model_.SetAnimationPosition(0.0f, false, false);
    model_.StopAnimation(false);
  }
}

// Creates just the decals whose handles are empty, so it can be called again after some were
// released, as Reinitialise, ResizePlaceOfPowerCircle and UpdateFrame do.
void VisualBuilding::CreateDecals(const Building& building, uint32_t now) {
  (void)now;
  BuildingViewServices& v = View();
  if (!v.createDecal) return;
  const float heading = Heading();
  if (typeRecord_ && typeRecord_->groundDecalType != -1 && typeDecal_ == object_handle::kNone) {
    const GroundDecalTypeRecord* d = GetGroundDecalTypeRecord(typeRecord_->groundDecalType);
    typeDecal_ = v.createDecal(typeRecord_->groundDecalType, position, heading, d && d->present && d->pansWithGround);
  }
  const PlayerSideRecord* side = LocalSide();
  // The circle belongs to the local player's own buildings, and to types with a build radius.
  if (side && territoryCircle_ == object_handle::kNone && owner_ == PlayerManager::GetLocalPlayerIndex() &&
      typeRecord_ && typeRecord_->buildRadius > 0.0f) {
    territoryCircle_ = v.createDecal(side->territoryCircleDecal, position, heading, false);
    if (territoryCircle_ != object_handle::kNone) {
      SetDecalAlpha(territoryCircle_, 0.3f);
      // Decal sizes are diameters: a build radius of 20 gives a size of 40.
      if (v.setDecalSize) v.setDecalSize(territoryCircle_, typeRecord_->buildRadius * 2.0f);
      if (v.setDecalColour) v.setDecalColour(territoryCircle_, 0.5f, 1.0f, 0.5f, 1.0f);
      // Starts hidden; ShowTerritoryCircle decides in each frame in which the building is updated.
      ShowDecal(territoryCircle_, false);
      territoryShown_ = 0;
    }
  }
  const float radius = v.placeOfPowerRadius ? v.placeOfPowerRadius(building) : 0.0f;
  if (side && powerCircle_ == object_handle::kNone && radius > 0.0f) {
    powerCircle_ = v.createDecal(side->circleDecal, position, heading, false);
    if (powerCircle_ != object_handle::kNone) {
      SetDecalAlpha(powerCircle_, 0.3f);
      if (v.setDecalSize) v.setDecalSize(powerCircle_, radius * 2.0f);
      if (v.applyDecalTimings) v.applyDecalTimings(powerCircle_, side->circleDecal);
      // Hidden until UpdateFrame has the building in sight, or ResizePlaceOfPowerCircle shows it
      // for a visual already shown.
      ShowDecal(powerCircle_, false);
    }
  }
}

// Without all, the place of power circle survives, as it must when Reinitialise changes the model.
void VisualBuilding::ReleaseDecals(bool all) {
  ReleaseDecal(typeDecal_);
  ReleaseDecal(territoryCircle_);
  if (all) ReleaseDecal(powerCircle_);
}

void VisualBuilding::Release() {
  if (cullerCell != -1) RemoveFromCuller();
  // Marks the handle inactive; ActivateHandle in InitFor is the counterpart.
  handle |= object_handle::kInactiveBit;
  ResetPlacement();
  building_ = object_handle::kNone;
  if (modelCreated_) model_.Release();
  // Cleared together with the release, because the destructor and Reinitialise also release on
  // this flag.
  modelCreated_ = 0;
  ReleaseDecals(true);
  type_ = state_ = owner_ = -1;
  typeRecord_ = nullptr;
  modelResourceId_ = -1;
  shown_ = ownerChanged_ = decalsDropped_ = fadingIn_ = fadeInAtFirstSight_ = territoryShown_ = 0;
  fadeInStart_ = 0;
  alpha_ = buildingAlpha_ = 1.0f;
  flashCount_ = 0;
  flashPeriod_ = flashStart_ = 0;
  flashIntensity_ = flashStrength_ = 1.0f;
  scale = scaleModifier = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
}

Building* VisualBuilding::GetBuilding() const {
  // Resolved anew at each call instead of keeping a pointer, since the building may be removed
  // while its visual remains. Callers must expect null.
  return building_ == object_handle::kNone ? nullptr : GetBuildingByHandle(building_);
}

bool VisualBuilding::IsSeen() const {
  // Own buildings count as seen wherever they stand. This uses the owner last shown, which can lag
  // behind the building's until UpdateFrame takes over the change. Without a sight service
  // everything is seen.
  if (owner_ == PlayerManager::GetLocalPlayerIndex()) return true;
  return !View().seenAt || View().seenAt(position.x, position.y);
}

// ---- what the building passes on ----

float VisualBuilding::Heading() const {
  Z_Vector forward{1.0f, 0.0f, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(rotation, forward);
  constexpr float kTwoPi = 6.28318530718f;
  // Turns the angle's direction round and adds a full circle without wrapping, so results lie
  // between pi and 3 pi. A building facing +y has atan2 of pi/2 and a heading of 3 pi/2, about
  // 4.71; an unrotated one has 2 pi.
  return kTwoPi - std::atan2(forward.y, forward.x);
}

void VisualBuilding::PlaceDecals() {
  if (!View().placeDecal) return;
  const float heading = Heading();
  for (ObjectHandle d : {typeDecal_, territoryCircle_, powerCircle_})
    if (d != object_handle::kNone) View().placeDecal(d, position, heading);
}

void VisualBuilding::SetPosition(const Z_Vector& p) {
  Z_Vector at = p;
  float width = 0.0f, height = 0.0f;
  if (Services().mapSize) Services().mapSize(width, height);
  // Without a known map size the position is taken as it is.
  if (width > 0.0f && height > 0.0f) {
    at.x = Clamp(at.x, 0.0f, width);
    at.y = Clamp(at.y, 0.0f, height);
  }
  // Set before the comparison, so a caller's different w does not pass for a move.
  at.w = 1.0f;
  if (Same(at, position)) return;
  position = at;
  UpdateCullerCell();
  PlaceDecals();
}

void VisualBuilding::SetRotation(const Z_Quaternion& q) {
  if (Same(q, rotation)) return;
  rotation = q;
  UpdateCullerCell();
  PlaceDecals();
}

// Swaps type, owner and model while the visual stays in use. It leaves the culler before the
// bounds change and enters again afterwards, so the cell matches the new size. If the building is
// gone, the visual ends up without a model.
void VisualBuilding::Reinitialise(int32_t type, int32_t owner, uint32_t now) {
  Building* building = GetBuilding();
  if (cullerCell != -1) RemoveFromCuller();
  scale = scaleModifier = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
  // Read before the model is released, to be put back into the new one below.
  const int32_t playing = modelCreated_ ? model_.GetAnimationSet() : -1;
  const float at = modelCreated_ ? model_.GetAnimationPosition() : 0.0f;
  if (modelCreated_) model_.Release();
  modelCreated_ = 0;
  ReleaseDecals(false);
  // Set before InitModel and CreateDecals, which read the type record, model resource and owner.
  type_ = type;
  owner_ = owner;
  const BuildingTypeRecord* r = type >= 0 && type < Building::kTypeCount ? GetBuildingTypeRecord(type) : nullptr;
  typeRecord_ = r && r->present ? r : nullptr;
  modelResourceId_ = typeRecord_ ? typeRecord_->modelResource : -1;
  if (building) {
    cullOffset = building->cullOffset;
    cullHalfExtents = building->cullHalfExtents;
    footprintHalfExtents = building->footprintHalfExtents;
    building->GetAttachmentPosition(0, 0, attachment_[0]);
    building->GetAttachmentPosition(2, 0, attachment_[1]);
    InitModel(*building, now);
  }
  EnterCuller();
  // The look that was playing goes on in the new model.
  if (modelCreated_ && playing >= 0 && model_.HasAnimationSet(playing)) {
    // Replaces the pose InitModel set. The position is set after the set is started, so that it
    // applies to this set.
    model_.PlayAnimationSet(playing, now, false, false, true);
    model_.SetAnimationPosition(at, false, false);
  }
  if (building) CreateDecals(*building, now);
}

void VisualBuilding::Flash(Z_Color colour, uint32_t periodMs, int32_t count, float strength, uint32_t now) {
  flashColour_ = colour;
  flashCount_ = count;
  flashPeriod_ = periodMs;
  // Holds the lowest intensity of the flash, not its strength: 0.6 gives 0.4, and 1 gives 0.1, so
  // the building never fades out fully.
  flashStrength_ = Clamp(1.0f - strength, 0.1f, 1.0f);
  flashStart_ = now;
}

void VisualBuilding::ResizePlaceOfPowerCircle(uint32_t now) {
  Building* building = GetBuilding();
  const float radius = building && View().placeOfPowerRadius ? View().placeOfPowerRadius(*building) : 0.0f;
  // Also taken when the building is gone or no radius service is installed, so below this block
  // building is not null.
  if (radius <= 0.0f) {
    ReleaseDecal(powerCircle_);
    return;
  }
  if (powerCircle_ == object_handle::kNone) {
    // Fills in other missing decals as well. If the circle could not be created, ShowDecal ignores
    // the empty handle.
    CreateDecals(*building, now);
    ShowDecal(powerCircle_, shown_ != 0);
    return;
  }
  if (View().setDecalSize) View().setDecalSize(powerCircle_, radius * 2.0f);
  if (View().placeDecal) View().placeDecal(powerCircle_, position, Heading());
}

void VisualBuilding::AttachWeapons(const Building& building) {
  if (!modelCreated_) return;
  // Cleared first, so that no callback of a former weapon stays on the model when the present
  // weapons install none.
  model_.SetBoneCallback(nullptr, nullptr);
  for (auto* n = building.Weapons().Head(); n; n = n->next)
    if (n->value) n->value->InstallDisplayCallback(model_);
}

void VisualBuilding::DetachWeapons() {
  if (modelCreated_) model_.SetBoneCallback(nullptr, nullptr);
}

// ---- the frame ----

void VisualBuilding::StepFlash(uint32_t now) {
  if (flashCount_ == 0) return;
  uint32_t e = 0;
  if (!AdvanceFlashPeriod(flashCount_, flashPeriod_, flashStart_, now, e)) {
    flashIntensity_ = 1.0f;
    return;
  }
  const float half = float(flashPeriod_) * 0.5f;
  float t = float(e) / half;
  // Folds the second half back: t runs from 0 to 1 and then down to 0.
  if (t > 1.0f) t = 2.0f - t;
  flashIntensity_ = Clamp(flashStrength_ + (1.0f - t) * (1.0f - flashStrength_), flashStrength_, 1.0f);
}

void VisualBuilding::ForgetVanishedDecals() {
  ForgetIfVanished(typeDecal_);
  ForgetIfVanished(territoryCircle_);
  ForgetIfVanished(powerCircle_);
}

void VisualBuilding::ShowTerritoryCircle(bool show) {
  Building* building = GetBuilding();
  // The request is combined with ownership and life at each call, so the circle goes when the
  // building dies or changes hands, whatever the caller asks.
  const bool on = show && building && !building->IsDeadOrRemoved() && owner_ == PlayerManager::GetLocalPlayerIndex();
  territoryShown_ = on ? 1 : 0;
  ShowDecal(territoryCircle_, on);
}

void VisualBuilding::DropDecals() {
  // Remembered so that UpdateFrame can create the decals again when the visual is next shown after
  // being hidden. The place of power circle is kept.
  decalsDropped_ = 1;
  ReleaseDecal(typeDecal_);
  ReleaseDecal(territoryCircle_);
}

void VisualBuilding::StepModel(uint32_t now) {
  if (!modelCreated_) return;
  model_.Update(now, Z_Matrix(position, rotation));
}

// Brings the view's model in line with the building's: first the animation set, then whether it
// plays, then its speed. A set the view's model lacks is ignored and the present one goes on.
void VisualBuilding::FollowModel(Building& building, uint32_t now) {
  const int32_t animation = building.GetAnimation();
  Z_ModelInstance* theirs = building.GetModelInstance();
  const bool theirsLive = building.IsModelCreated();
  if (!modelCreated_) return;
  if (animation >= 0 && animation != model_.GetAnimationSet() && model_.HasAnimationSet(animation)) {
    UpdateCullerCell();
    model_.PlayAnimationSet(animation, now, false, false, false);
    // Joins the animation where the building's model stands instead of at its start.
    if (theirsLive) model_.SetAnimationPosition(theirs->GetAnimationPosition(), false, false);
  }
  // From here on the building's model is read, so it must exist.
  if (!theirsLive) return;
  const bool theirsPlaying = theirs->IsAnimationPlaying(), minePlaying = model_.IsAnimationPlaying();
  // The cases exclude each other: start when just theirs plays, stop when just ours does, and when
  // both play let ours run out if theirs is already ending.
  if (theirsPlaying && !minePlaying) model_.RestartAnimation(now, false);
  else if (!theirsPlaying && minePlaying) model_.StopAnimation(false);
  else if (theirsPlaying && theirs->IsAnimationStopping() && !model_.IsAnimationStopping()) model_.FinishAnimation(false);
  if (theirs->GetSpeed() != model_.GetSpeed()) model_.SetAnimationSpeed(theirs->GetSpeed(), false);
}

// Returns false when the building is gone and its place is in sight, or its destruction was
// already on display; there is then nothing left to show. Otherwise it returns true, also for a
// visual not seen yet.
bool VisualBuilding::UpdateFrame(uint32_t now, bool markedVisible, bool showTerritory) {
  StepFlash(now);
  ForgetVanishedDecals();
  Building* building = GetBuilding();
  // The building's fade runs on the service clock when there is one, while the fade at first sight
  // runs on the frame time passed in.
  buildingAlpha_ = building ? building->GetFadeAlpha(Services().now ? Services().now() : now) : 1.0f;
  if (fadingIn_) {
    // Unsigned subtraction stays right when the millisecond counter wraps round.
    const uint32_t e = now - fadeInStart_;
    if (e >= kFadeInMs) {
      fadingIn_ = 0;
      alpha_ = 1.0f;
    } else {
      alpha_ = float(e) / float(kFadeInMs);
    }
  }
  // Out of sight, a visual not shown yet stays hidden, and one already shown keeps its last look,
  // its model stepping on when marked visible. One last seen in a destroyed state goes on to the
  // full update.
  if (!IsSeen()) {
    if (!shown_) {
      ShowDecal(typeDecal_, false);
      return true;
    }
    ShowDecal(typeDecal_, true);
    if (markedVisible) {
      alpha_ = 0.0f;
      StepModel(now);
    }
    if (!Destroyed(state_)) return true;
  }
  if (!building) {
    ShowDecal(typeDecal_, false);
    return false;
  }
  // The first update in sight. Setting shown_ keeps this block from running again, so the fade
  // starts once.
  if (!shown_) {
    if (decalsDropped_) {
      decalsDropped_ = 0;
      CreateDecals(*building, now);
    }
    shown_ = 1;
    if (fadeInAtFirstSight_) {
      alpha_ = 0.0f;
      fadingIn_ = 1;
      fadeInStart_ = now;
    }
  }
  ShowDecal(typeDecal_, true);
  ShowTerritoryCircle(showTerritory);
  if (powerCircle_ != object_handle::kNone) {
    SetDecalAlpha(powerCircle_, building->GetHighlight());
    ShowDecal(powerCircle_, true);
  }
  // Taken over here, beyond the sight test, so a building that changes hands out of sight keeps
  // its old colour until it is seen.
  if (ownerChanged_) {
    owner_ = building->GetOwner();
    ownerChanged_ = 0;
  }
  // Copied at this point alone during a frame, so state_ is the state last seen and may differ
  // from the building's.
  state_ = building->GetState();
  SetScale(building->scale);
  FollowModel(*building, now);
  if (markedVisible) StepModel(now);
  return true;
}

bool VisualBuilding::NeedsTranslucent() const {
  if (!shown_) return false;
  if (fadingIn_ || Destroyed(state_)) return true;
  if (typeRecord_ && typeRecord_->translucentDrawing) return true;
  const Building* building = GetBuilding();
  // Out of sight, the building's fade counts just while its state is still the one last seen, so
  // an unseen change does not show.
  return building && buildingAlpha_ < 1.0f && (IsSeen() || state_ == building->GetState());
}

// Takes the lower of the building's fade and the fade at first sight, but a running flash replaces
// both: 0.8 and 0.3 give 0.3, and with a flash at 0.6 the result is 0.6.
float VisualBuilding::TranslucentAlpha() const {
  float alpha = 1.0f;
  const Building* building = GetBuilding();
  if (building && (IsSeen() || Destroyed(state_))) alpha = buildingAlpha_;
  if (fadingIn_ && alpha_ < alpha) alpha = alpha_;
  if (flashCount_) alpha = flashIntensity_;
  return alpha;
}

void VisualBuilding::Draw(Pass pass) {
  if (!shown_) return;
  float alpha = 1.0f;
  if (pass == kTranslucent) {
    alpha = TranslucentAlpha();
    // Before the model test, so the decal fades with the building even when there is no model.
    SetDecalAlpha(typeDecal_, alpha);
  }
  if (!modelCreated_) return;
  const float shade = View().brightnessAt ? View().brightnessAt(position.x, position.y) : 1.0f;
  // Tint and colour rewrite the model's every vertex: only when they change.
  const Z_Color tint = pass == kFlash ? flashColour_ : flashCount_ ? drawnTint_ : PlayerColour(owner_);
  if (tint.argb != drawnTint_.argb || !colourSet_) model_.SetTintColor(tint, true);
  drawnTint_ = tint;
  const float fade = pass == kFlash ? flashIntensity_ : alpha;
  if (fade != drawnFade_ || !colourSet_) model_.SetFade(fade);
  drawnFade_ = fade;
  const Z_Color shadeColour(shade, shade, shade, pass == kOpaque ? 1.0f : alpha);
  // Compared in packed form, so a change in brightness too small to alter the packed colour is not
  // sent.
  if (shadeColour.argb != drawnShade_.argb || !colourSet_)
    model_.SetDiffuseColor(1, Z_ColorFloat{shade, shade, shade, pass == kOpaque ? 1.0f : alpha}, true);
  drawnShade_ = shadeColour;
  // From now on the three remembered values describe this model, until InitModel clears the flag.
  colourSet_ = 1;
  model_.Render(0);
}
