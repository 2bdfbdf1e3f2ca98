/*
 * Describes the script interface as X-macro lists: each list takes a macro and applies it to every
 * row, so one row can yield a declaration, a table slot or a forwarding call.
 * VORNS_SCRIPT_HOST_METHODS chains its sublists, so moving a row or sublist moves the position of
 * whatever is generated from it. The stream and event lists stand outside that chain and are
 * expanded separately. Parameters and arguments in a row must agree in name and order, but an
 * event's packed words may differ: NumUnitsOnSide takes op before type and packs type before op.
 * Helpers such as FoodCollectedNow must be visible wherever the packed column is expanded.
 */
#pragma once
// The one list of what a mission script may call in the game, shared by the
// game (which fills a ScriptHostTable with a function per entry) and by the
// scripts (whose BattleScriptInterface wraps each entry, script/ScriptApi.h).
// Only plain data crosses: numbers, bools, handles, float triples, UTF-16
// text as pointer and length, and save streams as handles. Every entry takes
// the handle of the interface (or of the save stream) first; the game adds
// it, the lists below name the other parameters only.
//
// Appending entries keeps older scripts working only when the version moves
// with them: a script binds only to the table version it was built for.

#include "script/ScriptHostPresentationMethods.h"
#include "script/ScriptHostWorldMethods.h"
#include "script/ScriptHostEffectMethods.h"
#include "script/ScriptHostCameraMethods.h"
#include "script/ScriptHostAIMethods.h"

// M(return type, name, (parameters), (arguments))
#define VORNS_SCRIPT_HOST_METHODS(M)                                                                          \
  M(void, DebugPrint, (const char16_t* text, uint32_t length), (text, length))                                \
  M(int32_t, GetScriptStatus, (), ())                                                                         \
  M(void, SetScriptStatus, (int32_t status), (status))                                                        \
  M(void, GetWaypoint, (uint32_t index, float* x, float* y, float* z), (index, x, y, z))                      \
  M(void, GetVector, (uint32_t index, float* x, float* y, float* z), (index, x, y, z))                        \
  M(void, ClearAllEvents, (uint32_t keepType), (keepType))                                                    \
  M(void, PauseAllEvents, (), ())                                                                             \
  M(void, UnpauseAllEvents, (), ())                                                                           \
  M(void, EnableScriptEventType, (uint32_t type, bool enable), (type, enable))                                \
  M(void, WaitGameTime, (float seconds), (seconds))                                                           \
  M(void, WaitSystemTime, (float seconds), (seconds))                                                         \
  M(void, LoadScript, (const char16_t* name, uint32_t length), (name, length))                                \
  M(uint32_t, GetGameTime, (), ())                                                                           \
  VORNS_SCRIPT_PLACE_METHODS(M)                                                                               \
  VORNS_SCRIPT_CONTROL_METHODS(M)                                                                             \
  VORNS_SCRIPT_UNIT_METHODS(M)                                                                                \
  VORNS_SCRIPT_GEAR_METHODS(M)                                                                                \
  VORNS_SCRIPT_ORDER_METHODS(M)                                                                               \
  VORNS_SCRIPT_GENERATOR_METHODS(M)                                                                           \
  VORNS_SCRIPT_GROUP_METHODS(M)                                                                               \
  VORNS_SCRIPT_BUILDING_METHODS(M)                                                                            \
  VORNS_SCRIPT_OBJECT_METHODS(M)                                                                              \
  VORNS_SCRIPT_PLAYER_METHODS(M)                                                                              \
  VORNS_SCRIPT_PRESENTATION_METHODS(M)                                                                        \
  VORNS_SCRIPT_EFFECT_METHODS(M)                                                                              \
  VORNS_SCRIPT_CAMERA_METHODS(M)                                                                              \
  VORNS_SCRIPT_CINEMATIC_METHODS(M)                                                                           \
  VORNS_SCRIPT_AI_METHODS(M)

// Places, vectors, the level to load next and the two HUD timers. Text
// arguments are UTF-16 pointer and length.
#define VORNS_SCRIPT_PLACE_METHODS(M)                                                                         \
  M(void, GetObjectID, (const char16_t* name, uint32_t length, uint32_t* id), (name, length, id))             \
  M(uint32_t, GetMapWaypointID, (const char16_t* name, uint32_t length), (name, length))                      \
  M(void, WaypointDestroy, (uint32_t index), (index))                                                         \
  M(void, VectorCreate, (float x, float y, float z, uint32_t* index), (x, y, z, index))                       \
  M(void, VectorModify, (uint32_t index, float x, float y, float z), (index, x, y, z))                        \
  M(void, VectorDestroy, (uint32_t index), (index))                                                           \
  M(void, LoadMap, (const char16_t* map, uint32_t mapLength, const char16_t* script, uint32_t scriptLength),   \
    (map, mapLength, script, scriptLength))                                                                   \
  M(void, TimerStartVisualCountdown, (float seconds, const char16_t* label, uint32_t length),                 \
    (seconds, label, length))                                                                                 \
  M(void, TimerKillVisualCountdown, (), ())                                                                   \
  M(void, TimerPauseVisualCountdown, (), ())                                                                  \
  M(void, TimerUnpauseVisualCountdown, (), ())                                                                \
  M(void, TimerSetVisualCountdownLength, (float seconds), (seconds))                                          \
  M(float, TimerGetVisualCountdownLength, (), ())                                                             \
  M(void, TimerAddVisualCountdownLength, (float seconds), (seconds))                                          \
  M(void, TimerSubtractVisualCountdownLength, (float seconds), (seconds))                                     \
  M(void, TimerStartScriptTimer, (uint32_t minutes), (minutes))                                               \
  M(void, TimerStopScriptTimer, (), ())                                                                       \
  M(void, TimerPauseScriptTimer, (bool paused), (paused))

