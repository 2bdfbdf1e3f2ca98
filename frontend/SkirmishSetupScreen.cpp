/*
 * Runs the skirmish setup: a level list, the game options and a row of drop-down lists per player,
 * row 0 being the local player. OnShow fills the lists and applies the profile's defaults; from
 * then on OnControlEvent keeps the rows consistent with one another and with the level's player
 * count. rowCount_, acceptedColour_ and rememberedType_ hold what the controls cannot tell by
 * themselves. At the start button, BuildSetup turns the controls into a LocalGameSetup, which
 * StartGame launches.
 */
#include "frontend/SkirmishSetupScreen.h"

#include <string>

#include "ai/AIProfile.h"
#include "ai/AIProfileList.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LevelList.h"
#include "frontend/LocalGameSetup.h"
#include "frontend/ScreenManager.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

const Z_Color kInactiveTint(0.0f, 0.0f, 0.0f, 0.57f), kActiveTint(1.0f, 1.0f, 1.0f, 0.31f),
    kLocalTint(1.0f, 1.0f, 0.6f, 0.2f);
// An index into the time list, not minutes: the entries are 10, 20, 30 and so on, and BuildSetup
// computes 2 * 10 + 10.
constexpr int32_t kTimeLimitDefault = 2;  // 30 minutes
constexpr float kSeparatorWidth = 0.00519177f, kRowPitch = 0.125f * 0.28731686f;

// A missing list reads as -1, which callers handle like a list without a choice.
int32_t Selection(const UIDropDownList* d) { return d ? d->FirstSelected() : -1; }

void Select(UIDropDownList* d, int32_t index) {
  if (d) d->SetSelection(index);
}

// The shown text and no inner selection.
void Empty(UIDropDownList* d) {
  if (!d) return;
  d->ClearSelection();
  d->SetBoxText(Z_String());
}

Z_String Number(int32_t n) { return Z_String(std::to_string(n).c_str()); }

}  // namespace

SkirmishSetupScreen* SkirmishSetupScreen::Instance() {
  return dynamic_cast<SkirmishSetupScreen*>(ScreenManager::PeekScreen(44));
}

Z_Random& SkirmishSetupScreen::LocalRandom() { return SetupScreenParts::LocalRandom(); }

// Starts with Release, so a failed creation leaves null pointers rather than those of an earlier
// build. A control that is absent or of another class is null as well, which is why the other
// methods test before use.
bool SkirmishSetupScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  auto drop = [this](int32_t id) { return dynamic_cast<UIDropDownList*>(GetControlById(id)); };
  SetupScreenParts::FindDropDowns(*this, kTypeIds, kRows, type_);
  SetupScreenParts::FindDropDowns(*this, kSideIds, kRows, side_);
  SetupScreenParts::FindDropDowns(*this, kColourIds, kRows, colour_);
  SetupScreenParts::FindDropDowns(*this, kTeamIds, kRows, team_);
  SetupScreenParts::FindDropDowns(*this, kHandicapIds, kRows, handicap_);
  for (int r = 0; r < kRows; ++r) background_[r] = GetControlById(kBackgroundIds[r]);
  for (int i = 0; i < 9; ++i) rowLines_[i] = GetControlById(kFirstRowLine + i);
  for (int i = 0; i < 2; ++i) separators_[i] = GetControlById(kSeparators[i]);
  level_.Find(*this, kLevelList, kPlayerCount, kGameTypes, kPreview);
  gameType_ = drop(kGameType);
  fate_ = drop(kFate);
  resources_ = drop(kResources);
  timeLimit_ = drop(kTimeLimit);
  timeLimitLabel_ = GetControlById(kTimeLimitLabel);
  allies_ = dynamic_cast<UICheckBox*>(GetControlById(kAlliesNearby));
  allowHandicap_ = dynamic_cast<UICheckBox*>(GetControlById(kAllowHandicap));
  tournament_ = dynamic_cast<UICheckBox*>(GetControlById(kTournament));
  start_ = GetControlById(kStart);
  return true;
}

