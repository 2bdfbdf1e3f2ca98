#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "ui/UIChoiceItem.h"
#include "ui/UISprite.h"
#include "ui/UIWidget.h"

// A group of mutually exclusive choices, each a box with a text beside it,
// laid out in columns of a fixed number of cells; the selected one carries a
// marker over its box. The texts come from the screen's text table by id.
// A left click on a cell selects its choice; no keys, wheel or drag.
class UIChoiceList : public UIWidget {
 public:
  enum Part : uint32_t { kBackground = 0, kBox, kMarker, kPartCount };

  UIChoiceList();
  // The copy takes its own uses of the three pictures and the font.
  UIChoiceList(const UIChoiceList& other);
  UIChoiceList& operator=(const UIChoiceList& other);
  ~UIChoiceList() override;

  // The base, the layout values, then the choices again from the
  // descriptor's text ids when the screen has a text table.
  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  // The base, then the text colours of the keyframes.
  void Animate(float timelinePosition) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetChoiceList; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  // Each choice's text again by its id, in order; at the first id the table
  // lacks the refresh stops there, without a new layout.
  void ApplyTextTable(const Z_TextTable* table) override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;

  void AddChoice(const Z_String& text, int32_t textId);
  uint32_t ChoiceCount() const { return items.Count(); }
  UIChoiceItem* Choice(uint32_t index);
  // Clamped to -1..count - 1; a change is reported (also to -1).
  void SetSelection(int32_t index);
  int32_t GetSelection() const { return selection; }

  void SetItemsPerColumn(int32_t n);
  void SetItemWidth(float w);
  void SetItemHeight(float h);
  void SetBoxWidth(float w);
  void SetBoxHeight(float h);
  void SetMarkerWidth(float w);
  void SetMarkerHeight(float h);
  void SetInsetX(float inset);
  void SetInsetY(float inset);
  void SetColumnSpacing(float s);
  void SetRowSpacing(float s);
  void SetTextGap(float gap);
  void SetTextHeight(float h);
  void SetFitTextHeight(bool on);
  void SetBoxOnLeft(bool on);
  void SetFont(int32_t index);
  void SetTextColor(const Z_Color& c);
  void SetDisabledTextColor(const Z_Color& c);
  void SetPartAnimation(uint32_t part, int32_t index);
  // Places every choice's box and text (and the marker) in its cell.
  void Layout();

  Z_ValueList<UIChoiceItem> items;
  UISprite background;
  UISprite boxTemplate;
  UISprite marker;
  uint32_t partHandles[kPartCount] = {};
  // Below 1 every choice stands in one column.
  int32_t itemsPerColumn = 0;
  float itemWidth = 0.0f, itemHeight = 0.0f;
  float boxWidth = 0.0f, boxHeight = 0.0f;
  float markerWidth = 0.0f, markerHeight = 0.0f;
  float insetX = 0.0f, insetY = 0.0f;
  float columnSpacing = 0.0f, rowSpacing = 0.0f;
  Z_Color textColor{0xFF000000u};
  Z_Color disabledTextColor{0xFF000000u};
  float textGap = 0.0f;
  float textHeight = 0.0f;
  int32_t partAnimationIndexes[kPartCount] = {-1, -1, -1};
  int32_t fontIndex = -1;
  bool fitTextHeight = false;
  bool boxOnLeft = false;
  int32_t selection = -1;
  uint32_t font = 0;

 private:
  void ReleaseFont();
  UISprite& PartSprite(uint32_t part);
  void ColorSprites(const Z_Color& c);
  // The top-left corner of cell i.
  void CellOrigin(uint32_t i, float& cx, float& cy) const;
  void PlaceMarker(const UIChoiceItem& item);
  // Stores a changed value and lays the choices out again.
  void Change(float& field, float value);
};
