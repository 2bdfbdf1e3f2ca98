/*
 * Decides whether a registered event record has come true and tells its script.
 * DispatchScriptEvent points the global packer's read cursor at the record's words, answers the
 * two timers itself and hands the other enabled types to Condition, which reads the words in
 * packed order and tests them against the live world. A condition that does not hold yet gives
 * false and leaves the record waiting; one that holds or is dropped gives true, and just the
 * former calls the script. The force flag ends some waits at once, moving or turning the unit
 * first where the wait was for that.
 */
#include "script/ScriptEventDispatch.h"

#include <cmath>
#include <cstring>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/warparty/WarParty.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "buildings/TechniqueManager.h"
#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "control/ScriptCamera.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderServices.h"
#include "units/UnitServices.h"

namespace {

// Exclusive upper bounds for the player, unit type and building type words of a record. Where a
// word is read as unsigned, one comparison also catches a negative number, since -1 reads as
// 4294967295.
constexpr uint32_t kPlayerCount = 10;
constexpr uint32_t kUnitTypeCount = 85;
constexpr uint32_t kBuildingTypeCount = 41;

// The current value stands on the left of the operator: with 5 registered, op 3 holds from 6 and
// op 4 from 5. An unknown operator does not hold, and neither does a comparison with a NaN.
template <typename T>
bool Compare(T registered, uint32_t op, T current) {
  switch (op) {
    case 0: return current == registered;
    case 1: return current < registered;
    case 2: return current <= registered;
    case 3: return current > registered;
    case 4: return current >= registered;
    default: return false;
  }
}

// The record's words in their packed order. A word past the record's length
// (a short record from an old saved game) reads as 0.
struct Words {
  // Every read moves the shared cursor, so the order of the calls is the record's layout. Read
  // into separate variables first: two reads written as arguments of one call would run in no
  // fixed order.
  ScriptArgumentPacker& packer;
  uint32_t U() { return packer.ReadInt(); }
  int32_t I() { return static_cast<int32_t>(packer.ReadInt()); }
  float F() { return packer.ReadFloat(); }
};

// The outcome of one condition.
enum class Outcome { kNotYet, kHolds, kDropped };

// The words a and b are what the script's handler receives, and they matter just with kHolds. With
// kDropped the record ends without the handler being called.
struct Result {
  Outcome outcome = Outcome::kNotYet;
  uint32_t a = 0, b = 0;
};
Result NotYet() { return {}; }
Result Dropped() { return {Outcome::kDropped}; }
Result Holds(uint32_t a, uint32_t b) { return {Outcome::kHolds, a, b}; }
Result HoldsIf(bool holds, uint32_t a, uint32_t b) { return holds ? Holds(a, b) : NotYet(); }

Player* PlayerAt(uint32_t index) {
  return index < kPlayerCount ? PlayerManager::GetPlayer(static_cast<int32_t>(index)) : nullptr;
}
// The unit may still be dead or dying, so a condition that needs a living one asks Alive as well.
Unit* LiveUnit(uint32_t handle) { return GetUnitByHandle(handle); }
// A fraction as a whole percentage, truncated; 0 for one no int holds.
uint32_t Percent(float fraction) {
  const float v = fraction * 100.0f;
  // The limits lie within the int range because converting a float outside it is undefined; a NaN
  // fails both tests. 0.256 gives 25, and -0.5 gives -50 wrapped to unsigned.
  return v > -2.0e9f && v < 2.0e9f ? uint32_t(int32_t(v)) : 0u;
}

// The AI player of an active computer player's slot 0..8.
AIPlayer* ComputerPlayer(uint32_t player) {
  if (player >= uint32_t(AIManager::kSlotCount)) return nullptr;
  const int32_t p = int32_t(player);
  if (!PlayerManager::IsPlayerActive(p) || !PlayerManager::IsComputerPlayer(p)) return nullptr;
  return AIManager::GetAIPlayer(p);
}
// A negative state counts as gone. A destroyed building can still come back from here, so callers
// test IsDestroyed where it matters.
Building* LiveBuilding(uint32_t handle) {
  Building* b = GetBuildingByHandle(handle);
  return b && b->GetState() >= 0 ? b : nullptr;
}
bool Alive(const Unit& u) { return !u.IsDeadOrDying(); }

// The range test is negated so that a NaN also ends as 0, since converting it or an oversized
// float to int is undefined. 2500.7 gives 2500.
uint32_t Truncate(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

bool HasLiveUnit(uint32_t player) {
  UnitManager::Cursor cursor;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(static_cast<int32_t>(player), cursor); u;
       u = UnitManager::GetNextPlayerUnit(static_cast<int32_t>(player), cursor))
    if (Alive(*u)) return true;
  return false;
}

// A negative type counts units of every type. Without liveOnly, dead and dying units that the
// manager's walk still yields are counted too.
uint32_t CountUnits(uint32_t player, int32_t type, bool liveOnly) {
  uint32_t n = 0;
  UnitManager::Cursor cursor;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(static_cast<int32_t>(player), cursor); u;
       u = UnitManager::GetNextPlayerUnit(static_cast<int32_t>(player), cursor))
    if ((type < 0 || u->typeId == type) && (!liveOnly || Alive(*u))) ++n;
  return n;
}

