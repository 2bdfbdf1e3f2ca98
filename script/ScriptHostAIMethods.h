#pragma once
// The host-table entries that steer the computer players (ScriptHostMethods.h
// lists them in the table). A player is a slot 0..8; a war party is named by
// its player and the id a Create entry wrote out (-1, 0xFFFFFFFF, for none);
// units, buildings and objects by handle, waypoints by index into the
// script's waypoint list. Three bools of an order are its flags A and B and
// whether it joins the party's queue (true) or replaces it (false).
#define VORNS_SCRIPT_AI_METHODS(M)                                                                            \
  M(void, EnableAIBuilding, (int32_t player, bool on), (player, on))                                          \
  M(void, EnableAITraining, (int32_t player, bool on), (player, on))                                          \
  M(void, EnableAIHarvesting, (int32_t player, bool on), (player, on))                                        \
  M(void, EnableAIFighting, (int32_t player, bool on), (player, on))                                          \
  M(void, EnableAIWorkerFighting, (int32_t player, bool on), (player, on))                                    \
  M(void, EnableAIFreeUnitDefense, (int32_t player, bool on), (player, on))                                   \
  M(void, EnableAIBattleGearUsage, (int32_t player, bool on), (player, on))                                   \
  M(void, EnableAIExpansion, (int32_t player, bool on), (player, on))                                         \
  M(void, EnableAIArmageddon, (int32_t player, bool on), (player, on))                                        \
  M(void, EnableAIFreeTraining, (int32_t player, bool on), (player, on))                                      \
  M(bool, IsAIFightingEnabled, (int32_t player), (player))                                                    \
  M(bool, IsAIBuildingEnabled, (int32_t player), (player))                                                    \
  M(bool, IsAITrainingEnabled, (int32_t player), (player))                                                    \
  M(bool, IsAIHarvestingEnabled, (int32_t player), (player))                                                  \
  M(bool, IsAIFreeUnitDefenseEnabled, (int32_t player), (player))                                             \
  M(bool, IsAIBattleGearUsageEnabled, (int32_t player), (player))                                             \
  M(bool, IsAIExpansionEnabled, (int32_t player), (player))                                                   \
  M(bool, IsAIArmageddonEnabled, (int32_t player), (player))                                                  \
  M(bool, IsAIWorkerFightingEnabled, (int32_t player), (player))                                              \
  M(void, EnableAIUnitTraining, (int32_t player, int32_t unitType, bool on), (player, unitType, on))           \
  M(void, LimitAIBuildings, (int32_t player, int32_t buildingType, int32_t count), (player, buildingType, count)) \
  M(void, ResetAIBuildingsDefault, (int32_t player), (player))                                                \
  M(void, ForceAIUpdate, (int32_t player), (player))                                                          \
  M(void, AISetMaxNumUnitsOfTypePerParty, (int32_t player, int32_t unitType, uint32_t count),                 \
    (player, unitType, count))                                                                                \
  M(void, AIResetMaxNumUnitsOfTypePerParty, (int32_t player), (player))                                       \
  M(void, AIUseDefaultProfile, (int32_t player), (player))                                                    \
  M(void, AIUseCustomProfile, (int32_t player), (player))                                                     \
  M(void, AIProfileSetDifficulty, (int32_t player, int32_t difficulty), (player, difficulty))                 \
  M(void, AIProfileSetAggressivenessAlpha, (int32_t player, float alpha), (player, alpha))                    \
  M(void, AIProfileSetTacticsAlpha, (int32_t player, float alpha), (player, alpha))                           \
  M(void, AIProfileSetScoutingAlpha, (int32_t player, float alpha), (player, alpha))                          \
  M(void, AIProfileSetHarassmentAlpha, (int32_t player, float alpha), (player, alpha))                        \
  M(void, AIProfileSetUsesBattleGear, (int32_t player, bool on), (player, on))                                \
  M(void, AIProfileSetUsesHeroes, (int32_t player, bool on), (player, on))                                    \
  VORNS_SCRIPT_WAR_PARTY_METHODS(M)

