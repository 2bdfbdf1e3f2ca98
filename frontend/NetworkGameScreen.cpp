/*
 * Lists the games hosted on the local network, shows the details of the picked one and leads on to
 * joining, hosting or back to the multiplayer menu. Each search reports games through OnLanGame
 * into records_, RebuildRows turns them into rows, and rowRecords_ maps a row to its record. The
 * picked game is remembered by address text in selected_, because rows and record positions change
 * with every search. Update repeats the search until joining or joined is set. A command line
 * start skips the list and goes straight to joining or to the staging room.
 */
#include "frontend/NetworkGameScreen.h"

#include <algorithm>
#include <string>

#include "ai/AIProfileList.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/LanGameListing.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/LevelList.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/ScreenManager.h"
#include "net/MultiplayerSession.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIListBox.h"
#include "ui/UIListRow.h"
#include "ui/UIWidget.h"

namespace {

using F = FrontEndFlow;

void ShowIf(UIWidget* w, bool on) {
  if (!w) return;
  if (on) w->Show();
  else w->Hide();
}

// Row order: the game's name, letter case ignored.
int CompareNames(const UIListRow* a, const UIListRow* b) {
  static const Z_String kEmpty;
  const Z_String& x = a->cellCount > 0 ? a->cells[0].text : kEmpty;
  const Z_String& y = b->cellCount > 0 ? b->cells[0].text : kEmpty;
  return x.Compare(y, false);
}

Z_String Decimal(uint32_t n) { return Z_String(std::to_string(n).c_str()); }

// The return to local play once the fade to the multiplayer menu is over.
void ReturnToLocalPlay(void*) {
  const LeaveOnlinePlay::Services& s = LeaveOnlinePlay::services;
  if (s.stampRestart) s.stampRestart();
  if (MultiplayerSession::Mode() != 0) MultiplayerSession::SetMode(0, false);
  if (s.returnToLocalGame) s.returnToLocalGame();
}

}  // namespace

uint8_t NetworkGameScreen::commandLineStart = 0;
void (*NetworkGameScreen::search)(LanGameSink* sink) = &LanGameListing::Search;

NetworkGameScreen* NetworkGameScreen::Instance() {
  return dynamic_cast<NetworkGameScreen*>(ScreenManager::PeekScreen(kKind));
}

bool NetworkGameScreen::CreateFromDefinition(uint32_t handle) {
  // Drops the widget pointers and row map of an earlier creation first, so a failed creation
  // leaves none of them behind.
  Release();
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  list_ = dynamic_cast<UIListBox*>(GetControlById(kList));
  preview_ = dynamic_cast<UIImage*>(GetControlById(kPreview));
  mapName_ = dynamic_cast<UILabel*>(GetControlById(kMapName));
  for (int i = 0; i < 8; ++i) details_[i] = dynamic_cast<UILabel*>(GetControlById(kDetailIds[i]));
  // New labels carry their plain captions again, so ShowDetails has to take them anew.
  captionsTaken_ = false;
  return true;
}

void NetworkGameScreen::Release() {
  UIScreen::Release();
  list_ = nullptr;
  preview_ = nullptr;
  mapName_ = nullptr;
  for (UILabel*& l : details_) l = nullptr;
  rowRecords_.clear();
  captionsTaken_ = false;
}

Z_String NetworkGameScreen::AddressText(const LanGameRecord& game) {
  Z_String text;
  Z_NetAddress::ToString(text, game.host);
  return text;
}

// The pointer leads into records_ and is good only until the next search or OnLanGame changes that
// vector.
const LanGameRecord* NetworkGameScreen::Find(const Z_String& address) const {
  if (address.IsEmpty()) return nullptr;
  for (const LanGameRecord& r : records_)
    if (AddressText(r).Equals(address)) return &r;
  return nullptr;
}

// The address identifies a game: a second report from the same host replaces the first, so a
// changed name or player count adds no second row.
void NetworkGameScreen::OnLanGame(const LanGameRecord& game) {
  const Z_String address = AddressText(game);
  auto same = std::find_if(records_.begin(), records_.end(),
                           [&](const LanGameRecord& r) { return AddressText(r).Equals(address); });
  if (same != records_.end()) *same = game;
  else records_.push_back(game);
  // Kept in order after every add: by name, letter case ignored, equal names
  // in the order they came.
  std::stable_sort(records_.begin(), records_.end(), [](const LanGameRecord& a, const LanGameRecord& b) {
    return Z_String(a.gameName.c_str()).Compare(Z_String(b.gameName.c_str()), false) < 0;
  });
}

void NetworkGameScreen::RebuildRows() {
  rowRecords_.clear();
  if (!list_) return;
  list_->ClearRows();
  for (size_t i = 0; i < records_.size(); ++i) {
    const LanGameRecord& r = records_[i];
    // When the list box takes no more rows the remaining records stay unlisted, and rowRecords_
    // ends with the last row that exists.
    if (!list_->AddRow(false)) break;
    const uint32_t row = list_->rowCount - 1;
    list_->SetCellText(0, row, Z_String(r.gameName.c_str()));
    // Three players in a game for eight read "3 / 8".
    Z_String players = Decimal(r.players);
    players.AppendWide(u" / ");
    players.Append(Decimal(r.maxPlayers));
    list_->SetCellText(1, row, players);
    rowRecords_.push_back(i);
  }
  list_->FinishAddingRows();
}

