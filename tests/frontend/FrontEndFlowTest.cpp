// The front-end flow on the demo screens with a clock the test sets: the
// message queue (states, order, conditions, steps that run or discard
// messages themselves), the roads from the intro to the main menu, the logo
// and continue fades, fades that hold input back, switches that add and
// remove the backdrop, the attract movie's idle timer, the ends of the
// front end, and the battle roads that start from it.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/ContinueScreen.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/LogoScreen.h"
#include "frontend/MessageDialog.h"
#include "frontend/NetworkGameSetup.h"
#include "frontend/ScreenManager.h"
#include "hud/InGameInterface.h"
#include "net/MultiplayerSession.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitScreen.h"
#include "ui/FadeQuad.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

using F = FrontEndFlow;

uint32_t gFlowNow = 0;
uint32_t FlowTestNow() { return gFlowNow; }

struct FlowRecord {
  std::vector<int32_t> states;  // application states set
  int menuScenes = 0, unloads = 0;
  std::vector<int32_t> deleted;  // saved-game rows
  int32_t side = 0, computerSide = 0;
  bool loading = false, profile = true, online = false;
} gFlowRecord;

class FrontEndFlowTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    gFlowRecord = FlowRecord{};
    gFlowNow = 0x7FFFFF00u;
    F::services = {};
    F::services.now = &FlowTestNow;
    F::services.setApplicationState = [](int32_t s) { gFlowRecord.states.push_back(s); };
    F::services.levelLoading = [] { return gFlowRecord.loading; };
    F::services.prepareMenuScene = [] { ++gFlowRecord.menuScenes; };
    F::services.unloadLevel = [] { ++gFlowRecord.unloads; };
    F::services.profileExists = [] { return gFlowRecord.profile; };
    F::services.onlineLoggedIn = [] { return gFlowRecord.online; };
    F::services.deleteSavedGame = [](int32_t row) { gFlowRecord.deleted.push_back(row); };
    F::services.prepareLocalGame = [](const char*, const char*, int32_t side, int32_t computer) {
      gFlowRecord.side = side;
      gFlowRecord.computerSide = computer;
    };
    FadeQuad::SetClock(&FlowTestNow);
    FadeQuad::Global().StartFade(0, 0, 0, 0, 0);
    Frame();
    F::currentKind = F::previousKind = -1;
    F::overLevel = F::screensOnly = 0;
    F::introWanted = 1;
    F::commandLineGame = F::returnToCampaign = F::returnToOnline = F::tutorialMode = 0;
    F::movieArchive = 0;
    ScreenManager::EnableAllInput();
    // Screens shown by earlier tests may have queued their fade-ins' steps.
    F::ClearMessages();
  }
  void TearDown() override {
    // The registry's screens outlive the test: their input comes back.
    ScreenManager::EnableAllInput();
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    FadeQuad::SetClock(nullptr);
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    FrontEndCursor::Release();
    FrontEndFixture::TearDown();
  }
  // One frame of what the flow sees: the fade's clock, then the flow's step.
  static void Frame() { FadeQuad::Global().Update(gFlowNow); }
  static void Step(uint32_t ms = 16) {
    gFlowNow += ms;
    Frame();
    F::Update();
  }
  static UIScreen* Screen(int32_t kind) { return ScreenManager::PeekScreen(kind); }
  // A game asked for on the command line, over the menu level, takes its
  // first step: the start-up version check begins.
  static void StepACommandLineGameOverTheMenuLevel() {
    UIManager::ClearScreenStack();
    F::commandLineGame = 1;
    F::commandLineJoin = 0;
    F::versionCheckStarted = 0;
    F::currentKind = F::kMenuLevel;
    F::overLevel = 0;
    Step();
  }
  // The main menu fades in when it shows: its input comes back at the end.
  static void SettleFadeIn() {
    for (int i = 0; i < 40 && (FadeQuad::Global().fading || !Screen(F::kMainMenu)->IsInputEnabled()); ++i) Step(40);
  }
  static int32_t KindOnTop() {
    for (int32_t k = 0; k < 65; ++k)
      if (Screen(k) && UIManager::GetTopScreen() == Screen(k)) return k;
    return -1;
  }
};

