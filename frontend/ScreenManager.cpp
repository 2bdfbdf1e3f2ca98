/*
 * Ties the number of a screen kind to the one object that serves it, and runs the operations that
 * touch the whole set. A constant table gives a kind its definition number, class name and a
 * function that constructs the object on first call. RegisterScreens walks that table once and
 * stores the pointers in an array indexed by kind; the lookups and the input switches register on
 * demand and then read that array. Constructing an object and building its controls are separate
 * steps: registration does the first, GetScreen and EnsureScreenBuilt the second. ReleaseAll
 * undoes the building but keeps objects and registration.
 */
#include "frontend/ScreenManager.h"

#include "frontend/BackdropScreen.h"
#include "frontend/CampaignMapScreen.h"
#include "frontend/CreditsScreen.h"
#include "frontend/MissionStoryScreen.h"
#include "frontend/ChatRecipientsPanel.h"
#include "frontend/ConfirmDeleteScreen.h"
#include "frontend/ConfirmDialog.h"
#include "frontend/ContinueScreen.h"
#include "frontend/ExitScreen.h"
#include "frontend/GameMenuScreen.h"
#include "frontend/GroupRoomScreen.h"
#include "frontend/HelpBrowserScreen.h"
#include "frontend/HostGameScreen.h"
#include "frontend/JoiningScreen.h"
#include "frontend/InGameLoadScreen.h"
#include "frontend/KeyConfigPage.h"
#include "frontend/InGameOptionsScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/MissionLogScreen.h"
#include "frontend/MultiplayerMenuScreen.h"
#include "frontend/MusicPage.h"
#include "frontend/NetworkGameScreen.h"
#include "frontend/NewProfileScreen.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/LobbyScreen.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/OnlineStagingScreen.h"
#include "frontend/OptionsFrame.h"
#include "frontend/LogoScreen.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/PasswordScreen.h"
#include "frontend/PlainScreen.h"
#include "frontend/GameSettingsScreen.h"
#include "frontend/StagingRoomScreen.h"
#include "frontend/PrivateChatScreen.h"
#include "frontend/ProfileNameDialog.h"
#include "frontend/ProfileOptionsPage.h"
#include "frontend/QuickHostScreen.h"
#include "frontend/QuitConfirmScreen.h"
#include "frontend/SaveGameScreen.h"
#include "frontend/ReplayPage.h"
#include "frontend/SaveReplayDialog.h"
#include "frontend/SoundGraphicsPage.h"
#include "frontend/SinglePlayerScreen.h"
#include "frontend/SkirmishSetupScreen.h"
#include "frontend/TutorialScreen.h"
#include "frontend/FrontEndFlow.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

template <int Kind>
UIScreen& Plain();

// The one piece of shared state here. The flag, not the array, tells whether registration has run,
// because the array keeps null slots afterwards too.
struct Registry {
  // Indexed directly by kind, so the screen of kind 44 sits in screens[44]. Kinds without a table
  // row stay null, so each walk over the array has to test for null.
  UIScreen* screens[ScreenManager::kKindCount] = {};
  bool registered = false;
};
// A function-local static is constructed at the first call, so the registry is ready even when
// another static initialiser asks for it.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Unlike its neighbours this makes no object of its own: it hands out the one that BackdropScreen
// itself keeps.
UIScreen& Backdrop() { return BackdropScreen::Instance(); }
UIScreen& Continue() {
  static ContinueScreen screen;
  return screen;
}
// The template argument gives a kind its own static object. Exit<62> and Exit<63> are two
// functions, hence two ExitScreen objects, and each is told its kind at construction.
template <int Kind>
UIScreen& Exit() {
  static ExitScreen screen(Kind);
  return screen;
}
UIScreen& Logo() {
  static LogoScreen screen;
  return screen;
}
UIScreen& ChatPanel() {
  static ChatRecipientsPanel screen;
  return screen;
}
UIScreen& GameMenu() {
  static GameMenuScreen screen;
  return screen;
}
UIScreen& MissionLog() {
  static MissionLogScreen screen;
  return screen;
}
UIScreen& HelpBrowser() {
  static HelpBrowserScreen screen;
  return screen;
}
// Kind is not used in the body, but it is what separates the objects: kinds 56 to 59 share a class
// and need four instances. With one shared object, the last SetDefinitionIndex in RegisterScreens
// would decide the definition of all four.
template <int Kind>
UIScreen& HelpPage() {
  static HelpPageScreen screen;
  return screen;
}
UIScreen& LoadGame() {
  static LoadGameScreen screen;
  return screen;
}
UIScreen& ConfirmDelete() {
  static ConfirmDeleteScreen screen;
  return screen;
}
UIScreen& SaveGameMenu() {
  static SaveGameScreen screen;
  return screen;
}
UIScreen& Replays() {
  static ReplayPage screen;
  return screen;
}
UIScreen& SaveReplay() {
  static SaveReplayDialog screen;
  return screen;
}
UIScreen& InGameLoad() {
  static InGameLoadScreen screen;
  return screen;
}
UIScreen& MainMenu() {
  static MainMenuScreen screen;
  return screen;
}
UIScreen& SinglePlayer() {
  static SinglePlayerScreen screen;
  return screen;
}
UIScreen& SkirmishSetup() {
  static SkirmishSetupScreen screen;
  return screen;
}
UIScreen& Tutorials() {
  static TutorialScreen screen;
  return screen;
}
// The campaign's map, its stories and the credits.
template <typename Screen>
UIScreen& CampaignScreen() {
  // One object per screen class, not per kind. That is enough while a class stands in a single
  // table row; a second row with the same class would get the same object.
  static Screen screen;
  return screen;
}
UIScreen& QuitConfirm() {
  static QuitConfirmScreen screen;
  return screen;
}
UIScreen& InGameOptions() {
  static InGameOptionsScreen screen;
  return screen;
}
// The staging room and its settings dialog.
template <typename Screen>
UIScreen& OwnScreen() {
  static Screen screen;
  return screen;
}
// The options frame, its pages and its dialogs.
template <typename Screen>
UIScreen& OptionsScreen() {
  static Screen screen;
  return screen;
}

}  // namespace

