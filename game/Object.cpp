/*
 * Runs a map object's whole life: placed from a type record, ticked, damaged, gathered from,
 * destroyed and handed back to its pool. Init builds the model first, enters the object in one
 * culler and at most one spatial index, and adds gear last; ReleaseToPool undoes this, clearing
 * type_ near the end because the removals still read it. Update is the simulation step, while
 * UpdateFrame moves the highlight and the knowledge shade. Damage goes through SetHealthLevel,
 * which picks the look, to Kill, which only marks the object; a later part of Update deletes it
 * once animation and fade-out are over. An object without a model still runs the same steps.
 */
#include "game/Object.h"

#include <cstdio>

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "game/GameSetup.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Fatal.h"
#include "foundation/SineTable.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "game/AreaDamage.h"
#include "game/GameClock.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/PlayerFactors.h"
#include "game/World.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_LineSegment.h"
#include "render/MeshTriangleGrid.h"
#include "render/SurfaceTriangle.h"
#include "render/Z_Mesh.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_SkinnedMesh.h"
#include "render/Z_Rasterizer.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "terrain/Z_Terrain.h"
#include "units/Unit.h"

namespace {

// Marks a time stamp that is not running. StepKnowledgeShade puts a stamp back to this value once
// it is more than a second old.
constexpr uint32_t kIdle = 0xFFFFFFFFu;
// The step that regrowth assumes for one Update call, whatever time has really passed. At a rate
// of 5 a call adds 0.5, so rates hold per second only while the object is ticked ten times a
// second.
constexpr float kTickSeconds = 0.1f;

uint32_t GameNow() { return GameClock::Instance().gameTime; }

const Z_Terrain* Terrain() { return World::Battle().GetTerrain(); }

bool Flag(int32_t v) { return v != 0; }

// A ray against a sphere: true when the ray's line passes within the radius
// ahead of the origin (or the origin is inside).
bool RayHitsSphere(const Z_Vector& origin, const Z_Vector& dir, const Z_Vector& centre, float radius) {
  // Finds the point of the ray nearest the centre and compares squared distances, so no root is
  // taken. The direction need not have unit length, since t is divided by its square. Example:
  // origin 0, direction (2, 0, 0), centre (10, 3, 0), radius 4 gives t = 20 / 4 = 5, a remaining
  // offset of (0, 3, 0), and 9 <= 16 is a hit.
  const float ox = centre.x - origin.x, oy = centre.y - origin.y, oz = centre.z - origin.z;
  const float dd = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
  const float r2 = radius * radius;
  const float o2 = ox * ox + oy * oy + oz * oz;
  if (o2 <= r2) return true;
  if (dd <= 0.0f) return false;
  const float t = (ox * dir.x + oy * dir.y + oz * dir.z) / dd;
  // The origin is known to be outside by now, so a negative t means the ray only moves away from
  // the sphere.
  if (t < 0.0f) return false;
  const float cx = ox - dir.x * t, cy = oy - dir.y * t, cz = oz - dir.z * t;
  return cx * cx + cy * cy + cz * cz <= r2;
}

// The exit of a ray from the origin through a box that holds the origin (its
// far side); false when the box does not hold it or the ray has no length.
bool RayExitFromBox(const Z_OrientedBox& box, float dx, float dy, Z_Vector& hit) {
  // Into box space: the inverse of the box pose.
  Z_Quaternion inverse = box.orientation;
  // Negating the vector part inverts a rotation only for a unit quaternion, so the box's
  // orientation must be normalised.
  inverse.x = -inverse.x;
  inverse.y = -inverse.y;
  inverse.z = -inverse.z;
  // The ray starts at the origin of the space the box is given in; seen from the box's centre that
  // is minus the centre. The w of 1 marks a point, the w of 0 below a direction.
  Z_Vector o{-box.centre.x, -box.centre.y, -box.centre.z, 1.0f};
  Z_Vector d{dx, dy, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(inverse, o);
  Z_Quaternion::RotateVector(inverse, d);
  const float h[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  const float po[3] = {o.x, o.y, o.z}, pd[3] = {d.x, d.y, d.z};
  float tExit = -1.0f;
  for (int a = 0; a < 3; ++a) {
    if (po[a] < -h[a] || po[a] > h[a]) return false;
    // A ray parallel to this pair of faces cannot leave through them, and the division below would
    // be by zero.
    if (pd[a] == 0.0f) continue;
    // Distance to the face the ray is heading for on this axis; the smallest of these is where it
    // leaves. With half extents (2, 1, 1), no turn, a centred origin and direction (1, 1), the
    // axes give 2 and 1, so the exit is at t = 1, the point (1, 1, 0).
    const float t = ((pd[a] > 0.0f ? h[a] : -h[a]) - po[a]) / pd[a];
    if (tExit < 0.0f || t < tExit) tExit = t;
  }
  if (tExit < 0.0f) return false;
  // Rotation keeps lengths, so the t found in box space also holds along the unrotated direction.
  hit = Z_Vector{dx * tExit, dy * tExit, 0.0f, 1.0f};
  return true;
}

// A gear target as the instance's unit, building or object target, by the
// handle's kind; anything else (none among it) is not handed on.
bool HandTarget(BattleGearInstance& g, ObjectHandle target) {
  if (target == object_handle::kNone) return false;
  switch (object_handle::KindOf(target)) {
    case object_handle::kUnit: return g.SetTargetUnit(target);
    case object_handle::kBuilding: return g.SetTargetBuilding(target);
    case object_handle::kMapObject: return g.SetTargetObject(target);
    default: return false;
  }
}

// Switches the instance on at its target; without one it takes (none, or
// one its filter refuses) it is switched on without.
void ActivateAt(BattleGearInstance& g, ObjectHandle target) {
  if (target != object_handle::kNone) {
    switch (object_handle::KindOf(target)) {
      case object_handle::kUnit:
        // A true result means the instance is already switched on, so the plain Activate at the
        // end must not run as well.
        if (g.ActivateOnUnit(target)) return;
        break;
      case object_handle::kBuilding:
        if (g.ActivateOnBuilding(target)) return;
        break;
      case object_handle::kMapObject:
        if (g.ActivateOnObject(target)) return;
        break;
      default: break;
    }
  }
  g.Activate();
}

}  // namespace

Object::Object() {
  // The list has to be set up before ResetFields, which clears it.
  destroyableBy_.Init(16, 16);
  ResetFields();
}

Object::~Object() {
  FreePickingVolumes();  // they borrow the model's meshes
  if (modelCreated_) model_.Release();
}

// ---- type fields ----

float Object::GetFireThreshold1() const { return type_ ? type_->fireThreshold1 : 0.0f; }
float Object::GetFireThreshold2() const { return type_ ? type_->fireThreshold2 : 0.0f; }
float Object::GetFireThreshold3() const { return type_ ? type_->fireThreshold3 : 0.0f; }
float Object::GetFireResistance() const { return type_ ? type_->fireResistance : 0.0f; }
float Object::GetFireDecay() const { return type_ ? type_->fireDecay : 0.0f; }
float Object::GetMaxFireValue() const { return type_ ? type_->fireMax : 0.0f; }
bool Object::CanBurn() const { return type_ && Flag(type_->canBurn); }
// Decides which culler and which index hold the object. Adding, updating and removing all ask it
// afresh, so type_ must stay the same from Init until the object has been taken out of both.
bool Object::InCommonIndex() const { return type_ && Flag(type_->commonIndex); }
// Kind -1 stands for no resource. Any other value counts as holding one, including kinds beyond
// the 0 and 1 tested below.
bool Object::HoldsResource() const { return type_ && type_->resourceKind != -1; }
bool Object::IsResourceKind0() const { return type_ && type_->resourceKind == 0; }
bool Object::IsResourceKind1() const { return type_ && type_->resourceKind == 1; }
int32_t Object::GetNameTextId() const { return type_ ? type_->nameTextId : -1; }
int32_t Object::GetDescriptionTextId() const { return type_ ? type_->descriptionTextId : -1; }

// The cap of 0.99 keeps the factor (0.99 - m) in the fade steps from going negative, which would
// turn fading out into fading in.
float Object::MinimumSeeThroughAlpha() const {
  const float m = type_ ? type_->seeThroughMinAlpha : 0.0f;
  return m < 0.99f ? m : 0.99f;
}

// ---- scene object ----

void Object::SetScale(const Z_Vector& s) { ChangeScale(scale, s); }

void Object::SetScaleModifier(const Z_Vector& s) { ChangeScale(scaleModifier, s); }

// The first argument is a reference to one of the two scale members, so the product given to the
// model already contains the new value. An unchanged scale returns early and spares the culler and
// index updates; w is neither compared nor stored.
void Object::ChangeScale(Z_Vector& stored, const Z_Vector& s) {
  if (s.x == stored.x && s.y == stored.y && s.z == stored.z) return;
  stored.x = s.x;
  stored.y = s.y;
  stored.z = s.z;
  UpdateCullerCell();
  UpdateSpatialIndex();
  if (modelCreated_)
    model_.SetScale(Z_Vector{scale.x * scaleModifier.x, scale.y * scaleModifier.y, scale.z * scaleModifier.z, 1.0f},
                    false);
}

void Object::UpdateCullerCell() {
  SObjectVisibilityCuller& culler =
      InCommonIndex() ? SObjectVisibilityCuller::Secondary() : SObjectVisibilityCuller::Primary();
  culler.UpdateObject(*this);
}

// Types outside the common index go by their category. A category without an index leaves the
// object in none, and Init, this method and the removal all pass over that case in the same way.
void Object::UpdateSpatialIndex() {
  if (InCommonIndex()) SpatialIndexes::Get(SpatialIndexes::kObjects).Update(*this);
  else if (ObjectIntervalIndex* index = SpatialIndexes::Category(type_ ? type_->indexCategory : -1))
    index->Update(*this);
}

void Object::RemoveFromCuller() {
  SObjectVisibilityCuller& culler =
      InCommonIndex() ? SObjectVisibilityCuller::Secondary() : SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp()) culler.Remove(*this);
  // Cleared even when the culler is not set up, so that ReleaseToPool's test of the cell sees the
  // object as already out.
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

void Object::RemoveFromSpatialIndex() {
  if (InCommonIndex()) SpatialIndexes::Get(SpatialIndexes::kObjects).Remove(*this);
  else if (ObjectIntervalIndex* index = SpatialIndexes::Category(type_ ? type_->indexCategory : -1))
    index->Remove(*this);
  spatialIndexEntry = kNoIndexEntry;
}

bool Object::IsHiddenFrom(int32_t player) const { return !ObjectServices::InLineOfSight(player, position.x, position.y); }

// ---- fields ----

void Object::ResetFields() {
  // Used by the constructor, by Init and by ResetForPool. It leaves destroyed_, visual_ and
  // modelCreated_ alone, so a caller that starts a new life must set those itself, as Init does.
  typeId_ = -1;
  owner_ = -1;
  creationTime_ = 0;
  lastUpdateTime_ = 0;
  type_ = nullptr;
  health_ = 0.0f;
  // No level yet. SetHealthLevel takes the first level it works out without effects, so a freshly
  // placed object makes no damage noise.
  healthLevel_ = -1;
  modelResourceId_ = -1;
  destroyable_ = invincible_ = used_ = corrupted_ = collapsePending_ = nearFadeTriggered_ = 0;
  tintColour_ = Z_Color(0.99f, 0.99f, 0.99f, 1.0f);
  gearTarget_ = object_handle::kNone;
  destroyableBy_.Clear();
  damageSoundId_ = -1;
  damageSoundHandle_ = 0;
  lastTickTime_ = kIdle;
  previousPosition_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  previousRotation_ = Z_Quaternion{};
  crossFadeStart_ = crossFadeDuration_ = 0;
  crossFadeFrom_ = crossFadeTo_ = 0.0f;
  tintLevel_ = 0.0f;
  restorePending_ = fading_ = nearFadeActive_ = 0;
  destroyTime_ = restoreStart_ = fadeStepTime_ = 0;
  seeThroughAlpha_ = 1.0f;
  highlight_ = 0.0f;
  hovered_ = selected_ = lifetimeSuspended_ = 0;
  claimed = 0;
  claimer = -1;
  owningBuilding = nullptr;
  containedOre_ = 0.0f;
  workSlotCount_ = 0;
  for (WorkSlot& w : workSlots_) w = WorkSlot{};
  innateGearCount_ = givenGearCount_ = 0;
  activeGear_ = firstInnate_ = -1;
  // The bits keep their storage between lives: no allocation per object.
  for (Z_BitArray* bits : {&knownBy_, &sightedBy_}) {
    if (bits->BitCount() == uint32_t(kPlayerCount)) bits->ClearAll();
    else bits->Allocate(kPlayerCount);
  }
  classMask_ = classMaskCopy_ = 0;
  knownSince_ = lostSince_ = flashSince_ = kIdle;
}

// With no type and destroyed_ set, a pooled object is inert: Update returns at once and SetHealth
// refuses values until Init runs.
void Object::ResetForPool() {
  ResetFields();
  ResetFireState();
  destroyed_ = 1;
  visual_ = nullptr;
  radius = 0.0f;
  sizeInCells = 0;
}

// ---- life cycle ----

int32_t Object::ChooseModelVariant(const ObjectTypeRecord& type, int32_t variant) {
  // Variant 1 to 10 names an entry of the set, -1 asks for a weighted draw, and any other value
  // gives -1, meaning no model. Only the draw uses the synchronised random stream; a missing set
  // or a fixed variant leaves it where it was.
  if (type.modelVariantSet == -1) return -1;
  const Table62Record* set = GetModelVariantSetRecord(type.modelVariantSet);
  if (!set || !set->present) return -1;
  const int32_t pairs[10][2] = {{set->model1, set->weight1}, {set->model2, set->weight2}, {set->model3, set->weight3},
                                {set->model4, set->weight4}, {set->model5, set->weight5}, {set->model6, set->weight6},
                                {set->model7, set->weight7}, {set->model8, set->weight8}, {set->model9, set->weight9},
                                {set->model10, set->weight10}};
  // A fixed variant ignores the weight, and may itself give -1 when that entry holds no model.
  if (variant >= 1 && variant <= 10) return pairs[variant - 1][0];
  if (variant != -1) return -1;
  // Weights are summed in 64 bits: absolute values of extreme data cannot wrap.
  int64_t total = 0;
  for (const auto& p : pairs)
    if (p[0] != -1) total += p[1] < 0 ? -int64_t(p[1]) : int64_t(p[1]);
  if (total <= 0) return -1;
  // One draw in 0..total inclusive, so every placement draws exactly once.
  const uint32_t range = total >= 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(total + 1);
  Z_Random& random = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kMapObjects);
  const int64_t d = int64_t(random.Below(range));
  int64_t sum = 0;
  // Walks the running sum until it reaches the draw. With weights 1 and 3 the total is 4 and the
  // draw 0 to 4: 0 and 1 choose the first entry, 2, 3 and 4 the second. Entries of weight 0 are
  // passed over, or a draw of 0 could land on one standing first.
  for (const auto& p : pairs) {
    if (p[0] == -1 || p[1] == 0) continue;
    sum += p[1] < 0 ? -int64_t(p[1]) : int64_t(p[1]);
    if (sum >= d) return p[0];
  }
  return -1;
}

// The order matters throughout: fields are wiped before owner and type are stored, the type is
// looked up before the model is chosen, and the model is built before the boxes, picking grids and
// work slots that are read from it.
void Object::Init(const Z_Matrix& placement, int32_t typeId, int32_t owner, int32_t variant) {
  const uint32_t now = GameNow();
  ResetFields();
  owner_ = owner;
  typeId_ = typeId;
  destroyed_ = 0;
  position = Z_Vector{placement.m[3][0], placement.m[3][1], placement.m[3][2], 1.0f};
  Z_Matrix::GetRotation(placement, rotation);
  rotation.Normalize();
  // The handle must be live before InitModel, which gives it to the model as the owner of its
  // events, and before the index insertion and the gear, which use it too.
  ActivateHandle();
  modelCreated_ = 0;
  type_ = GetObjectTypeRecord(typeId);
  const ObjectTypeRecord& type = *type_;

  modelResourceId_ = ChooseModelVariant(type, variant);
  InitModel();
  if (modelCreated_) model_.SetTintAlpha(tintLevel_, true);

  // Works only because destroyed_ was cleared above; SetHealth ignores a destroyed object.
  SetHealth(float(type.maxHealth));
  destroyable_ = Flag(type.destroyableByAnyone) ? 1 : 0;

  Z_OrientedBox box;
  // Attachment set 0 supplies the footprint and set 2 the culling box. Without a model, or without
  // that set, the extents stay as they were.
  if (modelCreated_ && model_.GetAttachmentPoint(0, 0, box, false, false)) footprintHalfExtents = box.halfExtents;
  if (modelCreated_ && model_.GetAttachmentPoint(2, 0, box, false, false)) {
    cullHalfExtents = box.halfExtents;
    cullOffset = Z_Vector{box.centre.x, box.centre.y, box.centre.z, 1.0f};
  }
  footprintHalfExtents.w = cullHalfExtents.w = 1.0f;

  SetContainedResource(type.initialOre);

  if (InCommonIndex()) {
    SObjectVisibilityCuller::Secondary().AddObject(*this);
    SpatialIndexes::Get(SpatialIndexes::kObjects).Insert(*this, handle & 0xFFFFu);
  } else {
    SObjectVisibilityCuller::Primary().AddObject(*this);
    if (ObjectIntervalIndex* index = SpatialIndexes::Category(type.indexCategory)) index->Insert(*this, handle & 0xFFFFu);
  }

  BuildPickingVolumes();
  // Both halves of the pose pair start equal, so a reader comparing them sees no jump from the
  // zero pose that ResetFields left.
  previousPosition_ = position;
  previousRotation_ = rotation;
  classNumber = type.classNumber == -1 ? 2 : type.classNumber;
  creationTime_ = now;

  ObjectServices& services = ObjectServices::Installed();
  // The hook may be absent, and then the object lives without a visual; code that uses visual_ has
  // to allow for null.
  visual_ = services.createVisual ? services.createVisual(*this) : nullptr;
  LayOutWorkSlots(true);
  BuildFirePoints();
  SetRadius(type.radius);
  placementPosition = position;
  objectFlag = 0;

  if (Flag(type.givesLineOfSight) && services.addSightGiver) services.addSightGiver(*this);
  if (type.innateGear != -1) AddInnateGear(type.innateGear, object_handle::kNone);
  // A collapsible object stands still until StartCollapse restarts its animation.
  if (Flag(type.collapsible) && modelCreated_) model_.StopAnimation(false);
  // Turns up to two class numbers into bits: 3 and 5 give 8 | 32 = 40. Numbers outside 0 to 31 are
  // left out, as shifting a 32-bit value that far is undefined.
  for (int32_t c : {type.classNumberA, type.classNumberB})
    if (c >= 0 && c < 32) classMask_ |= 1u << c;
  classMaskCopy_ = classMask_;
  // Starts the one-second opening shade that StepKnowledgeShade plays for knowledge-gated types.
  if (Flag(type.knowledgeGated)) flashSince_ = now;
  if (type.givenGear != -1) GiveBattleGear(type.givenGear);
}

// A false return leaves modelCreated_ at 0, and the object goes on without a model. A missing id
// or render context counts as normal; a model that fails to build is fatal unless the caller
// passes false.
bool Object::InitModel(bool fatal) {
  if (modelResourceId_ == -1) return false;
  Z_RenderContext* context = ObjectManager::GetRenderContext();
  // Without a render context (tools, headless tests) objects are simulated
  // without models: nothing simulated may depend on having one.
  if (!context) return false;
  // The model is never drawn (its visual is), so the material set is the
  // visual's choice and the parts only drawing needs are left out: skin
  // weights, sub-models, colliders and cloth always; meshes unless the type
  // reads them. Bones, attachment points, animation clocks and events stay.
  uint8_t skip[4] = {uint8_t(!type_ || ModelKeepsMeshes(*type_) ? 0 : 1), 1, 1, 1};
  model_.SetUseGameRandom(true);
  bool built = model_.Init(modelResourceId_, context, 0, nullptr, skip);
  // Without a skeleton the animation clocks run on the meshes: such a model
  // keeps them, or its animations would neither advance nor raise events.
  if (built && skip[0] && !model_.GetSkeleton() && !model_.GetModelData()->meshes.empty()) {
    skip[0] = 0;
    built = model_.Init(modelResourceId_, context, 0, nullptr, skip);
  }
  if (!built) {
    if (!fatal) return false;
    char text[96];
    std::snprintf(text, sizeof text, "Model Initialization Failed, Resource ID: %d", modelResourceId_);
    FatalError(Z_String(text));
  }
  model_.SetUseGameRandom(true);
  if (const ModelResourceRecord* r = GetModelResourceRecord(modelResourceId_); r && r->present)
    SetScaleModifier(Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f});
  model_.SetEventOwner(GetHandle());
  model_.SetAllClothAttachmentsEnabled(false, true);
  model_.SetEffectAttachmentsEnabledByFlags(false, 0x10000000u, 0x20000000u, true);
  model_.PlayAnimationSet(0, GameNow(), false, false, false);
  // From here on the other methods may use model_; they all test this flag, not the resource id.
  modelCreated_ = 1;
  return true;
}