// The player's buildings (of the type, or all for a negative type) that
// pass the test.
template <typename Test>
uint32_t CountBuildings(uint32_t player, int32_t type, Test test) {
  uint32_t n = 0;
  BuildingManager::Cursor cursor;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(int32_t(player), cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(int32_t(player), cursor))
    if ((type < 0 || b->GetType() == type) && test(*b)) ++n;
  return n;
}

// ---- area searches ----

enum class AreaFilter { kPlayerUnits, kTheUnit, kUnitType, kPlayerUnitsAnyState, kPlayerBuildings, kVisibleUnits };

// Carries a search's inputs to the visitors through their user pointer and brings the count back.
// The filter decides which of player, type, handle and viewer are read. AreaCount does not clear
// the count, so each search needs a fresh object.
struct AreaSearch {
  AreaFilter filter;
  float x = 0.0f, y = 0.0f, radiusSquared = 0.0f;
  uint32_t player = 0;
  // For kPlayerUnitsAnyState, -1 accepts every type; kUnitType needs a real one.
  int32_t type = -1;
  uint32_t handle = 0;
  uint32_t viewer = 0;
  uint32_t count = 0;
  // For callers that ask just whether anything is there; the count is then good as a yes or no,
  // not as a number. VisitBuilding takes no notice of it.
  bool stopAtFirst = false;
};

// Compares squares, so no root is needed, and a point on the edge counts: one 3 and 4 away from
// the centre is inside radius 5.
bool Inside(const AreaSearch& s, const Z_Vector& p) {
  const float dx = p.x - s.x, dy = p.y - s.y;
  return dx * dx + dy * dy <= s.radiusSquared;
}

bool VisitUnit(uint32_t value, void* user) {
  AreaSearch& s = *static_cast<AreaSearch*>(user);
  // The indexes hold slots; the kind comes from the index asked.
  const Unit* u = GetUnitSlotByHandle((value & object_handle::kSlotMask) |
                                      (object_handle::kUnit << object_handle::kKindShift));
  // An unusable slot returns true, which is also the answer for a unit that does not match, so the
  // search goes on past it.
  if (!u || u->IsFree() || object_handle::IsInactive(u->GetHandle())) return true;
  bool counts = false;
  switch (s.filter) {
    case AreaFilter::kPlayerUnits: counts = u->owner == int32_t(s.player) && Alive(*u); break;
    case AreaFilter::kTheUnit: counts = uint32_t(u->GetHandle()) == s.handle && Alive(*u); break;
    case AreaFilter::kUnitType: counts = u->typeId == s.type && Alive(*u); break;
    case AreaFilter::kPlayerUnitsAnyState:
      counts = u->owner == int32_t(s.player) && (s.type == -1 || u->typeId == s.type);
      break;
    case AreaFilter::kVisibleUnits:
      counts = u->owner == int32_t(s.player) && Alive(*u) &&
               (!u->IsHidden() || u->IsRevealedToPlayer(static_cast<int32_t>(s.viewer)));
      break;
    case AreaFilter::kPlayerBuildings: break;
  }
  // The index is asked for a square, so the circle is tested here. With radius 5, a unit 4 and 4
  // away lies in the square, but 32 is more than 25 and it is not counted.
  if (counts && Inside(s, u->position)) ++s.count;
  return !(s.stopAtFirst && s.count > 0);
}

// Serves kPlayerBuildings alone, so it looks at the owner without asking the filter. Buildings
// that are inactive, destroyed or in a negative state are passed over.
bool VisitBuilding(uint32_t value, void* user) {
  AreaSearch& s = *static_cast<AreaSearch*>(user);
  const Building* b = GetBuildingSlotByHandle((value & object_handle::kSlotMask) |
                                              (object_handle::kBuilding << object_handle::kKindShift));
  if (!b || b->IsInactive() || b->GetState() < 0) return true;
  if (!b->IsDestroyed() && b->GetOwner() == int32_t(s.player) && Inside(s, b->position)) ++s.count;
  return true;
}

// The number of objects the filter accepts within radius of (x, y). A radius
// that is negative or not a number finds nothing.
uint32_t AreaCount(AreaSearch& s, float radius) {
  if (!(radius >= 0.0f) || !std::isfinite(s.x) || !std::isfinite(s.y)) return 0;
  s.radiusSquared = radius * radius;
  const Z_Rect rect{s.x - radius, s.y - radius, s.x + radius, s.y + radius};
  // The filter must go with the right index: each visitor builds a handle of its own kind from a
  // bare slot number, so a slot from the other index would name an unrelated object.
  if (s.filter == AreaFilter::kPlayerBuildings)
    SpatialIndexes::Get(SpatialIndexes::kBuildings).ForEachInRect(&VisitBuilding, &s, rect, false);
  else
    SpatialIndexes::Get(SpatialIndexes::kUnits).ForEachInRect(&VisitUnit, &s, rect, s.stopAtFirst);
  return s.count;
}

// A record without an owner uses the waypoints of script 0. False, with x and y untouched, means
// there is no such script or the index is past its list; the callers then answer not yet.
bool Waypoint(BattleScriptInterface* owner, uint32_t index, float& x, float& y) {
  BattleScriptInterface* iface = owner ? owner : ScriptManager::ScriptAt(0);
  if (!iface || index >= iface->Waypoints().size()) return false;
  x = iface->Waypoints()[index].x;
  y = iface->Waypoints()[index].y;
  return true;
}

