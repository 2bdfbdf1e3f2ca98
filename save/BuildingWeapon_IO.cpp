// The building weapons of block 13: the active weapons by pool index, each
// with its type, its building, and its two targets. The first target entry
// is the forced target with the firing-animation flag, the aim and the last
// shot; the second the current target with the facing and the last turn;
// the weapon's word is its last idle turn.
#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_ModelInstance.h"
#include "save/SavedBuildingRecords.h"

namespace saved_buildings {

namespace {

constexpr uint64_t kWeaponBytes = 4 + 4 + 4 + 4 + 2 * (4 + 1 + 12);

bool TargetOk(uint32_t h) {
  return h == kNone || HandleOfKind(h, object_handle::kUnit) || HandleOfKind(h, object_handle::kBuilding);
}

}  // namespace

void WriteWeapons(Z_ByteWriter& out) {
  const Z_List<BuildingWeapon>& active = BuildingWeaponPool::ActiveList();
  out.WriteU32(BuildingWeaponPool::IsCreated() ? active.Count() : 0);
  if (!BuildingWeaponPool::IsCreated()) return;
  for (auto* n = active.Head(); n; n = n->next) SavedBuildingAccess::WriteWeapon(*n->value, out);
}

bool ParseWeapons(Z_ByteReader& in, std::vector<Weapon>& out) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > BuildingWeaponPool::kCount) return Fail("more than 1000 building weapons");
  if (!in.CanRead(count, kWeaponBytes)) return Fail("the weapon count is beyond the bytes left");
  std::vector<uint8_t> seen(BuildingWeaponPool::kCount, 0);
  out.resize(count);
  for (Weapon& w : out) {
    uint32_t aimX = 0, aimY = 0, facingX = 0, facingY = 0;
    uint8_t secondFlag = 0;  // written 0: the current target has no flag of its own
    if (!in.ReadU32(w.id) || !in.ReadI32(w.type) || !in.ReadU32(w.building) || !in.ReadU32(w.idleTurn) ||
        !in.ReadU32(w.forced) || !in.ReadU8(w.firing) || !in.ReadU32(aimX) || !in.ReadU32(aimY) ||
        !in.ReadU32(w.lastShot) || !in.ReadU32(w.current) || !in.ReadU8(secondFlag) || !in.ReadU32(facingX) ||
        !in.ReadU32(facingY) || !in.ReadU32(w.lastTurn))
      return false;
    if (w.id >= BuildingWeaponPool::kCount) return Fail("a weapon id is outside 0..999");
    if (seen[w.id]) return Fail("a weapon id is stored twice");
    seen[w.id] = 1;
    const Table120Record* r = w.type >= 0 ? GetBuildingWeaponRecord(w.type) : nullptr;
    if (!r || !r->present) return Fail("a weapon's type has no record");
    if (!HandleOfKind(w.building, object_handle::kBuilding)) return Fail("a weapon's building handle is of another kind");
    if (!TargetOk(w.forced) || !TargetOk(w.current)) return Fail("a weapon's target is neither a unit nor a building");
    w.aimX = Float(aimX), w.aimY = Float(aimY), w.facingX = Float(facingX), w.facingY = Float(facingY);
    for (float f : {w.aimX, w.aimY, w.facingX, w.facingY})
      if (!std::isfinite(f)) return Fail("a weapon's aim or facing is not finite");
  }
  return true;
}

bool RestoreWeapons(const std::vector<Weapon>& weapons) {
  for (const Weapon& w : weapons)
    if (!BuildingWeaponPool::TakeByIndex(static_cast<int32_t>(w.id))) return Fail("a weapon slot is not free");
  return true;
}

void WeaponsAfterLoad() {
  for (auto* n = BuildingWeaponPool::ActiveList().Head(); n; n = n->next) SavedBuildingAccess::WeaponAfterLoad(*n->value);
}

}  // namespace saved_buildings

void SavedBuildingAccess::WriteWeapon(const BuildingWeapon& w, Z_ByteWriter& out) {
  using saved_buildings::Bits;
  out.WriteU32(w.poolIndex);
  out.WriteI32(w.recordId_);
  out.WriteU32(w.building_ ? w.building_->GetHandle() : saved_buildings::kNone);
  out.WriteU32(w.lastIdleTurnTime_);
  out.WriteU32(w.forcedTarget_);
  out.WriteU8(w.firingAnimation_);
  out.WriteU32(Bits(w.aim_.x));
  out.WriteU32(Bits(w.aim_.y));
  out.WriteU32(w.lastShotTime_);
  out.WriteU32(w.currentTarget_);
  out.WriteU8(0);
  out.WriteU32(Bits(w.facing_.x));
  out.WriteU32(Bits(w.facing_.y));
  out.WriteU32(w.lastTurnTime_);
}

void SavedBuildingAccess::RestoreWeapon(BuildingWeapon& w, const saved_buildings::Weapon& r) {
  w.RestoreState(Z_Vector{r.aimX, r.aimY, 0.0f, 0.0f}, Z_Vector{r.facingX, r.facingY, 0.0f, 0.0f}, r.forced, r.current,
                 r.lastShot, r.lastTurn, r.idleTurn);
  // A firing animation started with the last shot.
  w.firingAnimation_ = r.firing;
  w.firingStart_ = r.lastShot;
}

void SavedBuildingAccess::WeaponAfterLoad(BuildingWeapon& w) {
  if (!w.firingAnimation_ || !w.building_ || !w.building_->modelCreated_) return;
  // The firing animation's length, as the firing measured it.
  Building& b = *w.building_;
  const float seconds = b.model_.GetAnimationDuration(b.GetAnimation(), b.model_.GetAnimationVariant());
  w.firingLengthMs_ = 0;
  if (std::isfinite(seconds) && seconds > 0.0f)
    w.firingLengthMs_ = seconds < 3.6e6f ? uint32_t(seconds * 1000.0f) : 3600000000u;
}
