#pragma once
#include <cstdint>

namespace kit {

class KitDatabase;

// The notices' looks: hint styles 0..7 (table 151) and hint kinds 0..72
// (table 152, absent rows between the kinds the game posts), and the hint
// text and picture of the demo hero types, a building type, a technique,
// a battle gear and a global spell. The texts are the menu table's.
constexpr int32_t kDemoHintTexts = 1200;  // kind k's text: 1200 + k
constexpr int32_t kDemoObjectiveTexts = 1300;
constexpr int32_t kDemoTypeHintTexts = 1310;  // unit, building, technique, gear, spell
void AddDemoHints(KitDatabase& db);

}  // namespace kit
