/*
 * Shows player colours and scores as rows of a swatch and a label, either for all players or for
 * the local one alone. Create finds the widgets, and OnShow fills rowPlayer and rowCount, which
 * the score updates and ShowRows then rely on. Missing widgets are held as null and skipped, so a
 * layout may lack some of them. Player data comes through service hooks, with defaults when a hook
 * is absent.
 */
#include "hud/PlayersPanel.h"

#include <algorithm>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "hud/TextLineArea.h"
#include "ui/HitRegion.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

PlayersPanel::Services PlayersPanel::services;

namespace {

void ShowRowWidget(UIWidget* w, bool on) {
  if (!w) return;
  if (on) {
    w->Show();
    w->Enable();
  } else {
    w->Hide();
    w->Disable();
  }
}

// The defaults are written before the hook is tried, so UpdateScores can ignore the result and
// count a missing player as 0. A negative index, as in unused rows, does not reach the hook.
bool PanelPlayer(int32_t index, uint32_t& colour, uint32_t& score, bool& power) {
  colour = 0xFFFFFFFFu;
  score = 0;
  power = false;
  return index >= 0 && PlayersPanel::services.player && PlayersPanel::services.player(index, colour, score, power);
}

// Clearing name first matters because FillAllRows reuses one string for all slots.
bool PanelSlot(int32_t s, int32_t& kind, int32_t& team, std::u16string& name) {
  kind = team = 0;
  name.clear();
  return PlayersPanel::services.slot && PlayersPanel::services.slot(s, kind, team, name);
}

int32_t PanelLocalPlayer() { return PlayersPanel::services.localPlayer ? PlayersPanel::services.localPlayer() : 0; }
bool PanelGameEnded() { return PlayersPanel::services.gameEnded && PlayersPanel::services.gameEnded(); }
uint32_t PanelGameTime() { return PlayersPanel::services.gameTime ? PlayersPanel::services.gameTime() : 0; }

// A human on team 9 or 10 watches and takes no row; a computer always plays.
bool PanelListed(int32_t kind, int32_t team) { return kind == 1 || (kind == 3 && team != 9 && team != 10); }

}  // namespace

bool PlayersPanel::Create(int32_t index) {
  if (!UIScreen::Create(index)) return false;
  background = GetControlById(kBackgroundId);
  for (int32_t r = 0; r < kRows; ++r) {
    UIWidget* s = GetControlById(kFirstSwatchId + r);
    UIWidget* l = GetControlById(kFirstLabelId + r);
    // The type is checked before the static_cast, so a control of another kind under this id
    // becomes null instead of a bad pointer.
    swatches[r] = s && s->GetType() == kWidgetImage ? static_cast<UIImage*>(s) : nullptr;
    labels[r] = l && l->GetType() == kWidgetLabel ? static_cast<UILabel*>(l) : nullptr;
  }
  return true;
}

void PlayersPanel::OnShow() {
  UIScreen::OnShow();
  if (AllPlayersMode()) {
    // Filling comes first because ShowRows shows only as many rows as rowCount says.
    FillAllRows();
    ShowRows(true);
  } else {
    FillLocalRow();
    // A single-player row is prepared but stays hidden, background included, until ShowRows(true)
    // is called.
    ShowRows(false);
  }
}

void PlayersPanel::Update(uint32_t now) {
  UIScreen::Update(now);
  if (AllPlayersMode())
    UpdateScores();
  else if (shown)
    UpdateCampaignScore();
}

void PlayersPanel::FillRow(int32_t r) {
  uint32_t colour = 0, score = 0;
  bool power = false;
  // A row whose player has no record keeps its look.
  if (!PanelPlayer(rowPlayer[r], colour, score, power)) return;
  if (swatches[r]) {
    swatches[r]->SetColor(Z_Color(colour));
    int32_t kind = 0, team = 0;
    std::u16string name;
    PanelSlot(rowPlayer[r], kind, team, name);
    // Cleared first so that filling the row again does not stack a second name under the old one.
    swatches[r]->tooltipLines.Clear();
    swatches[r]->tooltipLines.AddTail(Z_String(name.c_str()));
  }
  // The label starts at zero until the next score update. The cast selects the number form, as a
  // bare 0 could also be read as a null pointer.
  if (labels[r]) labels[r]->SetText(Z_String(uint32_t(0)));
}

void PlayersPanel::HideRowsFrom(int32_t row) {
  for (int32_t r = row; r < kRows; ++r) {
    ShowRowWidget(swatches[r], false);
    ShowRowWidget(labels[r], false);
  }
}

void PlayersPanel::SizeBackground(float height) {
  if (!background) return;
  background->SetSize(background->width, height);
  // The panel takes the mouse over its background only.
  if (HitRegion* region = hitRegions.Head() ? &hitRegions.Head()->value : nullptr) {
    region->rect.minX = background->position.x;
    region->rect.minY = background->position.y;
    region->rect.maxY = background->position.y + height;
  }
}

