/*
 * Runs the staging room as up to eight rows of drop-downs that follow the shared game setup. Each
 * frame Update reads the setup, Mirror turns its occupied slots into row records, and RefreshRows
 * writes those into the boxes. Choices go the other way: OnControlEvent compares the boxes with
 * the records and sends lobby messages, and a record takes the new value when the setup comes back
 * with it. A row is not a slot: row 0 is the local player, and FindRow links rows and slots by
 * player id. The controls must be looked up by CreateFromDefinition before OnShow fills them.
 */
#include "frontend/StagingRoomScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ai/AIProfile.h"
#include "ai/AIProfileList.h"
#include "foundation/Z_Color.h"
#include "foundation/Z_List.h"
#include "foundation/Z_Random.h"
#include "frontend/ChatLog.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/PlayerTypeEntry.h"
#include "frontend/ScreenManager.h"
#include "frontend/SetupScreenParts.h"
#include "net/MultiplayerSession.h"
#include "online/OnlineClient.h"
#include "online/PeerClient.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEditBox.h"
#include "ui/UIEffect.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"
#include "ui/UILabel.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"
#include "ui/UIWidget.h"

namespace staging_room {

using F = FrontEndFlow;
using Lobby = StagingLobby;

const Z_Color kLocalFrame(1.0f, 1.0f, 0.6f, 0.2f), kClosedFrame(0.0f, 0.0f, 0.0f, 0.57f),
    kOpenFrame(1.0f, 1.0f, 1.0f, 0.31f), kButtonRed(1.0f, 0.0f, 0.0f, 1.0f);
constexpr float kRowHeight = 0.125f * 0.28731683f, kFrameSlack = 0.006f;
constexpr float kPhaseStep = 0.06f, kPi = 3.14159265f;

int32_t Selection(const UIDropDownList* d) { return d ? d->FirstSelected() : -1; }

void Select(UIDropDownList* d, int32_t entry) {
  if (d) d->SetSelection(entry);
}

// No selection and no text in the box.
void Blank(UIDropDownList* d) {
  if (!d) return;
  d->ClearSelection();
  d->SetBoxText(Z_String());
}

// Selects the entry when the list has it; nothing selected otherwise (a
// peer's value past the list shows as no choice rather than a wrong one).
void SelectIfListed(UIDropDownList* d, int32_t entry) {
  if (!d) return;
  if (entry >= 0 && uint32_t(entry) < d->ItemCount()) d->SetSelection(entry);
  else Blank(d);
}

Z_String Number(int32_t n) { return Z_String(std::to_string(n).c_str()); }

Z_String Wide(const std::u16string& s) { return Z_String(s.c_str()); }

// The chat handler carries no user pointer, so ChatLine finds its screen here. OnShow sets it and
// OnHide clears it; in between, a line reaches the room that is up.
StagingRoomScreen* gShown = nullptr;

void SessionEvent(int32_t type, int32_t a, int32_t b, void* user) {
  if (auto* screen = static_cast<StagingRoomScreen*>(user)) screen->OnSessionEvent(type, a, b);
}

void ChatLine(const std::u16string& text, const std::u16string& name, int32_t kind) {
  if (gShown) gShown->OnChatLine(text, name, kind);
}

void Trace(const char* text) {
  if (F::services.trace) F::services.trace("staging", text);
}

}  // namespace staging_room

using namespace staging_room;

StagingRoomScreen* StagingRoomScreen::Instance() {
  return dynamic_cast<StagingRoomScreen*>(ScreenManager::PeekScreen(kKind));
}

Z_Random& StagingRoomScreen::LocalRandom() { return SetupScreenParts::LocalRandom(); }

bool StagingRoomScreen::CreateFromDefinition(uint32_t handle) {
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  SetupScreenParts::FindDropDowns(*this, kPlayerIds, kRows, player_);
  SetupScreenParts::FindDropDowns(*this, kSideIds, kRows, side_);
  SetupScreenParts::FindDropDowns(*this, kColourIds, kRows, colour_);
  SetupScreenParts::FindDropDowns(*this, kTeamIds, kRows, team_);
  SetupScreenParts::FindDropDowns(*this, kHandicapIds, kRows, handicap_);
  for (int r = 0; r < kRows; ++r) {
    frame_[r] = GetControlById(kFrameIds[r]);
    notReady_[r] = dynamic_cast<UIEffect*>(GetControlById(kNotReadyIds[r]));
    ready_[r] = dynamic_cast<UIEffect*>(GetControlById(kReadyIds[r]));
  }
  for (int i = 0; i <= kRows; ++i) separator_[i] = GetControlById(kSeparatorIds[i]);
  for (int i = 0; i < 3; ++i) sized_[i] = GetControlById(kSizedFrames[i]);
  chat_ = dynamic_cast<UITextList*>(GetControlById(kChatList));
  entry_ = dynamic_cast<UIEditBox*>(GetControlById(kChatEntry));
  settings_ = GetControlById(kSettings);
  readyStart_ = dynamic_cast<UILabel*>(GetControlById(kReadyStart));
  preview_ = dynamic_cast<UIImage*>(GetControlById(kPreview));
  // The order must match the values array in WriteDetails, which pairs caption and value by index
  // and treats the last entry as the time limit.
  const int32_t details[kDetails] = {kGameType, kPlayers, kResources, kFate, kHandicaps, kAllies, kTournament, kTimeLimit};
  for (int i = 0; i < kDetails; ++i) details_[i] = dynamic_cast<UILabel*>(GetControlById(details[i]));
  captionsTaken_ = false;
  return true;
}

void StagingRoomScreen::Release() {
  UIScreen::Release();
  for (int r = 0; r < kRows; ++r) {
    player_[r] = side_[r] = colour_[r] = team_[r] = handicap_[r] = nullptr;
    frame_[r] = nullptr;
    notReady_[r] = ready_[r] = nullptr;
    rows_[r] = Row{};
  }
  local_ = nullptr;
  for (UIWidget*& w : separator_) w = nullptr;
  for (UIWidget*& w : sized_) w = nullptr;
  chat_ = nullptr;
  entry_ = nullptr;
  settings_ = nullptr;
  readyStart_ = nullptr;
  preview_ = nullptr;
  for (UILabel*& l : details_) l = nullptr;
  captionsTaken_ = false;
}

// ---- the computer choices ----

