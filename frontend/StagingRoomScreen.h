#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/StagingLobby.h"
#include "ui/UIScreen.h"

class UIDropDownList;
class UIEffect;
class UIEditBox;
class UILabel;
class UIImage;
class UITextList;
class UIWidget;
class Z_Random;

// The staging room (kind 41), the last screen before a network battle: up to
// eight player rows (who holds the slot, side, colour, team, handicap), the
// game's details, a chat, and Settings, Ready/Start and Leave. The game setup
// is the truth: the screen mirrors it every frame and sends every change as a
// lobby message, applied on every machine alike. Row 0 is always the local
// player; the others follow in the order their slots are first seen, each
// row keyed by its session slot. Records belong to their rows.
class StagingRoomScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 41;
  static constexpr int kRows = 8;
  static constexpr int32_t kPlayerIds[kRows] = {1098, 1099, 1100, 1101, 1102, 1103, 1104, 1105};
  static constexpr int32_t kSideIds[kRows] = {1106, 1107, 1108, 1109, 1110, 1111, 1112, 1113};
  static constexpr int32_t kColourIds[kRows] = {1114, 1115, 1117, 1119, 1120, 1121, 1122, 1123};
  static constexpr int32_t kTeamIds[kRows] = {1124, 1125, 1126, 1127, 1128, 1129, 1130, 1131};
  static constexpr int32_t kHandicapIds[kRows] = {1132, 1133, 1134, 1135, 1136, 1137, 1138, 1139};
  static constexpr int32_t kFrameIds[kRows] = {774, 775, 776, 777, 778, 779, 780, 1195};
  static constexpr int32_t kSeparatorIds[kRows + 1] = {1196, 1197, 1198, 1199, 1200, 1201, 1202, 1203, 1556};
  static constexpr int32_t kNotReadyIds[kRows] = {1326, 1327, 1328, 1329, 1330, 1331, 1332, 1333};
  static constexpr int32_t kReadyIds[kRows] = {1334, 1335, 1336, 1337, 1338, 1339, 1340, 1341};
  static constexpr int32_t kChatList = 782, kChatEntry = 760, kSend = 1025, kSettings = 1026, kReadyStart = 1027,
                           kLeave = 1028, kGameName = 1735, kGameNameShadow = 1736, kMapName = 809, kPreview = 495,
                           kGameType = 813, kPlayers = 810, kResources = 816, kFate = 815, kHandicaps = 818,
                           kAllies = 817, kTournament = 1242, kTimeLimit = 1734;
  static constexpr int32_t kSizedFrames[3] = {1557, 1558, 1559};
  static constexpr int32_t kChatFrame = 771;
  static constexpr uint32_t kChatFrameLayer = 12, kChatListLayer = 11;
  // Texts of the network table; the button's three labels are the screen's own.
  static constexpr uint32_t kOpenText = 9032, kClosedText = 9034, kNoNameText = 2900, kAnyProfileText = 3421,
                            kComputerText = 3422, kFirstDifficultyText = 3411, kStartText = 2808,
                            kReadyText = 2805, kNotReadyText = 4502, kMessageTitle = 9033, kColourTakenText = 1506,
                            kOneTeamText = 1507, kSameColoursText = 1508;
  static constexpr int32_t kSettingsKind = 40, kNetworkGameKind = 36, kMultiplayerMenuKind = 34,
                           kOnlineHubKind = 35;
  // The map notices' texts: no such map here, or one that is not the host's.
  static constexpr int32_t kMapMissingText = 4590, kMapDiffersText = 4592;
  static constexpr uint32_t kLocalClockSetting = 4;
  static constexpr uint32_t kChatCharacters = 99;
  static constexpr int32_t kTimedGameType = 3;
  static constexpr int32_t kHandicapEntries = 5;

  struct Record {
    Z_String name;
    int32_t playerId = -1;
    int32_t colour = -1;
    int32_t teamIndex = -1;
    int32_t handicap = 0;
    int32_t sideIndex = 0;  // 0 side 1, 1 side 2, 2 random
    Z_String displayName;
    uint32_t kind = 0;
    int32_t difficulty = 0;
    int32_t profile = 0;
    bool anyProfile = false;
    bool ready = false;
  };
  struct Row {
    std::unique_ptr<Record> record;
    int32_t remembered = 0;  // the player drop-down's last accepted entry
    bool shown = false;  // one of its indicators plays
    bool shownReady = false;
    bool animating = false;
    float phase = 0.0f;
  };
  struct ComputerChoice {
    int32_t profile = -1;  // -1 for the any-profile choice
    bool anyProfile = false;
    int32_t difficulty = 0;
    Z_String text;
  };

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnHide() override;
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnScreenResize() override;

  void OnSessionEvent(int32_t type, int32_t a, int32_t b);
  void OnChatLine(const std::u16string& text, const std::u16string& name, int32_t kind);
  void Leave();

  int32_t RowState(int row) const;
  // Adds the record to the row that holds its player id, or to the first
  // free row that suits it (dropped when none does).
  void Place(std::unique_ptr<Record> record);
  void ChangeSlot(int row, int32_t entry);
  void SetRowCount(int32_t n);
  void MatchClosedRows();
  void RefreshRows();
  void Mirror();
  void SendChanges();
  void ReadyOrStart();

  int32_t RowCount() const { return rowCount_; }
  const Row& RowAt(int row) const { return rows_[row]; }
  const Record* LocalRecord() const { return local_; }
  bool IsHost() const { return hosting_; }
  const std::vector<ComputerChoice>& Choices() const { return choices_; }
  UIDropDownList* PlayerList(int row) const { return player_[row]; }
  UIDropDownList* SideList(int row) const { return side_[row]; }
  UIDropDownList* ColourList(int row) const { return colour_[row]; }
  UIDropDownList* TeamList(int row) const { return team_[row]; }
  UIDropDownList* HandicapList(int row) const { return handicap_[row]; }
  UILabel* ReadyButton() const { return readyStart_; }
  UIWidget* SettingsButton() const { return settings_; }
  // A row's ready indicators: the effect shown while not ready, and once ready.
  UIEffect* NotReadyIndicator(int row) const { return notReady_[row]; }
  UIEffect* ReadyIndicator(int row) const { return ready_[row]; }
  // The row that holds the player id, -1 when none.
  int FindRow(int32_t playerId) const;
  // The draws of the any-profile choices: this screen's own generator.
  static Z_Random& LocalRandom();
  static StagingRoomScreen* Instance();

 private:
  void BuildChoices();
  void FillPlayerList(int row);
  void FillColourLines(int row);
  void ShowRecord(int row);
  void RemoveRecord(int row);
  void ApplyEnabling();
  void StepIndicators();
  void StopIndicators();
  void WriteDetails();
  void SendChat();
  void ShowMessage(uint32_t textId, bool leaveOnOk);
  void ShowMessageText(const Z_String& text, bool leaveOnOk);
  // The network screens' message box is open.
  static bool MessageShown();
  static void ReturnToLocalPlay(void*);
  std::unique_ptr<Record> RecordOf(const StagingLobby::Setup& setup, int32_t slot) const;

  Row rows_[kRows];
  Record* local_ = nullptr;
  std::vector<ComputerChoice> choices_;
  int32_t rowCount_ = 0;
  bool hosting_ = false;
  bool leaving_ = false;
  UIDropDownList* player_[kRows] = {};
  UIDropDownList* side_[kRows] = {};
  UIDropDownList* colour_[kRows] = {};
  UIDropDownList* team_[kRows] = {};
  UIDropDownList* handicap_[kRows] = {};
  UIWidget* frame_[kRows] = {};
  UIWidget* separator_[kRows + 1] = {};
  UIEffect* notReady_[kRows] = {};
  UIEffect* ready_[kRows] = {};
  UIWidget* sized_[3] = {};
  UITextList* chat_ = nullptr;
  UIEditBox* entry_ = nullptr;
  UIWidget* settings_ = nullptr;
  UILabel* readyStart_ = nullptr;
  UIImage* preview_ = nullptr;
  // The detail labels and the captions they were built with.
  static constexpr int kDetails = 8;
  UILabel* details_[kDetails] = {};
  Z_String captions_[kDetails];
  bool captionsTaken_ = false;
  int32_t shownLevel_ = -2;
  uint32_t shownPreview_ = 0;
};