// Types whose triangles are read outside drawing. Mesh picking is one: BuildPickingVolumes makes
// its grids from these meshes, so without them a segment would find nothing to hit.
bool Object::ModelKeepsMeshes(const ObjectTypeRecord& type) {
  return Flag(type.commonIndex) || Flag(type.meshPicking) || Flag(type.walkableSurface);
}

// These are cache hints through a GCC and Clang builtin. They change no state, so adding or
// dropping one affects speed but not results.
void Object::PrefetchForView() const {
  __builtin_prefetch(this);
  __builtin_prefetch(&position);
  __builtin_prefetch(&destroyed_);
  __builtin_prefetch(&destroyTime_);
  __builtin_prefetch(&fading_);
  __builtin_prefetch(&owningBuilding);
  model_.PrefetchAnimationState();
}

const MeshTriangleGrid* Object::GetWalkableCollision() const {
  if (walkableSurfaceId_ == 0) return nullptr;
  const WalkableSurfaceSet* set = WalkableSurfaceManager::FindById(walkableSurfaceId_);
  // The owner is compared as well as the id, so a set that belongs to another object is not
  // returned as this one's.
  return set && set->ownerHandle == handle ? &set->Grid() : nullptr;
}

void Object::ReleaseToPool() {
  // Guards against coming back in: the releases and hooks below run outside code that may end up
  // here again for the same object.
  if (beingReset_) return;
  beingReset_ = 1;
  // The gear attached to the object goes while its handle still names it:
  // its slots first, so that none keeps a released instance.
  ClearBattleGear();
  gearInstances.ReleaseAll(handle);
  radius = 0.0f;
  sizeInCells = 0;
  StopDamageSound(0.0f);
  ObjectServices& services = ObjectServices::Installed();
  if (services.removeSightGiver) services.removeSightGiver(*this);
  // The hook is called while the flags still say hovered or selected; they are cleared only
  // afterwards.
  if ((hovered_ || selected_) && services.forgetSelection) services.forgetSelection(*this);
  hovered_ = selected_ = 0;
  if (visual_ && services.unlinkVisual) services.unlinkVisual(*visual_);
  visual_ = nullptr;
  StopFireEffects();
  FreePickingVolumes();
  // A live handle takes the base class's full reset. With an inactive one, only the culler and
  // index entries that are still held are removed here.
  if (!object_handle::IsInactive(handle)) SceneObject::Reset();
  else {
    if (cullerCell != -1) RemoveFromCuller();
    if (spatialIndexEntry != kNoIndexEntry) RemoveFromSpatialIndex();
  }
  typeId_ = -1;
  owner_ = -1;
  damageSoundId_ = -1;
  damageSoundHandle_ = 0;
  claimed = 0;
  claimer = -1;
  destroyed_ = 1;
  health_ = 0.0f;
  walkableSurfaceId_ = 0;
  ClearInnateGear();
  givenGearCount_ = 0;
  if (modelCreated_) model_.Release();
  modelCreated_ = 0;
  // Must follow the removals above: they ask InCommonIndex and the index category, which are read
  // from the type.
  type_ = nullptr;
  ResetFireState();
  beingReset_ = 0;
}