// The game's global modes. A colour is a packed ARGB word.
#define VORNS_SCRIPT_CONTROL_METHODS(M)                                                                       \
  M(void, SetMissionType, (int32_t type), (type))                                                             \
  M(int32_t, GetDifficultyLevel, (), ())                                                                      \
  M(void, EnableUserControl, (), ())                                                                          \
  M(void, DisableUserControl, (), ())                                                                         \
  M(void, EnableInterface, (), ())                                                                            \
  M(void, DisableInterface, (), ())                                                                           \
  M(void, EnableUserSkip, (), ())                                                                             \
  M(void, DisableUserSkip, (), ())                                                                            \
  M(void, EnableSaveLoad, (bool allowed), (allowed))                                                          \
  M(void, SetCampaignTypeGood, (), ())                                                                        \
  M(void, SetCampaignTypeEvil, (), ())                                                                        \
  M(void, SetCampaignTypeTutorial, (), ())                                                                    \
  M(void, FadeGameConsoleOut, (), ())                                                                         \
  M(void, FadeGameConsoleIn, (), ())                                                                          \
  M(void, SetGameConsoleGood, (), ())                                                                         \
  M(void, SetGameConsoleEvil, (), ())                                                                         \
  M(void, ShowCinematicBars, (), ())                                                                          \
  M(void, HideCinematicBars, (), ())                                                                          \
  M(void, HideCursor, (), ())                                                                                 \
  M(void, ShowCursor, (), ())                                                                                 \
  M(void, EnableGameViewPort, (bool on), (on))                                                                \
  M(void, FadeScreen, (float r, float g, float b, float a, float seconds), (r, g, b, a, seconds))             \
  M(void, FadeScreenColor, (uint32_t argb, float seconds), (argb, seconds))                                   \
  M(void, EnableFogOfWar, (), ())                                                                             \
  M(void, DisableFogOfWar, (bool scriptOff), (scriptOff))                                                     \
  M(void, EnableShroud, (bool on), (on))                                                                      \
  M(void, ResetShroud, (), ())                                                                                \
  M(void, HideFOWBuildings, (), ())                                                                           \
  M(void, EnableSilhouettes, (), ())                                                                          \
  M(void, DisableSilhouettes, (), ())                                                                         \
  M(void, EnableFateAccumulation, (bool on), (on))                                                            \
  M(void, EnableExperienceAccumulation, (bool on), (on))                                                      \
  M(void, EnableBuildingTypeGood, (int32_t type, bool enable), (type, enable))                                \
  M(void, EnableBuildingTypeEvil, (int32_t type, bool enable), (type, enable))                                \
  M(void, EnableTechnique, (int32_t technique, bool enable), (technique, enable))                             \
  M(void, EnableGlobalSpells, (bool on), (on))                                                                \
  M(void, EnableGlobalSpellType, (int32_t player, int32_t spell, bool enable), (player, spell, enable))        \
  M(void, GlobalSpellGetCost, (int32_t spell, uint32_t* cost), (spell, cost))                                 \
  M(void, ShowCampaignScore, (bool show), (show))                                                             \
  M(void, SetCampaignScore, (uint32_t score), (score))                                                        \
  M(void, SetRoadblockPassability, (int32_t roadblock, bool passable), (roadblock, passable))                 \
  M(void, RestoreModelLOD, (), ())                                                                            \
  M(void, EndGame, (bool victory), (victory))                                                                 \
  M(void, CinematicEndGame, (bool victory), (victory))                                                        \
  M(void, EnableCheckForEndGame, (bool on), (on))                                                             \
  M(void, DeleteAllUnits, (), ())                                                                             \
  M(void, DisengageAllUnits, (), ())                                                                          \
  M(void, ClearAllUnitOrders, (), ())                                                                         \
  M(void, IncreaseModelLOD, (), ())                                                                           \
  M(void, SetTreeFade, (bool on), (on))                                                                       \
  M(void, MoviePlayMovie, (uint32_t movie), (movie))                                                          \
  M(void, TutorialHighlightControl, (uint32_t control, bool on), (control, on))                               \
  M(void, SetMaxUnits, (uint32_t player, uint32_t count), (player, count))                                    \
  M(const void*, GetGameData, (), ())

