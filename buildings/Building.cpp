/*
 * Carries one building from placement to removal: Init fills the object from its type record,
 * SetState moves it through construction, completion and destruction, and Remove empties it again.
 * Hit points drive the changes of state: ChangeHitPoints clamps them and derives a damage level,
 * which picks the look, and it then completes a site or runs the destruction bookkeeping. Update
 * is the simulation step, while FrameUpdate fades occupants and the highlight. Sound, terrain and
 * interface are reached through BuildingServices, whose hooks are tested before use because they
 * may be absent.
 */
#include "buildings/Building.h"

#include <cmath>
#include <cstdio>

#include "buildings/BuildingCommandTable.h"
#include "buildings/CatapultManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/CorruptionManager.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Fatal.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_String.h"
#include "render/Z_Rasterizer.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "scene/SyncCheckBuffer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

// Shared by all buildings and applied to the production time in ConstructionStep: 0.5 halves it,
// and 0 finishes a site at its next step with a worker.
float Building::constructionTimeMultiplier_ = 1.0f;

namespace {

constexpr uint16_t kHitPointSyncId = 336;
constexpr int32_t kCatapultType = 39;
// Time the highlight needs to run from 0 to 1 or back.
constexpr float kHighlightStepMs = 150.0f;
constexpr float kShadeFactor = 0.0065f;

BuildingServices& Services() { return BuildingServices::Installed(); }

// An owner outside the range, such as the -1 left by Clear, is allowed, but it has no building
// list and no sight to refresh.
bool ValidPlayer(int32_t p) { return p >= 0 && p < Building::kPlayerCount; }

// The record of a building type; null outside 0..40 or when absent.
const BuildingTypeRecord* TypeRecord(int32_t type) {
  if (type < 0 || type >= Building::kTypeCount) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  return r && r->present ? r : nullptr;
}

// A factor read from the database: 0 (or worse) would wipe out hit points or
// sight for good and could never be divided back out, so it counts as 1.
float Factor(float f) { return std::isfinite(f) && f > 0.0f ? f : 1.0f; }

// These four looks bridge idle and a lasting activity. NextShownActivity starts them, and Update
// replaces them once their animation has ended.
bool IsTransition(int32_t activity) {
  return activity == Building::kResearchStarting || activity == Building::kResearchEnding ||
         activity == Building::kTrainingStarting || activity == Building::kTrainingEnding;
}

const GameParametersRecord* Parameters() { return GameParameters::current; }

}  // namespace

// Clear comes last because it empties the lists and resets the queue, which must have had their
// Init by then.
Building::Building() {
  workers_.Init(kMaxWorkers, kMaxWorkers);
  appliedUpgrades_.Init(8, 8);
  attackersA.Init(8, 8);
  attackersB.Init(8, 8);
  garrison_.Init(16, 16);
  insideUnits_.Init(16, 16);
  weapons_.Init(3, 3);
  queue_.Init(this);
  Clear();
}

// Only the model is released here. Links to the world, the player's list and the visual are undone
// by Remove, which has to run first.
Building::~Building() {
  if (modelCreated_) model_.Release();
}

uint32_t Building::Now() const { return Services().now ? Services().now() : 0; }

// ---- burnable: the six floats of the type record ----

float Building::GetFireThreshold1() const { return typeRecord_ ? typeRecord_->fireThreshold1 : 0.0f; }
float Building::GetFireThreshold2() const { return typeRecord_ ? typeRecord_->fireThreshold2 : 0.0f; }
float Building::GetFireThreshold3() const { return typeRecord_ ? typeRecord_->fireThreshold3 : 0.0f; }
float Building::GetFireResistance() const { return typeRecord_ ? typeRecord_->fireResistance : 0.0f; }
float Building::GetFireDecay() const { return typeRecord_ ? typeRecord_->fireDecay : 0.0f; }
float Building::GetMaxFireValue() const { return typeRecord_ ? typeRecord_->fireMax : 0.0f; }

// Passing true lets a fall caused through here be credited to the fire setter in
// RunDestructionBookkeeping.
void Building::AddHealth(float amount, bool) { ChangeHitPoints(amount, true); }

// ---- scene object ----

void Building::SetScale(const Z_Vector& s) {
  // An unchanged scale skips the work below; a new one moves what depends on it: the culler cell,
  // the index entry, the model and the work slots.
  if (s.x == scale.x && s.y == scale.y && s.z == scale.z && s.w == scale.w) return;
  scale = s;
  UpdateCullerCell();
  UpdateSpatialIndex();
  PlaceModel();
  LayoutWorkSlots(false);
}

// A second scale, multiplied with the first. InitModel takes it from the model's resource record,
// so it belongs to the model and changes when the building morphs.
void Building::SetScaleModifier(const Z_Vector& s) {
  if (s.x == scaleModifier.x && s.y == scaleModifier.y && s.z == scaleModifier.z && s.w == scaleModifier.w) return;
  scaleModifier = s;
  UpdateCullerCell();
  UpdateSpatialIndex();
  PlaceModel();
  LayoutWorkSlots(false);
}

void Building::UpdateCullerCell() {
  // A cell of -1 means the building is not in the culler; moving or scaling it must not put it
  // there.
  if (cullerCell != -1) SObjectVisibilityCuller::Primary().UpdateObject(*this);
}

void Building::UpdateSpatialIndex() {
  if (spatialIndexEntry != kNoIndexEntry) SpatialIndexes::Get(SpatialIndexes::kBuildings).Update(*this);
}

// The cell fields are reset even when the culler has already been torn down, so the building keeps
// no pointer into its old cell chain.
void Building::RemoveFromCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp() && cullerCell != -1) culler.Remove(*this);
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

void Building::RemoveFromSpatialIndex() {
  if (spatialIndexEntry != kNoIndexEntry) SpatialIndexes::Get(SpatialIndexes::kBuildings).Remove(*this);
  spatialIndexEntry = kNoIndexEntry;
}

// Needs an active handle, as the index entry is keyed by the handle's low 16 bits: handle
// 0x00030005 goes in under 5.
void Building::EnterWorld() {
  SObjectVisibilityCuller::Primary().AddObject(*this);
  SpatialIndexes::Get(SpatialIndexes::kBuildings).Insert(*this, handle & 0xFFFFu);
}

void Building::LeaveWorld() {
  if (cullerCell != -1) RemoveFromCuller();
  if (spatialIndexEntry != kNoIndexEntry) RemoveFromSpatialIndex();
}

// ---- life cycle ----

void Building::Clear() {
  // This has to precede the reset of the visual handle below, which DestroyWeapons uses to detach
  // the drawn turrets.
  DestroyWeapons();
  gearInstances.Clear();
  type_ = -1;
  state_ = kFree;
  stateTime_ = createdTime_ = updateTime_ = 0;
  updateTimeSet_ = 0;
  owner_ = firstOwner_ = -1;
  constructionStartHitPoints_ = hitPoints_ = 0.0f;
  typeRecord_ = nullptr;
  workers_.Clear();
  for (WorkSlot& w : workSlots_) w = WorkSlot{};
  workSlotCount_ = 0;
  garrison_.Clear();
  insideUnits_.Clear();
  for (RallyPoint& r : rallyPoints_) r = RallyPoint{};
  rallyPointCount_ = 0;
  // Set through the method and not directly, so that BuildingManager is told of the reset as well.
  SetLastProductionTime(0);
  linkedObject_ = object_handle::kNone;
  exitAttachment_ = -1;
  loopedSound_ = -1;
  loopedSoundHandle_ = 0;
  highlight_ = 0.0f;
  hovered_ = selected_ = invulnerable_ = 0;
  requestedActivity_ = shownActivity_ = kIdle;
  animation_ = -1;
  constructionLook_ = -1;
  damageLevel_ = -1;
  queue_.Reset();
  modelHalfHeight_ = modelScaledHeight_ = 0.0f;
  appliedUpgrades_.Clear();
  weaponOverride_ = -1;
  sightMultiplier_ = hitPointMultiplier_ = 1.0f;
  groupTag = -1;
  controlGroup = -1;
  bucketNext = bucketPrev = nullptr;
  inBucket = 0;
  attackersA.Clear();
  attackersB.Clear();
  targets[0] = targets[1] = object_handle::kNone;
  sight = SightRecord{};
  visual = object_handle::kNone;
}