int gFlowRuns[9] = {};
bool gFlowMet = true;
bool FlowMet(void*) { return gFlowMet; }
void FlowCount(void* slot) { ++gFlowRuns[reinterpret_cast<intptr_t>(slot)]; }

TEST_F(FrontEndFlowTest, QueueStatesOrderAndConditions) {
  // Mode 3 derives the state: pending without a condition, waiting with one,
  // and a timeline always at once; the newest message comes first.
  F::Payload none, cond;
  cond.condition = &FlowMet;
  const struct {
    uint32_t type;
    bool condition;
    uint32_t state;
  } derived[] = {{0, true, 0}, {1, false, 0}, {1, true, 1}, {2, true, 2}, {2, false, 2}, {3, true, 1},
                 {4, false, 0}, {5, true, 1}, {6, true, 1}, {7, false, 0}, {8, true, 1}};
  for (const auto& d : derived) {
    ASSERT_TRUE(F::QueueScreenMessage(d.condition ? cond : none, d.type, F::kDerive));
    uint32_t type = 99, state = 99;
    ASSERT_TRUE(F::MessageAt(0, type, state));
    EXPECT_EQ(type, d.type);
    EXPECT_EQ(state, d.state) << "type " << d.type << " condition " << d.condition;
  }
  EXPECT_FALSE(F::QueueScreenMessage(none, 9, F::kDerive));
  EXPECT_EQ(F::QueuedCount(), 11u);
  // Pending messages wait through any number of frames, then go unrun.
  for (int i = 0; i < 5; ++i) F::ProcessScreenMessages(F::kImmediate);
  gFlowMet = false;
  for (int i = 0; i < 5; ++i) F::ProcessScreenMessages(F::kWaiting);
  // Nothing ran: the timelines are of kind 0, which has no screen, and the
  // conditions do not hold.
  EXPECT_EQ(F::QueuedCount(), 11u);
  F::DiscardPendingMessages();
  EXPECT_EQ(F::QueuedCount(), 7u);
  for (uint32_t i = 0; i < F::QueuedCount(); ++i) {
    uint32_t type = 0, state = 0;
    F::MessageAt(i, type, state);
    EXPECT_NE(state, F::kPending);
  }
  gFlowMet = true;
}

TEST_F(FrontEndFlowTest, EveryTypeRunsItsStepWhenItsConditionHolds) {
  // Type 0 deletes a row; 1 switches; 2 plays a timeline; 3 gives input
  // back; 4 leaves; 5 shows a screen; 6 and 8 run actions; 7 fades.
  UIScreen* logo = Screen(F::kLogo);
  for (bool met : {false, true}) {
    F::ClearMessages();
    gFlowMet = met;
    for (int& r : gFlowRuns) r = 0;
    gFlowRecord.deleted.clear();
    F::currentKind = -1;
    UIManager::ClearScreenStack();
    ScreenManager::DisableAllInput();
    F::Payload p;
    p.condition = &FlowMet;
    p.kind = 12;
    F::QueueScreenMessage(p, 0, F::kWaiting);  // no condition: runs at once
    p.kind = F::kContinue;
    F::QueueScreenMessage(p, 2, F::kWaiting);
    F::QueueScreenMessage(p, 3, F::kWaiting);
    F::QueueAction(&FlowCount, &FlowMet, F::kWaiting, reinterpret_cast<void*>(6));
    F::QueueActionWithArgument(&FlowCount, reinterpret_cast<void*>(8), &FlowMet, F::kWaiting);
    p.kind = F::kLogo;
    F::QueueScreenMessage(p, 5, F::kWaiting);
    F::ProcessScreenMessages(F::kWaiting);
    EXPECT_EQ(gFlowRecord.deleted, std::vector<int32_t>{12});
    EXPECT_EQ(gFlowRuns[6], met ? 1 : 0);
    EXPECT_EQ(gFlowRuns[8], met ? 1 : 0);
    EXPECT_EQ(logo->IsInputEnabled(), met) << "type 3";
    EXPECT_EQ(UIManager::IsScreenShown(logo), met) << "type 5";
    EXPECT_EQ(F::QueuedCount(), met ? 0u : 4u);
  }
  // Switch, leave and fade: over the logo, the switch to the continue screen
  // replaces it; the leave takes it away; the fade starts the fade quad.
  F::ClearMessages();
  F::currentKind = F::kLogo;
  F::QueueScreenMessage(F::Payload{F::kContinue}, 1, F::kImmediate);
  F::ProcessScreenMessages(F::kImmediate);
  EXPECT_EQ(F::CurrentKind(), F::kContinue);
  EXPECT_EQ(KindOnTop(), F::kContinue);
  EXPECT_FALSE(UIManager::IsScreenShown(logo));
  F::QueueScreenMessage(F::Payload{}, 4, F::kImmediate);
  F::ProcessScreenMessages(F::kImmediate);
  EXPECT_EQ(F::CurrentKind(), -1);
  EXPECT_EQ(UIManager::ScreenCount(), 0u);
  F::QueueScreenMessage(F::Payload{F::kLogo}, 7, F::kImmediate);
  F::ProcessScreenMessages(F::kImmediate);
  EXPECT_TRUE(FadeQuad::Global().fading);
  EXPECT_EQ(F::QueuedCount(), 2u);  // the fade's own switch and input, waiting for its end
  // Types 2 and 5 on an empty entry (or out of range) stay and are tried again.
  F::ClearMessages();
  F::QueueScreenMessage(F::Payload{21}, 2, F::kImmediate);
  F::QueueScreenMessage(F::Payload{21}, 5, F::kImmediate);
  F::QueueScreenMessage(F::Payload{70}, 5, F::kImmediate);
  for (int i = 0; i < 3; ++i) F::ProcessScreenMessages(F::kImmediate);
  EXPECT_EQ(F::QueuedCount(), 3u);
}

