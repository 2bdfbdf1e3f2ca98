/*
 * Shows the results table at the end of a battle and the way out of it. A main window and five
 * page windows share one class, told apart by definition_, and read one static table. Showing the
 * main window rebuilds that table from the players' counters, scores it with database weights,
 * hands out awards and sets the buttons. From then on its Update moves the shown figures towards
 * their targets and refills the visible page. Leaving runs through a fade: BeginLeave starts it,
 * and Update ends the battle once it is over.
 */
#include "frontend/StatisticsWindow.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/GameAudio.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "control/InputContextStack.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Fatal.h"
#include "foundation/Z_TextTable.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameOptionTexts.h"
#include "frontend/InGameLoadScreen.h"
#include "frontend/LevelList.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "save/ReplayFile.h"
#include "ui/FadeQuad.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"
#include "ui/UIWidget.h"
#include "units/UnitManager.h"

// Static because the page windows are separate objects that read what the main window's ShowMain
// gathered. ShowMain resets it at each showing, so nothing carries over from an earlier battle.
StatisticsWindow::Table StatisticsWindow::table;
// Callbacks into the running game. Any of them may be unset: every use here tests for that first
// and falls back to 0, -1, false or doing nothing, or to GameAudio for the sound.
StatisticsWindow::Services StatisticsWindow::services;