void NetworkGameScreen::Refresh() {
  // Started empty, so a game the search no longer reports drops off the list.
  records_.clear();
  if (search) search(this);
  RebuildRows();
  // Found by address, since the game may now stand in another row. A game that is gone keeps its
  // address in selected_, so it is picked again if a later search reports it.
  const LanGameRecord* game = Find(selected_);
  if (game && list_) {
    const size_t index = size_t(game - records_.data());
    for (size_t row = 0; row < rowRecords_.size(); ++row)
      if (rowRecords_[row] == index) {
        if (list_->selection != int32_t(row)) list_->SetSelection(int32_t(row));
        break;
      }
  }
  // Shown again after each search, because the host may have changed its settings. For a vanished
  // game the last details stay on screen.
  if (game) ShowDetails(game);
  if (UIWidget* join = GetControlById(kJoin)) {
    if (selected_.IsEmpty()) join->Disable();
    else join->Enable();
  }
}

void NetworkGameScreen::ShowDetails(const LanGameRecord* game) {
  // The captions are copied once, before a value is added to them. Taken from the labels on each
  // call, they would already hold the last value, and the text would grow with every search.
  if (!captionsTaken_) {
    for (int i = 0; i < 8; ++i)
      if (details_[i]) captions_[i] = details_[i]->text;
    captionsTaken_ = true;
  }
  ShowIf(GetControlById(kNoGameTitle), game == nullptr);
  ShowIf(GetControlById(kNoGameText), game == nullptr);
  ShowIf(preview_, game != nullptr);
  ShowIf(mapName_, game != nullptr);
  for (UILabel* l : details_) ShowIf(l, game != nullptr);
  if (!game) return;
  // Values outside a lookup's table show no value text.
  auto value = [](uint32_t v) { return int32_t(std::min<uint32_t>(v, 0x7FFFFFFFu)); };
  const Z_String values[7] = {GameOptionTexts::GameTypeText(value(game->gameType)),
                              GameOptionTexts::PlayerCountText(value(game->maxPlayers)),
                              GameOptionTexts::LevelOptionText(value(game->startingResources)),
                              GameOptionTexts::LevelOptionText(value(game->fateAcquisition)),
                              GameOptionTexts::YesNoText(value(game->allowHandicap)),
                              GameOptionTexts::YesNoText(value(game->alliesNearby)),
                              GameOptionTexts::YesNoText(value(game->tournament))};
  for (int i = 0; i < 7; ++i) {
    if (!details_[i]) continue;
    Z_String text = captions_[i];
    text.AppendWide(u" ");
    text.Append(values[i]);
    details_[i]->SetText(text);
  }
  const bool timed = game->gameType == kTimedGameType;
  if (details_[7]) {
    Z_String text = captions_[7];
    text.AppendWide(u" ");
    text.Append(Decimal(game->timeLimit));
    details_[7]->SetText(text);
  }
  // Comes after the loop that shows every detail label, so for an untimed game this control ends
  // up hidden.
  ShowIf(GetControlById(kTimeLimit), timed);
  const Z_String path(game->levelPath.c_str());
  const int32_t level = LevelList::IndexOfPath(path);
  LevelList::ShowPreview(preview_, level);
  // A level this machine does not list is shown by its path.
  if (mapName_) mapName_->SetText(level >= 0 ? LevelList::NameAt(level) : path);
}

void NetworkGameScreen::SelectRow(int32_t row) {
  // A selection of -1 lands here, as does a row whose record is gone. selected_ is left as it was,
  // so losing the row does not forget the game.
  if (row < 0 || size_t(row) >= rowRecords_.size() || rowRecords_[size_t(row)] >= records_.size()) {
    ShowDetails(nullptr);
    return;
  }
  const LanGameRecord& game = records_[rowRecords_[size_t(row)]];
  selected_ = AddressText(game);
  ShowDetails(&game);
}

void NetworkGameScreen::OnShow() {
  UIScreen::OnShow();
  AIProfileList::Instance().Build();
  NetworkGameSetup::ResetSlots();
  if (list_) {
    list_->SetCompare(&CompareNames);
    for (uint32_t c = 0; c < 2; ++c) list_->SetColumnWidth(c, kColumnWidths[c]);
  }
  // Cleared so that Update searches again after an earlier join attempt.
  joining = joined = 0;
  records_.clear();
  RebuildRows();
  NetworkGameSetup::ResetSlots();
  ShowDetails(nullptr);
  // The first search starts listening for hosted games.
  if (search) search(this);
  F::FadeIn();
  selected_ = Z_String();
  if (list_) list_->SetSelection(-1);
  if (UIWidget* join = GetControlById(kJoin)) join->Disable();
  // Comes last, because it may leave for another screen and needs the slots and selection already
  // reset.
  if (commandLineStart) CommandLineStart();
}

