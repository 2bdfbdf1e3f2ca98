/*
 * Connects places of power and techniques to the units, damage, costs, players, interface and
 * sound, and runs their battle life cycle. Effect questions from the other systems end in one
 * manager query, with a neutral answer where the kind does not fit the question. In the other
 * direction, the places get the clock, game state, notices, and the tinting and deselecting of
 * their carriers. Install fills the tables; for each battle StartBattle clears the state,
 * FinishBattleLoad creates places on the loaded objects, and EndBattle clears it again.
 */
#include "game/GamePowerServices.h"

#include <cstdio>

#include "audio/GameAudio.h"
#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "control/SelectionManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Color.h"
#include "game/GameClock.h"
#include "game/GameSetup.h"
#include "game/MinimapHooks.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/VisualObject.h"
#include "game/Trace.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "script/ScriptManager.h"


namespace {

using Manager = PlaceOfPowerManager;

// A kind that is not a product answers 1, which leaves the value it multiplies unchanged. The
// player asked about is the unit's owner.
float Product(int32_t kind, const Unit& unit) {
  return Manager::IsProductKind(kind) ? Manager::QueryEffect(kind, unit.GetOwner(), unit) : 1.0f;
}

// The additive twin of Product: a kind that is not a sum answers 0, and the cast drops the
// fraction, so 2.9 becomes 2.
int32_t Sum(int32_t kind, const Unit& unit) {
  return Manager::IsSumKind(kind) ? int32_t(Manager::QueryEffect(kind, unit.GetOwner(), unit)) : 0;
}

// The unit manager's cost columns: 0 food, 1 ore, 2 power.
int32_t CostAdjustment(int32_t player, int32_t unitType, int32_t which) {
  // Any column other than 0 or 1 falls through to the power cost. The query takes a type number
  // here, as no unit has to exist yet when its cost is asked.
  const int32_t kind = which == 0 ? Manager::kFoodCost : which == 1 ? Manager::kOreCost : Manager::kPowerCost;
  return int32_t(Manager::QueryEffect(kind, player, unitType));
}

// A carrier is either a building or an object, told apart by the kind in its handle. Null also
// covers a carrier whose model has not been created, so callers must test the result.
Z_ModelInstance* CarrierModel(ObjectHandle carrier) {
  if (object_handle::KindOf(carrier) == object_handle::kBuilding) {
    Building* b = GetBuildingByHandle(carrier);
    return b && b->IsModelCreated() ? b->GetModelInstance() : nullptr;
  }
  Object* o = GetObjectByHandle(carrier);
  return o && o->IsModelCreated() ? o->GetModelInstance() : nullptr;
}

// The carrier's parts take the owner's colour; without an owner the tint
// goes back to white. An object is drawn through its visual's own model, so
// that one takes the colour too (the object's model alone is never drawn).
void TintCarrier(ObjectHandle carrier, int32_t owner) {
  const Player* p = PlayerManager::GetPlayer(owner);
  const Z_Color colour(p ? p->colour : 0xFFFFFFFFu);
  if (Z_ModelInstance* model = CarrierModel(carrier)) model->SetTintColor(colour, true);
  // A building is finished here; only objects have a separate visual whose model must be tinted as
  // well.
  if (object_handle::KindOf(carrier) == object_handle::kBuilding) return;
  const Object* o = GetObjectByHandle(carrier);
  if (VisualObject* shown = o ? o->GetVisual() : nullptr) shown->Model().SetTintColor(colour, true);
}

// Clears the selection only when this carrier is the one selected, so a change at one place leaves
// the player's other selections alone.
void DeselectCarrier(ObjectHandle carrier) {
  if (object_handle::KindOf(carrier) == object_handle::kBuilding) {
    if (SelectionManager::SelectedBuilding() == carrier) SelectionManager::DeselectBuilding(false);
  } else if (SelectionManager::SelectedObject() == carrier) {
    SelectionManager::DeselectObject(false);
  }
}

void TraceOwnerChange(const PlaceOfPower& place, int32_t oldOwner, int32_t newOwner) {
  if (!trace::Enabled()) return;
  const Z_Vector at = place.GetPosition();
  char text[128];
  std::snprintf(text, sizeof text, "place %d (type %d) at %.1f, %.1f: player %d -> %d at %u ms", place.index,
                place.type, double(at.x), double(at.y), oldOwner, newOwner, GameClock::Instance().gameTime);
  trace::Line("place of power owner", text);
}

}  // namespace