// The base class lets go of the controls first; the pointers to them are then cleared so that no
// later call can reach them.
void SkirmishSetupScreen::Release() {
  UIScreen::Release();
  for (int r = 0; r < kRows; ++r) {
    type_[r] = side_[r] = colour_[r] = team_[r] = handicap_[r] = nullptr;
    background_[r] = nullptr;
  }
  for (UIWidget*& w : rowLines_) w = nullptr;
  separators_[0] = separators_[1] = nullptr;
  level_.Clear();
  gameType_ = fate_ = resources_ = timeLimit_ = nullptr;
  timeLimitLabel_ = start_ = nullptr;
  allies_ = allowHandicap_ = tournament_ = nullptr;
}

// ---- the type entries ----

void SkirmishSetupScreen::BuildPlayerTypeEntries() {
  AIProfileList& profiles = AIProfileList::Instance();
  profiles.Build();
  types_.clear();
  Z_String computer, difficultyText[4];
  FrontEndLooks::GetScreenText(this, kComputerText, computer);
  for (uint32_t d = 0; d < 4; ++d) FrontEndLooks::GetScreenText(this, kFirstDifficultyText + d, difficultyText[d]);
  // Marks the difficulties that have at least one profile. The others get no random entry, so a
  // random entry has something for PickRandomProfile to draw from.
  bool seen[4] = {};
  std::vector<PlayerTypeEntry> entries;
  for (uint32_t k = 0; k < profiles.Count(); ++k) {
    const AIProfile* p = profiles.GetProfile(k);
    if (!p) continue;
    // The difficulty indexes difficultyText, so it is clamped to 0..3: a 7 becomes 3, a -2 becomes
    // 0.
    const int32_t d = p->difficulty < 0 ? 0 : (p->difficulty > 3 ? 3 : p->difficulty);
    PlayerTypeEntry e;
    e.profileIndex = int32_t(k);
    e.difficulty = d;
    e.label = computer;
    e.label.AppendWide(u" ");
    e.label.Append(p->name);
    e.label.AppendWide(u" (");
    e.label.Append(difficultyText[d]);
    e.label.AppendWide(u")");
    seen[d] = true;
    entries.push_back(e);
  }
  for (int32_t d = 0; d < 4; ++d) {
    if (!seen[d]) continue;
    PlayerTypeEntry e;
    e.anyOfDifficulty = 1;
    e.difficulty = d;
    e.label = difficultyText[d];
    entries.push_back(e);
  }
  // The engine's list sort, so equal entries keep one order everywhere.
  Z_List<PlayerTypeEntry> order;
  order.Init(uint32_t(entries.size() > 0 ? entries.size() : 1), 16);
  // The list is given addresses of elements of entries, so that vector must not grow again before
  // the loop below has copied the sorted entries into types_.
  for (PlayerTypeEntry& e : entries) order.Add(&e);
  order.SetCompare(&PlayerTypeEntry::Less);
  order.Sort(true);
  for (PlayerTypeEntry* e = order.First(); e; e = order.Next()) types_.push_back(*e);
}

// Row 0 is left alone because its box shows the player's name instead of a list of types.
void SkirmishSetupScreen::FillTypeList(int row) {
  UIDropDownList* d = type_[row];
  if (!d || row == 0) return;
  d->Clear();
  Z_String closed;
  FrontEndLooks::GetScreenText(this, kClosedText, closed);
  d->AddItem(closed, -1);
  // Item values are positions in the entry list, never pointers.
  for (size_t i = 0; i < types_.size(); ++i) d->AddItem(types_[i].label, int32_t(i));
}

// ---- rows ----

int32_t SkirmishSetupScreen::TypeSelection(int row) const { return Selection(type_[row]); }

