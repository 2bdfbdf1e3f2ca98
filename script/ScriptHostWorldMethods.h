#pragma once
// The host-table entries for buildings, map objects, places of power, players,
// resources and alliances (ScriptHostMethods.h lists them in the table). A
// handle is the object's 32-bit handle word, a colour a packed ARGB word; an
// output is a pointer the export writes only where it says.

// Buildings: creation and removal, the command table, health, fire, looks,
// catapults, counts and searches.
#define VORNS_SCRIPT_BUILDING_METHODS(M)                                                                      \
  M(uint32_t, BuildingCreateBuilding,                                                                         \
    (int32_t type, int32_t player, float x, float y, float angle, bool complete, bool revealed),               \
    (type, player, x, y, angle, complete, revealed))                                                          \
  M(uint32_t, BuildingCreateBuildingAtWaypoint,                                                               \
    (int32_t type, int32_t player, uint32_t waypoint, float angle, bool complete, bool revealed),              \
    (type, player, waypoint, angle, complete, revealed))                                                      \
  M(void, BuildingDeleteBuilding, (uint32_t building), (building))                                            \
  M(void, BuildingDeleteAll, (int32_t player), (player))                                                      \
  M(void, BuildingChangePlayer, (uint32_t building, int32_t player), (building, player))                      \
  M(void, BuildingMorphBuilding, (uint32_t* building, int32_t type, int32_t player), (building, type, player)) \
  M(void, BuildingAddUnit, (int32_t type, int32_t unitType), (type, unitType))                                \
  M(void, BuildingAddUnitToIndex, (int32_t type, int32_t unitType, int32_t slot), (type, unitType, slot))     \
  M(void, BuildingRemoveUnit, (int32_t type, int32_t unitType), (type, unitType))                             \
  M(void, BuildingEnableTechnique, (int32_t type, int32_t technique, bool enable), (type, technique, enable)) \
  M(void, BuildingSetHealthPct, (uint32_t building, uint32_t percent), (building, percent))                   \
  M(void, BuildingApplyHitPointsOverride, (uint32_t building, float multiplier), (building, multiplier))      \
  M(void, BuildingSetFireValue, (uint32_t building, float value, int32_t player), (building, value, player))  \
  M(void, BuildingFlash, (uint32_t building, float seconds, uint32_t colour, uint32_t count, float intensity), \
    (building, seconds, colour, count, intensity))                                                            \
  M(void, BuildingPlayAnimation, (uint32_t building, int32_t set, int32_t variant), (building, set, variant)) \
  M(void, BuildingSetInvincible, (uint32_t building, bool on), (building, on))                                \
  M(void, BuildingSetRevealed, (uint32_t building, bool on), (building, on))                                  \
  M(void, BuildingEnableGlobalBuildingDamage, (bool on), (on))                                                \
  M(void, BuildingApplyBuildTimeMultiplier, (float multiplier), (multiplier))                                 \
  M(void, BuildingSetContainedResource, (uint32_t building, float amount), (building, amount))                \
  M(void, BuildingGetAttachedResourceID, (uint32_t building, uint32_t* id), (building, id))                   \
  M(void, BuildingSetCorruptionEpicenter, (uint32_t waypoint, bool unused), (waypoint, unused))               \
  M(void, BuildingSetBuildingCorruption, (uint32_t building, bool on), (building, on))                        \
  M(void, BuildingFireCatapult, (uint32_t building, uint32_t waypoint, bool force), (building, waypoint, force)) \
  M(void, BuildingSetCatapultInCinematicMode, (bool on), (on))                                                \
  M(void, BuildingSetCatapultInNoWaitMode, (bool on), (on))                                                   \
  M(void, BuildingEnableLOS, (uint32_t building), (building))                                                 \
  M(void, BuildingDisableLOS, (uint32_t building), (building))                                                \
  M(void, BuildingDeselectAll, (), ())                                                                        \
  M(uint32_t, BuildingGetPlayerID, (uint32_t building), (building))                                           \
  M(bool, BuildingIsBuildingKilled, (uint32_t building), (building))                                          \
  M(void, BuildingGetBuildingCost, (int32_t type, uint32_t* first, uint32_t* second), (type, first, second))  \
  M(void, BuildingGetNumBuildingsOfType, (int32_t player, int32_t type, uint32_t* count), (player, type, count)) \
  M(void, BuildingGetFirstBuildingOfType, (int32_t player, int32_t type, uint32_t* id), (player, type, id))   \
  M(void, BuildingGetNumBuildingsOfTypeConstructing, (int32_t player, int32_t type, uint32_t* count),         \
    (player, type, count))                                                                                    \
  M(void, BuildingGetNumUnitsOfTypeTraining, (int32_t player, int32_t unitType, uint32_t* count),             \
    (player, unitType, count))                                                                                \
  M(void, BuildingGetNumFoodDropOffBuildings, (int32_t player, uint32_t* count), (player, count))             \
  M(void, BuildingGetNumBuildingsNearWaypoint, (int32_t player, uint32_t waypoint, float radius, uint32_t* count), \
    (player, waypoint, radius, count))                                                                        \
  M(void, BuildingGetFirstBuildingOfTypeNearWaypoint,                                                         \
    (int32_t type, uint32_t waypoint, int32_t player, float radius, uint32_t* id),                            \
    (type, waypoint, player, radius, id))

