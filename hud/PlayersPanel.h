#pragma once
#include <cstdint>
#include <string>

#include "ui/UIScreen.h"

class UIImage;
class UILabel;
class UIWidget;

// The battle window listing the players: one row each of a colour swatch
// and a number. In a skirmish or a networked game every taking-part player
// has a row with the score (the unique leader's in yellow, the swatch
// animated while the player holds a place of power); in a mission a single
// row for the local player shows the campaign score the script sets, hidden
// until the script shows it. Main thread only.
class PlayersPanel : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 73;
  static constexpr int32_t kRows = 8;
  static constexpr int32_t kBackgroundId = 1909, kFirstSwatchId = 1910, kFirstLabelId = 1918;

  // What the panel reads of the game, installed by the shell. A missing
  // entry reads as nothing: no slot, no player, not ended, time 0.
  struct Services {
    // Every player listed (networked, or a local game) rather than the local row.
    bool (*allPlayersMode)() = nullptr;
    int32_t (*localPlayer)() = nullptr;
    // A game-setup slot's kind (1 computer, 3 local human), team and name; false when there is none.
    bool (*slot)(int32_t slot, int32_t& kind, int32_t& team, std::u16string& name) = nullptr;
    // A player's record: colour (ARGB), score and place-of-power flag; false without a record.
    bool (*player)(int32_t index, uint32_t& colour, uint32_t& score, bool& ownsPlaceOfPower) = nullptr;
    // The script ended the game (the swatches stand still).
    bool (*gameEnded)() = nullptr;
    uint32_t (*gameTime)() = nullptr;
  };
  static Services services;

  bool Create(int32_t index) override;
  void OnShow() override;
  void Update(uint32_t now) override;

  void FillAllRows();
  void FillLocalRow();
  void UpdateScores();
  void UpdateCampaignScore();
  void ShowRows(bool on);
  // The script's campaign score: stored; the next update shows it.
  void SetCampaignScore(uint32_t score) { campaignScore = score; }

  UIWidget* background = nullptr;
  UIImage* swatches[kRows] = {};
  UILabel* labels[kRows] = {};
  int32_t rowPlayer[kRows] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t rowCount = 0;
  bool shown = false;
  uint32_t campaignScore = 0;

 private:
  static bool AllPlayersMode() { return services.allPlayersMode && services.allPlayersMode(); }
  void FillRow(int32_t row);
  void HideRowsFrom(int32_t row);
  void SizeBackground(float height);
  void AnimateSwatch(int32_t row, bool run);
};
