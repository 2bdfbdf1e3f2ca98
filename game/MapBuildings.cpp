/*
 * Turns a loaded level's building entries into live buildings, and clears the ground when a
 * building is put down. CreateLevelBuildings walks the placements once: BuildingManager makes each
 * building, and only then can its population cap, fire, hit points, script name and linked object
 * be applied. It closes by tracing its totals and the counts per player. ClearObjectsUnder works
 * apart from that walk, gathering objects from the spatial indexes before it kills them. Nothing
 * is remembered here between calls; the results live in the managers.
 */
#include "game/MapBuildings.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "foundation/PlacementRotation.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Rect.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/Trace.h"
#include "game/World.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"

namespace {

constexpr uint32_t kBuildingEntry = 1;
constexpr uint32_t kNoLinkedObjectsGameType = 2;

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

int32_t MapBuildings::CreateLevelBuildings(const World& world, uint32_t gameType) {
  int32_t created = 0, entries = 0, sites = 0, linked = 0;
  for (const World::Placement& p : world.placements) {
    if (p.placementKind != kBuildingEntry) continue;
    ++entries;
    // A NaN or infinite angle would spread through the matrix into the quaternion, so the entry is
    // dropped before either is built. It has already been counted in entries, so the trace shows
    // it as not created.
    if (!Finite(p.rotationX) || !Finite(p.rotationY) || !Finite(p.rotationZ)) continue;
    Z_Matrix m;
    PlacementRotation::Build(p.rotationX, p.rotationY, p.rotationZ, m);
    Z_Quaternion orientation;
    Z_Quaternion::FromMatrix(m, orientation);
    const int32_t type = int32_t(p.placementType), owner = int32_t(p.placementPlayer);
    // The manager refuses owners, types and positions outside its tables.
    Building* b = BuildingManager::CreateBuilding(type, owner, p.position, orientation, true);
    if (!b) continue;
    ++created;
    const BuildingTypeRecord* r = b->GetTypeRecord();
    // The test for housing above 0 also keeps a negative value from turning into a huge one in the
    // unsigned cast.
    if (Player* player = PlayerManager::GetPlayer(owner); player && r->housing > 0)
      player->AddPopulationCap(uint32_t(r->housing));
    // A zero, negative or non-finite fire value leaves the building's fire as creation set it.
    if (Finite(p.placementValue64) && p.placementValue64 > 0.0f) b->SetFireValue(p.placementValue64, -1);
    // The percentage is capped at 100: a stored 250 gives 100.0, a stored 40 gives 40.0.
    b->SetHitPointPercent(p.placementValue68 > 100u ? 100.0f : float(p.placementValue68));
    const Z_String& name = world.Name(p.name);
    if (!name.IsEmpty() && ObjectServices::Installed().registerName)
      ObjectServices::Installed().registerName(name, b->GetHandle());
    // Its object is made here unless the building found one standing at its spot.
    if (gameType != kNoLinkedObjectsGameType && r->linkedObjectType != -1 &&
        b->GetLinkedObject() == object_handle::kNone) {
      // The object takes the position the building holds after creation, not the placement's, so
      // the two stand together.
      Z_Matrix at;
      at.Identity();
      at.SetPositionRotation(b->position, orientation);
      if (Object* o = ObjectManager::Instance().CreateObject(r->linkedObjectType, owner, at)) {
        o->SetContainedResource(float(p.placementValue100));
        // The link is made from both ends. owningBuilding is what makes ClearObjectsUnder pass the
        // object over, and the handle is what the site count below reads.
        o->owningBuilding = b;
        b->SetLinkedObject(o->handle);
      }
    }
    // Sites are counted by type, whoever supplied the object, so a failed CreateObject shows up as
    // a site without a link.
    if (r->linkedObjectType != -1) {
      ++sites;
      if (b->GetLinkedObject() != object_handle::kNone) ++linked;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d of %d created", created, entries);
  trace::Line("level buildings", text);
  std::snprintf(text, sizeof text, "%d of %d with their object", linked, sites);
  trace::Line("level resource sites", text);
  TracePerPlayer();
  return created;
}

void MapBuildings::ClearObjectsUnder(Building& building) {
  Z_OrientedBox footprint;
  building.GetFootprintBox(footprint);
  // The factor 1.5 covers a footprint turned to any angle, whose corner lies at most about 1.42
  // times the larger half extent from the centre. Half extents 4 and 3 give r = 6, with the
  // corners 5 away. The rectangle only narrows the search; the exact overlap test comes inside the
  // walk.
  const float r = std::fmax(footprint.halfExtents.x, footprint.halfExtents.y) * 1.5f;
  const Z_Rect rect(footprint.centre.x - r, footprint.centre.y - r, footprint.centre.x + r, footprint.centre.y + r);
  std::vector<Object*> doomed;
  // The common object index and the four category indexes.
  for (int c = -1; c < SpatialIndexes::kCategoryCount; ++c) {
    // Step -1 stands for the common index, steps from 0 up for the category indexes.
    ObjectIntervalIndex* index = c < 0 ? &SpatialIndexes::Get(SpatialIndexes::kObjects) : SpatialIndexes::Category(c);
    if (!index || !index->IsSetUp()) continue;
    struct Walk {
      std::vector<Object*>* doomed;
      const Z_OrientedBox* footprint;
    } walk{&doomed, &footprint};
    // Destroying an object changes the index, so nothing dies inside the walk.
    index->ForEachInRect(
        [](uint32_t value, void* user) {
          Walk& w = *static_cast<Walk*>(user);
          Object* o = ObjectManager::Instance().GetSlot(value);
          if (!o || object_handle::IsInactive(o->handle) || o->IsDead() || o->owningBuilding || o->HoldsResource())
            return true;
          // An object met in more than one index must enter the list once only.
          for (const Object* seen : *w.doomed)
            if (seen == o) return true;
          const ObjectTypeRecord* t = o->GetType();
          if (!t || !t->givesWayToBuildings) return true;
          Z_AxisBox bounds;
          o->GetBounds(bounds);
          if (Z_OrientedBox::Intersects2DAxisBox(bounds, *w.footprint, false)) w.doomed->push_back(o);
          return true;
        },
        &walk, rect, false);
  }
  // IsDead is asked again here because an earlier Kill in this loop could have ended a later
  // object on the list.
  for (Object* o : doomed)
    if (!o->IsDead()) o->Kill();
}

void MapBuildings::TracePerPlayer() {
  if (!trace::Enabled()) return;
  std::string text;
  for (int32_t p = 0; p < BuildingManager::kPlayerCount; ++p) {
    const uint32_t n = BuildingManager::CountBuildingsOfPlayer(p);
    if (!n) continue;
    char part[32];
    // The separator goes in front of every part but the first: 3 buildings for player 1 and 5 for
    // player 4 read "1: 3, 4: 5".
    std::snprintf(part, sizeof part, "%s%d: %u", text.empty() ? "" : ", ", p, n);
    text += part;
  }
  trace::Line("buildings per player", text.empty() ? "none" : text.c_str());
}
