/*
 * Turns a building type and a pose into a filled placement request, and measures a type's
 * footprint by building a short-lived model instance. Init looks up the type's record, copies its
 * requirements and leaves the measuring to TypeFootprint, which needs an installed render context
 * and writes its result only on success.
 */
#include "buildings/BuildingPlacement.h"

#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "render/Z_ModelInstance.h"

namespace {

const BuildingTypeRecord* Record(int32_t type) {
  if (type < 0 || type >= BuildingManager::kTypeCount) return nullptr;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  return r && r->present ? r : nullptr;
}

}  // namespace

bool BuildingPlacement::TypeFootprint(int32_t buildingType, Z_OrientedBox& out) {
  const BuildingTypeRecord* r = Record(buildingType);
  Z_RenderContext* context =
      BuildingServices::Installed().renderContext ? BuildingServices::Installed().renderContext() : nullptr;
  if (!r || !context) return false;
  // A model made only to be measured draws nothing from the synchronised generators.
  Z_ModelInstance model;
  const uint8_t skip[4] = {1, 1, 1, 1};
  if (!model.Init(r->modelResource, context, 0, nullptr, skip)) return false;
  Z_OrientedBox box;
  const bool found = model.GetAttachmentPoint(6, 0, box, true, false);
  // Released before the result is tested, so both outcomes free the model.
  model.Release();
  if (!found) return false;
  // The building stands in its model resource's scale.
  if (const ModelResourceRecord* m = GetModelResourceRecord(r->modelResource); m && m->present) {
    // The centre is scaled with the extents, since an off-origin box would otherwise keep its
    // unscaled offset: centre x 2 at scale 1.5 becomes 3.
    box.halfExtents.x *= m->vectorX;
    box.halfExtents.y *= m->vectorY;
    box.halfExtents.z *= m->vectorZ;
    box.centre.x *= m->vectorX;
    box.centre.y *= m->vectorY;
    box.centre.z *= m->vectorZ;
  }
  out = box;
  return true;
}

bool BuildingPlacement::Init(int32_t buildingType, const Z_Vector& at, float radians, bool interface) {
  *this = BuildingPlacement{};
  position = Z_Vector{at.x, at.y, at.z, 1.0f};
  angle = radians;
  fromInterface = interface ? 1 : 0;
  // TypeFootprint leaves its output alone on failure, so this empty box is what a failed Init
  // hands back.
  footprint.SetEmpty();
  const BuildingTypeRecord* r = Record(buildingType);
  if (!r) return false;
  requiresCorruption = r->requiresCorruption ? 1 : 0;
  requiresTerritory = r->requiresTerritory ? 1 : 0;
  siteObjectType = r->siteObjectType;
  return TypeFootprint(buildingType, footprint);
}