// ---- the tick ----

void Object::Update(uint32_t now) {
  // An object without a type is in the pool or not yet placed. The steps below depend on their
  // order, above all the fades, the collapse before the destroyed check, and the pose copy at the
  // end.
  if (!type_) return;
  const ObjectTypeRecord& type = *type_;
  // Runs before StepRestore because it clears restorePending_; in the other order an object near
  // the camera's target would be faded back in and out within one tick.
  StepCameraFade(now);
  if (modelCreated_) model_.UpdateAnimation(now, false, false, -1);
  ObjectServices& services = ObjectServices::Installed();
  // Forgets a sound that has ended, so that PlayDamageSound can start the same one again. Without
  // the hook the handle is dropped as if the sound had ended.
  if (damageSoundHandle_ != 0 && !(services.isSoundPlaying && services.isSoundPlaying(damageSoundHandle_))) {
    damageSoundId_ = -1;
    damageSoundHandle_ = 0;
  }
  StepRestore(now);
  if (collapsePending_) Collapse(now);
  // The pose is advanced for every animating object, drawn or not: the model
  // instance has no cheaper step that keeps its clocks and events right.
  if (Flag(type.animates) && modelCreated_) model_.AdvanceTo(now, false);
  UpdateFire();
  StepCrossFade(now);
  // Recomputed from the alpha on each tick, by exact comparison with 1; that is why StepRestore
  // sets the alpha to exactly 1 at its end.
  fading_ = seeThroughAlpha_ != 1.0f ? 1 : 0;
  if (IsDead()) {
    Deselect();
    ClearHover();
  }
  if (destroyed_) {
    // Holds back the fade-out while the destruction animation, set 5, is still playing. An object
    // without a model, or showing another set, has nothing to wait for.
    const bool animationDone =
        !modelCreated_ || model_.GetAnimationSet() != 5 || model_.IsAnimationAtEnd() || !model_.IsAnimationPlaying();
    // Starts the fade-out clock once. A type that keeps its destroyed state gets no time here, so
    // its progress stays 0 and it remains on the map after Kill.
    if (destroyTime_ == 0 && animationDone && !Flag(type.keepsDestroyedState)) destroyTime_ = now;
    if (GetDestroyProgress() >= 1.0f) {
      // The object may be back in its pool after this call, so the method returns without touching
      // another field.
      ObjectManager::Instance().DeleteObject(this);
      return;
    }
  }
  // The lifetime is in seconds and the clock in milliseconds: a lifetime of 30 ends once more than
  // 30000 have passed since Init.
  if (type.lifetimeSeconds > 0.0f && !destroyed_ && !lifetimeSuspended_ &&
      float(now - creationTime_) > type.lifetimeSeconds * 1000.0f) {
    RunLifetime(now);
    // An inactive handle means that the end of life also took the object away, so nothing more may
    // be done with it.
    if (object_handle::IsInactive(handle)) return;
  }
  // The camera fade did not touch the object in this tick, so its alpha may climb back. The start
  // time is now, which means the first rise comes with the next tick.
  if (!nearFadeActive_ && seeThroughAlpha_ < 1.0f && !restorePending_) {
    restorePending_ = 1;
    restoreStart_ = now;
  }
  // Holds for one tick: StepCameraFade must set it again each time to keep the restore from
  // starting.
  nearFadeActive_ = 0;
  if (HoldsResource()) {
    const float growth = GetRegrowthRate() * kTickSeconds;
    if (growth > 0.0f) {
      containedOre_ += growth;
      // Regrowth stops at the type's maximum. The look is refreshed along with it, so a resource
      // that recovers climbs back through its depletion stages.
      if (containedOre_ > type.maxOre) containedOre_ = type.maxOre;
      RefreshDepletionLook();
    }
  }
  // Copied after the step, so during the next tick these hold the pose this one ended with.
  previousPosition_ = position;
  previousRotation_ = rotation;
  lastUpdateTime_ = lastTickTime_ = now;
}

