/*
 * Builds two menu screens, the staging room and its game settings, and supplies their texts. The
 * positions live in two tables of control ids and rectangles, made by RoomControls and
 * SettingsControls. Room and Settings then create the widgets and look up nearly every rectangle
 * by id through DemoStagingControlRect, so a control must appear both in the table and in the
 * building function. DemoStagingScreen is the way in: it prepares the definition and passes it to
 * one of the two, which fills a MenuBuilder and ends by moving it into the definition.
 */
#include "tools/kit/KitStagingScreens.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitMenuBuilder.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEffectDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIKeySet.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace staging_parts {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kTextHeight = 0.035f;
constexpr uint32_t kNetworkTable = 5;
enum Block : int32_t { kImage = 0, kButton = 1, kLabel = 2, kEditBox = 3, kTextList = 4, kDropDown = 6, kCheckBox = 8 };



// A higher layer lies further back. Pictures take 2 unless told otherwise, and the screens' panels
// pass a larger number to end up behind the rest.
void Picture(MenuBuilder& b, int32_t id, const DemoStagingRect& r, int32_t image, uint32_t argb = kWhite,
             uint32_t layer = 2) {
  AddMenuImage(b, id, r, image, layer, argb);
}

void Label(MenuBuilder& b, int32_t id, const DemoStagingRect& r, uint32_t textId) {
  AddMenuLabel(b, id, r, textId, kTextHeight);
}

void Button(MenuBuilder& b, int32_t id, const DemoStagingRect& r, uint32_t textId) {
  AddMenuButton(b, id, r, textId, kTextHeight);
}


void List(MenuBuilder& b, int32_t id, const DemoStagingRect& r) { AddMenuTextList(b, id, r, kTextHeight, 0.04f); }

void DropDown(MenuBuilder& b, int32_t id, const DemoStagingRect& r, std::initializer_list<uint32_t> items = {}) {
  UIDropDownListDescriptor& drop = AddMenuDropDown(b, id, r, kTextHeight, 0.04f, items, 0.25f, 0.03f);
  // The key is made from the same rectangle as the list itself, so that colour 5 is the only thing
  // changed from what MenuDropDownKey gives.
  UIDropDownListKey key = MenuDropDownKey(r);
  // A locked row still shows what it holds, in grey.
  key.colors[5] = Z_Color(0xFFB0B0B0u);
  MenuStill(drop, key);
}

void CheckBox(MenuBuilder& b, int32_t id, const DemoStagingRect& r, uint32_t textId) {
  AddMenuCheckBox(b, id, r, textId, kTextHeight);
}

void EditBox(MenuBuilder& b, int32_t id, const DemoStagingRect& r) { AddMenuEditBox(b, id, r, kTextHeight, 99); }

// The room's rows: their top and the height of one.
constexpr float kRowsTop = 0.12f, kRowPitch = 0.125f * 0.28731683f, kRowBox = 0.03f;
// Index r in these tables is row r. They are spelled out because the ids are not consecutive: the
// colours skip 1116 and 1118, and the frames jump from 780 to 1195. Columns with consecutive ids
// are written as a base plus r instead.
constexpr int32_t kPlayerIds[8] = {1098, 1099, 1100, 1101, 1102, 1103, 1104, 1105};
constexpr int32_t kColourIds[8] = {1114, 1115, 1117, 1119, 1120, 1121, 1122, 1123};
constexpr int32_t kFrameIds[8] = {774, 775, 776, 777, 778, 779, 780, 1195};
// One more than there are rows: a line above each row and one below the last.
constexpr int32_t kSeparatorIds[9] = {1196, 1197, 1198, 1199, 1200, 1201, 1202, 1203, 1556};
// Listed from top to bottom as shown, not by number. Each entry belongs to the caption at the same
// index, so 813 shows text 2860; reorder both tables together.
constexpr int32_t kDetailIds[8] = {813, 810, 816, 815, 818, 817, 1242, 1734};
// The captions of the details, the chat and the buttons.
constexpr uint32_t kDetailCaptions[8] = {2860, 2861, 2862, 2863, 2864, 2865, 2866, 2867};
constexpr uint32_t kSendText = 2868, kSettingsText = 2869, kLeaveText = 2870, kOkText = 2871, kCancelText = 2872,
                   kSettingsTitle = 2873, kMapCaption = 2874;