// The columns are kind, definition number, class name and the function that yields the object.
// Kind and definition are separate numberings: kind 10 uses definition 2, kind 63 uses 3. Kinds
// must be unique and below kKindCount, since RegisterScreens indexes its array with them
// unchecked. A new row also needs kScreenCount raised; a count larger than the rows would leave a
// zeroed row whose null function gets called.
const ScreenManager::Entry ScreenManager::kEntries[kScreenCount] = {
    {7, 1, "MainMenuScreen", &MainMenu},
    {8, 8, "SinglePlayerScreen", &SinglePlayer},
    {9, 9, "CampaignMapScreen", &CampaignScreen<CampaignMapScreen>},
    {10, 2, "LoadGameScreen", &LoadGame},
    {12, 6, "ConfirmDialog", &OptionsScreen<ConfirmDialog>},
    {13, 13, "ConfirmDeleteScreen", &ConfirmDelete},
    {14, 14, "SoundGraphicsPage", &OptionsScreen<SoundGraphicsPage>},
    {15, 15, "OptionsFrame", &OptionsScreen<OptionsFrame>},
    {16, 16, "KeyConfigPage", &OptionsScreen<KeyConfigPage>},
    {17, 17, "MusicPage", &OptionsScreen<MusicPage>},
    {18, 18, "ProfileOptionsPage", &OptionsScreen<ProfileOptionsPage>},
    {19, 26, "CreditsScreen", &CampaignScreen<CreditsScreen>},
    {20, 31, "MissionStoryScreen", &CampaignScreen<MissionStoryScreen>},
    {27, 24, "BackdropScreen", &Backdrop},
    {28, 25, "QuitConfirmScreen", &QuitConfirm},
    {30, 28, "ProfileNameDialog", &OptionsScreen<ProfileNameDialog>},
    {31, 40, "ReplayPage", &Replays},
    {32, 74, "NewProfileScreen", &OptionsScreen<NewProfileScreen>},
    {33, 38, "PrivateChatScreen", &OptionsScreen<PrivateChatScreen>},
    {34, 34, "MultiplayerMenuScreen", &OptionsScreen<MultiplayerMenuScreen>},
    {35, 39, "OnlineHubScreen", &OptionsScreen<OnlineHubScreen>},
    {36, 29, "NetworkGameScreen", &OptionsScreen<NetworkGameScreen>},
    {37, 33, "HostGameScreen", &OptionsScreen<HostGameScreen>},
    {38, 72, "QuickHostScreen", &OptionsScreen<QuickHostScreen>},
    {39, 32, "GroupRoomScreen", &OptionsScreen<GroupRoomScreen>},
    {40, 41, "GameSettingsScreen", &OwnScreen<GameSettingsScreen>},
    {41, 30, "StagingRoomScreen", &OwnScreen<StagingRoomScreen>},
    {42, 37, "LobbyScreen", &OptionsScreen<LobbyScreen>},
    {43, 35, "OnlineStagingScreen", &OptionsScreen<OnlineStagingScreen>},
    {44, 36, "SkirmishSetupScreen", &SkirmishSetup},
    {45, 7, "TutorialScreen", &Tutorials},
    {46, 42, "OnlineMessageScreen", &OptionsScreen<OnlineMessageScreen>},
    {47, 43, "PasswordScreen", &OptionsScreen<PasswordScreen>},
    {48, 54, "JoiningScreen", &OptionsScreen<JoiningScreen>},
    {49, 63, "GameMenuScreen", &GameMenu},
    {50, 64, "MissionLogScreen", &MissionLog},
    {51, 66, "SaveGameScreen", &SaveGameMenu},
    {52, 62, "InGameLoadScreen", &InGameLoad},
    {53, 61, "HelpBrowserScreen", &HelpBrowser},
    {54, 65, "InGameOptionsScreen", &InGameOptions},
    {55, 71, "ChatRecipientsPanel", &ChatPanel},
    {56, 70, "HelpPageScreen", &HelpPage<56>},
    {57, 68, "HelpPageScreen", &HelpPage<57>},
    {58, 69, "HelpPageScreen", &HelpPage<58>},
    {59, 67, "HelpPageScreen", &HelpPage<59>},
    {60, 75, "SaveReplayDialog", &SaveReplay},
    {61, 78, "ContinueScreen", &Continue},
    {62, 77, "ExitScreen", &Exit<62>},
    {63, 3, "ExitScreen", &Exit<63>},
    {64, 27, "LogoScreen", &Logo},
};