// An unknown type returns false with the object untouched. After that the order matters: the
// handle comes alive first because the model and the spatial index are given it, the model
// precedes placement because the bounds and the scale modifier come from it, and the hit points
// precede SetState, which chooses the animation from them.
bool Building::Init(int32_t type, int32_t owner, const Z_Vector& at, const Z_Quaternion& orientation,
                    bool startComplete) {
  const BuildingTypeRecord* record = TypeRecord(type);
  if (!record) return false;
  ActivateHandle();
  typeRecord_ = record;
  type_ = type;
  owner_ = firstOwner_ = owner;
  const GameParametersRecord* parameters = Parameters();
  const float fraction = parameters ? parameters->initialConstructionFraction : 0.0f;
  // A site starts with a share of its maximum: 1000 points and a fraction of 0.1 give 100. The
  // share is capped at the maximum and is 0 when the parameter is absent, negative or not finite.
  // The starting value is kept because ConstructionStep spreads only the remainder over the
  // building time.
  hitPoints_ = constructionStartHitPoints_ =
      std::isfinite(fraction) && fraction > 0.0f ? std::fmin(float(GetMaxHitPoints()) * fraction,
                                                             float(GetMaxHitPoints()))
                                                 : 0.0f;
  createdTime_ = Now();
  InitModel();
  SetPosition(at);
  SetOrientation(orientation);
  if (startComplete) {
    hitPoints_ = float(GetMaxHitPoints());
    damageLevel_ = DamageLevelFor(GetHitPointFraction());
  } else {
    // A foundation starts with a look of its own, not a drop from level 3.
    damageLevel_ = DamageLevelFor(GetHitPointFraction());
    if (damageLevel_ == 0) damageLevel_ = 1;
  }
  SetState(startComplete ? kComplete : kUnderConstruction);
  BuildFirePoints();
  FindExitAttachment();
  LayoutWorkSlots(true);
  Z_OrientedBox footprint;
  GetFootprintBox(footprint);
  growthBoxCentre = footprint.centre;
  growthBoxHalfExtents = footprint.halfExtents;
  if (ValidPlayer(owner_)) {
    BuildingManager::AddPlayerBuilding(this);
    // Remembers that the building is in a player's list, so that Remove, Morph and the destruction
    // bookkeeping take it out only once between them.
    inPlayerList_ = 1;
    if (Services().invalidateBuildingSight) Services().invalidateBuildingSight(owner_);
  }
  classNumber = record->armourClass == -1 ? 0 : record->armourClass;
  StartCloth();
  if (Services().registerObstacle) Services().registerObstacle(*this);
  CreateWeapons();
  // A resource site built where its object stands takes that object.
  if (record->linkedObjectType != -1 && Services().linkObjectAt) {
    const ObjectHandle linked = Services().linkObjectAt(*this, record->linkedObjectType);
    if (linked != object_handle::kNone) linkedObject_ = linked;
  }
  TechniqueManager::OnBuildingCreated(*this);
  // A type that names a place of power carries one from the start.
  if (record->placeOfPowerType >= 0) PlaceOfPowerManager::CreateAtBuilding(record->placeOfPowerType, GetHandle());
  if (VisualBuilding* v = VisualBuildingManager::CreateForBuilding(*this)) visual = v->GetHandle();
  // The catapult types carry their siege engine (none when all ten are taken).
  if (type == 39 || type == 40) CatapultManager::CreateForBuilding(*this, Now());
  return true;
}

void Building::CreateWeapons() {
  // Weapons held so far go back to the pool first, so a repeated call cannot leave the building
  // with two sets.
  DestroyWeapons();
  if (!typeRecord_) return;
  // A weapon pool that has run out leaves the building with fewer weapons.
  for (int32_t id : {typeRecord_->weapon0, typeRecord_->weapon1, typeRecord_->weapon2})
    if (id != -1)
      if (BuildingWeapon* w = BuildingWeaponPool::Take(id, this)) weapons_.Add(w);
  // The drawn copy shows the new weapons' turrets (a visual made later attaches them itself).
  if (VisualBuilding* v = VisualBuildingManager::Get(visual)) v->AttachWeapons(*this);
}

void Building::DestroyWeapons() {
  if (weapons_.Count() == 0) return;
  if (modelCreated_) model_.SetBoneCallback(nullptr, nullptr);
  // The pool may hand these weapons to another building: the drawn copy must
  // stop asking them for its turret.
  if (VisualBuilding* v = VisualBuildingManager::Get(visual)) v->DetachWeapons();
  // A weapon the pool took back at a battle's end may already serve another.
  while (BuildingWeapon* w = weapons_.RemoveHead())
    if (w->GetBuilding() == this) BuildingWeaponPool::Release(w);
}

// Without a render context or type record this returns false and modelCreated_ stays 0; the
// simulation then runs without a model, which is why its uses below test that flag. A model that
// has a context but fails to initialise is reported as a fatal error.
bool Building::InitModel() {
  Z_RenderContext* context = Services().renderContext ? Services().renderContext() : nullptr;
  if (!context || !typeRecord_) return false;
  const uint8_t skip[4] = {0, 0, 0, 0};
  model_.SetUseGameRandom(true);
  if (!model_.Init(typeRecord_->modelResource, context, 0, nullptr, skip)) {
    char text[96];
    std::snprintf(text, sizeof text, "Model initialization failed, resource ID: %d", typeRecord_->modelResource);
    FatalError(Z_String(text));
  }
  model_.SetUseGameRandom(true);
  model_.SetEventOwner(GetHandle());
  modelCreated_ = 1;
  Z_OrientedBox box;
  // Point set 2 supplies the culling bounds and the half height, set 0 the footprint. If the model
  // lacks one of them, the values held so far remain.
  if (model_.GetAttachmentPoint(2, 0, box, false, false)) {
    modelHalfHeight_ = box.halfExtents.z;
    cullHalfExtents = Z_Vector{box.halfExtents.x, box.halfExtents.y, box.halfExtents.z, 1.0f};
    cullOffset = Z_Vector{box.centre.x, box.centre.y, box.centre.z, 1.0f};
  }
  if (model_.GetAttachmentPoint(0, 0, box, false, false))
    footprintHalfExtents = Z_Vector{box.halfExtents.x, box.halfExtents.y, box.halfExtents.z, 1.0f};
  if (const ModelResourceRecord* r = GetModelResourceRecord(typeRecord_->modelResource); r && r->present)
    SetScaleModifier(Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f});
  // Worked out here again because SetScaleModifier returns early when the value is unchanged, as
  // it does for a record of 1, 1, 1 after Morph has reset the modifier to 1.
  modelScaledHeight_ = scale.z * scaleModifier.z * modelHalfHeight_;
  return true;
}

void Building::StartCloth() {
  if (modelCreated_) model_.SetAllClothAttachmentsEnabled(false, true);
}

void Building::ReleaseModel() {
  if (modelCreated_) model_.Release();
  modelCreated_ = 0;
}

