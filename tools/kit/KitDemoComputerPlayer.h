#pragma once
#include <cstdint>

namespace kit {

class KitDatabase;

// What a computer player of either side asks for in the demo beyond its
// economy and defences: the good side's second housing type (37), raised
// once it has more than two farms (14); the evil side's three rites,
// researched at the pit one after the other (8, 9, 10; the second and the
// third also need a stockpile). Runs after the demo's buildings and powers.
constexpr int32_t kDemoCottageType = 37;
constexpr int32_t kDemoFirstRite = 8, kDemoRiteCount = 3;
void AddDemoComputerPlayerTypes(KitDatabase& db);

// Gear the computer player's rules use, one or two of each kind of use: a
// toggle at the carrier (7), aimed at an enemy unit (18), at a point (30),
// at an enemy building (45), and mending gear aimed at a hurt ally or the
// carrier itself (41, 21). Two side-2 types nobody trains carry them: the
// reaver (51) and the leech (53). Called by AddDemoComputerPlayerTypes.
constexpr int32_t kDemoCloakGear = 7, kDemoJavelinGear = 18, kDemoBalmGear = 21, kDemoFirepotGear = 30,
                  kDemoSalveGear = 41, kDemoRamGear = 45;
constexpr int32_t kDemoReaverType = 51, kDemoLeechType = 53;
// And a trigger object (538), fired once by its owner's computer player.
constexpr int32_t kDemoSnareObject = 538;
void AddDemoComputerGear(KitDatabase& db);

}  // namespace kit