void StagingRoomScreen::BuildChoices() {
  // Fills choices_, whose order fixes the meaning of the entries in the player lists. It therefore
  // has to run before FillPlayerList, and the lists need refilling whenever it runs again.
  AIProfileList& profiles = AIProfileList::Instance();
  if (profiles.Count() == 0) profiles.Build();
  Z_String computer, any, difficulty[4];
  FrontEndLooks::GetScreenText(this, kComputerText, computer);
  FrontEndLooks::GetScreenText(this, kAnyProfileText, any);
  for (uint32_t d = 0; d < 4; ++d) FrontEndLooks::GetScreenText(this, kFirstDifficultyText + d, difficulty[d]);
  // The entries in the skirmish's order: difficulty, then the profiles by
  // name (letter case ignored), then the any-profile choice.
  std::vector<PlayerTypeEntry> entries;
  // Marks the difficulties that have at least one profile, so the any-profile choice is offered
  // just for those. With profiles of difficulty 0 and 2 alone, two such entries are added.
  bool seen[4] = {};
  for (uint32_t k = 0; k < profiles.Count(); ++k) {
    const AIProfile* p = profiles.GetProfile(k);
    if (!p) continue;
    const int32_t d = std::clamp(p->difficulty, 0, 3);
    PlayerTypeEntry e;
    e.profileIndex = int32_t(k);
    e.difficulty = d;
    e.label = computer;
    e.label.AppendWide(u" ");
    e.label.Append(p->name);
    e.label.AppendWide(u" (");
    e.label.Append(difficulty[d]);
    e.label.AppendWide(u")");
    seen[d] = true;
    entries.push_back(e);
  }
  for (int32_t d = 0; d < 4; ++d) {
    if (!seen[d]) continue;
    PlayerTypeEntry e;
    e.anyOfDifficulty = 1;
    e.difficulty = d;
    e.label = any;
    e.label.AppendWide(u" (");
    e.label.Append(difficulty[d]);
    e.label.AppendWide(u")");
    entries.push_back(e);
  }
  Z_List<PlayerTypeEntry> order;
  order.Init(uint32_t(entries.empty() ? 1 : entries.size()), 16);
  // The list holds pointers into entries, so the vector must be complete by now; another push_back
  // could move its elements. choices_ then takes copies, which outlive this function.
  for (PlayerTypeEntry& e : entries) order.Add(&e);
  order.SetCompare(&PlayerTypeEntry::Less);
  order.Sort(true);
  choices_.clear();
  for (PlayerTypeEntry* e = order.First(); e; e = order.Next())
    choices_.push_back({e->profileIndex, e->anyOfDifficulty != 0, e->difficulty, e->label});
}

void StagingRoomScreen::FillPlayerList(int row) {
  UIDropDownList* d = player_[row];
  if (!d) return;
  // Entry positions carry meaning: RowState reads 1 as closed and 2 or more as a computer, and
  // ChangeSlot subtracts 2 to index choices_.
  d->Clear();
  Z_String open, closed;
  FrontEndLooks::GetScreenText(this, kOpenText, open);
  FrontEndLooks::GetScreenText(this, kClosedText, closed);
  d->AddItem(open, 0);
  d->AddItem(closed, 1);
  // Item values are positions, never pointers.
  for (size_t i = 0; i < choices_.size(); ++i) d->AddItem(choices_[i].text, int32_t(i) + 2);
}

void StagingRoomScreen::FillColourLines(int row) {
  UIDropDownList* d = colour_[row];
  if (!d) return;
  d->Clear();
  const Z_String lines(u"|||||||||||");
  for (uint32_t c = 0; c < FrontEndLooks::kPlayerColors; ++c)
    d->AddItemWithColor(lines, FrontEndLooks::GetPlayerColor(c), int32_t(c));
}

// ---- rows ----

int StagingRoomScreen::FindRow(int32_t playerId) const {
  for (int r = 0; r < kRows; ++r)
    if (rows_[r].record && rows_[r].record->playerId == playerId) return r;
  return -1;
}

int32_t StagingRoomScreen::RowState(int row) const {
  // Gives 0 for an open row, 1 for closed, 3 for a computer, 2 for any other occupant and 4 for a
  // row past the row count. The player box is asked before the record: a host that has just picked
  // entry 5 in row 2 gets 3 although no record has arrived, and Place relies on that to find the
  // row for the computer. Row 0 is exempt because its list holds the local name, not these
  // choices.
  if (row < 0 || row >= rowCount_) return 4;
  const int32_t shown = Selection(player_[row]);
  if (row > 0 && shown == 1) return 1;
  if (row > 0 && shown >= 2) return 3;
  const Record* r = rows_[row].record.get();
  if (!r) return 0;
  return r->kind == 1 ? 3 : 2;
}

std::unique_ptr<StagingRoomScreen::Record> StagingRoomScreen::RecordOf(const StagingLobby::Setup& setup,
                                                                       int32_t slot) const {
  const StagingLobby::Slot& s = setup.slots[slot];
  auto r = std::make_unique<Record>();
  r->name = s.name;
  if (s.kind == 1 && s.anyProfile) {
    // The any-profile choice's own name, in this machine's words.
    Z_String difficulty;
    FrontEndLooks::GetScreenText(this, kAnyProfileText, r->name);
    FrontEndLooks::GetScreenText(this, kFirstDifficultyText + uint32_t(std::clamp(s.difficulty, 0, 3)), difficulty);
    r->name.AppendWide(u" (");
    r->name.Append(difficulty);
    r->name.AppendWide(u")");
  }
  r->playerId = slot;
  r->colour = s.colour;
  // Lists count from 0 while the setup's teams start at 1: team 3 becomes index 2, and team 0
  // becomes -1, which shows as no choice.
  r->teamIndex = int32_t(s.team) - 1;
  r->handicap = int32_t(s.handicap);
  // The side list holds side 1, side 2 and random at 0, 1 and 2; the random flag wins over the
  // stored side. SendChanges undoes this mapping.
  r->sideIndex = s.randomSide ? 2 : (s.side == 2 ? 1 : 0);
  r->displayName = r->name;
  r->kind = s.kind;
  r->difficulty = s.difficulty;
  r->profile = s.profile;
  r->anyProfile = s.anyProfile;
  r->ready = s.ready;
  return r;
}

