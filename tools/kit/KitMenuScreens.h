#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ScreenDefinition;

namespace kit {

// The demo content's in-game menus, each over the menu text table: the
// in-game menu (entry 63), the saved-game screens (2, 13, 62, 66), the mission log (64), the help browser (61) and
// its four pages (67-70), the quit window (11) and the in-game options (65).
// Every control stands at a rectangle of its own (fractions of the screen),
// which tests click.
struct DemoMenuRect {
  float x, y, width, height;
};
struct DemoMenuControl {
  int32_t id;
  DemoMenuRect rect;
};
constexpr uint32_t kDemoGameMenuScreen = 63, kDemoMissionLogScreen = 64, kDemoHelpBrowserScreen = 61,
                   kDemoQuitMenuScreen = 11, kDemoInGameOptionsScreen = 65;
constexpr uint32_t kDemoHelpPageScreens[4] = {67, 68, 69, 70};
// The saved-game screens: the front end's load screen (entry 2) and its
// delete question (13), and the battle's save (66) and load (62) screens,
// whose timelines hold the two sides' looks.
constexpr uint32_t kDemoLoadGameScreen = 2, kDemoConfirmDeleteScreen = 13, kDemoSaveGameScreen = 66,
                   kDemoInGameLoadScreen = 62;
// The battle's chat entry window (entry 4, edit box 191) and the chat
// recipients panel (entry 71): its frame, the anchor of its slide and the
// eight rows' team labels.
constexpr uint32_t kDemoChatEntryScreen = 4, kDemoChatRecipientsScreen = 71;
constexpr int32_t kDemoChatFrame = 1716, kDemoChatAnchor = 1598;
constexpr int32_t kDemoChatTeamLabels[8] = {1717, 1718, 1719, 1720, 1721, 1722, 1724, 1725};
// The question before the program ends (entry 25).
constexpr uint32_t kDemoQuitConfirmScreen = 25;
// The main menu (entry 1) over a text table of its own (the Text archive's
// entry 4): the full-screen picture, the title (control 1), the five menu
// buttons, their description pairs (a heading and a wrapped text, all
// standing in one place), the profile drop-down with its caption 231 and the
// new and delete buttons, the version check button and the version label.
constexpr uint32_t kDemoMainMenuScreen = 1, kDemoMainMenuTextTable = 4;
std::vector<std::pair<uint32_t, std::u16string>> DemoMainMenuTexts();
// The single-player menu (entry 8): the two campaigns, skirmish, tutorials
// and back with their description pairs, a timeline of a second.
constexpr uint32_t kDemoSinglePlayerScreen = 8;
// The tutorials (entry 7): four tutorial buttons over their pictures
// (344, 345, 347 and 348 by side and progress), each with a picture effect,
// back, and the title and description the pointer picks.
constexpr uint32_t kDemoTutorialScreen = 7;
// The skirmish setup (entry 36) over the network text table (5): eight
// rows of type, side, colour, team and handicap drop-downs over their
// backgrounds, the level list with its frame, preview and facts, the game
// options, the time limit, Start and Back.
constexpr uint32_t kDemoSkirmishScreen = 36;
// The skirmish screen's words in the network text table.
std::vector<std::pair<uint32_t, std::u16string>> DemoSkirmishTexts();
// Where a help page's text stands: the page takes the mouse there only, so
// the browser's buttons round it stay reachable.
constexpr DemoMenuRect kDemoHelpPageArea = {0.1f, 0.15f, 0.8f, 0.65f};
// The options frame (entry 15) and its pages: sound and graphics (14), music
// (17), the profile page (18); the name dialog (28), the yes/no dialog (6) and
// the new-profile screen (74). The pages stand in the frame's middle area.
constexpr uint32_t kDemoOptionsFrameScreen = 15, kDemoSoundGraphicsPage = 14, kDemoMusicPage = 17,
                   kDemoProfilePage = 18, kDemoProfileNameDialog = 28, kDemoConfirmDialog = 6,
                   kDemoNewProfileScreen = 74;
constexpr DemoMenuRect kDemoOptionPageArea = {0.04f, 0.12f, 0.92f, 0.75f};
// The volume sliders' steps (a byte each).
constexpr uint32_t kDemoVolumeSteps = 256;

// The controls of an entry above, in order; empty for any other entry.
const std::vector<DemoMenuControl>& DemoMenuControls(uint32_t entry);
DemoMenuRect DemoMenuControlRect(uint32_t entry, int32_t id);
// The screen definition of one of the entries above; false for another.
bool DemoMenuScreen(uint32_t entry, ScreenDefinition& definition);
// The menu table's texts the screens show (ids and words).
std::vector<std::pair<uint32_t, std::u16string>> DemoMenuTexts();
// The side pictures and the help buttons' faces, as still pictures of the
// panel and button textures: entries and textures, in entry order.
struct DemoMenuStill {
  uint32_t entry;
  uint32_t texture;
};
std::vector<DemoMenuStill> DemoMenuStills();

}  // namespace kit
