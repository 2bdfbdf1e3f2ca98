#pragma once
#include <cstdint>

namespace kit {

class KitDatabase;

// The computer player's defences and heroes in the demo: each side's tower
// a computer player builds and mans (23 the good side's, 7 the evil side's),
// both armed and taking a garrison, each with an upgrade (28 and 8); the
// obelisk moves from 23 to 27. The battle-gear ranks (table 145): the Lance
// ranks 1, the Standard 2, the others have none. Runs after the demo's
// buildings, weapons and powers are in place.
constexpr int32_t kDemoGoodTowerType = 23, kDemoGoodTowerUpgrade = 28;
constexpr int32_t kDemoEvilTowerType = 7, kDemoEvilTowerUpgrade = 8;
constexpr int32_t kDemoObeliskType = 27;
// The evil side's hero (trained at the pit), carrying the Lance and the Standard.
constexpr int32_t kDemoWarlordType = 36;
void AddDemoDefences(KitDatabase& db);

}  // namespace kit