// War parties: creation, members, the attack focus, deploying and orders.
#define VORNS_SCRIPT_WAR_PARTY_METHODS(M)                                                                     \
  M(void, CreateAssaultWarParty, (int32_t player, uint32_t* id), (player, id))                                \
  M(void, CreateAssaultFlankWarParty, (int32_t player, uint32_t* id), (player, id))                           \
  M(void, CreateChargeWarParty, (int32_t player, uint32_t* id), (player, id))                                 \
  M(void, CreateRaidingWarParty, (int32_t player, uint32_t* id), (player, id))                                \
  M(void, CreateRaidFlankWarParty, (int32_t player, uint32_t* id), (player, id))                              \
  M(void, CreateAssaultDoubleFlankWarParty, (int32_t player, uint32_t* id), (player, id))                     \
  M(void, CreateRaidFixWarParty, (int32_t player, uint32_t* id), (player, id))                                \
  M(void, CreateScoutWarParty, (int32_t player, uint32_t* id), (player, id))                                  \
  M(void, CreateRaidDistractWarParty, (int32_t player, uint32_t* id), (player, id))                           \
  M(void, AddUnitToWarParty, (int32_t player, uint32_t party, uint32_t unit), (player, party, unit))          \
  M(void, AIWarPartyGetNumUnits, (int32_t player, uint32_t party, uint32_t* count), (player, party, count))    \
  M(void, AIWarPartyDeleteWarParty, (int32_t player, uint32_t party), (player, party))                        \
  M(void, ClearWarPartyAttackFocusList, (int32_t player, uint32_t party), (player, party))                    \
  M(void, ResetWarPartyAttackFocusList, (int32_t player, uint32_t party), (player, party))                    \
  M(void, AddWarPartyAttackFocusType,                                                                         \
    (int32_t player, uint32_t party, int32_t focus, uint32_t value, int32_t unitType, int32_t buildingType),  \
    (player, party, focus, value, unitType, buildingType))                                                    \
  M(void, DeployWarPartyToPosition, (int32_t player, uint32_t party, float x, float y, float z),              \
    (player, party, x, y, z))                                                                                 \
  M(void, DeployWarPartyToUnit, (int32_t player, uint32_t party, uint32_t unit), (player, party, unit))       \
  M(void, DeployWarPartyToBuilding, (int32_t player, uint32_t party, uint32_t building),                      \
    (player, party, building))                                                                                \
  M(void, DeployWarPartyToObject, (int32_t player, uint32_t party, uint32_t object), (player, party, object))  \
  M(void, DeployWarPartyToWayPoint, (int32_t player, uint32_t party, uint32_t waypoint),                      \
    (player, party, waypoint))                                                                                \
  M(void, DeployWarPartyToPlayerID, (int32_t player, uint32_t party, uint32_t unused), (player, party, unused)) \
  M(void, DeployWarPartyToLargestThreat, (int32_t player, uint32_t party), (player, party))                   \
  M(void, AIWarPartyConvergeWaypoint,                                                                         \
    (int32_t player, uint32_t party, uint32_t waypoint, bool a, bool b, bool queue),                          \
    (player, party, waypoint, a, b, queue))                                                                   \
  M(void, AIWarPartyMoveToWaypoint, (int32_t player, uint32_t party, uint32_t waypoint, bool a, bool b, bool queue), \
    (player, party, waypoint, a, b, queue))                                                                   \
  M(void, AIWarPartyAttackWithFocus,                                                                          \
    (int32_t player, uint32_t party, uint32_t waypoint, float radius, bool a, bool b, bool queue),            \
    (player, party, waypoint, radius, a, b, queue))                                                           \
  M(void, AIWarPartyPatrol, (int32_t player, uint32_t party, uint32_t waypoint, bool a, bool b, bool queue),  \
    (player, party, waypoint, a, b, queue))                                                                   \
  M(void, AIWarPartyGuardUnit, (int32_t player, uint32_t party, uint32_t unit, bool a, bool b, bool queue),   \
    (player, party, unit, a, b, queue))                                                                       \
  M(void, AIWarPartyGuardBuilding,                                                                            \
    (int32_t player, uint32_t party, uint32_t building, bool a, bool b, bool queue),                          \
    (player, party, building, a, b, queue))                                                                   \
  M(void, AIWarPartyGuardObject, (int32_t player, uint32_t party, uint32_t object, bool a, bool b, bool queue), \
    (player, party, object, a, b, queue))                                                                     \
  M(void, AIWarPartyGuardWaypoint,                                                                            \
    (int32_t player, uint32_t party, uint32_t waypoint, bool a, bool b, bool queue),                          \
    (player, party, waypoint, a, b, queue))                                                                   \
  M(void, AIWarPartyAttackUnit, (int32_t player, uint32_t party, uint32_t unit, bool a, bool b, bool queue),  \
    (player, party, unit, a, b, queue))                                                                       \
  M(void, AIWarPartyAttackBuilding,                                                                           \
    (int32_t player, uint32_t party, uint32_t building, bool a, bool b, bool queue),                          \
    (player, party, building, a, b, queue))                                                                   \
  M(void, AIWarPartyAttackObject, (int32_t player, uint32_t party, uint32_t object, bool a, bool b, bool queue), \
    (player, party, object, a, b, queue))                                                                     \
  M(void, AIWarPartyWaitForOrders, (int32_t player, uint32_t party, bool queue), (player, party, queue))      \
  M(void, AIWarPartyClearOrders, (int32_t player, uint32_t party), (player, party))