// A step that runs and discards messages under the walk that runs it.
void RunNestedAndDiscard(void*) {
  ++gFlowRuns[0];
  F::QueueAction(&FlowCount, nullptr, F::kWaiting, reinterpret_cast<void*>(1));  // seen by a later call only
  F::DiscardPendingMessages();
  F::ProcessScreenMessages(F::kWaiting);
}

TEST_F(FrontEndFlowTest, NestedRunsAndDiscardsLeaveTheOuterWalkSound) {
  for (int& r : gFlowRuns) r = 0;
  // Oldest first in the queue's tail: the nested step is queued last, so it
  // comes first and the walk after it holds records the step freed or ran.
  F::QueueAction(&FlowCount, &FlowMet, F::kWaiting, reinterpret_cast<void*>(2));
  F::QueueAction(&FlowCount, nullptr, F::kPending, reinterpret_cast<void*>(3));
  F::QueueAction(&RunNestedAndDiscard, &FlowMet, F::kWaiting);
  F::ProcessScreenMessages(F::kWaiting);
  EXPECT_EQ(gFlowRuns[0], 1);
  EXPECT_EQ(gFlowRuns[2], 1) << "run once, by the nested walk";
  EXPECT_EQ(gFlowRuns[1], 1) << "queued by the step, run by the nested walk";
  EXPECT_EQ(gFlowRuns[3], 0) << "discarded";
  EXPECT_EQ(F::QueuedCount(), 0u);
}

TEST_F(FrontEndFlowTest, TheRoadsFromTheIntroToTheMainMenu) {
  // With no movie to play the intro goes on at its first step; the logo
  // holds for its timing; kind 3 lasts one step; 6 waits for the level.
  for (bool intro : {true, false}) {
    F::introWanted = intro ? 1 : 0;
    gFlowRecord = FlowRecord{};
    gFlowRecord.loading = true;
    UIManager::ClearScreenStack();
    F::currentKind = -1;
    F::Start();
    std::vector<int32_t> road = {F::CurrentKind()};
    for (int i = 0; i < 600 && F::CurrentKind() != F::kMainMenu; ++i) {
      if (F::CurrentKind() == F::kMenuLevel && road.back() == F::kMenuLevel) gFlowRecord.loading = false;
      Step(20);
      if (road.back() != F::CurrentKind()) road.push_back(F::CurrentKind());
    }
    const std::vector<int32_t> expected =
        intro ? std::vector<int32_t>{4, 64, 3, 6, 7} : std::vector<int32_t>{3, 6, 7};
    EXPECT_EQ(road, expected) << "intro " << intro;
    EXPECT_EQ(gFlowRecord.menuScenes, 1);
    ASSERT_FALSE(gFlowRecord.states.empty());
    EXPECT_EQ(gFlowRecord.states.back(), 4);
    // The main menu over the backdrop.
    EXPECT_EQ(UIManager::ScreenCount(), 2u);
    EXPECT_EQ(KindOnTop(), F::kMainMenu);
    EXPECT_EQ(F::overLevel, 1);
    EXPECT_TRUE(FrontEndCursor::IsCreated());
    EXPECT_EQ(F::introWanted, 0);
  }
  // Space or a click on the intro goes to the logo at once.
  for (int how : {0, 1}) {
    UIManager::ClearScreenStack();
    F::currentKind = -1;
    F::introWanted = 1;
    F::Start();
    ASSERT_EQ(F::CurrentKind(), F::kIntroMovie);
    if (how == 0) F::OnCharSkip(32);
    else F::OnPressSkip();
    EXPECT_EQ(F::CurrentKind(), F::kLogo);
  }
}

