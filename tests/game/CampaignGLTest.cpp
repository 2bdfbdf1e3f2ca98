// The campaign as a player runs it, through the game's own message loop and
// the one input driver: the main menu's Single player, the good campaign's
// map, mission 0 started with a click at the chosen difficulty and with the
// hero the profile carries, the battle won by the mission's script after ten
// seconds of game time, the mission's story over the battle, Space, and
// the battle's end; back on the map mission 0 is grey and mission 1 open.
// The evil side's map; mission 1, saved and loaded mid-battle and still won
// by its script; and the good campaign's last mission with its story and
// ending credits follow. Screenshots of kinds 9 (both sides), 20 and 19
// are kept (VORNS_CAMPAIGN_DIR).
//
// Campaign.* runs CampaignRun.* in a child test program.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/GameAudio.h"
#include "foundation/Z_ByteReader.h"
#include "frontend/CampaignMapScreen.h"
#include "frontend/CreditsScreen.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/InGameMenus.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/MissionStoryScreen.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/OptionsFrame.h"
#include "frontend/QuitConfirmScreen.h"
#include "frontend/SkirmishSetupScreen.h"
#include "frontend/StatisticsWindow.h"
#include "frontend/TutorialScreen.h"
#include "frontend/ScreenManager.h"
#include "frontend/SinglePlayerScreen.h"
#include "game/AppMain.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/SavedGameHooks.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "hud/TextLineArea.h"
#include "platform/AppWindow.h"
#include "render/Z_Rasterizer.h"
#include "script/ScriptManager.h"
#include "save/PlayerProfile.h"
#include "save/SaveGame.h"
#include "save/ProfileManager.h"
#include "tests/game/MainMenuChildTest.h"
#include "tools/kit/KitCampaignScreens.h"
#include "tools/kit/KitMenuScreens.h"
#include "tools/kit/KitNetworkScreens.h"
#include "tools/kit/KitOnlineMenus.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "ui/FadeQuad.h"
#include "ui/UIDropDownList.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace campaign_run {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using CM = CampaignMapScreen;

constexpr const char* kRunFlag = "VORNS_CAMPAIGN_RUN";
// The demo's good hero and the veterancy the profile carries for it.
constexpr int32_t kHeroType = 2, kHeroLevel = 3;

TEST(Campaign, MissionZeroIsWonToldAndMarkedOnTheMap) {
  childgame::RunInChildProgram(kRunFlag, "CampaignRun.MissionZeroIsWonToldAndMarkedOnTheMap", 900000,
                               {"VORNS_TRACE=1"});
}

TEST(Campaign, TheMenusReachAndLeaveEveryScreen) {
  childgame::RunInChildProgram(kRunFlag, "CampaignRun.TheMenusReachAndLeaveEveryScreen", 600000, {"VORNS_TRACE=1"});
}

