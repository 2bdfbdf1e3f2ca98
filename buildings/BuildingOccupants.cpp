// The building's side of the units that work with it: garrisons, the work
// slots around its footprint where workers stand, gatherers inside, rally
// points and the exit.
#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Fatal.h"
#include "foundation/Rotation2D.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "scene/HandleLookups.h"
#include "foundation/Z_String.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrderPool.h"

namespace {

// The largest finite float, used as "nothing found yet" in minimum searches. ExitDistance tests
// against it, and FindNearestWorkSlot leaves it in outDistance when no slot qualifies.
constexpr float kFarAway = 3.4028235e38f;

// Limbo reasons handed to UnitManager. The garrison queries and FadeGarrison compare
// unit->limboReason with the first, so a garrisoned unit must enter limbo with exactly this value.
constexpr int32_t kGarrisonLimbo = 1;
constexpr int32_t kInsideLimbo = 2;
constexpr float kReleaseRadius = 35.0f;
constexpr float kRallySearchRadius = 35.0f;
constexpr int32_t kRallySound = 148;
constexpr uint32_t kReplaceOrders = 1;
constexpr uint32_t kQueueOrders = 0;

BuildingServices& Services() { return BuildingServices::Installed(); }

ObjectHandle HandleOf(const Unit* unit) { return unit ? unit->SceneObject::GetHandle() : object_handle::kNone; }

// Without the installed service no spot is ever found, so callers need a fallback: UngarrisonAt
// idles the unit, the rally methods answer false.
bool FindSpot(const Unit& unit, const Z_Vector& centre, float minRadius, float maxRadius, Z_Vector& out) {
  return Services().findFreeSpot && Services().findFreeSpot(unit, centre, minRadius, maxRadius, out);
}

// The default is the reverse of FindSpot's: without the service every point counts as reachable.
bool Reachable(const Unit& unit, const Z_Vector& p) { return !Services().reachable || Services().reachable(unit, p); }

// The garrisoned or inside unit of a handle, faded out over a second. The
// frame only draws the fade; the tick hides the unit at its end.
void Fade(Unit& unit, uint32_t now) {
  // Unsigned subtraction keeps the elapsed time right even when the millisecond clock wraps. At
  // 250 ms the alpha becomes 0.75.
  const uint32_t elapsed = now - unit.limboChangeTime;
  if (elapsed >= Building::kFadeMs) return;
  unit.tintAlpha = 1.0f - float(elapsed) * 0.001f;
  // Out of the live list the unit is drawn only when asked to be, once
  // a frame while it fades.
  UnitManager::AddExtraDrawUnit(&unit);
}

// Testing visible first means SetVisible runs once at the end of the fade, not on each later tick.
void HideIfFadedOut(Unit& unit, uint32_t now) {
  if (unit.visible && now - unit.limboChangeTime >= Building::kFadeMs) unit.SetVisible(false);
}

// How far along the planar ray (ox, oy) + t (dx, dy) it leaves the box of half
// extents (hx, hy) about the origin; 0 when it never does (a flat box).
float ExitDistance(float ox, float oy, float dx, float dy, float hx, float hy) {
  // On each axis only the side the ray heads for can be the exit, and the nearer of the two wins.
  // From (0, 0) along (0.6, 0.8) with half extents (3, 2) the sides lie at 5 and 2.5, so the
  // result is 2.5.
  float t = kFarAway;
  if (dx > 0.0f) t = std::fmin(t, (hx - ox) / dx);
  else if (dx < 0.0f) t = std::fmin(t, (-hx - ox) / dx);
  if (dy > 0.0f) t = std::fmin(t, (hy - oy) / dy);
  else if (dy < 0.0f) t = std::fmin(t, (-hy - oy) / dy);
  // A zero direction leaves t at kFarAway, and an origin already past the side it heads for gives
  // a negative t. Both become 0, so callers add no distance.
  return t < kFarAway && t > 0.0f ? t : 0.0f;
}

}  // namespace

// ---- work slots ----

