#pragma once
#include <cstdint>

#include "foundation/Z_String.h"

class UIDropDownList;
class UIImage;
class UILabel;
class UIScreen;
class UITextList;
class Z_Random;

// What the game setup screens (the skirmish setup, the staging room and the
// game settings dialog) share: the front end's own random generator for the
// players' choices, the drop-down lists of the player rows, and the level
// list's selection with the chosen level's player count, game types and
// preview.
class SetupScreenParts {
 public:
  // The screens' local generator, never the synchronised one: a draw for a
  // choice on one machine must not move the battle's.
  static Z_Random& LocalRandom();

  // The drop-down list of each id (null where the definition has none or
  // another kind of control).
  static void FindDropDowns(UIScreen& screen, const int32_t* ids, int32_t count, UIDropDownList** out);

  // The level list and the chosen level's details. The two labels keep the
  // text the definition gave them as their captions, taken at the first
  // show; each shows its caption, a space and the value.
  struct LevelDisplay {
    LevelDisplay() = default;
    LevelDisplay(bool optionText, bool captionsAlone)
        : countAsOptionText(optionText), captionsWithoutLevel(captionsAlone) {}
    // The player count as the option text of the count (else as a number);
    // without a level the labels keep their captions (else stand empty).
    bool countAsOptionText = false;
    bool captionsWithoutLevel = false;
    UITextList* levels = nullptr;
    UILabel* players = nullptr;
    UILabel* gameTypes = nullptr;
    UIImage* preview = nullptr;
    Z_String playersCaption, gameTypesCaption;
    bool captionsTaken = false;

    // The controls of these ids; captions taken again at the next show.
    void Find(UIScreen& screen, int32_t levelsId, int32_t playersId, int32_t gameTypesId, int32_t previewId);
    void Clear();
    // The level index of the selected line, or -1.
    int32_t SelectedLevel() const;
    // The details and preview of the level on this line (none for -1).
    void Show(int32_t line);
  };
};