bool SkirmishSetupScreen::IsRowActive(int row) const {
  return row < rowCount_ && (row == 0 || TypeSelection(row) != 0);
}

// acceptedColour_ is the colour the row really holds, recorded even when the list is missing; the
// tests for taken colours go by it, not by the list. A colour of -1 clears the choice and draws
// the text in colour 0.
void SkirmishSetupScreen::ApplyColour(int row, int32_t colour) {
  UIDropDownList* d = colour_[row];
  acceptedColour_[row] = colour;
  if (!d) return;
  d->SetSelection(colour);
  const Z_Color c = FrontEndLooks::GetPlayerColor(uint32_t(colour < 0 ? 0 : colour));
  d->SetBoxTextColor(c);
  d->SetSelectedTextColor(c);
}

// For a drop-down list, enabling is not enough: its box and button have looks of their own that
// must be switched along with it.
void SkirmishSetupScreen::SetEnabled(UIWidget* w, bool on) {
  if (!w) return;
  if (on) w->Enable();
  else w->Disable();
  if (auto* d = dynamic_cast<UIDropDownList*>(w)) {
    d->SetPartAnimation(UIDropDownList::kBox, on ? kEnabledLook[0] : kDisabledLook);
    d->SetPartAnimation(UIDropDownList::kButton, on ? kEnabledLook[1] : kDisabledLook);
  }
}

void SkirmishSetupScreen::SetRowTint(int row, bool active) {
  if (background_[row]) background_[row]->SetColor(active ? kActiveTint : kInactiveTint);
}

// Gives a row that comes into use random side, no handicap, and the lowest team and colour no
// other active row has. With teams 0 and 1 taken by rows 0 and 1, row 2 gets team index 2.
void SkirmishSetupScreen::InitRowDefaults(int row) {
  Select(side_[row], 2);
  Select(handicap_[row], 0);
  bool teamUsed[kRows] = {}, colourUsed[kRows] = {};
  for (int r = 0; r < kRows; ++r) {
    if (r == row || !IsRowActive(r)) continue;
    const int32_t t = Selection(team_[r]);
    if (t >= 0 && t < kRows) teamUsed[t] = true;
    const int32_t c = acceptedColour_[r];
    if (c >= 0 && c < kRows) colourUsed[c] = true;
  }
  // Stops at rowCount_, because SetRowCount offers no more teams than there are rows.
  for (int32_t t = 0; t < rowCount_; ++t)
    if (!teamUsed[t]) {
      Select(team_[row], t);
      break;
    }
  // The search finds a free colour, since at most kRows - 1 other rows can hold one.
  for (int32_t c = 0; c < kRows; ++c)
    if (!colourUsed[c]) {
      ApplyColour(row, c);
      break;
    }
}

// Brings the look and the enabled state of the rows in line with their types. Row 0 takes part
// just through its handicap list, at the end.
void SkirmishSetupScreen::RefreshRows(bool forced) {
  const bool handicapOn = allowHandicap_ && allowHandicap_->checked;
  for (int r = 1; r < kRows; ++r) {
    const int32_t type = TypeSelection(r);
    // A row without a type selection is passed over unless forced. A forced refresh treats it as
    // not in use: its other lists are disabled, but their texts stay.
    if (type < 0 && !forced) continue;
    const bool shown = r < rowCount_;
    const bool inUse = shown && type > 0;
    SetRowTint(r, inUse);
    // Texts: a closed or hidden row shows nothing.
    if (!shown || type == 0) {
      for (UIDropDownList* d : {side_[r], colour_[r], team_[r], handicap_[r]}) Empty(d);
      // Zero marks the row as closed, so that OnControlEvent gives it fresh defaults when it is
      // opened again.
      rememberedType_[r] = 0;
      if (!shown) Empty(type_[r]);
    }
    // Controls.
    if (!shown) {
      for (UIWidget* w : {static_cast<UIWidget*>(type_[r]), static_cast<UIWidget*>(side_[r]),
                          static_cast<UIWidget*>(colour_[r]), static_cast<UIWidget*>(team_[r]),
                          static_cast<UIWidget*>(handicap_[r])})
        SetEnabled(w, false);
      continue;
    }
    SetEnabled(type_[r], true);
    for (UIWidget* w : {static_cast<UIWidget*>(side_[r]), static_cast<UIWidget*>(colour_[r]),
                        static_cast<UIWidget*>(team_[r])})
      SetEnabled(w, inUse);
    // The handicap needs both an open row and the allow-handicap switch.
    SetEnabled(handicap_[r], inUse && handicapOn);
  }
  SetEnabled(handicap_[0], handicapOn);
}