// The radius word is a plain number for some event types and a float's bits for others, so the
// caller must say which. The float 10.0 taken as a plain number would be a radius of 1092616192.
float RadiusOf(uint32_t word, bool isFloat) {
  if (isFloat) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
  }
  // Unsigned radii square in float: their square leaves 32 bits above 65535.
  return static_cast<float>(word);
}

// Reads the words of one record in the order its type packs them and tests them. What goes to
// Holds is mostly the record's own words, which lets the handler tell its registrations apart.
// Just types 2, 10, 18, 42 and 56 look at force; the others test the world as usual.
Result Condition(uint32_t type, Words& w, BattleScriptInterface* owner, bool force) {
  const ScriptWorldServices& services = ScriptWorldServices::Installed();
  switch (type) {
    case 2: {  // UnitAtPosition
      const uint32_t h = w.U();
      const float x = w.F(), y = w.F();
      Unit* u = LiveUnit(h);
      // A unit that is gone, dead or dying will never arrive: the wait ends
      // rather than hold its handler back for ever.
      if (!u || !Alive(*u)) return Holds(h, 0);
      // Skipping the wait puts the unit on the point first, so what the script does next finds it
      // there. The reported distance is then 0.
      if (force) {
        u->SetPositionOnGround(x, y, 0.0f);
        return Holds(h, 0);
      }
      // Arrival is judged by the unit's orders, not by its place: it has arrived once the front
      // suborder's type is 0, however far away it stopped. The distance is reported, not tested.
      if (u->orderController.GetFrontSuborderType() != 0) return NotYet();
      const float dx = u->position.x - x, dy = u->position.y - y;
      // The distance goes out in thousandths, as the handler takes whole numbers: a unit 3 and 4
      // away is 5 off and reports 5000.
      return Holds(h, Truncate(std::sqrt(dx * dx + dy * dy) * 1000.0f));
    }
    case 3: case 4: {  // UnitSelected, UnitDeselected
      const uint32_t h = w.U();
      Unit* u = LiveUnit(h);
      if (!u) return NotYet();
      // One comparison serves both types: type 3 holds while the unit is selected, type 4 while it
      // is not. A unit that is gone satisfies neither.
      return HoldsIf((u->selectedByPlayer != 0) == (type == 3), h, 0);
    }
    case 5: {  // UnitKilled
      const uint32_t h = w.U();
      Unit* u = LiveUnit(h);
      // A handle that no longer finds a unit counts as killed, so the event still comes if the
      // unit vanished between two tests.
      return HoldsIf(!u || !Alive(*u), h, 0);
    }
    case 6: case 7: {  // UnitHealthAbove, UnitHealthBelow
      const uint32_t h = w.U(), health = w.U();
      Unit* u = LiveUnit(h);
      if (!u) return NotYet();
      const float now = u->GetHealth(), registered = static_cast<float>(health);
      // Both comparisons are strict, so at exactly the registered health neither type holds.
      return HoldsIf(type == 6 ? now > registered : now < registered, h, health);
    }
    case 8: case 9: {  // percentages
      const uint32_t h = w.U();
      const float percent = w.F();
      Unit* u = LiveUnit(h);
      if (!u) return NotYet();
      const float now = u->GetHealthFraction() * 100.0f;
      // The test uses the full percentage, but the handler gets it truncated: 37.5 arrives as 37.
      return HoldsIf(type == 8 ? now > percent : now < percent, h, Truncate(percent));
    }
    case 10: {  // UnitIdle
      const uint32_t h = w.U();
      Unit* u = LiveUnit(h);
      // A dying unit never goes idle: the wait ends as for one that is gone.
      if (!u || !Alive(*u)) return Holds(h, 0);
      return HoldsIf(force || u->orderController.GetFrontOrderType() == UnitOrder::kIdle, h, 0);
    }
    case 11: case 12: {
      const uint32_t h = w.U();
      Building* b = LiveBuilding(h);
      if (!b) return NotYet();
      return HoldsIf(b->IsSelected() == (type == 11), h, 0);
    }
    case 13: {
      const uint32_t h = w.U();
      Building* b = LiveBuilding(h);
      // No building, or one in a negative state, counts as destroyed, as a missing unit does for
      // type 5.
      return HoldsIf(!b || b->IsDestroyed(), h, 0);
    }
    case 14: case 15: {
      const uint32_t h = w.U(), hp = w.U();
      Building* b = LiveBuilding(h);
      if (!b) return NotYet();
      const float now = b->GetHitPoints(), registered = static_cast<float>(hp);
      return HoldsIf(type == 14 ? now > registered : now < registered, h, hp);
    }
    case 16: case 17: {
      const uint32_t h = w.U();
      const float percent = w.F();
      Building* b = LiveBuilding(h);
      if (!b) return NotYet();
      const float now = b->GetHitPointFraction() * 100.0f;
      return HoldsIf(type == 16 ? now > percent : now < percent, h, Truncate(percent));
    }
    case 18: return HoldsIf(force || ScriptCamera::Instance().TransitionDone(ScriptWorldServices::GameTime()), 0, 0);
    case 19: {  // UnitTypeSelected
      const uint32_t unitType = w.U(), p = w.U();
      if (p >= kPlayerCount || unitType >= kUnitTypeCount) return NotYet();
      const uint32_t n = SelectionManager::GetPlayerSelectionCount(int32_t(p));
      for (uint32_t i = 0; i < n; ++i) {
        // A selected handle may no longer find a unit, hence the null test before the type is
        // compared.
        const Unit* u = LiveUnit(SelectionManager::GetPlayerSelectedUnit(int32_t(p), i));
        if (u && u->typeId == int32_t(unitType)) return Holds(unitType, p);
      }
      return NotYet();
    }
    case 20: {  // BuildingTypeSelected
      const uint32_t buildingType = w.U(), p = w.U();
      if (p >= kPlayerCount || buildingType >= kBuildingTypeCount) return NotYet();
      const Building* b = LiveBuilding(SelectionManager::GetPlayerSelectedBuilding(int32_t(p)));
      return HoldsIf(b && b->GetType() == int32_t(buildingType), buildingType, p);
    }
    case 27: {  // NumBuildingsBuilt
      const uint32_t p = w.U(), count = w.U();
      // Signed, because a negative type counts buildings of every type. It goes back to the
      // handler as unsigned, so -1 arrives as 0xFFFFFFFF.
      const int32_t buildingType = w.I();
      if (p >= kPlayerCount || buildingType >= int32_t(kBuildingTypeCount)) return NotYet();
      // A building leaves this count while it is being upgraded and returns to it afterwards.
      const uint32_t built = CountBuildings(p, buildingType, [](const Building& b) {
        return !b.IsDestroyed() && !b.IsUpgrading() && b.GetState() != Building::kUnderConstruction;
      });
      return HoldsIf(built >= count, p, uint32_t(buildingType));
    }
    case 47: {  // ObjectDestroyed
      const uint32_t object = w.U();
      ScriptObjectState state;
      const bool there = services.objectState && services.objectState(object, state);
      return HoldsIf(!there || state.destroyed, object, 0);
    }
    case 53: {  // BuildingPlacement
      const uint32_t p = w.U(), buildingType = w.U(), atRegistration = w.U();
      const Player* pl = PlayerAt(p);
      if (!pl || !pl->active || buildingType >= kBuildingTypeCount) return NotYet();
      // The third word is the count to beat. With 2 recorded, the event holds at 3; if one
      // building is lost meanwhile, two more are needed.
      return HoldsIf(ScriptBuildingCount(p, buildingType) > atRegistration, p, buildingType);
    }
    case 74: case 75: {  // ObjectHealthBelow/AbovePercentage
      const uint32_t object = w.U();
      const float percent = w.F();
      ScriptObjectState state;
      // A missing or destroyed object ends the record without a call, whereas the unit and
      // building health types keep waiting when their subject is gone.
      if (!services.objectState || !services.objectState(object, state) || state.destroyed) return Dropped();
      const float now = state.healthFraction * 100.0f;
      return HoldsIf(type == 74 ? now < percent : now > percent, object, Truncate(percent));
    }
    case 76: {  // BattleGearLearned
      const uint32_t p = w.U(), gear = w.U();
      const Player* pl = PlayerAt(p);
      // The gear number comes straight from the record, so it is held against the size of the bit
      // set before Test uses it.
      if (!pl || gear >= pl->purchasedBattleGear.BitCount()) return NotYet();
      return HoldsIf(pl->purchasedBattleGear.Test(gear), p, gear);
    }
    case 21: {
      const uint32_t h = w.U();
      return HoldsIf(LiveBuilding(h) != nullptr, h, 0);
    }
    case 22: {
      const uint32_t p = w.U();
      const Player* pl = PlayerAt(p);
      // hadBuilding keeps the event from holding for a player who has yet to own a building.
      return HoldsIf(pl && pl->index >= 0 && pl->hadBuilding && !pl->hasBuildingNow, p, 0);
    }
    case 23: {
      const uint32_t p = w.U();
      const Player* pl = PlayerAt(p);
      return HoldsIf(pl && pl->populationUsed == 0, p, 0);
    }
    case 24: {
      const uint32_t p = w.U();
      const Player* pl = PlayerAt(p);
      // There is no hadBuilding test here, so a player who starts with neither units nor buildings
      // satisfies this at the first test.
      return HoldsIf(pl && !HasLiveUnit(p) && !pl->hasBuildingNow, p, 0);
    }
    case 25: {  // UnitInLOS
      const uint32_t h = w.U(), p = w.U();
      // An old record without the third word keeps the revealed test.
      uint32_t revealed = w.U();
      // The missing word has read as 0, which would switch the hidden test off, so the failed read
      // is turned into 1 here.
      if (w.packer.ReadFailed()) revealed = 1;
      Unit* u = LiveUnit(h);
      if (!u || p >= kPlayerCount) return NotYet();
      const bool seen = services.inLineOfSight && services.inLineOfSight(p, u->position.x, u->position.y);
      const bool shown = !revealed || !u->IsHidden() || u->IsRevealedToPlayer(int32_t(p));
      return HoldsIf(seen && shown, h, p);
    }
    case 26: {
      const uint32_t h = w.U(), p = w.U();
      Building* b = LiveBuilding(h);
      if (!b || p >= kPlayerCount) return NotYet();
      return HoldsIf(services.inLineOfSight && services.inLineOfSight(p, b->position.x, b->position.y), h, p);
    }
    case 28: case 38: case 59: case 81: {
      // Types 28, 38 and 81 search round a waypoint and pack the subject, waypoint and radius;
      // type 59 searches round a unit and packs the unit, player and radius. All four ask just
      // whether anything is inside.
      AreaSearch s{type == 38 ? AreaFilter::kTheUnit
                   : type == 81 ? AreaFilter::kVisibleUnits
                                : AreaFilter::kPlayerUnits};
      s.stopAtFirst = true;
      float radius = 0.0f;
      uint32_t a = 0, b = 0;
      if (type == 59) {
        const uint32_t h = w.U();
        s.player = w.U();
        radius = w.F();
        Unit* u = LiveUnit(h);
        if (!u) return NotYet();
        if (s.player >= kPlayerCount) return NotYet();
        s.x = u->position.x;
        s.y = u->position.y;
        a = h;
        b = s.player;
      } else {
        const uint32_t first = w.U(), waypoint = w.U(), r = w.U();
        // The viewer is the fourth word, so it can be read just after the radius. Of the three
        // waypoint types, 81 alone packs its radius as a float.
        if (type == 81) s.viewer = w.U();
        radius = RadiusOf(r, type == 81);
        // For type 38 the first word is a unit handle, which is why the player bound on the next
        // line leaves that type out.
        if (type == 38) s.handle = first; else s.player = first;
        if (type != 38 && s.player >= kPlayerCount) return NotYet();
        if (!Waypoint(owner, waypoint, s.x, s.y)) return NotYet();
        a = first;
        b = waypoint;
      }
      return HoldsIf(AreaCount(s, radius) > 0, a, b);
    }
    case 29: case 30: {
      const uint32_t p = w.U(), count = w.U(), op = w.U();
      const int32_t unitOrBuildingType = w.I();
      const Player* pl = PlayerAt(p);
      if (!pl) return NotYet();
      // Only the totals are kept per player; a typed count has no source yet.
      if (unitOrBuildingType >= 0) return NotYet();
      const uint32_t lost =
          pl->statistics.Get(type == 29 ? PlayerStatistics::kUnitsLost : PlayerStatistics::kBuildingsLost);
      // The count is the registered side: with count 10 and op 4, the event holds from the tenth
      // loss on.
      return HoldsIf(CompareWithOperator(count, op, lost), p, count);
    }
    case 31: case 32: {
      const uint32_t p = w.U(), amount = w.U();
      const Player* pl = PlayerAt(p);
      // This is the stock in hand, which spending lowers again; types 33 and 34 use the gathered
      // totals instead.
      return HoldsIf(pl && (type == 31 ? pl->food : pl->ore) >= amount, p, amount);
    }
    case 33: case 34: {
      const uint32_t p = w.U(), amount = w.U(), atRegistration = w.U();
      const Player* pl = PlayerAt(p);
      if (!pl) return NotYet();
      const uint32_t total =
          pl->statistics.Get(type == 33 ? PlayerStatistics::kFoodGathered : PlayerStatistics::kOreGathered);
      // The first test keeps the unsigned subtraction from wrapping when the total is below the
      // recorded mark. With a mark of 300 and an amount of 200, a total of 499 still waits and 500
      // holds.
      return HoldsIf(total >= atRegistration && total - atRegistration >= amount, p, amount);
    }
    case 35: case 46: case 51: case 52: case 62: return NotYet();
    case 36: case 57: return Dropped();
    case 39: {
      AreaSearch s{AreaFilter::kUnitType};
      s.type = w.I();
      const uint32_t count = w.U(), waypoint = w.U(), r = w.U();
      if (s.type < 0 || uint32_t(s.type) >= kUnitTypeCount) return NotYet();
      if (!Waypoint(owner, waypoint, s.x, s.y)) return NotYet();
      // A count of 0 holds as soon as the waypoint is found, even with nothing inside. The owner
      // of the units plays no part.
      return HoldsIf(AreaCount(s, RadiusOf(r, false)) >= count, uint32_t(s.type), waypoint);
    }
    case 40: {
      AreaSearch s{AreaFilter::kPlayerUnitsAnyState};
      const uint32_t count = w.U();
      s.player = w.U();
      const uint32_t waypoint = w.U();
      const float radius = w.F();
      const uint32_t tag = w.U(), op = w.U();
      s.type = w.I();
      if (s.player >= kPlayerCount) return NotYet();
      // -1 stands for any type and passes; other negative numbers and types past the last are
      // turned away.
      if (s.type != -1 && (s.type < 0 || uint32_t(s.type) >= kUnitTypeCount)) return NotYet();
      if (!Waypoint(owner, waypoint, s.x, s.y)) return NotYet();
      // The handler gets the waypoint and the tag here, not the player. The count includes dead
      // and dying units, as the filter does not ask for their state.
      return HoldsIf(CompareWithOperator(count, op, AreaCount(s, radius)), waypoint, tag);
    }
    case 41: {
      AreaSearch s{AreaFilter::kPlayerBuildings};
      const uint32_t count = w.U();
      s.player = w.U();
      const uint32_t waypoint = w.U();
      const float radius = w.F();
      const uint32_t op = w.U();
      if (s.player >= kPlayerCount) return NotYet();
      if (!Waypoint(owner, waypoint, s.x, s.y)) return NotYet();
      // The same operator test as type 40, but without a type or a tag, so the handler gets the
      // player and the waypoint.
      return HoldsIf(CompareWithOperator(count, op, AreaCount(s, radius)), s.player, waypoint);
    }
    case 42: {  // UnitFacing
      const uint32_t h = w.U();
      const float x = w.F(), y = w.F();
      Unit* u = LiveUnit(h);
      if (!u || !Alive(*u)) return Holds(h, 0);
      float dx = x - u->position.x, dy = y - u->position.y;
      const float length = std::sqrt(dx * dx + dy * dy);
      // Standing on the point it faces it: no direction to normalise.
      if (!(length > 1e-6f)) return Holds(h, 0);
      // Both directions are brought to length 1 on the ground plane, so that their components can
      // be compared however far off the point is.
      dx /= length;
      dy /= length;
      if (force) {
        // The skip turns the unit all the way at once, not by one tick's turn.
        u->TurnTowardsDirection(Z_Vector{dx, dy, 0.0f, 0.0f}, false);
        return Holds(h, 0);
      }
      Z_Vector forward;
      u->GetForwardVector(forward, false);
      const float fl = std::sqrt(forward.x * forward.x + forward.y * forward.y);
      // A unit whose forward vector points straight up or down has no direction on the ground to
      // compare.
      if (!(fl > 1e-6f)) return NotYet();
      // Each component may be off by 0.01, which lets the unit stand a little over half a degree
      // from the exact direction.
      return HoldsIf(std::fabs(forward.x / fl - dx) <= 0.01f && std::fabs(forward.y / fl - dy) <= 0.01f, h, 0);
    }
    case 43: {  // NumUnitsOnSide
      const uint32_t p = w.U(), count = w.U(), tag = w.U();
      const int32_t unitType = w.I();
      const uint32_t op = w.U();
      const Player* pl = PlayerAt(p);
      if (!pl) return NotYet();
      if (unitType < 0)
        return HoldsIf(CompareWithOperator(count, op, pl->populationUsed) && CountUnits(p, -1, true) >= count, p,
                       tag);
      if (uint32_t(unitType) >= kUnitTypeCount) return NotYet();
      return HoldsIf(CompareWithOperator(count, op, CountUnits(p, unitType, false)), p, tag);
    }
    case 48: case 49: {
      const uint32_t h = w.U();
      const float value = w.F();
      Building* b = LiveBuilding(h);
      if (!b) return NotYet();
      const float fire = b->GetFireValue();
      // Both sides include the value itself, so at exactly that fire value types 48 and 49 both
      // hold.
      return HoldsIf(type == 48 ? fire >= value : fire <= value, h, 0);
    }
    case 50: {
      const uint32_t p = w.U(), technique = w.U();
      if (p >= kPlayerCount) return NotYet();
      return HoldsIf(TechniqueManager::PlayerHasTechnique(int32_t(technique), int32_t(p)), technique, p);
    }
    case 54: {
      const uint32_t p = w.U(), buildingType = w.U();
      const Player* pl = PlayerAt(p);
      if (!pl || !pl->active || buildingType >= kBuildingTypeCount) return NotYet();
      return HoldsIf(BuildingManager::HasUnfinishedOfType(int32_t(p), int32_t(buildingType)), p, buildingType);
    }
    case 55: {
      const uint32_t p = w.U();
      // A player who has no units yet satisfies this at once; the condition does not remember
      // whether there were any.
      return HoldsIf(p < kPlayerCount && !HasLiveUnit(p), p, 0);
    }
    case 56: return HoldsIf(force || ScriptCamera::Instance().PathComplete(ScriptWorldServices::GameTime()), 0, 0);
    case 58: {
      const uint32_t h = w.U(), other = w.U();
      const float distance = w.F();
      Unit* u = LiveUnit(h);
      Unit* o = LiveUnit(other);
      // Both units must still be found, though either may be dying. The height difference is left
      // out of the distance.
      if (!u || !o) return NotYet();
      const float dx = u->position.x - o->position.x, dy = u->position.y - o->position.y;
      return HoldsIf(std::sqrt(dx * dx + dy * dy) < distance, h, other);
    }
    case 60: {
      const uint32_t h = w.U(), level = w.U();
      Unit* u = LiveUnit(h);
      if (!u) return NotYet();
      // The level must match exactly: a unit that goes from 1 to 3 between two tests does not
      // satisfy a wait for 2.
      return HoldsIf(u->GetLevel() == int32_t(level), h, level);
    }
    case 61: {
      const float time = w.F();
      if (!services.timeOfDay) return NotYet();
      return HoldsIf(std::fabs(services.timeOfDay() - time) < 1e-8f, 0, 0);
    }
    case 63: case 64: {
      if (!(type == 63 ? ScriptManager::NextKey() : ScriptManager::PreviousKey())) return NotYet();
      // Both flags are cleared whichever key was waited for, so a press is used up by the first
      // record that sees it and cannot satisfy a second one.
      ScriptManager::SetNextKey(false);
      ScriptManager::SetPreviousKey(false);
      return Holds(0, 0);
    }
    case 65: {
      const uint32_t h = w.U();
      Unit* u = LiveUnit(h);
      // A dead unit ends the wait without a call, so the handler is not told of a release that did
      // not happen.
      if (!u || !Alive(*u)) return Dropped();
      return HoldsIf(!u->IsWebbed(), h, 0);
    }
    case 67: case 68: case 69: case 70: {  // places of power gained and lost
      const uint32_t p = w.U(), subject = w.U();
      // The four types are two choices: 67 is gained at an object, 68 gained at a building, 69
      // lost at an object and 70 lost at a building.
      const bool atObject = type == 67 || type == 69, gained = type <= 68;
      bool there = false;
      if (atObject) {
        ScriptObjectState state;
        there = services.objectState && services.objectState(subject, state) && !state.destroyed;
      } else {
        const Building* b = LiveBuilding(subject);
        there = b && !b->IsDestroyed();
      }
      const PlaceOfPower* place = !there ? nullptr
                                  : atObject ? PlaceOfPowerManager::FindAtObject(subject)
                                             : PlaceOfPowerManager::FindAtBuilding(subject);
      // A place that is gone can no longer be gained, and is lost.
      if (!place) return gained ? Dropped() : Holds(p, subject);
      const bool owns = place->owner == int32_t(p);
      // Lost means not owned at the moment of the test, so it also holds for a player who did not
      // own the place before.
      return HoldsIf(gained ? owns : !owns, p, subject);
    }
    case 71: {  // GiantCatapultReadyToFire
      const uint32_t h = w.U();
      const Building* b = LiveBuilding(h);
      const Catapult* c = b && !b->IsDestroyed() ? CatapultManager::ForBuilding(h) : nullptr;
      if (!c) return Dropped();
      return HoldsIf(c->IsReadyToFire(), h, 0xFFFFFFFFu);
    }
    case 37: {  // AnimationComplete
      // The animation word takes no part in the test; it is kept for the handler.
      const uint32_t h = w.U(), animation = w.U();
      Unit* u = LiveUnit(h);
      if (!u) return Dropped();
      if (!UnitOrderServices::AnimationEnded(*u)) return NotYet();
      // The unit goes back to the animation the script asked it to keep, or
      // the generic one, before the script hears of the end.
      const int32_t next = u->scriptIdleAnimation != -1 ? u->scriptIdleAnimation : 35;
      u->PlayAnimation(next, -1, UnitServices::Now(), false);
      return Holds(h, animation);
    }
    case 73: {  // ObjectInLOS
      const uint32_t object = w.U(), p = w.U();
      bool seen = false;
      if (p >= kPlayerCount) return NotYet();
      // The value of seen counts just when the service returns true; otherwise the record ends.
      if (!services.objectSeenBy || !services.objectSeenBy(object, p, seen)) return Dropped();
      return HoldsIf(seen, object, p);
    }
    case 86: return HoldsIf(KeyBindings::Active().keyboardScroll != 0, 0, 0);
    case 91: case 92: {  // the local player's building placement
      // Type 92 packs no words: it is fixed to building type 1, and its handler gets 0 instead of
      // the type.
      const uint32_t buildingType = type == 91 ? w.U() : 1;
      const bool placing = GameMouse::IsPlacing() && GameMouse::PlacementType() == int32_t(buildingType);
      return HoldsIf(placing, type == 91 ? buildingType : 0, 0);
    }
    case 72: {
      const uint32_t h = w.U();
      Building* b = LiveBuilding(h);
      if (!b) return NotYet();
      return HoldsIf(b->GetState() == Building::kComplete, h, 0);
    }
    case 78: case 80: {
      const uint32_t p = w.U(), count = w.U(), op = w.U();
      const Player* pl = PlayerAt(p);
      if (!pl) return NotYet();
      return HoldsIf(CompareWithOperator(count, op, type == 78 ? pl->populationUsed : pl->powerUnits), p, count);
    }
    case 77: case 84: case 85: {  // the war parties of a computer player
      const uint32_t p = w.U(), id = w.U();
      AIPlayer* ai = ComputerPlayer(p);
      if (!ai) return Dropped();
      const WarParty* party = ai->warParties.FindWarParty(int32_t(id));
      const bool inUse = party && !party->free;
      // An unknown party and one marked free both count as not in use, so this holds for either.
      // Types 84 and 85 need a party in use.
      if (type == 77) return HoldsIf(!inUse, p, id);
      if (type == 84) {
        // The layouts part after the party's number, so each type reads its remaining words in its
        // own branch.
        const uint32_t order = w.U();
        return HoldsIf(inUse && !party->queue.HasOrderOfType(int32_t(order)), id, order);
      }
      const uint32_t divisor = w.U();
      const float health = w.F();
      const uint32_t op = w.U();
      // The divisor is a count of members: one past any int reads as none.
      const int32_t n = divisor > 0x7FFFFFFFu ? 0 : int32_t(divisor);
      // The health is a fraction: with 0.5 and op 1, an average of 0.4 holds and the handler gets
      // 50.
      return HoldsIf(inUse && CompareWithOperator(health, op, party->GetAverageHealth(n)), id, Percent(health));
    }
    case 88: case 107: {
      const uint32_t h = w.U(), order = w.U();
      Unit* u = LiveUnit(h);
      if (!u || !Alive(*u)) return Dropped();
      const bool has = u->orderController.HasOrderOfType(int32_t(order));
      return HoldsIf(type == 88 ? has : !has, h, order);
    }
    case 89: case 90: {
      const uint32_t h = w.U();
      Unit* u = LiveUnit(h);
      if (!u || !Alive(*u)) return Dropped();
      bool found = false;
      // Looks through the whole order queue, not just the front order, and stops at the first
      // match.
      for (auto* it = u->orderController.Orders().Head(); it && !found; it = it->next) {
        const UnitOrder& o = *it->value;
        found = type == 89 ? o.run != 0 : ((o.type == 4 || o.type == 29) && o.GetDataFlag1() == 0);
      }
      return HoldsIf(found, h, 0);
    }
    case 93: {
      const uint32_t p = w.U(), unitType = w.U();
      if (p >= kPlayerCount || unitType >= kUnitTypeCount) return NotYet();
      return HoldsIf(BuildingManager::IsUnitInTraining(int32_t(p), int32_t(unitType)), p, unitType);
    }
    case 98: case 99: {
      const uint32_t p = w.U(), count = w.U(), op = w.U();
      const Player* pl = PlayerAt(p);
      if (!pl) return NotYet();
      const uint32_t n =
          pl->statistics.Get(type == 98 ? PlayerStatistics::kWorkersTrained : PlayerStatistics::kUnitsTrained);
      // Type 98 compares the workers trained and type 99 the units trained; both are running
      // totals from the statistics, so later deaths are not looked at.
      return HoldsIf(CompareWithOperator(count, op, n), p, count);
    }
    case 100: case 101: {
      const uint32_t p = w.U();
      if (p >= kPlayerCount) return NotYet();
      return HoldsIf(UnitManager::GetFirstWorkerOfJob(int32_t(p), type == 100 ? 2 : 3) != nullptr, p, 0);
    }
    case 82: return HoldsIf(ScriptManager::ScriptTimerRemaining() == 0, 0, 0);
    case 105: {
      const uint32_t value = w.U();
      // Holds from the registered value downwards, so with a value of 0 it is the same test as
      // type 82.
      return HoldsIf(ScriptManager::ScriptTimerRemaining() <= value, value, 0);
    }
    case 103: {
      const uint32_t h = w.U();
      // This waits for removal, not destruction: a destroyed building that still sits active in
      // its slot under the same handle does not hold here, though it does for type 13.
      const Building* b = GetBuildingSlotByHandle(h);
      // A slot reused by another building, or a handle marked removed.
      return HoldsIf(!b || uint32_t(b->GetHandle()) != h || b->IsInactive(), h, 0);
    }
    case 104: {  // NumResourcesReached
      const uint32_t object = w.U(), tag = w.U();
      const float amount = w.F();
      const uint32_t op = w.U();
      float now = 0.0f;
      // A gone object can never reach the amount: the record is dropped.
      if (!services.objectResourceAmount || !services.objectResourceAmount(object, now)) return Dropped();
      // The handler gets the tag in place of the amount, which is a float. With amount 100 and op
      // 2, the event holds once 100 or less is there.
      return HoldsIf(CompareWithOperator(amount, op, now), object, tag);
    }
    case 106: {
      const uint32_t h = w.U();
      Unit* u = LiveUnit(h);
      if (!u) return NotYet();
      return HoldsIf(Alive(*u) && !u->IsInProtectedEggSac(), h, 0);
    }
    default: return NotYet();
  }
}

}  // namespace