TEST_F(FrontEndFlowTest, TheLogoFadesInHoldsAndFadesOutAndItsKeysGoOn) {
  // The clock starts near the wrap of the counter: the timing holds across it.
  gFlowNow = 0xFFFFFF00u;
  F::GoTo(F::kLogo);
  const uint32_t start = gFlowNow;
  const struct {
    uint32_t at;
    float alpha;
    int32_t kind;
  } cases[] = {{0, 1.0f, 64}, {375, 0.5f, 64}, {750, 0.0f, 64}, {3750, 0.0f, 64}, {4125, 0.5f, 64}, {4500, 0.0f, 3}};
  for (const auto& c : cases) {
    gFlowNow = start + c.at;
    F::Update();
    EXPECT_EQ(F::CurrentKind(), c.kind) << c.at;
    if (c.kind == 64) {
      EXPECT_NEAR(F::OverlayAlpha(), c.alpha, 0.01f) << c.at;
    }
  }
  // A left click, Space, Enter or Escape go on at once; the right button does not.
  for (int key = 0; key < 5; ++key) {
    UIManager::ClearScreenStack();
    F::currentKind = -1;
    F::GoTo(F::kLogo);
    int32_t x = 0, y = 0;
    Pixel(0.5f, 0.5f, x, y);
    switch (key) {
      case 0: UIManager::LButtonDown(x, y, 0); break;
      case 1: UIManager::Char(32); break;
      case 2: UIManager::KeyEnter(0); break;
      case 3: UIManager::KeyEscape(0); break;
      default: UIManager::RButtonDown(x, y, 0); break;
    }
    EXPECT_EQ(F::CurrentKind(), key < 4 ? F::kStart : F::kLogo) << key;
  }
}

TEST_F(FrontEndFlowTest, TheContinueScreenFadesInAndItsButtonFadesOutToTheLogo) {
  F::GoTo(F::kContinue);
  const uint32_t start = gFlowNow;
  for (const auto& [at, alpha] : {std::pair{0u, 1.0f}, {375u, 0.5f}, {750u, 0.0f}, {5000u, 0.0f}}) {
    gFlowNow = start + at;
    F::Update();
    EXPECT_NEAR(F::OverlayAlpha(), alpha, 0.01f) << at;
  }
  int32_t x = 0, y = 0;
  const kit::DemoStartRect& b = kit::kDemoContinueButton;
  Pixel(b.x + b.width / 2, b.y + b.height / 2, x, y);
  UIManager::LButtonDown(x, y, 0);
  UIManager::LButtonUp(x, y, 0);
  ASSERT_EQ(F::continuePressed, 1);
  const uint32_t pressed = gFlowNow;
  // A second click while the fade runs changes nothing.
  gFlowNow += 100;
  UIManager::LButtonDown(x, y, 0);
  UIManager::LButtonUp(x, y, 0);
  EXPECT_EQ(F::continuePressTick, pressed);
  gFlowNow = pressed + 375;
  F::Update();
  EXPECT_NEAR(F::OverlayAlpha(), 0.5f, 0.01f);
  gFlowNow = pressed + 750;
  F::Update();
  EXPECT_EQ(F::CurrentKind(), F::kLogo);
  EXPECT_EQ(F::continuePressed, 0);
  EXPECT_FALSE(UIManager::IsScreenShown(Screen(F::kContinue)));
}

