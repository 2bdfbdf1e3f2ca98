#pragma once
#include <cstdint>

class Building;
struct BuildingTypeRecord;
struct TechniqueTypeRecord;
struct UnitTypeRecord;

// The records production reads, by id; null for an id outside its table
// (unit types 0..84, techniques 0..69, building types 0..40) or a record
// that is not present.
const UnitTypeRecord* ProductionUnitType(int32_t id);
const TechniqueTypeRecord* ProductionTechnique(int32_t id);
const BuildingTypeRecord* ProductionBuildingType(int32_t id);

// What a player may train, research and build, what an entry costs, and the
// queueing of an entry into a building's production queue. The queue-
// production command, the computer players and the scripts all go through
// QueueProductionEntry, inside the lockstep tick, so every machine queues and
// pays the same. While PlayerManager::requirementChecks is off every rule
// answers yes.

// Unit types outside 0..84 are refused. Otherwise the player must afford the
// unit, have fewer of the type than its limit, have population room (unless
// the unit takes none) and own each prerequisite building type.
bool CanTrainUnitType(int32_t unitType, int32_t player);
// Building types outside 0..40 are refused; otherwise the cost, the player's
// building limit and the prerequisite building types decide.
bool CanBuildBuildingType(int32_t buildingType, int32_t player);
// Techniques outside 0..69 are refused; otherwise the cost and the
// technique's required building type decide.
bool CanResearchTechnique(int32_t technique, int32_t player);

// Takes the cost of an entry (kind 1 unit, 2 technique, 3 upgrade to id) from
// the building's owner, scaled for a computer player, and gives back what was
// really taken (a player short of something pays what it holds).
void ChargeProductionCost(const Building& building, int32_t kind, int32_t id, uint32_t& food, uint32_t& ore,
                          uint32_t& power);

// Whether the building's type offers the entry: a unit type among its
// trainable types, a technique whose research building is its type or one it
// was upgraded from, or the upgrade to its upgrade target.
bool BuildingOffers(const Building& building, int32_t kind, int32_t id);

// The queueing rules of the queue-production command: a unit, a technique or
// the building's upgrade is checked, paid for and queued. False (nothing paid
// or queued) when a rule refuses, the kind is unknown or the queue is full.
bool QueueProductionEntry(Building* building, int32_t kind, int32_t id);