void Building::GetLocalFootprintBox(Z_OrientedBox& out) const {
  if (modelCreated_ && model_.GetAttachmentPoint(6, 0, out, true, false)) return;
  // Without the footprint point the box is the square the pathing guesses.
  const float r = typeRecord_ && typeRecord_->boundingRadius > 0.0f ? typeRecord_->boundingRadius : 1.0f;
  out.centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  out.halfExtents = Z_Vector{r, r, r, 0.0f};
  out.orientation = Z_Quaternion();
}

// Spreads the slots at equal angles around the building's origin and pushes each out to the edge
// of the footprint, storing offsets in the building's local frame. With 4 slots and a centred,
// unturned box of half extents (3, 2) the distances are 2, 3, 2, 3, the first slot lying at (0,
// -2). Passing clearOccupants as false moves the slots but keeps who stands in them.
void Building::LayoutWorkSlots(bool clearOccupants) {
  const int32_t wanted = typeRecord_ ? typeRecord_->workSlotCount : 0;
  // The clamp keeps every later index loop inside the workSlots_ array, whatever the record asks
  // for.
  workSlotCount_ = wanted <= 0 ? 0 : wanted > kMaxWorkSlots ? kMaxWorkSlots : wanted;
  if (clearOccupants)
    for (WorkSlot& s : workSlots_) s.occupant = object_handle::kNone;
  // Must come before the division by the slot count below. The occupants were cleared over the
  // whole array first, so slots beyond the new count hold no stale handles either.
  if (workSlotCount_ == 0) return;
  Z_OrientedBox box;
  GetLocalFootprintBox(box);
  // The rays start at the building's origin; the box may sit off it and be
  // turned, so each ray is taken into the box's own frame.
  const Z_Quaternion inverse{box.orientation.w, -box.orientation.x, -box.orientation.y, -box.orientation.z};
  // The building's origin seen from the box centre, then turned into the box's axes, where
  // ExitDistance can treat the box as axis-aligned.
  Z_Vector origin{-box.centre.x, -box.centre.y, -box.centre.z, 0.0f};
  Z_Quaternion::RotateVector(inverse, origin);
  const float step = kFullTurn / float(workSlotCount_);
  for (int32_t i = 0; i < workSlotCount_; ++i) {
    float dx = 0.0f, dy = -1.0f;
    Rotation2D turn;
    turn.Set(step * float(i));
    turn.Apply(dx, dy);
    Z_Vector d{dx, dy, 0.0f, 0.0f};
    Z_Quaternion::RotateVector(inverse, d);
    // The distance is measured in the box's frame but applied to the unturned direction below.
    // That works because a rotation keeps lengths, so t is the same in both frames.
    const float t = ExitDistance(origin.x, origin.y, d.x, d.y, box.halfExtents.x, box.halfExtents.y);
    workSlots_[i].x = dx * t;
    workSlots_[i].y = dy * t;
    workSlots_[i].z = 0.0f;
  }
}

bool Building::GetWorkSlotOffset(int32_t i, Z_Vector& out) const {
  if (i < 0 || i >= workSlotCount_) return false;
  out = Z_Vector{workSlots_[i].x, workSlots_[i].y, workSlots_[i].z, 1.0f};
  return true;
}

// Turns the stored local offset into a world position at the building's current placement. The
// terrain height replaces the transformed z so that the place lies on the ground, and out is
// written only on success.
bool Building::GetWorkSlotPosition(int32_t i, Z_Vector& out) const {
  Z_Vector at;
  if (!GetWorkSlotOffset(i, at)) return false;
  Z_Matrix world = WorldMatrix();
  Z_Matrix::TransformPoint(world, at);
  if (Services().terrainHeight) at.z = Services().terrainHeight(at.x, at.y);
  at.w = 1.0f;
  out = at;
  return true;
}

// Overwrites the previous occupant, and a null unit frees the slot. The handle is stored instead
// of the pointer, so GetWorkSlotOccupant looks the unit up afresh each time.
bool Building::SetWorkSlotOccupant(int32_t i, Unit* unit) {
  if (i < 0 || i >= workSlotCount_) return false;
  workSlots_[i].occupant = unit ? unit->SceneObject::GetHandle() : object_handle::kNone;
  return true;
}

Unit* Building::GetWorkSlotOccupant(int32_t i) const {
  if (i < 0 || i >= workSlotCount_) return nullptr;
  return GetUnitByHandle(workSlots_[i].occupant);
}

