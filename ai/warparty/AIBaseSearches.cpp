/*
 * Answers which object is nearest, which comes next and how many there are, for buildings, units,
 * map sites, places of power and enemy players. Most public methods pair a small test with a
 * generic walker: the First and Next helpers step through a player's list and skip what fails the
 * test, and the nearest and count helpers loop over that pair. Nothing is kept between calls. The
 * position of a walk lives in the caller's cursor, so a Next call must follow its First with the
 * same cursor, player and filter arguments.
 */
#include "ai/warparty/AIBaseSearches.h"

#include <cfloat>

#include "ai/AIServices.h"
#include "ai/warparty/AITypeClasses.h"
#include "buildings/Building.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"

namespace {

constexpr int32_t kWarPostType = 1;
constexpr int32_t kWarPostBuilderType = 50;
constexpr int32_t kRivalPlayers = 8;  // players 0..7 take part in the rivalry

bool BaseSearchesValidPlayer(int32_t p) { return p >= 0 && p < PlayerManager::kPlayerCount; }

// Height is ignored, and the square root is left out because callers only compare distances: from
// (0, 0) to (3, 4) this gives 25, not 5. Any limit compared with the result must be squared too.
float BaseSearchesPlanarDistanceSquared(const Z_Vector& a, float x, float y) {
  const float dx = x - a.x;
  const float dy = y - a.y;
  return dx * dx + dy * dy;
}

bool LiveActiveUnit(const Unit& u) {
  return !u.IsFree() && !u.IsDeadOrDying() && !object_handle::IsInactive(u.handle);
}

// A building still under construction counts as standing; callers that need a finished one must
// also ask for kComplete.
bool BaseSearchesStanding(const Building& b) { return b.GetState() != Building::kFree && !b.IsDestroyed(); }

bool IsDropOffOfBase(const Building& b, int32_t base) {
  return BaseSearchesStanding(b) && !b.IsInactive() && b.groupTag == base && AITypeClasses::IsDropOffType(b.GetType());
}

// Activity is not checked here, so the searches over all of a player's armed buildings include
// inactive ones, while the per-base variant below leaves them out.
bool IsArmed(const Building& b) { return BaseSearchesStanding(b) && AITypeClasses::IsArmedType(b.GetType()); }

bool IsArmedOfBase(const Building& b, int32_t base, bool onlyComplete) {
  return IsArmed(b) && !b.IsInactive() && b.groupTag == base &&
         (!onlyComplete || b.GetState() == Building::kComplete);
}

template <class Test>
Building* FirstBuilding(int32_t player, AIBaseSearches::BuildingCursor& c, Test test) {
  // For an invalid player the cursor is left untouched, and the null result ends the caller's loop
  // before it is used.
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  Building* b = BuildingManager::FirstBuildingOfPlayer(player, c);
  while (b && !test(*b)) b = BuildingManager::NextBuildingOfPlayer(player, c);
  return b;
}

template <class Test>
Building* NextBuilding(int32_t player, AIBaseSearches::BuildingCursor& c, Test test) {
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  // Advances before testing, so the building returned last time is not handed out again.
  Building* b = BuildingManager::NextBuildingOfPlayer(player, c);
  while (b && !test(*b)) b = BuildingManager::NextBuildingOfPlayer(player, c);
  return b;
}

// The nearest building of the player passing the test, with its squared distance.
template <class Test>
Building* NearestBuilding(int32_t player, const Z_Vector& p, Test test, float* outDistance = nullptr) {
  AIBaseSearches::BuildingCursor c;
  Building* best = nullptr;
  float bestD2 = FLT_MAX;
  for (Building* b = FirstBuilding(player, c, test); b; b = NextBuilding(player, c, test)) {
    const float d2 = BaseSearchesPlanarDistanceSquared(p, b->position.x, b->position.y);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = b;
    }
  }
  // With no match the caller receives FLT_MAX, which loses every strict comparison against a
  // running best.
  if (outDistance) *outDistance = bestD2;
  return best;
}

template <class Test>
int32_t CountBuildings(int32_t player, Test test) {
  AIBaseSearches::BuildingCursor c;
  int32_t n = 0;
  // Walks the whole list on each call, so the cost grows with all of the player's buildings, not
  // just with the matching ones.
  for (Building* b = FirstBuilding(player, c, test); b; b = NextBuilding(player, c, test)) ++n;
  return n;
}

template <class Test>
Unit* FirstUnit(int32_t player, AIBaseSearches::UnitCursor& c, Test test) {
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  Unit* u = UnitManager::GetFirstPlayerUnit(player, c);
  while (u && !test(*u)) u = UnitManager::GetNextPlayerUnit(player, c);
  return u;
}

template <class Test>
Unit* NextUnit(int32_t player, AIBaseSearches::UnitCursor& c, Test test) {
  // The unit walk mirrors the building walk: step first, then skip until the test passes or the
  // list ends.
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  Unit* u = UnitManager::GetNextPlayerUnit(player, c);
  while (u && !test(*u)) u = UnitManager::GetNextPlayerUnit(player, c);
  return u;
}

