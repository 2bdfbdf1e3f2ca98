/*
 * Brings a level's placed units into the battle. Create resets the unit manager, stores the
 * carried hero records, copies the usable placements into one array and hands that over in a
 * single call. The reset has to come first, since the records and units that follow are put into
 * the manager it prepares. The trace then sets the units created against the entries handed over,
 * and lists the live units of each player.
 */
#include "game/MapUnits.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/Trace.h"
#include "game/World.h"
#include "save/PlayerProfile.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

int32_t MapUnits::Create(const World& world, const PlayerProfile* campaignProfile) {
  UnitManager::LevelInit();
  // The heroes player 0 led in earlier missions come back with their
  // veterancy: the records join the list before any placed hero is made.
  if (campaignProfile) {
    size_t kept = 0;
    for (const CarriedRecord& r : campaignProfile->carriedRecords) kept += UnitManager::StoreCarriedHeroRecord(0, r.values);
    char carried[64];
    std::snprintf(carried, sizeof carried, "%zu of %zu for player 0", kept, campaignProfile->carriedRecords.size());
    trace::Line("hero records carried", carried);
  }
  std::vector<UnitManager::PlacedUnit> entries;
  for (const World::Placement& p : world.placements) {
    if (p.placementKind != 0) continue;
    UnitManager::PlacedUnit e;
    // Type and owner come from the file as they stand: the manager refuses
    // what indexes past its tables.
    e.type = static_cast<int32_t>(p.placementType);
    e.owner = static_cast<int32_t>(p.placementPlayer);
    e.x = p.position.x;
    e.y = p.position.y;
    e.z = p.position.z;
    e.rotationX = p.rotationX;
    e.rotationY = p.rotationY;
    e.rotationZ = p.rotationZ;
    bool finite = true;
    for (float v : {e.x, e.y, e.z, e.rotationX, e.rotationY, e.rotationZ}) finite = finite && std::isfinite(v);
    // An entry with a non-finite coordinate or angle never reaches the array, so the traced total
    // leaves it out as well.
    if (!finite) continue;
    // This is a pointer to the world's own string, not a copy, so the name must stay in place
    // until CreateLevelPlacedUnits has run.
    e.scriptName = &world.Name(p.name);
    entries.push_back(e);
  }
  const int32_t created = UnitManager::CreateLevelPlacedUnits(entries.data(), static_cast<uint32_t>(entries.size()));
  char text[64];
  std::snprintf(text, sizeof text, "%d of %zu created", created, entries.size());
  trace::Line("placed units", text);
  TraceLivePerPlayer();
  return created;
}

void MapUnits::TraceLivePerPlayer() {
  if (!trace::Enabled()) return;
  int32_t counts[UnitManager::kPlayerCount] = {};
  // The owner is checked against both ends of the range because it indexes counts directly; a unit
  // with an owner outside it is left out of the trace.
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next)
    if (n->value->owner >= 0 && n->value->owner < UnitManager::kPlayerCount) ++counts[n->value->owner];
  std::string text;
  for (int p = 0; p < UnitManager::kPlayerCount; ++p) {
    if (!counts[p]) continue;
    char part[32];
    std::snprintf(part, sizeof part, "%s%d: %d", text.empty() ? "" : ", ", p, counts[p]);
    text += part;
  }
  trace::Line("live units per player", text.empty() ? "none" : text.c_str());
}
