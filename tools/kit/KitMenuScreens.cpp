/*
 * Builds the demo's menu screens as ScreenDefinition objects, along with the texts and still
 * pictures they refer to. DemoMenuScreen resets the definition and picks a builder function by
 * screen entry; that function files its controls in a MenuBuilder and hands them over with Into.
 * Many control rectangles come from DemoMenuControls through DemoMenuControlRect, so the table and
 * the builder must agree on the control ids. Captions are ids in the definition's text table, and
 * DemoMenuTexts, DemoMainMenuTexts and DemoSkirmishTexts list the words. Where drop-downs can
 * overlap, the order in which a builder adds them matters.
 */
#include "tools/kit/KitMenuScreens.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitKeyConfigScreen.h"
#include "tools/kit/KitMenuBuilder.h"
#include "tools/kit/KitOnlineLobby.h"
#include "tools/kit/KitOnlineMenus.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/KitStatisticsScreens.h"
#include "tools/kit/KitTexture.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UISliderDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace {

constexpr uint32_t kMenuWhite = 0xFFFFFFFFu;
constexpr float kMenuTextHeight = 0.04f;

// Widget blocks of the definition, by widget type.
enum MenuBlockType : int32_t {
  // MenuBuilder::Add searches the definition's blocks for these numbers, so each must equal the
  // widget type that BlockWidgetType gives for some block. Choice lists and effects are added with
  // the plain numbers 10 and 13 instead.
  kMenuImage = 0, kMenuButton = 1, kMenuLabel = 2, kMenuEditBox = 3, kMenuTextList = 4, kMenuListBox = 5,
  kMenuDropDown = 6, kMenuCheckBox = 8,
  kMenuSlider = 9
};


// The ids the menus' captions and labels take from the menu table.
struct Caption {
  // The control's id within its screen, by which DemoMenuControlRect also finds its rectangle.
  int32_t id;
  // An id in the text table the screen uses, which differs between the main menu, the skirmish
  // screen and the rest.
  uint32_t textId;
};

// Layer 3 puts the panel behind the pictures on layer 2, the labels and buttons on layer 1 and the
// drop-downs on layer 0, so a panel may be added at any point. The id stays 0 unless the panel has
// a rectangle in the control table, as the chat recipients' frame and anchor do.
void MenuPanel(MenuBuilder& b, const DemoMenuRect& r, int32_t image, int32_t id = 0) {
  AddMenuImage(b, id, r, image, 3);
}

void MenuPicture(MenuBuilder& b, int32_t id, const DemoMenuRect& r, int32_t image) { AddMenuImage(b, id, r, image); }

void MenuLabel(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t textId, bool wrap = false) {
  AddMenuLabel(b, id, r, textId, kMenuTextHeight, 1, 1, wrap);
}

void MenuButton(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t textId, int32_t face, int32_t hover) {
  AddMenuButton(b, id, r, textId, kMenuTextHeight, face, hover);
}

void MenuTextList(MenuBuilder& b, int32_t id, const DemoMenuRect& r) {
  AddMenuTextList(b, id, r, kMenuTextHeight, 0.05f);
}

// Without items the descriptor carries no entries of its own. Drop-downs go on layer 0, in front
// of the other controls, so between two that overlap the order of adding decides; callers
// therefore add the lowest one first.
void MenuDropDown(MenuBuilder& b, int32_t id, const DemoMenuRect& r, std::initializer_list<uint32_t> items = {}) {
  AddMenuDropDown(b, id, r, kMenuTextHeight, 0.05f, items);
}

void MenuCheckBox(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t textId) {
  AddMenuCheckBox(b, id, r, textId, kMenuTextHeight);
}

// The thumb is as high as the slider's rectangle and travels over nine tenths of it. steps becomes
// the number of positions, so 11 gives ten moves from one end to the other.
void MenuSlider(MenuBuilder& b, int32_t id, const DemoMenuRect& r, uint32_t steps) {
  const int32_t form = int32_t(kDemoFormPartAnimations);
  auto& slider = b.Add<UISliderDescriptor>(kMenuSlider, id, 1);
  slider.positionCount = steps;
  slider.travelFraction = 0.9f;
  slider.thumbWidth = 0.02f;
  slider.thumbHeight = r.height;
  slider.trackImage = form + kDemoSliderTrackCell;
  slider.thumbImage = form + kDemoSliderThumbCell;
  slider.thumbPressedImage = form + kDemoSliderThumbHeldCell;
  MenuStill(slider, MenuKey<UIWidgetKey>(r));
}

// A saved-game list: name, date and time columns.
void MenuSavedGameList(MenuBuilder& b, int32_t id, const DemoMenuRect& r) {
  // Texts 110, 111 and 112 are Name, Date and Time in DemoMenuTexts, so a screen with this list
  // must keep the table that DemoMenuScreen sets by default.
  AddMenuListBox(b, id, r, 0.05f, kMenuTextHeight, {110, 111, 112});
}

void MenuEditBox(MenuBuilder& b, int32_t id, const DemoMenuRect& r) { AddMenuEditBox(b, id, r, kMenuTextHeight, 64); }

// Two marks: side 1's look at the start, the other side's half way (the
// panel's colour tells them apart).
void TwoSideLooks(ScreenDefinition& def) {
  // The marks' times are fractions of this length, so 0.5 stands for 500.
  def.timelineLength = 1000;
  // This call comes first because the loop fills the two entries it prepares, and
  // EnterTimedEntries follows once they hold their values. Key 1 marks side 1's look and key 2 the
  // other side's.
  def.PrepareTimedEntries(2);
  for (uint32_t i = 0; i < 2; ++i) {
    TimedEntry& e = def.timedEntries[i];
    e.time = i == 0 ? 0.0f : 0.5f;
    e.key = 1 + i;
    e.blocksInput = 0;
    e.unskippable = 0;
  }
  def.EnterTimedEntries();
}

// Leaves a margin of 0.05 of the screen on each side, as 0.05 + 0.9 = 0.95.
const DemoMenuRect kWholePanel = {0.05f, 0.05f, 0.9f, 0.9f};
const int32_t kRestFace = int32_t(kDemoButtonAnimations[0]), kHoverFace = int32_t(kDemoButtonAnimations[1]);

// ---- the screens ----

void GameMenu(ScreenDefinition& def) {
  MenuBuilder b;
  // The panel's lower edge is at 0.94 and the last of the eight buttons ends at 0.26 + 7 x 0.085 +
  // 0.07 = 0.925, so another button needs a taller panel or a smaller step in the control table.
  MenuPanel(b, {0.3f, 0.08f, 0.4f, 0.86f}, int32_t(kDemoPanelAnimation));
  MenuPicture(b, 1580, {0.32f, 0.1f, 0.36f, 0.05f}, 897);
  // This label and the picture above have their rectangles here and not in DemoMenuControls, so
  // looking up their ids there gives a zero rectangle.
  MenuLabel(b, 1707, {0.37688988f, 0.16885969f, 0.25f, 0.06f}, 20);
  // The captions run from 21 to 28 except on control 1079: text 26 is the message about blank
  // names, so the Quit button takes text 44.
  const Caption buttons[8] = {{1074, 21}, {1075, 22}, {1076, 23}, {1077, 24},
                              {1078, 25}, {1079, 44}, {1080, 27}, {1404, 28}};
  for (const Caption& c : buttons) MenuButton(b, c.id, DemoMenuControlRect(kDemoGameMenuScreen, c.id), c.textId, kRestFace, kHoverFace);
  b.Into(def);
}

void MissionLog(ScreenDefinition& def) {
  MenuBuilder b;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuPicture(b, 1883, {0.06f, 0.06f, 0.08f, 0.08f}, 895);
  // Text 0 has no entry in DemoMenuTexts, so neither this title nor the text area 1891 gets a
  // caption from that list.
  MenuLabel(b, 1890, {0.2f, 0.06f, 0.6f, 0.07f}, 0);
  const Caption tabs[4] = {{1884, 31}, {1885, 32}, {1886, 33}, {1887, kDemoCloseWord}};
  for (const Caption& c : tabs)
    MenuButton(b, c.id, DemoMenuControlRect(kDemoMissionLogScreen, c.id), c.textId, kRestFace, kHoverFace);
  // The three lists have the same rectangle in the control table, so they cover one another unless
  // just one of them is shown. The first three buttons, Goals, Tips and Speech, match them in
  // number.
  for (int32_t id : {1892, 1893, 1894}) MenuTextList(b, id, DemoMenuControlRect(kDemoMissionLogScreen, id));
  MenuLabel(b, 1891, DemoMenuControlRect(kDemoMissionLogScreen, 1891), 0, true);
  b.Into(def);
}

void HelpBrowser(ScreenDefinition& def) {
  MenuBuilder b;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuPicture(b, 1599, {0.06f, 0.06f, 0.08f, 0.08f}, 437);
  MenuLabel(b, 1706, {0.2f, 0.06f, 0.6f, 0.07f}, 51);
  const Caption buttons[3] = {{1410, 34}, {1411, 35}, {1408, kDemoCloseWord}};
  // The rest and hover face of each button, by entry number. DemoMenuStills has to list the same
  // numbers: there the even ones get the rest texture and the odd ones the hover texture.
  const int32_t faces[3][2] = {{546, 547}, {544, 545}, {542, 543}};
  for (int i = 0; i < 3; ++i)
    MenuButton(b, buttons[i].id, DemoMenuControlRect(kDemoHelpBrowserScreen, buttons[i].id), buttons[i].textId,
               faces[i][0], faces[i][1]);
  b.Into(def);
}

