#pragma once
#include <cstdint>

class BattleScriptInterface;
class ScriptEventRecord;

// Tests one event record or wait condition. With an owner, a condition that
// holds calls the owner's Event callback with the type's two values. Under
// force (the waits of an event handler while a cinematic skip runs) the waits
// that can be cut short hold at once. True when the record is finished (it
// held, or it is malformed and dropped), false to test it again next tick.
// A record whose subject is gone holds, stays or is dropped by its type;
// disabled types, types without a condition and types past the last are
// never finished. Words past a short record read 0.
bool DispatchScriptEvent(BattleScriptInterface* owner, ScriptEventRecord& record, bool force);

// The comparisons of the registered counts: current value, operator,
// registered value; 0 equal, 1 less, 2 less or equal, 3 greater, 4 greater or
// equal; any other operator never holds. Unordered floats are never equal.
bool CompareWithOperator(uint32_t registered, uint32_t op, uint32_t current);
bool CompareWithOperator(float registered, uint32_t op, float current);

// The player's buildings of the type that are not destroyed (what a
// BuildingPlacement registration compares against); 0 outside the tables.
uint32_t ScriptBuildingCount(uint32_t player, uint32_t type);