// Sets how many rows the level allows, clamped to 1..kRows, and fits the separators, row lines,
// backgrounds and team lists to it. The final forced refresh empties and disables the rows beyond.
void SkirmishSetupScreen::SetRowCount(int32_t n) {
  if (n < 1) n = 1;
  if (n > kRows) n = kRows;
  for (int32_t r = rowCount_; r < n; ++r) {
    rememberedType_[r] = TypeSelection(r);
    Select(type_[r], 0);
  }
  rowCount_ = n;
  // For four rows this is 4 * 0.0359 + 0.003, about 0.147.
  const float height = float(n) * kRowPitch + 0.003f;
  for (UIWidget* s : separators_)
    if (s) s->SetSize(kSeparatorWidth, height);
  for (int r = 0; r < kRows; ++r)
    if (background_[r]) {
      if (r < n) background_[r]->Show();
      else background_[r]->Hide();
    }
  for (int i = 0; i < 9; ++i)
    if (rowLines_[i]) {
      if (i <= n) rowLines_[i]->Show();
      else rowLines_[i]->Hide();
    }
  for (int r = 0; r < n; ++r) {
    UIDropDownList* d = team_[r];
    if (!d) continue;
    // The list is rebuilt to offer teams 1 to n, with index t - 1 for team t. A choice that no
    // longer fits is not restored: after shrinking to 4 rows, index 5 is dropped, and BuildSetup
    // reads a missing choice as team 0.
    const int32_t keep = Selection(d);
    d->Clear();
    for (int32_t t = 1; t <= n; ++t) d->AddItem(Number(t), t - 1);
    if (keep >= 0 && keep < n) d->SetSelection(keep);
  }
  RefreshRows(true);
}

// Switching handicaps off also sets them back to entry 0, so old values do not reappear when the
// switch is turned on again.
void SkirmishSetupScreen::ApplyHandicapSwitch() {
  if (allowHandicap_ && !allowHandicap_->checked)
    for (UIDropDownList* d : handicap_) Select(d, 0);
  RefreshRows(true);
}

// A tournament fixes both options on entry 1 and locks them. Turning it off unlocks the lists but
// does not bring back the earlier choices.
void SkirmishSetupScreen::ApplyTournamentSwitch() {
  const bool on = tournament_ && tournament_->checked;
  for (UIDropDownList* d : {fate_, resources_}) {
    if (!d) continue;
    if (on) {
      d->SetSelection(1);
      d->Disable();
    } else {
      d->Enable();
    }
  }
}

// ---- levels ----

void SkirmishSetupScreen::ShowLevelInfo(int32_t line) { level_.Show(line); }

// Called after a refill of the level list. A known level is looked for again, otherwise the first
// line is taken; line -1 stands for an empty list. The row count then follows the selected level,
// so it must come after the selection.
void SkirmishSetupScreen::SelectLevelAfterFill(int32_t previousLevel) {
  if (!level_.levels) return;
  int32_t line = -1;
  if (level_.levels->ItemCount() > 0) {
    if (previousLevel >= 0) {
      line = LevelList::SelectAfterRefill(*level_.levels, previousLevel);
    } else {
      level_.levels->SetSelection(0);
      line = 0;
    }
  }
  ShowLevelInfo(line);
  const LevelInfo* level = LevelList::At(level_.SelectedLevel());
  // An empty list keeps two rows.
  SetRowCount(level ? int32_t(level->maxPlayers) : 2);
}

