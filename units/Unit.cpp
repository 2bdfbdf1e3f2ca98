/*
 * Carries one battle unit through its life in a pooled slot: it is set up from a type record,
 * moved, turned, equipped and in the end released. Init resets the slot, builds the model, makes
 * the synchronised draws, then sets scale, culling, gear and health; Reinit swaps type and owner
 * in place, and Release detaches the unit before clearing it. Attributes are computed on demand
 * from the type record, overrides, techniques and multipliers, while sight radius, health and
 * footprint are stored and need their refresh calls after a change. Moves end by updating the
 * culler cell and the spatial index. Model building and animation lookups go through function
 * pointers shared by all units, and StateDigest hashes the state that machines must agree on.
 */
#include "units/Unit.h"
#include "units/UnitBattleGearSlots.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdio>
#include <limits>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Fatal.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/SineTable.h"
#include "foundation/Z_ArcCos.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "render/DynamicModelAttachment.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_Animation.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ModelRecords.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkeletonAnimation.h"
#include "render/Z_SkeletonInstance.h"
#include "scene/GearInstanceLink.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"
#include "units/UnitViewServices.h"
#include "foundation/Fnv1a.h"

namespace {

// Technique modifier kinds the attributes read.
constexpr int32_t kMissileDamage = 3;
constexpr int32_t kMissileRange = 4;
constexpr int32_t kMeleeDamage = 5;
constexpr int32_t kArmour = 6;
constexpr int32_t kMaxHealth = 8;
constexpr int32_t kSight = 14;
// WeaponValue multiplies by this kind on top of the melee or missile kind, whereas kDamageBonus is
// a sum that goes in before either factor.
constexpr int32_t kAllDamage = 15;
constexpr int32_t kAnimationRate = 16;
constexpr int32_t kDamageBonus = 18;

constexpr float kUnitRadiansPerDegree = 0.017453292f;
// The floor of GetSightRange for a unit that sees normally, and the answer for a blinded one when
// there is no game parameters record.
constexpr float kMinSight = 3.0f;
constexpr int kBonusTechniques = 70;

// Both tables hold one row of kBonusTechniques values per unit type, so type 2 with technique 5
// sits at 2 * 70 + 5 = 145. ApplyTechnique adds an entry to a unit's bonus and UndoTechnique
// subtracts it again, so an entry has to keep its value while a unit holds the technique, or the
// subtraction leaves a remainder.
float g_techniqueDamage[Unit::kUnitTypeCount * kBonusTechniques];
float g_techniqueArmour[Unit::kUnitTypeCount * kBonusTechniques];

// Hooks set through the static setters and shared by all units. Each may be null: without the test
// any animation id is accepted, without a fallback source the chain ends at once, without a
// builder InitModel makes no model, and without a releaser ReleaseModel just drops the pointer.
bool (*g_modelHoldsAnimation)(const Unit&, int32_t) = nullptr;
int32_t (*g_animationFallback)(int32_t) = nullptr;
bool (*g_buildModel)(Unit&, int32_t) = nullptr;
void (*g_releaseModel)(Unit&) = nullptr;

// Both numbers are checked separately because the flat index alone would hide a mistake: type 0
// with technique 70 gives 70, which is the place of type 1 with technique 0.
int BonusIndex(int32_t unitType, int32_t technique) {
  if (unitType < 0 || unitType >= Unit::kUnitTypeCount || technique < 0 || technique >= kBonusTechniques) return -1;
  return unitType * kBonusTechniques + technique;
}

// A record that exists but is not marked present counts as missing, so callers need a single null
// test.
const UnitTypeRecord* TypeRecordOf(int32_t type) {
  const UnitTypeRecord* r = GetUnitTypeRecord(type);
  return r && r->present ? r : nullptr;
}

const WeaponTypeRecord* WeaponRecordOf(int32_t weapon) {
  if (weapon == -1) return nullptr;
  const WeaponTypeRecord* r = GetWeaponTypeRecord(weapon);
  return r && r->present ? r : nullptr;
}

// A factor that can be divided out again: applying and undoing skip the rest,
// so a bad record never leaves a multiplier at 0, infinity or NaN.
bool UsableFactor(float f) { return std::isfinite(f) && f != 0.0f; }

bool Finite(const Z_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the units' index already holds the unit's footprint as an update
// would write it: the same quantised ends on both axes (so the same places in
// both lists and the same grid cell) and no side wider than the widest the
// index has taken. Writing it again would change nothing a query reads.
bool IndexHoldsFootprint(const Unit& u) {
  const ObjectIntervalIndex& index = SpatialIndexes::Get(SpatialIndexes::kUnits);
  uint16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (u.spatialIndexEntry == SceneObject::kNoIndexEntry || !index.EntryRect(u.spatialIndexEntry, x0, x1, y0, y1))
    return false;
  Z_AxisBox box;
  u.GetBounds(box);
  const Z_Vector& c = box.centre;
  const Z_Vector& h = box.halfExtents;
  // The 0.01 is added to the full width and height, so a side of 4 is compared as 4.01. Any test
  // that fails merely costs the caller an ordinary index update.
  return 2.0f * h.x + 0.01f <= index.LargestWidth() && 2.0f * h.y + 0.01f <= index.LargestHeight() &&
         index.Quantise(0, c.x - h.x) == x0 && index.Quantise(0, c.x + h.x) == x1 &&
         index.Quantise(1, c.y - h.y) == y0 && index.Quantise(1, c.y + h.y) == y1;
}

// (0, 1, 0) rotated by the heading part of q.
Z_Vector Forward(const Z_Quaternion& q) {
  Z_Vector f{0.0f, 1.0f, 0.0f, 1.0f};
  Z_Quaternion::RotateVector(q, f);
  // A tilted unit gives a vector with a vertical part; dropping it and normalising again keeps the
  // result a planar direction of length 1, so moves along it are not shortened by the slope. An
  // upright unit skips the work.
  if (f.z != 0.0f) {
    f.z = 0.0f;
    f.Normalize();
  }
  return f;
}

// v rotated about (0, 0, 1) by angle.
Z_Vector RotateAboutVertical(const Z_Vector& v, float angle) {
  Z_Quaternion r;
  Z_Quaternion::FromAxisAngle(kAxisZ, r, angle);
  Z_Vector out = v;
  Z_Quaternion::RotateVector(r, out);
  return out;
}

}  // namespace

// The two lists get their capacity once per slot, before ResetFields, which runs again for each
// Init and Release of the same slot.
Unit::Unit() {
  attachments_.Init(4, 4);
  neighbourUnits.Init(kMaxNeighbours, kMaxNeighbours);
  ResetFields();
}

Unit::~Unit() {
  // The path pool may already be gone when the unit pools are destroyed.
  path = nullptr;
  Release();
}

// Puts the slot into the state of a unit with no type, owner or links. It forgets handles and gear
// without telling anyone, apart from the model, which goes through its release hook. Init calls it
// before looking at the type, so a refused type leaves nothing of the previous unit behind;
// Release calls it last, because the steps before it still read the owner and the lists.
void Unit::ResetFields() {
  // A fresh slot carries no gear instances (releasing them is Release's work).
  gearInstances.Clear();
  owner = firstOwner = typeId = -1;
  garrisonBuilding = object_handle::kNone;
  enterAnyGarrison = 0;
  carriedUnit = carrierUnit = object_handle::kNone;
  controlGroup = -1;
  selectedByPlayer = 0;
  detectionFlags = 0;
  scriptIdleAnimation = -1;
  canBeHealed = 1;
  nextRoamTime = 0;
  groupTag = -1;
  baseId = warPartyId = -1;
  health = 0.0f;
  unitType = nullptr;
  orientation = renderOrientation = tickStartOrientation = Z_Quaternion();
  const Z_Vector origin{0.0f, 0.0f, 0.0f, 1.0f};
  position = renderPosition = previousPosition = previousRenderPosition = origin;
  lastMovedPosition = anchorPosition = modelCentre = origin;
  baseExtent = origin;
  typeValue = 0;
  sightContribution = 0;
  sight = SightRecord{};
  regionId = kNoRegion;
  footprintRadius = 0.0f;
  groundFollow = 1;
  onWalkableSurface = 0;
  orderController.Clear();
  linearMotion.Reset();
  turnMotion.Reset();
  ballisticMotion.Reset();
  grounded = onGround2 = 1;
  inFlight = 0;
  flightAnimationFactor = 1.0f;
  movedThisTick = keepLastPose = 0;
  resumeAnimation = -1;
  summonTime = removalTime = orderTimeStamp = 0;
  surfaceId = 0;
  tintAlpha = 1.0f;
  deadOrDying_ = false;
  removalAnnounced_ = false;
  repathCounter = 0;
  phase[0] = phase[1] = phase[2] = 0;
  subModelDraws = 0;
  experience = 0.0f;
  level = 1;
  nextLevelExperience = levelStartExperience = 0.0f;
  killCount = 0;
  healthBonus = 0;
  damageBonus = 0.0f;
  workerJob = -1;
  creatureArea = -1;
  limboReason = 0;
  ResetDamageFields();
  ResetTickFields();
  // Whom the unit fights and who fights it.
  meleeAttackers.Reset(8, 8);
  missileAttackers.Reset(8, 8);
  lastAttackTarget = object_handle::kNone;
  lastCallForHelpTime = 0;
  detectorOverride = gearEffectImmuneOverride = 0;
  meleeCharge = 1;
  // Backdated by 1000, so a test of the time since the last change starts with that much already
  // passed. Early in the clock the unsigned value wraps and differences still work: at 400 it
  // holds 4294966696, and 400 minus that wraps back to 1000.
  limboChangeTime = UnitServices::Now() - 1000u;
  chainNext = chainPrev = nullptr;
  walkableSurface = 0xFFFFFFFFu;
  recentDamageTime = effectTimerStart = 0;
  meleeMode = missileMode = missileHold = 0;
  carriedHarvest = carriedSupplies = 0.0f;
  revealedTo = 0;
  revealMaskA = revealMaskB = 0;
  currentAnimation = -1;
  animationChanged = 0;
  holdAnimationRate = 0;
  animationRate = 1.0f;
  animationRateFactors[0] = animationRateFactors[1] = animationRateFactors[2] = 1.0f;
  slopeFactor = 1.0f;
  centreHeight = launchPointHeight = launchHeight = aimHeight = 0.0f;
  centreAttachment = 0;
  modelCullCentre_ = modelCullHalf_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  battleGearCount_ = 0;
  activeBattleGear_ = -1;
  radius = 0.0f;
  InitAttributeOverrides();
  InitTechniques();
  ReleaseModel();
  ResetMovementState();
  ResetVisualFields();
}

// Sets each value so that the attribute formulas give the plain type values: -1 stands for no
// override, factors start at 1 and sums at 0. Reinit does not call this, so overrides and
// multipliers are carried over when a unit changes type.
void Unit::InitAttributeOverrides() {
  meleeWeaponOverride = missileWeaponOverride = -1;
  noMissileWeapon = 0;
  canMove = 1;
  healerOverride = 0;
  visible = 1;
  hiddenSince = 0xFFFFFFFFu;
  damageMultiplier = 1.0f;
  armourBonus = 0.0f;
  buildingDamageMultiplier = 1.0f;
  damageTakenScale = 1.0f;
  noAutoAttackOverride = 0;
  blinded = 0;
  blindImmuneOverride = 0;
  noRegeneration = 0;
  gearRechargeRate = 1.0f;
  eventEffectOverride = missileEffectOverride = -1;
  controllerFlag = 0;
  maxHealthMultiplier = 1.0f;
  walkOverride = runOverride = standOverride = idleOverride = idleAltOverride = -1;
}

// Empties the list without undoing each technique, which works because the accumulated factors,
// sums, flags and weapons return to neutral in the same call. Resetting the count alone would
// leave effects that nothing could take back.
void Unit::InitTechniques() {
  techniqueCount_ = 0;
  techniqueVisible = 1;
  techniqueAbility[0] = techniqueAbility[1] = techniqueAbility[2] = 0;
  techniqueDetector = 0;
  sightMultiplier = missileRangeMultiplier = 1.0f;
  techniqueMeleeWeapon = techniqueMissileWeapon = -1;
  techniqueDamageBonus = techniqueArmourBonus = 0.0f;
  animationRateFactor = 1.0f;
}

// The hook runs while model_ still points at the model, so it can reach what it has to release.
// Without a model this does nothing, which lets ResetFields call it freely.
void Unit::ReleaseModel() {
  if (model_ && g_releaseModel) g_releaseModel(*this);
  model_ = nullptr;
}

// The centre point (flag 0x20, else the bone of attachment entry 2, else
// point 0) and the launch point (flag 1): their unscaled heights, which
// SetScale turns into launchHeight and aimHeight.
void Unit::ReadModelPoints() {
  const Z_ModelData* data = model_->GetModelData();
  int32_t centre = model_->FindAttachmentPointByFlags(0x20);
  if (centre < 0) {
    const Z_AttachmentPoint* entry = data ? data->attachmentPoints.Get(0, 2) : nullptr;
    centre = entry && entry->bone >= 0 ? entry->bone : 0;
  }
  centreAttachment = centre;
  Z_OrientedBox box;
  centreHeight = model_->GetAttachmentPoint(0, uint32_t(centre), box, false, false) ? box.centre.z : 0.0f;
  const int32_t launch = model_->FindAttachmentPointByFlags(1);
  launchPointHeight =
      launch >= 0 && model_->GetAttachmentPoint(0, uint32_t(launch), box, false, false) ? box.centre.z : 0.0f;
  // The culling box: the model's own (set 2), else what its meshes cover.
  if (model_->GetAttachmentPoint(2, 0, box, false, false)) {
    modelCullCentre_ = box.centre;
    modelCullHalf_ = box.halfExtents;
    return;
  }
  // The first box found sets lo and hi outright; the zeros they start from would otherwise pull
  // the result towards the origin. Two meshes covering x from 2 to 4 and from 3 to 7 give lo 2 and
  // hi 7, hence centre 4.5 and half extent 2.5.
  bool any = false;
  Z_Vector lo{0, 0, 0, 1}, hi{0, 0, 0, 1};
  for (uint32_t i = 0; i < Z_ModelInstance::kMaxMeshes; ++i) {
    if (!model_->GetMeshOrientedBox(i, box)) continue;
    const Z_Vector a{box.centre.x - box.halfExtents.x, box.centre.y - box.halfExtents.y,
                     box.centre.z - box.halfExtents.z, 1.0f};
    const Z_Vector b{box.centre.x + box.halfExtents.x, box.centre.y + box.halfExtents.y,
                     box.centre.z + box.halfExtents.z, 1.0f};
    lo = any ? Z_Vector{std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z), 1.0f} : a;
    hi = any ? Z_Vector{std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z), 1.0f} : b;
    any = true;
  }
  // With no box at all, the zeros InitModel wrote before building the model stay in place.
  if (!any) return;
  modelCullCentre_ = Z_Vector{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
  modelCullHalf_ = Z_Vector{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f, 1.0f};
}