class CampaignRun : public childgame::MainMenuChildTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_CAMPAIGN_DIR")) GTEST_SKIP() << "runs in a process of its own (Campaign.*)";
    // The missions' scripts, as the demo's build made them.
    fs::create_directory_symlink(fs::absolute(fs::path(childgame::BinaryDir()) / "demo" / "Scripts"),
                                 home_ + "/Scripts");
  }
  static bool Ready(int32_t kind) {
    UIScreen* s = ScreenManager::PeekScreen(kind);
    return F::CurrentKind() == kind && s && UIManager::GetTopScreen() == s && s->IsInputEnabled();
  }
  void At(float x, float y, int& px, int& py) {
    const Z_Viewport& view = Z_Rasterizer::GetViewport();
    px = int(x * float(view.width));
    py = int(y * float(view.height));
  }
  void ClickAt(float x, float y) {
    int px = 0, py = 0;
    At(x, y, px, py);
    Move(px, py);
    Deliver();
    Click(px, py);
    Frames(2);
  }
  void ClickMenu(uint32_t entry, int32_t id) {
    const kit::DemoMenuRect r = kit::DemoMenuControlRect(entry, id);
    ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  }
  void ClickCampaign(int32_t id) {
    const kit::DemoCampaignRect r = kit::DemoCampaignControlRect(kit::kDemoCampaignMapScreen, id);
    ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  }
  // The missions' scripts call the game's exports.
  ::testing::AssertionResult StartToMainMenu() {
    ScriptExports::Install();
    return MainMenuChildTest::StartToMainMenu();
  }
  void ToCampaignMap(int32_t button) {
    ClickMenu(kit::kDemoMainMenuScreen, MainMenuScreen::kSinglePlayer);
    ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000)) << "the single-player menu";
    ClickMenu(kit::kDemoSinglePlayerScreen, button);
    ASSERT_TRUE(RunUntil([] { return Ready(F::kCampaignMap); }, 20000)) << "the campaign map";
  }
  // A mission from the map to its battle; the script's line is shown from
  // the battle's first frame (its Setup wrote it while the battle loaded).
  void StartMission(int32_t mission) {
    Application& app = Application::Instance();
    ClickCampaign(CM::kButtons[mission]);
    // The mission's own level, not the menus' (which runs as a battle too).
    const std::string level = Z_String(kit::DemoCampaignLevel(mission)).GetNarrow();
    ASSERT_TRUE(RunUntil(
        [&] {
          return app.state == kStateBattle && InGameInterface::inputEnabled != 0 &&
                 level == Z_String(GameSetup::Instance().mapPath).GetNarrow();
        },
        240000))
        << "the battle of mission " << mission;
    const TextLineArea& messages = TextLineArea::Area(TextLineArea::kMessages);
    ASSERT_FALSE(messages.IsEmpty()) << "the line the script's Setup showed";
    EXPECT_EQ(messages.ShownText(0), u"Hold the valley a little while and it is yours.");
  }
  // The battle under way won by its script, to its story (ready for keys,
  // or only shown: a short narration may end it before it takes any).
  void WinToStory(int32_t mission, bool ready = true) {
    // The mission's script declares its number and wins after ten seconds
    // of game time, ticked through without drawing; the story's timer then
    // runs on the clock the ticks moved ahead, as its updates do.
    ASSERT_TRUE(TickUntil([] { return InGameInterface::IsMessageBoxShown(); }, 120000)) << "the script's win";
    EXPECT_GE(GameClock::Instance().gameTime, 10000u) << "ten seconds of game time";
    EXPECT_LE(GameClock::Instance().gameTime, 12000u) << "not much more";
    EXPECT_EQ(GameSettings::Instance().missionType, mission);
    EXPECT_TRUE(ScriptManager::IsGameOver());
    EXPECT_FALSE(GameClock::Instance().IsGameOver()) << "the match itself has not ended";
    ASSERT_TRUE(InGameMenus::services.battleEnded);
    EXPECT_TRUE(InGameMenus::services.battleEnded()) << "the in-game menu's Save is off";
    Frames(2);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(RunUntil([ready] { return ready ? Ready(F::kMissionStory) : F::CurrentKind() == F::kMissionStory; },
                         60000))
        << "the story";
    ASSERT_NE(MissionStoryScreen::Instance(), nullptr);
    EXPECT_GT(MissionStoryScreen::Instance()->Duration(), 1000u) << "the story's narration";
  }
  void WinMissionToStory(int32_t mission) {
    StartMission(mission);
    if (HasFatalFailure()) return;
    WinToStory(mission);
  }
  // The battle saved by the quick save and loaded again.
  bool QuickSaveAndLoad() {
    Application& app = Application::Instance();
    if (!SavedGameHooks::QuickSave() || !SavedGameHooks::QuickLoad()) return false;
    return RunUntil([&] { return app.state == kStateReloadBattle || app.state != kStateBattle; }, 20000) &&
           RunUntil([&] { return app.state == kStateBattle && !SaveGame::IsLoading(); }, 120000);
  }
  // The results' main window up, its fade from black over.
  static bool ResultsUp() {
    StatisticsWindow* main = StatisticsWindow::Main();
    return Application::Instance().state == kStateBattleResults && main && UIManager::IsScreenShown(main) &&
           !FadeQuad::Global().fading;
  }
  // The results' button that runs an action.
  void ClickResultsAction(int32_t action) {
    StatisticsWindow* main = StatisticsWindow::Main();
    ASSERT_NE(main, nullptr);
    int32_t slot = -1;
    for (int32_t i = 0; i < StatisticsWindow::kButtonCount && slot < 0; ++i)
      if (main->SlotAction(i) == action) slot = i;
    ASSERT_GE(slot, 0) << "no button runs action " << action;
    const kit::DemoMenuRect r =
        kit::DemoStatisticsControlRect(kit::kDemoStatisticsScreen, StatisticsWindow::kButtons[slot]);
    ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  }
  std::string Log() const {
    std::ifstream in(root_ + "/log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(CampaignRun, MissionZeroIsWonToldAndMarkedOnTheMap) {
  ASSERT_TRUE(StartToMainMenu());
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  // A hero led in an earlier mission: level 3.
  CarriedRecord hero;
  hero.values[0] = uint32_t(kHeroType);
  hero.values[1] = std::bit_cast<uint32_t>(250.0f);
  hero.values[2] = uint32_t(kHeroLevel);
  hero.values[3] = std::bit_cast<uint32_t>(240.0f);
  hero.values[4] = std::bit_cast<uint32_t>(350.0f);
  hero.values[5] = 7;
  profile->carriedRecords.push_back(hero);

  ToCampaignMap(SinglePlayerScreen::kGoodCampaign);
  if (HasFatalFailure()) return;
  CM* map = CM::Instance();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->StateOf(0), CM::kAvailable);
  EXPECT_EQ(map->StateOf(1), CM::kComingNext);
  EXPECT_EQ(map->StateOf(9), CM::kHidden) << "the other side's";
  // The pointer over mission 0 names it.
  const kit::DemoCampaignRect r = kit::DemoCampaignControlRect(kit::kDemoCampaignMapScreen, CM::kButtons[0]);
  int px = 0, py = 0;
  At(r.x + r.width / 2, r.y + r.height / 2, px, py);
  Move(px, py);
  ASSERT_TRUE(RunUntil([map] { return map->Hovered() == 0; }, 20000));
  ASSERT_TRUE(Frames(20));
  EXPECT_TRUE(TakeShot("campaign-good").Valid());
  // Hard.
  static_cast<UIDropDownList*>(map->GetControlById(CM::kDifficulty))->SetSelection(2);

  WinMissionToStory(0);
  if (HasFatalFailure()) return;
  EXPECT_EQ(GameSettings::Instance().difficulty, 2);
  EXPECT_EQ(profile->CampaignDifficulty(), 2);
  EXPECT_NE(Log().find("hero records carried 1 of 1 for player 0"), std::string::npos);
  EXPECT_GE(UnitManager::HeroRecordCount(0), 1);
  if (const Unit* placed = UnitManager::GetFirstUnitOfType(0, kHeroType)) {
    EXPECT_EQ(placed->level, kHeroLevel);
  }
  EXPECT_TRUE(GameAudio::IsSoundEffectsMuted()) << "the story mutes the effects";
  ASSERT_TRUE(Frames(20));
  EXPECT_TRUE(TakeShot("story").Valid());
  Key(SDL_SCANCODE_SPACE);
  ASSERT_TRUE(RunUntil(&ResultsUp, 60000)) << "the battle's results";
  EXPECT_FALSE(GameAudio::IsSoundEffectsMuted()) << "the effects' mute back as it was";
  // Continue records the mission and leads back to the campaign.
  ClickResultsAction(StatisticsWindow::kContinue);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil([] { return Ready(F::kCampaignMap); }, 240000)) << "back on the map";
  map = CM::Instance();
  EXPECT_EQ(map->StateOf(0), CM::kCompleted);
  EXPECT_EQ(map->StateOf(1), CM::kAvailable);
  EXPECT_EQ(map->StateOf(8), CM::kComingNext);
  {
    std::ifstream in(home_ + "/PlayerProfiles/profileDefault.kvf", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Z_ByteReader reader(bytes.data(), bytes.size());
    PlayerProfile stored;
    ASSERT_TRUE(stored.Read(reader));
    EXPECT_TRUE(stored.IsProgressBitSet(0)) << "the profile file holds mission 0";
  }

  // The evil side's map.
  profile->profileScreenByte = 1;
  ClickCampaign(CM::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000)) << "back to the single-player menu";
  ClickMenu(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kEvilCampaign);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kCampaignMap); }, 20000)) << "the evil map";
  map = CM::Instance();
  EXPECT_EQ(map->StateOf(9), CM::kAvailable);
  EXPECT_EQ(map->StateOf(0), CM::kHidden);
  ASSERT_TRUE(Frames(10));
  EXPECT_TRUE(TakeShot("campaign-evil").Valid());

  // Mission 1, saved three seconds in and loaded: the script's timer is in
  // the saved game, so the loaded battle is still won at ten seconds.
  ClickCampaign(CM::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 20000));
  ClickMenu(kit::kDemoSinglePlayerScreen, SinglePlayerScreen::kGoodCampaign);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kCampaignMap); }, 20000));
  ASSERT_EQ(CM::Instance()->StateOf(1), CM::kAvailable);
  StartMission(1);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(TakeShot("mission-line").Valid()) << "the battle with the script's line";
  ASSERT_TRUE(TickUntil([] { return GameClock::Instance().gameTime >= 3000; }, 60000));
  GameSettings::Instance().missionType = -1;  // as in a program that starts with the load
  ASSERT_TRUE(QuickSaveAndLoad()) << SaveGame::LastLoadFailure();
  EXPECT_LT(GameClock::Instance().gameTime, 4000u) << "the saved game's time";
  EXPECT_FALSE(ScriptManager::IsGameOver());
  EXPECT_NE(Log().find("TimedWinMission: loaded, waiting to win"), std::string::npos);
  WinToStory(1, false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil(&ResultsUp, 60000)) << "mission 1's results";
  ClickResultsAction(StatisticsWindow::kContinue);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil([] { return Ready(F::kCampaignMap); }, 240000)) << "back on the map after mission 1";
  EXPECT_EQ(CM::Instance()->StateOf(1), CM::kCompleted);
  EXPECT_TRUE(profile->IsProgressBitSet(1));

  // The good campaign's last mission: its story, then the ending credits.
  ASSERT_EQ(CM::Instance()->StateOf(8), CM::kAvailable);
  // Its story ends with its narration (or a key) and the credits follow.
  StartMission(8);
  if (HasFatalFailure()) return;
  WinToStory(8, false);
  if (HasFatalFailure()) return;
  if (Ready(F::kMissionStory)) Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kCredits); }, 60000)) << "the credits";
  EXPECT_EQ(CreditsScreen::Mode(), 1);
  EXPECT_EQ(profile->unlocks[PlayerProfile::kGoodCampaignEnded], 1);
  CreditsScreen* credits = CreditsScreen::Instance();
  ASSERT_TRUE(RunUntil([credits] { return credits->State() == CreditsScreen::kTitlesShown; }, 20000));
  EXPECT_TRUE(TakeShot("credits-titles").Valid());
  ASSERT_TRUE(RunUntil([credits] { return credits->State() == CreditsScreen::kScrolling; }, 20000));
  ASSERT_TRUE(RunUntil([credits] { return credits->ScrollOffset() < -0.3f; }, 60000));
  EXPECT_TRUE(TakeShot("credits").Valid());
  EXPECT_TRUE(credits->IsInputEnabled());
  EXPECT_EQ(UIManager::GetTopScreen(), credits);
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(Frames(2));
  EXPECT_TRUE(credits->Closing()) << "Escape closes the credits";
  ASSERT_TRUE(RunUntil(&ResultsUp, 60000)) << "the results after the credits";
  ClickResultsAction(StatisticsWindow::kContinue);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil([] { return Ready(F::kCampaignMap); }, 240000)) << "back on the map";
  EXPECT_EQ(CM::Instance()->StateOf(8), CM::kCompleted);
}