void NetworkGameScreen::Update(uint32_t now) {
  UIScreen::Update(now);
  // Once a join is under way the list stands still.
  if (joining || joined) return;
  Refresh();
}

void NetworkGameScreen::OnScreenResize() {
  UIScreen::OnScreenResize();
  if (!mapName_) return;
  // Only the name on the label is kept, not the level's index, so the level is looked up again
  // from that text.
  LevelList::ShowPreview(preview_, LevelList::IndexOfName(mapName_->text));
}

void NetworkGameScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (!widget) return;
  switch (kind) {
    case kEventButtonClicked:
      if (widget->id == kHost) F::GoTo(kHostKind);
      else if (widget->id == kJoin) JoinSelected();
      else if (widget->id == kBack) Back();
      return;
    case kEventListBoxRowPicked:
      if (widget == list_) SelectRow(list_->selection);
      return;
    case kEventListBoxActivated:
      if (widget == list_) {
        // Brings selected_ up to date first, since JoinSelected goes by the address and not by the
        // row.
        SelectRow(list_->selection);
        JoinSelected();
      }
      return;
    default: return;
  }
}

void NetworkGameScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Back();
}

void NetworkGameScreen::JoinSelected() {
  // The second check keeps a repeated click or double click from queuing the joining screen twice.
  if (selected_.IsEmpty() || joining) return;
  // A game gone from the list since it was selected is not joined.
  const LanGameRecord* game = Find(selected_);
  if (!game) return;
  if (game->passwordRequired) F::GoTo(kPasswordKind);
  else Join();
}

void NetworkGameScreen::Join() {
  // On a command line start the setup already holds the address to join and selected_ is empty, so
  // the address is left alone.
  if (!commandLineStart) {
    // The selected game's host on the game port; an address that does not
    // read joins nothing and the screen stays.
    NetworkGameSetup setup = NetworkGameSetup::Get();
    Z_NetAddress address;
    if (!Z_NetAddress::FromString(address, Z_NetAddress::kTypeUdp, selected_.GetWide(), kJoinPort)) return;
    setup.joinAddress = address;
    NetworkGameSetup::Set(setup);
  }
  F::QueuePlayTimeline(kJoiningKind, F::kImmediate);
  F::GoTo(kJoiningKind);
  // Set only after the address was accepted, so a failed read leaves the search running and the
  // button usable.
  joining = 1;
}

void NetworkGameScreen::Back() {
  // Local play comes back before the menu's entry step starts the turn clock:
  // restarting the game clock after it leaves the menus' level without turns.
  F::QueueAction(&ReturnToLocalPlay, &F::NoFadeRunning, F::kDerive);
  F::FadeTo(kMultiplayerKind);
}

void NetworkGameScreen::CommandLineStart() {
  NetworkGameSetup setup = NetworkGameSetup::Get();
  Z_String address;
  Z_NetAddress::ToString(address, setup.joinAddress);
  // Join sees commandLineStart still set here and therefore keeps this address.
  if (!address.IsEmpty()) {
    // The address came from the command line.
    Join();
    return;
  }
  // Without an address this is a hosting start. Clearing the flag makes later visits show the
  // normal list.
  commandLineStart = 0;
  if (setup.maxPlayers == 0) setup.maxPlayers = 8;
  // Without a current profile the setup keeps the values it already has.
  if (const PlayerProfile* p = ProfileManager::GetCurrentProfile()) {
    setup.gameType = uint32_t(p->setup.values[ProfileSetupPrefs::kGameType]);
    setup.fateAcquisition = uint32_t(p->setup.values[ProfileSetupPrefs::kFate]);
    setup.startingResources = uint32_t(p->setup.values[ProfileSetupPrefs::kResources]);
  }
  setup.timeLimitMinutes = setup.gameType == kTimedGameType ? kCommandLineTimeLimit : NetworkGameSetup::kNoTimeLimit;
  NetworkGameSetup::Set(setup);
  if (MultiplayerSession::Mode() != 1) MultiplayerSession::SetMode(1, false);
  // No fitting level leaves the level empty: the staging room reports it.
  const int32_t level = LevelList::RandomLevelIndex(int32_t(setup.maxPlayers), int32_t(setup.gameType));
  // Read again, so that anything the mode switch changed in the stored setup is not overwritten by
  // the older copy.
  setup = NetworkGameSetup::Get();
  setup.levelPath = level >= 0 ? LevelList::PathAt(level) : Z_String();
  NetworkGameSetup::Set(setup);
  // The chosen level's own player limit replaces the one used to pick it. Without a level the
  // session's limit stays.
  if (const LevelInfo* info = LevelList::At(level)) MultiplayerSession::SetMaxPlayers(info->maxPlayers, true);
  F::FadeTo(kStagingKind);
}
