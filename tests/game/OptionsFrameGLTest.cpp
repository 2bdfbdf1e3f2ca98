// The front end's options in the running game, through the game's own message
// loop and the one input driver: from the main menu the options frame opens
// on the profile page; its tabs lead to the sound and music pages; the master
// volume slider acts at once; a new profile is named through its dialog and
// deleted through the yes/no dialog; Done writes the profile and goes back to
// the main menu; the new-profile screen keeps the current profile for a name
// that exists. A second start of the same folder loads a battle with the
// changed volume and detail. Screenshots of each screen go to the folder
// VORNS_OPTIONS_FRAME_DIR names.
//
// OptionsFrameGame.* runs OptionsFrameRun.* in two child test programs, one
// after the other, over profiles handed from the first to the second.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/GameAudio.h"
#include "audio/MusicPlayer.h"
#include "foundation/Z_String.h"
#include "frontend/ConfirmDialog.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLists.h"
#include "frontend/InGameMenus.h"
#include "frontend/MusicPage.h"
#include "frontend/NewProfileScreen.h"
#include "frontend/OptionPage.h"
#include "frontend/OptionsFrame.h"
#include "frontend/ProfileNameDialog.h"
#include "frontend/ScreenManager.h"
#include "frontend/SoundGraphicsPage.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameFrame.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/StartUp.h"
#include "platform/AppWindow.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/control/SdlInputDriver.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/FrontEndChildTest.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitMusicThemes.h"
#include "ui/UIEditBox.h"
#include "ui/UIManager.h"
#include "ui/UITextList.h"

namespace options_frame {

namespace fs = std::filesystem;

constexpr const char* kRunFlag = "VORNS_OPTIONS_FRAME_RUN";
constexpr const char* kHandOver = "VORNS_OPTIONS_FRAME_HANDOVER";
constexpr int kWidth = 640, kHeight = 480;
using OF = OptionsFrame;

TEST(OptionsFrameGame, ChangedOptionsStayForTheNextStart) {
  char name[] = "/tmp/vorns-options-handover-XXXXXX";
  const std::string handover = mkdtemp(name);
  const std::vector<std::string> env = {std::string(kHandOver) + "=" + handover};
  childgame::RunInChildProgram(kRunFlag, "OptionsFrameRun.TheOptionsRoadFromTheMainMenu", 240000, env);
  ASSERT_TRUE(fs::exists(handover + "/PlayerProfiles/profileDefault.kvf"));
  childgame::RunInChildProgram(kRunFlag, "OptionsFrameRun.TheNextStartHasTheValues", 240000, env);
  fs::remove_all(handover);
}

class OptionsFrameRun : public childgame::FrontEndChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_OPTIONS_FRAME_DIR")) GTEST_SKIP() << "runs in a process of its own";
    const char* handover = std::getenv(kHandOver);
    handover_ = handover ? handover : "";
  }
  void Tab(int32_t id, int32_t page) {
    ClickControl(kit::kDemoOptionsFrameScreen, id);
    ASSERT_TRUE(RunUntil([page] { return OnTop(page); }, 20000)) << "page " << page;
    ASSERT_TRUE(Frames(2));
  }

  std::string handover_;
};