namespace {
// Sub-model flags: hidden variants (2 and 1), parts worn by a draw, parts in
// the owner's team colour.
constexpr uint32_t kHiddenVariantA = 2u, kHiddenVariantB = 1u;
constexpr uint32_t kOptionalPart = 0x100u;
constexpr uint32_t kTeamColouredPart = 0x40000000u;
constexpr uint32_t kStartsWithModel = 0x80000000u;
}  // namespace

// Hidden variants stay hidden; each optional part (flag 0x100) is worn or not
// by a draw from the units' synchronised generator, one per part in model
// order, so every machine dresses the unit alike. The choice sits in the
// user mask, which the model's animations leave alone.
void Unit::PrepareSubModels() {
  const Z_ModelData* data = model_->GetModelData();
  // The smaller of the two counts, since the loop indexes the data's list while the parts belong
  // to the instance.
  const uint32_t count = data ? std::min<uint32_t>(model_->GetSubModelCount(), uint32_t(data->subModels.size())) : 0;
  Z_Random& random = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kUnits);
  subModelDraws = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (data->subModels[i].head.mask1 & kOptionalPart) {
      // The draw comes before the test on i, so a part numbered 32 or higher still uses one and
      // the generator advances by the number of optional parts on each machine. Such a part has no
      // bit in the mask, and CopyWornParts leaves it off.
      const bool worn = random.RangeFloat(0.0f, 100.0f) < 50.0f;
      if (worn && i < 32) subModelDraws |= 1u << i;
    }
  DressModel(*model_);
}

// Applies the choices already stored in subModelDraws and draws nothing itself, so it can be
// repeated or used on another instance without disturbing the synchronised generator. With
// subModelDraws at 5 (bits 0 and 2), optional parts 0 and 2 are shown and the other optional parts
// are hidden.
void Unit::CopyWornParts(Z_ModelInstance& m) const {
  const Z_ModelData* data = m.GetModelData();
  if (!data) return;
  m.SetSubModelsVisibleByFlags(true, kHiddenVariantA, 0, false, false);
  m.SetSubModelsVisibleByFlags(true, kHiddenVariantB, 0, false, false);
  const uint32_t count = std::min<uint32_t>(m.GetSubModelCount(), uint32_t(data->subModels.size()));
  for (uint32_t i = 0; i < count; ++i)
    if (data->subModels[i].head.mask1 & kOptionalPart)
      m.SetSubModelVisible(true, i, i < 32 && (subModelDraws >> i & 1u) != 0, false);
}

// Returns how many parts took the colour, 0 when the instance has no model data. The alpha of the
// given colour is replaced by 1, so a translucent team colour does not make parts translucent.
uint32_t Unit::SetTeamColour(Z_ModelInstance& m, const Z_ColorFloat& colour) {
  const Z_ModelData* data = m.GetModelData();
  if (!data) return 0;
  const Z_ColorFloat rgb(colour.r, colour.g, colour.b, 1.0f);
  const uint32_t count = std::min<uint32_t>(m.GetSubModelCount(), uint32_t(data->subModels.size()));
  uint32_t coloured = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (data->subModels[i].head.mask1 & kTeamColouredPart) {
      m.GetSubModel(i)->SetTintColor(Z_Color(rgb.ToColor()), true);
      ++coloured;
    }
  return coloured;
}

// Gives any instance this unit's look without touching the random generator. The worn parts must
// have been drawn beforehand, as PrepareSubModels does; with no team colour service the coloured
// parts turn white.
void Unit::DressModel(Z_ModelInstance& m) const {
  m.SetSpecularColor(0, Z_ColorFloat(1.0f, 1.0f, 1.0f, 1.0f), true);
  CopyWornParts(m);
  const UnitViewServices& v = UnitViewServices::Get();
  SetTeamColour(m, v.teamColour ? v.teamColour(owner) : Z_ColorFloat(1.0f, 1.0f, 1.0f, 1.0f));
  m.SetEffectAttachmentsEnabledByFlags(false, kStartsWithModel, 0, true);
}

void Unit::RefreshModelCentre() {
  Z_Vector c = position;
  Z_OrientedBox box;
  if (model_ && model_->GetAttachmentPoint(0, uint32_t(centreAttachment), box, true, false)) {
    Z_Vector p{box.centre.x, box.centre.y, box.centre.z, 1.0f};
    // The attachment point goes through the render placement, so the centre follows the unit where
    // it is drawn. Without a model or the point, or when the result is not finite, the simulation
    // position stands in.
    Z_Matrix::TransformPoint(Z_Matrix(renderPosition, renderOrientation), p);
    if (Finite(p)) c = p;
  }
  // Inside the map, off its edges.
  const float lo = 1e-8f, w = UnitServices::MapWidth() - 1e-8f, h = UnitServices::MapHeight() - 1e-8f;
  c.x = c.x < lo ? lo : (c.x > w ? w : c.x);
  c.y = c.y < lo ? lo : (c.y > h ? h : c.y);
  c.w = 1.0f;
  modelCentre = c;
}