void StagingRoomScreen::Place(std::unique_ptr<Record> record) {
  if (!record) return;
  // Copying into the existing object keeps its address, so local_ stays valid through the update
  // that Mirror makes each frame.
  if (const int at = FindRow(record->playerId); at >= 0) {
    // Updated in place: the row keeps its one record.
    *rows_[at].record = *record;
    return;
  }
  // Row 0 is the local player's alone.
  const bool own = record->playerId == StagingLobby::LocalSlot();
  // For the local player the loop covers row 0 alone, for others rows 1 up to the count. When no
  // row suits, the record is dropped and the next Mirror pass tries again.
  for (int r = own ? 0 : 1; r < (own ? 1 : rowCount_) && r < kRows; ++r) {
    if (rows_[r].record) continue;
    const int32_t state = RowState(r);
    // The host keeps a computer for a row whose box already shows a computer choice, so it lands
    // where it was picked. A guest has made no such choice, so there an open row will do. A human
    // takes an open row or one marked for a computer, but not a closed one.
    const bool suits = record->kind == 1 ? (hosting_ ? state == 3 : (state == 0 || state == 3))
                                         : (state == 0 || state == 3);
    if (!suits) continue;
    rows_[r].record = std::move(record);
    return;
  }
}

void StagingRoomScreen::RemoveRecord(int row) {
  Row& r = rows_[row];
  if (!r.record) return;
  if (local_ == r.record.get()) local_ = nullptr;
  r.record.reset();
}

void StagingRoomScreen::ShowRecord(int row) {
  const Record* rec = rows_[row].record.get();
  if (!rec) return;
  // A list the player has open is left alone, since this runs every frame and would undo the
  // choice being made. For the rest, box and record agree afterwards, which SendChanges takes as
  // nothing to send.
  if (player_[row] && !player_[row]->IsOpen()) player_[row]->SetBoxText(rec->displayName);
  if (side_[row] && !side_[row]->IsOpen()) SelectIfListed(side_[row], rec->sideIndex);
  if (team_[row] && !team_[row]->IsOpen()) SelectIfListed(team_[row], rec->teamIndex);
  if (handicap_[row] && !handicap_[row]->IsOpen()) SelectIfListed(handicap_[row], rec->handicap);
  if (UIDropDownList* d = colour_[row]; d && !d->IsOpen()) {
    if (rec->colour >= 0 && rec->colour < int32_t(FrontEndLooks::kPlayerColors) &&
        uint32_t(rec->colour) < d->ItemCount()) {
      d->SetSelection(rec->colour);
      const Z_Color c = FrontEndLooks::GetPlayerColor(uint32_t(rec->colour));
      d->SetBoxTextColor(c);
      d->SetSelectedTextColor(c);
    } else {
      Blank(d);
    }
  }
}

void StagingRoomScreen::ApplyEnabling() {
  const StagingLobby::Setup setup = Lobby::Read();
  const bool handicaps = setup.allowHandicap;
  auto set = [](UIWidget* w, bool on) {
    if (!w) return;
    if (on) FrontEndLooks::EnableOptionControl(w);
    else FrontEndLooks::DisableOptionControl(w);
  };
  // Row 0: the local player's own choices, locked while a guest is ready.
  const bool locked = !hosting_ && local_ && local_->ready;
  set(player_[0], false);
  set(side_[0], !locked);
  set(colour_[0], !locked);
  set(team_[0], !locked);
  set(handicap_[0], !locked && handicaps);
  // A guest can change nothing outside row 0. The host can pick who holds any row within the
  // count, but the side, colour, team and handicap are open to it for computers alone, as a human
  // sends their own.
  for (int r = 1; r < kRows; ++r) {
    const int32_t state = RowState(r);
    if (!hosting_ || state == 4) {
      for (UIWidget* w : {static_cast<UIWidget*>(player_[r]), static_cast<UIWidget*>(side_[r]),
                          static_cast<UIWidget*>(colour_[r]), static_cast<UIWidget*>(team_[r]),
                          static_cast<UIWidget*>(handicap_[r])})
        set(w, false);
      continue;
    }
    const bool computer = state == 3;
    set(player_[r], true);
    set(side_[r], computer);
    set(colour_[r], computer);
    set(team_[r], computer);
    set(handicap_[r], computer && handicaps);
  }
}

void StagingRoomScreen::RefreshRows() {
  for (int r = 0; r < kRows; ++r) {
    const int32_t state = RowState(r);
    if (rows_[r].record && (r == 0 || state == 2 || state == 3)) ShowRecord(r);
  }
  for (int r = 1; r < kRows; ++r)
    if (frame_[r]) frame_[r]->SetColor(RowState(r) == 1 ? kClosedFrame : kOpenFrame);
  ApplyEnabling();
  for (int r = 1; r < kRows; ++r) {
    const int32_t state = RowState(r);
    if (state != 0 && state != 1 && state != 4) continue;
    for (UIDropDownList* d : {side_[r], colour_[r], team_[r], handicap_[r]}) Blank(d);
    if (state == 4) Blank(player_[r]);
  }
  // A record of a slot below the row count that sits in a row beyond it
  // (the count went down) moves up, its team cleared when it is gone.
  for (int r = std::max(1, rowCount_); r < kRows; ++r) {
    if (!rows_[r].record || rows_[r].record->playerId >= rowCount_) continue;
    Record& rec = *rows_[r].record;
    // Team numbers run up to the row count: with 4 rows, index 4 means team 5 and is cleared,
    // while index 3, team 4, stays.
    if (hosting_ && rec.teamIndex + 1 >= rowCount_ + 1 && Lobby::services.sendTeam)
      Lobby::services.sendTeam(rec.playerId, 0);
    for (int to = 1; to < rowCount_; ++to) {
      // A row is free for the move when it has no record or one of kind 0. Moving the pointer
      // keeps the record's address, so local_ stays right if it is the one moved.
      if (rows_[to].record && rows_[to].record->kind != 0) continue;
      // The row that takes it gives up what it held.
      if (rows_[to].record && local_ == rows_[to].record.get()) local_ = nullptr;
      rows_[to].record = std::move(rows_[r].record);
      break;
    }
  }
  StepIndicators();
}

namespace {
// An indicator's effect plays (shown) or stops (hidden, its particles end).
void PlayIndicator(UIEffect* e, bool on) {
  if (!e) return;
  if (on) {
    e->Show();
    e->RestartEffect();
  } else {
    e->StopEffect();
    e->Hide();
  }
}
}  // namespace