std::vector<DemoStagingControl> RoomControls() {
  std::vector<DemoStagingControl> out;
  for (int32_t r = 0; r < 8; ++r) {
    // A row is about 0.0359 high. The 0.003 added here centres a box of 0.03 in it, leaving nearly
    // the same gap below.
    const float y = kRowsTop + kRowPitch * float(r) + 0.003f;
    out.push_back({kPlayerIds[r], {0.03f, y, 0.22f, kRowBox}});
    out.push_back({1106 + r, {0.26f, y, 0.1f, kRowBox}});
    out.push_back({kColourIds[r], {0.37f, y, 0.1f, kRowBox}});
    out.push_back({1124 + r, {0.48f, y, 0.06f, kRowBox}});
    out.push_back({1132 + r, {0.55f, y, 0.08f, kRowBox}});
    // This indicator and the next share one rectangle, since they stand for the two states of the
    // same spot.
    out.push_back({1326 + r, {0.64f, y + 0.004f, 0.02f, kRowBox - 0.008f}});
    out.push_back({1334 + r, {0.64f, y + 0.004f, 0.02f, kRowBox - 0.008f}});
    // The frame takes the full pitch without the inner gap, so the frames of neighbouring rows
    // touch.
    out.push_back({kFrameIds[r], {0.02f, kRowsTop + kRowPitch * float(r), 0.65f, kRowPitch}});
  }
  // The last line, at index 8, falls at about 0.407, the lower edge of row 7.
  for (int32_t i = 0; i < 9; ++i) out.push_back({kSeparatorIds[i], {0.02f, kRowsTop + kRowPitch * float(i), 0.65f, 0.002f}});
  // Each upright line stands in the gap between two columns: 0.255 lies between the first column's
  // end at 0.25 and the next one's start at 0.26.
  const float xs[3] = {0.255f, 0.365f, 0.475f};
  for (int32_t i = 0; i < 3; ++i) out.push_back({1557 + i, {xs[i], kRowsTop, 0.004f, 2.0f * kRowPitch + 0.006f}});
  out.push_back({1735, {0.25f, 0.045f, 0.5f, 0.05f}});
  // Shifted by 0.002 to the right and down from 1735. Room gives both the same text and adds this
  // one first, so it lies beneath the other.
  out.push_back({1736, {0.252f, 0.047f, 0.5f, 0.05f}});
  out.push_back({771, {0.02f, 0.44f, 0.62f, 0.32f}});
  out.push_back({782, {0.03f, 0.45f, 0.6f, 0.3f}});
  out.push_back({760, {0.03f, 0.77f, 0.47f, 0.045f}});
  out.push_back({1025, {0.51f, 0.77f, 0.12f, 0.045f}});
  out.push_back({809, {0.69f, 0.12f, 0.29f, 0.04f}});
  out.push_back({495, {0.74f, 0.17f, 0.2f, 0.2f}});
  for (int32_t i = 0; i < 8; ++i) out.push_back({kDetailIds[i], {0.69f, 0.4f + 0.045f * float(i), 0.29f, 0.04f}});
  out.push_back({1026, {0.05f, 0.87f, 0.18f, 0.07f}});
  out.push_back({1027, {0.41f, 0.87f, 0.18f, 0.07f}});
  out.push_back({1028, {0.77f, 0.87f, 0.18f, 0.07f}});
  return out;
}

std::vector<DemoStagingControl> SettingsControls() {
  std::vector<DemoStagingControl> out;
  const int32_t drops[4] = {840, 842, 843, 844};
  // The drop-downs and the captions 5100 to 5103 use the same formula for their height on the
  // screen, so index i pairs them: 842 and 5101 both sit at 0.27.
  for (int32_t i = 0; i < 4; ++i) out.push_back({drops[i], {0.35f, 0.2f + 0.07f * float(i), 0.22f, 0.045f}});
  for (int32_t i = 0; i < 4; ++i) out.push_back({5100 + i, {0.14f, 0.2f + 0.07f * float(i), 0.2f, 0.045f}});
  const int32_t checks[3] = {751, 745, 746};
  for (int32_t i = 0; i < 3; ++i) out.push_back({checks[i], {0.14f, 0.5f + 0.06f * float(i), 0.3f, 0.045f}});
  out.push_back({789, {0.6f, 0.2f, 0.27f, 0.3f}});
  out.push_back({496, {0.64f, 0.52f, 0.18f, 0.18f}});
  out.push_back({821, {0.5f, 0.72f, 0.37f, 0.04f}});
  out.push_back({1236, {0.5f, 0.77f, 0.37f, 0.04f}});
  out.push_back({5104, {0.3f, 0.11f, 0.4f, 0.05f}});
  out.push_back({1047, {0.2f, 0.84f, 0.18f, 0.07f}});
  out.push_back({1048, {0.62f, 0.84f, 0.18f, 0.07f}});
  return out;
}