void HelpPage(ScreenDefinition& def, uint32_t page) {
  MenuBuilder b;
  const DemoMenuRect& a = kDemoHelpPageArea;
  MenuPanel(b, a, int32_t(kDemoFrameAnimation));
  // page counts from 0, so the four pages show texts 60..63. The label is inset by 0.02 on each
  // side, hence the 0.04 taken off the width and the height.
  MenuLabel(b, 1, {a.x + 0.02f, a.y + 0.02f, a.width - 0.04f, a.height - 0.04f}, 60 + page, true);
  b.Into(def);
  HitRegion region;
  region.key = 1;
  // The rectangle is set by its edges, so the size has to be added to the corner. As in
  // OptionPageArea, the page takes the mouse inside its own frame and leaves the rest to the
  // browser round it.
  region.rect.Set(a.x, a.y, a.x + a.width, a.y + a.height);
  def.hitRegions.AddTail(region);
}

void QuitMenu(ScreenDefinition& def) {
  MenuBuilder b;
  // The dialogs' side looks: the panel and the button face swap by side.
  MenuPanel(b, {0.3f, 0.3f, 0.4f, 0.42f}, int32_t(kDemoSideLooks[0][0]));
  MenuPicture(b, 324, {0.29f, 0.29f, 0.42f, 0.44f}, int32_t(kDemoSideLooks[2][0]));
  MenuLabel(b, 317, {0.32f, 0.32f, 0.36f, 0.07f}, 40);
  const Caption buttons[3] = {{1423, 41}, {1424, 42}, {1425, 43}};
  // A hover face of -1 makes AddMenuButton turn the hover look off, which leaves the rest face as
  // the one that swaps by side.
  for (const Caption& c : buttons)
    MenuButton(b, c.id, DemoMenuControlRect(kDemoQuitMenuScreen, c.id), c.textId, int32_t(kDemoSideLooks[1][0]), -1);
  b.Into(def);
  // Two marks: side 1's look at the start, the other side's half way.
  def.timelineLength = 1000;
  // The same steps as in TwoSideLooks, written out here. A change to the marks' times or keys has
  // to be made in both places if the quit menu is to go on matching the saved-game screens.
  def.PrepareTimedEntries(2);
  for (uint32_t i = 0; i < 2; ++i) {
    TimedEntry& e = def.timedEntries[i];
    e.time = i == 0 ? 0.0f : 0.5f;
    e.key = 1 + i;
    e.blocksInput = 0;
    e.unskippable = 0;
  }
  def.EnterTimedEntries();
}

// Shared by the three saved-game screens, which differ in list id, buttons and title. buttons must
// point at buttonCount captions whose ids are in the entry's control table. The name box 768 is
// added on the save screen alone. The save and in-game load screens also get the two side marks,
// while kDemoLoadGameScreen keeps the zero timeline length that DemoMenuScreen set.
void SavedGameScreen(ScreenDefinition& def, uint32_t entry, int32_t list, const Caption* buttons, int buttonCount,
                     uint32_t title) {
  MenuBuilder b;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.2f, 0.06f, 0.6f, 0.07f}, title);
  MenuSavedGameList(b, list, DemoMenuControlRect(entry, list));
  for (int i = 0; i < buttonCount; ++i)
    MenuButton(b, buttons[i].id, DemoMenuControlRect(entry, buttons[i].id), buttons[i].textId, kRestFace, kHoverFace);
  if (entry == kDemoSaveGameScreen) MenuEditBox(b, 768, DemoMenuControlRect(entry, 768));
  b.Into(def);
  if (entry == kDemoSaveGameScreen || entry == kDemoInGameLoadScreen) TwoSideLooks(def);
}

void ConfirmDelete(ScreenDefinition& def) {
  MenuBuilder b;
  // The panel's rectangle is written here but the buttons' are in the control table, so they have
  // to be moved together. The buttons span 0.33..0.67 across and 0.48..0.55 down, inside a panel
  // of 0.3..0.7 and 0.3..0.6.
  MenuPanel(b, {0.3f, 0.3f, 0.4f, 0.3f}, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.32f, 0.32f, 0.36f, 0.1f}, 118, true);
  const Caption buttons[2] = {{621, 7}, {622, kDemoNoWord}};
  for (const Caption& c : buttons)
    MenuButton(b, c.id, DemoMenuControlRect(kDemoConfirmDeleteScreen, c.id), c.textId, kRestFace, kHoverFace);
  b.Into(def);
}

void QuitConfirm(ScreenDefinition& def) {
  MenuBuilder b;
  MenuPanel(b, {0.3f, 0.3f, 0.4f, 0.3f}, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.32f, 0.32f, 0.36f, 0.1f}, 119, true);
  // Text 44 is Quit and text 43 is Back, so control 497 is the one that confirms. The buttons have
  // the same two places as in ConfirmDelete, but under their own entry in the control table.
  const Caption buttons[2] = {{497, 44}, {498, 43}};
  for (const Caption& c : buttons)
    MenuButton(b, c.id, DemoMenuControlRect(kDemoQuitConfirmScreen, c.id), c.textId, kRestFace, kHoverFace);
  b.Into(def);
}

void MainMenu(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t entry = kDemoMainMenuScreen;
  MenuPanel(b, {0.0f, 0.0f, 1.0f, 1.0f}, int32_t(kDemoTitlePlateAnimation));
  // Built by hand because MenuLabel fixes font 0 and the common text height, while the title wants
  // font 1 at 0.09. Its key colour of 0 has no alpha, so no background shows behind the words.
  auto& title = b.Add<UILabelDescriptor>(kMenuLabel, 1, 1);
  title.textId = 1;
  title.fontIndex = 1;
  title.textHeight = 0.09f;
  title.horizontalAlign = title.verticalAlign = 0;  // centred
  MenuStill(title, MenuText(DemoMenuRect{0.25f, 0.06f, 0.5f, 0.14f}, 0x00000000u));
  const Caption buttons[5] = {{224, 200}, {232, 201}, {225, 202}, {230, 203}, {240, 204}};
  for (const Caption& c : buttons) MenuButton(b, c.id, DemoMenuControlRect(entry, c.id), c.textId, kRestFace, kHoverFace);
  // The heading and description that belong to each button, in the buttons' order. Their texts
  // come in pairs from 210: for g = 2 the heading is 214 (Multiplayer) and the description 215.
  // The five pairs share one place on the right in the control table, so two shown at once would
  // print over each other.
  const int32_t pairs[5][2] = {{248, 249}, {233, 236}, {250, 251}, {252, 253}, {254, 255}};
  for (uint32_t g = 0; g < 5; ++g) {
    MenuLabel(b, pairs[g][0], DemoMenuControlRect(entry, pairs[g][0]), 210 + 2 * g);
    MenuLabel(b, pairs[g][1], DemoMenuControlRect(entry, pairs[g][1]), 211 + 2 * g, true);
  }
  MenuLabel(b, 231, DemoMenuControlRect(entry, 231), 208);
  for (const Caption& c : {Caption{1422, 205}, Caption{1421, 206}, Caption{2070, 207}})
    MenuButton(b, c.id, DemoMenuControlRect(entry, c.id), c.textId, kRestFace, kHoverFace);
  // Text 9999 is the pattern "Version %s", so the version still has to be put into it before it is
  // shown.
  MenuLabel(b, 1899, DemoMenuControlRect(entry, 1899), 9999);
  // The drop-down stands just under the Profile label, control 231, and gets no entries here.
  MenuDropDown(b, 1492, DemoMenuControlRect(entry, 1492));
  b.Into(def);
}

void SinglePlayer(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t entry = kDemoSinglePlayerScreen;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.2f, 0.08f, 0.6f, 0.07f}, 135);
  const Caption buttons[5] = {{256, 120}, {260, 121}, {636, 122}, {639, 123}, {328, 43}};
  for (const Caption& c : buttons) MenuButton(b, c.id, DemoMenuControlRect(entry, c.id), c.textId, kRestFace, kHoverFace);
  // Pair g belongs to button g and takes texts 125 + 2g and 126 + 2g, so the last pair, g = 4,
  // uses 133 and 134. Text 135 is the screen's own title, so a sixth pair would need other
  // numbers. As in the main menu, the pairs lie on one another.
  const int32_t pairs[5][2] = {{258, 259}, {262, 263}, {637, 638}, {640, 641}, {329, 330}};
  for (uint32_t g = 0; g < 5; ++g) {
    MenuLabel(b, pairs[g][0], DemoMenuControlRect(entry, pairs[g][0]), 125 + 2 * g);
    MenuLabel(b, pairs[g][1], DemoMenuControlRect(entry, pairs[g][1]), 126 + 2 * g, true);
  }
  b.Into(def);
  // The opening stands still a little over a third of the way.
  def.timelineLength = 1000;
}

void Tutorials(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t entry = kDemoTutorialScreen;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.2f, 0.08f, 0.6f, 0.07f}, 123);
  // Each tutorial is a button without a caption (text 0) and an effect that goes with it. The last
  // button has face 345 and the others 348; DemoMenuStills gives both numbers the same texture, so
  // they look alike in the demo.
  for (int32_t t = 0; t < 4; ++t) {
    MenuButton(b, 2006 + t, DemoMenuControlRect(entry, 2006 + t), 0, t == 3 ? 345 : 348, -1);
    auto& effect = b.Add<UIEffectDescriptor>(13, 2014 + t, 1);
    effect.effectIndex = int32_t(kDemoLoadingEffect);
    UIWidgetKey at;
    // This position is not in fractions of the screen like the buttons' rectangles: x runs -4.5,
    // -1.5, 1.5, 4.5, three apart and centred on 0, while the buttons step by 0.21. Another
    // tutorial would need both spacings worked out again. The key is filled by hand since MenuKey
    // would set a screen rectangle.
    at.position = Z_Vector{-4.5f + 3.0f * float(t), -2.0f, -1.5f, 1.0f};
    at.color = at.disabledColor = Z_Color(kMenuWhite);
    MenuStill(effect, at);
  }
  MenuButton(b, 2011, DemoMenuControlRect(entry, 2011), 43, kRestFace, kHoverFace);
  // The two labels start with texts 282 and 283, the heading "First steps" and its description,
  // which stand under the row of buttons.
  MenuLabel(b, 2012, DemoMenuControlRect(entry, 2012), 282);
  MenuLabel(b, 2013, DemoMenuControlRect(entry, 2013), 283, true);
  b.Into(def);
}