// outDistance is the squared planar distance: a slot 3 and 4 away on the two axes gives 25. On
// equal distances the lower index wins. When it answers false, outIndex is kMaxWorkSlots and must
// not be used as an index.
bool Building::FindNearestWorkSlot(const Z_Vector& p, bool onlyFree, int32_t& outIndex, float& outDistance) const {
  outIndex = kMaxWorkSlots;
  outDistance = kFarAway;
  for (int32_t i = 0; i < workSlotCount_; ++i) {
    if (onlyFree && IsWorkSlotOccupied(i)) continue;
    Z_Vector at;
    GetWorkSlotPosition(i, at);
    const float dx = at.x - p.x, dy = at.y - p.y;
    const float d = dx * dx + dy * dy;
    if (d < outDistance) {
      outDistance = d;
      outIndex = i;
    }
  }
  return outIndex != kMaxWorkSlots;
}

// A building without work slots answers true, since there is no free slot to find.
bool Building::AreAllWorkSlotsOccupied() const {
  for (int32_t i = 0; i < workSlotCount_; ++i)
    if (!IsWorkSlotOccupied(i)) return false;
  return true;
}

int32_t Building::FindWorkSlotOfUnit(const Unit* unit) const {
  if (!unit) return -1;
  for (int32_t i = 0; i < workSlotCount_; ++i)
    if (GetWorkSlotOccupant(i) == unit) return i;
  return -1;
}

// Compares the stored handles directly and goes through all slots, so a unit entered in more than
// one is cleared from each.
void Building::ReleaseWorkSlotOfUnit(const Unit* unit) {
  if (!unit) return;
  for (int32_t i = 0; i < workSlotCount_; ++i)
    if (workSlots_[i].occupant == unit->SceneObject::GetHandle()) workSlots_[i].occupant = object_handle::kNone;
}

// Asks the workers_ list, which is kept apart from the slot occupants; holding a slot does not by
// itself make a unit a worker here.
bool Building::HasWorker(const Unit* unit) const {
  return unit && workers_.Find(unit->SceneObject::GetHandle()) != nullptr;
}

// ---- garrison ----

void Building::DropGone(Z_ValueList<ObjectHandle>& list) {
  // The next node is read before the removal, because a removed node must not be followed.
  for (auto* n = list.Head(); n;) {
    auto* next = n->next;
    if (!GetUnitByHandle(n->value)) list.Remove(n);
    n = next;
  }
}

// Tests only and changes nothing. The capacity test counts handles as they stand in the list,
// which is why GarrisonUnit drops the gone ones before asking.
bool Building::CanGarrisonUnit(const Unit* unit) const {
  if (!unit || IsDeadOrRemoved() || !typeRecord_ || !typeRecord_->garrisonFlag) return false;
  // A dead unit stays out, and one already in limbo would sit in two places.
  if (unit->IsDeadOrDying() || UnitManager::IsInLimbo(unit)) return false;
  // Such a unit skips the capacity, owner and unit type tests below, so the garrison can hold more
  // than garrisonCapacity.
  if (unit->enterAnyGarrison) return true;
  const int32_t capacity = typeRecord_->garrisonCapacity;
  if (capacity <= 0 || garrison_.Count() >= uint32_t(capacity)) return false;
  if (unit->GetOwner() != owner_) return false;
  const UnitTypeRecord* type = unit->typeId >= 0 ? GetUnitTypeRecord(unit->typeId) : nullptr;
  return type && type->present && type->garrisonFlag;
}

// The order matters: gone units leave the list first so they take up no capacity, the test runs
// while the unit is still outside limbo (it refuses units in limbo), and the notification comes
// last, when the unit is already listed.
bool Building::GarrisonUnit(Unit* unit) {
  DropGone(garrison_);
  if (!CanGarrisonUnit(unit)) return false;
  unit->garrisonBuilding = handle;
  if (Services().forgetUnitSelection) Services().forgetUnitSelection(*unit);
  UnitManager::SendUnitToLimbo(unit, kGarrisonLimbo);
  garrison_.AddTail(HandleOf(unit));
  if (Services().notifyGarrisoned) Services().notifyGarrisoned(*unit, *this);
  return true;
}

