#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "tools/kit/KitSavedWorld.h"

namespace kit {

struct SavedGameDesc;

// One battle-gear instance of block 9 in instance version 1, 2 or 3 (the
// table's word 119): version 1 ends after the ready byte, version 2 adds the
// recharge fields, version 3 the recycle byte. As many timers as given (a
// file writes as many as its fourth capacity value). Floats are written as
// given, so damaged values (not finite) can be.
struct GearInstanceDesc {
  uint32_t id = 0;
  int64_t ownId = -1;  // the record's own id field (-1: id)
  int32_t definition = 0;
  uint8_t active = 0;
  std::array<uint32_t, 3> owner = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t ownedByLocation = 0;
  std::array<float, 4> ownerLocation = {0, 0, 0, 1};
  std::array<uint32_t, 3> target = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t hasTargetLocation = 0;
  std::array<float, 4> targetLocation = {0, 0, 0, 1};
  uint32_t entryBits = 332;  // all set
  struct Timer {
    uint32_t start = 0, interval = 0;
    uint8_t running = 0;
  };
  std::vector<Timer> timers = std::vector<Timer>(3);
  int32_t parent = -1;
  std::vector<uint32_t> children;
  int64_t childCount = -1;  // written in place of the list's size when given
  std::array<uint32_t, 6> six = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
  std::vector<uint32_t> affected;
  uint8_t ready = 1;
  uint8_t recharging = 0;
  uint32_t rechargeTime = 0;
  float charge = 0.0f, chargeRate = 1.0f;
  uint8_t recycle = 0;
};

// One gear slot: its stored id, then type, own id, carrier, flag, instance, ready.
struct GearSlotDesc {
  uint32_t id = 0;
  int64_t ownId = -1;
  int32_t type = 0;
  uint32_t carrier = 0xFFFFFFFFu;
  uint8_t spare = 0;
  int32_t instance = -1;
  uint8_t ready = 1;
};

// One clock wipe over a gear button: its key and eleven words (the key
// again, place, picture, colour, duration, speed, the gear slot, progress).
struct GearWipeDesc {
  int32_t key = 0;
  int64_t ownKey = -1;
  std::array<float, 4> place = {0, 0, 32, 32};
  int32_t picture = -1;
  uint32_t colour = 0xFFFFFFFFu, durationMs = 1000;
  float speed = 1.0f;
  int32_t gearSlot = -1;
  float progress = 0.0f;
};

// One growing magic radius: its stored id, then its own id, kind, player,
// centre, the four radii and two times, three shape bytes, the two current
// radii, three reach bytes, the reached units, buildings and objects, three
// relation bytes, the unit, building and object type filters (85, 41 and 566
// bits, all set), the knock-back and damage values, and from version 2 (the
// table's word 115) the no-gibbing byte.
struct MagicRadiusDesc {
  uint32_t id = 0;
  int64_t ownId = -1;
  int32_t kind = 3, player = 0;
  std::array<float, 4> centre = {50, 60, 0, 1};
  std::array<float, 4> radii = {0, 2, 10, 12};
  uint32_t startTime = 1000, duration = 5000;
  std::array<uint8_t, 3> shape = {0, 1, 0};
  std::array<float, 2> current = {4, 6};
  std::array<uint8_t, 3> reaches = {1, 1, 0};
  std::vector<uint32_t> units, buildings, objects;
  int64_t unitCount = -1;
  std::array<uint8_t, 3> relations = {1, 0, 0};
  std::array<float, 6> knockAndDamage = {0, 0, 0, 0, 25, 0};
  uint8_t noGibbing = 0;
};

// A place of power: its stored id, then type, own id, object, building
// (-1 when gone), owner, the time of the last payment, the units it reaches,
// and from version 2 (the table's word 117) whether paying has started.
struct PlaceOfPowerDesc {
  uint32_t id = 0;
  int64_t ownId = -1;
  int32_t type = 0;
  uint32_t object = 0xFFFFFFFFu, building = 0xFFFFFFFFu;
  int32_t owner = -1;
  uint32_t lastPayment = 0;
  std::vector<uint32_t> units;
  int64_t unitCount = -1;
  uint32_t paymentStarted = 0;
};

// A technique grant: its stored id, then technique, own id, player; version 1
// (the table's word 121) adds an old list of words.
struct TechniqueGrantDesc {
  uint32_t id = 0;
  int64_t ownId = -1;
  int32_t technique = 0, player = 0;
  std::vector<uint32_t> oldList;
};

// One global spell under way: its stored id, then own id, start time, type,
// running and recastable bytes, point, caster, tick-work byte, gear instance,
// target unit, created thing, time left, decal; from version 2 (the table's
// word 113) the timed byte and last tick, version 2 alone with the old step
// list before them; from version 3 the rocks, last frame, the two heights and
// the bobbing byte.
struct SpellRockDesc {
  uint32_t object = 0xFFFFFFFFu;
  float height = 3.0f, heightCopy = 3.0f;
  std::array<float, 4> orbit = {0, 0, 0, 1}, display = {0, 0, 0, 1};
  uint8_t rising = 1, risingCopy = 1;
  float speed = 40.0f;
};
struct GlobalSpellDesc {
  uint32_t id = 0;
  int64_t ownId = -1;
  uint32_t startTime = 1000;
  int32_t type = 0;
  uint8_t running = 1, recastableNow = 0;
  std::array<float, 4> point = {40, 50, 0, 1};
  int32_t caster = 0;
  uint8_t tickWork = 1;
  int32_t gearInstance = -1;
  uint32_t targetUnit = 0xFFFFFFFFu, created = 0xFFFFFFFFu;
  uint32_t remaining = 0;
  uint32_t decal = 0xFFFFFFFFu;
  std::vector<uint32_t> oldSteps;  // version 2 only
  uint8_t timed = 0;
  uint32_t lastTick = 1000;
  std::vector<SpellRockDesc> rocks;
  int64_t rockCount = -1;
  uint32_t lastFrame = 1000;
  float minimumHeight = 2.0f, maximumHeight = 6.0f;
  uint8_t bobbing = 0;
};

// The spells' per-player switches: free to cast and the allowed types, then
// (manager version 2, the table's word 114) the enabled byte, then (version
// 3) the castable types. Masks of the ten types; sets written ten bits wide
// unless given.
struct SpellPlayersDesc {
  std::array<uint8_t, 10> freeToCast = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::array<uint32_t, 10> allowed = {0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF};
  uint8_t enabled = 1;
  std::array<uint32_t, 10> castable = {0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF};
  uint32_t setBits = 10;
};

// One deferred event: its stored id, then own id, due time, type, unit,
// animation, option, sound, speech event, effect, volume, position, channel,
// pending and (event version 2, the table's word 5) the player. A queue of
// version 1 (the table's word 4) writes the old ten-word record instead.
struct DeferredEventDesc {
  uint32_t id = 0;
  int64_t ownId = -1;
  uint32_t dueTime = 2000;
  uint32_t type = 1;
  uint32_t unit = 0xFFFFFFFFu;
  int32_t animation = -1;
  uint8_t option = 0;
  int32_t sound = 5, speechEvent = -1, effect = -1;
  float volume = 1.0f;
  std::array<float, 4> position = {0, 0, 0, 1};
  int32_t channel = -1;
  uint8_t pending = 1;
  int32_t player = -1;
};

// The body of block 9 as written here: the instances, the slots and the
// enabled types (61 bits, all set unless cleared), the marker pool in the form
// of block 2, the current marker, slot and visibility, the magic radii, the places
// of power, the technique grants, the global spells with the players' switches,
// the deferred events, then (withWipes, save
// version 3 on) the clock wipes and the manager's time. Counts are the lists'
// sizes unless given.
struct PowersBlockDesc {
  uint32_t instanceVersion = 3;
  std::vector<GearInstanceDesc> instances;
  int64_t instanceCount = -1;
  std::vector<GearSlotDesc> slots;
  int64_t slotCount = -1;
  std::vector<uint32_t> disabledTypes;
  DecalBlockDesc markerDecals;
  int32_t marker = -1, currentSlot = -1;
  uint8_t visible = 0;
  uint32_t radiusVersion = 2;
  std::vector<MagicRadiusDesc> radii;
  int64_t radiusCount = -1;
  uint32_t placeVersion = 2;
  std::vector<PlaceOfPowerDesc> places;
  int64_t placeCount = -1;
  uint32_t techniqueVersion = 2;
  std::vector<TechniqueGrantDesc> techniques;
  int64_t techniqueCount = -1;
  uint32_t spellVersion = 3, spellManagerVersion = 3;
  std::vector<GlobalSpellDesc> spells;
  int64_t spellCount = -1;
  SpellPlayersDesc spellPlayers;
  uint32_t queueVersion = 2, eventVersion = 2;
  std::vector<DeferredEventDesc> events;
  int64_t eventCount = -1;
  bool withWipes = true;
  std::vector<GearWipeDesc> wipes;
  int64_t wipeCount = -1;
  uint32_t wipeTime = 0;
};
std::vector<uint8_t> PowersBlock(const PowersBlockDesc& d);
// The deferred events' record alone: the count (the list's size unless given)
// and each event.
std::vector<uint8_t> EventQueueRecord(uint32_t queueVersion, uint32_t eventVersion,
                                      const std::vector<DeferredEventDesc>& events, int64_t count = -1);
// Block 9 of a file with the table's version words of its records; the
// clock wipes are written when the file's save version holds them.
void AddPowersBlock(SavedGameDesc& d, const PowersBlockDesc& powers = {});

}  // namespace kit