// The culler sees the model's box at the unit's scale, widened to the circle
// its footprint sweeps as the unit turns.
void Unit::RefreshCullBox() {
  // A model without a resource record is drawn at the unit's scale alone.
  const bool sized = baseExtent.x != 0.0f || baseExtent.y != 0.0f || baseExtent.z != 0.0f;
  const Z_Vector e = sized ? baseExtent : Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
  const float hx = modelCullHalf_.x * e.x, hy = modelCullHalf_.y * e.y;
  const float cx = modelCullCentre_.x * e.x, cy = modelCullCentre_.y * e.y;
  // The half diagonal of the box plus the distance of its centre from the unit's origin bounds the
  // model at each heading. Half extents 3 and 4 with the centre 1 off the origin give 5 + 1 = 6 on
  // both planar axes, so turning the unit needs no new box.
  const float r = std::sqrt(hx * hx + hy * hy) + std::sqrt(cx * cx + cy * cy);
  // The culler scales the half extents by the unit's scale; the offset it
  // adds as it stands.
  cullHalfExtents = Z_Vector{r, r, modelCullHalf_.z * e.z, 1.0f};
  cullOffset = Z_Vector{0.0f, 0.0f, modelCullCentre_.z * e.z * scale.z, 1.0f};
}

void Unit::UpdateModelTransform() { PlaceModel(position); }

// The point is passed in because MoveBy places the model where the step lands before position has
// been written.
void Unit::PlaceModel(const Z_Vector& at) {
  if (!model_) return;
  const Z_Matrix placed(at, orientation);
  model_->SetWorldTransform(placed);
  model_->UpdateCloth(placed, 5000);
}

// The order matters. The points and the culling box are read first, because SetBaseExtent rebuilds
// the culler's box from them; the heights read here take effect when the caller runs SetScale
// afterwards. A builder that reports failure ends the program with the resource number, while one
// that succeeds may still leave no model, so each model step tests for it.
void Unit::InitModel() {
  modelCullCentre_ = modelCullHalf_ = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  if (!unitType || !g_buildModel) return;
  const int32_t resource = unitType->field3;
  if (!g_buildModel(*this, resource)) {
    char text[64];
    std::snprintf(text, sizeof text, "Model initialization failed: (%d)", resource);
    FatalError(Z_String(text));
  }
  if (model_) ReadModelPoints();
  if (const ModelResourceRecord* r = GetModelResourceRecord(resource); r && r->present)
    SetBaseExtent(Z_Vector{r->vectorX, r->vectorY, r->vectorZ, 1.0f});
  if (model_) PrepareSubModels();
  if (model_) PlaceModel(position);
  // The type's movement speeds come from the model's own animations.
  UnitManager::MeasureAnimationSpeeds(*this);
}

// Answers false for a type without a present record, before the handle is activated or any random
// number is drawn. The creation scale comes in after the model, since SetScale multiplies heights
// that InitModel has just read.
bool Unit::Init(const Z_Matrix& placement, int32_t typeNumber, int32_t ownerSlot, float creationScale) {
  ResetFields();
  ResetPlacement();
  const UnitTypeRecord* type = TypeRecordOf(typeNumber);
  if (!type) return false;
  typeId = typeNumber;
  owner = firstOwner = ownerSlot;
  unitType = type;
  ActivateHandle();
  InitMovementState();

  Z_Quaternion::FromMatrix(placement, orientation);
  // The translation is in the fourth row of the matrix. A point with a NaN or infinity becomes the
  // origin before clamping, as a NaN would pass the clamp.
  Z_Vector p{placement.m[3][0], placement.m[3][1], placement.m[3][2], 1.0f};
  if (!Finite(p)) p = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  ClampToMap(p);
  position = lastMovedPosition = anchorPosition = renderPosition = p;
  previousPosition = previousRenderPosition = modelCentre = p;
  renderOrientation = orientation;

  InitModel();
  // UpdateSightRecord copies the stored radius, so the radius has to be computed first; the same
  // pair of calls appears in Reinit and RefreshSight.
  radius = GetSightRange();
  UpdateSightRecord();
  creatureArea = -1;
  sightContribution = 0;
  orderController.Init(this);
  regionId = UnitServices::RegionAt(position.x, position.y);

  // Lockstep: these four draws, in this order, for every unit.
  Z_Random& random = *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kUnits);
  repathCounter = random.Range(0, 5);
  phase[0] = random.Range(0, 4);
  phase[1] = random.Range(0, 20);
  phase[2] = random.Range(0, 10);

  experience = 0.0f;
  nextLevelExperience = type->firstLevelThreshold;
  levelStartExperience = 0.0f;
  level = 1;
  killCount = 0;

  // This builds the culler's box and the scaled heights, so it goes before the unit is entered in
  // the culler.
  SetScale(Z_Vector{creationScale, creationScale, creationScale, 1.0f});
  AddToCuller();
  tickStartOrientation = orientation;
  for (int32_t gear : {type->battleGear0, type->battleGear1, type->battleGear2, type->battleGear3})
    AddBattleGear(gear, false);
  RefreshModelCentre();
  typeValue = type->baseValue == -1 ? 1 : type->baseValue;
  // Health starts at the maximum as it stands once the gear has been given, so a factor the gear
  // already changed is counted.
  health = static_cast<float>(GetMaxHealthBase());
  PlayAnimation(35, -1, UnitServices::Now(), false);
  BuildRevealMasks();
  // Holding goes before passivity: a unit barred from attacking on its own enters the hold state,
  // and the nonCombatant flag is looked at for the others alone.
  if (IsNoAutoAttack()) orderController.EnterHoldState();
  else orderController.SetPassive(unitType->nonCombatant != 0);
  UnitServices::InvalidateLineOfSight(owner);
  return true;
}

// Changes type and owner while the unit keeps its handle, place, experience and techniques. A free
// slot or an absent record is refused before anything is altered. An animationId of -1 plays 35.
bool Unit::Reinit(int32_t typeNumber, int32_t ownerSlot, int32_t animationId, bool activateGear) {
  const UnitTypeRecord* type = TypeRecordOf(typeNumber);
  if (IsFree() || !type) return false;
  // Taken while the old type and owner are still in force, because both enter the maximum. A unit
  // at 150 of 200 has 0.75, and with a new maximum of 400 it goes on with 300.
  const float fraction = GetHealthFraction();
  const int32_t oldOwner = owner;
  // The unit stays out of the culler while its model and box are exchanged and is entered again
  // once SetScale has rebuilt the box.
  RemoveFromCuller();
  ReleaseModel();
  owner = ownerSlot;
  typeId = typeNumber;
  workerJob = -1;
  unitType = type;
  InitModel();
  radius = GetSightRange();
  UpdateSightRecord();
  sightContribution = 0;
  creatureArea = -1;
  // GetHealthFraction answers 0 for a maximum of 0, so this never writes NaN.
  health = static_cast<float>(GetMaxHealthBase()) * fraction;
  // The value is unchanged, but the call is needed: it recomputes the launch and aim heights and
  // the culling box from the new model.
  SetScale(scale);
  AddToCuller();
  RefreshModelCentre();
  UnitServices::InvalidateLineOfSight(oldOwner);
  if (ownerSlot != oldOwner) UnitServices::InvalidateLineOfSight(ownerSlot);
  // The old gear goes after type and owner have changed, and the new gear is then tested against
  // the new owner's enabled gear when the active one is picked.
  RemoveAllBattleGear();
  for (int32_t gear : {type->battleGear0, type->battleGear1, type->battleGear2, type->battleGear3})
    AddBattleGear(gear, activateGear);
  PlayAnimation(animationId != -1 ? animationId : 35, -1, UnitServices::Now(), false);
  BuildRevealMasks();
  if (!IsNoAutoAttack()) orderController.ResetState();
  UnitOrderPool::IssueIdle(this);
  return true;
}

// A slot whose handle is inactive is left alone, so the destructor can run on one that was already
// released.
void Unit::Release() {
  if (handle & object_handle::kInactiveBit) return;
  // A death was announced when the unit began dying; a live unit taken out
  // of the battle is announced here.
  AnnounceRemoval();
  // Its gear slots go before its instances, so no slot keeps a released one.
  RemoveAllBattleGear();
  DetachFromWorld();
  // The gear instances on the unit go with the slot, not at death: a dying
  // unit's gear still hears of the death.
  ClearEffects();
  RemoveAllModelAttachments();
  // Has to come before ResetFields, which sets the owner to -1 and sightContribution to 0.
  if (sightContribution && owner >= 0) UnitServices::InvalidateLineOfSight(owner);
  ReleaseTickResources();
  Reset();
  ResetFields();
}

// ---- placement and turning ----

void Unit::ClampToMap(Z_Vector& p) const {
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  p.x = p.x < 0.0f ? 0.0f : (p.x > w ? w : p.x);
  p.y = p.y < 0.0f ? 0.0f : (p.y > h ? h : p.y);
}

Z_Vector Unit::GetScaledExtent() const { return Z_Vector::MultiplyComponents(scale, baseExtent); }

// The radius reaches to a corner of the scaled extent: 3 by 4 gives 5. It is stored, so SetScale
// and SetBaseExtent both have to call this after changing one of its two inputs.
void Unit::RefreshFootprint() {
  const Z_Vector e = GetScaledExtent();
  footprintRadius = std::sqrt(e.x * e.x + e.y * e.y);
}

void Unit::AddToCuller() {
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (culler.IsSetUp() && cullerCell == -1) culler.AddObject(*this);
}

// Whether the culler's cell still lists the unit: a culler set up again for
// another map while the unit lived has forgotten it, and unlinking it there
// would fail.
bool Unit::IsListedInCuller() const {
  const SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (!culler.IsSetUp() || cullerCell < 0 || uint32_t(cullerCell) >= culler.CellCount()) return false;
  for (const SceneObject* o = culler.CellHead(uint32_t(cullerCell)); o; o = o->nextInCullerCell)
    if (o == this) return true;
  return false;
}