// Takes out the n-th entry in list order. It does not drop gone units itself, so an index must
// come from the list as it stands now. True means an entry was removed, even if its unit no longer
// exists.
bool Building::UngarrisonAt(int32_t n) {
  if (n < 0) return false;
  auto* node = garrison_.Head();
  for (int32_t i = 0; node && i < n; ++i) node = node->next;
  if (!node) return false;
  // The handle is copied out before the node is removed, since the node cannot be read afterwards.
  const ObjectHandle h = node->value;
  garrison_.Remove(node);
  Unit* unit = GetUnitByHandle(h);
  if (!unit) return true;
  UnitManager::RestoreUnitFromLimbo(unit);
  unit->garrisonBuilding = object_handle::kNone;
  // The fade may have left the unit half transparent or already hidden, so both visibility and
  // alpha are put back.
  unit->SetVisible(true);
  unit->tintAlpha = 1.0f;
  Z_Vector spot;
  if (FindSpot(*unit, unit->position, 0.0f, kReleaseRadius, spot))
    UnitOrderPool::IssueMove(unit, spot, 0, 0, kReplaceOrders, 0);
  else
    UnitOrderPool::IssueIdle(unit);
  return true;
}

// FindGarrisonIndex drops gone units before counting, so its index matches the list UngarrisonAt
// walks.
bool Building::UngarrisonUnit(Unit* unit) {
  const int32_t i = FindGarrisonIndex(unit);
  return i >= 0 && UngarrisonAt(i);
}

// The loop ends because UngarrisonAt(0) removes the head entry even when its handle finds no unit.
void Building::UngarrisonAll() {
  while (garrison_.Count() > 0) UngarrisonAt(0);
}

// Only empties the lists: no unit is restored from limbo or given an order. UngarrisonAll is the
// way to let a garrison out.
void Building::DropOccupants() {
  garrison_.Clear();
  insideUnits_.Clear();
}

// Removes the entries only and leaves the unit's limbo state alone. A null unit yields kNone and
// is ignored.
void Building::ForgetOccupant(const Unit* unit) {
  const ObjectHandle h = HandleOf(unit);
  if (h == object_handle::kNone) return;
  if (auto* n = garrison_.Find(h)) garrison_.Remove(n);
  if (auto* n = insideUnits_.Find(h)) insideUnits_.Remove(n);
}

Unit* Building::GetGarrisonedUnitAt(int32_t n) {
  DropGone(garrison_);
  if (n < 0) return nullptr;
  auto* node = garrison_.Head();
  for (int32_t i = 0; node && i < n; ++i) node = node->next;
  return node ? GetUnitByHandle(node->value) : nullptr;
}

int32_t Building::FindGarrisonIndex(const Unit* unit) {
  DropGone(garrison_);
  if (!unit) return -1;
  int32_t i = 0;
  for (auto* n = garrison_.Head(); n; n = n->next, ++i)
    if (n->value == HandleOf(unit)) return i;
  return -1;
}

uint32_t Building::GarrisonCount() {
  DropGone(garrison_);
  return garrison_.Count();
}

// The widest sight range among garrisoned units with techniqueDetector set, not a sum; 0 when
// there is none. Handles without a unit are skipped, so the list needs no cleaning first.
float Building::GetGarrisonRange() {
  float range = 0.0f;
  for (auto* n = garrison_.Head(); n; n = n->next) {
    Unit* u = GetUnitByHandle(n->value);
    if (u && u->limboReason == kGarrisonLimbo && u->techniqueDetector) range = std::fmax(range, u->GetSightRange());
  }
  return range;
}

uint32_t Building::GetGarrisonFlags() {
  uint32_t flags = 0;
  for (auto* n = garrison_.Head(); n; n = n->next) {
    Unit* u = GetUnitByHandle(n->value);
    if (u && u->limboReason == kGarrisonLimbo && u->techniqueDetector) flags |= u->detectionFlags;
  }
  return flags;
}

void Building::FadeGarrison(uint32_t now) {
  DropGone(garrison_);
  for (auto* n = garrison_.Head(); n; n = n->next) {
    Unit* u = GetUnitByHandle(n->value);
    // After DropGone each listed unit exists, and it must be in limbo for the garrison reason.
    // Code that takes a unit out of limbo must therefore also take it off this list, or the next
    // frame ends in a fatal error.
    if (!UnitManager::IsInLimbo(u) || u->limboReason != kGarrisonLimbo) FatalError(Z_String("UNKNOWN LIMBO UNIT IN BUILDING!"));
    Fade(*u, now);
  }
}