namespace {

const Z_Color kWhite(0xFFFFFFFFu), kYellow(0xFFFFFF00u);
// The saved-game screen of a battle and the save-replay dialog.
constexpr int32_t kInGameLoadKind = 52, kSaveReplayKind = 60;

// The page window of a tab code.
int32_t PageWindow(int32_t code) {
  // A code outside the five tabs gives -1, which callers pass straight to GetWindow and then test
  // the window for null.
  switch (code) {
    case StatisticsWindow::kAwardsCode: return InGameInterface::kEnd79;
    case StatisticsWindow::kOverviewCode: return InGameInterface::kEnd20;
    case StatisticsWindow::kPageThreeCode: return InGameInterface::kEnd21;
    case StatisticsWindow::kPageFourCode: return InGameInterface::kEnd22;
    case StatisticsWindow::kPageFiveCode: return InGameInterface::kEnd23;
    default: return -1;
  }
}

Z_String Number(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  return Z_String(text);
}

// A missing or absent record weighs 0, so its statistic adds nothing to scores or awards.
void ReadWeights(float weights[StatisticsWindow::kWeightRows]) {
  for (int32_t r = 0; r < StatisticsWindow::kWeightRows; ++r) {
    const ValueRecord* w = GetScoreWeightRecord(r);
    weights[r] = w && w->present ? w->value1.Float() : 0.0f;
  }
}

void ReadAwards(StatisticsWindow::Award awards[StatisticsWindow::kAwardRows]) {
  for (int32_t r = 0; r < StatisticsWindow::kAwardRows; ++r) {
    StatisticsWindow::Award& a = awards[r];
    // Reset before the record is looked at, so a row without one holds a default Award and not
    // whatever the caller's array had.
    a = StatisticsWindow::Award{};
    const SixValueRecord* rec = GetStatsAwardRecord(r);
    if (!rec || !rec->present) continue;
    a.present = true;
    a.priority = rec->value1.bits;
    a.statistics[0] = rec->value2.Int();
    a.statistics[1] = rec->value3.Int();
    a.statistics[2] = rec->value4.Int();
    a.statistics[3] = rec->value5.Int();
    a.nameText = rec->value6.Int();
  }
}

// A player who gets a row and awards: a slot of the table, taking part, on
// one of the two sides.
const Player* RowPlayer(int32_t slot) {
  // The range test comes first because the slot may be the local player's index, which ShowMain
  // passes on unchecked. A null result means no row.
  if (slot < 0 || slot >= StatisticsWindow::kRowCount) return nullptr;
  const Player* p = PlayerManager::GetPlayer(slot);
  if (!p || !p->active || (p->side != 1 && p->side != 2)) return nullptr;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// the rules

uint32_t StatisticsWindow::SingleCounterIndex(uint32_t n) {
  // Counters 0..7, then 18..23 past the first per-player table, then 34 and
  // 35 past the second.
  if (n < 8) return n;
  // 8 gives 18 and 13 gives 23.
  if (n < 14) return n + 10;
  // 14 gives 34 and 15 gives 35. Larger numbers fall through to kCounterCount, one past the last
  // counter index.
  if (n < 16) return n + 20;
  return PlayerStatistics::kCounterCount;
}

// Two steps lead from a statistic to its counter: this table gives the running number, then
// SingleCounterIndex skips the per-player tables. Statistic 4 gives 13 and so counter 23;
// statistic 6 gives 14 and so counter 34. Statistic 15 has no counter, since AddCounters fills it
// from the item count.
uint32_t StatisticsWindow::StatisticSource(int32_t t) {
  static constexpr uint32_t kSources[15] = {6, 5, 4, 7, 13, 12, 14, 15, 8, 9, 10, 11, 0, 1, 2};
  return t >= 0 && t < 15 ? kSources[t] : 16;
}

// The weight table holds rows 13 and 14 in the opposite order to the statistics, so these two
// cross over; the others match.
int32_t StatisticsWindow::WeightRow(int32_t t) {
  if (t == 13) return 14;
  if (t == 14) return 13;
  return t;
}

float StatisticsWindow::Weight(const float weights[kWeightRows], int32_t t) {
  // Tested before WeightRow is used as an index. Award records bring their statistic numbers
  // straight from the database, and one out of range simply counts for nothing.
  if (t < 0 || t >= kStatisticCount) return 0.0f;
  const float w = weights[WeightRow(t)];
  // Negative and NaN weights become 0, so no statistic can pull a score down or spoil the whole
  // sum.
  return std::isnan(w) || w < 0.0f ? 0.0f : w;
}

// Converting a double outside the range of uint32_t is undefined, so both ends and NaN are handled
// before the cast. Fractions are cut off: 12.9 gives 12.
uint32_t StatisticsWindow::ClampScore(double sum) {
  if (std::isnan(sum) || sum <= 0.0) return 0;
  if (sum >= 4294967295.0) return 4294967295u;
  return uint32_t(sum);
}

uint32_t StatisticsWindow::StatisticOf(const Row& row, int32_t s) {
  return s >= 0 && s < kStatisticCount ? row.statistics[s] : 0;
}

// Adds one player's counters to the row, then raises its score by the weighted sum of the row's
// sixteen statistics. GiveAwards and the count-up read these figures, so this has to run before
// them.
void StatisticsWindow::AddCounters(Row& row, const PlayerStatistics& counters, int64_t itemCount,
                                   const float weights[kWeightRows]) {
  for (int32_t t = 0; t < 15; ++t) row.statistics[t] += counters.Get(SingleCounterIndex(StatisticSource(t)));
  // The count is 64 bits wide and may be negative. It is brought into 0 to 0xFFFFFFFF first,
  // because a plain cast would turn -1 into a huge figure.
  row.statistics[15] += itemCount > 0 ? uint32_t(itemCount > 0xFFFFFFFFll ? 0xFFFFFFFFll : itemCount) : 0u;
  double sum = 0.0;
  for (int32_t t = 0; t < kStatisticCount; ++t) sum += double(row.statistics[t]) * double(Weight(weights, t));
  // Added in 64 bits so that the score stops at its ceiling and does not wrap: 4294967290 plus 10
  // gives 4294967295.
  const uint64_t total = uint64_t(row.score) + ClampScore(sum);
  row.score = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
}

// Returns 0 for a sound table, 1 for a priority below 1 and 2 for a priority used twice;
// AwardTableMessage turns the same codes into text. Absent rows are passed over, and the first row
// found at fault decides the code.
int32_t StatisticsWindow::CheckAwards(const Award awards[kAwardRows]) {
  for (int32_t i = 0; i < kAwardRows; ++i) {
    if (!awards[i].present) continue;
    if (awards[i].priority < 1) return 1;
    for (int32_t j = 0; j < kAwardRows; ++j)
      if (j != i && awards[j].present && awards[j].priority == awards[i].priority) return 2;
  }
  return 0;
}

const char* StatisticsWindow::AwardTableMessage(int32_t check) {
  if (check == 1) return "DATABASE error: you can't have a StatsScreenAwards entry with a priority less than 1";
  if (check == 2) return "DATABASE error: two entries in StatsScreenAwards table have same priority!";
  return "";
}

void StatisticsWindow::RequireSoundAwards(const Award awards[kAwardRows]) {
  if (const int32_t check = CheckAwards(awards); check != 0) FatalError(Z_String(AwardTableMessage(check)));
}

// Goes through the awards in table order and gives each to the row with the highest weighted sum
// of its four statistics. The rows' statistics must be complete by now, and their award places
// still empty.
void StatisticsWindow::GiveAwards(Table& t, const Award awards[kAwardRows], const float weights[kWeightRows]) {
  for (int32_t a = 0; a < kAwardRows; ++a) {
    if (!awards[a].present) continue;
    Row* best = nullptr;
    double bestScore = 0.0;
    // The rows are keyed by the player's slot: slots in rising order, so the
    // first of equals is the lower slot.
    for (int32_t slot = 0; slot < kRowCount; ++slot) {
      // Table rows stand with the local player first, so the row of a slot has to be searched for.
      // A slot without a row is skipped.
      Row* row = nullptr;
      for (int32_t r = 0; r < t.used && !row; ++r)
        if (t.rows[r].player == slot) row = &t.rows[r];
      if (!row) continue;
      double score = 0.0;
      for (int32_t s : awards[a].statistics) score += double(StatisticOf(*row, s)) * double(Weight(weights, s));
      // Strictly greater, from a start of 0: equal scores stay with the lower slot, and an award
      // for which everybody scores 0 goes to nobody.
      if (score > bestScore) {
        bestScore = score;
        best = row;
      }
    }
    if (!best) continue;
    // A negative place is free. The award takes the first free one; if the winner has none left,
    // it is dropped and not passed to the runner-up.
    for (int32_t& place : best->awards)
      if (place < 0) {
        place = a;
        break;
      }
  }
}

// Parts of a second are cut off. 65999 ms gives "1:05", and 3725000 ms gives "1:02:05"; the hours
// appear from one hour on.
Z_String StatisticsWindow::FormatTime(uint32_t ms) {
  const uint32_t seconds = ms / 1000, hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
  char text[32];
  if (hours > 0) std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, rest);
  else std::snprintf(text, sizeof text, "%u:%02u", minutes, rest);
  return Z_String(text);
}

// Returns the next figure to show on the way to the target. Large targets take larger steps, and
// the time since the last step scales them, so a slow frame rate does not stretch the count by
// much.
uint32_t StatisticsWindow::CountStep(uint32_t shown, uint32_t target, uint32_t elapsedMs) {
  if (shown >= target) return target;
  const uint32_t left = target - shown;
  // The divisor is 0 or below for targets up to 9: those step by 1.
  const double divisor = (std::log10(double(target) + 1.0) - 1.0) * 1.3;
  double step = 1.0;
  if (divisor > 0.0) {
    // With target 99 the divisor is 1.3, and 4.95 / 1.3 is cut to a base of 3. After 60 ms the
    // factor is 1.2, so 3.6 is cut to a step of 3.
    const double base = std::trunc(double(target) * 0.05 / divisor);
    step = std::trunc(base * (double(elapsedMs) * 0.02));
  }
  // Clamped before the conversion: never past the target, at least 1.
  if (!(step >= 1.0)) step = 1.0;
  // Compared as doubles, because a long gap between frames can make a step too big for uint32_t.
  if (step > double(left)) return target;
  return shown + uint32_t(step);
}

// Decides which action stands in which button slot. A lost battle adds loading a game; a listed
// level that was not a local game offers nothing but leaving. Slots left at kNoAction are hidden
// by SetButtons.
void StatisticsWindow::ButtonActions(bool listed, bool localGame, bool lost, bool replayOffered,
                                     int32_t out[kButtonCount]) {
  for (int32_t i = 0; i < kButtonCount; ++i) out[i] = kNoAction;
  if (listed) {
    if (localGame) {
      if (lost) {
        out[1] = kLoadGame;
        out[4] = kPlayAgain;
      } else {
        out[2] = kPlayAgain;
      }
      // The two slots the table leaves free offer the recording.
      if (replayOffered) {
        out[0] = kWatchReplay;
        out[3] = kSaveReplay;
      }
    }
  } else if (lost) {
    out[1] = kLoadGame;
    out[2] = kPlayAgain;
    out[4] = kContinue;
  } else {
    out[4] = kContinue;
  }
  // Set after the branches, so leaving is on offer whatever the outcome.
  out[5] = kLeave;
}

// ---------------------------------------------------------------------------
// the windows

StatisticsWindow* StatisticsWindow::Main() {
  // Null when the interface has no results window or it is of another class; callers test for
  // that.
  return dynamic_cast<StatisticsWindow*>(InGameInterface::GetWindow(InGameInterface::kResults));
}

bool StatisticsWindow::CreateFromDefinition(uint32_t handle) {
  if (!UIScreen::CreateFromDefinition(handle)) return false;
  // The labels' own text ids are kept now because SetHeaders later replaces their text with
  // caption and value together. Building from the id keeps a second showing from adding to the
  // first one's text.
  if (definition_ == kMainDefinition) {
    const int32_t labels[3] = {kPlaceLabel, kKindLabel, kTimeLabel};
    for (int32_t i = 0; i < 3; ++i)
      if (auto* label = dynamic_cast<UILabel*>(GetControlById(labels[i]))) labelTexts_[i] = label->textId;
  }
  return true;
}

UITextList* StatisticsWindow::List(int32_t id) { return dynamic_cast<UITextList*>(GetControlById(id)); }

void StatisticsWindow::OnShow() {
  UIScreen::OnShow();
  if (definition_ == kMainDefinition) ShowMain();
  else FillPage();
}

void StatisticsWindow::ShowMain() {
  // 1. The window covers the battle; the table starts empty.
  InGameInterface::fullScreenMenuUp = 1;
  leaving_ = leaveAfterFade_ = counting_ = false;
  // The interface keeps these windows between battles, so a page may still be up from an earlier
  // showing. All five are checked, as ShowTab takes down no more than the one currentTab_ names.
  for (int32_t code : {kAwardsCode, kOverviewCode, kPageThreeCode, kPageFourCode, kPageFiveCode}) {
    UIScreen* page = InGameInterface::GetWindow(PageWindow(code));
    if (page && UIManager::IsScreenShown(page)) UIManager::RemoveScreen(page);
  }
  // FillScoreList uses this to find the page to refill, and it runs before ShowTab further down.
  currentTab_ = kOverviewCode;
  FadeQuad& fade = FadeQuad::Global();
  fade.fromColor = Z_Color(0xFF000000u);
  fade.StartFade(0.0f, 0.0f, 0.0f, 0.0f, 500);
  table = Table{};
  for (int32_t r = 0; r < kRowCount; ++r)
    if (UIWidget* picture = GetControlById(kRowPictures + r)) picture->Hide();
  if (UITextList* names = List(kNames)) names->Clear();
  if (UITextList* scores = List(kScores)) scores->Clear();

  // 2. Headers.
  SetHeaders();

  // 3. The rows: the local player first, then the others in slot order.
  float weights[kWeightRows];
  ReadWeights(weights);
  // An index outside the table does no harm here: RowPlayer turns it away and the remaining slots
  // follow as usual.
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const int32_t mode = int32_t(MultiplayerSession::gameMode);
  std::vector<int32_t> order = {local};
  for (int32_t i = 0; i < kRowCount; ++i)
    if (i != local) order.push_back(i);
  for (int32_t slot : order) {
    const Player* p = RowPlayer(slot);
    if (!p) continue;
    Row* row = nullptr;
    for (int32_t r = 0; r < table.used && !row; ++r)
      if (table.rows[r].player == slot) row = &table.rows[r];
    if (!row) {
      if (table.used >= kRowCount) continue;
      // The row index and the slot differ whenever the local player is not in slot 0. Pictures go
      // by row index, while the name entry carries the slot as its value.
      const int32_t index = table.used++;
      row = &table.rows[index];
      row->player = slot;
      row->name = p->name;
      Z_Color color = kWhite;
      // Outside modes 0 and 1, a player whose outcome is 1 or 2 gets a yellow name.
      if (mode != 0 && mode != 1 && (p->matchOutcome == 1 || p->matchOutcome == 2)) color = kYellow;
      if (UITextList* names = List(kNames)) names->AddItemWithColor(p->name, color, slot);
      if (auto* picture = dynamic_cast<UIImage*>(GetControlById(kRowPictures + index))) {
        picture->SetImageIndex(p->side == 1 ? kSideOnePicture : kSideTwoPicture);
        picture->Show();
      }
    }
    AddCounters(*row, p->statistics, services.itemCount ? services.itemCount(slot) : 0, weights);
  }

  // 4. The award table must be sound; 5. the awards; 6. their names.
  Award awards[kAwardRows];
  // Awards come after the row loop because each compares all players. The sound check has to pass
  // first: a faulty table stops the game with a message.
  ReadAwards(awards);
  RequireSoundAwards(awards);
  GiveAwards(table, awards, weights);

  // 7. The buttons.
  SetButtons();

  // 8. The sounds give way, the figures count up on the overview.
  GameAudio::SetMusicSystemVolume(0.5f, 5.0f);
  GameAudio::StopAllSounds(0.5f);
  for (int32_t r = 0; r < kRowCount; ++r)
    for (uint32_t& v : table.rows[r].shown) v = 0;
  counting_ = true;
  // Taken from FrontEndFlow::Now, the clock Update hands to CountUp, so that the difference
  // between the two is a true elapsed time.
  stepClock_ = FrontEndFlow::Now();
  FillScoreList();
  ShowTab(kOverviewCode);
  // Done while showing, so before a click can reach kWatchReplay, which checks the replay file's
  // header.
  ReplayFile::Instance().FinishRecording();
}

void StatisticsWindow::SetHeaders() {
  Z_TextTable* texts = GetTextTable();
  // Gives an empty string for a negative id or when there is no text table, so a missing caption
  // leaves just the separator and value.
  auto textOf = [&](int32_t id) {
    Z_String s;
    if (texts && id >= 0) Z_TextTable::GetText(texts, uint32_t(id), s);
    return s;
  };
  // Writes caption, separator and value into one label. A time of 65 seconds becomes the caption,
  // a space and "1:05".
  auto put = [&](int32_t control, int32_t labelIndex, const Z_String& value, const char* separator) {
    auto* label = dynamic_cast<UILabel*>(GetControlById(control));
    if (!label) return;
    Z_String text = textOf(labelTexts_[labelIndex]);
    text.AppendNarrow(separator);
    text.Append(value);
    label->SetText(text);
  };
  put(kTimeLabel, 2, FormatTime(services.gameTimeMs ? services.gameTimeMs() : 0), " ");
  const int32_t mission = services.missionNumber ? services.missionNumber() : -1;
  Z_String place, kind;
  // A scripted mission shows its title and a text for the local player's side. Anything else shows
  // the level's name from the list and the game type.
  if (services.missionScript && services.missionScript() && mission >= 0) {
    if (services.missionTitle) services.missionTitle(mission, place);
    const Player* local = PlayerManager::GetLocalPlayer();
    const int32_t side = local ? local->side : 0;
    kind = textOf(side == 1 ? kSideOneKindText : side == 2 ? kSideTwoKindText : kOtherKindText);
  } else {
    Z_String path;
    if (services.levelPath && services.levelPath(path)) place = LevelList::NameAt(LevelList::IndexOfPath(path));
    kind = GameOptionTexts::GameTypeText(services.gameType ? services.gameType() : 0);
  }
  put(kPlaceLabel, 0, place, ": ");
  put(kKindLabel, 1, kind, " ");
}

void StatisticsWindow::SetButtons() {
  // Listed means the level's path is found in LevelList and no mission script runs; ButtonActions
  // chooses its layout by this.
  Z_String path;
  const bool listed =
      services.levelPath && services.levelPath(path) && LevelList::IndexOfPath(path) >= 0 &&
      !(services.missionScript && services.missionScript());
  const bool lost = services.localPlayerLost && services.localPlayerLost();
  const bool replayPlaying = services.replayPlaying && services.replayPlaying();
  // No recording is offered while a replay is itself being played.
  ButtonActions(listed, LocalGame(int32_t(MultiplayerSession::gameMode)), lost, !replayPlaying, slotActions_);
  Z_TextTable* texts = GetTextTable();
  for (int32_t s = 0; s < kButtonCount; ++s) {
    UIWidget* w = GetControlById(kButtons[s]);
    if (!w) continue;
    // Hidden and disabled first, because the slot may still show an action from an earlier battle.
    // The test for a negative action also guards the index into kActionTexts.
    w->Hide();
    w->Disable();
    if (slotActions_[s] < 0) continue;
    w->Show();
    w->Enable();
    if (auto* label = dynamic_cast<UILabel*>(w)) {
      Z_String text;
      if (texts) Z_TextTable::GetText(texts, uint32_t(kActionTexts[slotActions_[s]]), text);
      label->SetText(text);
    }
  }
}

// Rewrites the scores from the counting figures, not the final ones, then has the visible page do
// the same. CountUp calls this after each step.
void StatisticsWindow::FillScoreList() {
  if (UITextList* scores = List(kScores)) {
    scores->Clear();
    for (int32_t r = 0; r < table.used; ++r) scores->AddItem(Number(table.rows[r].shown[0]), r);
  }
  // The page on show follows the count.
  UIScreen* page = InGameInterface::GetWindow(PageWindow(currentTab_));
  // A page that is not up is left alone, since its own OnShow fills it later.
  if (auto* window = dynamic_cast<StatisticsWindow*>(page); window && UIManager::IsScreenShown(window))
    window->FillPage();
}

void StatisticsWindow::FillPage() {
  Z_TextTable* texts = GetTextTable();
  if (definition_ == kAwardsDefinition) {
    // The table stores award row numbers only, so the records are read again here for their name
    // texts.
    Award awards[kAwardRows];
    ReadAwards(awards);
    for (int32_t place = 0; place < kAwardPlaces; ++place) {
      UITextList* list = List(kAwardLists[place]);
      if (!list) continue;
      list->Clear();
      for (int32_t slot = 0; slot < kRowCount; ++slot) {
        const Row* row = nullptr;
        for (int32_t r = 0; r < table.used && !row; ++r)
          if (table.rows[r].player == slot) row = &table.rows[r];
        if (!row) continue;
        const int32_t a = row->awards[place];
        // A place with no award holds a negative number and shows the kNoAwardText entry.
        const int32_t id = a >= 0 && a < kAwardRows ? awards[a].nameText : kNoAwardText;
        Z_String name;
        if (texts && id >= 0) Z_TextTable::GetText(texts, uint32_t(id), name);
        list->AddItem(name, slot);
      }
    }
    return;
  }
  const PageList* lists = definition_ == kOverviewDefinition    ? kOverviewLists
                          : definition_ == kPageThreeDefinition ? kPageThreeLists
                          : definition_ == kPageFourDefinition  ? kPageFourLists
                          : definition_ == kPageFiveDefinition  ? kPageFiveLists
                                                                : nullptr;
  // A window with none of the four page definitions has no lists to fill.
  if (!lists) return;
  for (int32_t i = 0; i < 4; ++i) {
    UITextList* list = List(lists[i].control);
    if (!list) continue;
    list->Clear();
    for (int32_t r = 0; r < table.used; ++r) {
      const Row& row = table.rows[r];
      // Entry 0 of the shown figures is the score, so statistic s counts up in entry 1 + s. Other
      // pages show final values at once.
      const int32_t s = lists[i].statistic;
      // The overview's figures count up with the score.
      const uint32_t value = definition_ == kOverviewDefinition ? row.shown[1 + s] : row.statistics[s];
      list->AddItem(Number(value), r);
    }
  }
}

void StatisticsWindow::CountUp(uint32_t now) {
  // Steps are more than 50 ms apart, however often Update runs; the full gap goes to CountStep, so
  // no time is lost.
  if (!counting_ || now - stepClock_ <= 50) return;
  const uint32_t elapsed = now - stepClock_;
  stepClock_ = now;
  // Stays true only if every figure has reached its target. With no rows it stays true at once,
  // and the count ends on its first step.
  bool done = true;
  for (int32_t r = 0; r < table.used; ++r) {
    Row& row = table.rows[r];
    for (int32_t i = 0; i < kShownCount; ++i) {
      row.shown[i] = CountStep(row.shown[i], row.Target(i), elapsed);
      done = done && row.shown[i] == row.Target(i);
    }
  }
  FillScoreList();
  if (done) {
    // Cleared so that the closing sound plays once per showing.
    counting_ = false;
    FrontEndFlow::DiscardPendingMessages();
    if (services.playSound) services.playSound(kCountedSound);
    else GameAudio::PlaySound(kCountedSound, -1.0f, 0.0f);
  }
}

void StatisticsWindow::Update(uint32_t now) {
  UIScreen::Update(now);
  // Pages have no clock of their own; the main window counts for them and carries out the leave.
  if (definition_ != kMainDefinition) return;
  CountUp(FrontEndFlow::Now());
  // The leave's fade is over: the battle ends behind the windows.
  if (leaveAfterFade_ && !FadeQuad::Global().fading) {
    // Cleared before the battle is ended, so that a later Update cannot end it twice. The windows
    // come down first, while the interface that owns them is still in place.
    leaveAfterFade_ = false;
    RemoveWindows();
    if (services.endBattle) services.endBattle();
  }
}

void StatisticsWindow::ShowTab(int32_t code) {
  const int32_t tabs[5][2] = {{kAwardsTab, kAwardsCode},
                              {kOverviewTab, kOverviewCode},
                              {kPageThreeTab, kPageThreeCode},
                              {kPageFourTab, kPageFourCode},
                              {kPageFiveTab, kPageFiveCode}};
  for (const auto& t : tabs)
    if (UIWidget* w = GetControlById(t[0])) {
      // The tab of the open page is disabled, which keeps it from being clicked again.
      if (t[1] == code) w->Disable();
      else w->Enable();
    }
  // The old page is looked up through currentTab_, so it has to be taken down before that changes.
  UIScreen* shown = InGameInterface::GetWindow(PageWindow(currentTab_));
  if (shown && UIManager::IsScreenShown(shown)) UIManager::RemoveScreen(shown);
  currentTab_ = code;
  if (UIScreen* page = InGameInterface::GetWindow(PageWindow(code))) InGameInterface::ShowScreen(page, true);
}

void StatisticsWindow::RemoveWindows() {
  UIScreen* page = InGameInterface::GetWindow(PageWindow(currentTab_));
  if (page && UIManager::IsScreenShown(page)) UIManager::RemoveScreen(page);
  if (UIManager::IsScreenShown(this)) UIManager::RemoveScreen(this);
}

// Stores the mission in the current profile with the player's battle gear and hero records. Does
// nothing without a mission number, after a loss or without a profile, and saves only if the
// profile reports success.
void StatisticsWindow::RecordCompletedMission() {
  const int32_t mission = services.missionNumber ? services.missionNumber() : -1;
  if (mission < 0 || (services.localPlayerLost && services.localPlayerLost())) return;
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  if (!profile) return;
  const int32_t local = PlayerManager::GetLocalPlayerIndex();
  const Player* player = PlayerManager::GetPlayer(local);
  std::vector<CarriedRecord> heroes;
  for (int32_t i = 0; i < UnitManager::HeroRecordCount(local); ++i) {
    CarriedRecord record;
    // A hero whose record cannot be fetched is left out; the others are still carried over.
    if (UnitManager::CarriedHeroRecordAt(local, i, record.values)) heroes.push_back(record);
  }
  Z_BitArray none;
  if (profile->RecordCompletedMission(mission, player ? player->purchasedBattleGear : none, heroes))
    ProfileManager::SaveChangedProfiles();
}

void StatisticsWindow::BeginLeave(int32_t action) {
  // One way out: a second click (or Escape) while one runs does nothing.
  if (leaving_ || FadeQuad::Global().fading) return;
  leaving_ = true;
  InGameInterface::SuspendHud();
  // Has to run before the battle ends, as it reads the player and hero records from the live
  // managers. The fade leaves that end to a later Update.
  RecordCompletedMission();
  // Only kLeave gives up the online room, and only kContinue asks for the campaign; the rest of
  // the way out is shared.
  if (action == kLeave && services.leaveOnlineRoom) services.leaveOnlineRoom();
  if (action == kContinue) FrontEndFlow::returnToCampaign = 1;
  FadeQuad::Global().FadeScreen(Z_Color(0xFF000000u), 0.5f);
  leaveAfterFade_ = true;
}

void StatisticsWindow::RunAction(int32_t action) {
  if (definition_ != kMainDefinition) {
    // Pages pass the action on to the main window, which holds leaving_ and the slots. The test
    // against this keeps the call from repeating itself without end.
    if (StatisticsWindow* main = Main(); main && main != this) main->RunAction(action);
    return;
  }
  if (leaving_) return;
  switch (action) {
    case kPlayAgain:
      leaving_ = true;
      RemoveWindows();
      if (services.playAgain) services.playAgain();
      break;
    case kLoadGame:
      // Its Back returns here, not to the in-game menu.
      InGameLoadScreen::openedFromBattleEnd = 1;
      // leaving_ stays false and the windows stay up here, so the player can come back and choose
      // something else.
      InputContextStack::Push(InputContextStack::kMenus);
      FrontEndFlow::GoTo(kInGameLoadKind);
      break;
    case kContinue:
    case kLeave: BeginLeave(action); break;
    case kSaveReplay: FrontEndFlow::GoTo(kSaveReplayKind); break;
    case kWatchReplay: {
      Z_String path;
      // Checked before anything is taken down: with no path, a header check other than 0 or no
      // service to play it, a message appears and the table stays.
      if (!ReplayFile::BuildReplayFilePath(path) || ReplayFile::CheckReplayFileHeader(path) != 0 ||
          !services.watchReplay) {
        InGameInterface::ShowMessageByTextId(0, nullptr, true, false, true);
        break;
      }
      leaving_ = true;
      RemoveWindows();
      if (!services.watchReplay()) leaving_ = false;
      break;
    }
    default: break;
  }
}

// Takes the save button away on the main window, wherever the call comes from. slotActions_ is
// left as it is, and SetButtons works it out afresh at the next showing.
void StatisticsWindow::SetReplaySaved() {
  StatisticsWindow* main = Main();
  if (!main) return;
  for (int32_t s = 0; s < kButtonCount; ++s) {
    if (main->slotActions_[s] != kSaveReplay) continue;
    if (UIWidget* w = main->GetControlById(kButtons[s])) {
      w->Hide();
      w->Disable();
    }
  }
}

void StatisticsWindow::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  // Tabs and buttons belong to the main window, so clicks arriving at a page end here.
  if (kind != kEventButtonClicked || !widget || definition_ != kMainDefinition) return;
  switch (widget->id) {
    case kAwardsTab: ShowTab(kAwardsCode); return;
    case kOverviewTab: ShowTab(kOverviewCode); return;
    case kPageThreeTab: ShowTab(kPageThreeCode); return;
    case kPageFourTab: ShowTab(kPageFourCode); return;
    case kPageFiveTab: ShowTab(kPageFiveCode); return;
    default: break;
  }
  // The slot's current action decides what a button does, so the same widget can load a game after
  // one battle and be dead after another.
  for (int32_t s = 0; s < kButtonCount; ++s)
    if (widget->id == kButtons[s] && slotActions_[s] >= 0) {
      RunAction(slotActions_[s]);
      return;
    }
}

void StatisticsWindow::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  // Escape on a page or on the main window means leaving, and RunAction ignores it if a way out is
  // already under way.
  if (StatisticsWindow* main = Main()) main->RunAction(kLeave);
}