void StagingRoomScreen::StepIndicators() {
  for (int r = 0; r < kRows; ++r) {
    Row& row = rows_[r];
    if (!row.record || r >= rowCount_) {
      if (row.shown) {
        PlayIndicator(notReady_[r], false);
        PlayIndicator(ready_[r], false);
      }
      row.shown = row.shownReady = row.animating = false;
      continue;
    }
    const bool ready = row.record->ready;
    if (!row.shown || ready != row.shownReady) {
      // The one of the new state starts, the other stops, and both fade in.
      row.shown = true;
      row.shownReady = ready;
      row.animating = true;
      row.phase = 0.0f;
      PlayIndicator(ready ? ready_[r] : notReady_[r], true);
      PlayIndicator(ready ? notReady_[r] : ready_[r], false);
    }
    if (!row.animating) continue;
    // The step counts calls, not time. The phase runs from 0 to pi in 53 steps of 0.06, the last
    // one cut short so that it ends exactly on kPi; alpha climbs from about 0.42 to about 1.0 at
    // the middle and returns to 0.38.
    row.phase = std::min(kPi, row.phase + kPhaseStep);
    const float alpha = 0.38f + 0.62f * std::sin(row.phase);
    for (UIEffect* e : {notReady_[r], ready_[r]})
      if (e) e->SetColor(Z_Color(1.0f, 1.0f, 1.0f, alpha));
    if (row.phase >= kPi) row.animating = false;
  }
}

void StagingRoomScreen::StopIndicators() {
  for (int r = 0; r < kRows; ++r) {
    PlayIndicator(notReady_[r], false);
    PlayIndicator(ready_[r], false);
    rows_[r].shown = rows_[r].shownReady = rows_[r].animating = false;
    rows_[r].phase = 0.0f;
  }
}

// The old and new counts decide which rows change: going from 8 to 5 empties rows 5 to 7, going
// back opens them again. Row 0 is left out of both, as it belongs to the local player. A count
// outside 1 to 8 is clamped.
void StagingRoomScreen::SetRowCount(int32_t n) {
  n = std::clamp(n, 1, int32_t(kRows));
  const int32_t old = rowCount_;
  rowCount_ = n;
  // Eight rows make 0.28731683 of height, so one row is an eighth of that, about 0.0359. Four rows
  // come to 0.1437 plus the slack of 0.006, about 0.1497.
  const float height = float(n) * kRowHeight + kFrameSlack;
  for (UIWidget* w : sized_)
    if (w) w->SetSize(w->width, height);
  for (int r = 0; r < kRows; ++r)
    if (frame_[r]) {
      if (r < n) frame_[r]->Show();
      else frame_[r]->Hide();
    }
  for (int i = 0; i <= kRows; ++i)
    if (separator_[i]) {
      if (i <= n) separator_[i]->Show();
      else separator_[i]->Hide();
    }
  for (int r = std::max(old, 1); r < n; ++r) {
    Select(player_[r], 0);
    // remembered is set along with the box, so that ChangeSlot does not take the new selection for
    // the player's own choice.
    rows_[r].remembered = 0;
    FillColourLines(r);
  }
  for (int r = std::max(n, 1); r < old && r < kRows; ++r) {
    RemoveRecord(r);
    if (colour_[r]) colour_[r]->Clear();
    Select(player_[r], 0);
    rows_[r].remembered = 0;
  }
  for (int r = 0; r < kRows; ++r) {
    UIDropDownList* d = team_[r];
    if (!d) continue;
    // The team list is refilled with one team per row, so the selection has to be kept by hand.
    // Going from 8 rows to 4, index 2 is selected again, while index 5 no longer exists and is
    // cleared.
    const int32_t keep = Selection(d);
    d->Clear();
    for (int32_t t = 1; t <= n; ++t) d->AddItem(Number(t), t - 1);
    if (keep >= 0 && keep < n) {
      d->SetSelection(keep);
    } else if (keep >= n && rows_[r].record) {
      // The team is gone with its rows: none, on every machine.
      Blank(d);
      // The host sends for every row and a guest for its own row 0 alone, so guests do not repeat
      // the message for other slots.
      if ((hosting_ || r == 0) && Lobby::services.sendTeam) Lobby::services.sendTeam(rows_[r].record->playerId, 0);
    }
  }
  RefreshRows();
}

// Empty rows are not tied to particular slots, so the number of closed rows is matched to the
// number of closed slots, not row to slot. With 1 closed row and 3 closed slots d is -2, and the
// last two open rows turn closed; with d positive, closed rows reopen from the top.
void StagingRoomScreen::MatchClosedRows() {
  const StagingLobby::Setup setup = Lobby::Read();
  int32_t closedRows = 0, closedSlots = 0;
  for (int r = 0; r < rowCount_; ++r) closedRows += RowState(r) == 1;
  const uint32_t max = std::min<uint32_t>(setup.maxPlayers, StagingLobby::kSlots);
  for (uint32_t s = 0; s < max; ++s) closedSlots += !setup.slots[s].occupied && setup.slots[s].kind == 2;
  int32_t d = closedRows - closedSlots;
  // Only the display follows; each pass stops when no row of the state it
  // needs is left.
  for (int r = rowCount_ - 1; d < 0 && r >= 1; --r)
    if (RowState(r) == 0 && !rows_[r].record) {
      Select(player_[r], 1);
      rows_[r].remembered = 1;
      ++d;
    }
  for (int r = 1; d > 0 && r < rowCount_; ++r)
    if (RowState(r) == 1) {
      Select(player_[r], 0);
      rows_[r].remembered = 0;
      --d;
    }
}

void StagingRoomScreen::Mirror() {
  const StagingLobby::Setup setup = Lobby::Read();
  const int32_t localSlot = Lobby::LocalSlot();
  for (int32_t s = 0; s < StagingLobby::kRows; ++s) {
    const StagingLobby::Slot& slot = setup.slots[s];
    if (slot.occupied) {
      Place(RecordOf(setup, s));
      if (s == localSlot) {
        const int at = FindRow(s);
        local_ = at >= 0 ? rows_[at].record.get() : nullptr;
      }
      continue;
    }
    const int at = FindRow(s);
    // A slot without a row has nothing to remove, which also keeps the room open for a guest whose
    // own slot has not been described yet. A slot someone is joining keeps its row.
    if (at < 0 || slot.joining) continue;
    if (s == localSlot || s == Lobby::HostSlot() || s == 0) {
      // The host or this player is gone from the setup: the room closes.
      StopIndicators();
      Leave();
      return;
    }
    if (Selection(player_[at]) != 1) {
      Select(player_[at], 0);
      rows_[at].remembered = 0;
    }
    RemoveRecord(at);
  }
  RefreshRows();
}

// ---- details ----

