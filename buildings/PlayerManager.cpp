/*
 * Holds the ten player records of a battle and decides who exists, who is friend or foe, who is
 * beaten and who has won. CreatePlayers empties the records, stores the battle's rules in shared
 * statics and fills records from either the setup slots or the level's player list, both through
 * SetupPlayer. A record with index -1 counts as empty, and GetPlayer turns it into null for the
 * queries built on it. The active list points into the same ten records and drives the work of
 * each tick. DefeatPlayer marks losers during the battle, and SetMatchOutcomes reads those marks
 * when it ends.
 */
#include "buildings/PlayerManager.h"

#include <cstdint>

#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlaceOfPowerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "scene/SyncCheckBuffer.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

// The records sit in a fixed array, so a Player pointer keeps its address from battle to battle;
// only the contents change.
Player PlayerManager::players[PlayerManager::kPlayerCount];
Z_List<Player> PlayerManager::activeList;
int32_t PlayerManager::localPlayer = 0;
int32_t PlayerManager::placeOfPowerTarget = -1;
uint8_t PlayerManager::requirementChecks = 1;
uint8_t PlayerManager::fateAccumulation = 1;
uint32_t PlayerManager::networkMode = 0;
uint32_t PlayerManager::gameMode = 0;
uint32_t PlayerManager::gameType = 0;
float PlayerManager::powerRateFactor = 1.0f;
uint8_t PlayerManager::placeOfPowerOn = 0;
uint32_t PlayerManager::placeOfPowerMinutes = 0;
int32_t PlayerManager::slotTeams[PlayerManager::kPlayerCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t PlayerManager::slotTechniqueLevels[PlayerManager::kPlayerCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
const GameParametersRecord* PlayerManager::parameters = nullptr;

// Red, blue, green, yellow, purple, orange, cyan and white, as the setup
// screens show them.
const uint32_t PlayerManager::kPalette[8] = {0xFFC81E1Eu, 0xFF1E50C8u, 0xFF28A028u, 0xFFE6D228u,
                                             0xFF8C32B4u, 0xFFE68228u, 0xFF28C8C8u, 0xFFF0F0F0u};

// The one set of hooks is built on the first call. Every hook may be null, so callers test a
// pointer before using it, as DefeatPlayer does with setLocalOutcome.
PlayerServices& PlayerServices::Get() {
  static PlayerServices services;
  return services;
}

// Assigns over the same object, so references obtained earlier from Get stay valid and see the
// emptied hooks.
void PlayerServices::Reset() { Get() = PlayerServices{}; }

namespace {

constexpr uint16_t kSyncPlayerIndex = 403, kSyncFood = 404, kSyncOre = 405, kSyncPower = 406,
                   kSyncPopulation = 407;
// UpdateAll adds sync values when tickCount % 40 is 30, that is on ticks 30, 70, 110 and so on.
constexpr uint32_t kSyncPeriod = 40, kSyncPhase = 30;

bool IsIndex(int32_t i) { return i >= 0 && i < PlayerManager::kPlayerCount; }

// Game parameters are signed. A negative one becomes 0 here, where a plain cast would turn -1 into
// 4294967295.
uint32_t Unsigned(int32_t v) { return v < 0 ? 0u : static_cast<uint32_t>(v); }

// A player colour record as opaque ARGB; a missing record reads record 0.
uint32_t ColourOfRecord(uint32_t id) {
  // An id above INT32_MAX would turn negative in the cast, so it is treated as a missing record.
  const ThreeValueRecord* r = id <= INT32_MAX ? GetPlayerColourRecord(static_cast<int32_t>(id)) : nullptr;
  if (!r || !r->present) r = GetPlayerColourRecord(0);
  if (!r || !r->present) return 0xFF000000u;
  // Keeps the low eight bits, so that an oversized value cannot spill into the neighbouring
  // channel: 300 becomes 44. The values 200, 30, 30 give 0xFFC81E1E.
  auto byte = [](DatabaseValue v) { return static_cast<uint32_t>(v.Int()) & 0xFFu; };
  return 0xFF000000u | byte(r->value1) << 16 | byte(r->value2) << 8 | byte(r->value3);
}

// An index outside 0..7 falls back to the first palette colour.
uint32_t PaletteColour(int32_t index) { return PlayerManager::kPalette[index >= 0 && index < 8 ? index : 0]; }

Z_String NumberedName(uint32_t index) { return Z_String("Player_%d", static_cast<int32_t>(index)); }

// Builds players from the ten setup slots. Slot 9, and slot 8 in replay playback, are made even
// when the slot is not marked used; other unused slots leave their record empty. An unnamed slot 3
// becomes "Player_3".
void CreateFromSetup(const PlayerCreation& c) {
  for (int32_t i = 0; i < PlayerManager::kPlayerCount; ++i) {
    const PlayerCreation::Slot& slot = c.slots[i];
    Z_String name;
    int32_t team = slot.team;
    if (i == PlayerManager::kNature) {
      name = "Nature";
    } else if (i == PlayerManager::kReplayPlayer && c.gameMode == 2) {
      name = "Replay";
      team = 10;
    } else if (!slot.used) {
      continue;
    } else {
      name = slot.name.IsEmpty() ? NumberedName(uint32_t(i)) : slot.name;
    }
    // CreatePlayers has already copied the slot's team. This write matters for the replay player,
    // whose team is forced to 10.
    PlayerManager::slotTeams[i] = team;
    Player* p = PlayerManager::SetupPlayer(i, name, 0);
    p->active = 1;
    p->created = 1;
    p->groupMovementOption = slot.groupMovement;
    p->team = team;
    p->colour = PaletteColour(slot.colour);
    p->computer = slot.kind == 1 ? 1 : 0;
    // Everyone starts neutral toward everyone, so AreEnemies holds for no pair until one side's
    // neutrality is taken away.
    for (int32_t j = 0; j < PlayerManager::kPlayerCount; ++j) p->SetNeutralWith(j);
  }
}

void CreateFromLevelList(const PlayerCreation& c) {
  for (const PlayerCreation::LevelPlayer& e : c.levelPlayers) {
    // An index outside 0..9 names no record, and a repeated one would set up
    // the same record twice and list it twice.
    if (e.index >= uint32_t(PlayerManager::kPlayerCount)) continue;
    const int32_t i = static_cast<int32_t>(e.index);
    // DestroyPlayers has set every index to -1, so any other value means an earlier entry took
    // this record. The first entry wins.
    if (PlayerManager::players[i].index != -1) continue;
    Player* p = PlayerManager::SetupPlayer(i, NumberedName(e.index), e.side);
    p->active = 1;
    p->created = 1;
    p->groupMovementOption = c.defaultGroupMovement;
    p->colour = ColourOfRecord(e.colour);
    p->computer = e.computer != 0 ? 1 : 0;
    for (int32_t j = 0; j < PlayerManager::kPlayerCount; ++j) {
      // Any word but allied (0) and neutral (2) counts as enemy.
      if (e.relations[j] == 0) p->SetAlliedWith(j);
      // An ally is also marked neutral, so relation 0 sets both bits, 2 sets the neutral bit
      // alone, and 1 or 7 sets neither. These are one player's views; AreAllied needs both sides
      // to agree.
      if (e.relations[j] == 0 || e.relations[j] == 2) p->SetNeutralWith(j);
    }
  }
}

}  // namespace

// The order matters: records are emptied first because the level list tells free records by index
// -1, and parameters is set before any SetupPlayer so that the parameter getters already answer
// for this battle.
void PlayerManager::CreatePlayers(const PlayerCreation& c) {
  DestroyPlayers();
  parameters = c.parameters;
  networkMode = c.networkMode;
  gameMode = c.gameMode;
  gameType = c.gameType;
  powerRateFactor = c.powerRateFactor;
  placeOfPowerOn = c.placeOfPowerOn;
  placeOfPowerMinutes = c.placeOfPowerMinutes;
  placeOfPowerTarget = -1;
  requirementChecks = 1;
  fateAccumulation = 1;
  for (int32_t i = 0; i < kPlayerCount; ++i) {
    slotTeams[i] = c.slots[i].team;
    slotTechniqueLevels[i] = c.slots[i].techniqueLevel;
  }
  // Network battles and replays take the setup slots, and the level list is then ignored. A local
  // battle without a level list gets player 9 alone.
  if (c.networkMode != 0 || c.gameMode == 2) {
    CreateFromSetup(c);
  } else if (c.hasLevelPlayers) {
    CreateFromLevelList(c);
  }
  // Player 9 always exists: a level list without it still gets "Nature".
  Player& nature = players[kNature];
  // SetupPlayer runs only for an empty record, which keeps the relations and side a level list
  // gave player 9. The active flag and colour below are set in every case.
  if (nature.index == -1) {
    SetupPlayer(kNature, Z_String("Nature"), 0);
    nature.created = 1;
  }
  nature.active = 1;
  nature.colour = ColourOfRecord(0);
}

// Records and list are reset together, since the list's nodes point at the records and UpdateAll
// would otherwise keep stepping emptied ones.
void PlayerManager::DestroyPlayers() {
  for (Player& p : players) p.Clear();
  activeList.Init(10, 10);
}

Player* PlayerManager::SetupPlayer(int32_t index, const Z_String& name, int32_t side) {
  if (!IsIndex(index)) return nullptr;
  Player& p = players[index];
  p.Setup(index, name, side);
  // Setting up a record again must not list it twice: UpdateAll would then run its power and
  // countdown steps twice in one tick.
  if (!activeList.FindNode(&p)) activeList.Add(&p);
  return &p;
}

// Lists the record as it stands, without setting it up. For an empty record the pointer comes back
// all the same, although GetPlayer would answer null.
Player* PlayerManager::AddToActiveList(int32_t index) {
  if (!IsIndex(index)) return nullptr;
  Player& p = players[index];
  if (!activeList.FindNode(&p)) activeList.Add(&p);
  return &p;
}

Player* PlayerManager::GetPlayer(int32_t index) {
  if (!IsIndex(index) || players[index].index == -1) return nullptr;
  return &players[index];
}

// The result -1 can mean no such player or a player without a team; 10 is also the team of a
// defeated player.
int32_t PlayerManager::GetPlayerTeam(int32_t index) {
  const Player* p = GetPlayer(index);
  return p ? p->team : -1;
}

bool PlayerManager::IsPlayerActive(int32_t index) {
  const Player* p = GetPlayer(index);
  return p && p->active;
}

void PlayerManager::SetPlayerActive(int32_t index, bool flag) {
  if (Player* p = GetPlayer(index)) p->active = flag ? 1 : 0;
}

// Player 9 never counts as a computer player, whatever its flag says.
bool PlayerManager::IsComputerPlayer(int32_t index) {
  const Player* p = GetPlayer(index);
  return index != kNature && p && p->computer;
}

bool PlayerManager::HadBuilding(int32_t index) {
  const Player* p = GetPlayer(index);
  return p && p->hadBuilding;
}

bool PlayerManager::HasBuildingNow(int32_t index) {
  const Player* p = GetPlayer(index);
  return p && p->hasBuildingNow;
}

// hadBuilding is raised too and survives ClearHasBuildingNow, so it still tells that the player
// once had a building after the current flag has dropped.
void PlayerManager::SetHasBuildingNow(int32_t index) {
  if (Player* p = GetPlayer(index)) p->hasBuildingNow = p->hadBuilding = 1;
}

void PlayerManager::SetHasUnitNow(int32_t index) {
  if (Player* p = GetPlayer(index)) p->hasUnitNow = 1;
}

void PlayerManager::ClearHasBuildingNow() {
  for (Player& p : players) p.hasBuildingNow = 0;
}

void PlayerManager::ClearHasUnitNow() {
  for (Player& p : players) p.hasUnitNow = 0;
}

// Alliance must be mutual: if 2 counts 5 as an ally but 5 does not count 2, the answer is false.
bool PlayerManager::AreAllied(int32_t a, int32_t b) {
  // A player is its own ally only when it is one of the ten.
  if (a == b) return a >= 0 && a < Player::kPlayerCount;
  const Player* pa = GetPlayer(a);
  const Player* pb = GetPlayer(b);
  return pa && pb && pb->IsAlliedWith(a) && pa->IsAlliedWith(b);
}

// Argument order matters here, as the defeated flag is read from a alone. A player paired with
// itself is accepted before that flag is looked at.
bool PlayerManager::AreAlliedAndUndefeated(int32_t a, int32_t b) {
  if (a == b) return a >= 0 && a < Player::kPlayerCount;
  const Player* pa = GetPlayer(a);
  const Player* pb = GetPlayer(b);
  if (!pa || !pb || pa->defeated) return false;
  return pb->IsAlliedWith(a) && pa->IsAlliedWith(b);
}

// One hostile side is enough: if 1 is neutral toward 2 but 2 is not neutral toward 1, they are
// enemies in both directions. Player 9 is nobody's enemy, whatever its masks hold.
bool PlayerManager::AreEnemies(int32_t a, int32_t b) {
  if (a == b || AreAllied(a, b)) return false;
  const Player* pa = GetPlayer(a);
  const Player* pb = GetPlayer(b);
  if (!pa || !pb || a == kNature || b == kNature) return false;
  return !pa->IsNeutralWith(b) || !pb->IsNeutralWith(a);
}

// Neutral is what remains when two existing players are neither allied nor enemies. A player is
// therefore not neutral toward itself, while player 9 is neutral toward everyone it is not allied
// with.
bool PlayerManager::AreNeutral(int32_t a, int32_t b) {
  return GetPlayer(a) && GetPlayer(b) && !AreAllied(a, b) && !AreEnemies(a, b);
}

// Brings down the player's buildings and units, then marks the record. The record stays in place
// and in the active list, so GetPlayer still finds it and the defeated flag must be tested
// separately.
void PlayerManager::DefeatPlayer(int32_t index) {
  Player* p = GetPlayer(index);
  if (!p) return;
  // The buildings go through their own hit points. A destroyed building leaves
  // its owner's list, so the list is copied before any of them falls.
  std::vector<Building*> standing;
  BuildingManager::Cursor cursor = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(index, cursor); b;
       b = BuildingManager::NextBuildingOfPlayer(index, cursor))
    if (!b->IsDestroyed()) standing.push_back(b);
  for (Building* b : standing) b->Kill();
  if (UnitManager::IsInitialised()) UnitManager::KillAllUnitsOfPlayer(index);
  p->placeOfPowerScore = 0;
  p->defeated = 1;
  // Overwrites the battle team, which is why SetMatchOutcomes compares teams from its setupTeams
  // argument and not from the records.
  p->team = 10;
  const PlayerServices& s = PlayerServices::Get();
  if (index == localPlayer && s.setLocalOutcome) s.setLocalOutcome(2);
}

void PlayerManager::RefreshPlaceOfPowerFlags() {
  for (auto* n = activeList.Head(); n; n = n->next)
    n->value->ownsPlaceOfPower = PlaceOfPowerManager::PlayerOwnsAny(n->value->index) ? 1 : 0;
}

// Steps every listed player, active or not, then refreshes the place-of-power flags. On sync ticks
// it also adds five values per active player, in list order, so a change in listing order changes
// the sequence of sync entries.
void PlayerManager::UpdateAll(uint32_t gameTime, uint32_t tickCount) {
  for (auto* n = activeList.Head(); n; n = n->next) {
    Player& p = *n->value;
    p.AddPowerFromCorruption(gameTime);
    p.UpdateCountdown(gameTime);
    // Written after both steps, so that during them the record still holds the time of the
    // previous tick.
    p.lastUpdateTime = gameTime;
  }
  RefreshPlaceOfPowerFlags();
  if (tickCount % kSyncPeriod != kSyncPhase) return;
  for (auto* n = activeList.Head(); n; n = n->next) {
    const Player& p = *n->value;
    if (!p.active) continue;
    SyncCheckBuffer::AddInt(kSyncPlayerIndex, p.index);
    SyncCheckBuffer::AddInt(kSyncFood, static_cast<int32_t>(p.food));
    SyncCheckBuffer::AddInt(kSyncOre, static_cast<int32_t>(p.ore));
    SyncCheckBuffer::AddInt(kSyncPower, static_cast<int32_t>(p.powerUnits));
    SyncCheckBuffer::AddInt(kSyncPopulation, static_cast<int32_t>(p.populationUsed));
  }
}

// Computes the points that all active places together pay over the whole time limit. Division
// comes first, as in PlaceOfPowerPoints, so unfinished periods are dropped: 10 minutes, a period
// of 45, 5 points and 3 places give 600 / 45 = 13, then 13 * 5 * 3 = 195.
void PlayerManager::UpdatePlaceOfPowerTarget() {
  const uint32_t places = PlaceOfPowerManager::ActiveCount();
  const uint32_t period = parameters ? Unsigned(parameters->placeOfPowerPeriod) : 0;
  // Without a period no points are ever paid: no target either.
  if (!placeOfPowerOn || places == 0 || period == 0) {
    placeOfPowerTarget = -1;
    return;
  }
  // The pointer needs no test here: a null parameters gives period 0 and has already returned.
  const uint32_t points = Unsigned(parameters->placeOfPowerPoints);
  placeOfPowerTarget = static_cast<int32_t>((placeOfPowerMinutes * 60u) / period * points * places);
}

uint32_t PlayerManager::PlaceOfPowerPoints(uint32_t seconds) {
  const uint32_t places = PlaceOfPowerManager::ActiveCount();
  const uint32_t period = parameters ? Unsigned(parameters->placeOfPowerPeriod) : 0;
  if (seconds == 0 || places == 0 || period == 0) return 0;
  // Only completed periods pay: 100 seconds with a period of 45, 5 points and 3 places give 2 * 5
  // * 3 = 30.
  return seconds / period * Unsigned(parameters->placeOfPowerPoints) * places;
}

// Takes the old difficulty factor out of each enemy unit's current health and puts the new one in,
// so wounds keep their proportion. Health 300 under factor 1.5 moves to 300 / 1.5 * 2.0 = 400
// under factor 2.0. If either record is missing, nothing changes.
void PlayerManager::RescaleForDifficulty(int32_t local, int32_t oldLevel, int32_t newLevel) {
  const TwoValueRecord* oldRecord = GetDifficultyLevelRecord(oldLevel);
  const TwoValueRecord* newRecord = GetDifficultyLevelRecord(newLevel);
  if (!oldRecord || !oldRecord->present || !newRecord || !newRecord->present) return;
  const float oldFactor = oldRecord->value2.Float(), newFactor = newRecord->value2.Float();
  // Dividing by a zero factor would leave every enemy at an infinite health.
  if (oldFactor == 0.0f || !UnitManager::IsInitialised()) return;
  for (auto* n = activeList.Head(); n; n = n->next) {
    const Player& p = *n->value;
    if (!p.active || !AreEnemies(p.index, local)) continue;
    UnitManager::Cursor cursor{};
    for (Unit* u = UnitManager::GetFirstPlayerUnit(p.index, cursor); u;
         u = UnitManager::GetNextPlayerUnit(p.index, cursor))
      u->SetHealth(u->GetHealth() / oldFactor * newFactor);
  }
}

void PlayerManager::ApplyProfileToPlayer(const Z_BitArray& purchasedGear, int32_t player) {
  // The hero records the profile carries join the unit manager's list after
  // its level reset, before the placed units are made (MapUnits::Create).
  if (Player* p = GetPlayer(player)) p->purchasedBattleGear.CopyBits(purchasedGear);
}

// Sets outcomes for active players 0..8; the others keep the value they had. It relies on the
// defeated flags, so the last DefeatPlayer call has to come first.
void PlayerManager::SetMatchOutcomes(const int32_t setupTeams[kPlayerCount]) {
  auto standing = [](int32_t i) {
    const Player* p = GetPlayer(i);
    return p && p->active && !p->defeated;
  };
  // In this game type one standing player wins by score and everyone else gets 0, team mates
  // included. The >= lets a later index win a tie: scores 40, 70, 70 for players 0, 1, 2 make
  // player 2 the winner. If nobody stands, winner stays -1 and all get 0.
  if (gameType == 3) {
    int32_t winner = -1;
    for (int32_t i = 0; i < kNature; ++i)
      if (standing(i) && (winner < 0 || players[i].placeOfPowerScore >= players[winner].placeOfPowerScore))
        winner = i;
    for (int32_t i = 0; i < kNature; ++i)
      if (Player* p = GetPlayer(i); p && p->active) p->matchOutcome = i == winner ? 1 : 0;
    return;
  }
  for (int32_t i = 0; i < kNature; ++i) {
    Player* p = GetPlayer(i);
    if (!p || !p->active) continue;
    if (!p->defeated) {
      p->matchOutcome = 1;
      continue;
    }
    // A defeated player starts at 0 and is raised to 2 if another player of its setup team still
    // stands.
    p->matchOutcome = 0;
    for (int32_t j = 0; j < kNature; ++j)
      if (j != i && standing(j) && setupTeams[j] == setupTeams[i]) p->matchOutcome = 2;
  }
}

// Each integer getter answers 0 both without a parameter record and for a negative parameter.
uint32_t PlayerManager::FoodCap() { return parameters ? Unsigned(parameters->foodCap) : 0; }
uint32_t PlayerManager::OreCap() { return parameters ? Unsigned(parameters->oreCap) : 0; }
uint32_t PlayerManager::StartingPopulationCap() {
  return parameters ? Unsigned(parameters->startingPopulationCap) : 0;
}
uint32_t PlayerManager::StartingFood() { return parameters ? Unsigned(parameters->startingFood) : 0; }
uint32_t PlayerManager::StartingOre() { return parameters ? Unsigned(parameters->startingOre) : 0; }
uint32_t PlayerManager::PopulationLimit() { return parameters ? Unsigned(parameters->populationLimit) : 0; }
uint32_t PlayerManager::CountdownSeconds() { return parameters ? Unsigned(parameters->countdownSeconds) : 0; }
uint32_t PlayerManager::MaximumPauses() { return parameters ? Unsigned(parameters->maximumPauses) : 0; }
uint32_t PlayerManager::MaximumPowerUnits() { return parameters ? Unsigned(parameters->maxPower) : 0; }
uint32_t PlayerManager::PowerScale() {
  const uint32_t scale = parameters ? Unsigned(parameters->powerScale) : 0;
  // Never below 1, since the power store is divided by this scale to get whole units; a negative
  // parameter also ends up as 1.
  return scale == 0 ? 1 : scale;
}
float PlayerManager::AreaPowerFactorParameter() { return parameters ? parameters->areaPowerFactor : 0.0f; }
// The float parameters are passed on unclamped, and this one reads 0 without a record, so a caller
// must rule out 0 before dividing by it.
float PlayerManager::DamagePowerDivisor() { return parameters ? parameters->damagePowerDivisor : 0.0f; }
float PlayerManager::CorruptionPowerFactor() { return parameters ? parameters->corruptionPowerFactor : 0.0f; }