// Single units: creation, removal, placement, state and counts. A unit is
// its handle; an id written out is -1 (0xFFFFFFFF) for none. A type is a
// unit type 0..84, a player a slot 0..9, a waypoint an index into the
// script's waypoint list (past its end the origin).
#define VORNS_SCRIPT_UNIT_METHODS(M)                                                                          \
  M(void, UnitCreateAtLocationWithScale,                                                                      \
    (int32_t type, int32_t player, uint32_t* id, float scale, float x, float y, float z, bool freeSpot,        \
     bool statistics),                                                                                        \
    (type, player, id, scale, x, y, z, freeSpot, statistics))                                                 \
  M(void, UnitCreateAtLocation,                                                                               \
    (int32_t type, int32_t player, uint32_t* id, float x, float y, bool freeSpot, bool statistics),           \
    (type, player, id, x, y, freeSpot, statistics))                                                           \
  M(void, UnitCreateWithScale,                                                                                \
    (int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, float scale, bool freeSpot,               \
     bool statistics),                                                                                        \
    (type, player, id, waypoint, scale, freeSpot, statistics))                                                \
  M(void, UnitCreate,                                                                                         \
    (int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, bool freeSpot, bool statistics),          \
    (type, player, id, waypoint, freeSpot, statistics))                                                       \
  M(void, UnitCreateAtLocationOnBuildingWithScale,                                                            \
    (int32_t type, int32_t player, uint32_t* id, float x, float y, float z, float scale, bool statistics),    \
    (type, player, id, x, y, z, scale, statistics))                                                           \
  M(void, UnitCreateAtLocationOnBuilding,                                                                     \
    (int32_t type, int32_t player, uint32_t* id, float x, float y, float z, bool statistics),                 \
    (type, player, id, x, y, z, statistics))                                                                  \
  M(void, UnitCreateOnBuildingWithScale,                                                                      \
    (int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, float scale, bool statistics),            \
    (type, player, id, waypoint, scale, statistics))                                                          \
  M(void, UnitCreateOnBuilding, (int32_t type, int32_t player, uint32_t* id, uint32_t waypoint, bool statistics), \
    (type, player, id, waypoint, statistics))                                                                 \
  M(void, UnitSetWaypointOnBuilding, (uint32_t unit, uint32_t waypoint), (unit, waypoint))                    \
  M(void, UnitKill, (uint32_t unit), (unit))                                                                  \
  M(void, UnitKillAll, (int32_t player, int32_t type), (player, type))                                        \
  M(void, UnitDelete, (uint32_t unit), (unit))                                                                \
  M(void, UnitSetPosition, (uint32_t unit, float x, float y), (unit, x, y))                                   \
  M(void, UnitGetPosition, (uint32_t unit, float* x, float* y), (unit, x, y))                                 \
  M(void, UnitSetWaypoint, (uint32_t unit, uint32_t waypoint, bool freeSpot), (unit, waypoint, freeSpot))     \
  M(void, UnitGetDistanceToWaypoint, (uint32_t unit, uint32_t waypoint, float* distance),                     \
    (unit, waypoint, distance))                                                                               \
  M(void, UnitHide, (uint32_t unit, bool hide, bool fade), (unit, hide, fade))                                \
  M(void, UnitHideAll, (bool hide, bool fade), (hide, fade))                                                  \
  M(void, UnitSetHealth, (uint32_t unit, uint32_t percent), (unit, percent))                                  \
  M(void, UnitGetHealth, (uint32_t unit, uint32_t* percent), (unit, percent))                                 \
  M(void, UnitAddHealth, (uint32_t unit, float amount), (unit, amount))                                       \
  M(void, UnitGetMaxHealth, (int32_t type, uint32_t* health), (type, health))                                 \
  M(void, UnitSetInvincible, (uint32_t unit, bool on), (unit, on))                                            \
  M(void, UnitEnableGlobalUnitDamage, (bool on), (on))                                                        \
  M(void, UnitMorphUnit, (uint32_t unit, int32_t type, int32_t player), (unit, type, player))                 \
  M(void, UnitChangePlayer, (uint32_t unit, int32_t player), (unit, player))                                  \
  M(void, UnitGetType, (uint32_t unit, uint32_t* type), (unit, type))                                         \
  M(void, UnitSetTypeEnabled, (int32_t type, bool enabled), (type, enabled))                                  \
  M(void, UnitGetExperience, (uint32_t unit, float* experience), (unit, experience))                          \
  M(void, UnitAddExperience, (uint32_t unit, float amount), (unit, amount))                                   \
  M(void, UnitFlash, (uint32_t unit, float seconds, uint32_t argb, uint32_t count, float intensity),          \
    (unit, seconds, argb, count, intensity))                                                                  \
  M(void, UnitPlayAnimationOnce, (uint32_t unit, int32_t animation, int32_t variant),                         \
    (unit, animation, variant))                                                                               \
  M(void, UnitPlayAnimationLooped, (uint32_t unit, int32_t animation, int32_t variant),                       \
    (unit, animation, variant))                                                                               \
  M(void, UnitSetSummoning, (uint32_t unit), (unit))                                                          \
  M(void, UnitSetIdle, (uint32_t unit), (unit))                                                               \
  M(void, UnitSetSpiderInTreeWaiting, (uint32_t unit), (unit))                                                \
  M(void, UnitSetSpiderInTreeNotWaiting, (uint32_t unit), (unit))                                             \
  M(void, UnitMakeSpiderDescendFromTree, (uint32_t unit), (unit))                                             \
  M(void, UnitSetSpiderInEggSac, (uint32_t unit), (unit))                                                     \
  M(void, UnitStartSpiderGestating, (uint32_t unit), (unit))                                                  \
  M(bool, UnitIsUnitInEggSac, (uint32_t unit), (unit))                                                        \
  M(void, UnitSetRangerCaughtInWeb, (uint32_t unit), (unit))                                                  \
  M(void, UnitAddCarriedOre, (uint32_t unit, float amount), (unit, amount))                                   \
  M(void, UnitSetUnitVisible, (uint32_t unit, bool visible), (unit, visible))                                 \
  M(void, UnitSetCollision, (uint32_t unit, bool on), (unit, on))                                             \
  M(void, UnitClearTarget, (uint32_t unit), (unit))                                                           \
  M(void, UnitEnableLOS, (uint32_t unit), (unit))                                                             \
  M(void, UnitDisableLOS, (uint32_t unit), (unit))                                                            \
  M(void, UnitSetExperienceLevel, (uint32_t unit, uint32_t level), (unit, level))                             \
  M(void, UnitGetUnitCost, (int32_t type, uint32_t* first, uint32_t* second, uint32_t* third),                \
    (type, first, second, third))                                                                             \
  M(void, UnitGetTotalUnitsOnSide, (int32_t player, uint32_t* count), (player, count))                        \
  M(void, UnitPlayAnimation, (uint32_t unit, int32_t animation, int32_t variant, bool hold),                  \
    (unit, animation, variant, hold))                                                                         \
  M(void, UnitGlobalLockIdle, (uint32_t unit), (unit))                                                        \
  M(void, UnitGlobalUnlockIdle, (uint32_t unit), (unit))                                                      \
  M(void, UnitGlobalLockReady, (uint32_t unit), (unit))                                                       \
  M(void, UnitGlobalUnlockReady, (uint32_t unit), (unit))                                                     \
  M(void, UnitSetReadyMelee, (uint32_t unit), (unit))                                                         \
  M(bool, UnitIsUnitAlive, (uint32_t unit), (unit))                                                           \
  M(void, UnitIsUnitInLOS, (uint32_t unit, int32_t player, uint32_t* seen), (unit, player, seen))             \
  M(void, UnitGetNumUnitsOfType, (int32_t type, int32_t player, uint32_t* count), (type, player, count))      \
  M(void, UnitGetFirstUnitOfType, (int32_t player, int32_t type, uint32_t* id), (player, type, id))           \
  M(void, UnitGetFirstUnitOfTypeNearWaypoint,                                                                 \
    (int32_t type, uint32_t waypoint, int32_t player, float radius, uint32_t* id),                            \
    (type, waypoint, player, radius, id))                                                                     \
  M(void, UnitGetFirstUnitNearWaypoint, (uint32_t waypoint, int32_t player, float radius, uint32_t* id),      \
    (waypoint, player, radius, id))                                                                           \
  M(void, UnitGetNumUnitsOfTypeNearWaypoint,                                                                  \
    (int32_t type, uint32_t waypoint, int32_t player, float radius, uint32_t* count),                         \
    (type, waypoint, player, radius, count))                                                                  \
  M(void, UnitGetNumUnitsNearWaypoint, (int32_t player, uint32_t waypoint, float radius, uint32_t* count),    \
    (player, waypoint, radius, count))                                                                        \
  M(void, UnitCelebrateVictory, (uint32_t unit), (unit))                                                      \
  M(void, UnitCelebrateVictoryAll, (int32_t player), (player))                                                \
  M(void, UnitSpotlightUnit, (uint32_t unit, bool on, float r, float g, float b), (unit, on, r, g, b))        \
  M(void, UnitAddToGlobalHeroPortrait, (uint32_t unit), (unit))                                               \
  M(void, UnitRemoveFromGlobalHeroPortrait, (uint32_t unit), (unit))                                          \
  M(void, UnitDeselectAll, (), ())                                                                            \
  M(void, UnitMoveToGatherpoint, (uint32_t unit, uint32_t building), (unit, building))                        \
  M(void, UnitExtinguishFire, (uint32_t a, uint32_t b), (a, b))                                               \
  M(void, UnitGetPositionVector, (uint32_t unit, float* x, float* y, float* z, float* w), (unit, x, y, z, w))