void Object::RunLifetime(uint32_t) {
  if (type_->endOfLifeGear == -1) {
    Kill();
    return;
  }
  // The end gear takes over the object; it stays alive. Added once, so the
  // list does not fill up tick after tick.
  for (uint32_t i = 0; i < innateGearCount_; ++i)
    if (innateGear_[i] == type_->endOfLifeGear) return;
  AddInnateGear(type_->endOfLifeGear, object_handle::kNone);
}

// The id is noted before the instance is made and stays in the list even when no instance can be
// had. RunLifetime relies on that list to see that the end-of-life gear was already added.
void Object::AddInnateGear(int32_t gearId, ObjectHandle target) {
  const bool first = innateGearCount_ == 0;
  if (innateGearCount_ < uint32_t(kMaxGear)) innateGear_[innateGearCount_++] = gearId;
  BattleGearInstance* g = BattleGearInstancePool::CreateInstance(gearId);
  if (!g) return;
  if (first) {
    // The index alone is not enough, because the pool reuses instances; SetGearTarget compares the
    // use number too before it touches this one.
    firstInnate_ = g->index;
    firstInnateUse_ = g->useNumber;
  }
  // Object and owner are filled in before activation, so the instance is complete when it starts
  // to act.
  g->AttachToObject(handle);
  g->ownerPlayer = owner_;
  ActivateAt(*g, target);
}

void Object::UpdateFrame(uint32_t frameTime) {
  const float step = ObjectManager::Instance().FrameStep();
  // The highlight ramps instead of switching: with a frame step of 0.25 it takes four frames to
  // reach 1 and four to fall back. The clamps below catch the overshoot of the last step.
  if (hovered_ || selected_) highlight_ += step;
  else if (highlight_ != 0.0f) highlight_ -= step;
  if (highlight_ < 0.0f) highlight_ = 0.0f;
  if (highlight_ > 1.0f) highlight_ = 1.0f;
  if (type_ && Flag(type_->knowledgeGated) && visual_) StepKnowledgeShade(frameTime);
}

void Object::StepKnowledgeShade(uint32_t frameTime) {
  // Gives the age of a stamp in seconds, from 0 to 1, or -1 when it is not running. It takes the
  // stamp by reference and sets it idle after one second, so each transition plays once.
  auto age = [frameTime](uint32_t& stamp) -> float {
    if (stamp == kIdle) return -1.0f;
    const float t = float(frameTime - stamp) * 0.001f;
    if (t > 1.0f) {
      stamp = kIdle;
      return -1.0f;
    }
    return t;
  };
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const float flash = age(flashSince_), known = age(knownSince_), lost = age(lostSince_);
  float shade;
  // The first case that fits decides. For an ally the opening shade falls from 1 to 0.5: 400 ms
  // in, it is 1 - 0.5 * 0.4 = 0.8. A newly known object rises from 0 to 0.5, a lost one sinks from
  // 0.5 to 0, and to everyone else a new one fades from 1 to nothing.
  if (PlayerManager::AreAllied(local, owner_)) shade = flash < 0.0f ? 0.5f : 1.0f - 0.5f * flash;
  else if (IsKnownToPlayer(local)) shade = known < 0.0f ? 0.5f : 0.5f * known;
  else if (lost >= 0.0f) shade = 0.5f - 0.5f * lost;
  else if (flash >= 0.0f) shade = 1.0f - flash;
  else shade = 0.0f;
  // Uses the same field as the camera fade and so replaces whatever StepCameraFade and StepRestore
  // left there.
  seeThroughAlpha_ = shade;
  fading_ = 1;
}

// ---- fades ----

void Object::StepCameraFade(uint32_t now) {
  if (!type_ || !visual_ || !Flag(type_->seeThroughCamera) || type_->seeThroughRadius <= 0) return;
  // Set by the frame: the camera looks at this point.
  const float dx = position.x - ObjectManager::cameraTargetX, dy = position.y - ObjectManager::cameraTargetY;
  const float r = float(type_->seeThroughRadius);
  const float d2 = dx * dx + dy * dy;
  // Leaving here without setting nearFadeActive_ is what lets Update begin the restore once the
  // camera's target has moved away.
  if (d2 > r * r) return;
  const float m = MinimumSeeThroughAlpha();
  if (ObjectManager::Instance().WasVisible(*this)) {
    // Zero marks the first tick of a fade: there is no earlier step to measure from, so this tick
    // only notes the time.
    if (fadeStepTime_ != 0) {
      seeThroughAlpha_ -= float(now - fadeStepTime_) * kSeeThroughRate * (0.99f - m);
      if (seeThroughAlpha_ < m) seeThroughAlpha_ = m;
    }
  } else {
    // An object that was not visible goes straight to its minimum, since nobody sees the jump.
    seeThroughAlpha_ = m;
  }
  fadeStepTime_ = now;
  // The alpha allowed at this distance runs from m at the centre to 0.99 at the rim. With m = 0.2,
  // radius 10 and distance 5 it is 0.2 + 0.25 * 0.79, about 0.4. It is applied at once, even on a
  // fade's first tick.
  const float limit = m + d2 / (r * r) * (0.99f - m);
  if (seeThroughAlpha_ > limit) seeThroughAlpha_ = limit;
  nearFadeActive_ = 1;
  restorePending_ = 0;
}

void Object::StepRestore(uint32_t now) {
  if (!fading_ || !restorePending_) return;
  const float m = MinimumSeeThroughAlpha();
  seeThroughAlpha_ += float(now - restoreStart_) * kSeeThroughRate * (0.99f - m);
  restoreStart_ = now;
  // Close to the top the alpha snaps to exactly 1, which ends the fade. Clearing fadeStepTime_
  // makes the next camera fade begin with a fresh time instead of one long step.
  if (seeThroughAlpha_ >= 0.99f) {
    seeThroughAlpha_ = 1.0f;
    fading_ = restorePending_ = 0;
    fadeStepTime_ = 0;
  }
}