void GamePowerServices::Install() {
  UnitServices& u = UnitServices::Get();
  u.techniqueProduct = Product;
  u.techniqueSum = Sum;

  UnitDamageServices& d = UnitDamageServices::Get();
  // The player is the one passed in, not the target's owner, unlike Product and Sum, which ask on
  // behalf of the unit's own side.
  d.techniqueDamageMultiplier = [](int32_t player, const Unit& target) {
    return Manager::QueryEffect(Manager::kDamageToListedTypes, player, target);
  };
  d.techniqueDamageBonus = [](int32_t player, const Unit& target) {
    return int32_t(Manager::QueryEffect(Manager::kDamageBonusToListedTypes, player, target));
  };
  d.techniqueExperienceFactor = [](int32_t player, const Unit& unit) {
    return Manager::QueryEffect(Manager::kExperience, player, unit);
  };

  UnitManagerServices& m = UnitManagerServices::Get();
  m.costAdjustment = CostAdjustment;
  m.unitCreated = TechniqueManager::OnUnitCreated;

  // Asks with a player alone, without a unit or type, and answers the neutral 1 for kinds that are
  // not products.
  PlayerServices::Get().placeOfPowerFactor = [](int32_t player, int32_t kind) {
    return Manager::IsProductKind(kind) ? Manager::QueryEffect(kind, player) : 1.0f;
  };

  PlaceOfPowerServices& s = PlaceOfPowerServices::Get();
  s.now = [] { return GameClock::Instance().gameTime; };
  s.gameType = [] { return int32_t(GameSetup::Instance().gameType); };
  // The scripts' end of the game: places of power stop paying.
  s.gameOver = [] { return ScriptManager::IsGameOver(); };
  s.networkedOrReplay = [] { return MultiplayerSession::gameMode != 0; };
  s.playNarration = [](int32_t narration) { GameAudio::PlayNarration(narration, true, true); };
  s.noticesOff = [] { return !InGameInterface::NoticesOn(); };
  // A flash on the minimap; the trace records it too.
  s.alert = [](const Z_Vector& at) {
    MinimapHooks::FlashAt(MinimapHooks::kPlaceOfPowerFlash, at);
    if (!trace::Enabled()) return;
    char text[64];
    std::snprintf(text, sizeof text, "at %.1f, %.1f", double(at.x), double(at.y));
    trace::Line("place of power alert", text);
  };
  s.tintCarrier = TintCarrier;
  s.deselectCarrier = DeselectCarrier;
  s.ownerChanged = TraceOwnerChange;
}

// Must run before FinishBattleLoad, since the reset would drop the places created there. The loop
// only traces: it lists the techniques players hold straight after the reset.
void GamePowerServices::StartBattle() {
  PlaceOfPowerManager::Reset();
  TechniqueManager::Reset();
  if (!trace::Enabled()) return;
  char text[96];
  for (int32_t t = 0; t < TechniqueManager::kTechniqueCount; ++t)
    for (int32_t p = 0; p < TechniqueManager::kPlayerCount; ++p)
      if (TechniqueManager::PlayerHasTechnique(t, p)) {
        std::snprintf(text, sizeof text, "technique %d to player %d", t, p);
        trace::Line("start grant", text);
      }
}

void GamePowerServices::FinishBattleLoad() {
  ObjectManager& objects = ObjectManager::Instance();
  for (auto* n = objects.ActiveList().Head(); n; n = n->next) {
    const Object& o = *n->value;
    const ObjectTypeRecord* type = o.GetType();
    // An object that already has a place is skipped, so a second run does not double it. The test
    // comes before the loop over the effects, so one object can still receive up to three places;
    // a negative id marks an unused entry, while 0 is valid.
    if (!type || PlaceOfPowerManager::FindAtObject(o.GetHandle())) continue;
    for (int32_t id : {type->techniqueEffect1, type->techniqueEffect2, type->techniqueEffect3})
      if (id >= 0) PlaceOfPowerManager::CreateAtObject(id, o.GetHandle());
  }
  // Comes after the loop so that the places just created are covered too.
  PlaceOfPowerManager::RefreshColours();
  if (!trace::Enabled()) return;
  char text[64];
  std::snprintf(text, sizeof text, "%u active", PlaceOfPowerManager::ActiveCount());
  trace::Line("places of power", text);
}

// Clears both managers so that no place or technique state from this battle outlives it.
void GamePowerServices::EndBattle() {
  PlaceOfPowerManager::Reset();
  TechniqueManager::Reset();
}
