// The players panel built from the demo content's definition 73 over a fake
// game setup and players: which slots get rows and in what order, the
// leader's yellow number, the background's height and the text messages
// below it, the campaign score of a mission and the swatches' animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "hud/PlayersPanel.h"
#include "hud/TextLineArea.h"
#include "platform/GfxRecordingSystem.h"
#include "render/UVAnimationPlayer.h"
#include "render/Z_Rasterizer.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "ui/HitRegion.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace players_panel_test {

// Kind 3 stands for a human and kind 1 for a computer. Kind 0 makes the player service report
// nobody, so a zeroed slot is an empty one.
struct FakeSlot {
  int32_t kind = 0, team = 0;
};
struct FakePlayer {
  uint32_t score = 0;
  bool power = false;
};
FakeSlot gSlots[10];
FakePlayer gPlayers[10];
// With gAllPlayers true the panel lists the slots; false gives a mission's single row with the
// campaign score.
bool gAllPlayers = true, gEnded = false;
int32_t gLocal = 0;
uint32_t gGameTime = 0;

// Takes the length from the label itself, so a comparison covers the whole stored text.
std::u16string Text(const UILabel* label) {
  return std::u16string(label->text.GetWide(), size_t(label->text.GetLength()));
}
// A clock that stands still: message lines do not age between two calls of the panel.
uint32_t LineNow() { return 1000; }
// Every character is 0.01 wide whatever the font, so "kept" measures 0.04 and no real glyph data
// is needed.
float Measure(const std::u16string& text, uint32_t, float) { return 0.01f * float(text.size()); }

class PlayersPanelTest : public ::testing::Test {
 protected:
  // The device, the caches, the screen stack and the text areas come before the panel, because
  // creating it draws on the loaded content and showing it moves the message area.
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    UIManager::InitScreenStack();
    TextLineArea::tickHook = &LineNow;
    TextLineArea::measureHook = &Measure;
    TextLineArea::SetUpLevelAreas();
    // The fakes are globals and outlive a test, so each one starts again from empty slots and zero
    // scores.
    for (FakeSlot& s : gSlots) s = {};
    for (FakePlayer& p : gPlayers) p = {};
    gAllPlayers = true, gEnded = false, gLocal = 0, gGameTime = 100;
    PlayersPanel::Services& s = PlayersPanel::services;
    s.allPlayersMode = [] { return gAllPlayers; };
    s.localPlayer = [] { return gLocal; };
    // Names are "P" and one digit, which is enough for the ten slots: slot 3 is "P3". An index
    // outside 0 to 9 reports no slot.
    s.slot = [](int32_t i, int32_t& kind, int32_t& team, std::u16string& name) {
      if (i < 0 || i >= 10) return false;
      kind = gSlots[i].kind, team = gSlots[i].team;
      name = u"P" + std::u16string(1, char16_t(u'0' + i));
      return true;
    };
    // The colour carries the index plus one, so a swatch's colour tells which player it shows:
    // player 2 gives 0xFF000003.
    s.player = [](int32_t i, uint32_t& colour, uint32_t& score, bool& power) {
      if (i < 0 || i >= 10 || gSlots[i].kind == 0) return false;
      colour = 0xFF000000u | uint32_t(i + 1);
      score = gPlayers[i].score, power = gPlayers[i].power;
      return true;
    };
    s.gameEnded = [] { return gEnded; };
    s.gameTime = [] { return gGameTime; };
    panel = new PlayersPanel;
    ASSERT_TRUE(panel->Create(PlayersPanel::kDefinition));
    ASSERT_NE(panel->background, nullptr);
    // Checked here once, so the tests can use every row's swatch and label without a null check.
    for (int32_t r = 0; r < PlayersPanel::kRows; ++r) {
      ASSERT_NE(panel->swatches[r], nullptr) << r;
      ASSERT_NE(panel->labels[r], nullptr) << r;
    }
  }
  // Takes things down in the reverse order of SetUp: the panel goes while the content and the
  // device it was built on still exist, and the device goes last.
  void TearDown() override {
    panel->Release();
    delete panel;
    PlayersPanel::services = {};
    TextLineArea::ResetLevelAreas();
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // Reads just the first rowCount entries, so what the array holds beyond them plays no part.
  std::vector<int32_t> Rows() const {
    return std::vector<int32_t>(panel->rowPlayer, panel->rowPlayer + panel->rowCount);
  }
  // Compares the whole colour including alpha, so a label counts only when it is exactly opaque
  // yellow.
  std::vector<int32_t> YellowRows() const {
    std::vector<int32_t> out;
    for (uint32_t r = 0; r < panel->rowCount; ++r)
      if (panel->labels[r]->textColor.argb == Z_Color(1.0f, 1.0f, 0.0f).argb) out.push_back(int32_t(r));
    return out;
  }
  int window_ = 0;
  DemoGalleryCaches caches_;
  PlayersPanel* panel = nullptr;
};