// A cell number the culler no longer knows is forgotten without unlinking. The unit is then
// outside the culler until AddToCuller is called for it.
void Unit::UpdateCullerCell() {
  if (cullerCell == -1) return;
  if (IsListedInCuller()) {
    SObjectVisibilityCuller::Primary().UpdateObject(*this);
  } else {
    cullerCell = -1;
    nextInCullerCell = nullptr;
  }
}

void Unit::RemoveFromCuller() {
  if (cullerCell != -1 && IsListedInCuller()) SObjectVisibilityCuller::Primary().Remove(*this);
  cullerCell = -1;
  nextInCullerCell = nullptr;
}

// Everything derived from the scale is renewed here, so the field should not be written directly:
// reservations, culling box and cell, spatial index, footprint and the two heights.
void Unit::SetScale(const Z_Vector& s) {
  scale = s;
  for (UnitMarker* m : {&destinationReservation, &attackSpotReservation, &workSpotReservation}) m->SetScale(s);
  RefreshCullBox();
  UpdateCullerCell();
  UpdateSpatialIndex();
  RefreshFootprint();
  // The heights follow the x scale alone. A centre point at 1.8 with a scale of 1.5 gives a
  // launchHeight of 2.7.
  launchHeight = centreHeight * s.x;
  aimHeight = launchPointHeight * s.x;
}

// Renews the same derived values as SetScale except launchHeight and aimHeight, which do not
// depend on the extent.
void Unit::SetBaseExtent(const Z_Vector& e) {
  baseExtent = e;
  for (UnitMarker* m : {&destinationReservation, &attackSpotReservation, &workSpotReservation})
    m->SetScaleModifier(e);
  RefreshCullBox();
  UpdateCullerCell();
  UpdateSpatialIndex();
  RefreshFootprint();
}

void Unit::SetPositionOnGround(const Z_Vector& point) {
  // A NaN passes every clamp and would then index terrain and region data.
  if (!Finite(point)) return;
  Z_Vector p = point;
  ClampToMap(p);
  // On terrain the given z is an offset above the ground: 0.5 over terrain at 12 gives 12.5. On a
  // walkable surface z is taken as an absolute height.
  if (!onWalkableSurface) p.z = UnitServices::TerrainHeight(p.x, p.y) + point.z;
  // Creatures keep their own height: under water, in flight or on the ground.
  if (!onWalkableSurface) ApplyCreatureHeight(p);
  p.w = 1.0f;
  // The previous positions are overwritten too, unlike in StandAt, so the jump does not look like
  // a step of movement to code that compares them.
  position = renderPosition = previousPosition = previousRenderPosition = lastMovedPosition = anchorPosition = p;
  UpdateCullerCell();
  UpdateSpatialIndex();
}

namespace {

// The teleport's last step: the unit stands at p, a finite point inside the map.
void StandAt(Unit& u, Z_Vector p) {
  p.w = 1.0f;
  // Compared before position is overwritten. The previous positions are left alone here, because
  // MoveBy has just stored the start of the step in them.
  const bool still = p.x == u.position.x && p.y == u.position.y && p.z == u.position.z;
  u.position = u.renderPosition = u.lastMovedPosition = u.anchorPosition = p;
  u.UpdateCullerCell();
  // Most units stand where the index already has them; the test costs a
  // fifth of the update it spares, so a unit that moved skips it.
  if (!still || !IndexHoldsFootprint(u)) u.UpdateSpatialIndex();
}

}  // namespace

// Takes z as given, without asking for a terrain height, and ignores a point that is not finite.
void Unit::TeleportTo(const Z_Vector& point) {
  if (!Finite(point)) return;
  Z_Vector p = point;
  ClampToMap(p);
  StandAt(*this, p);
}

// Makes one step, with local in the unit's own frame (x to the right, y forward) and world added
// unturned. A result that is not finite is dropped before anything has been written. Corrections
// run first, then the map clamp, then the ground height, since the height must be read at the
// final x and y.
void Unit::MoveBy(const Z_Vector& local, const Z_Vector& world) {
  Z_Vector turned = local;
  Z_Quaternion heading = orientation;
  Z_Vector f = Forward(heading);
  // The heading part alone: the local x axis is the forward vector turned a
  // quarter to the right, so tilt never lifts a ground move.
  const Z_Vector right{f.y, -f.x, 0.0f, 1.0f};
  // For a unit facing (1, 0) the right vector is (0, -1), so a local step of (0, 2) becomes (2, 0)
  // and one of (2, 0) becomes (0, -2).
  turned = Z_Vector{right.x * local.x + f.x * local.y, right.y * local.x + f.y * local.y, local.z, 1.0f};
  Z_Vector next{position.x + turned.x + world.x, position.y + turned.y + world.y,
                position.z + turned.z + world.z, 1.0f};
  if (!Finite(next)) return;
  const Z_Vector from = position;
  // Stored before the step so that the direction of arrival can be recovered; ComputeSeekTerm uses
  // it when the unit stands exactly on its target.
  previousPosition = previousRenderPosition = position;
  // A model not advanced this tick is carried to where the step lands.
  if (model_ && model_->GetUpdateTime() != UnitServices::Now()) PlaceModel(next);
  ApplyPositionCorrections(next, from, false);
  ClampToMap(next);
  if (groundFollow && !onWalkableSurface) {
    // The height comes from the terrain, so any vertical part of the step is discarded for a unit
    // that follows the ground.
    next.z = UnitServices::TerrainHeight(next.x, next.y);
    ApplyCreatureHeight(next);
  }
  anchorPosition = next;
  if (turned.x + world.x != 0.0f || turned.y + world.y != 0.0f || turned.z + world.z != 0.0f)
    lastMovedPosition = next;
  // The teleport without its clamp: the heights above change only z, so the
  // point is still inside the map.
  if (Finite(next)) StandAt(*this, next);
}

// The counterpart of MoveBy for the drawn position, with the same right vector written out in the
// sums. It changes the two render positions and leaves the simulation position, anchor, culler and
// index as they are.
void Unit::MoveRenderBy(const Z_Vector& local, const Z_Vector& world) {
  const Z_Vector f = Forward(orientation);
  Z_Vector next{renderPosition.x + f.y * local.x + f.x * local.y + world.x,
                renderPosition.y - f.x * local.x + f.y * local.y + world.y, renderPosition.z + local.z + world.z, 1.0f};
  if (!Finite(next)) return;
  const Z_Vector from = renderPosition;
  previousRenderPosition = renderPosition;
  ApplyPositionCorrections(next, from, true);
  ClampToMap(next);
  if (groundFollow && !onWalkableSurface) {
    next.z = UnitServices::TerrainHeight(next.x, next.y);
    ApplyCreatureHeight(next);
  }
  renderPosition = next;
}

void Unit::GetForwardVector(Z_Vector& out, bool useRender) const {
  out = Forward(useRender ? renderOrientation : orientation);
}

bool Unit::IsFacingWithin(const Z_Vector& direction, float angle, bool planarOnly) const {
  Z_Vector f = Forward(orientation);
  if (planarOnly) f.x = 0.0f;
  return Z_Vector::AngleTo(f, direction, false) <= angle;
}

// The largest turn of one limited call, in radians. An ordinary unit takes its type's rate in
// degrees; one with innate gear gets 20 degrees (about 0.349), or 1.8 degrees (about 0.0314) when
// that gear is marked slow.
float Unit::GetTurnLimit() const {
  if (!unitType) return 0.0f;
  if (IsOrdinaryUnit()) return static_cast<float>(unitType->turnRate) * kUnitRadiansPerDegree;
  const BattleGearTypeRecord* innate = GetInnateBattleGearRecord(unitType->innateGear);
  const bool slow = innate && innate->present && innate->slowTurn != 0;
  return (slow ? 1.8f : 20.0f) * kUnitRadiansPerDegree;
}

// Expects a planar direction of length 1, because its components are used directly as sine and
// cosine; FacePoint prepares it that way. With limit set the unit turns by at most GetTurnLimit,
// otherwise it faces the direction at once. The render orientation is set to match.
void Unit::TurnTowardsDirection(const Z_Vector& direction, bool limit) {
  Z_Vector d = direction;
  if (!Finite(d)) return;
  // A type that tilts with the ground keeps its pitch through the turn: the
  // angle between its up axis and the vertical, nose up or down as it was
  // (the new heading below is built upright).
  const bool tilts = unitType && unitType->terrainTilt;
  float pitch = 0.0f;
  if (tilts) {
    Z_Vector up{0.0f, 0.0f, 1.0f, 1.0f}, nose{0.0f, 1.0f, 0.0f, 1.0f};
    Z_Quaternion::RotateVector(orientation, up);
    Z_Quaternion::RotateVector(orientation, nose);
    const float length = up.Length();
    if (length > 0.0f) {
      float c = up.z / length;
      c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
      pitch = ArcCos(c);
      if (nose.z < 0.0f) pitch = -pitch;
    }
  }
  if (limit) {
    const float maxStep = GetTurnLimit();
    const Z_Vector f = Forward(orientation);
    float dot = f.x * d.x + f.y * d.y;
    dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
    // The cosine falls as the angle grows, so a smaller dot means more is left to turn than one
    // step allows. With a limit of 20 degrees (cosine 0.94), a target 15 degrees away (0.966) is
    // faced exactly, while one 60 degrees away (0.5) gets a 20 degree step.
    if (dot < FastCos(maxStep)) {
      // Beyond about 172 degrees the side value below is close to 0 and its sign could flip
      // between calls, leaving the unit swaying. A full step in one fixed sense gets it out of
      // that range.
      if (dot < -0.99f) {
        d = RotateAboutVertical(f, maxStep);
      } else {
        float step = ArcCos(dot);
        step = step < 0.01f ? 0.01f : (step > maxStep ? maxStep : step);
        const float side = f.x * d.y - f.y * d.x;  // vertical part of f x d
        d = RotateAboutVertical(f, side > 0.0f ? step : -step);
      }
    }
  }
  // Within about a quarter of a degree of the y axis the cross product below is too short to serve
  // as a rotation axis, so these two headings are written directly.
  if (d.y > 0.99999f) {
    orientation = Z_Quaternion();
  } else if (d.y < -0.99999f) {
    Z_Quaternion::FromAxisAngle(kAxisZ, orientation, 3.14159265f);
  } else {
    // The axis (0, 1, 0) x d, which is what turns (0, 1, 0) onto d by -acos(d.y).
    Z_Vector axis;
    Z_Vector::Cross(kAxisY, d, axis);
    Z_Quaternion::FromAxisAngle(axis, orientation, -ArcCos(d.y));
  }
  // Applied about the unit's own x axis and after the heading is complete, so the slope is kept
  // relative to the new direction.
  if (tilts && pitch != 0.0f) {
    Z_Quaternion::RotateAboutLocalAxis(kAxisX, orientation, pitch);
    orientation.Normalize();
  }
  renderOrientation = orientation;
}

