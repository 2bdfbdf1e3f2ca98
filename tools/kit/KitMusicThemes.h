#pragma once
#include <cstdint>
#include <vector>

#include "tools/kit/TextTableWriter.h"

namespace kit {

class KitDatabase;

// The demo's music themes as the music page and the battle playlists list
// them: names and sides (table 92, themes 0..82) over the pieces the music
// records (table 8) already give, and the credits piece the options' credits
// play (record 13, the Music archive's entry 13; 8..12 stay absent).
constexpr int32_t kDemoCreditsMusicRecord = 13, kDemoCreditsPiece = 3;
constexpr uint32_t kDemoMusicThemeNameText = 7400;  // the interface table's ids, one per listed theme
struct DemoMusicTheme {
  int32_t piece, side, unlock;
  const char16_t* name;
};
const std::vector<DemoMusicTheme>& DemoMusicThemes();
// After the music records 0..7.
void AddDemoMusicThemes(KitDatabase& db);
std::vector<TextTableEntry> DemoMusicThemeTexts();

}  // namespace kit
