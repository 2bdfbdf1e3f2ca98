#pragma once
#include <cstdint>

// What an attack focus entry aims at. Types 14 to 27 repeat 0 to 13 and also
// require the target's owner to be the entry's player; above 27 nothing.
enum AI_ATTACK_FOCUS_TYPE : int32_t {
  AI_FOCUS_ANY = 0,              // units and buildings
  AI_FOCUS_UNIT = 1,
  AI_FOCUS_BUILDING = 2,
  AI_FOCUS_WORKER = 3,
  AI_FOCUS_HEALER = 4,
  AI_FOCUS_HIDDEN = 5,
  AI_FOCUS_DETECTOR = 6,
  AI_FOCUS_RANGED_MELEE = 7,     // a melee type whose ranged-mode flag is set
  AI_FOCUS_NOT_RANGED_MELEE = 8, // any unit failing that test
  AI_FOCUS_HERO = 9,
  AI_FOCUS_ARMED_BUILDING = 10,
  AI_FOCUS_TRAINS_SOLDIERS = 11,
  AI_FOCUS_UNIT_TYPE = 12,       // the entry's unit type
  AI_FOCUS_BUILDING_TYPE = 13,   // the entry's building type
  AI_FOCUS_OWNED_FIRST = 14,     // 14..27: 0..13 of the entry's player only
  AI_FOCUS_OWNED_LAST = 27,
};

// One entry of a war party's attack focus list.
struct AttackFocusEntry {
  int32_t type = AI_FOCUS_ANY;
  int32_t player = -1;
  int32_t unitType = -1;
  int32_t buildingType = -1;
};
