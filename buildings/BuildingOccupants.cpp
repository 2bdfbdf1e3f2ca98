// The building's side of the units that work with it: the work slots around
// its footprint where workers stand.
#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "database/DatabaseRecords.h"
#include "foundation/Rotation2D.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

constexpr float kFarAway = 3.4028235e38f;

BuildingServices& Services() { return BuildingServices::Installed(); }

// How far along the planar ray (ox, oy) + t (dx, dy) it leaves the box of half
// extents (hx, hy) about the origin; 0 when it never does (a flat box).
float ExitDistance(float ox, float oy, float dx, float dy, float hx, float hy) {
  float t = kFarAway;
  if (dx > 0.0f) t = std::fmin(t, (hx - ox) / dx);
  else if (dx < 0.0f) t = std::fmin(t, (-hx - ox) / dx);
  if (dy > 0.0f) t = std::fmin(t, (hy - oy) / dy);
  else if (dy < 0.0f) t = std::fmin(t, (-hy - oy) / dy);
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

void Building::LayoutWorkSlots(bool clearOccupants) {
  const int32_t wanted = typeRecord_ ? typeRecord_->workSlotCount : 0;
  workSlotCount_ = wanted <= 0 ? 0 : wanted > kMaxWorkSlots ? kMaxWorkSlots : wanted;
  if (clearOccupants)
    for (WorkSlot& s : workSlots_) s.occupant = object_handle::kNone;
  if (workSlotCount_ == 0) return;
  Z_OrientedBox box;
  GetLocalFootprintBox(box);
  // The rays start at the building's origin; the box may sit off it and be
  // turned, so each ray is taken into the box's own frame.
  const Z_Quaternion inverse{box.orientation.w, -box.orientation.x, -box.orientation.y, -box.orientation.z};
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

bool Building::SetWorkSlotOccupant(int32_t i, Unit* unit) {
  if (i < 0 || i >= workSlotCount_) return false;
  workSlots_[i].occupant = unit ? unit->SceneObject::GetHandle() : object_handle::kNone;
  return true;
}

Unit* Building::GetWorkSlotOccupant(int32_t i) const {
  if (i < 0 || i >= workSlotCount_) return nullptr;
  return GetUnitByHandle(workSlots_[i].occupant);
}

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

void Building::ReleaseWorkSlotOfUnit(const Unit* unit) {
  if (!unit) return;
  for (int32_t i = 0; i < workSlotCount_; ++i)
    if (workSlots_[i].occupant == unit->SceneObject::GetHandle()) workSlots_[i].occupant = object_handle::kNone;
}

bool Building::HasWorker(const Unit* unit) const {
  return unit && workers_.Find(unit->SceneObject::GetHandle()) != nullptr;
}