// Battle gear of units and players: a gear is a type 0..60, a weapon -1 for
// none or a weapon type; queue puts an order behind what the unit does now.
#define VORNS_SCRIPT_GEAR_METHODS(M)                                                                          \
  M(void, UnitBattleGearGiveBattleGear, (uint32_t unit, int32_t gear), (unit, gear))                          \
  M(void, UnitBattleGearRemoveBattleGear, (uint32_t unit, int32_t gear), (unit, gear))                        \
  M(bool, UnitBattleGearHasBattleGear, (uint32_t unit, int32_t gear), (unit, gear))                           \
  M(void, UnitBattleGearActivate, (uint32_t unit, int32_t gear, bool queue), (unit, gear, queue))             \
  M(void, UnitBattleGearDeactivate, (uint32_t unit, int32_t gear, bool queue), (unit, gear, queue))           \
  M(void, UnitBattleGearActivateTargetUnit,                                                                   \
    (uint32_t unit, int32_t gear, uint32_t target, bool run, bool queue, bool plainMove),                     \
    (unit, gear, target, run, queue, plainMove))                                                              \
  M(void, UnitBattleGearActivateTargetBuilding,                                                               \
    (uint32_t unit, int32_t gear, uint32_t building, bool run, bool queue, bool plainMove),                   \
    (unit, gear, building, run, queue, plainMove))                                                            \
  M(void, UnitBattleGearActivateTargetObject,                                                                 \
    (uint32_t unit, int32_t gear, uint32_t object, bool run, bool queue, bool plainMove),                     \
    (unit, gear, object, run, queue, plainMove))                                                              \
  M(void, UnitBattleGearActivateTargetLocation,                                                               \
    (uint32_t unit, int32_t gear, float x, float y, bool run, bool queue, bool plainMove),                    \
    (unit, gear, x, y, run, queue, plainMove))                                                                \
  M(uint32_t, UnitBattleGearGetPowerPurchaseCost, (int32_t gear), (gear))                                     \
  M(void, UnitBattleGearSetOverrideMeleeWeapon, (uint32_t unit, int32_t weapon), (unit, weapon))              \
  M(void, UnitBattleGearSetOverrideMissileWeapon, (uint32_t unit, int32_t weapon), (unit, weapon))            \
  M(void, UnitBattleGearApplyDamageMultiplier, (uint32_t unit, float factor), (unit, factor))                 \
  M(void, UnitBattleGearUnapplyDamageMultiplier, (uint32_t unit, float factor), (unit, factor))               \
  M(void, UnitBattleGearSetOverrideIsDetector, (uint32_t unit, bool on), (unit, on))                          \
  M(void, UnitBattleGearOverrideIsPassive, (uint32_t unit, bool on), (unit, on))                              \
  M(void, UnitEnableBattleGearType, (int32_t gear, bool on), (gear, on))                                      \
  M(void, PlayerPurchaseBattleGear, (int32_t player, int32_t gear, bool purchased), (player, gear, purchased)) \
  M(bool, PlayerHasPlayerPurchasedBattleGear, (int32_t player, int32_t gear), (player, gear))                 \
  M(bool, UnitBattleGearIsUnitValidTarget, (uint32_t unit, int32_t gear, uint32_t target, bool withRange),     \
    (unit, gear, target, withRange))                                                                          \
  M(bool, UnitBattleGearIsBuildingValidTarget,                                                                \
    (uint32_t unit, int32_t gear, uint32_t building, bool withRange), (unit, gear, building, withRange))       \
  M(bool, UnitBattleGearIsObjectValidTarget, (uint32_t unit, int32_t gear, uint32_t object, bool withRange),   \
    (unit, gear, object, withRange))                                                                          \
  M(bool, UnitBattleGearIsLocationValidTarget, (uint32_t unit, int32_t gear, float x, float y, bool withRange), \
    (unit, gear, x, y, withRange))                                                                            \
  M(bool, UnitBattleGearIsWaypointValidTarget,                                                                \
    (uint32_t unit, int32_t gear, uint32_t waypoint, bool withRange), (unit, gear, waypoint, withRange))       \
  M(void, UnitBattleGearActivateTargetWaypoint,                                                               \
    (uint32_t unit, int32_t gear, uint32_t waypoint, bool run, bool queue, bool plainMove),                   \
    (unit, gear, waypoint, run, queue, plainMove))                                                            \
  M(void, ObjectBattleGearGiveBattleGear, (uint32_t object, int32_t gear), (object, gear))                    \
  M(void, ObjectBattleGearRemoveBattleGear, (uint32_t object, int32_t gear), (object, gear))                  \
  M(void, ObjectBattleGearActivate, (uint32_t object, int32_t gear), (object, gear))                          \
  M(void, ObjectBattleGearDeactivate, (uint32_t object, int32_t gear), (object, gear))