void Object::StartCrossFade(uint32_t durationMs, float target) {
  crossFadeStart_ = GameNow();
  crossFadeDuration_ = durationMs;
  // Starts from the present level, so a cross-fade that interrupts another goes on without a jump.
  crossFadeFrom_ = tintLevel_;
  crossFadeTo_ = target;
  // A cross-fade of no length reaches its target at once.
  if (durationMs == 0) InitMeshes(target, false);
}

void Object::StepCrossFade(uint32_t now) {
  // A duration of 0 means that no cross-fade is running.
  if (crossFadeDuration_ == 0) return;
  const uint32_t e = now - crossFadeStart_;
  float level;
  if (e > crossFadeDuration_) {
    level = crossFadeTo_;
    crossFadeDuration_ = 0;
  } else {
    // Linear between the two levels: from 0 to 1 over 1000 ms, 250 ms in gives 0.25. The branch
    // above covers a tick that lands past the end, so the target is met exactly.
    level = crossFadeFrom_ + float(e) / float(crossFadeDuration_) * (crossFadeTo_ - crossFadeFrom_);
  }
  InitMeshes(level, false);
}

// Stores the level and passes it to the model as tint alpha; no mesh is built. The level is kept
// without a model too, so a cross-fade runs the same either way.
void Object::InitMeshes(float level, bool) {
  tintLevel_ = level;
  if (modelCreated_) model_.SetTintAlpha(level, true);
}

void Object::SetCorrupted(bool corrupted) {
  if ((corrupted_ != 0) == corrupted) return;
  corrupted_ = corrupted ? 1 : 0;
  // Corruption fades the tint to 1 and its end fades it back to 0. A dead object stays tinted,
  // since Kill has sent it to 1 as well.
  if (corrupted) StartCrossFade(kCrossFadeMs, 1.0f);
  else if (!IsDead()) StartCrossFade(kCrossFadeMs, 0.0f);
}

// ---- damage ----

void Object::AddHealth(float amount, bool) {
  // A negative amount is damage. An invincible object ignores healing as well as harm, and the
  // destroyed_ test at the end keeps an object from being killed twice.
  if (IsDead()) {
    Deselect();
    ClearHover();
  }
  if (invincible_) return;
  health_ += amount;
  SetHealthLevel();
  if (health_ <= 0.0f && !destroyed_) Kill();
}

// Changes the level but does not kill: with a value of 0 or less the object stays undestroyed
// until AddHealth or TakeDamage next finds its health used up.
void Object::SetHealth(float value) {
  if (destroyed_) return;
  health_ = value;
  SetHealthLevel();
}

float Object::GetHealthFraction() const {
  // A type without health would divide by zero; it counts as having none left, which is level 0.
  if (!type_ || type_->maxHealth == 0) return 0.0f;
  return health_ / float(type_->maxHealth);
}

void Object::SetHealthLevel() {
  const float f = GetHealthFraction();
  // Splits health into thirds: 150 of 300 is 0.5 and so level 2. Everything below runs only when
  // the level changes, so repeated small hits within one third cause no effects.
  const int32_t level = f > 0.666f ? 3 : f > 0.333f ? 2 : f > 0.0f ? 1 : 0;
  if (level == healthLevel_) return;
  const int32_t previous = healthLevel_;
  healthLevel_ = level;
  if (previous == -1 || !type_) return;  // the first level is where the object starts
  const uint32_t now = GameNow();
  int32_t set = -1;
  bool cue = false;
  if (level == 3) set = 0;
  else if (level == 2) set = 7, cue = true;
  else if (level == 1) set = 6, cue = true;
  // The second argument grows as health falls: 2 at level 2, 3 at level 1 and 4 at level 0.
  if (level < 3) LaunchBurningDebris(kForceLaunch, uint32_t(4 - level));
  // Level 0 has no set here, because Kill starts the destruction animation. A model that lacks the
  // wanted set keeps the one it is showing.
  if (set != -1 && modelCreated_ && model_.HasAnimationSet(set) && model_.GetAnimationSet() != set)
    StartAnimationSet(set, now);
  UpdateFireEffects();
  if (cue) {
    ObjectServices::PlayEffect(type_->damageLevelEffect, position);
    ObjectServices::PlaySound(type_->damageLevelSound, &position);
  }
}

void Object::StartAnimationSet(int32_t set, uint32_t now) {
  if (modelCreated_) model_.PlayAnimationSet(set, now, false, false, false);
}

// Allies are refused first, then players who do not know of a knowledge-gated object. The list of
// unit types comes last and lets its members through even when the object is not destroyable in
// general.
bool Object::CanBeDamagedBy(const Unit& unit) const {
  if (PlayerManager::AreAllied(unit.GetOwner(), owner_)) return false;
  if (type_ && Flag(type_->knowledgeGated) && !IsKnownToPlayer(unit.GetOwner())) return false;
  if (destroyable_ && !IsDead()) return true;
  return destroyableBy_.Find(unit.GetTypeId()) != nullptr;
}

void Object::AddDestroyableUnitType(int32_t unitType) {
  if (!destroyableBy_.Find(unitType)) destroyableBy_.AddTail(unitType);
}

void Object::TakeDamage(SceneObject* attacker, float damage, uint32_t ms, int32_t weapon) {
  if (!type_) return;
  Unit* unit = attacker && object_handle::KindOf(attacker->GetHandle()) == object_handle::kUnit
                   ? static_cast<Unit*>(attacker)
                   : nullptr;
  // Types that are neither open to everyone nor able to burn accept only units that pass
  // CanBeDamagedBy. For the others any attacker will do, a null one included.
  if (!Flag(type_->destroyableByAnyone) && !CanBurn()) {
    if (!unit || !CanBeDamagedBy(*unit)) return;
  }
  ObjectServices& services = ObjectServices::Installed();
  if (services.onObjectAttacked) {
    services.onObjectAttacked(*this, attacker);
    if (!type_) return;  // the owner's reaction removed the object
  }
  if (unit) damage *= GetDifficultyFactorFor(unit->GetOwner()) * GetPlayerSlotLevelFactor(unit->GetOwner());
  // Armour comes off the damage per second before the time is applied: 30 against armour 10 over
  // 500 ms takes 20 * 0.5 = 10 health.
  const float e = (damage - type_->armour) * float(ms) * 0.001f;
  if (!destroyed_ && !invincible_) {
    health_ -= e;
    SetHealthLevel();
    if (health_ <= 0.0f) Kill();
  }
  // The player held responsible for the fire, taken from the attacking unit or building; -1 when
  // there is neither.
  int32_t setter = -1;
  if (unit) {
    setter = unit->GetOwner();
    if (services.onUnitDamaged) services.onUnitDamaged(*unit, e, *this);
  } else if (attacker && object_handle::KindOf(attacker->GetHandle()) == object_handle::kBuilding) {
    setter = static_cast<Building*>(attacker)->GetOwner();
  }
  // Fire is added apart from the health loss, so an object that is invincible or already destroyed
  // still gets it.
  if (weapon != -1) {
    const WeaponTypeRecord* w = GetWeaponTypeRecord(weapon);
    if (w && w->present && w->fireDamage > 0.0f) AddFire(setter, w->fireDamage, ms, true);
  }
}

// Marks the object destroyed and starts its last show, but removes nothing. The zero destroyTime_
// leaves it to Update to begin the fade-out after the animation and to delete the object.
void Object::Kill() {
  const uint32_t now = GameNow();
  health_ = 0.0f;
  destroyed_ = 1;
  destroyTime_ = 0;
  if (modelCreated_) model_.SetHold(false);
  if (modelCreated_ && model_.HasAnimationSet(5)) {
    // Set 5 may already be showing, as it is also the look of a resource below its lowest
    // threshold. It is restarted in either case, so the destruction plays from its beginning.
    if (model_.GetAnimationSet() != 5) StartAnimationSet(5, now);
    model_.StopAnimation(false);
    model_.RestartAnimation(now, false);
  }
  if (type_) {
    ObjectServices::PlayEffect(type_->destructionEffect, position);
    ObjectServices::PlaySound(type_->destructionSound, &position);
  }
  StartCrossFade(kCrossFadeMs, 1.0f);
  // Innate gear ends with the object's life. The list of given gear is left as it is until the
  // gear is removed or the object released.
  ClearInnateGear();
}

void Object::StartCollapse() {
  if (!type_ || !Flag(type_->collapsible) || collapsePending_) return;
  if (modelCreated_) model_.RestartAnimation(GameNow(), false);
  // Only a request: the impact, with its damage and effects, happens in the next Update, which
  // calls Collapse.
  collapsePending_ = 1;
  ObjectServices::PlayEffect(type_->collapseStartEffect, position);
  ObjectServices::PlaySound(type_->collapseStartSound, &position);
}

