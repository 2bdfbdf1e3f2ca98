#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/LanGameSink.h"
#include "ui/UIScreen.h"

class UIImage;
class UILabel;
class UIListBox;

// The local-network game browser (kind 36): every frame, unless a join is
// under way or done, the games the session has found are listed again, by
// name without regard to letter case; the selected game is held by its
// host's address (never by a record, which the next frame frees), so the
// selection follows its game while the list is rebuilt. Shows the selected
// game's options; hosts (kind 37), joins through the password (47) and
// joining (48) dialogs, or goes back to the multiplayer menu. It also runs
// the command-line network start.
class NetworkGameScreen : public UIScreen, public LanGameSink {
 public:
  static constexpr int32_t kKind = 36;
  static constexpr int32_t kList = 830, kHost = 1016, kJoin = 1017, kBack = 1020, kPreview = 491, kMapName = 482,
                           kNoGameTitle = 1237, kNoGameText = 1238, kTimeLimit = 1733;
  // The detail labels: game type, players, starting resources, fate
  // acquisition, allow handicap, allies nearby, tournament, time limit.
  static constexpr int32_t kDetailIds[8] = {486, 483, 806, 805, 808, 807, 1241, 1733};
  static constexpr float kColumnWidths[2] = {0.51f, 0.15f};
  static constexpr uint32_t kJoinPort = 7175;
  static constexpr int32_t kHostKind = 37, kPasswordKind = 47, kJoiningKind = 48, kStagingKind = 41,
                           kMultiplayerKind = 34;
  static constexpr uint32_t kTimedGameType = 3;
  static constexpr int16_t kCommandLineTimeLimit = 30;

  static NetworkGameScreen* Instance();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;
  void OnScreenResize() override;
  // A listed game: added, or the game of the same address updated.
  void OnLanGame(const LanGameRecord& game) override;

  void Join();
  void JoinSelected();
  void Back();
  void CommandLineStart();
  // The records again from the session's search, then the rows, the
  // selection and the join button.
  void Refresh();

  const std::vector<LanGameRecord>& Records() const { return records_; }
  const Z_String& SelectedAddress() const { return selected_; }
  UIListBox* List() const { return list_; }
  static Z_String AddressText(const LanGameRecord& game);

  uint8_t joining = 0;
  uint8_t joined = 0;
  // Set by the command line's join; the joining dialog clears it.
  static uint8_t commandLineStart;
  // The search of the local network (the session's, by default); tests feed
  // listings through it.
  static void (*search)(LanGameSink* sink);

 private:
  void RebuildRows();
  void SelectRow(int32_t row);
  void ShowDetails(const LanGameRecord* game);
  const LanGameRecord* Find(const Z_String& address) const;

  std::vector<LanGameRecord> records_;
  // The record of each row, by position.
  std::vector<size_t> rowRecords_;
  Z_String selected_;
  Z_String captions_[8];
  bool captionsTaken_ = false;
  UIListBox* list_ = nullptr;
  UIImage* preview_ = nullptr;
  UILabel* mapName_ = nullptr;
  UILabel* details_[8] = {};
};