// Orders to single units and to every unit near a waypoint. The flags: run,
// wait (the script waits until the unit has arrived, faced its point or gone
// idle), queue (behind what the unit does now, else in place of it) and plain
// move (the unit walks on without engaging enemies on its way).
#define VORNS_SCRIPT_ORDER_METHODS(M)                                                                         \
  M(void, UnitMovePosition, (uint32_t unit, float x, float y, bool run, bool wait, bool queue, bool plainMove), \
    (unit, x, y, run, wait, queue, plainMove))                                                                \
  M(void, UnitMoveWaypoint, (uint32_t unit, uint32_t waypoint, bool run, bool wait, bool queue, bool plainMove), \
    (unit, waypoint, run, wait, queue, plainMove))                                                            \
  M(void, UnitMoveWaypointExactLocation,                                                                      \
    (uint32_t unit, uint32_t waypoint, bool run, bool wait, bool queue, bool plainMove),                      \
    (unit, waypoint, run, wait, queue, plainMove))                                                            \
  M(void, UnitMoveWaypointOnBuilding,                                                                         \
    (uint32_t unit, uint32_t waypoint, bool run, bool wait, bool queue, bool plainMove),                      \
    (unit, waypoint, run, wait, queue, plainMove))                                                            \
  M(void, UnitMoveWaypointAndClearArea,                                                                       \
    (uint32_t unit, uint32_t waypoint, bool run, bool unused, bool wait, bool queue, bool plainMove),         \
    (unit, waypoint, run, unused, wait, queue, plainMove))                                                    \
  M(void, UnitMoveToUnit, (uint32_t unit, uint32_t target, bool run, bool queue, bool plainMove),             \
    (unit, target, run, queue, plainMove))                                                                    \
  M(void, UnitMoveToBuilding, (uint32_t unit, uint32_t building, bool run, bool queue, bool plainMove),       \
    (unit, building, run, queue, plainMove))                                                                  \
  M(void, UnitPatrolToWaypoint, (uint32_t unit, uint32_t waypoint, bool run, bool queue, bool plainMove),     \
    (unit, waypoint, run, queue, plainMove))                                                                  \
  M(void, UnitPatrolToWaypointOnBuilding, (uint32_t unit, uint32_t waypoint, bool run, bool queue, bool plainMove), \
    (unit, waypoint, run, queue, plainMove))                                                                  \
  M(void, UnitFacePosition, (uint32_t unit, float x, float y, bool wait), (unit, x, y, wait))                 \
  M(void, UnitFaceWaypoint, (uint32_t unit, uint32_t waypoint, bool wait), (unit, waypoint, wait))            \
  M(void, UnitFaceUnit, (uint32_t unit, uint32_t target, bool wait), (unit, target, wait))                    \
  M(void, UnitAttackUnit, (uint32_t unit, uint32_t target, bool wait), (unit, target, wait))                  \
  M(void, UnitAdvAttackUnit, (uint32_t unit, uint32_t target, bool run, bool queue, bool plainMove, bool wait), \
    (unit, target, run, queue, plainMove, wait))                                                              \
  M(void, UnitAttackBuilding, (uint32_t unit, uint32_t building, bool wait), (unit, building, wait))          \
  M(void, UnitAdvAttackBuilding,                                                                              \
    (uint32_t unit, uint32_t building, bool run, bool queue, bool plainMove, bool wait),                      \
    (unit, building, run, queue, plainMove, wait))                                                            \
  M(void, UnitAttackObject, (uint32_t unit, uint32_t object, bool wait), (unit, object, wait))                \
  M(void, UnitAttackPlayerUnit, (uint32_t unit, int32_t player, bool queue), (unit, player, queue))           \
  M(void, BatteringRamAttackObject, (uint32_t unit, uint32_t object), (unit, object))                         \
  M(void, UnitMineSuppliesObject, (uint32_t unit, uint32_t object, bool plainMove, bool run),                 \
    (unit, object, plainMove, run))                                                                           \
  M(void, UnitGuardUnit, (uint32_t unit, uint32_t target, bool run, bool queue), (unit, target, run, queue))  \
  M(void, UnitGuardBuilding, (uint32_t unit, uint32_t building, bool run, bool queue),                        \
    (unit, building, run, queue))                                                                             \
  M(void, UnitGuardLocation, (uint32_t unit, float x, float y, bool run, bool queue), (unit, x, y, run, queue)) \
  M(void, UnitGuardObject, (uint32_t unit, uint32_t object, bool run, bool queue), (unit, object, run, queue)) \
  M(void, UnitGuardWaypoint, (uint32_t unit, uint32_t waypoint, bool run, bool queue),                        \
    (unit, waypoint, run, queue))                                                                             \
  M(void, UnitStandGuard, (uint32_t unit, bool run, bool queue), (unit, run, queue))                          \
  M(void, UnitStandGround, (uint32_t unit, bool run, bool queue), (unit, run, queue))                         \
  M(void, UnitGarrisonBuilding, (uint32_t unit, uint32_t building, bool run, bool queue),                     \
    (unit, building, run, queue))                                                                             \
  M(void, UnitConstructBuilding, (uint32_t unit, uint32_t building, bool run, bool queue, bool plainMove),    \
    (unit, building, run, queue, plainMove))                                                                  \
  M(void, UnitPlaceWarpost,                                                                                   \
    (uint32_t unit, float x, float y, float degrees, bool run, bool queue, bool plainMove),                   \
    (unit, x, y, degrees, run, queue, plainMove))                                                             \
  M(void, UnitPlaceWarpostAtWaypoint,                                                                         \
    (uint32_t unit, uint32_t waypoint, float degrees, bool run, bool queue, bool plainMove),                  \
    (unit, waypoint, degrees, run, queue, plainMove))                                                         \
  M(void, UnitBombardLocation, (uint32_t unit, float x, float y, float radius, bool flag, bool queue),        \
    (unit, x, y, radius, flag, queue))                                                                        \
  M(void, UnitBombardWaypoint, (uint32_t unit, uint32_t waypoint, float radius, bool flag, bool queue),       \
    (unit, waypoint, radius, flag, queue))                                                                    \
  M(void, UnitMoveAllUnitsInRadiusWaypoint,                                                                   \
    (int32_t player, uint32_t waypoint, float radius, uint32_t target, bool run, bool plainMove),             \
    (player, waypoint, radius, target, run, plainMove))                                                       \
  M(void, UnitStandGroundAllUnitsInRadiusWaypoint, (int32_t player, uint32_t waypoint, float radius),         \
    (player, waypoint, radius))                                                                               \
  M(void, UnitPrepareUnitForFramedCinematicShot,                                                              \
    (uint32_t unit, uint32_t target, float distance, uint32_t start, bool run, bool freeSpot, bool queue,     \
     bool plainMove),                                                                                         \
    (unit, target, distance, start, run, freeSpot, queue, plainMove))