void Object::Collapse(uint32_t now) {
  collapsePending_ = 0;
  Z_Vector at = position;
  if (modelCreated_ && model_.GetBoneCount() > 0) {
    // Bone 0 from the pose at this game time, whether or not the view
    // skipped bone work: the impact point decides the simulation.
    model_.AdvanceTo(now, false);
    // The bone is in the model's space, so the object's own pose is applied to get the point on
    // the map.
    Z_Vector bone = model_.GetBonePosition(0, true);
    Z_Matrix world;
    GetWorldMatrix(world);
    Z_Matrix::TransformPoint(world, bone);
    at = Z_Vector{bone.x, bone.y, bone.z, 1.0f};
  }
  const float ground = World::BattleGroundHeight(at.x, at.y);
  // An impact point below the ground is lifted onto it; one above stays where it is.
  if (ground > at.z) at.z = ground;
  ObjectServices::PlayEffect(type_->collapseEffect, at);
  ObjectServices::PlaySound(type_->collapseSound, &at);
  if (type_->collapseWeapon != -1) {
    // The weapon's own damage, spread by its radius; the collapsing object
    // itself is spared.
    const WeaponTypeRecord* w = GetWeaponTypeRecord(type_->collapseWeapon);
    if (w && w->present) ApplyAreaDamage(at, this, w->damage, type_->collapseWeapon, 0, handle);
  }
  if (ObjectServices::InLineOfSight(PlayerManager::GetLocalPlayerIndex(), at.x, at.y)) {
    ObjectServices& services = ObjectServices::Installed();
    const float dx = at.x - ObjectManager::cameraTargetX, dy = at.y - ObjectManager::cameraTargetY;
    const float d2 = dx * dx + dy * dy;
    float strength = 0.0f;
    // Full strength within 20 units of the camera's target, then falling with the squared distance
    // to nothing at 30. At a squared distance of 650 it is 2.5 * (1 - 250 * 0.002) = 1.25.
    if (d2 <= 400.0f) strength = 2.5f;
    else if (d2 <= 900.0f) strength = 2.5f * (1.0f - (d2 - 400.0f) * 0.002f);
    if (strength > 0.0f && services.shakeCamera) services.shakeCamera(strength);
  }
  destroyed_ = 1;
  health_ = 0.0f;
  // Set directly instead of through Kill, so no destruction animation or effect follows the
  // collapse. Time 1 lies near the start of the clock: at 60000 with a fade-out of 2000 the
  // progress is about 30, and Update deletes the object in the same tick.
  destroyTime_ = 1;
}

float Object::GetDestroyProgress() const {
  if (!destroyed_ || destroyTime_ == 0) return 0.0f;
  // A type without a fade-out leaves at once once its destroy time is set.
  if (!type_ || type_->fadeOutMs <= 0) return 1.0f;
  // Not capped, so callers test for 1 or more. It reads the game clock itself instead of taking
  // the tick's time.
  return float(GameNow() - destroyTime_) / float(type_->fadeOutMs);
}

void Object::PlayAnimation(int32_t set) {
  if (!modelCreated_) return;
  StartAnimationSet(set, GameNow());
  // StartAnimationSet leaves the picking grids alone; this method rebuilds them and is the dearer
  // of the two.
  BuildPickingVolumes();
}

// Mesh flags 4 and 16 mark meshes that are never picked.
void Object::BuildPickingVolumes() {
  // The old grids go first, so each early return leaves the object with none instead of stale
  // ones.
  FreePickingVolumes();
  if (!type_ || !Flag(type_->meshPicking) || !modelCreated_) return;
  for (uint32_t i = 0; i < model_.GetMeshCount() && i < Z_ModelInstance::kMaxMeshes; ++i) {
    const Z_SkinnedMesh* skinned = model_.GetMesh(i);
    const Z_Mesh* mesh = skinned ? skinned->GetMesh() : nullptr;
    if (!mesh || (mesh->GetFlags() & (4u | 16u))) continue;
    // The triangle records are built once on the shared mesh and kept.
    const_cast<Z_Mesh*>(mesh)->BuildTriangles();
    // Stored under the mesh's own number, because IntersectSegment asks the model by that number
    // whether the mesh is visible. Meshes passed over leave a null entry.
    pickingVolumes_[i] = std::make_unique<MeshTriangleGrid>();
    pickingVolumes_[i]->Build(*mesh, MeshTriangleGrid::kLayoutVolume, 8);
  }
}

void Object::FreePickingVolumes() {
  for (auto& v : pickingVolumes_) v.reset();
}

bool Object::OverlapsVolume(const Z_OrientedBox& volume) const {
  // Tests the boxes of attachment set 4, the same set GetAttachmentPointWorld reads. Without a
  // model the count is 0 and nothing overlaps.
  const uint32_t n = GetAttachmentPointCount(4);
  for (uint32_t i = 0; i < n; ++i) {
    Z_OrientedBox box;
    if (GetAttachmentPointWorld(i, box) && Z_OrientedBox::Intersects(box, volume)) return true;
  }
  return false;
}

uint32_t Object::PickingVolumeCount() const {
  uint32_t n = 0;
  for (const auto& v : pickingVolumes_) n += v ? 1 : 0;
  return n;
}

bool Object::IntersectSegment(const Z_LineSegment& segment, Z_Vector& point, Z_Vector& normal, int32_t& surfaceKind) {
  bool found = false;
  float best = 0.0f;
  for (uint32_t i = 0; i < Z_ModelInstance::kMaxMeshes; ++i) {
    if (!pickingVolumes_[i] || !model_.IsMeshVisible(i)) continue;
    Z_Vector hit;
    SurfaceTriangle* t = pickingVolumes_[i]->PickSegment(segment, position, rotation, hit);
    if (!t) continue;
    const float d2 = Z_Vector::DistanceSquared(hit, segment.start);
    // Keeps the hit nearest the segment's start over all meshes. The found flag is needed because
    // best starts at 0, which no distance could beat. On a miss the three outputs are left
    // untouched.
    if (found && d2 >= best) continue;
    found = true;
    best = d2;
    point = hit;
    normal = t->plane.normal;
    surfaceKind = GetSurfaceEffectKind(t->flags);
  }
  return found;
}

bool Object::IntersectRay(const Z_Vector& origin, const Z_Vector& direction, float length, Z_Vector& point,
                          Z_Vector& normal, int32_t& surfaceKind) {
  // The length counts in units of the direction vector: direction (0, 0, 2) with length 5 reaches
  // 10 units. Pass a unit direction to have it mean distance.
  const Z_LineSegment segment(origin, Z_Vector{origin.x + direction.x * length, origin.y + direction.y * length,
                                               origin.z + direction.z * length, 1.0f});
  return IntersectSegment(segment, point, normal, surfaceKind);
}

void Object::PlayDamageSound(int32_t soundId, float fadeTime) {
  // Asking again for the sound that is already playing does nothing, so a caller may repeat the
  // request without restarting it.
  if (soundId == damageSoundId_ && damageSoundHandle_ != 0) return;
  StopDamageSound(fadeTime);
  damageSoundHandle_ = ObjectServices::PlaySound(soundId, &position);
  // Handle 0 means that the sound did not start. The id is then forgotten, so the next request
  // tries again.
  damageSoundId_ = damageSoundHandle_ != 0 ? soundId : -1;
}

void Object::StopDamageSound(float fadeTime) {
  ObjectServices& services = ObjectServices::Installed();
  if (damageSoundHandle_ != 0 && services.stopSound) services.stopSound(damageSoundHandle_, fadeTime);
  damageSoundId_ = -1;
  damageSoundHandle_ = 0;
}

void Object::Select() { selected_ = 1; }

void Object::Deselect() {
  if (selected_ && ObjectServices::Installed().forgetSelection) ObjectServices::Installed().forgetSelection(*this);
  selected_ = 0;
}

void Object::ClearHover() {
  // A selected object skips the hook, since forgetting it here would take away the selection along
  // with the hover.
  if (hovered_ && !selected_ && ObjectServices::Installed().forgetSelection)
    ObjectServices::Installed().forgetSelection(*this);
  hovered_ = 0;
}

// ---- resources ----

void Object::SetContainedResource(float amount) {
  // The cap applies to types that hold a resource; for the rest the amount is stored as given.
  if (HoldsResource() && amount > type_->maxOre) amount = type_->maxOre;
  containedOre_ = amount;
  RefreshDepletionLook();
}