TEST_F(OptionsFrameRun, TheOptionsRoadFromTheMainMenu) {
  ASSERT_TRUE(StartFrontEnd());
  ASSERT_STREQ(ProfileManager::GetCurrentProfile()->info.name.GetNarrow(), "Default");
  // (The main menu's Options button leads here.)
  FrontEndFlow::Switch(15);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kProfilePage); }, 20000)) << "the profile page";
  EXPECT_TRUE(UIManager::IsScreenShown(ScreenManager::PeekScreen(15)));
  // The frame fades in; it takes input after the fade.
  ASSERT_TRUE(RunUntil([] { return ScreenManager::PeekScreen(15)->IsInputEnabled(); }, 20000));
  ASSERT_TRUE(Frames(2));
  TakeShot("frame15-profile18");

  // The sound page: it shows the mode the renderer runs in; the master
  // volume follows its slider at once.
  Tab(OF::kSoundTab, OF::kSoundPage);
  TakeShot("sound14");
  UIScreen* sound = ScreenManager::PeekScreen(OF::kSoundPage);
  int32_t width = 0, height = 0, depth = 0;
  ASSERT_TRUE(InGameMenus::services.currentDisplay && InGameMenus::services.currentDisplay(width, height, depth));
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(OptionPage::DropIndex(sound->GetControlById(SoundGraphicsPage::kDisplayMode)),
            FrontEndLists::FindNearestDisplayMode(width, height, depth));
  const kit::DemoMenuRect slider = kit::DemoMenuControlRect(kit::kDemoSoundGraphicsPage, SoundGraphicsPage::kMasterVolume);
  const float before = GameAudio::GetMasterSystemVolume();
  ClickAt(slider.x + slider.width * 0.2f, slider.y + slider.height * 0.5f);
  const float after = GameAudio::GetMasterSystemVolume();
  EXPECT_LT(after, 0.5f) << before;
  EXPECT_GT(before, after + 0.3f);
  // Low detail from its drop-down: open it, pick the first entry.
  const kit::DemoMenuRect detail = kit::DemoMenuControlRect(kit::kDemoSoundGraphicsPage, SoundGraphicsPage::kDetail);
  ClickAt(detail.x + detail.width * 0.5f, detail.y + detail.height * 0.5f);
  ClickAt(detail.x + detail.width * 0.3f, detail.y + detail.height + 0.02f);
  EXPECT_EQ(OptionPage::DropIndex(sound->GetControlById(SoundGraphicsPage::kDetail)), 0);

  // The music page lists side 1's themes (the credits theme stays locked
  // until the good campaign has ended); Play plays the chosen one at once and
  // Add puts it into the profile's playlist of that side.
  Tab(OF::kMusicTab, OF::kMusicPage);
  UIScreen* music = ScreenManager::PeekScreen(OF::kMusicPage);
  auto* available = dynamic_cast<UITextList*>(music->GetControlById(MusicPage::kAvailable));
  auto* playlist = dynamic_cast<UITextList*>(music->GetControlById(MusicPage::kPlaylist));
  ASSERT_TRUE(available && playlist);
  ASSERT_EQ(available->ItemCount(), 2u);
  Z_String theme;
  available->GetItemText(1, theme);
  EXPECT_STREQ(theme.GetNarrow(), "Ember Fields");
  const kit::DemoMenuRect list = kit::DemoMenuControlRect(kit::kDemoMusicPage, MusicPage::kAvailable);
  ClickAt(list.x + list.width * 0.5f, available->ViewTop() + available->rowHeight * 1.5f);
  EXPECT_EQ(available->FirstSelected(), 1);
  ClickControl(kit::kDemoMusicPage, MusicPage::kPlay);
  EXPECT_TRUE(GameAudio::IsMusicPlaying());
  EXPECT_EQ(MusicPlayer::CurrentPiece(), 1);
  const uint32_t listed = playlist->ItemCount();
  ClickControl(kit::kDemoMusicPage, MusicPage::kAdd);
  ASSERT_EQ(playlist->ItemCount(), listed + 1);
  TakeShot("music17");
  // The credits tab plays the options' credits piece.
  Tab(OF::kCreditsTab, OF::kCreditsPage);
  ASSERT_TRUE(RunUntil([] { return MusicPlayer::CurrentPiece() == kit::kDemoCreditsPiece; }, 20000));
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kProfilePage); }, 20000)) << "back from the credits";
  ASSERT_TRUE(RunUntil([] { return ScreenManager::PeekScreen(15)->IsInputEnabled(); }, 20000));
  Tab(OF::kMusicTab, OF::kMusicPage);

  // A new profile through the name dialog, then deleted through the yes/no dialog.
  ClickControl(kit::kDemoOptionsFrameScreen, OF::kNewProfile);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kNameDialog); }, 20000)) << "the name dialog";
  ASSERT_TRUE(Frames(2));
  Text("Zed");
  ASSERT_TRUE(Frames(2));
  TakeShot("name30");
  ClickControl(kit::kDemoProfileNameDialog, ProfileNameDialog::kOk);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kMusicPage); }, 20000)) << "back from the name dialog";
  ASSERT_NE(ProfileManager::FindProfile(Z_String(u"Zed")), nullptr);
  EXPECT_STREQ(ProfileManager::GetCurrentProfile()->info.name.GetNarrow(), "Zed");
  EXPECT_TRUE(fs::exists(home_ + "/PlayerProfiles/profileZed.kvf"));
  ClickControl(kit::kDemoOptionsFrameScreen, OF::kDeleteProfile);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kConfirmDialog); }, 20000)) << "the yes/no dialog";
  ASSERT_TRUE(Frames(2));
  TakeShot("confirm12");
  ClickControl(kit::kDemoConfirmDialog, ConfirmDialog::kYes);
  ASSERT_TRUE(RunUntil([] { return OnTop(OF::kMusicPage); }, 20000)) << "back from the yes/no dialog";
  EXPECT_EQ(ProfileManager::FindProfile(Z_String(u"Zed")), nullptr);
  EXPECT_FALSE(fs::exists(home_ + "/PlayerProfiles/profileZed.kvf"));
  EXPECT_STREQ(ProfileManager::GetCurrentProfile()->info.name.GetNarrow(), "Default");

  // Done: written and applied, back to the main menu.
  ClickControl(kit::kDemoOptionsFrameScreen, OF::kDone);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kMainMenu); }, 20000)) << "back to the main menu";
  EXPECT_FALSE(UIManager::IsScreenShown(ScreenManager::PeekScreen(15)));
  const PlayerProfile& p = *ProfileManager::GetCurrentProfile();
  EXPECT_LT(p.audio.values[ProfileAudioSettings::kMasterVolume], 128);
  EXPECT_EQ(p.display.mode, 0);
  EXPECT_EQ(GameSettings::Instance().detailPercent, 33);
  // Side 1's playlist is the block's second.
  ASSERT_EQ(p.playlists.counts[1], listed + 1);
  EXPECT_EQ(p.playlists.themes[1][listed], 1);

  // The first-profile screen with a name that exists keeps the current one.
  FrontEndFlow::GoTo(FrontEndFlow::kNewProfile);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kNewProfile); }, 20000));
  // The main menu under it has just faded in: the screens take input once
  // that fade is over, and the name box has the focus from the start.
  ASSERT_TRUE(RunUntil([] { return ScreenManager::PeekScreen(FrontEndFlow::kNewProfile)->IsInputEnabled(); }, 20000));
  ASSERT_TRUE(Frames(2));
  Text("default");
  ASSERT_TRUE(Frames(2));
  {
    auto* box = dynamic_cast<UIEditBox*>(
        ScreenManager::PeekScreen(FrontEndFlow::kNewProfile)->GetControlById(NewProfileScreen::kName));
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->text.GetNarrow(), "default");
  }
  TakeShot("newprofile32");
  Key(SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntil([] { return OnTop(FrontEndFlow::kMainMenu); }, 20000)) << "on from the first-profile screen";
  EXPECT_STREQ(ProfileManager::GetCurrentProfile()->info.name.GetNarrow(), "Default");

  Close();
  const std::string log = Log();
  size_t at = 0;
  for (const char* line : {"front end kind 18 ProfileOptionsPage",
                           "front end kind 14 SoundGraphicsPage", "front end kind 17 MusicPage",
                           "front end kind 30 ProfileNameDialog", "front end kind 12 ConfirmDialog",
                           "options applied", "front end kind 7 MainMenuScreen", "front end kind 32 NewProfileScreen"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  // The profiles and settings for the next start.
  ASSERT_FALSE(handover_.empty());
  fs::copy(home_ + "/PlayerProfiles", handover_ + "/PlayerProfiles", fs::copy_options::recursive);
}

TEST_F(OptionsFrameRun, TheNextStartHasTheValues) {
  ASSERT_FALSE(handover_.empty());
  fs::copy(handover_ + "/PlayerProfiles", home_ + "/PlayerProfiles",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ASSERT_TRUE(StartDemoBattle(kWidth, kHeight));
  const PlayerProfile& p = *ProfileManager::GetCurrentProfile();
  ASSERT_STREQ(p.info.name.GetNarrow(), "Default");
  const uint8_t master = p.audio.values[ProfileAudioSettings::kMasterVolume];
  EXPECT_LT(master, 128);
  EXPECT_NEAR(GameAudio::GetMasterSystemVolume(), float(master) / 255.0f, 0.01f);
  EXPECT_EQ(GameSettings::Instance().detailPercent, 33);
  // The battle plays the playlist the music page made.
  ASSERT_EQ(GameSetup::Instance().slots[0].side, 1);
  const uint32_t listed = p.playlists.counts[1];
  ASSERT_GT(listed, 0u);
  EXPECT_EQ(p.playlists.themes[1][listed - 1], 1);
  // The music's playlist holds each piece once; rows the page could not name
  // were stored as 255, which no piece is.
  std::vector<int32_t> pieces;
  for (uint32_t i = 0; i < listed; ++i)
    if (p.playlists.themes[1][i] < 83 &&
        std::find(pieces.begin(), pieces.end(), p.playlists.themes[1][i]) == pieces.end())
      pieces.push_back(p.playlists.themes[1][i]);
  EXPECT_TRUE(RunUntil([&pieces] { return MusicPlayer::PlaylistCount() == int32_t(pieces.size()); }, 30000))
      << MusicPlayer::PlaylistCount();
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(MusicPlayer::PlaylistAt(int32_t(i)), pieces[i]) << i;
  Close();
}

}  // namespace options_frame
