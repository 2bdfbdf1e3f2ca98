#pragma once
// What every demo screen definition is made with: a builder that files each
// control under its widget type's block, a still (one-key) timeline, the
// keys that place a control at a rectangle of the screen, and the demo's
// standard controls (pictures, labels, buttons, check boxes, edit boxes,
// lists) in its own interface parts.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "tools/kit/KitAnimation.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIScrollBarDescriptor.h"
#include "ui/UITextListDescriptor.h"
#include "ui/UIWidgetDescriptor.h"
#include "ui/UIWidgetKey.h"

namespace kit {

constexpr uint32_t kMenuBuilderWhite = 0xFFFFFFFFu;

class MenuBuilder {
 public:
  template <typename D>
  D& Add(int32_t widgetType, int32_t id, uint32_t layer) {
    uint32_t block = 0;
    while (block < ScreenDefinition::kWidgetBlockCount && ScreenDefinition::BlockWidgetType(block) != widgetType)
      ++block;
    std::unique_ptr<UIWidgetDescriptor> d = ScreenDefinition::CreateDescriptor(widgetType);
    d->key = d->id = id;
    d->layer = layer;
    d->tabIndex = -1;
    D& out = static_cast<D&>(*d);
    blocks_[block].push_back(std::move(d));
    return out;
  }
  void Into(ScreenDefinition& def) const {
    for (uint32_t b = 0; b < ScreenDefinition::kWidgetBlockCount; ++b) {
      if (blocks_[b].empty()) continue;
      def.PrepareBlock(b, uint32_t(blocks_[b].size()));
      for (const auto& d : blocks_[b]) def.AddDescriptor(b, *d);
    }
  }