// ---- gatherers inside ----

bool Building::AddInsideUnit(Unit* unit) {
  // Refusing units already in limbo keeps a unit from being garrisoned and inside at the same
  // time.
  if (!unit || HasInsideUnit(unit) || UnitManager::IsInLimbo(unit)) return false;
  UnitManager::SendUnitToLimbo(unit, kInsideLimbo);
  return insideUnits_.AddTail(HandleOf(unit)) != nullptr;
}

void Building::RemoveInsideUnit(Unit* unit) {
  if (!unit) return;
  if (auto* n = insideUnits_.Find(HandleOf(unit))) ReleaseInsideAt(n, unit);
}

// The handle must also lead back to this very object, so a unit that its handle no longer finds
// does not count as inside.
bool Building::HasInsideUnit(const Unit* unit) const {
  return unit && GetUnitByHandle(HandleOf(unit)) == unit && insideUnits_.Find(HandleOf(unit)) != nullptr;
}

// A null unit only loses its entry. The node is gone afterwards, so a caller walking the list must
// have read its next pointer before.
void Building::ReleaseInsideAt(Z_ValueList<ObjectHandle>::Node* node, Unit* unit) {
  insideUnits_.Remove(node);
  if (!unit) return;
  UnitManager::RestoreUnitFromLimbo(unit);
  unit->SetVisible(true);
  unit->tintAlpha = 1.0f;
}

// Runs the gathering visits. A unit's front order tells what it gathers, the linked source's
// capacity and rate give the length of the visit, and when that has passed the unit gets its load,
// the source is drained and the unit comes out. A unit whose order no longer matches the source
// leaves without a load.
void Building::UpdateInsideUnits(uint32_t now) {
  for (auto* n = insideUnits_.Head(); n;) {
    auto* next = n->next;
    Unit* unit = GetUnitByHandle(n->value);
    if (!unit) {
      insideUnits_.Remove(n);
      n = next;
      continue;
    }
    const int32_t order = unit->orderController.GetFrontOrderType();
    // The numbers match source.kind: 0 for mining, 1 for harvesting. With -1 the source is never
    // asked and the unit is released.
    const int32_t wantKind = order == kMineOrder ? 0 : order == kHarvestOrder ? 1 : -1;
    BuildingServices::GatherSource source;
    const bool haveSource = wantKind != -1 && linkedObject_ != object_handle::kNone && Services().gatherSource &&
                            Services().gatherSource(linkedObject_, source) && source.kind == wantKind;
    // A rate of 0 or less would never end the visit: out at once, empty-handed.
    if (!haveSource || !(source.rate > 0.0f) || !std::isfinite(source.capacity / source.rate)) {
      ReleaseInsideAt(n, unit);
      n = next;
      continue;
    }
    // Only whole seconds count: a capacity of 100 at a rate of 8 gives 12.5, cut to 12, so the
    // unit stays through 12000 ms and leaves on the first tick after that.
    const float seconds = std::trunc(source.capacity / source.rate);
    const float gatherMs = seconds > 0.0f ? seconds * 1000.0f : 0.0f;
    if (float(now - unit->limboChangeTime) <= gatherMs) {
      n = next;
      continue;
    }
    const UnitTypeRecord* type = unit->typeId >= 0 ? GetUnitTypeRecord(unit->typeId) : nullptr;
    const float carry = type && type->present ? (wantKind == 0 ? type->oreLoad : type->foodLoad) : 0.0f;
    // The worker takes what it can carry or what is left, whichever is less. A missing type record
    // gives a load of 0, and the next line also turns a negative or NaN amount into 0.
    float load = std::fmin(source.contained, carry > 0.0f ? carry : 0.0f);
    if (!(load > 0.0f)) load = 0.0f;
    // A computer player's difficulty scales what the deposit loses, not what
    // the worker carries out (as when digging by hand): scaling the load
    // sent the hardest player's workers out with a hundredth of one, which
    // its deliveries rounded away to nothing.
    float drain = load;
    if (PlayerManager::IsComputerPlayer(unit->GetOwner()) && Services().scaleResourceDrain)
      drain = Services().scaleResourceDrain(unit->GetOwner(), load);
    if (wantKind == 0) unit->carriedSupplies = load;
    else unit->carriedHarvest = load;
    const float before = source.contained;
    // A remainder below 1 counts as empty: 10.5 less 10 leaves 0.5, stored as 0. So after is
    // either 0 or at least 1, and the exhausted test below can compare with 0 exactly.
    const float after = before - drain < 1.0f ? 0.0f : before - drain;
    if (Services().setContainedResource) Services().setContainedResource(linkedObject_, after);
    // Narration is for the local player alone, so nothing in this block may change simulation
    // state.
    if (unit->GetOwner() == PlayerManager::GetLocalPlayerIndex() && Services().playNarration && typeRecord_) {
      const PlayerSideRecord* side = GetPlayerSideRecord(typeRecord_->side);
      const GameParametersRecord* parameters = GameParameters::current;
      const float threshold =
          parameters ? (wantKind == 0 ? parameters->oreLowSupplyThreshold : parameters->foodLowSupplyThreshold) : 0.0f;
      int32_t narration = -1;
      if (side && side->present) {
        // Each message fires only on the visit that crosses its line. With a threshold of 500,
        // going from 505 to 495 plays the low one, and 495 to 485 plays nothing. Emptying the
        // source is tested first and wins if both lines are crossed at once.
        if (before > 0.0f && after == 0.0f)
          narration = (wantKind == 0 ? side->oreSupplyExhaustedNarration : side->foodSupplyExhaustedNarration).Int();
        else if (before > threshold && after <= threshold)
          narration = (wantKind == 0 ? side->oreSupplyLowNarration : side->foodSupplyLowNarration).Int();
      }
      if (narration != -1) Services().playNarration(narration);
    }
    ReleaseInsideAt(n, unit);
    n = next;
  }
}