void Skirmish(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t entry = kDemoSkirmishScreen;
  // Replaces the table that DemoMenuScreen set before the call. The captions from 3500 to 3539
  // used below are listed in DemoSkirmishTexts and not in DemoMenuTexts, so without this line the
  // labels and buttons would look up their words in the wrong table.
  def.textTableId = 5;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.3f, 0.055f, 0.4f, 0.05f}, 3536);
  for (int32_t r = 0; r < 8; ++r) {
    auto& back = b.Add<UIImageDescriptor>(kMenuImage, 1560 + r, 2);
    back.imageIndex = int32_t(kDemoFrameAnimation);
    MenuStill(back, MenuKey<UIWidgetKey>(DemoMenuControlRect(entry, 1560 + r)));
  }
  // Eight rows need nine dividing lines: one above each row and one below the last.
  for (int32_t i = 0; i < 9; ++i) MenuPicture(b, 1568 + i, DemoMenuControlRect(entry, 1568 + i), int32_t(kDemoSideLooks[2][0]));
  // Two upright lines that part the first three columns of drop-downs.
  for (int32_t id : {1577, 1578}) MenuPicture(b, id, DemoMenuControlRect(entry, id), int32_t(kDemoSideLooks[2][0]));
  auto& frame = b.Add<UIImageDescriptor>(kMenuImage, 772, 2);
  frame.imageIndex = int32_t(kDemoFrameAnimation);
  MenuStill(frame, MenuKey<UIWidgetKey>(DemoMenuControlRect(entry, 772)));
  MenuPicture(b, 773, DemoMenuControlRect(entry, 773), int32_t(kDemoFrameAnimation));
  MenuTextList(b, 791, DemoMenuControlRect(entry, 791));
  MenuLabel(b, 1233, DemoMenuControlRect(entry, 1233), 3520);
  MenuLabel(b, 1235, DemoMenuControlRect(entry, 1235), 3521);
  const Caption checks[3] = {{748, 3532}, {749, 3533}, {750, 3534}};
  for (const Caption& c : checks) MenuCheckBox(b, c.id, DemoMenuControlRect(entry, c.id), c.textId);
  // Each label belongs to the drop-down at the same index in labelled, so the two arrays must stay
  // in step: index 3 pairs label 1726 (Time limit) with drop-down 1489. A label takes its
  // drop-down's y and height and runs from 0.03 to 0.18, which ends it 0.01 before the drop-downs
  // at 0.19.
  const Caption labels[4] = {{5001, 3537}, {5002, 3538}, {5003, 3539}, {1726, 3535}};
  const int32_t labelled[4] = {1093, 1095, 1096, 1489};
  for (int i = 0; i < 4; ++i) {
    const DemoMenuRect r = DemoMenuControlRect(entry, labelled[i]);
    MenuLabel(b, labels[i].id, {0.03f, r.y, 0.15f, r.height}, labels[i].textId);
  }
  const Caption buttons[2] = {{1056, 3530}, {1057, 3531}};
  for (const Caption& c : buttons) MenuButton(b, c.id, DemoMenuControlRect(entry, c.id), c.textId, kRestFace, kHoverFace);
  // The drop-downs from the lowest up, so an upper one's open list covers
  // the ones below.
  MenuDropDown(b, 1489, DemoMenuControlRect(entry, 1489));
  MenuDropDown(b, 1096, DemoMenuControlRect(entry, 1096), {9115, 9112, 9116});
  MenuDropDown(b, 1095, DemoMenuControlRect(entry, 1095), {9115, 9112, 9116});
  MenuDropDown(b, 1093, DemoMenuControlRect(entry, 1093), {4400, 4401, 4402, 4403, 4404});
  // The ids of this column come in two runs, 1156..1160 and 1460..1462, so they need a table where
  // the other columns add r to a first id. DemoMenuControls holds the same eight ids in the same
  // order, and the two have to match.
  const int32_t colours[8] = {1156, 1157, 1158, 1159, 1160, 1460, 1461, 1462};
  // Counts down for the same reason: row 7 is added first and row 0 last. The rows also come after
  // the four drop-downs that stand below the table, so a list opened in a row covers those too.
  // Within one row the boxes stand side by side, so their order doesn't matter.
  for (int32_t r = 7; r >= 0; --r) {
    MenuDropDown(b, 1140 + r, DemoMenuControlRect(entry, 1140 + r));
    MenuDropDown(b, 1148 + r, DemoMenuControlRect(entry, 1148 + r), {3500, 3501, 3502});
    MenuDropDown(b, colours[r], DemoMenuControlRect(entry, colours[r]));
    MenuDropDown(b, 1463 + r, DemoMenuControlRect(entry, 1463 + r));
    // Texts 3510..3514 run from None to Most, in the order the list shows them.
    MenuDropDown(b, 1471 + r, DemoMenuControlRect(entry, 1471 + r), {3510, 3511, 3512, 3513, 3514});
  }
  b.Into(def);
}

void InGameOptions(ScreenDefinition& def) {
  MenuBuilder b;
  MenuPanel(b, kWholePanel, int32_t(kDemoPanelAnimation));
  MenuPicture(b, 1605, {0.06f, 0.06f, 0.08f, 0.06f}, 895);
  const uint32_t entry = kDemoInGameOptionsScreen;
  // The left column: a label before each slider and drop-down.
  const Caption sliders[6] = {{1088, 70}, {1089, 71}, {1090, 72}, {1851, 73}, {1085, 84}, {1087, 86}};
  // Each label copies its slider's y and height and runs from 0.07 to 0.29, just short of the
  // sliders at 0.3. The scroll speed slider, 1085, has 11 positions; the other five, brightness
  // among them, share kDemoVolumeSteps.
  for (int i = 0; i < 6; ++i) {
    const DemoMenuRect r = DemoMenuControlRect(entry, sliders[i].id);
    MenuLabel(b, 5000 + i, {0.07f, r.y, 0.22f, r.height}, sliders[i].textId);
    MenuSlider(b, sliders[i].id, r, sliders[i].id == 1085 ? 11 : kDemoVolumeSteps);
  }
  // The label for drop-down 1481. Unlike the other labels on the left it has a rectangle of its
  // own in the control table, set to the same height by hand: 1481 is at index 6 there, and 0.12 +
  // 6 x 0.06 = 0.48. If that row moves, this label has to move with it.
  MenuLabel(b, 1731, DemoMenuControlRect(entry, 1731), 80);
  const Caption drops[3] = {{1482, 87}, {1483, 88}, {1484, 89}};
  // These labels take ids 5010..5012, clear of the sliders' labels at 5000..5005. They are placed
  // before their drop-downs in the same way, from 0.07 to 0.29.
  for (int i = 0; i < 3; ++i) {
    const DemoMenuRect r = DemoMenuControlRect(entry, drops[i].id);
    MenuLabel(b, 5010 + i, {0.07f, r.y, 0.22f, r.height}, drops[i].textId);
  }
  // The drop-downs from the lowest up, so an upper one's open list covers the ones below.
  MenuDropDown(b, 1484, DemoMenuControlRect(entry, 1484), {107, 108, 109});
  MenuDropDown(b, 1483, DemoMenuControlRect(entry, 1483));
  MenuDropDown(b, 1482, DemoMenuControlRect(entry, 1482), {104, 105, 106});
  MenuDropDown(b, 1481, DemoMenuControlRect(entry, 1481), {101, 102, 103});
  // One item per column puts the two choices side by side: 2 x 0.26 = 0.52, which fits the 0.55
  // width of control 2044. MenuChoice sets up the same kind of list but works the item width out
  // from the rectangle.
  auto& mode = b.Add<UIChoiceListDescriptor>(10, 2044, 1);
  const int32_t form = int32_t(kDemoFormPartAnimations);
  mode.itemsPerColumn = 1;
  mode.itemWidth = 0.26f;
  mode.itemHeight = 0.045f;
  mode.boxWidth = mode.markerWidth = 0.025f;
  mode.boxHeight = mode.markerHeight = 0.04f;
  mode.textHeight = kMenuTextHeight;
  mode.fontIndex = 0;
  mode.images[0] = form + kDemoChoiceBackgroundCell;
  mode.images[1] = form + kDemoChoiceBoxCell;
  mode.images[2] = form + kDemoChoiceMarkerCell;
  for (uint32_t id : {90u, 91u}) mode.itemTextIds.AddTail(id);
  MenuStill(mode, MenuText(DemoMenuControlRect(entry, 2044)));
  // The right column: the check boxes.
  const Caption boxes[] = {{756, 74},  {755, 75},  {757, 76},  {1170, 77}, {754, 78},
                           {753, 79},  {1432, 85}, {1185, 92}, {1182, 93}, {1172, 94},
                           {1173, 95}, {2081, 96}, {1183, 97}, {1184, 98}, {1431, 99},
                           {2079, 100}};
  // The order of the captions doesn't set the layout: each box finds its place by id in the
  // right-hand column of the control table. A new box needs a row there as well as a caption here.
  for (const Caption& c : boxes) MenuCheckBox(b, c.id, DemoMenuControlRect(entry, c.id), c.textId);
  // Ids 1408 and 1410 also name buttons of the help browser, where 1410 is Previous and not Apply.
  // A control id is therefore meaningful just together with its screen's entry.
  const Caption buttons[4] = {{1408, 6}, {1409, 83}, {1410, 81}, {2080, 82}};
  for (const Caption& c : buttons) MenuButton(b, c.id, DemoMenuControlRect(entry, c.id), c.textId, kRestFace, kHoverFace);
  b.Into(def);
}