void Unit::FacePoint(float x, float y, bool limit) {
  // A unit already at the point has no direction to it, and a zero vector cannot be normalised.
  if (x == position.x && y == position.y) return;
  Z_Vector d{x - position.x, y - position.y, 0.0f, 1.0f};
  d.Normalize();
  TurnTowardsDirection(d, limit);
}

// ---- attributes ----

float Unit::GetSightRange() const {
  // Blindness replaces the whole calculation: multipliers, floor and map limit do not touch the
  // range from the parameters.
  if (IsBlinded()) {
    const GameParametersRecord* g = GetGameParametersRecord(0);
    return g ? g->blindedSightRange : kMinSight;
  }
  const float base = unitType ? unitType->sightRange : 0.0f;
  float s = base * sightMultiplier * UnitServices::TechniqueProduct(kSight, *this);
  // The negated test also catches a NaN, which fails each comparison and so ends at the floor. A
  // base of 10 with factors 1.5 and 1.2 gives 18, and a result of 2 is raised to 3. The limit by
  // the shorter map side comes last and so wins over the floor.
  if (!(s >= kMinSight)) s = kMinSight;
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const float side = w < h ? w : h;
  return s > side ? side : s;
}

float Unit::GetArmor() const {
  if (!unitType) return 0.0f;
  const float a = unitType->armour + GetLevelArmourBonus() +
                  UnitServices::TechniqueSum(kArmour, *this) + armourBonus + techniqueArmourBonus;
  // A NaN fails this test and counts as no armour, as does a negative sum; an infinite one is cut
  // to the largest float below.
  if (!(a > 0.0f)) return 0.0f;
  constexpr float kMax = std::numeric_limits<float>::max();
  return a > kMax ? kMax : a;
}

int32_t Unit::GetMaxHealthBase() const {
  if (!unitType) return 0;
  // Added in 64 bits, so a large health bonus cannot overflow before the conversion to float.
  const float base = static_cast<float>(static_cast<int64_t>(unitType->maxHealth) + healthBonus);
  const float v = base * maxHealthMultiplier * UnitServices::TechniqueProduct(kMaxHealth, *this) *
                  UnitServices::DifficultyHealthFactor(owner) * UnitServices::SlotHealthFactor(owner);
  // A result that is not finite or not positive becomes 0, the value GetHealthFraction checks
  // before dividing.
  if (!std::isfinite(v) || v <= 0.0f) return 0;
  // 2147483520 is the largest float below 2^31; converting anything larger to int32_t would be
  // undefined. Fractions are cut off, so 133.7 gives 133.
  return v >= 2147483520.0f ? 2147483520 : static_cast<int32_t>(v);
}

// Not limited to 1: health above the current maximum gives a larger fraction, which Reinit and the
// maximum health methods then carry over.
float Unit::GetHealthFraction() const {
  const int32_t max = GetMaxHealthBase();
  if (max <= 0) return 0.0f;
  return health / static_cast<float>(max);
}

int32_t Unit::GetMeleeWeaponType() const {
  // An override or technique weapon without a record counts as no weapon.
  if (meleeWeaponOverride != -1) return WeaponRecordOf(meleeWeaponOverride) ? meleeWeaponOverride : -1;
  if (techniqueMeleeWeapon != -1) return WeaponRecordOf(techniqueMeleeWeapon) ? techniqueMeleeWeapon : -1;
  return unitType ? unitType->meleeWeapon : -1;
}

int32_t Unit::GetMissileWeaponType() const {
  // An override is honoured even while noMissileWeapon is set. With the flag alone the override is
  // -1, which has no record, so the answer is no weapon and neither the technique's nor the type's
  // is considered.
  if (noMissileWeapon || missileWeaponOverride != -1)
    return WeaponRecordOf(missileWeaponOverride) ? missileWeaponOverride : -1;
  if (techniqueMissileWeapon != -1) return WeaponRecordOf(techniqueMissileWeapon) ? techniqueMissileWeapon : -1;
  return unitType ? unitType->missileWeapon : -1;
}

void Unit::GetWeaponRanges(const Unit* unit, int32_t weapon, float& outMin, float& outMax) {
  const WeaponTypeRecord* w = WeaponRecordOf(weapon);
  if (!w) {
    outMin = outMax = 0.0f;
    return;
  }
  outMin = w->minRange;
  outMax = w->maxRange;
  // Range factors apply when the weapon is the one the unit currently shoots with; any other
  // weapon, or a null unit, gets the record's plain ranges. The minimum is not scaled but kept
  // within the new maximum: 5 to 20 with a factor of 0.2 becomes 4 to 4.
  if (unit && weapon == unit->GetMissileWeaponType()) {
    outMax = outMax * UnitServices::TechniqueProduct(kMissileRange, *unit) * unit->missileRangeMultiplier;
    outMin = outMin < 0.0f ? 0.0f : (outMin > outMax ? outMax : outMin);
  }
}

float Unit::GetMeleeMinRange() const {
  float lo, hi;
  GetWeaponRanges(this, GetMeleeWeaponType(), lo, hi);
  return lo;
}
float Unit::GetMeleeMaxRange() const {
  float lo, hi;
  GetWeaponRanges(this, GetMeleeWeaponType(), lo, hi);
  return hi;
}
float Unit::GetMissileMinRange() const {
  float lo, hi;
  GetWeaponRanges(this, GetMissileWeaponType(), lo, hi);
  return lo;
}
float Unit::GetMissileMaxRange() const {
  float lo, hi;
  GetWeaponRanges(this, GetMissileWeaponType(), lo, hi);
  return hi;
}

namespace {

// With a unit the weapon argument is ignored and the unit's own melee or missile weapon takes its
// place. Without one the record's plain value is returned, and a missing weapon gives 0.
float WeaponValue(const Unit* unit, int32_t weapon, bool preferMelee, bool forceMissile, bool splash) {
  bool missile = false;
  if (unit) {
    // forceMissile decides first; otherwise the missile weapon is used when the unit is not in
    // melee mode and the caller does not prefer melee.
    missile = forceMissile || (!unit->meleeMode && !preferMelee);
    weapon = missile ? unit->GetMissileWeaponType() : unit->GetMeleeWeaponType();
  }
  const WeaponTypeRecord* w = WeaponRecordOf(weapon);
  if (!w) return 0.0f;
  const float value = splash ? w->splashDamage : w->damage;
  if (!unit) return value;
  const float weaponFactor = UnitServices::TechniqueProduct(missile ? kMissileDamage : kMeleeDamage, *unit);
  // Sums go in before factors. A weapon value of 10 with bonuses of 2 and 3 makes 15; a weapon
  // factor of 1.2 gives 18, an all-damage factor of 1.5 gives 27 and a multiplier of 2 gives 54.
  // Regrouping these terms can change the rounding, which matters for values that must agree
  // between machines.
  const float sum = UnitServices::TechniqueSum(kDamageBonus, *unit) +
                    (value + unit->damageBonus + unit->techniqueDamageBonus);
  return UnitServices::TechniqueProduct(kAllDamage, *unit) * (sum * weaponFactor) * unit->damageMultiplier;
}

}  // namespace

float Unit::GetWeaponDamage(const Unit* unit, int32_t weapon, bool preferMelee, bool forceMissile) {
  return WeaponValue(unit, weapon, preferMelee, forceMissile, false);
}
float Unit::GetWeaponSplashDamage(const Unit* unit, int32_t weapon, bool preferMelee, bool forceMissile) {
  return WeaponValue(unit, weapon, preferMelee, forceMissile, true);
}

bool Unit::IsHealer() const { return healerOverride || (unitType && unitType->healerFlag); }
bool Unit::IsNoAutoAttack() const { return noAutoAttackOverride || (unitType && unitType->noAutoAttack); }
// The flag stays set under immunity, so blindness takes hold once the immunity is gone. The stored
// sight radius follows at the next RefreshSight.
bool Unit::IsBlinded() const {
  const bool immune = blindImmuneOverride || techniqueAbility[2] || (unitType && unitType->blindImmune);
  return blinded && !immune;
}
bool Unit::CanConstructBuildings() const { return unitType && unitType->canConstruct; }
bool Unit::IsSameTypeGroup(const Unit& o) const {
  return unitType && o.unitType && unitType->typeGroup == o.unitType->typeGroup;
}
bool Unit::IsOrdinaryUnit() const { return !unitType || unitType->innateGear == -1; }
bool Unit::IsWorker() const { return unitType && unitType->workerFlag; }
// A passive controller keeps a unit out of fights whatever its type says.
bool Unit::IsNonCombatant() const {
  return (unitType && unitType->nonCombatant) || orderController.state == UnitOrderController::kPassive;
}
namespace {

int32_t UnitInterfaceText(int32_t id) {
  if (id < 0) return -1;
  const ValueRecord* text = GetInterfaceTextRecord(id);
  return text && text->present ? text->value1.Int() : -1;
}

}  // namespace

int32_t Unit::GetSpeechTextId() const { return unitType ? UnitInterfaceText(unitType->speechTextId) : -1; }
int32_t Unit::GetPortraitTextId() const { return unitType ? UnitInterfaceText(unitType->portraitTextId) : -1; }
float Unit::GetSelectionRadius() const { return unitType ? scale.x * unitType->selectionRadius : 0.0f; }