void SkirmishSetupScreen::LoadProfileDefaults() {
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (!p) return;
  // Runs before the stored values are read below.
  p->Validate();
  const int32_t type = p->setup.values[0];
  Select(gameType_, type);
  int32_t level = -1;
  if (level_.levels) {
    level_.levels->Clear();
    LevelList::FillControl(*level_.levels, type < 0 ? 0 : type);
    level = LevelList::IndexOfPath(LevelList::PathForName(Z_String(p->setup.lastLevel)));
  }
  SelectLevelAfterFill(level);
  // The stored skirmish defaults: allies nearby, allow handicap, tournament,
  // fate acquisition and starting resources.
  if (allies_) allies_->checked = p->setup.bytes[0] != 0;
  if (allowHandicap_) allowHandicap_->checked = p->setup.bytes[1] != 0;
  // Writing the checked field raises no event, so the handler has to be called by hand. The same
  // goes for the tournament box below.
  ApplyHandicapSwitch();
  Select(resources_, p->setup.values[3]);
  Select(fate_, p->setup.values[2]);
  if (tournament_) tournament_->checked = p->setup.bytes[2] != 0;
  // Has to come after the two selections above, so that a tournament's fixed entries replace the
  // stored ones.
  ApplyTournamentSwitch();
}

// ---- show, frame, events ----

void SkirmishSetupScreen::OnShow() {
  UIScreen::OnShow();
  F::FadeIn();
  BuildPlayerTypeEntries();
  Z_String swatch;
  // The colour lists show a run of bars drawn in the colour itself in place of a name.
  for (int i = 0; i < 30; ++i) swatch.AppendWide(u"|");
  for (int r = 0; r < kRows; ++r) {
    if (colour_[r]) colour_[r]->Clear();
    if (team_[r]) team_[r]->Clear();
    FillTypeList(r);
    Select(type_[r], 0);
    rememberedType_[r] = 0;
    // No colour is held yet. The values of the last visit would otherwise block colours when
    // defaults are picked.
    acceptedColour_[r] = -1;
    if (colour_[r])
      for (uint32_t c = 0; c < FrontEndLooks::kPlayerColors; ++c)
        colour_[r]->AddItemWithColor(swatch, FrontEndLooks::GetPlayerColor(c), int32_t(c));
    if (team_[r])
      for (int32_t t = 1; t <= kRows; ++t) team_[r]->AddItem(Number(t), t - 1);
  }
  if (background_[0]) background_[0]->SetColor(kLocalTint);
  // Must be set before the defaults for row 1 are picked: they search teams 0 to rowCount_ - 1 and
  // consider just rows below rowCount_.
  rowCount_ = 2;
  // Row 0: the local player.
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  if (type_[0]) {
    Z_String name;
    ProfileManager::GetCurrentPlayerName(name);
    type_[0]->Clear();
    type_[0]->SetBoxText(name);
    SetEnabled(type_[0], false);
  }
  // A stored colour outside 0..kRows - 1 falls back to 0.
  const int32_t colour = p && p->info.gamePrefs[1] >= 0 && p->info.gamePrefs[1] < kRows ? p->info.gamePrefs[1] : 0;
  ApplyColour(0, colour);
  Select(team_[0], 0);
  Select(handicap_[0], p ? p->info.gamePrefs[2] : 0);
  // The profile's side: 0 random, 1 good, 2 evil.
  const int32_t side = p ? p->info.gamePrefs[0] : 1;
  // The list order is good, evil, random, so the profile's 0, 1, 2 become entries 2, 0, 1.
  Select(side_[0], side == 0 ? 2 : side - 1);
  // Row 1: the built-in computer player when it is listed.
  InitRowDefaults(1);
  int32_t builtIn = -1;
  for (size_t i = 0; i < types_.size(); ++i)
    if (types_[i].profileIndex == 0) {
      builtIn = int32_t(i) + 1;
      break;
    }
  if (type_[1]) type_[1]->SetSelection(builtIn);
  rememberedType_[1] = builtIn > 0 ? builtIn : 0;
  // Comes after row 1 is filled. It ends in SetRowCount, which closes rows from the current count
  // of 2 upward and so keeps the computer player just chosen.
  LoadProfileDefaults();
  if (timeLimit_) {
    timeLimit_->Clear();
    for (int32_t m = 10; m <= 60; m += 10) timeLimit_->AddItem(Number(m), m);
    timeLimit_->SetSelection(kTimeLimitDefault);
  }
  // Read after LoadProfileDefaults, which has selected the stored game type by now. The time limit
  // is shown for the timed type alone.
  const bool timed = Selection(gameType_) == kTimedGameType;
  for (UIWidget* w : {timeLimitLabel_, static_cast<UIWidget*>(timeLimit_)}) {
    if (!w) continue;
    SetEnabled(w, timed);
    if (timed) w->Show();
    else w->Hide();
  }
}