void StagingRoomScreen::WriteDetails() {
  // The labels hold their captions until the first write, so they are saved once before it; taking
  // them later would append a value to a caption that already has one. CreateFromDefinition resets
  // the flag for fresh labels.
  if (!captionsTaken_) {
    for (int i = 0; i < kDetails; ++i)
      if (details_[i]) captions_[i] = details_[i]->text;
    captionsTaken_ = true;
  }
  const StagingLobby::Setup setup = Lobby::Read();
  const Z_String values[kDetails] = {GameOptionTexts::GameTypeText(int32_t(setup.gameType)),
                                     GameOptionTexts::PlayerCountText(int32_t(setup.maxPlayers)),
                                     GameOptionTexts::LevelOptionText(int32_t(setup.startingResources)),
                                     GameOptionTexts::LevelOptionText(int32_t(setup.fateAcquisition)),
                                     GameOptionTexts::YesNoText(setup.allowHandicap ? 1 : 0),
                                     GameOptionTexts::YesNoText(setup.alliesNearby ? 1 : 0),
                                     GameOptionTexts::YesNoText(setup.tournament ? 1 : 0),
                                     Number(setup.timeLimitMinutes)};
  const bool timed = setup.gameType == uint32_t(kTimedGameType);
  for (int i = 0; i < kDetails; ++i) {
    if (!details_[i]) continue;
    Z_String text = captions_[i];
    text.AppendWide(u" ");
    text.Append(values[i]);
    if (details_[i]->text.Compare(text, true) != 0) details_[i]->SetText(text);
  }
  if (details_[kDetails - 1]) {
    if (timed) details_[kDetails - 1]->Show();
    else details_[kDetails - 1]->Hide();
  }
  const int32_t level = LevelList::IndexOfPath(setup.mapPath);
  if (auto* name = dynamic_cast<UILabel*>(GetControlById(kMapName))) {
    const Z_String shown = level >= 0 ? LevelList::NameAt(level) : setup.mapPath;
    if (name->text.Compare(shown, true) != 0) name->SetText(shown);
  }
  // The map check rebuilds the level list: a new preview is shown again.
  const LevelInfo* info = LevelList::At(level);
  const uint32_t picture = info ? info->preview : 0;
  // OnShow sets shownLevel_ to -2, a number no level in the list has, so a listed map gets its
  // preview drawn on the first pass of each showing.
  if (level != shownLevel_ || picture != shownPreview_) {
    LevelList::ShowPreview(preview_, level);
    shownLevel_ = level;
    shownPreview_ = picture;
  }
}

// ---- show, frame, events ----

void StagingRoomScreen::OnShow() {
  UIScreen::OnShow();
  leaving_ = false;
  shownLevel_ = -2;
  shownPreview_ = 0;
  // The chat's frame under its list.
  if (UIWidget* frame = GetControlById(kChatFrame)) frame->layer = kChatFrameLayer;
  if (chat_) chat_->layer = kChatListLayer;
  SortControls();
  F::FadeIn();
  // Without a local or host slot there is no session to show. Leaving here means no handler is
  // installed, and OnHide then has none to remove.
  if (Lobby::LocalSlot() < 0 || Lobby::HostSlot() < 0) {
    Leave();
    return;
  }
  const StagingLobby::Setup setup = Lobby::Read();
  Z_String gameName = setup.gameName;
  if (gameName.IsEmpty()) FrontEndLooks::GetScreenText(this, kNoNameText, gameName);
  for (int32_t id : {kGameName, kGameNameShadow})
    if (auto* label = dynamic_cast<UILabel*>(GetControlById(id))) label->SetText(gameName);
  if (settings_) settings_->Enable();
  if (OnlineClient::Instance().IsStarted()) OnlineClient::Instance().ClearListeners();
  // Session events stay off while the rows are rebuilt; this screen's own handler goes in further
  // down, once the rows are filled.
  MultiplayerSession::ClearEventHandler();
  BuildChoices();
  local_ = nullptr;
  for (int r = 0; r < kRows; ++r) {
    rows_[r] = Row{};
    FillPlayerList(r);
    for (UIDropDownList* d : {player_[r], side_[r], colour_[r], team_[r], handicap_[r]}) Blank(d);
    FillColourLines(r);
  }
  StopIndicators();
  if (chat_) chat_->Clear();
  rowCount_ = 0;
  SetRowCount(int32_t(setup.maxPlayers == 0 ? StagingLobby::kRows : setup.maxPlayers));
  // The local player lands in row 0, which shows the name alone.
  const int32_t localSlot = Lobby::LocalSlot();
  // A guest's own slot is described a moment after the join: until then the
  // row waits for it (Mirror places it).
  if (localSlot >= 0 && localSlot < StagingLobby::kRows && setup.slots[localSlot].occupied) {
    Place(RecordOf(setup, localSlot));
    const int at = FindRow(localSlot);
    local_ = at >= 0 ? rows_[at].record.get() : nullptr;
  }
  // Row 0 gets a list of one entry, the local name, in place of the open, closed and computer
  // entries. The list is disabled, and RowState and ChangeSlot leave its selection out.
  if (UIDropDownList* d = player_[0]) {
    d->Clear();
    if (local_) {
      d->AddItem(local_->displayName, 0);
      d->SetSelection(0);
    }
    FrontEndLooks::DisableOptionControl(d);
  }
  ShowRecord(0);
  if (frame_[0]) frame_[0]->SetColor(kLocalFrame);
  hosting_ = Lobby::Hosting();
  FrontEndLooks::RestartHighlightPulse();
  if (settings_) {
    if (hosting_) {
      settings_->Enable();
      settings_->Show();
    } else {
      settings_->Hide();
      settings_->Disable();
    }
  }
  // This touches the local record and sends nothing, so the host's row starts out as ready; the
  // next Mirror pass overwrites it with the setup's value.
  if (hosting_ && local_) local_->ready = true;
  WriteDetails();
  StopIndicators();
  gShown = this;
  if (Lobby::services.setChatHandler) Lobby::services.setChatHandler(&ChatLine);
  MultiplayerSession::SetEventHandler(&SessionEvent, this);
  if (entry_) entry_->Enable();
  RefreshRows();
  // The map: the host checks its own against its list, which raises the
  // map notices; a guest whose setup names a map it lacks hears it now.
  if (hosting_) {
    if (Lobby::services.checkOwnMap) Lobby::services.checkOwnMap();
  } else if (!setup.mapPath.IsEmpty() && !setup.mapPresent) {
    OnSessionEvent(8, -1, setup.mapDiffers ? kMapDiffersText : kMapMissingText);
  }
  Trace(hosting_ ? "shown as host" : "shown as guest");
}