// What was really taken is not reported. With 3 left, asking for 5 leaves 0, so a caller that
// needs the true amount must read it beforehand.
void Object::RemoveResource(float amount) {
  containedOre_ -= amount;
  if (containedOre_ < 0.0f) containedOre_ = 0.0f;
  RefreshDepletionLook();
}

void Object::RefreshDepletionLook() {
  if (!HoldsResource() || !Flag(type_->depletionLook)) return;
  const float r = containedOre_;
  // Checked from the highest threshold down, so they must rise from 1 to 4. With 10, 20, 30 and 40
  // and an amount of 25, the third test is the first to pass and set 6 is shown.
  const int32_t set = r >= type_->depletionThreshold4   ? 0
                      : r >= type_->depletionThreshold3 ? 7
                      : r >= type_->depletionThreshold2 ? 6
                      : r >= type_->depletionThreshold1 ? 4
                                                        : 5;
  // Acts only on a change of set; otherwise regrowth, which comes here on each tick, would keep
  // restarting the animation.
  if (modelCreated_ && model_.GetAnimationSet() != set) {
    StartAnimationSet(set, GameNow());
    UpdateFireEffects();
  }
}

float Object::GetGatherRate() const {
  if (!type_) return 0.0f;
  // An object with an owning building uses the alternative figures. Capacity and regrowth below
  // switch by the same rule.
  return owningBuilding ? type_->gatherRateAlt : type_->gatherRate;
}

float Object::GetGatherCapacity() const {
  if (!type_) return 0.0f;
  return owningBuilding ? type_->gatherCapacityAlt : type_->gatherCapacity;
}

float Object::GetRegrowthRate() const {
  if (!type_) return 0.0f;
  return owningBuilding ? type_->regrowthRateAlt : type_->regrowthRate;
}

// ---- work slots ----

void Object::LayOutWorkSlots(bool clearOccupants) {
  int32_t count = type_ ? type_->workSlotCount : 0;
  // A negative count must become 0 before the unsigned conversion, which would turn it into a huge
  // number and so into the maximum of slots.
  if (count < 0) count = 0;
  workSlotCount_ = uint32_t(count) > kMaxWorkSlots ? kMaxWorkSlots : uint32_t(count);
  Z_OrientedBox box;
  const bool haveBox = modelCreated_ && model_.GetAttachmentPoint(6, 0, box, true, false);
  for (uint32_t i = 0; i < workSlotCount_; ++i) {
    WorkSlot& w = workSlots_[i];
    // Passing false lays the slots out again while the units keep their places by slot number.
    if (clearOccupants) w.occupant = nullptr;
    // Slot i faces (0, -1) turned by i steps of a full turn / count.
    const float angle = 6.2831853f / float(workSlotCount_) * float(i);
    // With four slots, number 0 faces (0, -1) and number 1, a quarter turn on, faces (1, 0).
    const float dx = FastSin(angle), dy = -FastCos(angle);
    Z_Vector hit{0.0f, 0.0f, 0.0f, 1.0f};
    // Puts the slot where its direction leaves the box of attachment set 6. Without that box, or
    // when the box does not hold the model's origin, the slot stays at the origin itself.
    if (haveBox) RayExitFromBox(box, dx, dy, hit);
    w.x = hit.x;
    w.y = hit.y;
    w.z = hit.z;
  }
}

void Object::GetWorldMatrix(Z_Matrix& out) const {
  out = Z_Matrix(position, rotation);
}

bool Object::GetWorkSlotPosition(uint32_t slot, Z_Vector& out) const {
  if (slot >= workSlotCount_) return false;
  // Slots are kept in the model's space, so they follow the object when it moves or turns and need
  // no new layout.
  Z_Vector p{workSlots_[slot].x, workSlots_[slot].y, workSlots_[slot].z, 1.0f};
  Z_Matrix world;
  GetWorldMatrix(world);
  Z_Matrix::TransformPoint(world, p);
  if (type_ && Flag(type_->terrainFollowing)) p.z = World::BattleGroundHeight(p.x, p.y);
  out = p;
  return true;
}

bool Object::FindNearestWorkSlot(const Z_Vector& point, uint32_t& slot, float& distanceSquared, bool freeOnly) const {
  slot = kNoWorkSlot;
  for (uint32_t i = 0; i < workSlotCount_; ++i) {
    if (freeOnly && workSlots_[i].occupant) continue;
    Z_Vector p;
    GetWorkSlotPosition(i, p);
    const float dx = p.x - point.x, dy = p.y - point.y;
    const float d2 = dx * dx + dy * dy;
    // Distance is measured on the flat, without height, and equal distances keep the lower slot.
    // The slot test stands in for a starting distance, so distanceSquared means something only
    // when the result is true.
    if (slot == kNoWorkSlot || d2 < distanceSquared) {
      slot = i;
      distanceSquared = d2;
    }
  }
  return slot != kNoWorkSlot;
}

// Replaces whoever was there without asking. The pointer is only borrowed, so a unit that goes
// away has to be cleared through ReleaseWorkSlotsOf.
void Object::SetWorkSlotOccupant(uint32_t slot, Unit* unit) {
  if (slot < workSlotCount_) workSlots_[slot].occupant = unit;
}

Unit* Object::GetWorkSlotOccupant(uint32_t slot) const { return slot < workSlotCount_ ? workSlots_[slot].occupant : nullptr; }

bool Object::IsWorkSlotOccupied(uint32_t slot) const { return GetWorkSlotOccupant(slot) != nullptr; }

void Object::ReleaseWorkSlotsOf(const Unit* unit) {
  if (!unit) return;
  for (uint32_t i = 0; i < workSlotCount_; ++i)
    if (workSlots_[i].occupant == unit) workSlots_[i].occupant = nullptr;
}

int32_t Object::FindWorkSlotOf(const Unit* unit) const {
  if (!unit) return -1;
  for (uint32_t i = 0; i < workSlotCount_; ++i)
    if (workSlots_[i].occupant == unit) return int32_t(i);
  return -1;
}

// An object without slots counts as fully occupied, which suits a caller looking for room.
bool Object::AreAllWorkSlotsOccupied() const {
  for (uint32_t i = 0; i < workSlotCount_; ++i)
    if (!workSlots_[i].occupant) return false;
  return true;
}

// ---- knowledge ----

bool Object::IsKnownToPlayer(int32_t player) const {
  if (player < 0 || player >= kPlayerCount) return false;
  // The size is checked first so that a bit outside the storage is not read. Beyond the bits, a
  // player who exists and whose slot has kind 10 knows every object.
  if (knownBy_.BitCount() == uint32_t(kPlayerCount) && knownBy_.Test(uint32_t(player))) return true;
  return PlayerManager::GetPlayer(player) && GameSetup::Instance().slots[player].kind == 10;
}

bool Object::IsSightedBy(int32_t player) const {
  if (player < 0 || player >= kPlayerCount) return false;
  if (sightedBy_.BitCount() == uint32_t(kPlayerCount) && sightedBy_.Test(uint32_t(player))) return true;
  return PlayerManager::GetPlayer(player) && GameSetup::Instance().slots[player].kind == 10;
}

// Marks one player only; unlike SetKnownToPlayerAndAllies it does not reach the allies.
void Object::SetSightedBy(int32_t player, bool v) {
  if (player >= 0 && player < kPlayerCount && sightedBy_.BitCount() == uint32_t(kPlayerCount))
    sightedBy_.Set(uint32_t(player), v);
}

void Object::SetKnownToPlayerAndAllies(int32_t player) {
  if (player < 0 || player >= kPlayerCount || knownBy_.BitCount() != uint32_t(kPlayerCount)) return;
  const bool wasKnown = knownBy_.Test(uint32_t(player));
  knownBy_.Set(uint32_t(player), true);
  // Shares the knowledge with those who are active allies at this moment. An alliance made later
  // brings nothing over by itself.
  for (int32_t other = 0; other < kPlayerCount; ++other) {
    const Player* p = PlayerManager::GetPlayer(other);
    if (p && p->active && PlayerManager::AreAllied(player, other)) knownBy_.Set(uint32_t(other), true);
  }
  // Starts the one-second fade-in for the local player's own first knowledge; a repeated call does
  // not restart it.
  if (!wasKnown && player == PlayerManager::GetLocalPlayerIndex()) knownSince_ = GameNow();
}

bool Object::IsSelectableBy(int32_t player) const {
  if (!type_) return false;
  // Player -1 skips the knowledge test and asks just whether the type can be selected at all.
  if (player != -1 && !PlayerManager::AreAllied(player, owner_) && Flag(type_->knowledgeGated) &&
      !IsKnownToPlayer(player))
    return false;
  return Flag(type_->selectable);
}