// ---- the options frame, its pages and dialogs ----

void MenuChoice(MenuBuilder& b, int32_t id, const DemoMenuRect& r, std::initializer_list<uint32_t> items) {
  auto& choice = b.Add<UIChoiceListDescriptor>(10, id, 1);
  const int32_t form = int32_t(kDemoFormPartAnimations);
  choice.itemsPerColumn = 1;
  // Shares the width evenly between the items, each in a column of its own: two items in a width
  // of 0.52 get 0.26 each. items must not be empty, since its size is the divisor.
  choice.itemWidth = r.width / float(items.size());
  choice.itemHeight = r.height;
  choice.boxWidth = choice.markerWidth = 0.025f;
  choice.boxHeight = choice.markerHeight = 0.04f;
  choice.textHeight = kMenuTextHeight;
  choice.fontIndex = 0;
  choice.images[0] = form + kDemoChoiceBackgroundCell;
  choice.images[1] = form + kDemoChoiceBoxCell;
  choice.images[2] = form + kDemoChoiceMarkerCell;
  for (uint32_t item : items) choice.itemTextIds.AddTail(item);
  MenuStill(choice, MenuText(r));
}

// A page stands over the frame's middle and takes the mouse there only, so
// the frame's tabs and buttons round it stay reachable.
void OptionPageArea(MenuBuilder& b, ScreenDefinition& def) {
  const DemoMenuRect& a = kDemoOptionPageArea;
  MenuPanel(b, a, int32_t(kDemoFrameAnimation));
  // Here the builder's controls go into the definition, so a page calls OptionPageArea last; a
  // control added to b afterwards would not reach the screen. The panel can be added this late
  // because its layer, not its order, puts it behind the rest.
  b.Into(def);
  HitRegion region;
  region.key = 1;
  region.rect.Set(a.x, a.y, a.x + a.width, a.y + a.height);
  def.hitRegions.AddTail(region);
}

void MenuCaptionedButtons(MenuBuilder& b, uint32_t entry, std::initializer_list<Caption> buttons) {
  // For buttons with the standard rest and hover faces. Buttons with faces of their own, such as
  // the help browser's, call MenuButton directly.
  for (const Caption& c : buttons) MenuButton(b, c.id, DemoMenuControlRect(entry, c.id), c.textId, kRestFace, kHoverFace);
}

void LabelBefore(MenuBuilder& b, uint32_t entry, int32_t id, int32_t labelId, uint32_t textId, float width = 0.13f) {
  // The label shares the control's row and ends 0.01 to its left: for a control at x 0.2 the
  // default width gives a label from 0.06 to 0.19. With that width the control has to stand at
  // 0.14 or more, or the label starts off the screen.
  const DemoMenuRect r = DemoMenuControlRect(entry, id);
  MenuLabel(b, labelId, {r.x - width - 0.01f, r.y, width, r.height}, textId);
}

void OptionsFrameScreen(ScreenDefinition& def) {
  MenuBuilder b;
  MenuPanel(b, {0.02f, 0.02f, 0.96f, 0.96f}, int32_t(kDemoPanelAnimation));
  // The first six are the tabs along the top, from Player to Credits. The other three form the row
  // at the bottom: New player, Delete player and Done.
  MenuCaptionedButtons(b, kDemoOptionsFrameScreen,
                       {{533, 6100}, {534, 6101}, {535, 6102}, {536, 6103}, {1044, 6104}, {1989, 6105},
                        {1051, 6106}, {1052, 6107}, {524, 6108}});
  b.Into(def);
}

void SoundGraphicsScreen(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoSoundGraphicsPage;
  // The captions are the ones the in-game options use for the same settings, so a changed text
  // shows on both screens. They are not in the order of their numbers: control 521 takes 73
  // (Effects volume), and music and speech follow with 71 and 72.
  const Caption sliders[5] = {{520, 70}, {521, 73}, {522, 71}, {523, 72}, {519, 86}};
  for (int i = 0; i < 5; ++i) {
    LabelBefore(b, e, sliders[i].id, 5020 + i, sliders[i].textId);
    MenuSlider(b, sliders[i].id, DemoMenuControlRect(e, sliders[i].id), kDemoVolumeSteps);
  }
  // Three drop-downs get a label and 853 gets none. At its x of 0.56 a label placed this way would
  // start at 0.42 and run into the left column, which reaches 0.5.
  LabelBefore(b, e, 517, 5030, 88);
  LabelBefore(b, e, 855, 5031, 87);
  LabelBefore(b, e, 859, 5032, 6110);
  // From the lowest up, so an upper one's open list covers the ones below.
  MenuDropDown(b, 859, DemoMenuControlRect(e, 859));
  MenuDropDown(b, 855, DemoMenuControlRect(e, 855), {104, 105, 106});
  MenuDropDown(b, 517, DemoMenuControlRect(e, 517));
  MenuDropDown(b, 853, DemoMenuControlRect(e, 853));
  const Caption boxes[] = {{525, 74},  {526, 77},  {527, 75},  {528, 76},  {1491, 97},   {1490, 98},
                           {862, 93},  {863, 94},  {864, 6111}, {865, 95}, {2078, 96}, {2077, 6112}};
  for (const Caption& c : boxes) MenuCheckBox(b, c.id, DemoMenuControlRect(e, c.id), c.textId);
  MenuCaptionedButtons(b, e, {{1407, 81}, {2076, 82}});
  OptionPageArea(b, def);
}

void MusicScreen(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoMusicPage;
  // 630 is the label's own id and 6120 its text, "Music of"; the drop-down beside it completes the
  // phrase with one of the two sides, texts 6121 and 6122.
  LabelBefore(b, e, 623, 630, 6120);
  MenuTextList(b, 624, DemoMenuControlRect(e, 624));
  MenuTextList(b, 625, DemoMenuControlRect(e, 625));
  MenuDropDown(b, 623, DemoMenuControlRect(e, 623), {6121, 6122});
  MenuDropDown(b, 847, DemoMenuControlRect(e, 847));
  MenuCheckBox(b, 631, DemoMenuControlRect(e, 631), 6123);
  // By the rectangles in the control table, Add and Play stand under the left list, Remove and
  // Stop under the right one.
  MenuCaptionedButtons(b, e, {{626, 6124}, {629, 6125}, {627, 6126}, {1418, 6127}});
  OptionPageArea(b, def);
}

void ProfilePageScreen(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoProfilePage;
  // The three name boxes. Their labels start a run of ids that goes on below: 5040..5042 here,
  // 5043 for the scroll speed slider and 5044..5051 for the drop-downs.
  const Caption edits[3] = {{645, 6130}, {866, 6131}, {867, 6132}};
  for (int i = 0; i < 3; ++i) {
    LabelBefore(b, e, edits[i].id, 5040 + i, edits[i].textId);
    MenuEditBox(b, edits[i].id, DemoMenuControlRect(e, edits[i].id));
  }
  LabelBefore(b, e, 1083, 5043, 84);
  MenuSlider(b, 1083, DemoMenuControlRect(e, 1083), 11);
  // The drop-downs that have a label before them; 850 is not among them. The order here sets the
  // label ids alone, so it need not follow the rows on the page.
  const Caption drops[8] = {{652, 6133}, {653, 6134}, {654, 6135}, {655, 89},
                            {1091, 80},  {659, 6136}, {661, 6137}, {662, 6138}};
  for (int i = 0; i < 8; ++i) LabelBefore(b, e, drops[i].id, 5044 + i, drops[i].textId);
  // Here too each column goes from the lowest up, so an open list covers the boxes below it: 1091
  // up to 652 on the left, then 662 up to 659 on the right. 850 stands beside 659 in the top row.
  MenuDropDown(b, 1091, DemoMenuControlRect(e, 1091), {101, 102, 103});
  MenuDropDown(b, 655, DemoMenuControlRect(e, 655), {107, 108, 109});
  MenuDropDown(b, 654, DemoMenuControlRect(e, 654));
  MenuDropDown(b, 653, DemoMenuControlRect(e, 653));
  MenuDropDown(b, 652, DemoMenuControlRect(e, 652), {6139, 6140, 6141});
  MenuDropDown(b, 662, DemoMenuControlRect(e, 662));
  MenuDropDown(b, 661, DemoMenuControlRect(e, 661));
  MenuDropDown(b, 659, DemoMenuControlRect(e, 659));
  MenuDropDown(b, 850, DemoMenuControlRect(e, 850));
  MenuTextList(b, 647, DemoMenuControlRect(e, 647));
  MenuPicture(b, 646, DemoMenuControlRect(e, 646), 437);
  MenuLabel(b, 648, DemoMenuControlRect(e, 648), 0);
  MenuLabel(b, 649, DemoMenuControlRect(e, 649), 6142);
  MenuLabel(b, 1234, DemoMenuControlRect(e, 1234), 6143);
  // The same two texts as the choice list of the in-game options, side by side in a width of 0.52.
  MenuChoice(b, 2045, DemoMenuControlRect(e, 2045), {90, 91});
  const Caption boxes[9] = {{663, 6144}, {664, 6145}, {1479, 6146}, {656, 78},  {747, 79},
                            {1179, 85},  {1180, 92},  {1181, 99},   {2082, 100}};
  for (const Caption& c : boxes) MenuCheckBox(b, c.id, DemoMenuControlRect(e, c.id), c.textId);
  MenuCaptionedButtons(b, e, {{2075, 82}});
  OptionPageArea(b, def);
}