void StagingRoomScreen::OnHide() {
  UIScreen::OnHide();
  // The handlers this screen installed go with it (the battle after the
  // start has its own ways of hearing the session).
  if (gShown == this) {
    gShown = nullptr;
    if (Lobby::services.setChatHandler) Lobby::services.setChatHandler(nullptr);
    MultiplayerSession::ClearEventHandler();
  }
}

void StagingRoomScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  // While the room is leaving or its input is off, nothing follows the setup, which Leave may
  // already have reset.
  if (!IsInputEnabled() || leaving_) return;
  // With a message on screen the room waits: the notice would otherwise vanish with it, and its OK
  // does the leaving where that is due.
  if (Lobby::HostSlot() < 0 && !MessageShown()) {
    Leave();
    return;
  }
  MatchClosedRows();
  const StagingLobby::Setup setup = Lobby::Read();
  if (readyStart_) {
    readyStart_->SetColor(kButtonRed);
    int32_t inUse = 0;
    for (int32_t s = 0; s < StagingLobby::kRows; ++s) inUse += setup.slots[s].occupied;
    Z_String label;
    if (hosting_) {
      FrontEndLooks::GetScreenText(this, kStartText, label);
      readyStart_->Show();
      // The same test as in ReadyOrStart: at least two occupied slots and everyone ready. While it
      // fails the host gets the settings button back, which pressing start had disabled.
      if (inUse > 1 && MultiplayerSession::AllReady()) {
        readyStart_->Enable();
        FrontEndLooks::PulseHighlight(readyStart_);
      } else {
        readyStart_->Disable();
        if (settings_) {
          settings_->Enable();
          settings_->Show();
        }
      }
    } else {
      if (setup.mapPresent) readyStart_->Enable();
      else readyStart_->Disable();
      readyStart_->Show();
      if (settings_) {
        settings_->Hide();
        settings_->Disable();
      }
      const bool ready = local_ && local_->ready;
      FrontEndLooks::GetScreenText(this, ready ? kNotReadyText : kReadyText, label);
      if (!ready) FrontEndLooks::PulseHighlight(readyStart_);
    }
    if (readyStart_->text.Compare(label, true) != 0) readyStart_->SetText(label);
  }
  Mirror();
  if (leaving_) return;
  WriteDetails();
  const uint32_t wanted = setup.maxPlayers == 0 ? StagingLobby::kRows : setup.maxPlayers;
  if (int32_t(wanted) != rowCount_) SetRowCount(int32_t(wanted));
}

void StagingRoomScreen::OnScreenResize() {
  UIScreen::OnScreenResize();
  const StagingLobby::Setup setup = Lobby::Read();
  LevelList::ShowPreview(preview_, LevelList::IndexOfPath(setup.mapPath));
}

void StagingRoomScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  const int32_t id = widget->id;
  auto rowOf = [id](const int32_t (&ids)[kRows]) {
    for (int r = 0; r < kRows; ++r)
      if (ids[r] == id) return r;
    return -1;
  };
  // Button clicks are handled and done with; a selection change in an open list previews a colour
  // and sends nothing. Only the closing of a list goes on past the switch, so one visit to a list
  // leads to at most one round of messages.
  switch (kind) {
    case kEventButtonClicked: {
      char line[32];
      std::snprintf(line, sizeof line, "button %d", id);
      Trace(line);
      if (id == kSend) SendChat();
      else if (id == kSettings) F::GoTo(kSettingsKind);
      else if (id == kReadyStart) ReadyOrStart();
      else if (id == kLeave) Leave();
      return;
    }
    case kEventTextListSelectionChanged:
      // The colour under the pointer, previewed in the box.
      if (const int r = rowOf(kColourIds); r >= 0 && colour_[r]) {
        const int32_t c = colour_[r]->FirstSelected();
        if (c >= 0) colour_[r]->SetBoxTextColor(FrontEndLooks::GetPlayerColor(uint32_t(c)));
      }
      return;
    case kEventDropDownClosed: break;
    default: return;
  }
  if (const int r = rowOf(kColourIds); r >= 0 && rows_[r].record) {
    const Record& rec = *rows_[r].record;
    const int32_t chosen = Selection(colour_[r]);
    bool taken = false;
    if (rec.kind != 3) {
      const StagingLobby::Setup setup = Lobby::Read();
      for (int32_t s = 0; s < StagingLobby::kRows; ++s)
        if (s != rec.playerId && setup.slots[s].occupied && setup.slots[s].ready && setup.slots[s].colour == chosen)
          taken = true;
    }
    // A computer does not take a ready player's colour: the old one stays.
    const int32_t shown = taken || chosen < 0 ? rec.colour : chosen;
    // After a refusal the box holds the record's colour again, so SendChanges below finds no
    // difference and sends nothing for it.
    SelectIfListed(colour_[r], shown);
    if (shown >= 0) colour_[r]->SetBoxTextColor(FrontEndLooks::GetPlayerColor(uint32_t(shown)));
  } else if (const int p = rowOf(kPlayerIds); p > 0) {
    ChangeSlot(p, Selection(player_[p]));
  }
  // Sending must come first: RefreshRows writes the old record values back into the boxes and
  // would wipe out the choice before it was compared.
  SendChanges();
  RefreshRows();
}

void StagingRoomScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  if (entry_ && entry_->text.GetLength() > 0) SendChat();
  else if (entry_) SetFocusControl(entry_);
}

void StagingRoomScreen::SendChat() {
  if (!entry_) return;
  std::u16string text(entry_->text.GetWide(), size_t(entry_->text.GetLength()));
  if (text.size() > kChatCharacters) text.resize(kChatCharacters);
  if (!text.empty() && Lobby::services.sendChat) Lobby::services.sendChat(text);
  entry_->SetText(Z_String());
  SetFocusControl(entry_);
}

void StagingRoomScreen::OnChatLine(const std::u16string& text, const std::u16string& name, int32_t) {
  if (!chat_) return;
  if (name.empty()) ChatLog::AppendSystemLine(Wide(text), *chat_);
  else ChatLog::AppendChatLine(*chat_, Wide(name), Wide(text));
}

// ---- sending ----

