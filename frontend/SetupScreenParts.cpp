/*
 * Gives the setup screens a shared random generator, a lookup of drop-down lists by control id,
 * and a display of the chosen level. LevelDisplay is bound to a screen's controls by Find; Show
 * then goes from a list line to the item's value, which is the level index, and fills the labels
 * and preview. Clear has to follow the release of the screen, since the pointers refer to its
 * controls.
 */
#include "frontend/SetupScreenParts.h"

#include <cstdio>

#include "foundation/Z_Random.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LevelList.h"
#include "ui/UIDropDownList.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIScreen.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"

// Seeded from the front end's clock at the first call and then kept, so later draws continue one
// sequence instead of restarting it.
Z_Random& SetupScreenParts::LocalRandom() {
  static Z_Random random = [] {
    Z_Random r;
    r.Seed(FrontEndFlow::Now());
    return r;
  }();
  return random;
}

// The caller's array must have room for count pointers.
void SetupScreenParts::FindDropDowns(UIScreen& screen, const int32_t* ids, int32_t count,
                                     UIDropDownList** out) {
  for (int32_t i = 0; i < count; ++i) out[i] = dynamic_cast<UIDropDownList*>(screen.GetControlById(ids[i]));
}

void SetupScreenParts::LevelDisplay::Find(UIScreen& screen, int32_t levelsId, int32_t playersId,
                                          int32_t gameTypesId, int32_t previewId) {
  levels = dynamic_cast<UITextList*>(screen.GetControlById(levelsId));
  players = dynamic_cast<UILabel*>(screen.GetControlById(playersId));
  gameTypes = dynamic_cast<UILabel*>(screen.GetControlById(gameTypesId));
  preview = dynamic_cast<UIImage*>(screen.GetControlById(previewId));
  captionsTaken = false;
}

void SetupScreenParts::LevelDisplay::Clear() {
  levels = nullptr;
  players = gameTypes = nullptr;
  preview = nullptr;
  captionsTaken = false;
}

// Line and level are different numbers: the line is a position in the filtered list, the value an
// index into LevelList.
int32_t SetupScreenParts::LevelDisplay::SelectedLevel() const {
  if (!levels) return -1;
  const int32_t line = levels->FirstSelected();
  const UITextListItem* item = line >= 0 ? levels->ItemAt(uint32_t(line)) : nullptr;
  return item ? item->value : -1;
}

void SetupScreenParts::LevelDisplay::Show(int32_t line) {
  // The captions have to be read before the first SetText below. Read later, a label would already
  // hold caption plus value, and the value would be appended again at each show.
  if (!captionsTaken) {
    if (players) playersCaption = players->text;
    if (gameTypes) gameTypesCaption = gameTypes->text;
    captionsTaken = true;
  }
  const UITextListItem* item = levels && line >= 0 ? levels->ItemAt(uint32_t(line)) : nullptr;
  const LevelInfo* level = item ? LevelList::At(item->value) : nullptr;
  Z_String count, types;
  if (level) {
    count = playersCaption;
    count.AppendWide(u" ");
    if (countAsOptionText) {
      count.Append(GameOptionTexts::PlayerCountText(int32_t(level->maxPlayers)));
    } else {
      char number[16];
      std::snprintf(number, sizeof number, "%u", level->maxPlayers);
      count.Append(Z_String(number));
    }
    types = gameTypesCaption;
    types.AppendWide(u" ");
    // Puts the comma before each name but the first, so types 0 and 2 read as the caption, a
    // space, then "A, B".
    bool first = true;
    for (int32_t t = 0; t < LevelInfo::kGameTypeCount; ++t) {
      if (!level->gameTypes[t]) continue;
      if (!first) types.AppendWide(u", ");
      types.Append(GameOptionTexts::GameTypeText(t));
      first = false;
    }
  } else if (captionsWithoutLevel) {
    count = playersCaption;
    types = gameTypesCaption;
  }
  if (players) players->SetText(count);
  if (gameTypes) gameTypes->SetText(types);
  LevelList::ShowPreview(preview, level ? item->value : -1);
}