void Building::PlaceModel() {
  // The height is refreshed even without a model: a scale of 1.5, a modifier of 2 and a half
  // height of 4 give 12.
  modelScaledHeight_ = scale.z * scaleModifier.z * modelHalfHeight_;
  if (!modelCreated_) return;
  model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                  false);
}

void Building::FindExitAttachment() {
  exitAttachment_ = modelCreated_ ? model_.FindBoneByFlags(kExitBoneFlag) : -1;
}

// A second call does nothing, since the handle is inactive by then. The links to other systems are
// cut first because they are found by this handle or read the owner and type. SceneObject::Reset
// follows, and Clear forgets the remaining fields last.
void Building::Remove() {
  if (object_handle::IsInactive(handle)) return;
  DestroyWeapons();
  // The corruption it spreads starts shrinking now, while its handle still names it.
  CorruptionManager::ShrinkEpicentresOfBuilding(handle, Now());
  // The gear attached to the building goes first, while its handle still names it.
  gearInstances.ReleaseAll(handle);
  UngarrisonAll();
  while (insideUnits_.Count() > 0) ReleaseInsideAt(insideUnits_.Head(), GetUnitByHandle(insideUnits_.Head()->value));
  StopLoopedSound(0.0f);
  if (Services().releaseObstacle) Services().releaseObstacle(*this);
  // The object outlives the building: it must not name a slot another building takes.
  if (linkedObject_ != object_handle::kNone && Services().unlinkObject) Services().unlinkObject(linkedObject_, *this);
  linkedObject_ = object_handle::kNone;
  PlaceOfPowerManager::RemoveAtBuilding(GetHandle());
  CatapultManager::Remove(CatapultManager::ForBuilding(GetHandle()));
  const int32_t owner = owner_;
  if (inPlayerList_) BuildingManager::RemovePlayerBuilding(this);
  inPlayerList_ = 0;
  if (inBucket) BuildingManager::RemoveFromBucket(this);
  // Comes after the building has left the player's list, so that the centre is worked out without
  // it.
  if (Player* p = PlayerManager::GetPlayer(owner)) p->UpdateAreaCentre();
  StopFireEffects();
  if (Services().buildingGone) Services().buildingGone(*this);
  if (Services().invalidateBuildingSight && ValidPlayer(owner)) Services().invalidateBuildingSight(owner);
  Deselect();
  Unhover();
  VisualBuildingManager::BuildingRemoved(*this);
  SceneObject::Reset();
  ReleaseModel();
  ResetFireState();
  Clear();
}

// Setting the state it already has is meaningful: Morph does so to choose the new model's
// animation, file the building in the new type's bucket and put it back into the world.
void Building::SetState(int32_t s) {
  // Only finished buildings sit in their owner's bucket of the type.
  if (inBucket) BuildingManager::RemoveFromBucket(this);
  state_ = s;
  // The interface hears of it when the owner is the local player.
  if (s == kComplete) BuildingManager::AddToBucket(this, true);
  // IsRemovable and GetFadeAlpha measure from this moment, so the wreck's lifetime starts when it
  // is destroyed.
  stateTime_ = Now();
  // The building is out of the culler and the index while its look and sight change and enters
  // them again below. For a new building this is also the first entry.
  LeaveWorld();
  SelectAnimation();
  SetAnimationPosition(0.0f);
  UpdateSight();
  EnterWorld();
  if (s == kDestroyed || s == kDestroyedUnbuilt) {
    Deselect();
    Unhover();
    SetFireValue(0.0f, -1);
    StopFireEffects();
  }
  // Brings the model to the current time at once, so the new pose does not wait for the next
  // Update.
  if (modelCreated_) model_.AdvanceTo(Now(), false);
}

// A finished building sees as far as its record and upgrades allow; in the other states the radius
// shrinks to its own bounds. A record radius of 20 with a multiplier of 1.5 gives 30, which is 15
// vertices on cells of 2.
void Building::UpdateSight() {
  sight.stationary = 1;
  sight.x = position.x;
  sight.y = position.y;
  if (state_ == kComplete && typeRecord_)
    sight.radius = typeRecord_->sightRadius * sightMultiplier_;
  else
    sight.radius = std::fmax(cullHalfExtents.x, cullHalfExtents.y);
  const float cell = CellSize();
  // The limits keep the conversion to an integer in range, and a radius that is not a number fails
  // the comparisons and gives 0.
  sight.radiusVertices = cell > 0.0f && sight.radius > 0.0f && sight.radius < 1.0e6f ? int32_t(sight.radius / cell) : 0;
}

void Building::Update(uint32_t now) {
  if (state_ == kFree) return;
  // Asked again in each update because the shown activity can lag behind the requested one. When
  // the two agree the call returns at once.
  SetActivity(requestedActivity_, false);
  // A start or end look that has played out gives way to what was asked.
  if (IsTransition(shownActivity_) && (!modelCreated_ || !model_.IsAnimationPlaying() || model_.IsAnimationAtEnd())) {
    shownActivity_ = requestedActivity_;
    SelectAnimation();
  }
  if (modelCreated_) {
    // Restarting an animation that has stopped is what makes the looks of finished and destroyed
    // buildings repeat.
    if (state_ != kUnderConstruction && !model_.IsAnimationPlaying()) model_.RestartAnimation(now, false);
    // A foundation shows its look by position, never by playing.
    if (state_ == kUnderConstruction && model_.IsAnimationPlaying()) model_.StopAnimation(false);
  }
  ConstructionStep(now);
  if (loopedSoundHandle_ && Services().isSoundPlaying && !Services().isSoundPlaying(loopedSoundHandle_)) {
    loopedSound_ = -1;
    loopedSoundHandle_ = 0;
  }
  UpdateFire();
  // Attackers whose handle no longer finds a unit are dropped. The next node is read before the
  // removal, because the removed node can no longer be followed.
  for (Z_ValueList<ObjectHandle>* set : {&attackersA, &attackersB}) {
    for (auto* n = set->Head(); n;) {
      auto* next = n->next;
      if (!GetUnitByHandle(n->value)) set->Remove(n);
      n = next;
    }
  }
  if (IsResourceSite() && linkedObject_ != object_handle::kNone && Services().linkedSupply) {
    // A site whose object is gone has nothing left to test.
    float supply = 0.0f;
    if (!Services().linkedSupply(linkedObject_, supply)) linkedObject_ = object_handle::kNone;
    else if (supply <= 0.0f) Kill();
  }
  // Tested after the steps above because an exhausted resource site can be killed in this same
  // update.
  if (IsDeadOrRemoved()) {
    Deselect();
    Unhover();
  }
  UpdateInsideUnits(now);
  HideFadedOccupants(now);
  if (queue_.Step(now, owner_)) {
    CompleteProductionEntry(queue_.LastCompleted());
    SetLastProductionTime(now);
  }
  if (modelCreated_) model_.AdvanceTo(now, false);
}

void Building::SetLastProductionTime(uint32_t t) {
  lastProductionTime_ = t;
  BuildingManager::NoteProductionTime(*this);
}

void Building::FrameUpdate(uint32_t now, uint32_t elapsedMs) {
  FadeGarrison(now);
  FadeInsideUnits(now);
  // A frame of 30 ms moves the highlight by 0.2, so it takes five such frames to light up fully.
  // The clamps below absorb the overshoot of a long frame.
  const float step = float(elapsedMs) / kHighlightStepMs;
  highlight_ += (selected_ || hovered_) ? step : -step;
  if (highlight_ < 0.0f) highlight_ = 0.0f;
  if (highlight_ > 1.0f) highlight_ = 1.0f;
}