// edit is the id of the edit box, or a negative number for a dialog without one. The edit box and
// the buttons get their rectangles from the entry's control table, while the panel and the wrapped
// text above them are in the same place in each dialog.
void SmallDialog(ScreenDefinition& def, uint32_t entry, uint32_t textId, int32_t edit,
                 std::initializer_list<Caption> buttons) {
  MenuBuilder b;
  MenuPanel(b, {0.3f, 0.3f, 0.4f, 0.34f}, int32_t(kDemoPanelAnimation));
  MenuLabel(b, 1, {0.32f, 0.32f, 0.36f, 0.08f}, textId, true);
  if (edit >= 0) MenuEditBox(b, edit, DemoMenuControlRect(entry, edit));
  MenuCaptionedButtons(b, entry, buttons);
  b.Into(def);
}

// The battle's chat entry: one edit box across the lower middle.
void ChatEntry(ScreenDefinition& def) {
  MenuBuilder b;
  MenuEditBox(b, 191, DemoMenuControlRect(kDemoChatEntryScreen, 191));
  b.Into(def);
}

// The chat recipients panel: eight rows (name, team, send toggle, listen
// toggle over the row's strip), the sound box and the two mode switches
// under them, the frame round it all and the backing the slide is measured by.
void ChatRecipients(ScreenDefinition& def) {
  MenuBuilder b;
  const DemoMenuRect frame = DemoMenuControlRect(kDemoChatRecipientsScreen, kDemoChatFrame);
  MenuPanel(b, frame, int32_t(kDemoFrameAnimation), kDemoChatFrame);
  MenuPanel(b, DemoMenuControlRect(kDemoChatRecipientsScreen, kDemoChatAnchor), int32_t(kDemoPanelAnimation),
            kDemoChatAnchor);
  // The ids are built from r, except the team labels, which come from kDemoChatTeamLabels. The
  // send toggles 1582..1589 end right before the strips, which start at 1590, so a ninth row would
  // make the two runs collide.
  for (int32_t r = 0; r < 8; ++r) {
    MenuPicture(b, 1590 + r, DemoMenuControlRect(kDemoChatRecipientsScreen, 1590 + r), int32_t(kDemoTitlePlateAnimation));
    MenuLabel(b, 1708 + r, DemoMenuControlRect(kDemoChatRecipientsScreen, 1708 + r), 0);
    MenuLabel(b, kDemoChatTeamLabels[r], DemoMenuControlRect(kDemoChatRecipientsScreen, kDemoChatTeamLabels[r]), 0);
    for (int32_t id : {1582 + r, 2017 + r}) {
      // Built by hand because AddMenuButton uses layer 1, the labels' layer, while layer 0 brings
      // the toggles in front of the row's strip and labels. No hover face is set.
      auto& toggle = b.Add<UIButtonDescriptor>(kMenuButton, id, 0);
      toggle.toggle = 1;
      toggle.imageIndex = int32_t(kDemoButtonAnimations[0]);
      toggle.pressedImage = int32_t(kDemoButtonAnimations[2]);
      toggle.pressedHoverImage = int32_t(kDemoButtonAnimations[3]);
      // Ids below 2017 are the row's send toggle (text 5301, Send); the others, 2017..2024, are
      // its listen toggle (text 5302, Hear).
      toggle.textId = id < 2017 ? 5301 : 5302;
      toggle.fontIndex = 0;
      // 0.04 x 0.6 = 0.024, which fits into a row's control height of 0.0334 x 0.9, about 0.03.
      toggle.textHeight = kMenuTextHeight * 0.6f;
      MenuStill(toggle, MenuText(DemoMenuControlRect(kDemoChatRecipientsScreen, id)));
    }
  }
  const Caption boxes[3] = {{1174, 5303}, {1175, 5304}, {1176, 5305}};
  for (const Caption& c : boxes) MenuCheckBox(b, c.id, DemoMenuControlRect(kDemoChatRecipientsScreen, c.id), c.textId);
  b.Into(def);
}

}  // namespace