void Room(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoStagingRoomScreen;
  // The lambda can use e without capturing it because e is a const integer with a constant value
  // and is only read, not referred to.
  auto at = [](int32_t id) { return DemoStagingControlRect(e, id); };
  // The panel behind all, the chat's frame and list included (the room
  // gives those two the draw orders 12 and 11).
  Picture(b, 0, {0.01f, 0.02f, 0.98f, 0.96f}, int32_t(kDemoPanelAnimation), kWhite, 13);
  // The rectangles come from the table by id; an id left out of RoomControls would give a control
  // of zero size here, with no error.
  for (int32_t r = 0; r < 8; ++r) Picture(b, kFrameIds[r], at(kFrameIds[r]), int32_t(kDemoFrameAnimation));
  for (int32_t id : kSeparatorIds) Picture(b, id, at(id), int32_t(kDemoSideLooks[2][0]));
  for (int32_t id : {1557, 1558, 1559}) Picture(b, id, at(id), int32_t(kDemoSideLooks[2][0]));
  // The ready indicators, two effects a row: a red glow while not ready, a
  // green one once ready, at the row's end.
  for (int32_t r = 0; r < 8; ++r)
    for (const auto& [id, effectIndex] : {std::pair{1326 + r, kDemoWaitingIndicatorEffect},
                                          std::pair{1334 + r, kDemoReadyIndicatorEffect}}) {
      auto& effect = b.Add<UIEffectDescriptor>(13, id, 1);
      effect.effectIndex = int32_t(effectIndex);
      const DemoStagingRect box = at(id);
      UIWidgetKey key;
      // An effect is placed by a point, not a rectangle, so the middle of the box is used: for row
      // 0 that is 0.65 across and 0.138 down.
      key.position = InterfaceEffectPoint(box.x + box.width * 0.5f, box.y + box.height * 0.5f);
      // Both colours are white, so the glow keeps its look when the widget is disabled.
      key.color = key.disabledColor = Z_Color(kWhite);
      MenuStill(effect, key);
    }
  Label(b, 1736, at(1736), 2900);
  Label(b, 1735, at(1735), 2900);
  Picture(b, 771, at(771), int32_t(kDemoFrameAnimation));
  List(b, 782, at(782));
  EditBox(b, 760, at(760));
  Button(b, 1025, at(1025), kSendText);
  Label(b, 809, at(809), kMapCaption);
  Picture(b, 495, at(495), int32_t(kDemoFrameAnimation));
  for (int32_t i = 0; i < 8; ++i) Label(b, kDetailIds[i], at(kDetailIds[i]), kDetailCaptions[i]);
  Button(b, 1026, at(1026), kSettingsText);
  Button(b, 1027, at(1027), 2805);
  Button(b, 1028, at(1028), kLeaveText);
  // The drop-downs from the lowest row up, so an upper one's open list
  // covers the rows below.
  for (int32_t r = 7; r >= 0; --r) {
    // Only the columns from 1106 and 1132 get fixed items; the other three start with empty lists.
    DropDown(b, kPlayerIds[r], at(kPlayerIds[r]));
    DropDown(b, 1106 + r, at(1106 + r), {3500, 3501, 3502});
    DropDown(b, kColourIds[r], at(kColourIds[r]));
    DropDown(b, 1124 + r, at(1124 + r));
    DropDown(b, 1132 + r, at(1132 + r), {3510, 3511, 3512, 3513, 3514});
  }
  b.Into(def);
}