// A game needs a level and at least one further row that is not set to closed.
bool SkirmishSetupScreen::CanStart() const {
  if (level_.SelectedLevel() < 0) return false;
  for (int r = 1; r < rowCount_; ++r)
    if (TypeSelection(r) != 0) return true;
  return false;
}

void SkirmishSetupScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  // Worked out anew on each update, so the handlers that change a row or the level need not touch
  // the start button.
  SetEnabled(start_, CanStart());
}

void SkirmishSetupScreen::OnScreenResize() {
  UIScreen::OnScreenResize();
  if (!level_.levels) return;
  const int32_t line = level_.levels->FirstSelected();
  const int32_t type = Selection(gameType_);
  // Refills the list and puts the selection back by line number, which fits because the game type,
  // and so the filter, is unchanged. Just the preview is shown again; the labels and rows stay as
  // they are.
  level_.levels->Clear();
  LevelList::FillControl(*level_.levels, type < 0 ? 0 : type);
  level_.levels->SetSelection(line);
  const UITextListItem* item = line >= 0 ? level_.levels->ItemAt(uint32_t(line)) : nullptr;
  LevelList::ShowPreview(level_.preview, item ? item->value : -1);
}

void SkirmishSetupScreen::GameTypeChanged() {
  const int32_t type = Selection(gameType_);
  const bool timed = type == kTimedGameType;
  for (UIWidget* w : {timeLimitLabel_, static_cast<UIWidget*>(timeLimit_)}) {
    if (!w) continue;
    SetEnabled(w, timed);
    if (timed) w->Show();
    else w->Hide();
  }
  // In the timed type each row plays for itself: row 3 gets team index 3, shown as 4. Disabled
  // lists are skipped.
  if (timed)
    for (int r = 0; r < kRows; ++r)
      if (team_[r] && !team_[r]->disabled) team_[r]->SetSelection(r);
  if (!level_.levels) return;
  // Read before Clear, which takes away the items the selection refers to.
  const int32_t previous = level_.SelectedLevel();
  level_.levels->Clear();
  LevelList::FillControl(*level_.levels, type < 0 ? 0 : type);
  SelectLevelAfterFill(previous);
}