// Gives the controls of a screen with their rectangles as x, y, width and height in fractions of
// the screen. The tables are local statics, built on the first call and then kept, so the returned
// reference stays valid. The key configuration page takes its list from DemoKeyConfigControls
// instead. A screen without a case in the switch gets the empty kNone, so a new screen needs both
// its table and its case; without the case its lookups give zero rectangles.
const std::vector<DemoMenuControl>& DemoMenuControls(uint32_t entry) {
  static const std::vector<DemoMenuControl> kNone;
  static const std::vector<DemoMenuControl> kGameMenu = [] {
    std::vector<DemoMenuControl> out;
    const int32_t ids[8] = {1074, 1075, 1076, 1077, 1078, 1079, 1080, 1404};
    // The rows are 0.085 apart and the buttons 0.07 high, which leaves a gap of 0.015.
    for (int i = 0; i < 8; ++i) out.push_back({ids[i], {0.375f, 0.26f + 0.085f * float(i), 0.25f, 0.07f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kMissionLog = {
      {1884, {0.08f, 0.15f, 0.18f, 0.07f}}, {1885, {0.28f, 0.15f, 0.18f, 0.07f}},
      {1886, {0.48f, 0.15f, 0.18f, 0.07f}}, {1887, {0.74f, 0.85f, 0.18f, 0.07f}},
      {1892, {0.08f, 0.25f, 0.55f, 0.55f}}, {1893, {0.08f, 0.25f, 0.55f, 0.55f}},
      {1894, {0.08f, 0.25f, 0.55f, 0.55f}}, {1891, {0.66f, 0.25f, 0.27f, 0.55f}}};
  static const std::vector<DemoMenuControl> kHelp = {{1410, {0.1f, 0.85f, 0.2f, 0.07f}},
                                                     {1411, {0.4f, 0.85f, 0.2f, 0.07f}},
                                                     {1408, {0.7f, 0.85f, 0.2f, 0.07f}}};
  static const std::vector<DemoMenuControl> kQuit = {{1423, {0.375f, 0.41f, 0.25f, 0.07f}},
                                                     {1424, {0.375f, 0.5f, 0.25f, 0.07f}},
                                                     {1425, {0.375f, 0.59f, 0.25f, 0.07f}}};
  // The left column's last row ends at 0.12 + 9 x 0.06 + 0.045 = 0.705, above the choice list at
  // 0.73. The right column's last box ends at 0.09 + 15 x 0.046 + 0.04 = 0.82, above the buttons
  // at 0.86. A further row on either side needs a smaller step.
  static const std::vector<DemoMenuControl> kOptions = [] {
    std::vector<DemoMenuControl> out;
    const int32_t left[] = {1088, 1089, 1090, 1851, 1085, 1087, 1481, 1482, 1483, 1484};
    for (int i = 0; i < 10; ++i) out.push_back({left[i], {0.3f, 0.12f + 0.06f * float(i), 0.3f, 0.045f}});
    out.push_back({1731, {0.07f, 0.48f, 0.22f, 0.045f}});
    out.push_back({2044, {0.07f, 0.73f, 0.55f, 0.045f}});
    const int32_t right[] = {756, 755, 757, 1170, 754, 753, 1432, 1185, 1182, 1172, 1173, 2081, 1183, 1184, 1431, 2079};
    for (int i = 0; i < 16; ++i) out.push_back({right[i], {0.64f, 0.09f + 0.046f * float(i), 0.3f, 0.04f}});
    const int32_t buttons[] = {1408, 1409, 1410, 2080};
    for (int i = 0; i < 4; ++i) out.push_back({buttons[i], {0.1f + 0.2f * float(i), 0.86f, 0.17f, 0.07f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kLoadGame = {{551, {0.08f, 0.15f, 0.84f, 0.65f}},
                                                         {352, {0.1f, 0.85f, 0.2f, 0.07f}},
                                                         {354, {0.4f, 0.85f, 0.2f, 0.07f}},
                                                         {356, {0.7f, 0.85f, 0.2f, 0.07f}}};
  static const std::vector<DemoMenuControl> kConfirmDelete = {{621, {0.33f, 0.48f, 0.15f, 0.07f}},
                                                              {622, {0.52f, 0.48f, 0.15f, 0.07f}}};
  // The list is 0.55 high here and 0.65 on the two load screens, since it has to end at 0.7 to
  // leave room for the name box at 0.74.
  static const std::vector<DemoMenuControl> kSaveGame = {{834, {0.08f, 0.15f, 0.84f, 0.55f}},
                                                         {768, {0.08f, 0.74f, 0.84f, 0.06f}},
                                                         {1399, {0.2f, 0.85f, 0.2f, 0.07f}},
                                                         {1400, {0.6f, 0.85f, 0.2f, 0.07f}}};
  static const std::vector<DemoMenuControl> kInGameLoad = {{835, {0.08f, 0.15f, 0.84f, 0.65f}},
                                                           {1401, {0.1f, 0.85f, 0.2f, 0.07f}},
                                                           {1402, {0.4f, 0.85f, 0.2f, 0.07f}},
                                                           {1403, {0.7f, 0.85f, 0.2f, 0.07f}}};
  static const std::vector<DemoMenuControl> kQuitConfirm = {{497, {0.33f, 0.48f, 0.15f, 0.07f}},
                                                            {498, {0.52f, 0.48f, 0.15f, 0.07f}}};
  static const std::vector<DemoMenuControl> kOptionsFrame = [] {
    std::vector<DemoMenuControl> out;
    const int32_t tabs[6] = {533, 534, 535, 536, 1044, 1989};
    // Six tabs of 0.145 with gaps of 0.01 fill the width: the last starts at 0.815 and ends at
    // 0.96, inside the frame panel's right edge at 0.98.
    for (int i = 0; i < 6; ++i) out.push_back({tabs[i], {0.04f + 0.155f * float(i), 0.04f, 0.145f, 0.06f}});
    out.push_back({1051, {0.06f, 0.9f, 0.2f, 0.06f}});
    out.push_back({1052, {0.3f, 0.9f, 0.2f, 0.06f}});
    out.push_back({524, {0.74f, 0.9f, 0.2f, 0.06f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kSoundPage = [] {
    std::vector<DemoMenuControl> out;
    const int32_t left[8] = {520, 521, 522, 523, 519, 517, 855, 859};
    for (int i = 0; i < 8; ++i) out.push_back({left[i], {0.2f, 0.15f + 0.065f * float(i), 0.3f, 0.045f}});
    const int32_t right[12] = {525, 526, 527, 528, 1491, 1490, 862, 863, 864, 865, 2078, 2077};
    // The twelfth box ends at 0.2 + 11 x 0.048 + 0.04 = 0.768, above the page's two buttons at
    // 0.8.
    for (int i = 0; i < 12; ++i) out.push_back({right[i], {0.56f, 0.2f + 0.048f * float(i), 0.36f, 0.04f}});
    out.push_back({853, {0.56f, 0.14f, 0.3f, 0.045f}});
    out.push_back({1407, {0.2f, 0.8f, 0.17f, 0.06f}});
    out.push_back({2076, {0.4f, 0.8f, 0.17f, 0.06f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kMusicPage = {
      {623, {0.2f, 0.14f, 0.25f, 0.045f}}, {847, {0.56f, 0.14f, 0.3f, 0.045f}},
      {624, {0.06f, 0.22f, 0.4f, 0.45f}},  {625, {0.54f, 0.22f, 0.4f, 0.45f}},
      {626, {0.06f, 0.7f, 0.17f, 0.06f}},  {627, {0.27f, 0.7f, 0.17f, 0.06f}},
      {629, {0.54f, 0.7f, 0.17f, 0.06f}},  {1418, {0.75f, 0.7f, 0.17f, 0.06f}},
      {631, {0.54f, 0.79f, 0.3f, 0.04f}}};
  static const std::vector<DemoMenuControl> kProfilePage = [] {
    std::vector<DemoMenuControl> out;
    const int32_t left[9] = {645, 866, 867, 652, 653, 654, 655, 1083, 1091};
    for (int i = 0; i < 9; ++i) out.push_back({left[i], {0.2f, 0.14f + 0.055f * float(i), 0.2f, 0.045f}});
    const int32_t skirmish[3] = {659, 661, 662};
    for (int i = 0; i < 3; ++i) out.push_back({skirmish[i], {0.56f, 0.14f + 0.06f * float(i), 0.12f, 0.045f}});
    out.push_back({647, {0.44f, 0.32f, 0.24f, 0.26f}});
    out.push_back({646, {0.7f, 0.32f, 0.12f, 0.14f}});
    out.push_back({648, {0.7f, 0.47f, 0.26f, 0.04f}});
    out.push_back({649, {0.7f, 0.51f, 0.26f, 0.04f}});
    out.push_back({1234, {0.7f, 0.55f, 0.26f, 0.04f}});
    out.push_back({850, {0.72f, 0.14f, 0.22f, 0.045f}});
    out.push_back({2075, {0.72f, 0.21f, 0.2f, 0.05f}});
    out.push_back({2045, {0.44f, 0.61f, 0.52f, 0.045f}});
    const int32_t boxes[9] = {663, 664, 1479, 656, 747, 1179, 1180, 1181, 2082};
    // A grid of three columns, filled row by row: i % 3 is the column and i / 3 the row. Box 747
    // has i = 4, so it lands in column 1, row 1, at x 0.36 and y 0.73.
    for (int i = 0; i < 9; ++i)
      out.push_back({boxes[i], {0.06f + 0.3f * float(i % 3), 0.68f + 0.05f * float(i / 3), 0.28f, 0.04f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kNameDialog = {{481, {0.33f, 0.42f, 0.34f, 0.06f}},
                                                           {499, {0.33f, 0.54f, 0.15f, 0.06f}},
                                                           {500, {0.52f, 0.54f, 0.15f, 0.06f}}};
  static const std::vector<DemoMenuControl> kConfirmDialog = {{1054, {0.33f, 0.54f, 0.15f, 0.06f}},
                                                              {1055, {0.52f, 0.54f, 0.15f, 0.06f}}};
  static const std::vector<DemoMenuControl> kNewProfile = {{1732, {0.33f, 0.42f, 0.34f, 0.06f}},
                                                           {1419, {0.425f, 0.54f, 0.15f, 0.06f}}};
  static const std::vector<DemoMenuControl> kChatEntry = {{191, {0.2f, 0.62f, 0.6f, 0.05f}}};
  // The rows 0.0334 apart from 0.76 down, the switches below the last; the
  // anchor at the top (the slide puts it at 0.724 hidden and lifts it).
  static const std::vector<DemoMenuControl> kChatRecipients = [] {
    std::vector<DemoMenuControl> out;
    // kFirstRow comes to 0.756. The other heights are worked out from these three values, so
    // moving kTop shifts the whole panel and changing kRow stretches it. The anchor's nine row
    // heights are the eight rows and the strip of switches.
    constexpr float kTop = 0.70f, kRow = 0.0334f, kFirstRow = kTop + 0.056f;
    // The anchor is the panel's backing: its rectangle is where the panel
    // takes the mouse.
    out.push_back({kDemoChatAnchor, {0.6f, kTop, 0.38f, 0.056f + 9.0f * kRow + 0.02f}});
    // The frame rounds the switches' strip (it moves up with them).
    out.push_back({kDemoChatFrame, {0.595f, kFirstRow + 8.0f * kRow + 0.003f, 0.39f, 0.044f}});
    for (int32_t r = 0; r < 8; ++r) {
      // The controls in a row are 0.9 of the row pitch high, which leaves a gap of about 0.003
      // between one row and the next.
      const float y = kFirstRow + kRow * float(r);
      out.push_back({1590 + r, {0.61f, y, 0.36f, kRow * 0.9f}});
      out.push_back({1708 + r, {0.62f, y, 0.16f, kRow * 0.9f}});
      out.push_back({kDemoChatTeamLabels[r], {0.78f, y, 0.04f, kRow * 0.9f}});
      out.push_back({1582 + r, {0.83f, y, 0.06f, kRow * 0.9f}});
      out.push_back({2017 + r, {0.90f, y, 0.06f, kRow * 0.9f}});
    }
    // The switches lie in the middle of the frame's strip: the strip starts 0.003 below the rows
    // and is 0.044 high, the switches start 0.01 below and are 0.03 high, so 0.007 is left above
    // and below them.
    const float below = kFirstRow + 8.0f * kRow + 0.01f;
    out.push_back({1174, {0.61f, below, 0.16f, 0.03f}});
    out.push_back({1175, {0.78f, below, 0.1f, 0.03f}});
    out.push_back({1176, {0.89f, below, 0.08f, 0.03f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kMainMenu = [] {
    std::vector<DemoMenuControl> out;
    const int32_t buttons[5] = {224, 232, 225, 230, 240};
    for (int i = 0; i < 5; ++i) out.push_back({buttons[i], {0.375f, 0.3f + 0.09f * float(i), 0.25f, 0.07f}});
    const int32_t pairs[5][2] = {{248, 249}, {233, 236}, {250, 251}, {252, 253}, {254, 255}};
    // p sets the ids but not the rectangles, so the headings share one place and the descriptions
    // another, beside the buttons.
    for (const auto& p : pairs) {
      out.push_back({p[0], {0.66f, 0.3f, 0.3f, 0.06f}});
      out.push_back({p[1], {0.66f, 0.37f, 0.3f, 0.25f}});
    }
    out.push_back({231, {0.04f, 0.24f, 0.3f, 0.05f}});
    out.push_back({1492, {0.04f, 0.3f, 0.3f, 0.05f}});
    out.push_back({1422, {0.04f, 0.38f, 0.14f, 0.06f}});
    out.push_back({1421, {0.2f, 0.38f, 0.14f, 0.06f}});
    out.push_back({2070, {0.04f, 0.86f, 0.3f, 0.06f}});
    out.push_back({1899, {0.66f, 0.88f, 0.3f, 0.05f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kSinglePlayer = [] {
    std::vector<DemoMenuControl> out;
    const int32_t buttons[5] = {256, 260, 636, 639, 328};
    for (int i = 0; i < 5; ++i) out.push_back({buttons[i], {0.1f, 0.22f + 0.1f * float(i), 0.3f, 0.07f}});
    const int32_t pairs[5][2] = {{258, 259}, {262, 263}, {637, 638}, {640, 641}, {329, 330}};
    for (const auto& p : pairs) {
      out.push_back({p[0], {0.5f, 0.22f, 0.4f, 0.06f}});
      out.push_back({p[1], {0.5f, 0.3f, 0.4f, 0.3f}});
    }
    return out;
  }();
  static const std::vector<DemoMenuControl> kSkirmish = [] {
    std::vector<DemoMenuControl> out;
    // The table is 0.28731686 high and split into eight rows, so pitch is about 0.0359. A row's
    // boxes start 0.003 below its top and are 0.03 high, so they end about 0.003 before the next
    // row begins.
    constexpr float top = 0.12f, pitch = 0.125f * 0.28731686f, h = 0.03f;
    const int32_t colours[8] = {1156, 1157, 1158, 1159, 1160, 1460, 1461, 1462};
    for (int32_t r = 0; r < 8; ++r) {
      const float y = top + pitch * float(r) + 0.003f;
      out.push_back({1140 + r, {0.03f, y, 0.2f, h}});
      out.push_back({1148 + r, {0.24f, y, 0.1f, h}});
      out.push_back({colours[r], {0.35f, y, 0.1f, h}});
      out.push_back({1463 + r, {0.46f, y, 0.06f, h}});
      out.push_back({1471 + r, {0.53f, y, 0.08f, h}});
      out.push_back({1560 + r, {0.02f, top + pitch * float(r), 0.6f, pitch}});
    }
    // i = 8 gives the closing line at 0.12 + 8 x pitch, about 0.407, which is above the settings
    // that start at 0.46.
    for (int32_t i = 0; i < 9; ++i) out.push_back({1568 + i, {0.02f, top + pitch * float(i), 0.6f, 0.002f}});
    // The upright lines start in the gaps between the columns, 0.23 to 0.24 and 0.34 to 0.35, and
    // their height covers the first two rows.
    out.push_back({1577, {0.235f, top, 0.00519177f, 2.0f * pitch + 0.003f}});
    out.push_back({1578, {0.345f, top, 0.00519177f, 2.0f * pitch + 0.003f}});
    out.push_back({772, {0.64f, 0.11f, 0.34f, 0.37f}});
    out.push_back({791, {0.65f, 0.12f, 0.32f, 0.35f}});
    out.push_back({773, {0.72f, 0.5f, 0.18f, 0.2f}});
    out.push_back({1233, {0.65f, 0.72f, 0.32f, 0.04f}});
    out.push_back({1235, {0.65f, 0.77f, 0.32f, 0.04f}});
    out.push_back({1093, {0.19f, 0.46f, 0.2f, 0.04f}});
    out.push_back({1095, {0.19f, 0.52f, 0.2f, 0.04f}});
    out.push_back({1096, {0.19f, 0.58f, 0.2f, 0.04f}});
    out.push_back({1489, {0.19f, 0.64f, 0.2f, 0.04f}});
    out.push_back({748, {0.42f, 0.46f, 0.2f, 0.04f}});
    out.push_back({749, {0.42f, 0.52f, 0.2f, 0.04f}});
    out.push_back({750, {0.42f, 0.58f, 0.2f, 0.04f}});
    out.push_back({1056, {0.55f, 0.87f, 0.18f, 0.07f}});
    out.push_back({1057, {0.77f, 0.87f, 0.18f, 0.07f}});
    return out;
  }();
  static const std::vector<DemoMenuControl> kTutorial = [] {
    std::vector<DemoMenuControl> out;
    // Four buttons 0.16 wide with gaps of 0.05, the last ending at 0.89. The label under them
    // spans nearly the same width, 0.1 to 0.9.
    for (int32_t t = 0; t < 4; ++t) out.push_back({2006 + t, {0.1f + 0.21f * float(t), 0.22f, 0.16f, 0.2f}});
    out.push_back({2011, {0.41f, 0.86f, 0.18f, 0.07f}});
    out.push_back({2012, {0.1f, 0.52f, 0.8f, 0.06f}});
    out.push_back({2013, {0.1f, 0.6f, 0.8f, 0.2f}});
    return out;
  }();
  switch (entry) {
    case kDemoChatEntryScreen: return kChatEntry;
    case kDemoChatRecipientsScreen: return kChatRecipients;
    case kDemoTutorialScreen: return kTutorial;
    case kDemoSinglePlayerScreen: return kSinglePlayer;
    case kDemoSkirmishScreen: return kSkirmish;
    case kDemoMainMenuScreen: return kMainMenu;
    case kDemoQuitConfirmScreen: return kQuitConfirm;
    case kDemoOptionsFrameScreen: return kOptionsFrame;
    case kDemoSoundGraphicsPage: return kSoundPage;
    case kDemoMusicPage: return kMusicPage;
    case kDemoProfilePage: return kProfilePage;
    case kDemoProfileNameDialog: return kNameDialog;
    case kDemoConfirmDialog: return kConfirmDialog;
    case kDemoNewProfileScreen: return kNewProfile;
    case kDemoLoadGameScreen: return kLoadGame;
    case kDemoConfirmDeleteScreen: return kConfirmDelete;
    case kDemoSaveGameScreen: return kSaveGame;
    case kDemoInGameLoadScreen: return kInGameLoad;
    case kDemoGameMenuScreen: return kGameMenu;
    case kDemoMissionLogScreen: return kMissionLog;
    case kDemoHelpBrowserScreen: return kHelp;
    case kDemoQuitMenuScreen: return kQuit;
    case kDemoInGameOptionsScreen: return kOptions;
    case kDemoKeyConfigPage: return DemoKeyConfigControls();
    default: return kNone;
  }
}

// A plain search that returns the first control with this id. An id the entry's table doesn't hold
// gives a rectangle of no size and no error, so a control that fails to appear may simply be
// missing from its table. The entry is needed because ids repeat: 1408 stands in both the help
// browser's and the in-game options' table.
DemoMenuRect DemoMenuControlRect(uint32_t entry, int32_t id) {
  for (const DemoMenuControl& c : DemoMenuControls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

// Fills def with the screen of this entry and returns true, or returns false when no builder knows
// it. def is reset first in either case, so a caller can't count on its old content after a false.
// The default text table is set before the builder runs, which lets Skirmish put its own in place,
// and the main menu's case changes it before calling MainMenu.
bool DemoMenuScreen(uint32_t entry, ScreenDefinition& def) {
  def.Reset();
  def.textTableId = kDemoMenuTextTable;
  // Screens stand still unless their builder sets a length afterwards, as the single player
  // screen, the quit menu and TwoSideLooks do.
  def.timelineLength = 0;
  switch (entry) {
    case kDemoChatEntryScreen: ChatEntry(def); return true;
    case kDemoChatRecipientsScreen: ChatRecipients(def); return true;
    case kDemoMainMenuScreen:
      def.textTableId = kDemoMainMenuTextTable;
      MainMenu(def);
      return true;
    case kDemoSinglePlayerScreen: SinglePlayer(def); return true;
    case kDemoTutorialScreen: Tutorials(def); return true;
    case kDemoSkirmishScreen: Skirmish(def); return true;
    case kDemoGameMenuScreen: GameMenu(def); return true;
    case kDemoMissionLogScreen: MissionLog(def); return true;
    case kDemoHelpBrowserScreen: HelpBrowser(def); return true;
    case kDemoQuitMenuScreen: QuitMenu(def); return true;
    case kDemoInGameOptionsScreen: InGameOptions(def); return true;
    case kDemoConfirmDeleteScreen: ConfirmDelete(def); return true;
    case kDemoQuitConfirmScreen: QuitConfirm(def); return true;
    case kDemoOptionsFrameScreen: OptionsFrameScreen(def); return true;
    case kDemoSoundGraphicsPage: SoundGraphicsScreen(def); return true;
    case kDemoMusicPage: MusicScreen(def); return true;
    case kDemoProfilePage: ProfilePageScreen(def); return true;
    case kDemoKeyConfigPage: DemoKeyConfigScreen(def); return true;
    // The three small dialogs differ in their numbers alone: the text, the edit box id (-1 for
    // none) and the buttons. The ids must match the tables for the same entries in
    // DemoMenuControls.
    case kDemoProfileNameDialog: SmallDialog(def, entry, 6150, 481, {{499, 6}, {500, 83}}); return true;
    case kDemoConfirmDialog: SmallDialog(def, entry, 6151, -1, {{1054, 7}, {1055, kDemoNoWord}}); return true;
    case kDemoNewProfileScreen: SmallDialog(def, entry, 6152, 1732, {{1419, 6}}); return true;
    case kDemoLoadGameScreen: {
      // The captions live in this block, which is long enough: SavedGameScreen has read them by
      // the time it returns. The count passed along has to match the array.
      const Caption buttons[3] = {{352, 22}, {354, 114}, {356, 43}};
      SavedGameScreen(def, entry, 551, buttons, 3, 116);
      return true;
    }
    case kDemoSaveGameScreen: {
      const Caption buttons[2] = {{1399, 23}, {1400, 83}};
      SavedGameScreen(def, entry, 834, buttons, 2, 117);
      return true;
    }
    case kDemoInGameLoadScreen: {
      const Caption buttons[3] = {{1401, 22}, {1402, 114}, {1403, 43}};
      SavedGameScreen(def, entry, 835, buttons, 3, 116);
      return true;
    }
    default: break;
  }
  // Entries without a case above are offered to the other builders in turn. The first one to
  // return true ends the search, and the answer of the last one becomes the result.
  if (DemoStatisticsScreen(entry, def)) return true;
  for (uint32_t i = 0; i < 4; ++i)
    if (kDemoHelpPageScreens[i] == entry) {
      // i, the entry's place in kDemoHelpPageScreens, is the page number, so the order of that
      // array decides which of the texts 60..63 a page shows.
      HelpPage(def, i);
      return true;
    }
  if (DemoOnlineLobbyScreen(entry, def)) return true;
  return DemoOnlineMenuScreen(entry, def);
}

// The words for the default menu table as pairs of id and text, built anew on each call. The list
// is not sorted: 14 comes after 109 and 687 after 1113. Two runs must keep their order because
// builders work their ids out: 60..63 for the help pages and 125..134 for the headings and
// descriptions of the single player screen.
std::vector<std::pair<uint32_t, std::u16string>> DemoMenuTexts() {
  return {{20, u"Battle menu"},
          {21, u"Options"},
          {22, u"Load"},
          {23, u"Save"},
          {24, u"Help"},
          {25, u"Restart"},
          {27, u"Mission log"},
          {28, u"Back to battle"},
          {31, u"Goals"},
          {32, u"Tips"},
          {33, u"Speech"},
          {34, u"Previous"},
          {35, u"Next"},
          {40, u"Leave this battle?"},
          {41, u"End battle"},
          {42, u"Quit game"},
          {43, u"Back"},
          {51, u"Field guide: your forces"},
          {52, u"Field guide: your hordes"},
          {53, u"Field guide: giving orders"},
          {54, u"Field guide: commanding"},
          {60, u"Gather food and ore, raise buildings and train units."},
          {61, u"Your warbands grow from the pits and the forges."},
          {62, u"Select with the left button, order with the right."},
          {63, u"Drag a box to gather many; the right button sends them."},
          {70, u"Master volume"},
          {71, u"Music volume"},
          {72, u"Speech volume"},
          {73, u"Effects volume"},
          {74, u"Silence all"},
          {75, u"Silence music"},
          {76, u"Silence speech"},
          {77, u"Silence effects"},
          {78, u"Narrator reminders"},
          {79, u"Mature content"},
          {80, u"Difficulty"},
          {81, u"Apply"},
          {82, u"Defaults"},
          {83, u"Cancel"},
          {84, u"Scroll speed"},
          {85, u"Loose groups in new games"},
          {86, u"Brightness"},
          {87, u"Detail"},
          {88, u"Screen"},
          {89, u"Chat goes to"},
          {90, u"Orders wait their turn"},
          {91, u"Orders replace"},
          {92, u"Loose groups now"},
          {93, u"Water ripples"},
          {94, u"Water reflections"},
          {95, u"Shadows"},
          {96, u"Soft fog edges"},
          {97, u"Grass"},
          {98, u"Cloth"},
          {99, u"Modifier keys"},
          {100, u"Quick commands"},
          {101, u"Gentle"},
          {102, u"Fair"},
          {103, u"Harsh"},
          {104, u"Low"},
          {105, u"Medium"},
          {106, u"High"},
          {107, u"Everyone"},
          {108, u"Allies"},
          {109, u"Nobody"},
          {14, u"The evil side's campaign is locked. Unlock it now?"},
          {120, u"Campaign: the Alliance"},
          {121, u"Campaign: the Horde"},
          {122, u"Skirmish"},
          {123, u"Tutorials"},
          {125, u"The Alliance"},
          {126, u"Lead the good side through its campaign."},
          {127, u"The Horde"},
          {128, u"Lead the evil side through its campaign."},
          {129, u"Skirmish"},
          {130, u"A battle on a map of your choice against computer players."},
          {131, u"Tutorials"},
          {132, u"Learn to play, step by step."},
          {133, u"Back"},
          {134, u"Back to the main menu."},
          {135, u"Single player"},
          {282, u"First steps"},
          {283, u"Move the camera, pick your units and send them on."},
          {1108, u"Building up"},
          {1109, u"Into battle"},
          {1110, u"The Horde's ways"},
          {1111, u"Gather food and ore and raise your first buildings."},
          {1112, u"Train an army and lead it against a foe."},
          {1113, u"Learn the evil side's pits and forges."},
          {687, u"Goals"},
          {688, u"Tips"},
          {689, u"Speech"},
          {110, u"Name"},
          {111, u"Date"},
          {112, u"Time"},
          {114, u"Delete"},
          {116, u"Saved battles"},
          {117, u"Save this battle"},
          {118, u"Delete this saved battle?"},
          {119, u"Leave the game?"},
          {250, u"The battle is saved."},
          {251, u"That name cannot be used for a saved battle."},
          {252, u"The battle could not be saved."},
          {293, u"Delete this saved battle?"},
          {4900, u"A saved battle of that name exists. Replace it?"},
          {5200, u"Start this battle again from the beginning?"},
          // The options frame, its pages and dialogs.
          {26, u"A name needs more than blanks."},
          {44, u"Quit"},
          {420, u"A profile of that name exists. Choose another name."},
          {6100, u"Player"},
          {6101, u"Keys"},
          {6102, u"Sound"},
          {6103, u"Music"},
          {6104, u"Replays"},
          {6105, u"Credits"},
          {6106, u"New player"},
          {6107, u"Delete player"},
          {6108, u"Done"},
          {6110, u"Picture quality"},
          {6111, u"Swaying trees"},
          {6112, u"Smaller movies"},
          {6120, u"Music of"},
          {6121, u"The wardens"},
          {6122, u"The hordes"},
          {6123, u"Shuffle"},
          {6124, u"Add"},
          {6125, u"Remove"},
          {6126, u"Play"},
          {6127, u"Stop"},
          {6130, u"Name"},
          {6131, u"Second name"},
          {6132, u"Third name"},
          {6133, u"Side"},
          {6134, u"Colour"},
          {6135, u"Handicap"},
          {6136, u"Game type"},
          {6137, u"Fate"},
          {6138, u"Resources"},
          {6139, u"Wardens"},
          {6140, u"Hordes"},
          {6141, u"Either"},
          {6142, u"Players:"},
          {6143, u"Games:"},
          {6144, u"Allies nearby"},
          {6145, u"Allow handicap"},
          {6146, u"Tournament"},
          {6150, u"Name the new player"},
          {6151, u"Delete this player?"},
          {6152, u"Who is playing?"},
          {5301, u"Send"},
          {5302, u"Hear"},
          {5303, u"Chat sound"},
          {5304, u"Allies"},
          {5305, u"All"}};
}

// The words for the main menu's own table. Ids can repeat those of DemoMenuTexts with other words,
// as 26 and 420 do, so the two lists can't be merged into one table. Texts 210..219 are heading
// and description in turn, and MainMenu works their ids out, so the pairs have to stay in the
// order of its buttons.
std::vector<std::pair<uint32_t, std::u16string>> DemoMainMenuTexts() {
  std::vector<std::pair<uint32_t, std::u16string>> texts = {{1, u"Vorns"},
          {6, u"You have the newest version."},
          {7, u"A newer version is out and this one can no longer play online. Get it now?"},
          {8, u"A newer version is out. Get it now?"},
          {15, u"Looking for a newer version..."},
          {16, u"A newer version is out; the game you host must wait. Get it now?"},
          {17, u"A newer version is out; the game you join must wait. Get it now?"},
          {26, u"A profile name needs at least one letter or sign."},
          {200, u"Single player"},
          {201, u"Load game"},
          {202, u"Multiplayer"},
          {203, u"Options"},
          {204, u"Quit"},
          {205, u"New"},
          {206, u"Delete"},
          {207, u"Newer version?"},
          {208, u"Profile"},
          {210, u"Single player"},
          {211, u"Tutorials and skirmishes against the computer."},
          {212, u"Load game"},
          {213, u"Go on with a battle you saved."},
          {214, u"Multiplayer"},
          {215, u"Play others on the network."},
          {216, u"Options"},
          {217, u"Sound, pictures, keys and your profile."},
          {218, u"Quit"},
          {219, u"Leave the game."},
          {410, u"Delete this profile and its file?"},
          {420, u"A profile of that name exists already."},
          {5999, u"QuickSave"},
          {9999, u"Version %s"}};
  // The key conflict texts are appended as they come, with no check for an id already in the list,
  // so their ids must stay clear of the ones above.
  for (auto& t : DemoKeyConflictTexts()) texts.push_back(t);
  return texts;
}

// The words for the table Skirmish chooses. 3500..3502 and 3510..3514 are entries of the
// drop-downs in the player rows; 3520..3521 and 3530..3539 are captions of its labels, buttons and
// check boxes.
std::vector<std::pair<uint32_t, std::u16string>> DemoSkirmishTexts() {
  return {{3411, u"Easy"},        {3412, u"Normal"},         {3413, u"Hard"},          {3414, u"Brutal"},
          {3422, u"Computer"},    {3500, u"Good"},           {3501, u"Evil"},          {3502, u"Random"},
          {3510, u"None"},        {3511, u"Slight"},         {3512, u"Some"},          {3513, u"Much"},
          {3514, u"Most"},        {3520, u"Players:"},       {3521, u"Game types:"},   {3530, u"Start"},
          {3531, u"Back"},        {3532, u"Allies nearby"},  {3533, u"Handicaps"},     {3534, u"Tournament"},
          {3535, u"Time limit"},  {3536, u"Skirmish"},       {3537, u"Game type"},     {3538, u"Fate"},
          {3539, u"Resources"},   {9034, u"Closed"}};
}

// Pairs the picture numbers the menus use with the texture each one shows. A number used as a face
// or picture in a builder above and not provided by some other animation belongs in one of these
// groups.
std::vector<DemoMenuStill> DemoMenuStills() {
  std::vector<DemoMenuStill> out;
  // 437, 895 and 897 are the pictures that the help browser, mission log, in-game options, profile
  // page and game menu ask for by number; in the demo they show the panel texture.
  for (uint32_t e : {387u, 437u, 894u, 895u, 896u, 897u}) out.push_back({e, kDemoPanelTexture});
  // The chat entry's two side looks: side 2 (116) and side 1 (117).
  out.push_back({116u, kDemoButtonTextures[1]});
  out.push_back({117u, kDemoButtonTextures[0]});
  // The tutorial buttons' pictures: done and not done, by side.
  for (uint32_t e : {344u, 347u}) out.push_back({e, kDemoButtonTextures[1]});
  // Tutorials uses 345 and 348 from this group as its button faces.
  for (uint32_t e : {345u, 348u}) out.push_back({e, kDemoButtonTextures[0]});
  // The help buttons' rest and hover faces.
  for (uint32_t e : {389u, 392u, 394u, 542u, 544u, 546u}) out.push_back({e, kDemoButtonTextures[0]});
  for (uint32_t e : {391u, 393u, 395u, 543u, 545u, 547u}) out.push_back({e, kDemoButtonTextures[1]});
  for (const DemoMenuStill& s : DemoStatisticsStills()) out.push_back(s);
  // The groups above and the statistics stills are not in order of entry, so the list is sorted at
  // the end. Two stills with the same entry would come out in no fixed order, so each entry should
  // be listed once.
  std::sort(out.begin(), out.end(), [](const DemoMenuStill& a, const DemoMenuStill& b) { return a.entry < b.entry; });
  return out;
}

}  // namespace kit
