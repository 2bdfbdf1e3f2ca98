/*
 * Answers yes-or-no questions about building and unit types straight from their database records,
 * and finds and ranks battle gear for the computer player. Ids pass through small lookups that
 * turn a negative id or an absent record into null, which the class tests then read as "not in the
 * class". Nothing is stored between calls, so they may come in any order.
 */
#include "ai/warparty/AITypeClasses.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "units/Unit.h"

namespace {

const BuildingTypeRecord* BuildingType(int32_t t) {
  const BuildingTypeRecord* r = t >= 0 ? GetBuildingTypeRecord(t) : nullptr;
  return r && r->present ? r : nullptr;
}

const UnitTypeRecord* UnitType(int32_t t) {
  const UnitTypeRecord* r = t >= 0 && t < Unit::kUnitTypeCount ? GetUnitTypeRecord(t) : nullptr;
  return r && r->present ? r : nullptr;
}

template <class Test>
bool AnyTrainable(const BuildingTypeRecord& r, Test test) {
  // Unset slots reach the test as -1, so a test must give the right answer for that value too.
  for (int32_t u : {r.trainable0, r.trainable1, r.trainable2, r.trainable3, r.trainable4, r.trainable5})
    if (test(u)) return true;
  return false;
}

// A rank record's rank; false for an id without a present record.
bool RankOf(int32_t gear, int32_t& rank) {
  const ValueRecord* r = gear >= 0 ? GetBattleGearRankRecord(gear) : nullptr;
  if (!r || !r->present) return false;
  rank = r->value1.Int();
  return true;
}

}  // namespace

bool AITypeClasses::IsDropOffType(int32_t t) {
  const BuildingTypeRecord* r = BuildingType(t);
  return r && r->dropOffFlag != 0;
}

bool AITypeClasses::IsTrainsWorkersType(int32_t t) {
  const BuildingTypeRecord* r = BuildingType(t);
  return r && AnyTrainable(*r, [](int32_t u) { return IsWorkerType(u); });
}

bool AITypeClasses::IsTrainsSoldiersType(int32_t t) {
  const BuildingTypeRecord* r = BuildingType(t);
  // The -1 check is needed because IsWorkerType(-1) is false, which would let an empty slot pass
  // for a soldier.
  return r && AnyTrainable(*r, [](int32_t u) { return u != -1 && !IsWorkerType(u); });
}

bool AITypeClasses::IsResearchesType(int32_t t) {
  const BuildingTypeRecord* r = BuildingType(t);
  if (!r) return false;
  for (int32_t technique : r->researchTechniques)
    if (technique != -1) return true;
  return false;
}

bool AITypeClasses::IsArmedType(int32_t t) {
  const BuildingTypeRecord* r = BuildingType(t);
  return r && (r->weapon0 != -1 || r->weapon1 != -1 || r->weapon2 != -1);
}

bool AITypeClasses::IsWorkerType(int32_t t) {
  const UnitTypeRecord* r = UnitType(t);
  return r && r->workerFlag != 0;
}

int32_t AITypeClasses::FindHeroWithGear(int32_t gear) {
  // Empty innate gear slots hold -1, so a search for -1 would match the first hero with a free
  // slot.
  if (gear == -1) return -1;
  for (int32_t t = 0; t < Unit::kUnitTypeCount; ++t) {
    const UnitTypeRecord* r = UnitType(t);
    if (!r || !r->heroFlag) continue;
    if (r->battleGear0 == gear || r->battleGear1 == gear || r->battleGear2 == gear || r->battleGear3 == gear) return t;
  }
  return -1;
}

int32_t AITypeClasses::CompareGearRank(int32_t a, int32_t b) {
  if (a == b) return 0;
  int32_t rankA = 0, rankB = 0;
  // An id without a rank record has no rank to compare: it orders as the
  // missing gear (-1) does.
  const bool hasA = a != -1 && RankOf(a, rankA);
  const bool hasB = b != -1 && RankOf(b, rankB);
  if (!hasB) return hasA ? -1 : 0;
  if (!hasA) return 1;
  // The sign runs against the numbers, so an ascending sort puts the higher rank first: ranks 2
  // and 5 give 1, ranks 5 and 2 give -1.
  if (rankA < rankB) return 1;
  if (rankA > rankB) return -1;
  return 0;
}
