// The single-player menu over the demo content's definition: where each
// button leads, the evil side's unlock question (yes saves and opens the
// campaign map on that side a frame later, no changes nothing), the unlock
// by the progress bit, and the opening that stands still a third of the way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/MessageDialog.h"
#include "frontend/SinglePlayerScreen.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitMenuScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"
#include "ui/UIWidget.h"

namespace {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using SP = SinglePlayerScreen;

// Runs the single-player menu against a profile kept in a temporary folder, without a game loop.
// Show puts the menu up afresh, Click and Answer hand the menu or its message box a button event,
// and Frames then plays the frames in which the front end acts on it. The outcome is read from
// FrontEndFlow's static state, from the profile and from the folder on disk. That static state
// outlives a fixture, so TearDown puts it back.
class SinglePlayerScreenTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    // mkdtemp writes the folder's unique ending over the six X's, so the name has to be a writable
    // array and not a string literal.
    char name[] = "/tmp/vorns-single-XXXXXX";
    root_ = mkdtemp(name);
    platform::SetBaseFolder(root_.string() + "/");
    profile_ = ProfileManager::CreateProfile();
    profile_->info.name = u"Ann";
    profile_->info.fileName = u"Ann";
    ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    F::services = {};
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    InputContextStack::Reset(InputContextStack::kMenus);
    Show();
  }
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    F::campaignSide = -1;
    F::tutorialMode = 0;
    FadeQuad::Global().fading = false;
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    FrontEndFixture::TearDown();
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  void Show() {
    F::ClearMessages();
    UIManager::ClearScreenStack();
    // With both kinds at -1 the flow remembers no earlier screen, so a second Show within one test
    // enters kind 8 just as the first did.
    F::currentKind = F::previousKind = -1;
    F::GoTo(8);
    screen_ = SP::Instance();
    ASSERT_NE(screen_, nullptr);
    Frames();
  }
  void Frames(int n = 4) {
    for (int i = 1; i <= n; ++i) {
      // Ending the fade by hand spares the wait for it. A pass moves the clock on 500 ms, so the
      // default four cover 2000 ms, with immediate messages processed before waiting ones.
      FadeQuad::Global().fading = false;
      now_ += 500;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(now_);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  void Click(int32_t id) {
    screen_->OnControlEvent(kEventButtonClicked, screen_->GetControlById(id), 0);
  }
  void Answer(int32_t button) {
    // The cast holds because SetUp's makeMessageDialog builds a MessageDialog. A box has to be up
    // before this is called.
    auto* dialog = static_cast<MessageDialog*>(InGameInterface::MessageDialog());
    dialog->OnControlEvent(kEventButtonClicked, dialog->GetControlById(button), 0);
  }

  fs::path root_;
  PlayerProfile* profile_ = nullptr;
  SP* screen_ = nullptr;
  uint32_t now_ = 1000;
};

TEST_F(SinglePlayerScreenTest, ButtonsLeadToTheirKinds) {
  const struct {
    int32_t button;
    int32_t kind, side, tutorial;
  } table[] = {{SP::kSkirmish, 44, -1, 0}, {SP::kTutorials, 45, -1, 1}, {SP::kGoodCampaign, 9, 0, 0}, {SP::kBack, 7, -1, 0}};
  for (const auto& row : table) {
    Show();
    Click(row.button);
    Frames();
    EXPECT_EQ(F::CurrentKind(), row.kind) << row.button;
    EXPECT_EQ(F::campaignSide, row.side) << row.button;
    EXPECT_EQ(F::tutorialMode, row.tutorial) << row.button;
  }
  Show();
  screen_->OnKeyEscape(0);
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kMainMenu);
}

TEST_F(SinglePlayerScreenTest, TheEvilSideAsksOnceAndYesSavesAndOpensItsMapNextFrame) {
  Click(SP::kEvilCampaign);
  ASSERT_TRUE(InGameInterface::IsMessageBoxShown());
  Answer(MessageDialog::kNoButton);
  Frames();
  EXPECT_EQ(F::CurrentKind(), 8) << "no changes nothing";
  EXPECT_EQ(profile_->profileScreenByte, 0);
  Click(SP::kEvilCampaign);
  Answer(MessageDialog::kYesButton);
  // Between the answer and the next frame the unlock is pending: the byte is already 1 and the
  // file written, but the kind stays 8 until Frames runs.
  EXPECT_TRUE(screen_->UnlockPending());
  EXPECT_EQ(F::CurrentKind(), 8);
  EXPECT_EQ(profile_->profileScreenByte, 1);
  EXPECT_TRUE(fs::exists(root_ / "PlayerProfiles" / "profileAnn.kvf")) << "saved at once";
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kCampaignMap);
  EXPECT_EQ(F::campaignSide, 1);
  // Unlocked, the button goes straight on.
  Show();
  Click(SP::kEvilCampaign);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  Frames();
  EXPECT_EQ(F::CurrentKind(), F::kCampaignMap);
}

TEST_F(SinglePlayerScreenTest, TheProgressBitUnlocksAtShow) {
  // SetUp has already shown the menu without the bit, so it takes another Show for the bit to be
  // noticed.
  profile_->missionBits.Set(uint32_t(SP::kEvilSideBit), true);
  Show();
  EXPECT_EQ(profile_->profileScreenByte, 1);
}

TEST_F(SinglePlayerScreenTest, TheOpeningStopsAtItsRestingPlace) {
  UIManager::ClearScreenStack();
  F::currentKind = F::kMainMenu;
  F::GoTo(8);
  ASSERT_TRUE(screen_->IsTimelinePlaying());
  // The test drives Update itself in finer steps than Frames: 20 steps of 100 ms give the timeline
  // 2000 ms to reach its resting place and stop.
  for (uint32_t t = 0; t < 20; ++t) screen_->Update(now_ += 100);
  EXPECT_FALSE(screen_->IsTimelinePlaying());
  EXPECT_FLOAT_EQ(screen_->GetTimelinePosition(), SP::kRestPosition);
  EXPECT_EQ(screen_->Highlight(), 2);
}

}  // namespace