// Returns the type of the first matching gear in carrying order, not its slot, and -1 when there
// is none.
int32_t Unit::FindBattleGearOfKind(int32_t kind) const {
  for (int32_t i = 0; i < battleGearCount_; ++i) {
    const BattleGearTypeRecord* gear = GetBattleGearTypeRecord(battleGear_[i]);
    if (gear && gear->present && gear->gearKind.Int() == kind) return battleGear_[i];
  }
  return -1;
}

bool Unit::IsHero() const { return unitType && unitType->heroFlag; }

bool Unit::HasSameRank(const Unit& o) const {
  if (!unitType || !o.unitType) return false;
  return unitType->displayRank == o.unitType->displayRank && level == o.level && health == o.health;
}
// Rank decides first, then level, then current health, so rank 2 at level 1 is above rank 1 at
// level 5. A unit without a type counts as rank 0 here, while HasSameRank answers false for it.
bool Unit::OutranksUnit(const Unit& o) const {
  const int32_t a = unitType ? unitType->displayRank : 0, b = o.unitType ? o.unitType->displayRank : 0;
  if (a != b) return a > b;
  if (level != o.level) return level > o.level;
  return health > o.health;
}

// ---- battle gear ----

void Unit::ClearEffects() { gearInstances.ReleaseAll(handle); }

void Unit::RemoveAllModelAttachments() {
  DynamicModelAttachmentManager& manager = DynamicModelAttachmentManager::Instance();
  // Each record leaves the unit's list before the manager is asked about it, so the loop ends even
  // when the manager no longer knows some of them.
  while (DynamicModelAttachment* a = attachments_.RemoveHead()) {
    // A record the manager took back already (a battle unloaded first) is
    // no longer this unit's to reset.
    if (!manager.IsInitialised() || !manager.Active().FindNode(a)) continue;
    a->Reset();
    manager.ReleaseAttachment(a);
  }
}

// Releases the gear instances on the unit except those that belong to its own battle gear slots.
// The kept array cannot overflow, as at most one index is stored per carried gear. Without the
// instanceOf hook nothing can be recognised as its own and all are released.
void Unit::ClearEffectsKeepingGear() {
  int32_t kept[kMaxBattleGear];
  int32_t keptCount = 0;
  if (const UnitBattleGearSlots& slots = UnitBattleGearSlots::Get(); slots.instanceOf)
    for (int32_t i = 0; i < battleGearCount_; ++i)
      if (battleGearSlot_[i] >= 0)
        if (const int32_t index = slots.instanceOf(battleGearSlot_[i]); index >= 0) kept[keptCount++] = index;
  // Each release detaches the instance from this list (and may release
  // others held here): walk a copy.
  std::vector<int32_t> held;
  held.reserve(gearInstances.Count());
  for (uint32_t i = 0; i < gearInstances.Count(); ++i) held.push_back(gearInstances.At(i));
  for (int32_t index : held) {
    if (std::find(kept, kept + keptCount, index) != kept + keptCount) continue;
    // The membership is tested again because an earlier release in this loop may have taken the
    // instance along. The Remove that follows covers an instance whose release left it in the
    // list.
    if (gearInstances.Contains(index)) GearInstanceLink::Release(index, handle);
    gearInstances.Remove(index);
  }
}

void Unit::AnnounceRemoval() {
  // Death and Release can both lead here, and the flag lets the announcement out once per life of
  // the slot. It is set before the call, so a listener that comes back finds it done.
  if (removalAnnounced_ || (handle & object_handle::kInactiveBit)) return;
  removalAnnounced_ = true;
  GearInstanceLink::UnitRemoved(handle);
}

int32_t Unit::CountBattleGear(bool onlyEnabled) const {
  if (!onlyEnabled) return battleGearCount_;
  int32_t n = 0;
  for (int32_t i = 0; i < battleGearCount_; ++i) n += UnitServices::GearEnabled(owner, battleGear_[i]) ? 1 : 0;
  return n;
}

bool Unit::HasBattleGear(int32_t gear) const {
  for (int32_t i = 0; i < battleGearCount_; ++i)
    if (battleGear_[i] == gear) return true;
  return false;
}

// Asks the slot hook first and touches the unit's list when a slot was given, so a refusal leaves
// the list as it was. With no hook installed the gear is carried with slot -1. Gear -1, a
// duplicate, a unit without a type and a full list are refused.
bool Unit::AddBattleGear(int32_t gear, bool activateNow) {
  if (gear == -1 || !unitType || HasBattleGear(gear) || battleGearCount_ == kMaxBattleGear) return false;
  int32_t slot = -1;
  if (const UnitBattleGearSlots& slots = UnitBattleGearSlots::Get(); slots.give) {
    slot = slots.give(*this, gear, activateNow);
    if (slot == -1) return false;
  }
  return AttachBattleGear(gear, slot);
}

bool Unit::AttachBattleGear(int32_t gear, int32_t slot) {
  if (gear == -1 || !unitType || HasBattleGear(gear) || battleGearCount_ == kMaxBattleGear) return false;
  // The gear and slot arrays run in parallel: index i in both means the same item, so each
  // insertion or removal has to treat them together.
  battleGearSlot_[battleGearCount_] = slot;
  battleGear_[battleGearCount_++] = gear;
  // The first gear enabled for the owner becomes the active one and later gear does not displace
  // it. After RemoveBattleGear takes the active gear away, the place stays empty until another
  // enabled gear is attached.
  if (activeBattleGear_ == -1 && UnitServices::GearEnabled(owner, gear)) activeBattleGear_ = gear;
  return true;
}

int32_t Unit::GetBattleGearSlot(int32_t gear) const {
  for (int32_t i = 0; i < battleGearCount_; ++i)
    if (battleGear_[i] == gear) return battleGearSlot_[i];
  return -1;
}

namespace {
void ReleaseGearSlot(int32_t slot, ObjectHandle carrier) {
  const UnitBattleGearSlots& slots = UnitBattleGearSlots::Get();
  if (slot != -1 && slots.release) slots.release(slot, carrier);
}
}  // namespace

void Unit::RemoveBattleGear(int32_t gear) {
  for (int32_t i = 0; i < battleGearCount_; ++i) {
    if (battleGear_[i] != gear) continue;
    const int32_t slot = battleGearSlot_[i];
    // Closing the gap by shifting keeps the carrying order: 4, 7, 9 without 7 becomes 4, 9. The
    // slot is released after the lists are settled, so a hook that looks at the unit no longer
    // finds the gear.
    for (int32_t j = i + 1; j < battleGearCount_; ++j) {
      battleGear_[j - 1] = battleGear_[j];
      battleGearSlot_[j - 1] = battleGearSlot_[j];
    }
    --battleGearCount_;
    if (activeBattleGear_ == gear) activeBattleGear_ = -1;
    ReleaseGearSlot(slot, handle);
    return;
  }
}

void Unit::RemoveAllBattleGear() {
  const int32_t count = battleGearCount_;
  // The list counts as empty before the first release, so a hook that looks at the unit sees no
  // gear; the slot numbers are still in the array and are read up to the old count.
  battleGearCount_ = 0;
  activeBattleGear_ = -1;
  for (int32_t i = 0; i < count; ++i) ReleaseGearSlot(battleGearSlot_[i], handle);
}

// ---- techniques ----

void Unit::SetTechniqueBonus(int32_t unitType, int32_t technique, float damage, float armour) {
  const int i = BonusIndex(unitType, technique);
  if (i < 0) return;
  g_techniqueDamage[i] = damage;
  g_techniqueArmour[i] = armour;
}
float Unit::TechniqueDamageBonusFor(int32_t unitType, int32_t technique) {
  const int i = BonusIndex(unitType, technique);
  return i < 0 ? 0.0f : g_techniqueDamage[i];
}
float Unit::TechniqueArmourBonusFor(int32_t unitType, int32_t technique) {
  const int i = BonusIndex(unitType, technique);
  return i < 0 ? 0.0f : g_techniqueArmour[i];
}
void Unit::ClearTechniqueBonuses() {
  for (float& v : g_techniqueDamage) v = 0.0f;
  for (float& v : g_techniqueArmour) v = 0.0f;
}

bool Unit::HasTechnique(int32_t technique) const {
  for (int32_t i = 0; i < techniqueCount_; ++i)
    if (techniques_[i].id == technique) return true;
  return false;
}

bool Unit::AddTechnique(int32_t technique, int32_t flag) {
  if (technique == -1 || HasTechnique(technique) || techniqueCount_ == kMaxTechniques) return false;
  const TechniqueTypeRecord* t = GetTechniqueTypeRecord(technique);
  if (!t || !t->present) return false;
  // The replaced technique goes before the new one is applied. UndoTechnique clears weapons and
  // ability flags outright, so in the other order it would wipe what the new technique had just
  // set. One with a nonzero keptFlag stays held.
  if (t->supersededTechnique != -1) {
    const TechniqueTypeRecord* old = GetTechniqueTypeRecord(t->supersededTechnique);
    if (old && old->present && old->keptFlag == 0) RemoveTechnique(t->supersededTechnique);
  }
  ApplyTechnique(*t, flag != 0);
  techniques_[techniqueCount_++] = HeldTechnique{technique, flag};
  return true;
}

void Unit::RemoveTechnique(int32_t technique) {
  for (int32_t i = 0; i < techniqueCount_; ++i) {
    if (techniques_[i].id != technique) continue;
    for (int32_t j = i + 1; j < techniqueCount_; ++j) techniques_[j - 1] = techniques_[j];
    --techniqueCount_;
    if (const TechniqueTypeRecord* t = GetTechniqueTypeRecord(technique); t && t->present) UndoTechnique(*t);
    return;
  }
}