// Unlike type 27, this includes buildings under construction or being upgraded, so type 53 can
// notice a new building before it is finished.
uint32_t ScriptBuildingCount(uint32_t player, uint32_t type) {
  if (player >= kPlayerCount || type >= kBuildingTypeCount) return 0;
  return CountBuildings(player, int32_t(type), [](const Building& b) { return !b.IsDestroyed(); });
}

// The registered value comes first and the current one last: (10, 1, 7) asks whether 7 is below
// 10, and holds.
bool CompareWithOperator(uint32_t registered, uint32_t op, uint32_t current) {
  return Compare(registered, op, current);
}

bool CompareWithOperator(float registered, uint32_t op, float current) { return Compare(registered, op, current); }

// True means the record is done, because it held or was dropped. False means it still waits, or
// its type is out of range or switched off. Without an owner the test runs the same way, but
// nobody is called.
bool DispatchScriptEvent(BattleScriptInterface* owner, ScriptEventRecord& record, bool force) {
  record.owner = owner;
  ScriptArgumentPacker& packer = ScriptArgumentPacker::Global();
  // This also rewinds the cursor and clears an earlier failed read, on which the test for a
  // missing third word in type 25 relies.
  packer.SetReadSource(record.words.get(), record.length);
  const uint32_t type = record.type;
  // The range is tested first, so the manager is not asked about a type past the last one.
  if (type >= kScriptEventTypeCount || !ScriptManager::IsEventTypeEnabled(type)) return false;
  if (type == kScriptEventGameTimer || type == kScriptEventSystemTimer) {
    // Both timers run on game time: the wall clock differs between the
    // machines of one game and between a game and its replay.
    const uint32_t id = packer.ReadInt();
    const uint32_t fireTime = packer.ReadInt();
    // A timer due at 1000 waits at 999 and fires at 1000 or at the first test after it. The
    // handler is given the registered time, not the current one.
    if (!force && ScriptWorldServices::GameTime() < fireTime) return false;
    if (owner) owner->CallEvent(type, id, fireTime);
    return true;
  }
  Words words{packer};
  const Result r = Condition(type, words, owner, force);
  if (r.outcome == Outcome::kNotYet) return false;
  // All words have been read by now, and neither the record nor the cursor is touched after the
  // call, so nothing here depends on what the handler does to them.
  if (r.outcome == Outcome::kHolds && owner) owner->CallEvent(type, r.a, r.b);
  return true;
}