// The tick's counterpart to FadeGarrison and FadeInsideUnits, which only draw. It covers both
// lists and passes over handles without a unit.
void Building::HideFadedOccupants(uint32_t now) {
  for (Z_ValueList<ObjectHandle>* list : {&garrison_, &insideUnits_})
    for (auto* n = list->Head(); n; n = n->next)
      if (Unit* u = GetUnitByHandle(n->value); u && UnitManager::IsInLimbo(u)) HideIfFadedOut(*u, now);
}

void Building::FadeInsideUnits(uint32_t now) {
  DropGone(insideUnits_);
  for (auto* n = insideUnits_.Head(); n; n = n->next)
    if (Unit* u = GetUnitByHandle(n->value)) Fade(*u, now);
}

// ---- rally points ----

void Building::AddRallyPoint(const Z_Vector& p, ObjectHandle target, uint8_t flagA, uint8_t flagB, bool append) {
  if (!typeRecord_ || !typeRecord_->rallyPointFlag) return;
  if (append) {
    // Points whose target is gone are removed first, so they do not use up the limit. A full list
    // then ignores the new point, without the sound.
    CleanRallyPoints();
    if (rallyPointCount_ >= kMaxRallyPoints) return;
    rallyPoints_[rallyPointCount_++] = RallyPoint{p, flagA, flagB, target};
  } else {
    rallyPoints_[0] = RallyPoint{p, flagA, flagB, target};
    rallyPointCount_ = 1;
  }
  if (owner_ == PlayerManager::GetLocalPlayerIndex() && Services().playInterfaceSound)
    Services().playInterfaceSound(kRallySound);
}

// Changes the stored position only. A point with a target keeps following that unit in
// GetRallyPointPosition.
bool Building::SetRallyPointPosition(int32_t i, const Z_Vector& p) {
  if (i < 0 || i >= rallyPointCount_) return false;
  rallyPoints_[i].position = p;
  return true;
}

bool Building::SetRallyFlagB(int32_t i, uint8_t value) {
  if (i < 0 || i >= rallyPointCount_) return false;
  rallyPoints_[i].flagB = value;
  return true;
}

const Building::RallyPoint* Building::GetRallyPoint(int32_t i) const {
  return i >= 0 && i < rallyPointCount_ ? &rallyPoints_[i] : nullptr;
}