template <class Test>
int32_t CountUnits(int32_t player, Test test) {
  AIBaseSearches::UnitCursor c;
  int32_t n = 0;
  for (Unit* u = FirstUnit(player, c, test); u; u = NextUnit(player, c, test)) ++n;
  return n;
}

auto OfBase(int32_t base) {
  // The base is captured by value because the returned test outlives this function's parameter.
  return [base](const Unit& u) { return LiveActiveUnit(u) && u.baseId == base; };
}
auto BaseSearchesWorkerOfBase(int32_t base) {
  return [base](const Unit& u) { return LiveActiveUnit(u) && u.baseId == base && u.IsWorker(); };
}
auto Type50OfBase(int32_t base) {
  return [base](const Unit& u) { return LiveActiveUnit(u) && u.baseId == base && u.typeId == kWarPostBuilderType; };
}

bool ActiveEnemy(int32_t player, int32_t other) {
  // The player itself is ruled out first, so the result does not depend on how the enemy relation
  // treats a player compared with itself.
  return other != player && PlayerManager::IsPlayerActive(other) && PlayerManager::AreEnemies(player, other);
}

template <class Test>
PlaceOfPower* NearestPlace(const Z_Vector& p, Test test) {
  PlaceOfPower* best = nullptr;
  float bestD2 = FLT_MAX;
  for (PlaceOfPower* place = PlaceOfPowerManager::First(); place; place = PlaceOfPowerManager::Next(place)) {
    // The carrier is looked up again from its handle on each search, and a place whose handle no
    // longer yields a building is skipped. The caller's test runs last, so it only sees places
    // with a carrier of the right type.
    const Building* carrier = GetBuildingByHandle(place->building);
    if (!carrier || carrier->GetType() != PlaceOfPowerManager::kCatapultBuildingType || !test(*place)) continue;
    Z_Vector at;
    // A place that cannot report a position is passed over before the coordinates are read.
    if (!place->GetPosition(at)) continue;
    const float d2 = BaseSearchesPlanarDistanceSquared(p, at.x, at.y);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = place;
    }
  }
  return best;
}

}  // namespace

int32_t AIBaseSearches::FindNearestEnemyPlayer(int32_t player, const Z_Vector& p) {
  if (!BaseSearchesValidPlayer(player)) return -1;
  int32_t best = -1;
  float bestD2 = FLT_MAX;
  // The asking player may have a number above 7, but only players 0..7 are considered as its
  // enemies.
  for (int32_t other = 0; other < kRivalPlayers; ++other) {
    const Player* record = PlayerManager::GetPlayer(other);
    if (!record || !ActiveEnemy(player, other)) continue;
    const float d2 = BaseSearchesPlanarDistanceSquared(p, record->startPosition.x, record->startPosition.y);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = other;
    }
  }
  return best;
}

ObjectHandle AIBaseSearches::FindNearestSiteObject(int32_t objectType, const Z_Vector& p, bool withAmountOnly) {
  // The visitor is a plain function with a user pointer and can capture nothing, so the criteria
  // and the running best travel together in this local struct. It lives on the stack and is valid
  // only during the ForEachSite call.
  struct Search {
    int32_t type;
    bool withAmount;
    Z_Vector at;
    float best = FLT_MAX;
    ObjectHandle result = object_handle::kNone;
  } search{objectType, withAmountOnly, p};
  AIServices::ForEachSite(
      [](const AIServices::Site& site, void* user) {
        Search& s = *static_cast<Search*>(user);
        // A rejected site returns the same true as an accepted one, so the visit goes on either
        // way. The amount matters only when asked for, and then exactly zero counts as empty.
        if (site.type != s.type || site.occupied || (s.withAmount && !(site.amount > 0.0f))) return true;
        const float d2 = BaseSearchesPlanarDistanceSquared(s.at, site.x, site.y);
        if (d2 < s.best) {
          s.best = d2;
          s.result = site.object;
        }
        return true;
      },
      &search);
  // Still kNone when no site qualified.
  return search.result;
}

Building* AIBaseSearches::FindNearestBuildingOfBase(int32_t player, int32_t base, const Z_Vector& p) {
  return NearestBuilding(player, p, [base](const Building& b) {
    // Asks only for a slot in use, the right base and another type than the war post. Unlike the
    // drop-off and armed tests, it looks at neither destruction nor activity.
    return b.GetState() != Building::kFree && b.groupTag == base && b.GetType() != kWarPostType;
  });
}

Building* AIBaseSearches::FirstDropOffOfBase(int32_t player, int32_t base, BuildingCursor& c) {
  return FirstBuilding(player, c, [base](const Building& b) { return IsDropOffOfBase(b, base); });
}
Building* AIBaseSearches::NextDropOffOfBase(int32_t player, int32_t base, BuildingCursor& c) {
  return NextBuilding(player, c, [base](const Building& b) { return IsDropOffOfBase(b, base); });
}
Building* AIBaseSearches::FindNearestDropOffOfBase(int32_t player, int32_t base, const Z_Vector& p) {
  return NearestBuilding(player, p, [base](const Building& b) { return IsDropOffOfBase(b, base); });
}

