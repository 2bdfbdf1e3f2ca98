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

}  // namespace kit