// A point with a target answers the unit's current position, not the stored one. It fails once
// that unit is gone, until CleanRallyPoints removes the point.
bool Building::GetRallyPointPosition(int32_t i, Z_Vector& out) const {
  const RallyPoint* r = GetRallyPoint(i);
  if (!r) return false;
  if (r->target == object_handle::kNone) {
    out = r->position;
    return true;
  }
  const Unit* u = GetUnitByHandle(r->target);
  if (!u) return false;
  out = u->position;
  return true;
}

void Building::CleanRallyPoints() {
  // Walks backwards so that closing a gap never skips an entry. If point 1 of 0..3 is gone, 2 and
  // 3 move to 1 and 2. The order must survive, as IssueRallyOrder treats index 0 differently.
  for (int32_t i = rallyPointCount_ - 1; i >= 0; --i) {
    if (rallyPoints_[i].target == object_handle::kNone || GetUnitByHandle(rallyPoints_[i].target)) continue;
    for (int32_t j = i; j + 1 < rallyPointCount_; ++j) rallyPoints_[j] = rallyPoints_[j + 1];
    --rallyPointCount_;
  }
}

namespace {

bool NeedsWork(const Building& b) {
  return b.GetState() == Building::kUnderConstruction || b.NeedsRepair() || b.IsBurning();
}

// Without the supply service, or with a supply of 0, the site counts as holding nothing.
bool SiteHoldsResource(const Building& b) {
  if (!b.IsResourceSite() || b.GetLinkedObject() == object_handle::kNone) return false;
  float supply = 0.0f;
  return Services().linkedSupply && Services().linkedSupply(b.GetLinkedObject(), supply) && supply > 0.0f;
}

}  // namespace

// Asks whether the first point gives the unit something to do or somewhere to stand, without
// issuing an order. A point with a target is accepted without looking the unit up; IssueRallyOrder
// makes that check.
bool Building::IsFirstRallyPointSuitable(Unit* unit) {
  const RallyPoint* r = GetRallyPoint(0);
  if (!r || !unit) return false;
  if (r->target != object_handle::kNone) return true;
  const Z_Vector& p = r->position;
  bool target = false;
  if (Building* b = BuildingManager::BuildingAtPoint(p.x, p.y)) {
    if (unit->IsWorker())
      target = (PlayerManager::AreAllied(b->GetOwner(), unit->GetOwner()) && NeedsWork(*b)) || SiteHoldsResource(*b);
    else
      target = b->GetTypeRecord() && b->GetTypeRecord()->garrisonFlag && b->CanGarrisonUnit(unit);
  } else if (unit->IsWorker() && Services().resourceObjectAt) {
    target = Services().resourceObjectAt(p, 0) != nullptr;
  }
  // A target that cannot be reached is not yet a refusal: a free spot near the point is enough.
  if (target && Reachable(*unit, p)) return true;
  Z_Vector spot;
  return FindSpot(*unit, p, 0.0f, kRallySearchRadius, spot);
}