// Changes type and owner in place, so the handle, the state and the applied upgrades carry over.
// An unknown type or a free building returns false before anything is changed.
bool Building::Morph(int32_t type, int32_t owner, bool keepHitPoints) {
  const BuildingTypeRecord* record = TypeRecord(type);
  if (!record || state_ == kFree) return false;
  // Must be read before the type changes, as it is measured against the old type. At 400 of 1000
  // points the share is 0.4, and a new base of 1500 then gives 600.
  const float fraction = GetHitPointFraction();
  DestroyWeapons();
  LeaveWorld();
  // InitModel sets the modifier only when the new model has a resource record; without this reset
  // the old model's modifier would remain.
  scaleModifier = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
  ReleaseModel();
  const int32_t oldOwner = owner_;
  if (inPlayerList_) BuildingManager::RemovePlayerBuilding(this);
  if (inBucket) BuildingManager::RemoveFromBucket(this);
  type_ = type;
  owner_ = owner;
  typeRecord_ = record;
  if (!keepHitPoints) hitPoints_ = float(record->baseMaxHitPoints) * fraction;
  const float maximum = float(GetMaxHitPoints());
  // Written as a negated comparison so that a value that is not a number is also replaced by the
  // maximum.
  if (!(hitPoints_ <= maximum)) hitPoints_ = maximum;
  if (hitPoints_ < 0.0f) hitPoints_ = 0.0f;
  InitModel();
  SetPosition(position);
  SetOrientation(rotation);
  SetState(state_);
  BuildFirePoints();
  FindExitAttachment();
  LayoutWorkSlots(false);
  inPlayerList_ = 0;
  if (ValidPlayer(owner_)) {
    BuildingManager::AddPlayerBuilding(this);
    inPlayerList_ = 1;
  }
  if (Player* p = PlayerManager::GetPlayer(oldOwner)) p->UpdateAreaCentre();
  if (owner_ != oldOwner)
    if (Player* p = PlayerManager::GetPlayer(owner_)) p->UpdateAreaCentre();
  classNumber = record->armourClass == -1 ? 0 : record->armourClass;
  StartCloth();
  // The new type's command panel offers what the applied upgrades bring.
  for (auto* n = appliedUpgrades_.Head(); n; n = n->next) OfferUpgradeCommand(n->value);
  CreateWeapons();
  VisualBuildingManager::BuildingMorphed(*this, oldOwner);
  return true;
}

// The command table is shared and keyed by type, so the command is offered on each building of
// this type and not just on this one. A slot already in use is left as it is.
void Building::OfferUpgradeCommand(int32_t technique) const {
  constexpr int32_t kCommandSlot = 3;
  if (technique == 39)
    BuildingCommandTable::Global().SetIfFree(type_, kCommandSlot, BuildingCommandTable::kUpgradeCommandA, 39);
  else if (technique == 10)
    BuildingCommandTable::Global().SetIfFree(type_, kCommandSlot, BuildingCommandTable::kUpgradeCommandB, 10);
}

// ---- hit points ----

uint32_t Building::GetMaxHitPoints() const {
  if (!typeRecord_) return 0;
  // Adding a half rounds to the nearest whole point: 333 times 1.5 is 499.5 and becomes 500.
  const float m = float(typeRecord_->baseMaxHitPoints) * hitPointMultiplier_ + 0.5f;
  if (!(m > 0.0f)) return 0;
  // The limit is the largest float below 2 to the power of 32; converting anything larger to 32
  // bits would be undefined.
  return m >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(m);
}

// While an upgrade runs the share is taken of the old type's maximum. With 500 points, an old
// maximum of 1000 and a new one of 2000, it stays 0.5; measured against the new maximum it would
// drop to 0.25 and change the damage level.
float Building::GetHitPointFraction() const {
  float divisor = float(GetMaxHitPoints());
  if (IsUpgrading() && typeRecord_) {
    // The building already carries the target type while the upgrade runs.
    const BuildingTypeRecord* from = TypeRecord(typeRecord_->upgradedFrom);
    const float m = from ? float(from->baseMaxHitPoints) * hitPointMultiplier_ + 0.5f : 0.0f;
    // Truncated to match the conversion to a whole number in GetMaxHitPoints, so the share does
    // not jump when the upgrade begins.
    divisor = m > 0.0f ? std::trunc(m) : 0.0f;
  }
  return divisor > 0.0f ? hitPoints_ / divisor : 0.0f;
}

bool Building::IsInvulnerable() const { return invulnerable_ || (typeRecord_ && typeRecord_->invulnerable); }

bool Building::IsDeadOrRemoved() const {
  return object_handle::IsInactive(handle) || state_ == kFree || IsDestroyed();
}

// Level 3 is the best condition and 0 means destroyed. The bounds are exclusive: 600 of 1000
// points give level 2, and the smallest remainder above 0 is still level 1.
int32_t Building::DamageLevelFor(float fraction) {
  if (fraction > 0.666f) return 3;
  if (fraction > 0.333f) return 2;
  if (fraction > 0.0f) return 1;
  return 0;
}

// The common path for damage, repair and construction progress. Nothing happens while damage is
// switched off in BuildingManager, on a destroyed building or for an amount that is not finite. An
// invulnerable building refuses losses but accepts gains.
void Building::ChangeHitPoints(float amount, bool credit) {
  if (!BuildingManager::IsDamageEnabled()) return;
  if (IsDeadOrRemoved() || !std::isfinite(amount)) return;
  if (amount < 0.0f && IsInvulnerable()) return;
  // Noted before the damage level is updated, because that step can move the state to destroyed,
  // and the bookkeeping must know whether the building had been finished and held housing.
  const bool wasComplete = state_ == kComplete;
  const float maximum = float(GetMaxHitPoints());
  hitPoints_ += amount;
  if (hitPoints_ > maximum) hitPoints_ = maximum;
  if (hitPoints_ < 0.0f) hitPoints_ = 0.0f;
  UpdateDamageLevel(true);
  if (state_ == kUnderConstruction) {
    // Reaching the maximum is what finishes a site, whatever the source of the points.
    if (hitPoints_ >= maximum) CompleteConstruction();
    else UpdateConstructionLook();
  }
  if (IsDestroyed()) RunDestructionBookkeeping(wasComplete, credit);
}

// The activity is set before the state, so that SetState chooses the animation for an idle
// building. The housing added to the population cap here is taken back by
// RunDestructionBookkeeping if the building falls after completion.
void Building::CompleteConstruction() {
  SetActivity(kIdle, false);
  SetState(kComplete);
  if (Player* p = PlayerManager::GetPlayer(owner_); p && typeRecord_->housing > 0)
    p->AddPopulationCap(uint32_t(typeRecord_->housing));
  if (owner_ == PlayerManager::GetLocalPlayerIndex() && Services().playNarration) {
    const PlayerSideRecord* side = GetPlayerSideRecord(typeRecord_->side);
    if (side && side->present && side->constructionCompleteNarration != -1)
      Services().playNarration(side->constructionCompleteNarration);
  }
  if (Services().invalidateBuildingSight && ValidPlayer(owner_)) Services().invalidateBuildingSight(owner_);
}

void Building::UpdateConstructionLook() {
  float hold = -1.0f;
  const int32_t look = AnimationFor(kUnderConstruction, shownActivity_, damageLevel_, GetHitPointFraction(),
                                    &ModelHasAnimation, this, hold);
  // The same animation may still need a new position: as the share passes 0.4, animation 9 stays
  // but its held position moves from 0.2 to 0.4. Only a look without a held position can stop
  // here.
  if (look == animation_ && hold < 0.0f) return;
  const bool changed = look != constructionLook_;
  constructionLook_ = look;
  if (look != animation_) PlayAnimation(look, -1);
  if (hold >= 0.0f) SetAnimationPosition(hold);
  // Fire points and work slots are taken from the model's current look, so they are rebuilt when
  // the look changes and not on each gain of points.
  if (changed) {
    BuildFirePoints();
    LayoutWorkSlots(false);
  }
}