void StagingRoomScreen::SendChanges() {
  const StagingLobby::Setup setup = Lobby::Read();
  const StagingLobby::Services& send = Lobby::services;
  // The host answers for all rows, a guest for row 0. A blank box reads as -1 and sends nothing,
  // and the records are left alone here: they change when Mirror reads the new setup.
  const int last = hosting_ ? rowCount_ : 1;
  for (int r = 0; r < last && r < kRows; ++r) {
    const Record* rec = rows_[r].record.get();
    if (!rec) continue;
    const int32_t slot = rec->playerId;
    const int32_t handicap = Selection(handicap_[r]);
    if (handicap >= 0 && handicap != rec->handicap && send.sendHandicap) send.sendHandicap(slot, uint32_t(handicap));
    const int32_t side = Selection(side_[r]);
    if (side >= 0 && side != rec->sideIndex && send.sendSide) {
      if (side == 2) send.sendSide(slot, 1, true);
      else send.sendSide(slot, uint32_t(side + 1), false);
    }
    const int32_t colour = Selection(colour_[r]);
    if (colour >= 0 && colour != rec->colour && send.sendColour) send.sendColour(slot, colour);
    const int32_t team = Selection(team_[r]);
    if (team >= 0 && team != rec->teamIndex && setup.gameType != uint32_t(kTimedGameType) && send.sendTeam)
      send.sendTeam(slot, uint32_t(team + 1));
  }
}

void StagingRoomScreen::ChangeSlot(int row, int32_t entry) {
  if (row <= 0 || row >= kRows) return;
  Row& r = rows_[row];
  // Closing the list on the entry it already had is no change. remembered holds the last entry
  // acted on or set by code.
  if (entry == r.remembered || entry < 0) return;
  const StagingLobby::Setup setup = Lobby::Read();
  const StagingLobby::Services& send = Lobby::services;
  const uint32_t max = std::min<uint32_t>(setup.maxPlayers, StagingLobby::kRows);
  if (entry == 0 || entry == 1) {
    // A row with a record stands for that slot; an empty one has no slot of its own, so one in the
    // opposite state is looked for.
    int32_t slot = r.record ? r.record->playerId : -1;
    if (slot < 0) {
      // Open takes the first closed slot, closed the last open one.
      if (entry == 0) {
        for (uint32_t s = 0; s < max && slot < 0; ++s)
          if (!setup.slots[s].occupied && setup.slots[s].kind == 2) slot = int32_t(s);
      } else {
        for (int32_t s = int32_t(max) - 1; s >= 0 && slot < 0; --s)
          if (!setup.slots[s].occupied && setup.slots[s].kind == 0) slot = s;
      }
    }
    if (slot < 0) return;
    // List entries and lobby states differ: closed is entry 1 here but state 2 in the setup, where
    // 1 means a computer.
    if (send.sendSlotState) send.sendSlotState(slot, entry == 0 ? 0 : 2);
    r.remembered = entry;
    return;
  }
  const size_t at = size_t(entry - 2);
  if (at >= choices_.size()) return;
  const ComputerChoice& choice = choices_[at];
  if (r.record && r.record->kind == 3) {
    // A human holds the row: no computer takes it.
    Select(player_[row], 0);
    r.remembered = 0;
    return;
  }
  int32_t profile = choice.profile;
  if (choice.anyProfile) {
    // A profile of that difficulty drawn on this screen's generator; the
    // list may have lost them all since the choices were built.
    std::vector<int32_t> named;
    for (const ComputerChoice& c : choices_)
      if (!c.anyProfile && c.difficulty == choice.difficulty && AIProfileList::Instance().GetProfile(uint32_t(c.profile)))
        named.push_back(c.profile);
    if (named.empty()) {
      Select(player_[row], r.remembered);
      return;
    }
    profile = named[LocalRandom().Below(uint32_t(named.size()))];
  }
  if (r.record) {
    // The slot already has its side, colour and team, so just its profile changes; the starting
    // values below are for a row that had no record.
    if (send.sendComputer) send.sendComputer(r.record->playerId, profile, choice.anyProfile);
    r.remembered = entry;
    return;
  }
  int32_t slot = MultiplayerSession::FindFreeSlot(false);
  if (slot < 0) slot = MultiplayerSession::FindFreeSlot(true);
  if (slot < 0) {
    Select(player_[row], r.remembered);
    return;
  }
  if (send.sendComputer) send.sendComputer(slot, profile, choice.anyProfile);
  // A new computer starts from known values: no handicap, a random side, no colour (-1), no team,
  // and ready. The row's record appears when the setup reports the slot, and the box, already on
  // this choice, makes Place pick this row.
  if (send.sendHandicap) send.sendHandicap(slot, 0);
  if (send.sendSide) send.sendSide(slot, 1, true);
  if (send.sendColour) send.sendColour(slot, -1);
  if (send.sendTeam) send.sendTeam(slot, 0);
  if (send.sendReady) send.sendReady(slot, true);
  if (send.sendSlotOption) send.sendSlotOption(slot, setup.newSlotOption);
  r.remembered = entry;
}

void StagingRoomScreen::ReadyOrStart() {
  const StagingLobby::Setup setup = Lobby::Read();
  const StagingLobby::Services& send = Lobby::services;
  int32_t inUse = 0;
  for (int32_t s = 0; s < StagingLobby::kRows; ++s) inUse += setup.slots[s].occupied;
  // A host that fails this test falls through to the code below and toggles its own ready state
  // like a guest.
  if (hosting_ && inUse > 1 && MultiplayerSession::AllReady()) {
    // Index 10 takes every team number from 10 up, so the array is not overrun. Three players on
    // teams 1, 1 and 3 make teamCount 2, enough to start.
    bool sameColours = false, teams[11] = {};
    int32_t teamCount = 0;
    for (int32_t s = 0; s < StagingLobby::kRows; ++s) {
      const StagingLobby::Slot& a = setup.slots[s];
      if (!a.occupied) continue;
      for (int32_t o = s + 1; o < StagingLobby::kRows; ++o)
        if (setup.slots[o].occupied && setup.slots[o].colour == a.colour) sameColours = true;
      const uint32_t t = std::min<uint32_t>(a.team, 10);
      if (!teams[t]) ++teamCount;
      teams[t] = true;
    }
    if (sameColours) {
      ShowMessage(kSameColoursText, false);
      return;
    }
    if (teamCount < 2) {
      ShowMessage(kOneTeamText, false);
      return;
    }
    Trace("start");
    if (send.sendStart) send.sendStart();
    if (readyStart_) readyStart_->Disable();
    if (settings_) settings_->Disable();
    return;
  }
  const int32_t localSlot = Lobby::LocalSlot();
  if (localSlot < 0 || localSlot >= StagingLobby::kRows) return;
  const StagingLobby::Slot& own = setup.slots[localSlot];
  if (own.ready) {
    if (send.sendReady) send.sendReady(localSlot, false);
    return;
  }
  // Only ready players block a colour, so of two with the same one the first to get ready keeps
  // it. Taking ready back, above, needs no such check.
  for (int32_t s = 0; s < StagingLobby::kRows; ++s)
    if (s != localSlot && setup.slots[s].occupied && setup.slots[s].ready && setup.slots[s].colour == own.colour) {
      ShowMessage(kColourTakenText, false);
      return;
    }
  Trace("ready");
  if (send.sendReady) send.sendReady(localSlot, true);
}

