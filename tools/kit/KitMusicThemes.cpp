/*
 * Turns one short list of themes into database records and the texts that name them.
 * AddDemoMusicThemes and DemoMusicThemeTexts both derive a text id from a theme's position in that
 * list, so the two stay matched as long as both read it.
 */
#include "tools/kit/KitMusicThemes.h"

#include "database/DatabaseCatalogue.h"
#include "tools/kit/KitDatabase.h"

namespace kit {

const std::vector<DemoMusicTheme>& DemoMusicThemes() {
  // The battle pieces 0..2, the credits piece (heard on the music page only
  // once the good campaign has ended) and the menu piece.
  static const std::vector<DemoMusicTheme> themes = {{0, 1, 0, u"Ridge March"},
                                                      {1, 1, 0, u"Ember Fields"},
                                                      {2, 2, 0, u"Hollow Drums"},
                                                      {kDemoCreditsPiece, 1, 1, u"Valley Dawn"},
                                                      {17, 2, 0, u"Hall of Banners"}};
  return themes;
}

void AddDemoMusicThemes(KitDatabase& db) {
  while (db.RecordCount(8) < uint32_t(kDemoCreditsMusicRecord)) db.AddAbsent<8>();
  // The padding above puts this at record 13, provided the table held no more than 13 records
  // before.
  auto& credits = db.Add<8>();
  credits.field1 = kDemoCreditsPiece;
  credits.field2 = 1;  // the calm recording, which the menus play
  const std::vector<DemoMusicTheme>& themes = DemoMusicThemes();
  for (int32_t piece = 0; piece < 83; ++piece) {
    size_t i = 0;
    while (i < themes.size() && themes[i].piece != piece) ++i;
    // Unlisted pieces still take a record, so that record numbers equal piece numbers.
    if (i == themes.size()) {
      db.AddAbsent<92>();
      continue;
    }
    auto& theme = db.Add<92>();
    theme.value1 = DatabaseValue::FromInt(themes[i].side);
    // Counts list positions, not pieces: piece 17 is fifth in the list, so its name is text 7404.
    theme.value2 = DatabaseValue::FromInt(int32_t(kDemoMusicThemeNameText + i));
    theme.value3 = DatabaseValue::FromInt(themes[i].unlock);
  }
}

std::vector<TextTableEntry> DemoMusicThemeTexts() {
  std::vector<TextTableEntry> out;
  const std::vector<DemoMusicTheme>& themes = DemoMusicThemes();
  for (size_t i = 0; i < themes.size(); ++i) out.push_back({uint32_t(kDemoMusicThemeNameText + i), themes[i].name});
  return out;
}

}  // namespace kit