// Both callers turn away a building that is already destroyed, so this runs once per fall.
// TakeDamage passes false for the statistics because it counts the loss itself.
void Building::RunDestructionBookkeeping(bool wasComplete, bool statistics) {
  if (Services().invalidateBuildingSight && ValidPlayer(owner_)) Services().invalidateBuildingSight(owner_);
  targets[0] = targets[1] = object_handle::kNone;
  Deselect();
  Unhover();
  Player* owner = PlayerManager::GetPlayer(owner_);
  // The housing the owner holds for it: a building that falls mid-upgrade
  // gives back its old type's, not its target's.
  const BuildingTypeRecord* held = HeldTypeRecord();
  if (owner && wasComplete && held->housing > 0) owner->RemovePopulationCap(uint32_t(held->housing));
  if (inPlayerList_) BuildingManager::RemovePlayerBuilding(this);
  inPlayerList_ = 0;
  if (owner) owner->UpdateAreaCentre();
  // Everything queued is paid back, the population of a running unit too.
  for (int32_t i = 0; i < int32_t(queue_.Count()); ++i) RefundEntry(i);
  // Follows the refunds, which need the entries still in place.
  queue_.Reset();
  UngarrisonAll();
  const int32_t setter = GetFireSetter();
  // A fire source outside the ten players (a script or a broken record)
  // counts for nobody.
  if (statistics && owner && ValidPlayer(setter)) {
    owner->statistics.Add(PlayerStatistics::kBuildingsLost);
    owner->statistics.Add(PlayerStatistics::kBuildingsLostToPlayer + uint32_t(setter));
    if (Player* p = PlayerManager::GetPlayer(setter)) p->statistics.Add(PlayerStatistics::kBuildingsDestroyed);
  }
}

void Building::UpdateDamageLevel(bool withEffects) {
  const int32_t level = DamageLevelFor(GetHitPointFraction());
  const int32_t old = damageLevel_;
  if (level == old) return;
  // Stored before SetState and SelectAnimation run, since both choose the animation by this level.
  damageLevel_ = level;
  if (level == 0) {
    if (withEffects && typeRecord_) {
      if (Services().playEffect && typeRecord_->destructionEffect != -1)
        Services().playEffect(typeRecord_->destructionEffect, position, rotation);
      if (Services().playSoundAt && typeRecord_->destructionSound != -1)
        Services().playSoundAt(typeRecord_->destructionSound, position, 1.0f);
    }
    SetState(state_ == kUnderConstruction ? kDestroyedUnbuilt : kDestroyed);
    return;
  }
  if (state_ == kComplete) {
    SelectAnimation();
    SetAnimationPosition(0.0f);
  }
  // Effects belong to a worsening only, and to the level reached: a hit that takes the building
  // from 3 to 1 plays those of level 1 alone, and a repair from 1 to 2 plays none.
  if (withEffects && level < old && typeRecord_ && (level == 1 || level == 2)) {
    const int32_t effect = level == 1 ? typeRecord_->damageLevel1Effect : typeRecord_->damageLevel2Effect;
    const int32_t sound = level == 1 ? typeRecord_->damageLevel1Sound : typeRecord_->damageLevel2Sound;
    if (Services().playEffect && effect != -1) Services().playEffect(effect, position, rotation);
    if (Services().playSoundAt && sound != -1) Services().playSoundAt(sound, position, 1.0f);
  }
}

// Sets the value without damage effects and, unlike ChangeHitPoints, without regard to the damage
// switch or invulnerability. A value of 0 or less ends in Kill.
void Building::SetHitPoints(float value) {
  if (IsDeadOrRemoved() || !std::isfinite(value)) return;
  const float maximum = float(GetMaxHitPoints());
  hitPoints_ = value < maximum ? value : maximum;
  if (hitPoints_ <= 0.0f) {
    hitPoints_ = 0.0f;
    Kill();
    return;
  }
  UpdateDamageLevel(false);
}

void Building::SetHitPointPercent(float percent) {
  if (IsDeadOrRemoved() || std::isnan(percent)) return;
  if (percent < 0.0f) percent = 0.0f;
  if (percent > 100.0f) percent = 100.0f;
  const bool wasComplete = state_ == kComplete;
  const float maximum = float(GetMaxHitPoints());
  // A full 100 percent takes the maximum itself, which keeps float rounding from leaving the
  // building slightly short. At 25 percent of 800 the result is 200.
  hitPoints_ = percent == 100.0f ? maximum : maximum * percent * 0.01f;
  UpdateDamageLevel(false);
  // Destroyed without its effects, but its owner still loses what the
  // building gave: the housing, the area, the queue.
  if (IsDestroyed()) RunDestructionBookkeeping(wasComplete, false);
}

// Damage is a rate per second, scaled in turn by the attacking unit and the weapon's bonus against
// buildings, then reduced by armour and applied for the given duration. The hit points change
// before hero gains, power and statistics are settled, because those depend on whether this hit
// destroyed the building.
void Building::TakeDamage(SceneObject* attacker, float damage, float durationMs, const Z_Vector& impactPosition,
                          const Z_Quaternion& impactOrientation, int32_t weapon) {
  if (IsDeadOrRemoved() || !std::isfinite(damage) || !std::isfinite(durationMs)) return;
  if (Services().onAttacked) Services().onAttacked(*this, attacker);
  Unit* unit = nullptr;
  int32_t attackerPlayer = -1;
  const Z_Vector* attackerPosition = nullptr;
  if (attacker && !object_handle::IsInactive(attacker->GetHandle())) {
    switch (object_handle::KindOf(attacker->GetHandle())) {
      case object_handle::kUnit:
        unit = static_cast<Unit*>(attacker);
        attackerPlayer = unit->GetOwner();
        attackerPosition = &unit->position;
        break;
      case object_handle::kBuilding:
      case object_handle::kMapObject:
        attackerPlayer = static_cast<FlammableObject*>(attacker)->GetOwner();
        attackerPosition = &attacker->position;
        break;
      default: break;
    }
  }
  if (unit) {
    damage *= unit->damageMultiplier;
    if (Services().unitDamageFactor) damage *= Services().unitDamageFactor(*unit);
  }
  // A negative id or an absent record means no weapon: the power factor is then 1, and there is no
  // impact effect and no fire.
  const WeaponTypeRecord* w = weapon >= 0 ? GetWeaponTypeRecord(weapon) : nullptr;
  if (w && !w->present) w = nullptr;
  if (w && w->buildingBonusFlag && w->buildingBonusFactor > 0.0f) damage *= w->buildingBonusFactor;
  const float armour = typeRecord_ ? typeRecord_->armourValue : 0.0f;
  // Armour is taken off the rate, but at least 1 per second gets through. Damage of 50 against
  // armour of 10 over 500 ms gives 40 * 0.5 = 20; damage of 5 would give 0.5.
  float effective = std::fmax(1.0f, damage - armour) * durationMs * 0.001f;
  if (!(effective >= 0.0f) || !std::isfinite(effective)) effective = 0.0f;
  // Kept so that the attacker earns power only for points that were there: 20 damage against a
  // building with 5 left counts as 5.
  const float before = hitPoints_;
  if (hitPoints_ > 0.0f) ChangeHitPoints(-effective, false);
  // A building destroyed earlier was turned away at the top, so true here means that this hit
  // brought it down.
  const bool destroyedNow = IsDestroyed();

  if (unit) {
    if (Services().onDamageDealt) Services().onDamageDealt(*unit, effective, *this);
    if (unit->IsHero() && Services().heroDamageGain) Services().heroDamageGain(*unit, effective);
  }
  if (ValidPlayer(attackerPlayer) && attackerPosition) {
    const float weaponFactor = w ? w->powerFactor : 1.0f;
    const GameParametersRecord* parameters = Parameters();
    const float factor = parameters ? parameters->damagePowerFactor : 0.0f;
    if (Player* p = PlayerManager::GetPlayer(attackerPlayer))
      p->AddPowerFromDamage(std::fmin(effective, before) * weaponFactor * factor, *attackerPosition);
    if (destroyedNow) {
      if (Player* p = PlayerManager::GetPlayer(attackerPlayer))
        p->statistics.Add(PlayerStatistics::kBuildingsDestroyed);
      if (Player* o = PlayerManager::GetPlayer(owner_)) o->statistics.Add(PlayerStatistics::kBuildingsLost);
    }
  }
  if (w) {
    // Classes outside the impact table play nothing.
    const int32_t impact = UnitManager::GetImpactRecord(w->impactClass, classNumber);
    if (const ImpactRecord* r = impact >= 0 ? GetImpactRecord(impact) : nullptr; r && r->present) {
      if (Services().playSoundAt && r->field3.Int() != -1) Services().playSoundAt(r->field3.Int(), impactPosition, 1.0f);
      if (Services().playEffect && r->field4.Int() != -1)
        Services().playEffect(r->field4.Int(), impactPosition, impactOrientation);
    }
    if (w->fireDamage > 0.0f && !destroyedNow) AddFire(attackerPlayer, w->fireDamage, uint32_t(durationMs), true);
  }
  if (Services().alert) {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    // The local player is alerted to attacks on their own buildings and, with a different code, to
    // those on an ally's.
    if (owner_ == local) {
      Services().alert(type_ == kCatapultType ? 5 : 1, position, handle);
    } else if (owner_ >= 0 && owner_ <= 9 && local != 10 && PlayerManager::AreAllied(owner_, local)) {
      Services().alert(4, position, handle);
    }
  }
}