void Settings(ScreenDefinition& def) {
  MenuBuilder b;
  const uint32_t e = kDemoGameSettingsScreen;
  auto at = [](int32_t id) { return DemoStagingControlRect(e, id); };
  // Layer 3 is enough to lie behind this screen's other picture, which keeps the default of 2.
  Picture(b, 0, {0.1f, 0.08f, 0.8f, 0.86f}, int32_t(kDemoPanelAnimation), kWhite, 3);
  Label(b, 5104, at(5104), kSettingsTitle);
  // In the order of the drop-downs 840, 842, 843 and 844, so the caption for 844 is 3535 although
  // its number is the lowest.
  const uint32_t captions[4] = {3537, 3538, 3539, 3535};
  for (int32_t i = 0; i < 4; ++i) Label(b, 5100 + i, at(5100 + i), captions[i]);
  CheckBox(b, 751, at(751), 3534);
  CheckBox(b, 745, at(745), 3532);
  CheckBox(b, 746, at(746), 3533);
  List(b, 789, at(789));
  Picture(b, 496, at(496), int32_t(kDemoFrameAnimation));
  Label(b, 821, at(821), 3520);
  Label(b, 1236, at(1236), 3521);
  Button(b, 1047, at(1047), kOkText);
  Button(b, 1048, at(1048), kCancelText);
  // Added from the bottom up, 844 first and 840 last, for the same reason as in the room: an open
  // list must cover the ones below it.
  DropDown(b, 844, at(844));
  DropDown(b, 843, at(843), {9115, 9112, 9116});
  DropDown(b, 842, at(842), {9115, 9112, 9116});
  // These are the game type texts, 4400 plus the type, so an item's place in the list equals its
  // type.
  DropDown(b, 840, at(840), {4400, 4401, 4402, 4403, 4404});
  b.Into(def);
}

}  // namespace staging_parts

// All three lists are made on the first call, whichever screen is asked for, and then kept, so the
// returned reference stays valid. An unknown screen gets the empty list.
const std::vector<DemoStagingControl>& DemoStagingControls(uint32_t entry) {
  static const std::vector<DemoStagingControl> room = staging_parts::RoomControls();
  static const std::vector<DemoStagingControl> settings = staging_parts::SettingsControls();
  static const std::vector<DemoStagingControl> none;
  if (entry == kDemoStagingRoomScreen) return room;
  if (entry == kDemoGameSettingsScreen) return settings;
  return none;
}

// Returns the first match. An unknown screen or id gives an empty rectangle at the origin instead
// of an error. The panels use id 0, which is in neither table, and so have their rectangles
// written out where they are made.
DemoStagingRect DemoStagingControlRect(uint32_t entry, int32_t id) {
  for (const DemoStagingControl& c : DemoStagingControls(entry))
    if (c.id == id) return c.rect;
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

bool DemoStagingScreen(uint32_t entry, ScreenDefinition& def) {
  // Checked before the reset, so a definition passed with any other entry comes back unchanged.
  if (entry != kDemoStagingRoomScreen && entry != kDemoGameSettingsScreen) return false;
  def.Reset();
  def.textTableId = staging_parts::kNetworkTable;
  def.timelineLength = 0;
  if (entry == kDemoStagingRoomScreen) staging_parts::Room(def);
  else staging_parts::Settings(def);
  return true;
}

// Holds the captions named by number above, such as 2860 to 2874, in rising order of id. The texts
// 4590 and 4592 take the map's name at their mark; DemoSessionTexts has other words, without a
// mark, under the same two ids.
std::vector<std::pair<uint32_t, std::u16string>> DemoStagingTexts() {
  return {{1506, u"A ready player has that colour: choose another before you are ready."},
          {1507, u"Every player is on one team: at least two teams must play."},
          {1508, u"Two players share a colour: each needs a colour of their own."},
          {2805, u"Ready"},
          {2808, u"Start"},
          {2860, u"Game type:"},
          {2861, u"Players:"},
          {2862, u"Resources:"},
          {2863, u"Fate:"},
          {2864, u"Handicaps:"},
          {2865, u"Allies nearby:"},
          {2866, u"Tournament:"},
          {2867, u"Minutes:"},
          {2868, u"Send"},
          {2869, u"Settings"},
          {2870, u"Leave"},
          {2871, u"OK"},
          {2872, u"Cancel"},
          {2873, u"Game settings"},
          {2874, u"Map"},
          {2900, u"Unnamed game"},
          {3421, u"Any computer"},
          {4502, u"Not ready"},
          {4580, u"The host took you out of the game."},
          {4590, u"The map %s is not in your levels folder."},
          {4592, u"Your map %s is not the host's: the two differ."},
          {9032, u"Open"},
          {9033, u"Staging room"}};
}

}  // namespace kit