// Unit generators (ids 0..31 as UnitGeneratorCreate gave them, -1 when none
// was free) and the script's unit group, moved as one formation.
#define VORNS_SCRIPT_GENERATOR_METHODS(M)                                                                     \
  M(int32_t, UnitGeneratorCreate,                                                                             \
    (uint32_t waypoint, int32_t player, int32_t type, uint32_t extra, float seconds, uint32_t threshold,      \
     uint32_t count),                                                                                         \
    (waypoint, player, type, extra, seconds, threshold, count))                                               \
  M(void, UnitGeneratorStart, (int32_t id), (id))                                                             \
  M(void, UnitGeneratorStop, (int32_t id), (id))                                                              \
  M(void, UnitGeneratorDelete, (int32_t id), (id))                                                            \
  M(void, UnitGeneratorDeleteAll, (), ())                                                                     \
  M(void, UnitGeneratorSetModeMoveWaypoint, (int32_t id, uint32_t waypoint, bool run, bool plainMove, bool append), \
    (id, waypoint, run, plainMove, append))                                                                   \
  M(void, UnitGeneratorSetModeMoveWaypointOnBuilding,                                                         \
    (int32_t id, uint32_t waypoint, bool run, bool plainMove, bool append), (id, waypoint, run, plainMove, append)) \
  M(void, UnitGeneratorSetModeAttackPlayerUnit, (int32_t id, int32_t player, bool run, bool plainMove),       \
    (id, player, run, plainMove))                                                                             \
  M(void, UnitGeneratorSetModeAttackPlayerBuilding, (int32_t id, int32_t player, bool run, bool plainMove),   \
    (id, player, run, plainMove))                                                                             \
  M(void, UnitGeneratorSetModeAttackPlayer, (int32_t id, int32_t player, bool run, bool plainMove),           \
    (id, player, run, plainMove))                                                                             \
  M(void, UnitGeneratorSetModeDefendWaypoint,                                                                 \
    (int32_t id, uint32_t waypoint, float radius, bool run, bool plainMove), (id, waypoint, radius, run, plainMove)) \
  M(void, UnitGeneratorSetModeDefendWaypointOnBuilding,                                                       \
    (int32_t id, uint32_t waypoint, float radius, bool run, bool plainMove), (id, waypoint, radius, run, plainMove)) \
  M(void, UnitGeneratorClearMode, (int32_t id), (id))                                                         \
  M(void, UnitGroupClear, (), ())                                                                             \
  M(void, UnitGroupAddUnit, (uint32_t unit), (unit))                                                          \
  M(void, UnitGroupMovePosition, (float x, float y, bool run, bool wait, bool queue, bool plainMove),         \
    (x, y, run, wait, queue, plainMove))                                                                      \
  M(void, UnitGroupMoveWaypoint, (uint32_t waypoint, bool run, bool wait, bool replace, bool plainMove),      \
    (waypoint, run, wait, replace, plainMove))                                                                \
  M(void, UnitGroupMoveWaypointOnBuilding, (uint32_t waypoint, bool run, bool wait, bool queue, bool plainMove), \
    (waypoint, run, wait, queue, plainMove))

// The save stream a Save or Load callback is handed: the stream's handle comes
// first in place of the interface's. A read past what was written, or a write
// or read outside its callback, answers false.
// S(return type, name, (parameters), (arguments))
#define VORNS_SCRIPT_STREAM_METHODS(S)                                                                        \
  S(bool, StreamWriteU32, (uint32_t value), (value))                                                          \
  S(bool, StreamWriteF32, (float value), (value))                                                             \
  S(bool, StreamWriteBytes, (const void* data, uint32_t count), (data, count))                                \
  S(bool, StreamReadU32, (uint32_t* value), (value))                                                          \
  S(bool, StreamReadF32, (float* value), (value))                                                             \
  S(bool, StreamReadBytes, (void* data, uint32_t count), (data, count))