void Building::ConstructionStep(uint32_t now) {
  // The first call only records the time; counting from 0 would grant a new site progress for the
  // whole game so far.
  const uint32_t elapsed = updateTimeSet_ ? now - updateTime_ : 0;
  // The time is stored even when nobody is working, so workers who arrive later are not credited
  // with the idle stretch.
  updateTime_ = now;
  updateTimeSet_ = 1;
  if (state_ != kUnderConstruction || !typeRecord_) return;
  const uint32_t workers = CountWorkers();
  if (workers == 0) return;
  const float maximum = float(GetMaxHitPoints());
  float time = float(typeRecord_->productionTime.Int()) * constructionTimeMultiplier_;
  const GameParametersRecord* parameters = Parameters();
  const float reduction = parameters ? parameters->extraWorkerReduction : 0.0f;
  // Each extra worker shortens what is left after the one before. With 60,000 ms, a reduction of
  // 0.1 and three workers the time becomes 54,000 and then 48,600.
  for (uint32_t i = 1; i < workers; ++i) time -= time * reduction;
  float gain;
  const bool instant = Services().instantConstruction && Services().instantConstruction();
  // A time of 0 or less (no time, a multiplier of 0, a reduction of 1 or
  // more) finishes at once, as instant construction does.
  if (instant || !(time > 0.0f)) gain = maximum;
  else gain = (maximum - constructionStartHitPoints_) * float(elapsed) / time;
  if (gain > 0.0f) ChangeHitPoints(gain, false);
}

// ---- workers ----

bool Building::AddWorker(ObjectHandle unit) {
  // Refuses the empty handle and a unit already listed, so that one unit cannot count as two
  // workers in ConstructionStep.
  if (unit == object_handle::kNone || workers_.Find(unit)) return false;
  return workers_.AddTail(unit) != nullptr;
}

void Building::RemoveWorker(ObjectHandle unit) { workers_.RemoveValue(unit); }

// Counting also removes workers whose handle no longer finds a unit, so the result covers living
// units only and the method cannot be const.
uint32_t Building::CountWorkers() {
  for (auto* n = workers_.Head(); n;) {
    auto* next = n->next;
    if (!GetUnitByHandle(n->value)) workers_.Remove(n);
    n = next;
  }
  return workers_.Count();
}

// ---- state queries ----

bool Building::IsRemovable(uint32_t now) const {
  if (object_handle::IsInactive(handle)) return true;
  // The unsigned difference stays correct when the millisecond clock wraps around.
  return IsDestroyed() && now - stateTime_ > kRemoveAfterMs;
}

bool Building::IsUpgrading() const {
  const ProductionQueue::Entry* first = queue_.At(0);
  return first && first->kind == 3 && queue_.IsRunning();
}

bool Building::IsResourceSite() const {
  return typeRecord_ && (typeRecord_->harvestFlag || typeRecord_->mineFlag);
}

bool Building::IsUpgradeOf(int32_t type) const {
  int32_t t = type_;
  // A type counts as an upgrade of itself, and its predecessors are then followed one by one. The
  // step limit ends the walk should the records form a loop.
  for (int32_t step = 0; step < kTypeCount && t >= 0; ++step) {
    if (t == type) return true;
    const BuildingTypeRecord* r = TypeRecord(t);
    if (!r) return false;
    t = r->upgradedFrom;
  }
  return false;
}

uint32_t Building::CountQueued(int32_t kind, int32_t id) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < queue_.Count(); ++i) {
    const ProductionQueue::Entry* e = queue_.At(i);
    if (e->kind == kind && (id == -1 || e->id == id)) ++n;
  }
  return n;
}

int32_t Building::GetQueuedUnitType(uint32_t n) const {
  for (uint32_t i = 0; i < queue_.Count(); ++i) {
    const ProductionQueue::Entry* e = queue_.At(i);
    // The position n counts unit entries from 0 and drops only when the kind matches. In a queue
    // of technique, unit A, unit B, an n of 1 gives B.
    if (e->kind == 1 && n-- == 0) return e->id;
  }
  return -1;
}

uint32_t Building::GetQueuedBuildTimeSum() const {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < queue_.Count(); ++i) sum += queue_.GetBuildTime(i);
  return sum;
}

// ---- placement ----

void Building::SetPosition(const Z_Vector& p) {
  float width = 0.0f, height = 0.0f;
  if (Services().mapSize) Services().mapSize(width, height);
  Z_Vector at = p;
  if (width > 0.0f && height > 0.0f) {
    at.x = std::fmin(std::fmax(at.x, 0.0f), width);
    at.y = std::fmin(std::fmax(at.y, 0.0f), height);
  }
  // The height is sampled after the clamp, at the point where the building will really stand. It
  // replaces the z passed in whenever a terrain is installed.
  if (Services().terrainHeight) at.z = Services().terrainHeight(at.x, at.y);
  at.w = 1.0f;
  position = at;
  placementPosition = at;
  UpdateCullerCell();
  UpdateSpatialIndex();
  UpdateSight();
  PlaceModel();
  if (VisualBuilding* v = VisualBuildingManager::Get(visual)) v->SetPosition(position);
}

void Building::SetOrientation(const Z_Quaternion& q) {
  rotation = q;
  UpdateCullerCell();
  UpdateSpatialIndex();
  PlaceModel();
  if (VisualBuilding* v = VisualBuildingManager::Get(visual)) v->SetRotation(rotation);
}