 private:
  std::vector<std::unique_ptr<UIWidgetDescriptor>> blocks_[ScreenDefinition::kWidgetBlockCount];
};

// A timeline of one key: the control stands still.
template <typename D>
void MenuStill(D& d, const typename D::KeyType& key) {
  d.keySet.Free();
  d.keySet.keys.reset(new typename D::KeyType[1]);
  d.keySet.count = 1;
  d.keySet.keys[0] = key;
  d.keyTrack.ResetKeepSizes();
  d.keySet.Enter(d.keyTrack);
}

// A key at a rectangle (any type with x, y, width and height as fractions of
// the screen) in one colour, enabled or not.
template <typename K, typename R>
K MenuKey(const R& r, uint32_t argb = kMenuBuilderWhite) {
  K k;
  k.position = Z_Vector{r.x, r.y, 0.0001f, 1.0f};
  k.width = r.width;
  k.height = r.height;
  k.color = k.disabledColor = Z_Color(argb);
  return k;
}

// The same at a rectangle given by its corner and size.
template <typename K>
K MenuKey(float x, float y, float width, float height, uint32_t argb = kMenuBuilderWhite) {
  struct {
    float x, y, width, height;
  } r{x, y, width, height};
  return MenuKey<K>(r, argb);
}

// A text key: the control's colour, its text in white.
template <typename R>
UITextColorKey MenuText(const R& r, uint32_t argb = kMenuBuilderWhite) {
  UITextColorKey k = MenuKey<UITextColorKey>(r, argb);
  k.colors[0] = k.colors[1] = Z_Color(kMenuBuilderWhite);
  return k;
}

// The demo's standard controls at a rectangle of the screen (any type with
// x, y, width and height as fractions of the screen), in its own interface
// parts and the screen's text height. Each stands still; the caller sets
// what else differs on the descriptor returned.

// A picture (a panel behind the rest on layer 3).
template <typename R>
UIImageDescriptor& AddMenuImage(MenuBuilder& b, int32_t id, const R& r, int32_t image, uint32_t layer = 2,
                                uint32_t argb = kMenuBuilderWhite) {
  auto& picture = b.Add<UIImageDescriptor>(0, id, layer);
  picture.imageIndex = image;
  MenuStill(picture, MenuKey<UIWidgetKey>(r, argb));
  return picture;
}

// A control of this widget type showing a text of the screen's table in the
// demo's font.
template <typename D>
D& AddMenuTextControl(MenuBuilder& b, int32_t widgetType, int32_t id, uint32_t textId, float textHeight) {
  auto& d = b.Add<D>(widgetType, id, 1);
  d.textId = textId;
  d.fontIndex = 0;
  d.textHeight = textHeight;
  return d;
}

// A caption on no background, centred up and down.
template <typename R>
UILabelDescriptor& AddMenuLabel(MenuBuilder& b, int32_t id, const R& r, uint32_t textId, float textHeight,
                                uint32_t horizontalAlign = 1, uint32_t verticalAlign = 1, bool wrap = false) {
  auto& label = AddMenuTextControl<UILabelDescriptor>(b, 2, id, textId, textHeight);
  label.horizontalAlign = horizontalAlign;
  label.verticalAlign = verticalAlign;
  label.wrap = wrap ? 1 : 0;
  MenuStill(label, MenuText(r, 0x00000000u));
  return label;
}

// A button with the demo's pressed faces; a hover face below 0 turns the
// hover look off.
template <typename R>
UIButtonDescriptor& AddMenuButton(MenuBuilder& b, int32_t id, const R& r, uint32_t textId, float textHeight,
                                  int32_t face = int32_t(kDemoButtonAnimations[0]),
                                  int32_t hover = int32_t(kDemoButtonAnimations[1])) {
  auto& button = AddMenuTextControl<UIButtonDescriptor>(b, 1, id, textId, textHeight);
  button.horizontalAlign = 0;
  button.verticalAlign = 0;
  button.imageIndex = face;
  button.hoverImage = hover;
  button.pressedImage = int32_t(kDemoButtonAnimations[2]);
  button.pressedHoverImage = int32_t(kDemoButtonAnimations[3]);
  button.hoverEnabled = hover >= 0 ? 1 : 0;
  button.hoverColor = Z_Color(kMenuBuilderWhite);
  MenuStill(button, MenuText(r));
  return button;
}

template <typename R>
UICheckBoxDescriptor& AddMenuCheckBox(MenuBuilder& b, int32_t id, const R& r, uint32_t textId, float textHeight) {
  auto& check = AddMenuTextControl<UICheckBoxDescriptor>(b, 8, id, textId, textHeight);
  check.textGap = 0.01f;
  check.boxWidth = 0.03f;
  check.boxHeight = r.height;
  check.checkWidth = 0.024f;
  check.checkHeight = r.height * 0.8f;
  check.boxImage = int32_t(kDemoCheckBoxAnimation);
  check.checkImage = int32_t(kDemoCheckMarkAnimation);
  MenuStill(check, MenuText(r));
  return check;
}

// An edit box with a red caret.
template <typename R>
UIEditBoxDescriptor& AddMenuEditBox(MenuBuilder& b, int32_t id, const R& r, float textHeight, uint32_t maxLength) {
  const int32_t form = int32_t(kDemoFormPartAnimations);
  auto& edit = b.Add<UIEditBoxDescriptor>(3, id, 1);
  edit.caretColor = Z_Color(0xFFFF0000u);
  edit.selectionColor = Z_Color(kMenuBuilderWhite);
  edit.caretHeight = edit.selectionHeight = r.height;
  edit.textHeight = textHeight;
  edit.maxLength = maxLength;
  edit.fontIndex = 0;
  edit.backgroundImage = form + kDemoEditBackgroundCell;
  edit.selectionImage = form + kDemoEditSelectionCell;
  edit.caretImage = form + kDemoEditCaretCell;
  MenuStill(edit, MenuText(r));
  return edit;
}

// A list's two scroll bars, their seven parts from the animation first on.
inline void MenuScrollBars(UIScrollBarDescriptor& vertical, UIScrollBarDescriptor& horizontal, int32_t first) {
  for (UIScrollBarDescriptor* bar : {&vertical, &horizontal}) {
    bar->arrowLength = bar->thumbLength = bar->thickness = 0.03f;
    bar->snapToStep = 0;
    for (int32_t p = 0; p < 7; ++p) bar->partAnimations[p] = first + p;
  }
  horizontal.vertical = 0;
}

// A text list's look: the list parts' scroll bars, background and selection
// bar, its text and its rows.
inline void MenuListLook(UITextListDescriptor& d, float textHeight, float rowHeight) {
  const int32_t part = int32_t(kDemoListPartAnimations);
  MenuScrollBars(d.verticalBar, d.horizontalBar, part + kDemoScrollBarCells);
  d.backgroundImage = part + kDemoListBackgroundCell;
  d.selectionImage = part + kDemoSelectionBarCell;
  d.fontIndex = 0;
  d.textHeight = textHeight;
  d.rowHeight = rowHeight;
}

template <typename R>
UITextListDescriptor& AddMenuTextList(MenuBuilder& b, int32_t id, const R& r, float textHeight, float rowHeight) {
  auto& list = b.Add<UITextListDescriptor>(4, id, 1);
  MenuListLook(list, textHeight, rowHeight);
  UITextListKey key = MenuKey<UITextListKey>(r);
  key.colors[0] = Z_Color(kMenuBuilderWhite);
  MenuStill(list, key);
  return list;
}

// A drop-down's still key: its box's and its list's text in white.
template <typename R>
UIDropDownListKey MenuDropDownKey(const R& r) {
  UIDropDownListKey key = MenuKey<UIDropDownListKey>(r);
  key.colors[0] = key.colors[4] = Z_Color(kMenuBuilderWhite);
  return key;
}

// A drop-down list, nearer than the rest so its open list covers them; the
// box shows the chosen entry in the list's font.
template <typename R>
UIDropDownListDescriptor& AddMenuDropDown(MenuBuilder& b, int32_t id, const R& r, float textHeight, float rowHeight,
                                          std::initializer_list<uint32_t> items = {}, float listHeight = 0.25f,
                                          float buttonWidth = 0.04f) {
  auto& drop = b.Add<UIDropDownListDescriptor>(6, id, 0);
  MenuListLook(drop, textHeight, rowHeight);
  for (uint32_t item : items) drop.itemTextIds.AddTail(item);
  drop.listHeight = listHeight;
  drop.fontIndex = 0;
  drop.textHeight = textHeight;
  drop.buttonWidth = buttonWidth;
  drop.buttonHeight = r.height;
  const int32_t part = int32_t(kDemoListPartAnimations);
  drop.images[0] = part + kDemoDropDownBoxCell;
  drop.images[1] = part + kDemoDropDownButtonCell;
  drop.images[2] = part + kDemoDropDownButtonHeldCell;
  MenuStill(drop, MenuDropDownKey(r));
  return drop;
}

// A table with a column per text id, its header and rows of one height.
template <typename R>
UIListBoxDescriptor& AddMenuListBox(MenuBuilder& b, int32_t id, const R& r, float rowHeight, float textHeight,
                                    std::initializer_list<int32_t> columnTexts) {
  auto& box = b.Add<UIListBoxDescriptor>(5, id, 1);
  box.headerHeight = box.rowHeight = rowHeight;
  box.headerTextHeight = box.rowTextHeight = textHeight;
  box.fontIndex = 0;
  for (int32_t p = 0; p < 6; ++p) box.images[p] = int32_t(kDemoListBoxAnimations) + p;
  box.columns.reset(new UIListColumnDescriptor[columnTexts.size()]);
  box.columnCount = uint32_t(columnTexts.size());
  uint32_t c = 0;
  for (int32_t text : columnTexts) {
    box.columns[c].textId = text;
    box.columns[c++].textColor = Z_Color(kMenuBuilderWhite);
  }
  MenuScrollBars(box.verticalBar, box.horizontalBar, int32_t(kDemoListPartAnimations));
  UIListBoxKey key = MenuKey<UIListBoxKey>(r);
  const uint32_t colors[6] = {kMenuBuilderWhite, kMenuBuilderWhite, kMenuBuilderWhite,
                              0xFF000000u,       kMenuBuilderWhite, kMenuBuilderWhite};
  for (int i = 0; i < 6; ++i) key.colors[i] = Z_Color(colors[i]);
  MenuStill(box, key);
  return box;
}

// Where an effect widget sits over the point (x, y) of the screen, in
// fractions of its width and height, in the space of the interface's own
// effect view (frames without a level): the screen's plane spans -1..1.
inline Z_Vector InterfaceEffectPoint(float x, float y) { return Z_Vector{2.0f * x - 1.0f, 0.0f, 1.0f - 2.0f * y, 1.0f}; }

}  // namespace kit