// The registering exports, one per event type that a script registers:
// R(name, event type, (parameters), (arguments), (packed words)). The packed
// words are the record's arguments in their stored order; the game computes
// the derived ones (fire times, totals at registration) as it registers.
#define VORNS_SCRIPT_REGISTER_EXPORTS(R)                                                                      \
  R(CountdownGameTimer, 0, (uint32_t id, float seconds), (id, seconds), (id, GameFireTime(seconds)))          \
  R(CountdownSystemTimer, 1, (uint32_t id, float seconds), (id, seconds), (id, GameFireTime(seconds)))        \
  R(UnitSelected, 3, (uint32_t unit), (unit), (unit))                                                         \
  R(UnitDeselected, 4, (uint32_t unit), (unit), (unit))                                                       \
  R(UnitKilled, 5, (uint32_t unit), (unit), (unit))                                                           \
  R(UnitHealthAbove, 6, (uint32_t unit, uint32_t health), (unit, health), (unit, health))                     \
  R(UnitHealthBelow, 7, (uint32_t unit, uint32_t health), (unit, health), (unit, health))                     \
  R(UnitHealthAbovePercentage, 8, (uint32_t unit, float percent), (unit, percent), (unit, percent))           \
  R(UnitHealthBelowPercentage, 9, (uint32_t unit, float percent), (unit, percent), (unit, percent))           \
  R(UnitIdle, 10, (uint32_t unit), (unit), (unit))                                                            \
  R(BuildingSelected, 11, (uint32_t building), (building), (building))                                        \
  R(BuildingDeselected, 12, (uint32_t building), (building), (building))                                      \
  R(BuildingKilled, 13, (uint32_t building), (building), (building))                                          \
  R(BuildingHealthAbove, 14, (uint32_t building, uint32_t hp), (building, hp), (building, hp))                \
  R(BuildingHealthBelow, 15, (uint32_t building, uint32_t hp), (building, hp), (building, hp))                \
  R(BuildingHealthAbovePercentage, 16, (uint32_t building, float percent), (building, percent),               \
    (building, percent))                                                                                      \
  R(BuildingHealthBelowPercentage, 17, (uint32_t building, float percent), (building, percent),               \
    (building, percent))                                                                                      \
  R(UnitTypeSelected, 19, (uint32_t unitType, uint32_t player), (unitType, player), (unitType, player))       \
  R(BuildingTypeSelected, 20, (uint32_t buildingType, uint32_t player), (buildingType, player),               \
    (buildingType, player))                                                                                   \
  R(BuildingDoneTraining, 21, (uint32_t building), (building), (building))                                    \
  R(AllBuildingsDead, 22, (uint32_t player), (player), (player))                                              \
  R(AllUnitsDead, 23, (uint32_t player), (player), (player))                                                  \
  R(EverythingDead, 24, (uint32_t player), (player), (player))                                                \
  R(UnitInLOS, 25, (uint32_t unit, uint32_t player), (unit, player), (unit, player, 1u))                      \
  R(BuildingInLOS, 26, (uint32_t building, uint32_t player), (building, player), (building, player))          \
  R(NumBuildingsBuilt, 27, (uint32_t player, uint32_t count, int32_t type), (player, count, type),            \
    (player, count, type))                                                                                    \
  R(PlayerNearWaypoint, 28, (uint32_t player, uint32_t waypoint, uint32_t radius), (player, waypoint, radius), \
    (player, waypoint, radius))                                                                               \
  R(NumUnitsLost, 29, (uint32_t player, uint32_t count, uint32_t op, int32_t type), (player, count, op, type), \
    (player, count, op, type))                                                                                \
  R(NumBuildingsLost, 30, (uint32_t player, uint32_t count, uint32_t op, int32_t type),                       \
    (player, count, op, type), (player, count, op, type))                                                     \
  R(TotalFoodStored, 31, (uint32_t player, uint32_t amount), (player, amount), (player, amount))              \
  R(TotalOreStored, 32, (uint32_t player, uint32_t amount), (player, amount), (player, amount))               \
  R(FoodCollected, 33, (uint32_t player, uint32_t amount), (player, amount),                                  \
    (player, amount, FoodCollectedNow(player)))                                                               \
  R(OreCollected, 34, (uint32_t player, uint32_t amount), (player, amount),                                   \
    (player, amount, OreCollectedNow(player)))                                                                \
  R(UnitEnteredBuilding, 35, (uint32_t unit, uint32_t building), (unit, building), (unit, building))          \
  R(BuildingIsEmpty, 36, (uint32_t building), (building), (building))                                         \
  R(AnimationComplete, 37, (uint32_t unit, uint32_t animation), (unit, animation), (unit, animation))         \
  R(UnitNearWaypoint, 38, (uint32_t unit, uint32_t waypoint, uint32_t radius), (unit, waypoint, radius),      \
    (unit, waypoint, radius))                                                                                 \
  R(UnitTypeNearWaypoint, 39, (uint32_t unitType, uint32_t count, uint32_t waypoint, uint32_t radius),        \
    (unitType, count, waypoint, radius), (unitType, count, waypoint, radius))                                 \
  R(NumUnitsNearWaypoint, 40,                                                                                 \
    (uint32_t count, uint32_t player, uint32_t waypoint, float radius, uint32_t tag, uint32_t op,             \
     int32_t type),                                                                                           \
    (count, player, waypoint, radius, tag, op, type), (count, player, waypoint, radius, tag, op, type))       \
  R(NumBuildingsNearWaypoint, 41,                                                                             \
    (uint32_t count, uint32_t player, uint32_t waypoint, float radius, uint32_t op, uint32_t sixth),          \
    (count, player, waypoint, radius, op, sixth), (count, player, waypoint, radius, op, sixth))               \
  R(NumUnitsOnSide, 43, (uint32_t player, uint32_t count, uint32_t tag, uint32_t op, int32_t type),           \
    (player, count, tag, op, type), (player, count, tag, type, op))                                           \
  R(LocationOnScreen, 44, (float x, float y, float radius, uint32_t tag), (x, y, radius, tag),                \
    (x, y, radius, tag))                                                                                      \
  R(UnitTypeEnteredBuildingType, 46, (uint32_t a, uint32_t b, uint32_t c), (a, b, c), (a, b, c))              \
  R(ObjectDestroyed, 47, (uint32_t object), (object), (object))                                               \
  R(BuildingFireAboveValue, 48, (uint32_t building, float value), (building, value), (building, value))       \
  R(BuildingFireBelowValue, 49, (uint32_t building, float value), (building, value), (building, value))       \
  R(TechniqueLearned, 50, (uint32_t player, uint32_t technique), (player, technique), (player, technique))    \
  R(TechniqueStarted, 51, (uint32_t a, uint32_t b), (a, b), (a, b))                                           \
  R(UnitMounted, 52, (uint32_t unit), (unit), (unit))                                                         \
  R(BuildingPlacement, 53, (uint32_t player, uint32_t type), (player, type),                                  \
    (player, type, BuildingCountNow(player, type)))                                                           \
  R(BuildingTypeIsConstructing, 54, (uint32_t player, uint32_t type), (player, type), (player, type))         \
  R(PlayerDisabled, 55, (uint32_t player), (player), (player))                                                \
  R(CameraPathCompleted, 56, (), (), ())                                                                      \
  R(ForestAlertTriggered, 57, (uint32_t object), (object), (object))                                          \
  R(UnitNearUnit, 58, (uint32_t unit, uint32_t other, float distance), (unit, other, distance),               \
    (unit, other, distance))                                                                                  \
  R(UnitNearPlayerUnit, 59, (uint32_t unit, uint32_t player, float distance), (unit, player, distance),       \
    (unit, player, distance))                                                                                 \
  R(UnitLevelsUp, 60, (uint32_t unit, uint32_t level), (unit, level), (unit, level))                          \
  R(WeatherIsTimeOfDay, 61, (float time), (time), (time))                                                     \
  R(PowerStored, 62, (uint32_t player, uint32_t amount), (player, amount), (player, amount))                  \
  R(NextKeyEvent, 63, (), (), ())                                                                             \
  R(PrevKeyEvent, 64, (), (), ())                                                                             \
  R(RangerFreedFromWeb, 65, (uint32_t unit), (unit), (unit))                                                  \
  R(ProductionHalted, 66, (uint32_t player, uint32_t buildingType, uint32_t unitType),                        \
    (player, buildingType, unitType), (player, buildingType, unitType))                                       \
  R(PlayerGainedPlaceOfPowerAtObject, 67, (uint32_t player, uint32_t object), (player, object),               \
    (player, object))                                                                                         \
  R(PlayerGainedPlaceOfPowerAtBuilding, 68, (uint32_t player, uint32_t building), (player, building),         \
    (player, building))                                                                                       \
  R(PlayerLostPlaceOfPowerAtObject, 69, (uint32_t player, uint32_t object), (player, object),                 \
    (player, object))                                                                                         \
  R(PlayerLostPlaceOfPowerAtBuilding, 70, (uint32_t player, uint32_t building), (player, building),           \
    (player, building))                                                                                       \
  R(GiantCatapultReadyToFire, 71, (uint32_t building), (building), (building))                                \
  R(BuildingHasBeenFullyConstructed, 72, (uint32_t building), (building), (building))                         \
  R(ObjectInLOS, 73, (uint32_t object, uint32_t player), (object, player), (object, player))                  \
  R(ObjectHealthBelowPercentage, 74, (uint32_t object, float percent), (object, percent), (object, percent))  \
  R(ObjectHealthAbovePercentage, 75, (uint32_t object, float percent), (object, percent), (object, percent))  \
  R(BattleGearLearned, 76, (uint32_t player, uint32_t gear), (player, gear), (player, gear))                  \
  R(AIWarPartyDisbanded, 77, (uint32_t player, uint32_t party), (player, party), (player, party))             \
  R(PopulationReached, 78, (uint32_t player, uint32_t count, uint32_t op), (player, count, op),               \
    (player, count, op))                                                                                      \
  R(BattleGearReady, 79, (uint32_t unit, uint32_t gear), (unit, gear), (unit, gear))                          \
  R(TotalFatePoints, 80, (uint32_t player, uint32_t count, uint32_t op), (player, count, op),                 \
    (player, count, op))                                                                                      \
  R(PlayerVisibleNearWaypoint, 81, (uint32_t player, uint32_t waypoint, float radius, uint32_t viewer),       \
    (player, waypoint, radius, viewer), (player, waypoint, radius, viewer))                                   \
  R(ScriptTimerCompleted, 82, (), (), ())                                                                     \
  R(ObjectMoving, 83, (uint32_t object), (object), (object))                                                  \
  R(AIWarPartyHasCompletedOrder, 84, (uint32_t player, uint32_t party, uint32_t order),                       \
    (player, party, order), (player, party, order))                                                           \
  R(AIWarPartyAverageHealthReached, 85,                                                                       \
    (uint32_t player, uint32_t party, uint32_t divisor, float health, uint32_t op),                           \
    (player, party, divisor, health, op), (player, party, divisor, health, op))                               \
  R(PlayerScrolledWithKeyboard, 86, (), (), ())                                                               \
  R(PlayerScrolledMinimapWaypoint, 87, (uint32_t waypoint, float radius), (waypoint, radius),                 \
    (waypoint, radius))                                                                                       \
  R(UnitHasOrderType, 88, (uint32_t unit, uint32_t order), (unit, order), (unit, order))                      \
  R(UnitHasRunOrder, 89, (uint32_t unit), (unit), (unit))                                                     \
  R(UnitHasAttackMoveOrder, 90, (uint32_t unit), (unit), (unit))                                              \
  R(BuildingPlacementStartedForType, 91, (uint32_t type), (type), (type))                                     \
  R(WarpostPlacementStarted, 92, (), (), ())                                                                  \
  R(UnitTrainingStartedForType, 93, (uint32_t player, uint32_t type), (player, type), (player, type))         \
  R(BattleGearActivated, 94, (uint32_t unit, uint32_t gear), (unit, gear), (unit, gear))                      \
  R(BattleGearDeactivated, 95, (uint32_t unit, uint32_t gear), (unit, gear), (unit, gear))                    \
  R(FatePowerTargettingStartedForType, 96, (uint32_t spell), (spell), (spell))                                \
  R(UnitAffectedBySpellType, 97, (uint32_t unit, uint32_t spell), (unit, spell), (unit, spell))               \
  R(TotalWorkersHired, 98, (uint32_t player, uint32_t count, uint32_t op), (player, count, op),               \
    (player, count, op))                                                                                      \
  R(TotalSoldiersTrained, 99, (uint32_t player, uint32_t count, uint32_t op), (player, count, op),            \
    (player, count, op))                                                                                      \
  R(PlayerMiningOre, 100, (uint32_t player), (player), (player))                                              \
  R(PlayerHarvestingFood, 101, (uint32_t player), (player), (player))                                         \
  R(FatePowersActivated, 102, (), (), ())                                                                     \
  R(BuildingDestroyed, 103, (uint32_t building), (building), (building))                                      \
  R(NumResourcesReached, 104, (uint32_t object, uint32_t tag, float amount, uint32_t op),                     \
    (object, tag, amount, op), (object, tag, amount, op))                                                     \
  R(ScriptTimerHasSpecificTimeRemaining, 105, (uint32_t value), (value), (value))                             \
  R(UnitBurstFromEggSac, 106, (uint32_t unit), (unit), (unit))                                                \
  R(UnitDoesNotHaveOrderType, 107, (uint32_t unit, uint32_t order), (unit, order), (unit, order))