// Factors are multiplied in and bonuses added, so that UndoTechnique can divide and subtract them;
// a new effect needs its line in both. Weapons are simply replaced, so the technique applied last
// decides.
void Unit::ApplyTechnique(const TechniqueTypeRecord& t, bool activateNow) {
  if (t.meleeWeapon != -1) techniqueMeleeWeapon = t.meleeWeapon;
  if (t.missileWeapon != -1) techniqueMissileWeapon = t.missileWeapon;
  // Once a held technique hides the unit, a later visible one does not show it again.
  if (techniqueVisible) techniqueVisible = t.visibility != 0 ? 1 : 0;
  if (t.abilityFlag1) techniqueAbility[0] = 1;
  if (t.abilityFlag2) techniqueAbility[1] = 1;
  if (t.abilityFlag3) techniqueAbility[2] = 1;
  if (t.detectorFlag) techniqueDetector = 1;
  // The first technique with a rate other than 1 sets the factor, and later ones do not multiply
  // into it.
  if (animationRateFactor == 1.0f) animationRateFactor = t.animationRate;
  if (UsableFactor(t.rangeFactor)) missileRangeMultiplier *= t.rangeFactor;
  if (UsableFactor(t.sightFactor)) sightMultiplier *= t.sightFactor;
  RefreshSight();
  // The number is the record's distance from the start of the table, so t must be a reference into
  // that table; a copy would give a meaningless index.
  const int32_t id = static_cast<int32_t>(&t - GetTechniqueTypeRecord(0));
  techniqueDamageBonus += TechniqueDamageBonusFor(typeId, id);
  techniqueArmourBonus += TechniqueArmourBonusFor(typeId, id);
  if (t.grantedGear != -1) AddBattleGear(t.grantedGear, activateNow);
  if (t.revokedGear != -1) RemoveBattleGear(t.revokedGear);
}

// Reverses the weapons, flags, factors and bonuses of ApplyTechnique. Gear that was granted or
// revoked is left as it is now. The factor tests must match those used when applying, or a factor
// that was skipped would be divided out.
void Unit::UndoTechnique(const TechniqueTypeRecord& t) {
  if (t.meleeWeapon != -1) techniqueMeleeWeapon = -1;
  if (t.missileWeapon != -1) techniqueMissileWeapon = -1;
  if (t.visibility == 0) techniqueVisible = 1;
  if (t.abilityFlag1) techniqueAbility[0] = 0;
  if (t.abilityFlag2) techniqueAbility[1] = 0;
  if (t.abilityFlag3) techniqueAbility[2] = 0;
  if (t.detectorFlag) techniqueDetector = 0;
  if (t.animationRate != 1.0f) animationRateFactor = 1.0f;
  if (UsableFactor(t.rangeFactor)) missileRangeMultiplier /= t.rangeFactor;
  if (UsableFactor(t.sightFactor)) sightMultiplier /= t.sightFactor;
  RefreshSight();
  const int32_t id = static_cast<int32_t>(&t - GetTechniqueTypeRecord(0));
  techniqueDamageBonus -= TechniqueDamageBonusFor(typeId, id);
  techniqueArmourBonus -= TechniqueArmourBonusFor(typeId, id);
}

// ---- multipliers ----

void Unit::MultiplySight(float f) {
  if (!UsableFactor(f)) return;
  sightMultiplier *= f;
  RefreshSight();
}
void Unit::DivideSight(float f) {
  if (!UsableFactor(f)) return;
  sightMultiplier /= f;
  RefreshSight();
}
// No refresh is needed here, unlike for sight: GetWeaponRanges reads the multiplier each time.
void Unit::MultiplyMissileRange(float f) {
  if (UsableFactor(f)) missileRangeMultiplier *= f;
}
void Unit::DivideMissileRange(float f) {
  if (UsableFactor(f)) missileRangeMultiplier /= f;
}
void Unit::MultiplyMaxHealth(float f) {
  if (!UsableFactor(f)) return;
  // The fraction is taken before the multiplier changes, so the unit keeps its share of health: 50
  // of 100 with a factor of 1.5 becomes 75 of 150.
  const float fraction = GetHealthFraction();
  maxHealthMultiplier *= f;
  health = static_cast<float>(GetMaxHealthBase()) * fraction;
}
void Unit::DivideMaxHealth(float f) {
  if (!UsableFactor(f)) return;
  const float fraction = GetHealthFraction();
  maxHealthMultiplier /= f;
  health = static_cast<float>(GetMaxHealthBase()) * fraction;
}

// ---- visibility ----

void Unit::RefreshSight() {
  if (IsFree()) return;
  // The record copies the radius and the line of sight is built from the unit's sight, so the
  // invalidation comes after both.
  radius = GetSightRange();
  UpdateSightRecord();
  UnitServices::InvalidateLineOfSight(owner);
}

void Unit::UpdateSightRecord() {
  sight.stationary = 0;
  sight.x = position.x;
  sight.y = position.y;
  // The sight range is clamped to the map, but a radius from anywhere else
  // must not overflow the vertex count either.
  const float r = radius > 0.0f && radius < 1.0e6f ? radius : 0.0f;
  sight.radius = r;
  const float spacing = UnitServices::VertexSpacing();
  // Half a spacing is added before the cut, which rounds to the nearest vertex count. With a
  // spacing of 4, a radius of 10 gives 12 / 4 = 3, and one of 9 gives 2.75 and so 2.
  const float n = spacing > 0.0f ? (r + spacing * 0.5f) / spacing : 0.0f;
  sight.radiusVertices = n < 1.0e6f ? static_cast<int32_t>(n) : 1000000;
}

void Unit::SetVisible(bool v) {
  // Stamped on the change from visible to hidden alone, so hiding a hidden unit again does not
  // restart the time. All bits set means the unit is not hidden.
  if (!v && visible) hiddenSince = UnitServices::Now();
  if (v) hiddenSince = 0xFFFFFFFFu;
  visible = v ? 1 : 0;
}

void Unit::SetTechniqueVisible(bool v) { techniqueVisible = v ? 1 : 0; }

bool Unit::IsRevealedToPlayer(int32_t player) const {
  // The mask has bits for players 0 to 9; any other number skips it and is answered by the tests
  // below. The range check also keeps the shift within bounds.
  if (player >= 0 && player < 10 && (revealedTo >> player) & 1u) return true;
  return UnitServices::Allied(player, owner) || UnitServices::PlayerKind(owner) == 2 ||
         UnitServices::PlayerTeam(player) == 10;
}

// Players allied with the given one at the time of the call get their bits too: revealing to
// player 1 with player 4 as an ally sets bits 1 and 4, the value 18. Later alliances do not add
// bits by themselves.
void Unit::RevealToPlayer(int32_t player) {
  if (player < 0 || player >= 10) return;
  revealedTo |= static_cast<uint16_t>(1u << player);
  for (int32_t p = 0; p < 10; ++p)
    if (UnitServices::Allied(p, player)) revealedTo |= static_cast<uint16_t>(1u << p);
}

void Unit::BuildRevealMasks() {
  // A bit number outside 0..31 (other than -1, none) gives no bit rather than
  // an undefined shift.
  auto bit = [](int32_t n) -> uint32_t { return n >= 0 && n < 32 ? 1u << n : 0u; };
  // Each mask joins two bit numbers of the type: 3 and 5 give 8 + 32 = 40, and 3 with -1 gives 8.
  // Without a type both masks are 0.
  revealMaskA = unitType ? bit(unitType->revealBitA1) | bit(unitType->revealBitA2) : 0u;
  revealMaskB = unitType ? bit(unitType->revealBitB1) | bit(unitType->revealBitB2) : 0u;
  const int32_t mode = UnitServices::GameMode();
  if ((mode == 3 || mode == 4) && revealMaskA && revealMaskB) revealMaskA = revealMaskB = 1u;
}

void Unit::SetBlinded(bool b) {
  blinded = b ? 1 : 0;
  RefreshSight();
}

// ---- animation ----

void Unit::SetModelAnimationTest(bool (*test)(const Unit&, int32_t)) { g_modelHoldsAnimation = test; }
void Unit::SetAnimationFallbackSource(int32_t (*fallback)(int32_t)) { g_animationFallback = fallback; }
void Unit::SetModelBuilder(bool (*build)(Unit&, int32_t)) { g_buildModel = build; }
void Unit::SetModelReleaser(void (*release)(Unit&)) { g_releaseModel = release; }

int32_t Unit::MapAnimationId(int32_t id) const {
  // The tests run one after another on the changing id, so a replacement can itself be replaced: a
  // standOverride of 96 then takes the walkOverride if one is set.
  if (id == 2 && standOverride != -1) id = standOverride;
  if (id == 96 && walkOverride != -1) id = walkOverride;
  if (id == 87 && runOverride != -1) id = runOverride;
  if (id == 35 && idleOverride != -1) id = idleOverride;
  if (id == 36 && idleAltOverride != -1) id = idleAltOverride;
  if (IsWorker()) {
    // Harvest wins over supplies when a worker carries both.
    if (id == 96 || id == 87) {
      if (IsCarryingHarvest()) id = 81;
      else if (IsCarryingMinedSupplies()) id = 86;
    } else if (id == 35) {
      if (IsCarryingHarvest()) id = 78;
      else if (IsCarryingMinedSupplies()) id = 83;
    }
  } else if (id == 35) {
    // No selection idles yet. The rest after a one-shot (24, 62) gives way
    // to the idle once the model has played it out; without a model it has.
    const int32_t c = currentAnimation;
    // The answer depends on what is playing, so repeated requests for 35 lead a unit from 22 to 24
    // and, once 24 has ended, to 35.
    if (c == 22 || c == 60) id = 24;
    else if (c == 24 || c == 62) id = model_ && !UnitOrderServices::AnimationEnded(*this) ? 24 : 35;
    else id = 35;
  }
  // These ids return at once and so skip both the model's test and the fallback chain.
  if (typeId == 31) {
    if (id == 22 || id == 23 || id == 24) return 35;
    if (id == 87) return 96;
  }
  // Follow the fallback chain until the model holds an id. A chain that comes
  // back to an id it passed never ends, so it ends there with none.
  int32_t visited[16];
  int visitedCount = 0;
  while (id != -1) {
    if (!g_modelHoldsAnimation || g_modelHoldsAnimation(*this, id)) return id;
    for (int i = 0; i < visitedCount; ++i)
      if (visited[i] == id) return -1;
    // The list of passed ids is full, so a chain this long without an animation the model holds
    // also ends with none.
    if (visitedCount == 16) return -1;
    visited[visitedCount++] = id;
    id = g_animationFallback ? g_animationFallback(id) : -1;
  }
  return -1;
}