TEST_F(PlayersPanelTest, RowsForPlayersTheLocalOneFirstAndNoWatchers) {
  // Computers play whatever their team; humans on teams 9 and 10 watch.
  gSlots[0] = {1, 9};
  // Slots 1 and 3 are humans on the watching teams. Slots 0 and 4 share those teams but are
  // computers, so they keep their rows.
  gSlots[1] = {3, 9};
  gSlots[2] = {3, 0};
  gSlots[3] = {3, 10};
  gSlots[4] = {1, 10};
  gSlots[5] = {3, 1};
  gSlots[7] = {2, 0};  // neither kind
  gLocal = 2;
  panel->OnShow();
  // The local player 2 leads; the others follow in slot order.
  EXPECT_EQ(Rows(), (std::vector<int32_t>{2, 0, 4, 5}));
  EXPECT_TRUE(panel->shown);
  EXPECT_EQ(panel->swatches[0]->color.argb, 0xFF000003u);
  // Row 1 belongs to player 0, so the tooltip "P0" shows that the name follows the row's player
  // and not the row's number.
  ASSERT_NE(panel->swatches[1]->tooltipLines.Head(), nullptr);
  EXPECT_EQ(std::u16string(panel->swatches[1]->tooltipLines.Head()->value.GetWide()), u"P0");
  EXPECT_EQ(Text(panel->labels[0]), u"0");
  for (int32_t r = 0; r < 4; ++r) EXPECT_FALSE(panel->swatches[r]->hidden) << r;
  for (int32_t r = 4; r < 8; ++r) {
    EXPECT_TRUE(panel->swatches[r]->hidden) << r;
    EXPECT_TRUE(panel->labels[r]->disabled) << r;
  }
  // A local watcher gets no row either.
  gLocal = 1;
  panel->OnShow();
  EXPECT_EQ(Rows(), (std::vector<int32_t>{0, 2, 4, 5}));
}

TEST_F(PlayersPanelTest, OnlyAUniqueLeaderIsYellow) {
  // The leader needs a score above 0 that no other row equals. A lone 5 is yellow and a lone 0 is
  // not; in {9, 7, 9} the tie lies between the first and the last row.
  struct Case {
    std::vector<uint32_t> scores;
    std::vector<int32_t> yellow;
  } cases[] = {{{0, 0}, {}}, {{0}, {}}, {{5}, {0}}, {{5, 5, 3}, {}}, {{3, 7, 2}, {1}}, {{9, 7, 9}, {}}};
  for (const Case& c : cases) {
    for (FakeSlot& s : gSlots) s = {};
    for (size_t i = 0; i < c.scores.size(); ++i) {
      // Slot 0 is the human and also the local player, so row i shows player i and the expected
      // rows can be read as indices into the scores.
      gSlots[i] = {i == 0 ? 3 : 1, 0};
      gPlayers[i].score = c.scores[i];
    }
    panel->OnShow();
    panel->Update(1000);
    EXPECT_EQ(YellowRows(), c.yellow) << c.scores.size() << " " << c.scores[0];
    EXPECT_EQ(Text(panel->labels[0]), std::u16string(Z_String(c.scores[0]).GetWide()));
  }
}