// The menu tour: from the main menu, clicks reach every screen the menus lead
// to and leave it again, a screenshot of each: single player, tutorials,
// skirmish, both campaign maps, load game, the options frame with its
// enabled tabs and the credits behind the last, the multiplayer menu with the
// network game screen, and the quit question.
TEST_F(CampaignRun, TheMenusReachAndLeaveEveryScreen) {
  ASSERT_TRUE(StartToMainMenu());
  EXPECT_TRUE(TakeShot("tour-main-menu").Valid());
  const uint32_t mainMenu = kit::kDemoMainMenuScreen, single = kit::kDemoSinglePlayerScreen;
  auto reach = [&](const char* shot, int32_t kind) {
    ASSERT_TRUE(RunUntil([kind] { return Ready(kind); }, 30000)) << shot;
    ASSERT_TRUE(Frames(6));
    EXPECT_TRUE(TakeShot(shot).Valid()) << shot;
  };
  if (PlayerProfile* p = ProfileManager::GetCurrentProfile()) p->profileScreenByte = 1;

  ClickMenu(mainMenu, MainMenuScreen::kSinglePlayer);
  reach("tour-single-player", 8);
  if (HasFatalFailure()) return;
  ClickMenu(single, SinglePlayerScreen::kTutorials);
  reach("tour-tutorials", F::kTutorials);
  if (HasFatalFailure()) return;
  ClickMenu(kit::kDemoTutorialScreen, TutorialScreen::kBack);
  reach("tour-single-player-again", 8);
  if (HasFatalFailure()) return;
  ClickMenu(single, SinglePlayerScreen::kSkirmish);
  reach("tour-skirmish", 44);
  if (HasFatalFailure()) return;
  ClickMenu(kit::kDemoSkirmishScreen, SkirmishSetupScreen::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(8); }, 30000));
  for (int32_t side : {SinglePlayerScreen::kGoodCampaign, SinglePlayerScreen::kEvilCampaign}) {
    ClickMenu(single, side);
    reach(side == SinglePlayerScreen::kGoodCampaign ? "tour-campaign-good" : "tour-campaign-evil", F::kCampaignMap);
    if (HasFatalFailure()) return;
    ClickCampaign(CM::kBack);
    ASSERT_TRUE(RunUntil([] { return Ready(8); }, 30000));
  }
  ClickMenu(single, SinglePlayerScreen::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kMainMenu); }, 30000));

  ClickMenu(mainMenu, MainMenuScreen::kLoadGame);
  reach("tour-load-game", 10);
  if (HasFatalFailure()) return;
  ClickMenu(kit::kDemoLoadGameScreen, LoadGameScreen::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kMainMenu); }, 30000));

  // The multiplayer menu; Local network (through the name prompt when the
  // profile has no player name) to the network game screen, and back.
  using MP = MultiplayerMenuScreen;
  auto clickOnline = [&](int32_t id) {
    const kit::DemoMenuRect r = kit::DemoOnlineMenuRect(kit::kDemoMultiplayerMenuScreen, id);
    ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  };
  ClickMenu(mainMenu, MainMenuScreen::kMultiplayer);
  reach("tour-multiplayer", F::kMultiplayerMenu);
  if (HasFatalFailure()) return;
  clickOnline(MP::kLocalButton);
  ASSERT_TRUE(Frames(3));
  if (MP::Instance()->PromptState() == MP::kNamePrompt) {
    ASSERT_TRUE(RunUntil([] { return MP::Instance()->IsInputEnabled(); }, 20000));
    ASSERT_TRUE(Frames(3));
    EXPECT_TRUE(TakeShot("tour-multiplayer-name").Valid());
    clickOnline(MP::kNickEdit);
    Text("Rook");
    ASSERT_TRUE(Frames(2));
    Key(SDL_SCANCODE_RETURN);
  }
  reach("tour-network-game", F::kNetworkGame);
  if (HasFatalFailure()) return;
  // Its Back returns to local play before the menu starts the turn clock again.
  {
    const kit::DemoNetworkRect r = kit::DemoNetworkControlRect(kit::kDemoNetworkBrowserScreen, NetworkGameScreen::kBack);
    ClickAt(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
  }
  reach("tour-multiplayer-again", F::kMultiplayerMenu);
  if (HasFatalFailure()) return;
  // The menu fades in over the screen it comes back from: clicks count after.
  ASSERT_TRUE(RunUntil([] { return F::NoFadeRunning(nullptr); }, 20000));
  clickOnline(MP::kBackButton);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kMainMenu); }, 30000))
      << "back from the multiplayer menu (the menus' level stalls without turns): kind " << F::CurrentKind();

  // The options frame opens on the profile page; the keys, sound, music and
  // credits tabs. (The replays tab is disabled.)
  ClickMenu(mainMenu, MainMenuScreen::kOptions);
  reach("tour-options-profile", OptionsFrame::kProfilePage);
  if (HasFatalFailure()) return;
  const struct {
    int32_t tab, page;
    const char* shot;
  } tabs[] = {{OptionsFrame::kKeysTab, OptionsFrame::kKeysPage, "tour-options-keys"},
              {OptionsFrame::kSoundTab, OptionsFrame::kSoundPage, "tour-options-sound"},
              {OptionsFrame::kMusicTab, OptionsFrame::kMusicPage, "tour-options-music"},
              {OptionsFrame::kProfileTab, OptionsFrame::kProfilePage, "tour-options-profile-again"}};
  for (const auto& t : tabs) {
    ClickMenu(kit::kDemoOptionsFrameScreen, t.tab);
    reach(t.shot, t.page);
    if (HasFatalFailure()) return;
  }
  ClickMenu(kit::kDemoOptionsFrameScreen, OptionsFrame::kCreditsTab);
  reach("tour-credits", F::kCredits);
  if (HasFatalFailure()) return;
  EXPECT_EQ(CreditsScreen::Mode(), 0);
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return Ready(OptionsFrame::kProfilePage) || Ready(MainMenuScreen::kOptionsKind); }, 30000))
      << "back to the options";
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kMainMenu); }, 30000)) << "back to the main menu";

  ClickMenu(mainMenu, MainMenuScreen::kQuit);
  reach("tour-quit", F::kQuitConfirm);
  if (HasFatalFailure()) return;
  ClickMenu(kit::kDemoQuitConfirmScreen, QuitConfirmScreen::kBack);
  ASSERT_TRUE(RunUntil([] { return Ready(F::kMainMenu); }, 30000));
}

}  // namespace campaign_run