// Splits by event kind first. Buttons, check boxes and selection changes are dealt with inside the
// switch and return; a closed drop-down list breaks out of it and is handled below.
void SkirmishSetupScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  const int32_t id = widget->id;
  auto rowOf = [id](const int32_t (&ids)[kRows]) {
    for (int r = 0; r < kRows; ++r)
      if (ids[r] == id) return r;
    return -1;
  };
  switch (kind) {
    case kEventButtonClicked:
      if (id == kStart) StartGame();
      else if (id == kBack) F::FadeTo(kSinglePlayerKind);
      return;
    case kEventCheckBoxOn:
    case kEventCheckBoxOff:
      if (id == kAllowHandicap) ApplyHandicapSwitch();
      else if (id == kTournament) ApplyTournamentSwitch();
      return;
    case kEventTextListSelectionChanged: {
      // A selection change merely recolours the box. Whether the colour is accepted is decided
      // when the list closes.
      if (const int r = rowOf(kColourIds); r >= 0 && colour_[r]) {
        const int32_t c = colour_[r]->FirstSelected();
        if (c >= 0) colour_[r]->SetBoxTextColor(FrontEndLooks::GetPlayerColor(uint32_t(c)));
      } else if (id == kLevelList && level_.levels) {
        const int32_t line = level_.levels->FirstSelected();
        ShowLevelInfo(line);
        const LevelInfo* level = LevelList::At(level_.SelectedLevel());
        // With no level selected the rows keep their present count.
        if (level) SetRowCount(int32_t(level->maxPlayers));
      }
      return;
    }
    case kEventDropDownClosed: break;
    default: return;
  }
  // Runs before the branches, so a row just set to closed has its texts emptied and its remembered
  // type zeroed by the time they look at it.
  RefreshRows(false);
  if (id == kGameType) {
    GameTypeChanged();
  } else if (const int r = rowOf(kColourIds); r >= 0) {
    const int32_t chosen = Selection(colour_[r]);
    // If row 0 holds colour 3 and row 2 picks 3, row 2 goes back to its accepted colour. Closed
    // rows do not block a colour.
    bool taken = false;
    for (int o = 0; o < kRows; ++o)
      if (o != r && IsRowActive(o) && acceptedColour_[o] == chosen) taken = true;
    // A colour another row has is refused: the row keeps its own.
    ApplyColour(r, taken || chosen < 0 ? acceptedColour_[r] : chosen);
  } else if (const int r = rowOf(kTypeIds); r > 0) {
    const int32_t chosen = TypeSelection(r);
    // Defaults are given just when a closed row opens. Changing from one computer player to
    // another keeps the row's side, colour, team and handicap.
    if (chosen > 0 && rememberedType_[r] == 0) InitRowDefaults(r);
    if (chosen != -1) rememberedType_[r] = chosen;
    RefreshRows(false);
  } else if (const int r = rowOf(kTeamIds); r >= 0) {
    // Undoes a team choice in the timed type, where a row stays on its own team.
    if (Selection(gameType_) == kTimedGameType) Select(team_[r], r);
  }
}

void SkirmishSetupScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  F::FadeTo(kSinglePlayerKind);
}

// ---- start ----

bool SkirmishSetupScreen::PickRandomProfile(int32_t difficulty, int32_t& profileIndex, Z_String& label) {
  // Gathers the named profiles of the difficulty, leaving out the random entries, and draws one.
  // The label comes back too, so the slot carries the name of the profile drawn. With no candidate
  // the two outputs stay unchanged.
  std::vector<const PlayerTypeEntry*> named;
  for (const PlayerTypeEntry& e : types_)
    if (!e.anyOfDifficulty && e.difficulty == difficulty) named.push_back(&e);
  if (named.empty()) return false;
  const PlayerTypeEntry* e = named[LocalRandom().Below(uint32_t(named.size()))];
  profileIndex = e->profileIndex;
  label = e->label;
  return true;
}