// Map objects and places of power. Food and ore are one contained amount.
#define VORNS_SCRIPT_OBJECT_METHODS(M)                                                                        \
  M(uint32_t, ObjectCreateObject, (int32_t type, int32_t player, float x, float y, float angle),              \
    (type, player, x, y, angle))                                                                              \
  M(void, ObjectCreate, (int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, float angle),         \
    (type, player, id, waypoint, angle))                                                                      \
  M(void, ObjectKillObject, (uint32_t object), (object))                                                      \
  M(void, ObjectDeleteObject, (uint32_t object), (object))                                                    \
  M(void, ObjectDeselectAll, (), ())                                                                          \
  M(void, ObjectPlayAnimation, (uint32_t object, int32_t set, int32_t variant), (object, set, variant))       \
  M(void, ObjectFlash, (uint32_t object, float seconds, uint32_t colour, uint32_t count, float intensity),    \
    (object, seconds, colour, count, intensity))                                                              \
  M(void, ObjectSetDestroyable, (uint32_t object, bool on), (object, on))                                     \
  M(void, ObjectSetDestroyableByUnitType, (uint32_t object, int32_t unitType), (object, unitType))            \
  M(void, ObjectSetInvincible, (uint32_t object, bool on), (object, on))                                      \
  M(void, ObjectSetHealth, (uint32_t object, float health), (object, health))                                 \
  M(void, ObjectSetHealthPercent, (uint32_t object, float percent), (object, percent))                        \
  M(void, ObjectAddHealth, (uint32_t object, float amount), (object, amount))                                 \
  M(void, ObjectGetHealth, (uint32_t object, float* health), (object, health))                                \
  M(void, ObjectGetHealthPercent, (uint32_t object, float* fraction), (object, fraction))                     \
  M(void, ObjectGetMaxHealth, (uint32_t object, float* health), (object, health))                             \
  M(void, ObjectSetContainedOre, (uint32_t object, float amount), (object, amount))                           \
  M(void, ObjectSetContainedFood, (uint32_t object, float amount), (object, amount))                          \
  M(void, ObjectAddOre, (uint32_t object, float amount), (object, amount))                                    \
  M(void, ObjectAddFood, (uint32_t object, float amount), (object, amount))                                   \
  M(void, ObjectGetOre, (uint32_t object, uint32_t* amount), (object, amount))                                \
  M(void, ObjectGetFood, (uint32_t object, uint32_t* amount), (object, amount))                               \
  M(void, ObjectSetObjectCorruption, (uint32_t object, bool on), (object, on))                                \
  M(void, ObjectEnableScriptedEffectAttachments, (uint32_t object, bool on), (object, on))                    \
  M(void, ObjectEnableLOS, (uint32_t object), (object))                                                       \
  M(void, ObjectDisableLOS, (uint32_t object), (object))                                                      \
  M(void, ObjectStartCrossFade, (uint32_t object, uint32_t target, float time), (object, target, time))       \
  M(void, ObjectInitMeshes, (uint32_t object, float value, bool alsoVisual), (object, value, alsoVisual))     \
  M(void, PlaceOfPowerCreateAtObject, (int32_t type, uint32_t object), (type, object))                        \
  M(void, PlaceOfPowerCreateAtBuilding, (int32_t type, uint32_t building), (type, building))                  \
  M(void, PlaceOfPowerSetPlayerIDAtObject, (uint32_t object, int32_t player), (object, player))               \
  M(void, PlaceOfPowerSetPlayerIDAtBuilding, (uint32_t building, int32_t player), (building, player))