TEST_F(PlayersPanelTest, BackgroundFitsTheRowsAndMessagesStartBelowIt) {
  for (int32_t i = 0; i < 3; ++i) gSlots[i] = {i == 0 ? 3 : 1, 0};
  TextLineArea& messages = TextLineArea::Area(TextLineArea::kMessages);
  const float left = messages.Left(), width = messages.Width(), height = messages.Height();
  // Moves the messages to the top of the screen first, where the panel has to push them down.
  messages.SetLayout(left, 0.0f, width, height, messages.TextHeight());
  messages.AddMessage(u"kept", Z_Color(1.0f, 1.0f, 1.0f));
  panel->OnShow();
  const UIImage* s0 = panel->swatches[0];
  // Swatch positions count from the background's top, so the first swatch's y is the margin, used
  // above and below. With a height of 0.03, a gap of 0.01 and a margin of 0.02, three rows need 3
  // * 0.04 - 0.01 + 0.04 = 0.15.
  const float gap = panel->swatches[1]->position.y - (s0->position.y + s0->height);
  const float three = 3.0f * (s0->height + gap) - gap + 2.0f * s0->position.y;
  EXPECT_FLOAT_EQ(panel->background->height, three);
  // The hit region has to end where the resized background ends.
  const HitRegion& region = panel->hitRegions.Head()->value;
  EXPECT_FLOAT_EQ(region.rect.maxY, panel->background->position.y + three);
  const float bottom = panel->background->position.y + three;
  EXPECT_FLOAT_EQ(messages.Top(), bottom);
  EXPECT_FLOAT_EQ(messages.Left(), left);
  // Showing the panel again (each console fade-in) keeps the shown lines.
  panel->OnShow();
  EXPECT_EQ(messages.ShownCount(), 1u);
  EXPECT_EQ(messages.ShownText(0), u"kept");
  // An area lower than the panel stays where it is.
  messages.SetLayout(left, 0.6f, width, height, messages.TextHeight());
  panel->OnShow();
  EXPECT_FLOAT_EQ(messages.Top(), 0.6f);
  // A mission's single row.
  gAllPlayers = false;
  panel->OnShow();
  // One row has no gap after it, which leaves the swatch and the two margins.
  EXPECT_FLOAT_EQ(panel->background->height, s0->height + 2.0f * s0->position.y);
  EXPECT_EQ(panel->rowCount, 1u);
}

TEST_F(PlayersPanelTest, CampaignScoreShowsOnlyOnceTheScriptShowsIt) {
  gAllPlayers = false;
  gSlots[0] = {3, 0};
  panel->OnShow();
  EXPECT_FALSE(panel->shown);
  EXPECT_TRUE(panel->swatches[0]->hidden);
  EXPECT_TRUE(panel->background->hidden);
  // The score arrives while the rows are hidden. The update after it leaves the label at "0", and
  // the 42 appears with the first update after ShowRows.
  panel->SetCampaignScore(42);
  panel->Update(1000);
  EXPECT_EQ(Text(panel->labels[0]), u"0");
  panel->ShowRows(true);
  EXPECT_FALSE(panel->swatches[0]->hidden);
  EXPECT_FALSE(panel->background->hidden);
  EXPECT_TRUE(panel->swatches[1]->hidden);
  panel->Update(1100);
  EXPECT_EQ(Text(panel->labels[0]), u"42");
  // A single score above 0 is a unique leader, so the mission's number is yellow.
  EXPECT_EQ(YellowRows(), (std::vector<int32_t>{0}));
  panel->ShowRows(false);
  EXPECT_TRUE(panel->labels[0]->hidden);
}

TEST_F(PlayersPanelTest, SwatchesStandStillOnceTheGameEnded) {
  gSlots[0] = {3, 0};
  gSlots[1] = {1, 0};
  // Only player 1 holds the power, so row 1's swatch runs and row 0's stays still.
  gPlayers[1].power = true;
  panel->OnShow();
  UVAnimationPlayer& holder = panel->swatches[1]->sprite.animation;
  // Without an animation, the later checks for a stopped player at frame 0 would pass without
  // proving anything.
  ASSERT_NE(holder.GetAnimation(), nullptr) << "the demo swatch animates";
  panel->Update(1000);
  EXPECT_TRUE(holder.IsStarted());
  EXPECT_FALSE(panel->swatches[0]->sprite.animation.IsStarted());
  for (uint32_t t = 1100; t <= 1900; t += 100) {
    gGameTime = t;
    panel->Update(t);
  }
  EXPECT_NE(holder.GetCurrentFrame(), 0u) << "running while the place is held";
  // The power flag stays set, so the end of the game alone must stop the swatch, and ten more
  // updates must not start it again.
  gEnded = true;
  for (uint32_t t = 2100; t <= 3000; t += 100) {
    gGameTime = t;
    panel->Update(t);
    EXPECT_FALSE(holder.IsStarted());
    EXPECT_EQ(holder.GetCurrentFrame(), 0u) << t;
  }
}

}  // namespace players_panel_test