namespace {

// A linear search of the table. An unknown kind yields an empty string rather than null, and the
// returned pointers are to literals, so callers need neither a null test nor a copy.
const char* NameOf(int kind) {
  for (const ScreenManager::Entry& e : ScreenManager::kEntries)
    if (e.kind == kind) return e.className;
  return "";
}

// Each kind's own object. Made on first use, after the interface's screen
// stack (RegisterScreens touches it first), so it is destroyed before the
// stack a destroyed screen leaves.
template <int Kind>
UIScreen& Plain() {
  static PlainScreen screen(NameOf(Kind));
  return screen;
}

}  // namespace

void ScreenManager::RegisterScreens() {
  Registry& s = TheRegistry();
  if (s.registered) return;
  // The result is ignored; the call is made for its side effect of bringing the stack into being
  // before the first screen object. Statics are destroyed in reverse order of construction, so
  // moving this below the loops would turn that order round.
  UIManager::IsScreenStackReady();
  for (UIScreen*& screen : s.screens) screen = nullptr;
  // Set before the loops so that a screen which calls back into PeekScreen while it is being
  // constructed returns at the check above instead of starting the registration again. It would
  // find its slot still null.
  s.registered = true;
  // The first pass constructs the objects and hands them their definition numbers; the second
  // publishes the pointers. A pointer found in the array therefore belongs to a screen that knows
  // its definition, for example 70 for kind 56.
  for (const Entry& e : kEntries) e.instance().SetDefinitionIndex(e.definition);
  for (const Entry& e : kEntries) s.screens[e.kind] = &e.instance();
}

bool ScreenManager::IsRegistered() { return TheRegistry().registered; }

// Registers if needed, but does not build. The range test comes before the array access: 64 is the
// last valid kind, while 65 and -1 give null.
UIScreen* ScreenManager::PeekScreen(int32_t kind) {
  RegisterScreens();
  if (kind < 0 || kind >= kKindCount) return nullptr;
  return TheRegistry().screens[kind];
}

// The result of the build is not passed on, so a caller that depends on the controls has to ask
// IsCreated itself.
UIScreen* ScreenManager::GetScreen(int32_t kind) {
  UIScreen* screen = PeekScreen(kind);
  if (screen && !screen->IsCreated()) screen->EnsureCreated();
  return screen;
}

void ScreenManager::EnsureScreenBuilt(int32_t kind) {
  if (UIScreen* screen = PeekScreen(kind)) screen->EnsureCreated();
}

void ScreenManager::PrebuildFrontEndScreens() {
  for (int32_t kind : {7, 27, 8, 34}) EnsureScreenBuilt(kind);
}

// Walks in kind order, not stack order, which is enough because the answer is a plain yes or no.
// The state tests stand before ContainsPoint, so a screen that is off the stack does not count
// even if its area holds the point.
bool ScreenManager::IsPointOverScreen(float x, float y) {
  RegisterScreens();
  for (UIScreen* screen : TheRegistry().screens)
    if (screen && UIManager::IsScreenShown(screen) && screen->IsInputEnabled() && !screen->IsHidden() &&
        screen->ContainsPoint(x, y))
      return true;
  return false;
}

// Reaches the registered screens whether or not they are shown or built. DisableAllInput covers
// the same set.
void ScreenManager::EnableAllInput() {
  RegisterScreens();
  for (UIScreen* screen : TheRegistry().screens)
    if (screen) screen->EnableInput();
}

void ScreenManager::DisableAllInput() {
  RegisterScreens();
  for (UIScreen* screen : TheRegistry().screens)
    if (screen) screen->DisableInput();
}

void ScreenManager::ReleaseAll() {
  // Nothing was ever made before the first registration.
  if (!TheRegistry().registered) return;
  // A screen has to be off the stack before Release takes its controls away, and the inner loop
  // repeats the removal until no entry of it is left. The array and the registered flag stay as
  // they are, so a later GetScreen rebuilds the same object and pointers to it remain valid.
  for (UIScreen* screen : TheRegistry().screens) {
    if (!screen) continue;
    while (UIManager::IsScreenShown(screen)) UIManager::RemoveScreen(screen);
    screen->Release();
  }
}

const char* ScreenManager::ClassName(int32_t kind) { return NameOf(kind); }