// ---- activities and animations ----

int32_t Building::CompleteAnimation(int32_t activity, int32_t level) {
  // Rows are activities, and columns are damage levels 1 to 3 from worst to best: idle at level 3
  // gives animation 0, at level 1 animation 2. A level of 0 is read as 1.
  static const int32_t kTable[7][3] = {{2, 1, 0},    {7, 8, 6},    {22, 21, 20}, {25, 24, 23},
                                       {4, 5, 3},    {13, 12, 11}, {16, 15, 14}};
  if (activity < 0 || activity > 6) activity = 0;
  if (level < 1) level = 1;
  if (level > 3) level = 3;
  return kTable[activity][level - 1];
}

// A holdPosition of -1 tells the caller to let the animation play; 0 or more is the point at which
// to hold it. Being static and given the has callback, the choice depends on nothing but its
// arguments.
int32_t Building::AnimationFor(int32_t state, int32_t activity, int32_t level, float fraction, HasAnimationFn has,
                               const void* context, float& holdPosition) {
  holdPosition = -1.0f;
  switch (state) {
    case kUnderConstruction:
      // Models with all three stage animations change at 0.33 and 0.66, so a share of 0.5 shows
      // 17. Others hold animation 9 at the last fifth reached: 0.5 holds it at 0.4, and it never
      // goes past 0.8.
      if (has && has(context, 17) && has(context, 18) && has(context, 19))
        return fraction >= 0.66f ? 18 : fraction >= 0.33f ? 17 : 19;
      holdPosition = fraction >= 0.8f ? 0.8f : fraction >= 0.6f ? 0.6f : fraction >= 0.4f ? 0.4f
                   : fraction >= 0.2f ? 0.2f : 0.0f;
      return 9;
    case kDestroyed: return 10;
    case kDestroyedUnbuilt: return 26;
    default: return CompleteAnimation(activity, level);
  }
}

// Puts a start or end look between idle and a lasting activity. Asked to train while idle, it
// answers with the training start; asked to go idle while training, with the training end. A look
// already under way towards the request is kept, so asking again does not restart it.
int32_t Building::NextShownActivity(int32_t a, int32_t shown, bool immediate, int32_t level, HasAnimationFn has,
                                    const void* context) {
  int32_t s = a;
  if (!immediate) {
    if (a == kTraining) s = (shown == kTraining || shown == kTrainingStarting) ? shown : kTrainingStarting;
    else if (a == kResearching) s = (shown == kResearching || shown == kResearchStarting) ? shown : kResearchStarting;
    else if (a == kIdle) {
      if (shown == kResearching || shown == kResearchStarting) s = kResearchEnding;
      else if (shown == kTraining || shown == kTrainingStarting) s = kTrainingEnding;
      else if (IsTransition(shown)) s = shown;
    }
  }
  // A model without the bridging animation for this damage level goes straight to the requested
  // activity.
  if (IsTransition(s) && !(has && has(context, CompleteAnimation(s, level)))) s = a;
  return s;
}

bool Building::ModelHasAnimation(const void* context, int32_t animation) {
  return static_cast<const Building*>(context)->HasAnimation(animation);
}

bool Building::HasAnimation(int32_t animation) const {
  return modelCreated_ && model_.HasAnimationSet(animation);
}

void Building::SetActivity(int32_t a, bool immediate) {
  if (a == requestedActivity_ && a == shownActivity_) return;
  // The request is stored even when the shown look does not change, because Update falls back on
  // it once a bridging look has ended.
  requestedActivity_ = a;
  const int32_t s = NextShownActivity(a, shownActivity_, immediate, damageLevel_, &ModelHasAnimation, this);
  if (s == shownActivity_) return;
  shownActivity_ = s;
  if (state_ == kComplete) SelectAnimation();
}

void Building::SelectAnimation() {
  float hold = -1.0f;
  const int32_t index =
      AnimationFor(state_, shownActivity_, damageLevel_, GetHitPointFraction(), &ModelHasAnimation, this, hold);
  if (state_ == kUnderConstruction) constructionLook_ = index;
  PlayAnimation(index, -1);
  if (hold >= 0.0f) SetAnimationPosition(hold);
}

void Building::PlayAnimation(int32_t index, int32_t variant) {
  // Recorded before the model is consulted, so UpdateConstructionLook can compare looks even when
  // there is no model or it lacks the animation.
  animation_ = index;
  if (!modelCreated_ || !model_.HasAnimationSet(index)) return;
  if (variant < 0) model_.PlayAnimationSet(index, Now(), false, false, false);
  else model_.PlayAnimation(index, variant, Now(), false, false, false, false);
}

void Building::SetAnimationPosition(float fraction) {
  if (modelCreated_) model_.SetAnimationPosition(fraction, false, false);
}

// ---- sound, selection, attachments ----

void Building::PlayLoopedSound(int32_t sound, float volume) {
  BuildingServices& s = Services();
  if (loopedSoundHandle_) {
    const bool playing = s.isSoundPlaying && s.isSoundPlaying(loopedSoundHandle_);
    if (playing && sound == loopedSound_) return;
    if (playing && s.setSoundVolume) s.setSoundVolume(loopedSoundHandle_, volume);
    loopedSoundHandle_ = 0;
    loopedSound_ = -1;
  }
  if (sound < 0 || !s.playSoundAt) return;
  loopedSoundHandle_ = s.playSoundAt(sound, position, volume);
  loopedSound_ = loopedSoundHandle_ ? sound : -1;
}

void Building::StopLoopedSound(float volume) {
  // The sound is only given the new volume, and its handle is then forgotten; Remove passes 0 to
  // silence it.
  if (loopedSoundHandle_ && Services().setSoundVolume) Services().setSoundVolume(loopedSoundHandle_, volume);
  loopedSoundHandle_ = 0;
  loopedSound_ = -1;
}

void Building::Select() {
  if (!IsDeadOrRemoved()) selected_ = 1;
}

void Building::Deselect() {
  if (selected_ && Services().forgetSelection) Services().forgetSelection(*this);
  selected_ = 0;
}

void Building::Unhover() {
  // A selected building keeps its selection when the pointer leaves it. Callers that want both
  // gone call Deselect first.
  if (hovered_ && !selected_ && Services().forgetSelection) Services().forgetSelection(*this);
  hovered_ = 0;
}

Z_Matrix Building::WorldMatrix() const {
  Z_Matrix world;
  world.Identity();
  world.SetPositionRotation(position, rotation);
  return world;
}

bool Building::GetAttachmentPosition(uint32_t set, uint32_t index, Z_Vector& out) const {
  Z_OrientedBox box;
  if (!modelCreated_ || !model_.GetAttachmentPoint(set, index, box, true, false)) return false;
  const Z_Matrix world = WorldMatrix();
  // The box comes in model space, so its centre is carried into the world by the building's
  // position and rotation. The output is written only on success.
  Z_Vector at{box.centre.x, box.centre.y, box.centre.z, 1.0f};
  Z_Matrix::TransformPoint(world, at);
  out = at;
  return true;
}

bool Building::FindAttachmentByFlag(uint32_t bit, Z_Vector& out) const {
  if (!modelCreated_) return false;
  const int32_t bone = model_.FindBoneByFlags(bit);
  if (bone < 0) return false;
  const Z_Matrix world = WorldMatrix();
  Z_Vector at = model_.GetBonePosition(uint32_t(bone), true);
  at.w = 1.0f;
  Z_Matrix::TransformPoint(world, at);
  out = at;
  return true;
}