// Records the animation and flags the change; nothing is started on the model here. Ids outside 0
// to 99 are refused with the current animation untouched, and raw skips the mapping. The rate goes
// back to 1, so a caller that wants another rate sets it afterwards, and the drawn pose is brought
// back to the simulated one.
bool Unit::PlayAnimation(int32_t id, int32_t /*variant*/, uint32_t /*startTime*/, bool raw) {
  if (id == -1) return false;
  if (!raw) id = MapAnimationId(id);
  if (id < 0 || id >= 100) return false;
  currentAnimation = id;
  animationChanged = 1;
  SetAnimationRate(1.0f);
  renderPosition = position;
  renderOrientation = orientation;
  return true;
}

float Unit::EffectiveAnimationRate() const {
  // A thrown unit uses the bare rate, so gear, techniques and slope do not speed up or slow down
  // its flight animation.
  if (orderController.state == UnitOrderController::kThrown) return animationRate;
  return animationRate * animationRateFactors[0] * animationRateFactors[1] * animationRateFactors[2] *
         animationRateFactor * slopeFactor * UnitServices::TechniqueProduct(kAnimationRate, *this);
}

void Unit::SetAnimationRate(float rate) { animationRate = rate; }

bool Unit::MatchesAttachmentFlags(const Z_AttachmentHead& attachment, uint32_t flags, uint32_t mask) {
  // All requested bits must be present, and extra bits do no harm: a mask1 of 6 matches flags 2
  // but not flags 10. Passing 0 for either argument leaves that half out of the test.
  return (attachment.mask1 & flags) == flags && (attachment.mask2 & mask) == mask;
}

void Unit::UpdateAnimationMotion() {
  animationMotion = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  animationMotionForward = 0.0f;
  const Z_Animation* playing = model_ ? model_->GetCurrentAnimation() : nullptr;
  const Z_SkeletonInstance* skeleton = model_ ? model_->GetSkeleton() : nullptr;
  if (!playing || !skeleton || !skeleton->GetSkeleton() || playing->skeletalAnimation < 0) return;
  const Z_SkeletonAnimation* cycle = skeleton->GetSkeleton()->GetAnimation(uint32_t(playing->skeletalAnimation));
  if (!cycle) return;
  Z_Vector root;
  cycle->GetRootDelta(0, root);
  const Z_Vector& s = model_->GetScale();
  // A cycle of no length still divides by a little more than nothing; a
  // length the file gets wrong counts as none.
  const float seconds = cycle->duration > 0.0f && cycle->duration < 3600.0f ? cycle->duration : 0.0f;
  const float ms = seconds * 1000.0f + 0.0001f;
  // The distance the animation's root covers, at the model's scale, per millisecond. A root delta
  // of 1.2 along y over 0.8 seconds at scale 1 gives about 0.0015. Both results stay 0 when there
  // is no model, skeleton or playing cycle.
  animationMotion = Z_Vector{root.x * s.x / ms, root.y * s.y / ms, root.z * s.z / ms, 1.0f};
  animationMotionForward = animationMotion.y;
}

// ---- orders, flights and death ----

void Unit::ReleaseReservation(int32_t kind) {
  if (kind == kDestination) ReleaseDestination();
  else if (kind == kAttackSpot) ReleaseAttackSpot();
  else if (kind == kWorkSpot) ReleaseWorkSpot();
  // Observers (tests) still hear of every release.
  if (UnitOrderServices::Get().releaseReservation) UnitOrderServices::Get().releaseReservation(*this, kind);
}

// Marks the unit as dying and does no more; telling its gear is the separate step in
// AnnounceRemoval.
void Unit::ZeroHealth() {
  health = 0.0f;
  deadOrDying_ = true;
}

void Unit::StartFlight(const Z_Vector& velocity, uint32_t time) {
  ballisticMotion.Start(position, velocity, time);
  ballisticMotion.active = 1;
  // The duration is known once the ballistic motion has started, and the planar part is spread
  // over the same time. A velocity of (3, 4) with 1.5 seconds gives a displacement of (4.5, 6)
  // over 1500 ms. A duration of 0 starts no planar motion.
  const float d = ballisticMotion.GetDuration();
  if (d > 0.0f)
    linearMotion.Start(Z_Vector{velocity.x * d, velocity.y * d, 0.0f, 1.0f}, static_cast<uint32_t>(d * 1000.0f), 0,
                       time);
}

// Changes the height alone and leaves the rest to TeleportTo, which drops a height that is not
// finite and updates culler and index.
void Unit::SnapToGround() {
  Z_Vector p = position;
  p.z = UnitOrderServices::WalkableHeight(unitType ? unitType->pathingCategory : 0, p.x, p.y);
  TeleportTo(p);
}

// While this is on, MoveBy and SetPositionOnGround leave the height to the surface and do not read
// the terrain. Turning it off also forgets the surface's ids, so no old one lingers.
void Unit::SetOnWalkableSurface(bool on, uint32_t object, uint32_t surface) {
  onWalkableSurface = on ? 1 : 0;
  walkableSurface = on ? object : 0xFFFFFFFFu;
  surfaceId = on ? surface : 0;
}

void Unit::TakeElapsedTime() { orderTimeStamp = UnitServices::Now(); }

// ---- digest ----

uint64_t Unit::StateDigest() const {
  // The hash depends on the order and the set of values mixed in, so digests can be compared
  // between builds that agree on both. A new field that affects the simulation belongs here, or a
  // divergence in it goes unseen until it alters something else.
  uint64_t h = kFnv1aOffset;
  auto mix = [&h](uint32_t v) { Fnv1aMix32(h, v); };
  // Floats are hashed by their bits, without tolerance: a difference in the last place shows, and
  // 0 and -0 count as different.
  auto mixf = [&mix](float f) { mix(std::bit_cast<uint32_t>(f)); };
  mix(static_cast<uint32_t>(typeId));
  mix(static_cast<uint32_t>(owner));
  mixf(health);
  for (float f : {position.x, position.y, position.z, orientation.w, orientation.x, orientation.y, orientation.z})
    mixf(f);
  for (int32_t v : {repathCounter, phase[0], phase[1], phase[2], currentAnimation}) mix(static_cast<uint32_t>(v));
  const UnitOrderController& c = orderController;
  // The animation lock's owner by what it is to the unit (none, its front
  // suborder, another), not by record index: the records' hand-out order
  // carries the history of earlier battles in the same run.
  const int32_t lock = c.lockOwner == -1 ? -1 : c.lockOwner == c.FrontSuborderIndex() ? 0 : 1;
  for (int32_t v : {c.state, c.subState, c.GetFrontOrderType(), c.GetFrontSuborderType(), c.stunDuration,
                    c.pauseDuration, lock, static_cast<int32_t>(c.orders.Count()),
                    static_cast<int32_t>(c.stateTime), static_cast<int32_t>(ballisticMotion.duration),
                    static_cast<int32_t>(linearMotion.durationA)})
    mix(static_cast<uint32_t>(v));
  for (float f : {c.knockBackTarget.x, c.knockBackTarget.y, c.knockBackTarget.z, animationRate,
                  ballisticMotion.verticalSpeed, linearMotion.remainingA.x, linearMotion.remainingA.y})
    mixf(f);
  // The battle gear modifiers.
  for (int32_t v : {meleeWeaponOverride, missileWeaponOverride, eventEffectOverride, missileEffectOverride,
                    extraHitEffect, walkOverride, runOverride, standOverride, idleOverride, idleAltOverride,
                    static_cast<int32_t>(damageLink), static_cast<int32_t>(hiddenSince),
                    static_cast<int32_t>(knockBackForce), static_cast<int32_t>(knockBackForceSpread)})
    mix(static_cast<uint32_t>(v));
  for (uint8_t v : {noMissileWeapon, canMove, healerOverride, visible, noAutoAttackOverride, blinded, meleeCharge,
                    knockBackAbility, canBeHealed, stunImmune, weaponEffectImmune, blindImmuneOverride,
                    gearEffectImmuneOverride, enterAnyGarrison, firstHit, detectorOverride, controllerFlag,
                    noRegeneration})
    mix(v);
  for (float f : {damageMultiplier, armourBonus, buildingDamageMultiplier, gearRechargeRate, shield, knockBackAngle,
                  knockBackAngleSpread, maxHealthMultiplier, damageDealtMultiplier, damageTakenScale,
                  keptShareMultiplier, damageLinkShare, animationRateFactors[0]})
    mixf(f);
  // What a saved game brings back besides: experience, gear, techniques,
  // timed effects, limbo, visibility and the links to other things.
  mixf(experience);
  mixf(damageBonus);
  // The gear and technique counts go in ahead of the lists they describe, so an item moving from
  // the end of one list to the start of the next still changes the hash.
  for (int32_t v : {level, killCount, battleGearCount_, activeBattleGear_, techniqueCount_, limboReason})
    mix(static_cast<uint32_t>(v));
  for (int32_t i = 0; i < battleGearCount_; ++i) mix(static_cast<uint32_t>(battleGear_[i]));
  for (int32_t i = 0; i < techniqueCount_; ++i) mix(static_cast<uint32_t>(techniques_[i].id));
  // Entries are mixed in list order, so the same effects held in another order give another
  // digest.
  for (auto* n = damageOverTimeList.Head(); n; n = n->next) {
    const DamageOverTimeEntry& e = n->value;
    for (uint32_t v : {static_cast<uint32_t>(e.type), e.start, e.lastTick, e.duration, e.attacker}) mix(v);
    mixf(e.rate);
    mixf(e.decay);
  }
  for (uint32_t v : {limboChangeTime, uint32_t{revealedTo}, uint32_t{detectedBy}, uint32_t{previouslyDetectedBy},
                     carriedUnit, carrierUnit, garrisonBuilding, lastAttackTarget, rescuer})
    mix(v);
  return h;
}