Building* AIBaseSearches::FirstArmedBuilding(int32_t player, BuildingCursor& c) {
  return FirstBuilding(player, c, IsArmed);
}
Building* AIBaseSearches::NextArmedBuilding(int32_t player, BuildingCursor& c) {
  return NextBuilding(player, c, IsArmed);
}
Building* AIBaseSearches::FindNearestArmedBuilding(int32_t player, const Z_Vector& p) {
  return NearestBuilding(player, p, IsArmed);
}
int32_t AIBaseSearches::CountArmedBuildings(int32_t player) { return CountBuildings(player, IsArmed); }

Building* AIBaseSearches::FirstArmedBuildingOfBase(int32_t player, int32_t base, bool onlyComplete,
                                                   BuildingCursor& c) {
  // The test is built anew on each call from the arguments, so changing onlyComplete between First
  // and Next changes the filter in the middle of the walk.
  return FirstBuilding(player, c, [=](const Building& b) { return IsArmedOfBase(b, base, onlyComplete); });
}
Building* AIBaseSearches::NextArmedBuildingOfBase(int32_t player, int32_t base, bool onlyComplete,
                                                  BuildingCursor& c) {
  return NextBuilding(player, c, [=](const Building& b) { return IsArmedOfBase(b, base, onlyComplete); });
}
int32_t AIBaseSearches::CountArmedBuildingsOfBase(int32_t player, int32_t base, bool onlyComplete) {
  return CountBuildings(player, [=](const Building& b) { return IsArmedOfBase(b, base, onlyComplete); });
}

Building* AIBaseSearches::FindNearestEnemyArmedBuilding(int32_t player, const Z_Vector& p) {
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  Building* best = nullptr;
  float bestD2 = FLT_MAX;
  for (int32_t other = 0; other < kRivalPlayers; ++other) {
    if (!ActiveEnemy(player, other)) continue;
    // Reset for each enemy, so one player's distance cannot carry over to the next. If two
    // enemies' buildings are equally near, the strict comparison below keeps that of the lower
    // player number: at 400 and 400, player 2 wins over player 5.
    float d2 = FLT_MAX;
    Building* b = NearestBuilding(other, p, IsArmed, &d2);
    if (b && d2 < bestD2) {
      bestD2 = d2;
      best = b;
    }
  }
  return best;
}

PlaceOfPower* AIBaseSearches::FindNearestPlaceOfPower(const Z_Vector& p) {
  return NearestPlace(p, [](const PlaceOfPower&) { return true; });
}

PlaceOfPower* AIBaseSearches::FindNearestUnheldPlaceOfPower(int32_t player, const Z_Vector& p) {
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  return NearestPlace(p, [player](const PlaceOfPower& place) {
    // A negative owner means nobody holds the place; testing it first keeps that number out of the
    // alliance lookup.
    return place.owner < 0 || !PlayerManager::AreAllied(player, place.owner);
  });
}

PlaceOfPower* AIBaseSearches::FindNearestHeldPlaceOfPower(int32_t player, const Z_Vector& p) {
  if (!BaseSearchesValidPlayer(player)) return nullptr;
  return NearestPlace(p, [player](const PlaceOfPower& place) {
    // The exact opposite of the unheld test, so for a valid player each place that NearestPlace
    // considers falls under one of the two searches and not both. Change them together.
    return place.owner >= 0 && PlayerManager::AreAllied(player, place.owner);
  });
}

// Workers and type 50 units are included in this total, so adding their separate counts to it
// would count them twice.
int32_t AIBaseSearches::CountUnitsOfBase(int32_t player, int32_t base) { return CountUnits(player, OfBase(base)); }

Unit* AIBaseSearches::FirstWorkerOfBase(int32_t player, int32_t base, UnitCursor& c) {
  return FirstUnit(player, c, BaseSearchesWorkerOfBase(base));
}
Unit* AIBaseSearches::NextWorkerOfBase(int32_t player, int32_t base, UnitCursor& c) {
  return NextUnit(player, c, BaseSearchesWorkerOfBase(base));
}
int32_t AIBaseSearches::CountWorkersOfBase(int32_t player, int32_t base) {
  return CountUnits(player, BaseSearchesWorkerOfBase(base));
}

Unit* AIBaseSearches::FirstType50OfBase(int32_t player, int32_t base, UnitCursor& c) {
  return FirstUnit(player, c, Type50OfBase(base));
}
Unit* AIBaseSearches::NextType50OfBase(int32_t player, int32_t base, UnitCursor& c) {
  return NextUnit(player, c, Type50OfBase(base));
}
int32_t AIBaseSearches::CountType50OfBase(int32_t player, int32_t base) {
  return CountUnits(player, Type50OfBase(base));
}