TEST_F(FrontEndFlowTest, AFadeHoldsInputBackAndSwitchesRemoveTheBackdrop) {
  F::currentKind = F::kMenuLevel;
  F::Switch(F::kMainMenu);
  SettleFadeIn();
  ASSERT_EQ(UIManager::ScreenCount(), 2u);
  UIScreen* menu = Screen(F::kMainMenu);
  EXPECT_TRUE(menu->IsInputEnabled());
  F::FadeTo(F::kLogo);
  for (int i = 0; i < 10; ++i) {
    Step(40);  // 400 ms: the fade runs
    EXPECT_FALSE(menu->IsInputEnabled());
    EXPECT_EQ(F::CurrentKind(), F::kMainMenu);
  }
  Step(150);
  // Over the level to screens alone: the menu and the backdrop both go.
  EXPECT_EQ(F::CurrentKind(), F::kLogo);
  EXPECT_EQ(UIManager::ScreenCount(), 1u);
  EXPECT_EQ(KindOnTop(), F::kLogo);
  EXPECT_TRUE(Screen(F::kLogo)->IsInputEnabled());
  EXPECT_EQ(F::QueuedCount(), 0u);
  // Leave on an empty stack: no kind; LeaveAll stops there.
  F::Leave();
  EXPECT_EQ(F::CurrentKind(), -1);
  F::Leave();
  F::LeaveAll();
  EXPECT_EQ(F::CurrentKind(), -1);
}

TEST_F(FrontEndFlowTest, TheAttractMovieComesAfterAMinuteIdle) {
  F::currentKind = F::kMenuLevel;
  F::Switch(F::kMainMenu);
  SettleFadeIn();
  const uint32_t start = gFlowNow;
  // Input resets the timer.
  gFlowNow = start + 59000;
  F::Update();
  F::OnUserActivity();
  gFlowNow = start + 61000;
  F::Update();
  EXPECT_FALSE(FadeQuad::Global().fading);
  // Never with the message dialog up.
  ASSERT_TRUE(InGameInterface::ShowMessage(u"Hello", nullptr, false, false, true));
  gFlowNow = start + 200000;
  F::Update();
  EXPECT_FALSE(FadeQuad::Global().fading);
  InGameInterface::HideMessageBox();
  gFlowNow += 60001;
  F::Update();
  EXPECT_TRUE(FadeQuad::Global().fading);
  for (int i = 0; i < 40; ++i) Step(20);
  // No movie to play: the attract kind goes on to the main menu at once.
  EXPECT_EQ(F::CurrentKind(), F::kMainMenu);
  EXPECT_EQ(F::previousKind, F::kBackdrop);
}

TEST_F(FrontEndFlowTest, ShutdownEndsTheProgramOnlyFromTheQuitKinds) {
  F::currentKind = F::kMenuLevel;
  F::Switch(F::kMainMenu);
  F::Shutdown(true);
  EXPECT_TRUE(gFlowRecord.states.empty());
  EXPECT_EQ(gFlowRecord.unloads, 0);
  EXPECT_FALSE(Screen(F::kMainMenu)->IsCreated());
  EXPECT_FALSE(FrontEndCursor::IsCreated());
  F::currentKind = F::kQuitConfirm;
  F::Shutdown(true);
  EXPECT_EQ(gFlowRecord.states, std::vector<int32_t>{15});
  EXPECT_EQ(gFlowRecord.unloads, 1);
  // The kinds a battle starts from unload the level and leave every kind.
  F::GoTo(F::kCampaignMap);
  F::Shutdown(true);
  EXPECT_EQ(gFlowRecord.unloads, 2);
  EXPECT_EQ(F::CurrentKind(), -1);
}