// Players, their resources and sight, and the alliances a cinematic suspends.
#define VORNS_SCRIPT_PLAYER_METHODS(M)                                                                        \
  M(void, PlayerSetTeamColor, (int32_t player, uint32_t colour), (player, colour))                            \
  M(void, PlayerGetTeamColor, (int32_t player, uint32_t* colour), (player, colour))                           \
  M(void, PlayerSetPopulationCapacity, (int32_t player, uint32_t cap), (player, cap))                         \
  M(void, PlayerGetCurrentPopulation, (int32_t player, uint32_t* population), (player, population))           \
  M(void, PlayerAddTechnique, (int32_t player, int32_t technique), (player, technique))                       \
  M(void, GainTechnique, (int32_t player, int32_t technique), (player, technique))                            \
  M(void, SetPlayerTechLevel, (int32_t player, uint32_t level), (player, level))                              \
  M(void, PlayerSetName, (int32_t player, int32_t text), (player, text))                                      \
  M(void, PlayerSetNameAsProfileName, (int32_t player), (player))                                             \
  M(void, PlayerContributeScoreToAnotherPlayer, (int32_t player, int32_t other), (player, other))             \
  M(void, PlayerOmitPlayerFromScoreReport, (int32_t player), (player))                                        \
  M(void, PlayerGetNumUnitsLostByPlayer, (int32_t player, int32_t index, uint32_t* count), (player, index, count)) \
  M(void, SetPlayerDead, (int32_t player, bool dead), (player, dead))                                         \
  M(void, KillPlayer, (int32_t player), (player))                                                             \
  M(void, KillAllUnitsForPlayer, (int32_t player), (player))                                                  \
  M(void, DeleteAllUnitsForPlayer, (int32_t player), (player))                                                \
  M(void, ConvertPlayer, (int32_t from, int32_t to), (from, to))                                              \
  M(void, ResourceSetFood, (int32_t player, uint32_t amount), (player, amount))                               \
  M(void, ResourceSetOre, (int32_t player, uint32_t amount), (player, amount))                                \
  M(void, ResourceGetFood, (int32_t player, uint32_t* amount), (player, amount))                              \
  M(void, ResourceGetOre, (int32_t player, uint32_t* amount), (player, amount))                               \
  M(void, ResourceAddFood, (int32_t player, uint32_t amount), (player, amount))                               \
  M(void, ResourceAddOre, (int32_t player, uint32_t amount), (player, amount))                                \
  M(void, ResourceSetFoodCapacity, (int32_t player, uint32_t cap), (player, cap))                             \
  M(void, ResourceSetOreCapacity, (int32_t player, uint32_t cap), (player, cap))                              \
  M(void, ResourceAddPower, (int32_t player, uint32_t amount), (player, amount))                              \
  M(void, ResourceGetPower, (int32_t player, uint32_t* amount), (player, amount))                             \
  M(bool, PlayerIsUnitInLOS, (int32_t player, uint32_t unit), (player, unit))                                 \
  M(bool, PlayerIsBuildingInLOS, (int32_t player, uint32_t building), (player, building))                     \
  M(bool, PlayerIsObjectInLOS, (int32_t player, uint32_t object), (player, object))                           \
  M(bool, PlayerIsPositionInLOS, (int32_t player, float x, float y, float z), (player, x, y, z))              \
  M(bool, PlayerIsWaypointInLOS, (int32_t player, uint32_t waypoint), (player, waypoint))                     \
  M(void, PlayerRevealLOSAtPosition, (int32_t player, float x, float y, float z, uint32_t radius, bool reveal), \
    (player, x, y, z, radius, reveal))                                                                        \
  M(void, PlayerRevealLOSAtWaypoint, (int32_t player, uint32_t waypoint, uint32_t radius, bool reveal),       \
    (player, waypoint, radius, reveal))                                                                       \
  M(void, ShareLOS, (int32_t a, int32_t b, bool share), (a, b, share))                                        \
  M(void, SetAllianceOn, (int32_t player, int32_t other), (player, other))                                    \
  M(void, SetAllianceOff, (int32_t player, int32_t other), (player, other))                                   \
  M(void, SetPlayerNeutralOn, (int32_t player, int32_t other), (player, other))                               \
  M(void, SetPlayerNeutralOff, (int32_t player, int32_t other), (player, other))                              \
  M(void, MakeEveryoneNeutral, (), ())                                                                        \
  M(void, RestoreAlliances, (), ())
