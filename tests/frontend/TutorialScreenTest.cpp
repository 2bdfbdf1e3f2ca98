// The tutorial screen over the demo content's definition: the button
// pictures by the profile's progress, the hover growth and the description
// fade over time, the effects' restart times, and what each tutorial hands
// the game.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/LocalGameSetup.h"
#include "frontend/TutorialScreen.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using TS = TutorialScreen;

uint32_t gTutorialNow = 5000;
std::vector<LocalGameSetup> gTutorialStarts;

class TutorialScreenTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-tutorial-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    profile_ = ProfileManager::CreateProfile();
    profile_->info.name = u"Ann";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    gTutorialStarts.clear();
    F::services = {};
    F::services.now = [] { return gTutorialNow; };
    LocalGameSetup::apply = [](const LocalGameSetup& s) {
      gTutorialStarts.push_back(s);
      return true;
    };
    Show();
  }
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    FadeQuad::Global().fading = false;
    LocalGameSetup::apply = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  void Show() {
    F::ClearMessages();
    UIManager::ClearScreenStack();
    F::currentKind = F::previousKind = -1;
    F::GoTo(F::kTutorials);
    screen_ = TS::Instance();
    ASSERT_NE(screen_, nullptr);
    FadeQuad::Global().fading = false;
    F::ProcessScreenMessages(F::kWaiting);
    F::ProcessScreenMessages(F::kImmediate);
  }
  void HoverOver(int t) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(kit::kDemoTutorialScreen, TS::kButtons[t]);
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::MouseMove(x, y, 0);
  }
  int32_t Image(int t) { return static_cast<UILabel*>(screen_->GetControlById(TS::kButtons[t]))->imageIndex; }

  fs::path root_;
  PlayerProfile* profile_ = nullptr;
  TS* screen_ = nullptr;
};

TEST_F(TutorialScreenTest, ButtonPicturesFollowTheProgressBits) {
  EXPECT_EQ(Image(0), TS::kGoodOpen);
  EXPECT_EQ(Image(3), TS::kEvilOpen);
  profile_->missionBits.Set(uint32_t(TS::kFirstProgressBit), true);
  profile_->missionBits.Set(uint32_t(TS::kFirstProgressBit + 3), true);
  Show();
  EXPECT_EQ(Image(0), TS::kGoodDone);
  EXPECT_EQ(Image(1), TS::kGoodOpen);
  EXPECT_EQ(Image(3), TS::kEvilDone);
  for (int t = 0; t < TS::kTutorials; ++t) {
    const uint32_t wait = screen_->NextEffect(t) - gTutorialNow;
    EXPECT_GE(wait, 3000u);
    EXPECT_LE(wait, 9000u);
  }
}

TEST_F(TutorialScreenTest, TheHoveredButtonGrowsAndTheDescriptionFadesIn) {
  screen_->Update(gTutorialNow);
  HoverOver(1);
  EXPECT_EQ(screen_->Hovered(), 1);
  auto* description = static_cast<UILabel*>(screen_->GetControlById(TS::kDescription));
  EXPECT_EQ(description->textId, 1111);
  const float baseWidth = kit::DemoMenuControlRect(kit::kDemoTutorialScreen, TS::kButtons[1]).width;
  const struct {
    uint32_t ms;
    float scale, fade;
  } table[] = {{50, 1.15f, 0.125f}, {100, 1.3f, 0.25f}, {400, 1.3f, 1.0f}};
  for (const auto& row : table) {
    screen_->Update(gTutorialNow + row.ms);
    EXPECT_NEAR(screen_->Scale(1), row.scale, 1e-3f) << row.ms;
    EXPECT_NEAR(screen_->DescriptionFade(), row.fade, 1e-3f) << row.ms;
  }
  // About its centre: as much to the left as to the right.
  UIWidget* b = screen_->GetControlById(TS::kButtons[1]);
  const kit::DemoMenuRect r = kit::DemoMenuControlRect(kit::kDemoTutorialScreen, TS::kButtons[1]);
  EXPECT_NEAR(b->width, baseWidth * 1.3f, 1e-3f);
  EXPECT_NEAR(b->position.x + b->width / 2, r.x + r.width / 2, 1e-3f);
  // Away from the buttons: back to 1.0, the description fades out.
  UIManager::MouseMove(1, 1, 0);
  EXPECT_EQ(screen_->Hovered(), -1);
  screen_->Update(gTutorialNow + 400 + 100);
  EXPECT_NEAR(screen_->Scale(1), 1.0f, 1e-3f);
}

TEST_F(TutorialScreenTest, EachTutorialWritesItsPathsAndSlotZeroOnly) {
  for (int t = 0; t < TS::kTutorials; ++t) TS::StartTutorial(t);
  ASSERT_EQ(gTutorialStarts.size(), 4u);
  const char* levels[4] = {"LS00_Tutorial.ksv", "LS00_Tutorial.ksv", "LS00_Tutorial.ksv", "DS00_Tutorial.ksv"};
  const char* scripts[4] = {"Light_Side_Tutorial_1.dll", "Light_Side_Tutorial_2.dll", "Light_Side_Tutorial_3.dll",
                            "Dark_Side_Tutorial.dll"};
  for (int t = 0; t < 4; ++t) {
    const LocalGameSetup& s = gTutorialStarts[size_t(t)];
    EXPECT_STREQ(s.levelPath.GetNarrow(), levels[t]);
    EXPECT_STREQ(s.scriptPath.GetNarrow(), scripts[t]);
    EXPECT_FALSE(s.writeSkirmishOptions) << "the options it does not name stay";
    EXPECT_TRUE(s.slots[0].write);
    EXPECT_EQ(s.slots[0].kind, 3u);
    EXPECT_EQ(s.slots[0].side, 1u);
    EXPECT_EQ(s.slots[0].colour, 1);
    EXPECT_EQ(s.slots[0].team, 1u);
    EXPECT_STREQ(s.slots[0].name.GetNarrow(), "Ann");
    for (int r = 1; r < LocalGameSetup::kSlots; ++r) EXPECT_FALSE(s.slots[r].write) << r;
  }
}

}  // namespace