// The script groups: up to 32 sets of up to 64 units shared by every script,
// named by ids; a position is a place in the table, which shifts as groups go.
// The commands act on each member in turn, on the members the group had when
// the command began.
#define VORNS_SCRIPT_GROUP_METHODS(M)                                                                         \
  M(void, ScriptGroupInitialize, (), ())                                                                      \
  M(bool, ScriptGroupCreateGroup, (uint32_t* group), (group))                                                 \
  M(bool, ScriptGroupAddUnit, (uint32_t unit, uint32_t group), (unit, group))                                 \
  M(bool, ScriptGroupFindGroup, (uint32_t group, uint32_t* position), (group, position))                      \
  M(bool, ScriptGroupFindUnit, (uint32_t unit, uint32_t* position, uint32_t* slot), (unit, position, slot))   \
  M(bool, ScriptGroupFindUnitGroup, (uint32_t unit, uint32_t* group), (unit, group))                          \
  M(uint32_t, ScriptGroupGetTotalUnits, (uint32_t group), (group))                                            \
  M(bool, ScriptGroupIsGroupKilled, (uint32_t group), (group))                                                \
  M(void, ScriptGroupUnitKilled, (uint32_t unit), (unit))                                                     \
  M(void, ScriptGroupRemove, (uint32_t position), (position))                                                 \
  M(void, ScriptGroupRemoveGroup, (uint32_t group), (group))                                                  \
  M(void, ScriptGroupDeleteAllUnitsInGroup, (uint32_t group), (group))                                        \
  M(void, ScriptGroupAttackPlayer, (uint32_t group, int32_t player), (group, player))                         \
  M(void, ScriptGroupAttackBuilding, (uint32_t group, uint32_t building), (group, building))                  \
  M(void, ScriptGroupMoveToWaypoint,                                                                          \
    (uint32_t group, uint32_t waypoint, bool run, bool wait, bool queue, bool plainMove),                     \
    (group, waypoint, run, wait, queue, plainMove))                                                           \
  M(void, ScriptGroupGuard, (uint32_t group), (group))                                                        \
  M(void, ScriptGroupGuardBuilding, (uint32_t group, uint32_t building), (group, building))                   \
  M(void, ScriptGroupHideUnits, (uint32_t group, bool hide), (group, hide))                                   \
  M(void, ScriptGroupRegisterGroupNearWaypoint, (uint32_t group, uint32_t waypoint, uint32_t radius),         \
    (group, waypoint, radius))

// Parameter and argument lists with the handle put in front.
#define VORNS_SCRIPT_UNPAREN(...) __VA_ARGS__
// Builds a parameter list that starts with the handle. A row keeps its parameters in parentheses
// so that their commas do not split the row into extra macro arguments; writing this macro's name
// directly before such a column uses those parentheses as the call. (uint32_t unit, bool on)
// becomes uint32_t handle, uint32_t unit, bool on. For an empty column __VA_OPT__ drops the comma
// and leaves just uint32_t handle, where a plain comma would leave a trailing one that does not
// compile. No row may name a parameter handle, since the two would clash in one list. __VA_OPT__
// needs C++20 preprocessor support.
#define VORNS_SCRIPT_HANDLE_PARAMS(...) uint32_t handle __VA_OPT__(, ) __VA_ARGS__
// Continues an argument list whose first argument the caller has already written, so the comma
// belongs to this expansion and the caller must not add one. With (unit, on), a call written as
// f(handle followed by this macro becomes f(handle, unit, on); with an empty column it stays
// f(handle). Unlike the parameter form it does not name the handle itself, which leaves the caller
// free to pass any expression first, such as a member that holds the handle.
#define VORNS_SCRIPT_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