// Picks the order from what lies at the point: a target unit is guarded, a worker builds, repairs,
// harvests or mines, another unit garrisons, and anything else becomes a move to a free spot
// nearby. False means no order was issued.
bool Building::IssueRallyOrder(int32_t i, Unit* unit) {
  const RallyPoint* r = GetRallyPoint(i);
  if (!r || !unit) return false;
  const uint8_t a = r->flagA, fb = r->flagB;
  // The first point sets the unit's course, later ones follow it.
  const uint32_t mode = i == 0 ? kReplaceOrders : kQueueOrders;
  if (r->target != object_handle::kNone) {
    if (!GetUnitByHandle(r->target)) return false;
    UnitOrderPool::IssueGuardObject(unit, object_handle::kUnit, r->target, a, fb, mode, 0);
    return true;
  }
  const Z_Vector& p = r->position;
  if (Building* b = BuildingManager::BuildingAtPoint(p.x, p.y)) {
    const BuildingTypeRecord* t = b->GetTypeRecord();
    if (unit->IsWorker() && t) {
      // Work on an allied building comes before gathering, so a harvest or mine building that is
      // unfinished, damaged or burning is worked on first.
      if (PlayerManager::AreAllied(b->GetOwner(), unit->GetOwner()) && NeedsWork(*b)) {
        UnitOrderPool::IssueConstructBuildingOnObject(unit, b, a, fb, mode, 0);
        return true;
      }
      if (t->harvestFlag) {
        UnitOrderPool::IssueHarvestOnObject(unit, b, 1, fb, mode, 0);
        return true;
      }
      if (t->mineFlag) {
        UnitOrderPool::IssueMineSuppliesFromBuilding(unit, b, 1, fb, mode, 0);
        return true;
      }
    } else if (!unit->IsWorker() && t && t->garrisonFlag && b->CanGarrisonUnit(unit) &&
               b->GetState() != kUnderConstruction) {
      UnitOrderPool::IssueGarrisonBuildingOnObject(unit, b, a, fb, mode, 0);
      return true;
    }
  } else if (unit->IsWorker() && Services().resourceObjectAt) {
    if (SceneObject* object = Services().resourceObjectAt(p, 0)) {
      UnitOrderPool::IssueMineSuppliesOnObject(unit, object, 1, fb, mode, 0);
      return true;
    }
  }
  Z_Vector spot;
  if (!FindSpot(*unit, p, 0.0f, kRallySearchRadius, spot)) return false;
  UnitOrderPool::IssueMove(unit, spot, a, fb, mode, 0);
  return true;
}

// ---- exit ----

bool Building::GetExitPosition(Z_Vector& out) const {
  if (exitAttachment_ < 0) return false;
  return FindAttachmentByFlag(kExitBoneFlag, out);
}

// Starts at the exit attachment and goes away from the footprint's centre until the unit is clear
// of the box. With the exit 2 from the centre along x, a half extent of 5 and a unit size of 1, t
// is 3 and the reach 4.2, so the point lies 6.2 from the centre.
Z_Vector Building::GetExitPointFor(float unitSize) const {
  Z_Vector exit;
  // All zeros with w = 0 means there is no exit; a real point has w = 1.
  if (!GetExitPosition(exit)) return Z_Vector{0.0f, 0.0f, 0.0f, 0.0f};
  Z_OrientedBox box;
  GetFootprintBox(box);
  float dx = exit.x - box.centre.x, dy = exit.y - box.centre.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length > 1e-6f) {
    dx /= length;
    dy /= length;
  } else {
    // An attachment at the centre gives no direction: out of the front.
    float fx = 0.0f, fy = -1.0f;
    Z_Vector d{fx, fy, 0.0f, 0.0f};
    // The front is a local direction, so it is turned by the building's rotation and then
    // normalised again in the plane.
    Z_Quaternion::RotateVector(rotation, d);
    const float l = std::sqrt(d.x * d.x + d.y * d.y);
    dx = l > 1e-6f ? d.x / l : 0.0f;
    dy = l > 1e-6f ? d.y / l : -1.0f;
  }
  // Where the ray leaves the box, taken in the box's own frame.
  const Z_Quaternion inverse{box.orientation.w, -box.orientation.x, -box.orientation.y, -box.orientation.z};
  Z_Vector o{exit.x - box.centre.x, exit.y - box.centre.y, 0.0f, 0.0f};
  Z_Vector d{dx, dy, 0.0f, 0.0f};
  Z_Quaternion::RotateVector(inverse, o);
  Z_Quaternion::RotateVector(inverse, d);
  const float t = ExitDistance(o.x, o.y, d.x, d.y, box.halfExtents.x, box.halfExtents.y);
  const float reach = t + 1.2f * unitSize;
  Z_Vector at{exit.x + dx * reach, exit.y + dy * reach, 0.0f, 1.0f};
  if (Services().terrainHeight) at.z = Services().terrainHeight(at.x, at.y);
  float width = 0.0f, height = 0.0f;
  if (Services().mapSize) Services().mapSize(width, height);
  // Keeps the point 0.01 inside the map. The size test skips this when no map size is known and
  // ensures the lower bound stays below the upper one.
  if (width > 0.02f && height > 0.02f) {
    at.x = std::fmin(std::fmax(at.x, 0.01f), width - 0.01f);
    at.y = std::fmin(std::fmax(at.y, 0.01f), height - 0.01f);
  }
  return at;
}