// ---- geometry ----

void Object::PlaceAt(float x, float y, float heightAboveGround) {
  float width = 0.0f, depth = 0.0f;
  if (const Z_Terrain* t = Terrain()) {
    width = t->Width();
    depth = t->Depth();
  }
  auto clamp = [](float v, float extent) {
    // Written as a negated test so that a NaN also ends up at 0. On a map 64 wide, 70 becomes
    // 63.999, which stays inside the far edge. Without terrain the extent is 0 and no upper limit
    // applies.
    if (!(v > 0.0f)) return 0.0f;
    const float high = extent - 0.001f;
    return extent > 0.0f && v > high ? high : v;
  };
  x = clamp(x, width);
  y = clamp(y, depth);
  position = Z_Vector{x, y, World::BattleGroundHeight(x, y) + heightAboveGround, 1.0f};
  // Culler and index go by position, so both are refreshed straight after the move.
  UpdateCullerCell();
  UpdateSpatialIndex();
  // Placing is not movement: the previous position moves along, so no step is seen between the old
  // and the new spot.
  previousPosition_ = position;
  placementPosition = position;
}

void Object::PlaceOnGround(const Z_Vector& point) { PlaceAt(point.x, point.y, 0.0f); }

void Object::SetTransform(const Z_Matrix& matrix) {
  Z_Matrix::GetRotation(matrix, rotation);
  rotation.Normalize();
  previousRotation_ = rotation;
  const float x = matrix.m[3][0], y = matrix.m[3][1];
  // PlaceAt wants a height above ground, so the ground is taken off here and added again there: z
  // 12 over ground 10 passes 2 and gives 12. If the point is clamped to the map, the object keeps
  // that height over the ground at its new place.
  PlaceAt(x, y, matrix.m[3][2] - World::BattleGroundHeight(x, y));
}

uint32_t Object::GetAttachmentPointCount(uint32_t set) const {
  if (!modelCreated_) return 0;
  const std::vector<Z_AttachmentPoint>* points = model_.GetAttachmentPointSet(set);
  return points ? uint32_t(points->size()) : 0;
}

bool Object::GetAttachmentPoint(uint32_t set, uint32_t index, Z_OrientedBox& out) const {
  if (!modelCreated_ || index >= GetAttachmentPointCount(set)) return false;
  return model_.GetAttachmentPoint(set, index, out, true, false);
}

bool Object::GetAttachmentPointWorld(uint32_t index, Z_OrientedBox& out) const {
  if (!GetAttachmentPoint(4, index, out)) return false;
  Z_Matrix world;
  GetWorldMatrix(world);
  out.Transform(world);
  return true;
}

bool Object::SphereInWorld(uint32_t set, uint32_t i, Z_Vector& centre, float& radius) const {
  Z_OrientedBox box;
  if (!GetAttachmentPoint(set, i, box)) return false;
  Z_Matrix world;
  GetWorldMatrix(world);
  centre = box.centre;
  centre.w = 1.0f;
  Z_Matrix::TransformPoint(world, centre);
  // The attachment box stands for a sphere, and its x half extent is the radius.
  radius = box.halfExtents.x;
  return true;
}

bool Object::IsHitByRay(const Z_Vector& origin, const Z_Vector& direction, bool inner) const {
  auto counts = [&](uint32_t set, uint32_t i) {
    Z_Vector c;
    float r = 0.0f;
    if (!SphereInWorld(set, i, c, r)) return false;
    // A sphere wholly under the ground cannot be hit: centre height 3 with radius 2 tops out at 5,
    // below ground at 6.
    if (World::BattleGroundHeight(c.x, c.y) > c.z + r) return false;
    return RayHitsSphere(origin, direction, c, r);
  };
  const uint32_t outer = GetAttachmentPointCount(1);
  for (uint32_t i = 0; i < outer; ++i) {
    if (!counts(1, i)) continue;
    if (!inner) return true;
    const uint32_t n = GetAttachmentPointCount(4);
    for (uint32_t k = 0; k < n; ++k)
      if (counts(4, k)) return true;
    // The inner test does not depend on which outer sphere was hit, so once it fails, further
    // outer hits could not change the answer.
    return false;
  }
  return false;
}

bool Object::IsInScreenRect(const Z_Rect& screen) const {
  const uint32_t n = GetAttachmentPointCount(1);
  for (uint32_t i = 0; i < n; ++i) {
    Z_Vector c;
    float r = 0.0f;
    if (!SphereInWorld(1, i, c, r)) continue;
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(c, x, y);
    // Only the projected centre counts; a sphere that merely reaches into the rectangle is not
    // taken.
    if (screen.Contains(float(x), float(y))) return true;
  }
  return false;
}

// ---- gear ----

bool Object::GiveBattleGear(int32_t gearId) {
  // All refusals come before the manager is asked, so that no slot is taken for gear the object
  // cannot hold. Without a running manager the gear is recorded with slot -1.
  if (gearId < 0 || HasBattleGear(gearId) || givenGearCount_ >= uint32_t(kMaxGear)) return false;
  int32_t slot = -1;
  if (BattleGearManager::IsInitialised()) {
    slot = BattleGearManager::GiveToObject(handle, gearId, owner_);
    if (slot == -1) return false;
  }
  return AttachBattleGear(gearId, slot);
}

// Records gear whose slot has already been obtained. On false the object has not taken the slot
// over, and it remains the caller's concern.
bool Object::AttachBattleGear(int32_t gearId, int32_t slot) {
  if (gearId < 0 || HasBattleGear(gearId) || givenGearCount_ >= uint32_t(kMaxGear)) return false;
  givenGearSlot_[givenGearCount_] = slot;
  givenGear_[givenGearCount_++] = gearId;
  return true;
}

bool Object::RemoveBattleGear(int32_t gearId) {
  for (uint32_t i = 0; i < givenGearCount_; ++i) {
    if (givenGear_[i] != gearId) continue;
    const int32_t slot = givenGearSlot_[i];
    // Closes the gap in both arrays together, which keeps the order of the rest and each gear
    // beside its slot.
    for (uint32_t k = i + 1; k < givenGearCount_; ++k) {
      givenGear_[k - 1] = givenGear_[k];
      givenGearSlot_[k - 1] = givenGearSlot_[k];
    }
    --givenGearCount_;
    if (activeGear_ == gearId) activeGear_ = -1;
    // The slot is given back after the lists are in order, so the object no longer claims the gear
    // when the manager is called.
    if (slot != -1) BattleGearManager::ReleaseCarriedSlot(slot, handle);
    return true;
  }
  return false;
}

bool Object::HasBattleGear(int32_t gearId) const {
  for (uint32_t i = 0; i < givenGearCount_; ++i)
    if (givenGear_[i] == gearId) return true;
  return false;
}

void Object::ClearBattleGear() {
  const uint32_t count = givenGearCount_;
  // Emptied before the slots go back, so a query during the release finds no gear. The entries
  // beyond the count are still there for the loop to read.
  givenGearCount_ = 0;
  activeGear_ = -1;
  for (uint32_t i = 0; i < count; ++i)
    if (givenGearSlot_[i] != -1) BattleGearManager::ReleaseCarriedSlot(givenGearSlot_[i], handle);
}

void Object::ClearInnateGear() {
  innateGearCount_ = 0;
  firstInnate_ = -1;
  gearInstances.ReleaseAll(handle);
}

void Object::TriggerUseGear() {
  // Noted even when the type has no gear for use. The target is the one last given to
  // SetGearTarget, so that has to be set beforehand.
  used_ = 1;
  if (type_ && type_->useGear != -1) AddInnateGear(type_->useGear, gearTarget_);
}

void Object::SetGearTarget(ObjectHandle target) {
  // Kept for a later TriggerUseGear, whether or not an instance is there to take it now.
  gearTarget_ = target;
  BattleGearInstance* g = BattleGearInstancePool::GetInstance(firstInnate_);
  // The first innate instance while it is still the use the object took.
  if (g && g->InUse() && g->useNumber == firstInnateUse_ && g->ownerObject == handle) HandTarget(*g, target);
}

BattleGearSlot* Object::FindBattleGear(int32_t gearId) const {
  for (uint32_t i = 0; i < givenGearCount_; ++i)
    if (givenGear_[i] == gearId) return BattleGearManager::FindUsedSlot(givenGearSlot_[i]);
  return nullptr;
}

// Naming gear that the object does not carry clears the active one instead of leaving the old
// choice in place.
void Object::SetActiveGear(int32_t gearId) { activeGear_ = HasBattleGear(gearId) ? gearId : -1; }