// ---- session events, messages, leaving ----

void StagingRoomScreen::OnSessionEvent(int32_t type, int32_t a, int32_t b) {
  char line[64];
  std::snprintf(line, sizeof line, "event %d a %d b %d", type, a, b);
  Trace(line);
  switch (type) {
    case 4:
      // Event 4 concerns slot a and matters here for this player alone, ending like event 3 with
      // the text b and a leave on OK. For another slot, Mirror drops the row once the setup shows
      // it empty.
      if (a != Lobby::LocalSlot()) return;
      [[fallthrough]];
    case 3: ShowMessage(uint32_t(b), true); return;
    case 8: {
      if (readyStart_) readyStart_->Disable();
      // The path comes from the host: it fills the text's first "%s" as it
      // is and is never read as a format itself.
      Z_String text;
      FrontEndLooks::GetScreenText(this, uint32_t(b), text);
      const Z_String path = Lobby::Read().mapPath;
      const int32_t mark = text.Find(Z_String(u"%s"));
      if (mark >= 0) {
        text.Delete(mark, 2);
        text.Insert(path, mark);
      }
      ShowMessageText(text, false);
      return;
    }
    case 9:
      if (readyStart_) readyStart_->Enable();
      return;
    default: return;
  }
}

void StagingRoomScreen::ShowMessage(uint32_t textId, bool leaveOnOk) {
  Z_String text;
  FrontEndLooks::GetScreenText(this, textId, text);
  ShowMessageText(text, leaveOnOk);
}

void StagingRoomScreen::ShowMessageText(const Z_String& text, bool leaveOnOk) {
  Trace((std::string("message ") + text.GetNarrow()).c_str());
  // The actions are plain function pointers and can capture nothing, so the room is looked up
  // again when they run; by then it may be gone, hence the null test.
  F::Action onOk = nullptr;
  // OK leaves once the box has gone: its closing and the room's fade-out
  // are queued steps that would otherwise race (the leave of the box must
  // not take the screen the room fades to).
  if (leaveOnOk)
    onOk = [](void*) {
      F::QueueAction(
          [](void*) {
            if (StagingRoomScreen* s = Instance()) s->Leave();
          },
          [](void*) { return !MessageShown(); }, F::kDerive);
    };
  F::ShowFrontEndMessage(text, int32_t(kMessageTitle), onOk, nullptr);
}

bool StagingRoomScreen::MessageShown() {
  const OnlineMessageScreen* box = OnlineMessageScreen::Instance();
  return box && UIManager::IsScreenShown(box);
}

// Takes an unused pointer so that Leave can queue it as an action. The order is slots, handlers,
// clock, restart stamp, mode, and the return to the local game last, when the session is back in
// mode 0.
void StagingRoomScreen::ReturnToLocalPlay(void*) {
  const LeaveOnlinePlay::Services& local = LeaveOnlinePlay::services;
  if (local.resetSlots) local.resetSlots();
  MultiplayerSession::ClearHandlers();
  if (local.setClockSetting) local.setClockSetting(kLocalClockSetting);
  if (local.stampRestart) local.stampRestart();
  MultiplayerSession::SetMode(0, false);
  if (local.returnToLocalGame) local.returnToLocalGame();
}

void StagingRoomScreen::Leave() {
  // Leave is reached from the button, Update, Mirror, OnShow and a message's OK, and must run
  // once: a second call would reset and fade again. OnShow clears the flag.
  if (leaving_) return;
  leaving_ = true;
  Trace("leave");
  const StagingLobby::Services& lobby = Lobby::services;
  // There are three ways out: from online play to the hub, from game mode 3 to the network game
  // screen, otherwise to the multiplayer menu. The first two set session mode 2; the last goes
  // back to mode 0 through ReturnToLocalPlay.
  if (LeaveOnlinePlay::online) {
    if (lobby.resetSlots) lobby.resetSlots();
    OnlineClient& online = OnlineClient::Instance();
    if (online.IsStarted() && online.IsInStagingRoom()) online.LeaveRoom(kPeerStagingRoom, "Leaving Staging Room");
    MultiplayerSession::SetMode(2, true);
    StopIndicators();
    DisableInput();
    // The hub opens on the lobby the room was entered from.
    OnlineHubScreen::showLobby = 1;
    F::FadeTo(kOnlineHubKind);
  } else if (MultiplayerSession::gameMode == 3) {
    if (lobby.resetSlots) lobby.resetSlots();
    if (lobby.clearJoinAddress) lobby.clearJoinAddress();
    // Cleared now and not just in OnHide, since chat could still arrive during the fade.
    if (lobby.setChatHandler) lobby.setChatHandler(nullptr);
    MultiplayerSession::SetMode(2, true);
    if (lobby.setClockSetting) lobby.setClockSetting(kLocalClockSetting);
    StopIndicators();
    if (lobby.resetSlots) lobby.resetSlots();
    F::FadeTo(kNetworkGameKind);
  } else {
    // Three steps are queued, each waiting until no fade runs: the fade to the menu, the return to
    // local play, and the leave message. Local play is therefore not restored in the middle of a
    // fade.
    F::QueueFadeTo(kMultiplayerMenuKind, &F::NoFadeRunning, F::kDerive);
    F::QueueAction(&StagingRoomScreen::ReturnToLocalPlay, &F::NoFadeRunning, F::kDerive);
    F::Payload leave;
    leave.condition = &F::NoFadeRunning;
    F::QueueScreenMessage(leave, F::kLeaveKind, F::kDerive);
  }
  // Reached by all three ways, so the clock setting is local again even where the branch did not
  // set it.
  if (lobby.setClockSetting) lobby.setClockSetting(kLocalClockSetting);
}