void PlayersPanel::FillAllRows() {
  const int32_t local = PanelLocalPlayer();
  int32_t n = 0;
  int32_t kind = 0, team = 0;
  std::u16string name;
  // The local player takes the first row when a human on a playing team; the loop below skips that
  // slot so it is not listed twice.
  if (PanelSlot(local, kind, team, name) && kind == 3 && team != 9 && team != 10) rowPlayer[n++] = local;
  for (int32_t s = 0; s < 10 && n < kRows; ++s) {
    if (s == local || !PanelSlot(s, kind, team, name) || !PanelListed(kind, team)) continue;
    rowPlayer[n++] = s;
  }
  rowCount = uint32_t(n);
  // Unused rows get -1, which PanelPlayer refuses.
  for (int32_t r = n; r < kRows; ++r) rowPlayer[r] = -1;
  for (int32_t r = 0; r < n; ++r) FillRow(r);
  HideRowsFrom(n);
  if (!background || !swatches[0]) return;
  const float swatchHeight = swatches[0]->height, top = swatches[0]->position.y;
  const float gap = swatches[1] ? swatches[1]->position.y - (top + swatchHeight) : 0.0f;
  // Counts n swatches, n - 1 gaps and the top margin again at the bottom: 3 rows of 0.03 with gap
  // 0.01 and top 0.02 give 0.12 - 0.01 + 0.04 = 0.15.
  const float height = float(n) * (swatchHeight + gap) - gap + 2.0f * top;
  SizeBackground(height);
  // The text messages start below the panel, and never move up for it.
  TextLineArea& messages = TextLineArea::Area(TextLineArea::kMessages);
  const float below = background->position.y + height;
  messages.SetLayout(messages.Left(), std::max(messages.Top(), below), messages.Width(), messages.Height(),
                     messages.TextHeight());
}

void PlayersPanel::FillLocalRow() {
  rowCount = 1;
  rowPlayer[0] = PanelLocalPlayer();
  for (int32_t r = 1; r < kRows; ++r) rowPlayer[r] = -1;
  FillRow(0);
  HideRowsFrom(1);
  if (!background || !swatches[0]) return;
  // The same height that FillAllRows works out for one row, where the gap cancels.
  SizeBackground(2.0f * swatches[0]->position.y + swatches[0]->height);
}

void PlayersPanel::AnimateSwatch(int32_t r, bool run) {
  if (!swatches[r]) return;
  UVAnimationPlayer& a = swatches[r]->sprite.animation;
  if (run) {
    a.Start(PanelGameTime());
    return;
  }
  // Stopping alone would leave the swatch on its current frame, so it is set back to the start
  // frame and that frame is applied.
  a.Stop();
  a.RestartAtStartFrame();
  a.ApplyFrame();
}

void PlayersPanel::UpdateScores() {
  // A leader needs a score above 0 and no equal: 5, 8, 3 marks the second row, while 5, 8, 8 ends
  // with ties = 2 and marks none. All zeros leave leader at -1.
  uint32_t best = 0, ties = 1;
  int32_t leader = -1;
  uint32_t scores[kRows] = {};
  bool power[kRows] = {};
  const int32_t rows = int32_t(std::min<uint32_t>(rowCount, kRows));
  for (int32_t r = 0; r < rows; ++r) {
    uint32_t colour = 0;
    PanelPlayer(rowPlayer[r], colour, scores[r], power[r]);
    if (scores[r] > best) {
      best = scores[r];
      leader = r;
      ties = 1;
    } else if (scores[r] == best) {
      ++ties;
    }
  }
  const bool ended = PanelGameEnded();
  // A second pass is needed because the leader is known only once all the scores are read.
  for (int32_t r = 0; r < rows; ++r) {
    if (labels[r]) {
      labels[r]->SetTextColor(r == leader && ties < 2 ? Z_Color(1.0f, 1.0f, 0.0f) : Z_Color(1.0f, 1.0f, 1.0f));
      labels[r]->SetText(Z_String(scores[r]));
    }
    AnimateSwatch(r, power[r] && !ended);
  }
}

void PlayersPanel::UpdateCampaignScore() {
  if (labels[0]) {
    labels[0]->SetTextColor(Z_Color(1.0f, 1.0f, 0.0f));
    labels[0]->SetText(Z_String(campaignScore));
  }
  // Once the game has ended the swatch is left as it is, whereas UpdateScores stops its swatches.
  if (!PanelGameEnded()) AnimateSwatch(0, true);
}

void PlayersPanel::ShowRows(bool on) {
  shown = on;
  if (on) {
    for (uint32_t r = 0; r < rowCount && r < uint32_t(kRows); ++r) {
      ShowRowWidget(swatches[r], true);
      ShowRowWidget(labels[r], true);
    }
  } else {
    // Hides all rows, not just the first rowCount, so no row from an earlier fill stays visible.
    HideRowsFrom(0);
  }
  ShowRowWidget(background, on);
}
