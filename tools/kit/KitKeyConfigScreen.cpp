/*
 * Builds the options page where keys are bound: its controls, its texts and its category rows.
 * DemoKeyConfigControls holds the rectangles, the small helpers each place one control by id
 * through RectOf, and DemoKeyConfigScreen gathers them in a MenuBuilder and pours them into the
 * definition. Screen, texts and database rows meet only through text ids counted from the same
 * header constants, so a changed base or count has to suit all three.
 */
#include "tools/kit/KitKeyConfigScreen.h"

#include <map>
#include <memory>
#include <string>

#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitMenuBuilder.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"

namespace kit {

namespace {

constexpr float kTextHeight = 0.04f;
enum BlockType : int32_t { kImage = 0, kButton = 1, kTextList = 4, kListBox = 5, kDropDown = 6 };

DemoMenuRect RectOf(int32_t id) { return DemoMenuControlRect(kDemoKeyConfigPage, id); }



void CategoryList(MenuBuilder& b) { AddMenuTextList(b, 529, RectOf(529), kTextHeight, 0.05f); }

// Two columns, action and key; neither sorts (the rows stand in display order).
void BindingList(MenuBuilder& b) {
  // The column titles are texts 920 and 921, and 922 labels the restore button, so the three ids
  // stay consecutive.
  UIListBoxDescriptor& box = AddMenuListBox(b, 530, RectOf(530), 0.045f, kTextHeight * 0.9f,
                                            {int32_t(kDemoKeyColumnTexts), int32_t(kDemoKeyColumnTexts + 1)});
  for (uint32_t c = 0; c < 2; ++c) box.columns[c].sortable = 0;
}

void Chooser(MenuBuilder& b) { AddMenuDropDown(b, 849, RectOf(849), kTextHeight, 0.05f); }

void RestoreButton(MenuBuilder& b) {
  AddMenuButton(b, 1812, RectOf(1812), kDemoKeyColumnTexts + 2, kTextHeight);
}

}  // namespace

const std::vector<DemoMenuControl>& DemoKeyConfigControls() {
  // Built once on the first call, so the returned reference stays valid. The chooser ends at 0.14
  // + 0.045 = 0.185, just above the lists at 0.2, and the button at 0.7 clears the category list,
  // which ends at 0.65.
  static const std::vector<DemoMenuControl> kControls = {{529, {0.06f, 0.2f, 0.24f, 0.45f}},
                                                         {530, {0.33f, 0.2f, 0.6f, 0.58f}},
                                                         {849, {0.72f, 0.14f, 0.22f, 0.045f}},
                                                         {1812, {0.06f, 0.7f, 0.22f, 0.06f}}};
  return kControls;
}

void DemoKeyConfigScreen(ScreenDefinition& def) {
  def.textTableId = kDemoKeyConfigTextTable;
  MenuBuilder b;
  // The page stands over the frame's middle and takes the mouse there only.
  const DemoMenuRect& a = kDemoOptionPageArea;
  auto& panel = b.Add<UIImageDescriptor>(kImage, 0, 3);
  panel.imageIndex = int32_t(kDemoFrameAnimation);
  MenuStill(panel, MenuKey<UIWidgetKey>(a));
  CategoryList(b);
  BindingList(b);
  Chooser(b);
  RestoreButton(b);
  b.Into(def);
  HitRegion region;
  region.key = 1;
  // Set gets opposite corners here, so the area's width and height are added to its origin.
  region.rect.Set(a.x, a.y, a.x + a.width, a.y + a.height);
  def.hitRegions.AddTail(region);
}

std::vector<TextTableEntry> DemoKeyConfigTexts() {
  std::vector<TextTableEntry> t;
  // The position in this array is the category number. A ninth name would not compile, but a
  // missing one would leave a null pointer at the end.
  const char16_t* categories[kDemoKeyCategoryCount] = {u"General", u"Camera",      u"Groups and heroes",
                                                       u"Unit orders", u"Buildings", u"Building up",
                                                       u"Fate powers", u"Training"};
  for (uint32_t c = 0; c < kDemoKeyCategoryCount; ++c) t.push_back({kDemoKeyCategoryNameText + c, categories[c]});
  t.push_back({kDemoKeyColumnTexts, u"Action"});
  t.push_back({kDemoKeyColumnTexts + 1, u"Key"});
  t.push_back({kDemoKeyColumnTexts + 2, u"Defaults"});
  // The actions the player looks for most by name; the rest by number.
  std::map<uint32_t, std::u16string> names = {
      {0, u"Pause"},          {1, u"Battle menu"},     {6, u"Chat"},           {25, u"Take a screenshot"},
      {29, u"Slower"},        {30, u"Faster"},         {55, u"Quit at once"},  {83, u"Louder"},
      {84, u"Quieter"},       {152, u"Scroll up"},     {153, u"Scroll down"},  {154, u"Scroll left"},
      {155, u"Scroll right"}, {75, u"Turn left"},      {76, u"Turn right"},    {51, u"Zoom in"},
      {52, u"Zoom out"},      {57, u"Reset the view"}, {146, u"Quick save"},   {147, u"Quick load"},
      {224, u"Last alert"}};
  // Ids 0 to 241 each get a text, so action 0 is "Pause" at 1000 and the unnamed action 2 becomes
  // "Key action 2" at 1002. A name keyed 242 or higher would be dropped silently.
  for (uint32_t a = 0; a < 242; ++a) {
    auto n = names.find(a);
    std::u16string text = n != names.end() ? n->second : u"Key action ";
    if (n == names.end())
      for (const char c : std::to_string(a)) text.push_back(char16_t(c));
    t.push_back({kDemoKeyActionNameText + a, text});
  }
  return t;
}

std::vector<std::pair<uint32_t, std::u16string>> DemoKeyConflictTexts() {
  // The trailing space belongs to the text, as the question continues after it.
  return {{5600, u"That key is taken. Take it from "}};
}

void AddDemoKeyCategories(KitDatabase& db) {
  for (uint32_t c = 0; c < kDemoKeyCategoryCount; ++c) {
    auto& r = db.Add<65>();
    // Category 0 gets name text 900 and order 1, category 7 gets 907 and 8.
    r.value1 = DatabaseValue::FromInt(int32_t(kDemoKeyCategoryNameText + c));
    r.value2 = DatabaseValue::FromInt(int32_t(c + 1));
  }
}

}  // namespace kit
