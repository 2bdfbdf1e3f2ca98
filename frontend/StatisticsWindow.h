#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UIScreen.h"

class PlayerStatistics;
class UITextList;
class UIWidget;

// The battle's results: the main window (definition 19) with a row per
// player (side picture, name, score counted up), the header labels, the tabs
// and the action buttons; and its five pages (awards 79, overview 20, pages
// three to five 21-23), which list the table's figures. The in-game
// interface builds them with the battle's other windows and shows the main
// window once the battle has ended.
class StatisticsWindow : public UIScreen {
 public:
  static constexpr int32_t kMainDefinition = 19, kAwardsDefinition = 79, kOverviewDefinition = 20,
                           kPageThreeDefinition = 21, kPageFourDefinition = 22, kPageFiveDefinition = 23;
  static constexpr int32_t kRowCount = 8, kStatisticCount = 16, kShownCount = 5, kAwardPlaces = 3;
  static constexpr int32_t kAwardRows = 13, kWeightRows = 16, kActionCount = 7, kButtonCount = 6;

  // ---- controls ----
  static constexpr int32_t kRowPictures = 674;  // 674..681, rows 0..7
  static constexpr int32_t kNames = 668, kScores = 451, kPlaceLabel = 665, kKindLabel = 666, kTimeLabel = 667;
  static constexpr int32_t kAwardsTab = 2131, kOverviewTab = 669, kPageThreeTab = 670, kPageFourTab = 672,
                           kPageFiveTab = 671;
  static constexpr int32_t kButtons[kButtonCount] = {1426, 1427, 1417, 1415, 1416, 673};
  static constexpr int32_t kAwardLists[kAwardPlaces] = {2133, 2134, 2135};
  // Each page's four lists and the statistic each shows.
  struct PageList {
    int32_t control, statistic;
  };
  static constexpr PageList kOverviewLists[4] = {{370, 0}, {371, 1}, {373, 3}, {372, 2}};
  static constexpr PageList kPageThreeLists[4] = {{431, 4}, {432, 5}, {433, 6}, {434, 7}};
  static constexpr PageList kPageFourLists[4] = {{458, 12}, {459, 13}, {460, 14}, {461, 15}};
  static constexpr PageList kPageFiveLists[4] = {{437, 8}, {438, 9}, {439, 10}, {440, 11}};
  // The side pictures of a row, the pictures an empty award place and the
  // count-up's end sound.
  static constexpr int32_t kSideOnePicture = 535, kSideTwoPicture = 539, kNoAwardText = 555, kCountedSound = 292;
  // The header texts of a mission by the local side (1, 2, other).
  static constexpr int32_t kSideOneKindText = 10, kSideTwoKindText = 11, kOtherKindText = 13;

  // ---- actions ----
  enum Action : int32_t {
    kNoAction = -1, kPlayAgain = 0, kNothing = 1, kLoadGame = 2, kContinue = 3, kSaveReplay = 4, kWatchReplay = 5,
    kLeave = 6
  };
  static constexpr int32_t kActionTexts[kActionCount] = {9024, 508, 4805, 9023, 4301, 4300, 4};
  // The tab codes (the page shown).
  static constexpr int32_t kAwardsCode = 22, kOverviewCode = 23, kPageThreeCode = 24, kPageFourCode = 25,
                           kPageFiveCode = 26;

  // ---- the table ----
  struct Row {
    uint32_t shown[kShownCount] = {};   // the score, then statistics 0..3 as counted so far
    uint32_t statistics[kStatisticCount] = {};
    uint32_t score = 0;
    int32_t player = -1;                 // the player's slot; -1 a free row
    int32_t awards[kAwardPlaces] = {-1, -1, -1};  // award rows, -1 an empty place
    Z_String name;
    uint32_t Target(int32_t shownIndex) const { return shownIndex == 0 ? score : statistics[shownIndex - 1]; }
  };
  struct Table {
    Row rows[kRowCount];
    int32_t used = 0;
  };
  static Table table;

  // An award row of the database: present, priority, four statistic
  // numbers, the name's text id.
  struct Award {
    bool present = false;
    uint32_t priority = 0;
    int32_t statistics[4] = {};
    int32_t nameText = 0;
  };

