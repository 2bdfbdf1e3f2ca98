#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"
#include "ui/UIScrollBar.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"
#include "ui/UITextListItem.h"
#include "ui/UIWidget.h"

// A scrolling column of text rows. In list mode each item is one row that
// the mouse and the arrow keys select (several with Ctrl when multiSelect is
// on) and a double click or Enter activates; in text mode the items are
// wrapped to the width as a read-only viewer. A vertical and a horizontal
// bar, embedded and owned, appear only when the rows do not fit. Only the
// visible rows are placed and drawn, and adding an item lays out only that
// item's rows, so long lists cost what their visible part costs.
// Events: 17 selection cleared, 18 selection changed, 19 activated, 20 and
// 21 focus gained and lost.
class UITextList : public UIWidget {
 public:
  UITextList();
  // The copy takes its own uses of the pictures and the font, and its bars
  // report to it.
  UITextList(const UITextList& other);
  UITextList& operator=(const UITextList& other);
  ~UITextList() override;

  bool Attach(const UIWidgetDescriptor* d) override;
  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void Animate(float timelinePosition) override;
  void SetOwner(UIScreen* screen) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetTextList; }
  bool IsTabStop() const override { return true; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  // The list area: the widget's x and width, from topOffset over the effective height.
  bool HitTest(float x, float y) const override;
  bool IntersectsRect(float left, float top, float right, float bottom) const override;
  // Every item's value as a text id; nothing changes when one is missing.
  void ApplyTextTable(const Z_TextTable* table) override;
  void OnScrollBarAction(UIScrollBar* bar, int32_t action, float value) override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnLDoubleClick(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnMouseWheel(int32_t delta) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyLeft(uint32_t modifiers) override;
  void OnKeyRight(uint32_t modifiers) override;
  void OnKeyUp(uint32_t modifiers) override;
  void OnKeyDown(uint32_t modifiers) override;
  void OnCopy() override;

  // Selects the row (clamped to -1..count - 1; -1 clears) and reports a
  // change of the first selected row with 18, a clearing with 17.
  virtual void SetSelection(int32_t index);
  // Silent: selects the row (alone without multiSelect).
  virtual void SelectRow(uint32_t index);

  int32_t AddItem(const Z_String& text, int32_t value);
  int32_t AddItemWithColor(const Z_String& text, const Z_Color& color, int32_t value);
  bool RemoveItem(uint32_t index);
  void SetItem(uint32_t index, const Z_String& text, int32_t value);
  bool GetItemText(uint32_t index, Z_String& out) const;
  void SetItemColor(uint32_t index, const Z_Color& color);
  void SetItemData(uint32_t index, void* data);
  bool GetItemData(uint32_t index, void*& out) const;
  void Clear();
  uint32_t ItemCount() const { return items.Count(); }

  void DeselectRow(uint32_t index);
  void ClearSelection();
  bool IsSelected(uint32_t index) const;
  int32_t FirstSelected() const;
  uint32_t SelectedCount() const;
  bool GetSelectedText(Z_String& out) const;

  void SetTextColor(const Z_Color& c);
  void SetDisabledTextColor(const Z_Color& c);
  void SetSelectedTextColor(const Z_Color& c);
  void SetSelectionColor(const Z_Color& c);
  void SetMarginX(float m);
  void SetMarginY(float m);
  void SetRowHeight(float h);
  void SetTextHeight(float h);
  void SetHAlign(int32_t align);
  void SetVAlign(int32_t align);
  void SetBackgroundImage(int32_t index);
  void SetSelectionImage(int32_t index);
  void SetFontIndex(int32_t index);
  void SetScrollBarOnLeft(bool on);
  void SetTextMode(bool on);

  // Lays the rows out again after a change of content, size, position or
  // style; rows of unchanged items are kept.
  void Rebuild();
  // Positions the visible rows for the bars' values, then the selection bars.
  void PlaceRows();
  void PlaceSelectionBars();

  float ContentHeight() const;
  float EffectiveHeight() const;
  float ViewHeight() const;
  float ViewWidth() const;
  float ViewTop() const;
  uint32_t RowCount() const { return rows.Count(); }
  const UIText* RowAt(uint32_t index) const;
  const UITextListItem* ItemAt(uint32_t index) const;

  Z_ValueList<UITextListItem> items;
  Z_ValueList<UIText> rows;
  UISprite background;
  uint32_t backgroundHandle = 0, selectionHandle = 0;
  UIScrollBar verticalBar, horizontalBar;
  bool scrollBarOnLeft = false;
  bool textMode = false;
  bool selectOnHover = false;
  bool multiSelect = false;
  Z_Color textColor{0xFF000000u}, disabledTextColor{0xFF000000u};
  Z_Color selectedTextColor{0xFF000000u}, selectionColor{0xFF000000u};
  float marginX = 0.0f, marginY = 0.0f;
  float textHeight = 0.0f;
  float rowHeight = 0.0f;
  int32_t hAlign = 1;
  int32_t vAlign = 0;
  int32_t backgroundImage = -1, selectionImage = -1, fontIndex = -1;
  float verticalRange = 0.0f, horizontalRange = 0.0f;
  uint32_t fontHandle = 0;
  uint32_t visibleRowCount = 0;
  uint32_t firstVisibleRow = 0;
  float firstRowY = 0.0f;
  bool keepItemColors = false;
  bool verticalBarShown = false, horizontalBarShown = false;
  bool dragging = false;
  float widestRow = 0.0f;
  float topOffset = 0.0f;
  float maxHeight = 0.0f;
  bool dragSelect = false;

 protected:
  UITextListItem* MutableItem(uint32_t index);
  UIText* MutableRow(uint32_t index);
  // Items from this one on must have their rows made again.
  void Unsync(uint32_t fromItem);
  bool OnShownBar(float x, float y) const;
  // At or below the top of the shown horizontal bar.
  bool BelowRows(float y) const;
  // The colour an item's text shows in the current state.
  Z_Color ItemTextColor(const UITextListItem& item) const;
  void ColorItem(uint32_t index, UITextListItem& item);
  // Picks the row under y: below the last item clears (17); a row is
  // selected (18), toggled with toggle; a point on no row picks nothing.
  void SelectAt(float x, float y, bool toggle);

 private:
  void DecideVerticalBar();
  void DecideHorizontalBar();
  void SyncListRows();
  void SyncTextRows();
  void AppendWrapped(const UIText& text, float width, uint32_t& lines);
  void TrimRows();
  void ApplyClip();
  void PlaceBar(UIScrollBar& bar, float x, float y, float w, float h);
  // Moves the bar one key step (1 / rows beyond a view) and places the rows
  // when the row is not wholly inside the view.
  void KeyScroll(uint32_t row, float direction);
  void ReleaseFont();
  void CopyFrom(const UITextList& o);

  // How many leading items have their rows in rows, how many rows each has,
  // and (text mode) the lines each takes at the full width.
  uint32_t syncedItems_ = 0;
  std::vector<uint32_t> itemRows_;
  std::vector<uint32_t> fullLines_;
  uint32_t fullLineCount_ = 0;
  float wrapWidth_ = -1.0f, fullWidth_ = -1.0f;
  // The view rectangle the first clippedRows_ rows are clipped to.
  Z_Rect clip_;
  uint32_t clippedRows_ = 0;
  // False only while no item is selected (the selection bars need no placing).
  bool maybeSelected_ = false;
  // The nodes at firstVisibleRow, found when the rows are placed.
  Z_ValueList<UIText>::Node* firstRowNode_ = nullptr;
  Z_ValueList<UITextListItem>::Node* firstItemNode_ = nullptr;
};