// Turns the controls into a setup without changing the screen. It fails for want of a level, and
// then out is left as it was.
bool SkirmishSetupScreen::BuildSetup(LocalGameSetup& out) {
  const int32_t level = level_.SelectedLevel();
  if (level < 0) return false;
  out = LocalGameSetup{};
  out.levelPath = LevelList::PathAt(level);
  out.scriptPath = Z_String();
  const int32_t type = Selection(gameType_);
  out.gameType = uint32_t(type < 0 ? 0 : type);
  if (type == kTimedGameType) {
    int32_t entry = Selection(timeLimit_);
    // No choice: the default entry, never zero minutes.
    if (entry < 0) entry = kTimeLimitDefault;
    out.timeLimitOn = 1;
    // Entry 0 is 10 minutes and entry 5 is 60.
    out.timeLimitMinutes = int16_t(entry * 10 + 10);
  } else {
    out.timeLimitMinutes = -1;
    out.timeLimitOn = 0;
  }
  const bool handicapOn = allowHandicap_ && allowHandicap_->checked;
  for (int r = 0; r < kRows; ++r) {
    LocalGameSetup::Slot& s = out.slots[r];
    // Slots of closed and surplus rows are written as well, as unoccupied with kind 2. The values
    // are set before the continue, so those rows leave the loop complete. Kind 3 marks the local
    // player and 1 a computer player.
    s.write = true;
    s.occupied = 0;
    s.kind = 2;
    s.profileIndex = 0;
    if (r >= rowCount_ || (r > 0 && TypeSelection(r) == 0)) continue;
    s.occupied = 1;
    if (r == 0) {
      s.kind = 3;
      ProfileManager::GetCurrentPlayerName(s.name);
    } else {
      s.kind = 1;
      const int32_t line = TypeSelection(r);
      const UITextListItem* item = line > 0 && type_[r] ? type_[r]->ItemAt(uint32_t(line)) : nullptr;
      const int32_t at = item ? item->value : -1;
      if (at >= 0 && size_t(at) < types_.size()) {
        const PlayerTypeEntry& e = types_[size_t(at)];
        int32_t profile = e.profileIndex;
        Z_String label = e.label;
        // The draw is made per row, so two rows with the same random entry can get the same
        // profile. Without a candidate, profile 0 is used.
        if (e.anyOfDifficulty && !PickRandomProfile(e.difficulty, profile, label)) profile = 0;
        s.profileIndex = uint32_t(profile < 0 ? 0 : profile);
        s.name = label;
      }
    }
    const int32_t handicap = Selection(handicap_[r]);
    s.handicap = handicapOn && handicap > 0 ? uint32_t(handicap) : 0;
    const int32_t team = Selection(team_[r]);
    // Teams count from 1 in the setup, so index 0 becomes 1; a missing choice becomes 0.
    s.team = team >= 0 && team < kRows ? uint32_t(team + 1) : 0;
    s.ready = 1;
    // No side chosen: random.
    const int32_t side = Selection(side_[r]);
    // Entry 0 (good) gives side 1 and entry 1 (evil) gives 2. Entry 2 or no choice gives side 1
    // with randomSide set.
    s.side = side == 1 ? 2 : 1;
    s.randomSide = side == 0 || side == 1 ? 0 : 1;
    const int32_t colour = Selection(colour_[r]);
    // Without a selection in the list, the colour the row was last granted is used.
    s.colour = colour >= 0 ? colour : acceptedColour_[r];
  }
  out.writeSkirmishOptions = true;
  out.difficulty = 1;
  out.alliesNearby = allies_ && allies_->checked ? 1 : 0;
  out.allowHandicap = handicapOn ? 1 : 0;
  const int32_t fate = Selection(fate_), resources = Selection(resources_);
  // No choice counts as entry 1, the same entry a tournament fixes.
  out.fateAcquisition = uint32_t(fate < 0 ? 1 : fate);
  out.startingResources = uint32_t(resources < 0 ? 1 : resources);
  out.tournament = tournament_ && tournament_->checked ? 1 : 0;
  return true;
}

void SkirmishSetupScreen::StartGame() {
  LocalGameSetup setup;
  if (!BuildSetup(setup)) return;
  LocalGameSetup::Start(setup);
}