bool Building::GetCollisionBox(Z_OrientedBox& out) const {
  if (!modelCreated_ || !model_.GetAttachmentPoint(6, 0, out, true, false)) return false;
  out.Transform(Z_Matrix(position, rotation));
  return true;
}

// Tries the collision box, the culling box, the first mesh's bounds and finally a cube of the
// record's bounding radius, or of 1 without one. The output is filled in each case; false only
// says that the cube had to serve.
bool Building::GetFootprintBox(Z_OrientedBox& out) const {
  if (GetCollisionBox(out)) return true;
  Z_OrientedBox box;
  // A model without the footprint point stands on its bounding box: the
  // culling box, else its first mesh's bounds.
  bool found = modelCreated_ && model_.GetAttachmentPoint(2, 0, box, true, false);
  if (!found && modelCreated_ && model_.GetMeshOrientedBox(0, box)) found = true;
  if (!found) {
    const float r = typeRecord_ && typeRecord_->boundingRadius > 0.0f ? typeRecord_->boundingRadius : 1.0f;
    box.centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    box.halfExtents = Z_Vector{r, r, r, 0.0f};
  }
  // The box turns with the building about its point, as placement and the
  // work slots see it.
  box.Transform(Z_Matrix(position, rotation));
  out = box;
  return found;
}

float Building::GetFadeAlpha(uint32_t now) const {
  if (!IsDestroyed()) return 1.0f;
  const uint32_t t = now - stateTime_;
  if (t <= kFadeStartMs) return 1.0f;
  if (t >= kRemoveAfterMs) return 0.0f;
  // Fades by 0.0005 per ms, so 500 ms after the fade starts the alpha is 0.75.
  return 1.0f - float(t - kFadeStartMs) * 0.0005f;
}

void Building::GetShadeColour(float shade, float out[4]) {
  // A shade of 0 leaves full brightness and 100 gives 0.35; the alpha stays 1.
  const float x = 1.0f - shade * kShadeFactor;
  out[0] = out[1] = out[2] = x;
  out[3] = 1.0f;
}

// ---- upgrades applied to the building ----

void Building::ApplyUpgrade(int32_t t) {
  if (t == -1 || HasUpgrade(t)) return;
  const TechniqueTypeRecord* r = GetTechniqueTypeRecord(t);
  if (!r || !r->present) return;
  // The technique this one replaces is taken off first, so that the factors of the two do not
  // multiply.
  if (r->supersededTechnique != -1 && r->supersededTechnique != t) RemoveUpgrade(r->supersededTechnique);
  OfferUpgradeCommand(t);
  const uint32_t oldMaximum = GetMaxHitPoints();
  weaponOverride_ = r->missileWeapon;
  sightMultiplier_ *= Factor(r->sightFactor);
  hitPointMultiplier_ *= Factor(r->hitPointFactor);
  appliedUpgrades_.AddTail(t);
  UpdateSight();
  // The building gains the same points as its maximum: 400 of 1000 with a factor of 1.2 becomes
  // 600 of 1200. The old maximum had to be read before the multiplier changed.
  const float change = float(GetMaxHitPoints()) - float(oldMaximum);
  if (change != 0.0f) ChangeHitPoints(change, false);
}

void Building::RemoveUpgrade(int32_t t) {
  if (!HasUpgrade(t)) return;
  const TechniqueTypeRecord* r = GetTechniqueTypeRecord(t);
  appliedUpgrades_.RemoveValue(t);
  weaponOverride_ = -1;
  // Removal keeps the share instead of subtracting points, so it cannot bring a damaged building
  // down to 0: 300 of 1200 becomes 250 of 1000. The share must be read before the multiplier is
  // divided back.
  const float fraction = GetHitPointFraction();
  if (r && r->present) {
    sightMultiplier_ /= Factor(r->sightFactor);
    hitPointMultiplier_ /= Factor(r->hitPointFactor);
  }
  UpdateSight();
  const float maximum = float(GetMaxHitPoints());
  if (!IsDeadOrRemoved()) hitPoints_ = std::fmin(fraction * maximum, maximum);
}

void Building::ClearUpgrades() {
  appliedUpgrades_.Clear();
  weaponOverride_ = -1;
  sightMultiplier_ = hitPointMultiplier_ = 1.0f;
  UpdateSight();
}

bool Building::HasUpgrade(int32_t t) const { return appliedUpgrades_.Find(t) != nullptr; }

// Starts a walk that NextUpgrade continues until it returns -1. The cursor is a position counted
// from the head, so adding at the tail during the walk is fine, while removing an earlier entry
// would skip one.
int32_t Building::FirstUpgrade(uint32_t& cursor) const {
  cursor = 0;
  return NextUpgrade(cursor);
}

int32_t Building::NextUpgrade(uint32_t& cursor) const {
  uint32_t i = 0;
  for (auto* n = appliedUpgrades_.Head(); n; n = n->next, ++i)
    if (i == cursor) {
      ++cursor;
      return n->value;
    }
  return -1;
}

// ---- picking and sync ----

bool Building::HitByRay(const Z_Vector& origin, const Z_Vector& direction, bool deep) const {
  if (!modelCreated_) return false;
  // Dividing by the squared length below lets the direction have any length. A zero direction has
  // no ray and hits nothing.
  const float dd = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  if (!(dd > 0.0f)) return false;
  const Z_Matrix world = WorldMatrix();
  // Whether the ray meets one of the set's boxes (as its bounding sphere); a
  // pick box sunk under the terrain cannot be pointed at.
  auto meets = [&](uint32_t set, bool aboveTerrain) {
    for (uint32_t i = 0;; ++i) {
      Z_OrientedBox box;
      if (!model_.GetAttachmentPoint(set, i, box, true, false)) return false;
      Z_Vector c{box.centre.x, box.centre.y, box.centre.z, 1.0f};
      Z_Matrix::TransformPoint(world, c);
      if (aboveTerrain && Services().terrainHeight && Services().terrainHeight(c.x, c.y) > c.z + box.halfExtents.z)
        continue;
      // The largest half extent serves as the radius, so a long flat box is picked more generously
      // than its shape: half extents of 4, 1 and 1 give a sphere of 4.
      const float r = std::fmax(box.halfExtents.x, std::fmax(box.halfExtents.y, box.halfExtents.z));
      float t = ((c.x - origin.x) * direction.x + (c.y - origin.y) * direction.y + (c.z - origin.z) * direction.z) / dd;
      // The nearest point may not lie behind the origin; a box back there is then measured from
      // the origin itself.
      if (t < 0.0f) t = 0.0f;
      const float dx = origin.x + direction.x * t - c.x, dy = origin.y + direction.y * t - c.y,
                  dz = origin.z + direction.z * t - c.z;
      if (dx * dx + dy * dy + dz * dz <= r * r) return true;
    }
  };
  if (!meets(1, true)) return false;
  // A deep pick must also meet one of the inner boxes.
  return !deep || meets(4, false);
}

// Tests the projected centres of the pick boxes and not their outlines, so a box that merely
// overlaps the edge of the rectangle does not count. One centre inside is enough.
bool Building::IsInScreenRect(const Z_Rect& screen) const {
  if (!modelCreated_) return false;
  const Z_Matrix world = WorldMatrix();
  for (uint32_t i = 0;; ++i) {
    Z_OrientedBox box;
    if (!model_.GetAttachmentPoint(1, i, box, true, false)) return false;
    Z_Vector c{box.centre.x, box.centre.y, box.centre.z, 1.0f};
    Z_Matrix::TransformPoint(world, c);
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(c, x, y);
    if (screen.Contains(float(x), float(y))) return true;
  }
}

void Building::AddSyncValue() const { SyncCheckBuffer::AddFloat(kHitPointSyncId, hitPoints_); }