TEST_F(FrontEndFlowTest, BattleRoadsOutAndBack) {
  // The computer player takes the other side; the front end goes first.
  for (const auto& [side, computer] : {std::pair{2, 1}, {1, 2}, {7, 2}}) {
    gFlowRecord.states.clear();
    F::StartLocalGame("Demo.ksv", "", side);
    EXPECT_EQ(gFlowRecord.side, side);
    EXPECT_EQ(gFlowRecord.computerSide, computer);
    EXPECT_EQ(gFlowRecord.states, std::vector<int32_t>{6});
    EXPECT_EQ(InGameInterface::inputEnabled, 0);
  }
  // Back from a battle, kind 6 leads to the campaign map, the tutorials or
  // the online hub (only while logged in), which the re-entry opens on the
  // lobby over its chat window, as an online game.
  OnlineHubScreen::showLobby = 0;
  const struct {
    uint8_t campaign, tutorial, online, loggedIn;
    int32_t kind;
  } cases[] = {{1, 0, 0, 0, F::kCampaignMap},
               {1, 1, 0, 0, F::kTutorials},
               {0, 0, 1, 1, OnlineHubScreen::kLobbyKind},
               {0, 0, 1, 0, F::kMainMenu}};
  for (const auto& c : cases) {
    UIManager::ClearScreenStack();
    F::currentKind = F::kMenuLevel;
    F::overLevel = 0;
    F::returnToCampaign = c.campaign;
    F::tutorialMode = c.tutorial;
    F::returnToOnline = c.online;
    gFlowRecord.online = c.loggedIn;
    MultiplayerSession::gameMode = 0;
    F::Advance();
    EXPECT_EQ(F::CurrentKind(), c.kind);
    EXPECT_EQ(F::returnToCampaign, 0);
    if (c.kind == OnlineHubScreen::kLobbyKind) {
      EXPECT_EQ(MultiplayerSession::gameMode, 5);
    }
  }
  MultiplayerSession::gameMode = 0;
  F::returnToOnline = 0;
  OnlineHubScreen::showLobby = 0;
  F::SetNetworkMode(0);
  // Without a profile the main menu hands over to the first profile's screen.
  UIManager::ClearScreenStack();
  gFlowRecord.profile = false;
  F::currentKind = F::kMenuLevel;
  F::overLevel = 0;
  F::Advance();
  EXPECT_EQ(F::CurrentKind(), F::kNewProfile);
  EXPECT_EQ(F::previousKind, F::kMainMenu);
}

}  // namespace

namespace {

int gFlowSlides = 0;

TEST_F(FrontEndFlowTest, TheHudsMenuRequestWaitsForTheChatPanelToHide) {
  F::services.slideChatPanelOut = [] { ++gFlowSlides; };
  UIScreen* panel = ScreenManager::PeekScreen(55);
  for (bool panelOut : {false, true}) {
    UIManager::ClearScreenStack();
    F::currentKind = -1;
    gFlowSlides = 0;
    InGameInterface::inputEnabled = 0;
    InputContextStack::Reset(InputContextStack::kBattle);
    if (panelOut) UIManager::PushScreen(panel);
    F::RequestMenuFromHud(&F::OpenGameMenuFromHud);
    F::ProcessScreenMessages(F::kWaiting);
    EXPECT_EQ(gFlowSlides, panelOut ? 1 : 0);
    for (int frame = 0; frame < 3; ++frame) {
      F::ProcessScreenMessages(F::kImmediate);
      F::Update();
    }
    EXPECT_EQ(F::CurrentKind(), panelOut ? -1 : F::kGameMenu) << panelOut;
    if (panelOut) {
      // Hidden: the menu opens and the interface takes input again.
      UIManager::RemoveScreen(panel);
      F::Update();
      EXPECT_EQ(F::CurrentKind(), F::kGameMenu);
    }
    EXPECT_EQ(InGameInterface::inputEnabled, 1);
    EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
    EXPECT_EQ(InputContextStack::Depth(), 2);
    EXPECT_EQ(F::QueuedCount(), 0u);
  }
  // No mission log while the quit is under way.
  UIManager::ClearScreenStack();
  F::currentKind = -1;
  F::quitRequested = 1;
  F::OpenMissionLogFromHud();
  EXPECT_EQ(F::CurrentKind(), -1);
  F::quitRequested = 0;
  F::OpenMissionLogFromHud();
  EXPECT_EQ(F::CurrentKind(), F::kMissionLog);
}

}  // namespace