  // What the window needs of the layers above it; the shell installs it.
  // Each may be missing: its step is skipped or the answer given here.
  struct Services {
    int32_t (*missionNumber)() = nullptr;       // -1 none
    bool (*missionScript)() = nullptr;          // the setup names a mission script; missing: false
    bool (*localPlayerLost)() = nullptr;        // missing: false
    uint32_t (*gameTimeMs)() = nullptr;         // the game clock at the end
    bool (*levelPath)(Z_String& out) = nullptr;
    bool (*missionTitle)(int32_t mission, Z_String& out) = nullptr;
    int32_t (*gameType)() = nullptr;
    // The player's item counters summed, less the deductions of the gear
    // and technique tables (statistic 15 before its floor); missing: 0.
    int64_t (*itemCount)(int32_t player) = nullptr;
    bool (*replayPlaying)() = nullptr;          // missing: false
    // Action 0: the same battle again. Action 5: the recording played back
    // (false when it cannot be read: the window shows text 0). After the
    // leave fade: the battle ends (its unload and the way back to the menus).
    void (*playAgain)() = nullptr;
    bool (*watchReplay)() = nullptr;
    void (*endBattle)() = nullptr;
    void (*leaveOnlineRoom)() = nullptr;
    // The count-up's end sound; missing: the game's sound effects.
    void (*playSound)(int32_t id) = nullptr;
  };
  static Services services;

  explicit StatisticsWindow(int32_t definition) : definition_(definition) {}
  int32_t Definition() const { return definition_; }

  bool CreateFromDefinition(uint32_t handle) override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // Runs an action as its button does.
  void RunAction(int32_t action);
  // The action a button slot carries (-1 none).
  int32_t SlotAction(int32_t slot) const { return slot >= 0 && slot < kButtonCount ? slotActions_[slot] : -1; }
  // The replay is saved: every button carrying action 4 hides and goes dead.
  static void SetReplaySaved();
  // The main window (null before the end windows exist).
  static StatisticsWindow* Main();
  bool Counting() const { return counting_; }
  bool Leaving() const { return leaving_; }
  int32_t CurrentTab() const { return currentTab_; }
  void ShowTab(int32_t code);

  // ---- the rules, on their own for the tests ----
  // The statistics record's index of single counter n (0..15), skipping
  // the two per-player tables.
  static uint32_t SingleCounterIndex(uint32_t n);
  // The counter statistic t (0..14) adds up.
  static uint32_t StatisticSource(int32_t t);
  // The weight row statistic t uses (13 and 14 swapped).
  static int32_t WeightRow(int32_t t);
  // A weight as the score takes it: 0 outside 0..15, NaN or below 0.
  static float Weight(const float weights[kWeightRows], int32_t t);
  // A weighted sum as a score: NaN and below 0 give 0, past 2^32 - 1 that.
  static uint32_t ClampScore(double sum);
  // The statistic number s of a row: 0 outside 0..15.
  static uint32_t StatisticOf(const Row& row, int32_t s);
  // A player's counters into a row: statistics 0..15 and the score.
  static void AddCounters(Row& row, const PlayerStatistics& counters, int64_t itemCount,
                          const float weights[kWeightRows]);
  // 0 a sound award table; 1 a present row with a priority below 1; 2 two
  // present rows with one priority.
  static int32_t CheckAwards(const Award awards[kAwardRows]);
  static const char* AwardTableMessage(int32_t check);
  // A malformed award table ends the program through the fatal path.
  static void RequireSoundAwards(const Award awards[kAwardRows]);
  // Each present award to the row of the player (slots 0..7, in the table)
  // scoring highest above 0, the lower slot of equals, three at most.
  static void GiveAwards(Table& t, const Award awards[kAwardRows], const float weights[kWeightRows]);
  // "h:mm:ss" from an hour, else "m:ss".
  static Z_String FormatTime(uint32_t ms);
  // One count-up step of a value towards its target after elapsed ms.
  static uint32_t CountStep(uint32_t shown, uint32_t target, uint32_t elapsedMs);
  // The actions of the six button slots (-1 none): a level of the list or
  // not, a game of this machine alone (not a network game) or not.
  static void ButtonActions(bool listed, bool localGame, bool lost, bool replayOffered, int32_t out[kButtonCount]);
  // A game of this machine alone: game mode 2, or 0, which this engine's
  // skirmishes and command-line levels keep.
  static bool LocalGame(int32_t gameMode) { return gameMode == 2 || gameMode == 0; }

 private:
  void ShowMain();
  void FillPage();
  void FillScoreList();
  void FillRowPictures();
  void SetHeaders();
  void SetButtons();
  void CountUp(uint32_t now);
  void RemoveWindows();
  void BeginLeave(int32_t action);
  void RecordCompletedMission();
  UITextList* List(int32_t id);

  int32_t definition_;
  int32_t slotActions_[kButtonCount] = {-1, -1, -1, -1, -1, -1};
  int32_t labelTexts_[3] = {-1, -1, -1};  // the header labels' own text ids
  bool counting_ = false, leaving_ = false, leaveAfterFade_ = false;
  uint32_t stepClock_ = 0;
  int32_t currentTab_ = kOverviewCode;
};