namespace {

int gFlowStarts = 0;
bool gFlowStartWorks = true;

TEST_F(FrontEndFlowTest, ACommandLineGameWaitsForItsVersionCheckAtMostHalfAMinute) {
  F::services.startVersionCheck = [] { return true; };  // started, never answered
  F::services.startCommandLineGame = [](bool join) {
    ++gFlowStarts;
    EXPECT_FALSE(join);
    return gFlowStartWorks;
  };
  for (bool works : {true, false}) {
    gFlowStarts = 0;
    gFlowStartWorks = works;
    StepACommandLineGameOverTheMenuLevel();
    EXPECT_EQ(F::versionCheckStarted, 1);
    const uint32_t started = gFlowNow;
    gFlowNow = started + 29999;
    F::Update();
    EXPECT_EQ(F::CurrentKind(), F::kMenuLevel);
    EXPECT_EQ(gFlowStarts, 0);
    gFlowNow = started + 30001;
    F::Update();
    EXPECT_EQ(gFlowStarts, 1);
    // A host goes to the staging room; a start that failed to the main menu.
    EXPECT_EQ(F::CurrentKind(), works ? F::kStagingRoom : F::kMainMenu);
    EXPECT_EQ(F::commandLineGame, 0);
    Step();
    EXPECT_EQ(gFlowStarts, 1);
  }
}

// The session answers the start-up check at its next update (no version
// service here: nothing newer); the answer starts the game once, and an
// answer arriving after the game started changes nothing.
TEST_F(FrontEndFlowTest, TheStartUpVersionCheckIsAnsweredThroughTheSession) {
  F::services.startVersionCheck = &F::StartStartupVersionCheck;
  F::services.startCommandLineGame = [](bool) {
    ++gFlowStarts;
    return true;
  };
  gFlowStarts = 0;
  StepACommandLineGameOverTheMenuLevel();
  EXPECT_EQ(F::versionCheckStarted, 1);
  EXPECT_EQ(gFlowStarts, 0) << "not before the answer";
  MultiplayerSession::Update();
  EXPECT_EQ(gFlowStarts, 1);
  EXPECT_EQ(F::CurrentKind(), F::kStagingRoom);
  MultiplayerSession::CheckVersion();
  MultiplayerSession::Update();
  EXPECT_EQ(gFlowStarts, 1) << "a late answer";
  MultiplayerSession::ClearHandlers();
}

}  // namespace

namespace {

TEST(FrontEndHostSettings, ACommandLineHostTakesTheProfilesLastNetworkSettings) {
  struct Case {
    bool profile;
    int32_t type, fate, resources;
    uint32_t setupType;
    int16_t limit;
  } cases[] = {
      {true, 3, 2, 0, 1, 30},   // a timed game: half an hour
      {true, 1, 0, 2, 3, -1},   // any other type: no limit
      {false, 0, 0, 0, 3, 30},  // no profile: the setup's own type decides
  };
  for (const Case& c : cases) {
    NetworkGameSetup::Held() = NetworkGameSetup();
    NetworkGameSetup::Held().gameType = c.setupType;
    NetworkGameSetup::Held().timeLimitMinutes = 7;
    if (c.profile) {
      PlayerProfile* p = ProfileManager::CreateProfile();
      p->info.name = u"Ann";
      p->setup.values[ProfileSetupPrefs::kGameType] = c.type;
      p->setup.values[ProfileSetupPrefs::kFate] = c.fate;
      p->setup.values[ProfileSetupPrefs::kResources] = c.resources;
      ProfileManager::SetCurrentProfile(Z_String(u"Ann"));
    }
    F::TakeHostProfileSettings();
    const NetworkGameSetup& s = NetworkGameSetup::Held();
    EXPECT_EQ(s.gameType, c.profile ? uint32_t(c.type) : c.setupType);
    if (c.profile) {
      EXPECT_EQ(s.fateAcquisition, uint32_t(c.fate));
      EXPECT_EQ(s.startingResources, uint32_t(c.resources));
    }
    EXPECT_EQ(s.timeLimitMinutes, c.limit) << c.type;
    ProfileManager::FreeAllProfiles();
  }
  NetworkGameSetup::Held() = NetworkGameSetup();
}

}  // namespace
