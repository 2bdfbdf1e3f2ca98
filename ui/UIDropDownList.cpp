/*
 * Shows the chosen row in a box with a button and opens a list of rows below or above it. The text
 * list it derives from keeps the rows, highlight and scroll bars, and gets wheel, arrow and
 * pointer input only while the list is open. Opening by press or Enter highlights the committed
 * row, and moving then changes just the highlight. Closing clears the open flag first and then
 * selects the highlighted row again, which now reaches the box text and committedSelection.
 * LayoutBox places the box's parts and PlaceList the list; setters that change their inputs call
 * them again.
 */
#include "ui/UIDropDownList.h"

#include "ui/UIAnimationUse.h"
#include "ui/FontCache.h"
#include "ui/UIDropDownListDescriptor.h"

namespace {

// How far the held button's image moves right and down with the push effect.
constexpr float kPushOffset = 0.001f;

}  // namespace

UIDropDownList::UIDropDownList() {
  // The highlight follows the pointer while a button is held.
  dragSelect = true;
  boxText.SetHAlign(1);
  boxText.SetVAlign(0);
  boxText.SetColor(boxTextColor);
}

UIDropDownList::UIDropDownList(const UIDropDownList& o) : UITextList(o) {
  boxText.SetHAlign(1);
  boxText.SetVAlign(0);
  CopyBoxFrom(o);
}

UIDropDownList& UIDropDownList::operator=(const UIDropDownList& o) {
  if (&o == this) return *this;
  UITextList::operator=(o);
  CopyBoxFrom(o);
  return *this;
}

// Copies what this class adds; the base part must have been copied before.
void UIDropDownList::CopyBoxFrom(const UIDropDownList& o) {
  for (uint32_t p = 0; p < kPartCount; ++p) {
    parts[p] = o.parts[p];
    // The assignment also copied the source's animation, so this object's own handle is put back.
    // SetPartAnimation below returns early when the indexes are equal, and then this line alone
    // leaves the sprite right.
    parts[p].SetAnimation(partHandles[p]);
  }
  opensUpward = o.opensUpward;
  buttonOnLeft = o.buttonOnLeft;
  pushEffect = o.pushEffect;
  boxTextColor = o.boxTextColor;
  boxDisabledTextColor = o.boxDisabledTextColor;
  boxTextHeight = o.boxTextHeight;
  listHeight = o.listHeight;
  textMargin = o.textMargin;
  verticalInset = o.verticalInset;
  buttonWidth = o.buttonWidth;
  buttonHeight = o.buttonHeight;
  committedSelection = o.committedSelection;
  lastRequested = o.lastRequested;
  buttonRect = o.buttonRect;
  open = o.open;
  // A press under way belongs to the source and is not carried over.
  buttonHeld = justOpened = false;
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, o.partAnimationIndexes[p]);
  // The box text's glyphs point into its font's pages: take this copy's own
  // use of the font before taking the run.
  if (o.boxFontIndex != boxFontIndex) {
    ReleaseBoxFont();
    boxFontIndex = o.boxFontIndex;
    if (boxFontIndex >= 0) boxFont = FontCache::Instance().Get(uint32_t(boxFontIndex));
  }
  boxText = o.boxText;
  if (boxFont != o.boxFont) boxText.SetFont(boxFont);
}

UIDropDownList::~UIDropDownList() { UIDropDownList::ReleaseResources(); }

void UIDropDownList::ApplyDescriptor() {
  UITextList::ApplyDescriptor();
  // The type check is what makes the cast below valid; with another descriptor the box keeps its
  // values.
  if (!descriptor || descriptor->GetType() != kWidgetDropDownList) return;
  const auto& d = *static_cast<const UIDropDownListDescriptor*>(descriptor);
  opensUpward = d.opensUpward != 0;
  buttonOnLeft = d.buttonOnLeft != 0;
  pushEffect = d.pushEffect != 0;
  SetBoxTextHeight(d.textHeight);
  listHeight = d.listHeight;
  maxHeight = listHeight;
  textMargin = d.textMargin;
  verticalInset = d.verticalInset;
  buttonWidth = d.buttonWidth;
  buttonHeight = d.buttonHeight;
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, d.images[p]);
  SetBoxFontIndex(d.fontIndex);
  // The member already has this value; the setter is called to size both button sprites and lay
  // out the box.
  SetButtonWidth(buttonWidth);
  SetButtonHeight(buttonHeight);
  // Comes last because it depends on the opening direction and the list height set above.
  PlaceList();
}

// The text lets go of the font before the use is given back, as its glyphs point into the font's
// pages.
void UIDropDownList::ReleaseBoxFont() {
  boxText.SetFont(0);
  if (boxFont) FontCache::Instance().Release(boxFont);
  boxFont = 0;
}

void UIDropDownList::ReleaseResources() {
  UITextList::ReleaseResources();
  for (uint32_t p = 0; p < kPartCount; ++p) {
    RetakeAnimationUse(partHandles[p], -1);
    // With -1 stored, a later SetPartAnimation with the former index counts as a change and takes
    // the picture again.
    partAnimationIndexes[p] = -1;
    parts[p].SetAnimation(0);
  }
  ReleaseBoxFont();
  boxFontIndex = -1;
}

void UIDropDownList::Update(uint32_t now) {
  UITextList::Update(now);
  parts[kBox].animation.Update(now);
  // Only the button picture being shown advances; the other stands still until it is drawn again.
  parts[buttonHeld ? kButtonPressed : kButton].animation.Update(now);
}

void UIDropDownList::Animate(float t) {
  UITextList::Animate(t);
  if (!descriptor) return;
  auto* d = const_cast<UIWidgetDescriptor*>(descriptor);
  // Starting from the present colours means that a channel which writes nothing leaves them as
  // they are.
  Z_Color c = boxTextColor, dc = boxDisabledTextColor;
  d->EvaluateKeyColor(t, 4, c);
  d->EvaluateKeyColor(t, 5, dc);
  SetBoxTextColor(c);
  SetBoxDisabledTextColor(dc);
}

void UIDropDownList::SetPosition(float x, float y) {
  UITextList::SetPosition(x, y);
  parts[kBox].SetPosition(x, y);
  LayoutBox();
}

void UIDropDownList::SetSize(float w, float h) {
  UITextList::SetSize(w, h);
  parts[kBox].SetSize(w, h);
  LayoutBox();
  PlaceList();
}

// topOffset is the distance from the box's top to the list's top. With a box 0.04 high a list
// opening downward gets 0.04; one 0.2 high opening upward gets -0.2, so that its bottom edge meets
// the box. The base's SetPosition is named outright, since this class's own would lay out the box
// as well.
void UIDropDownList::PlaceList() {
  topOffset = opensUpward ? -EffectiveHeight() : height;
  UITextList::SetPosition(position.x, position.y);
  // The list's rows may have changed its content height since.
  if (opensUpward && topOffset != -EffectiveHeight()) {
    topOffset = -EffectiveHeight();
    UITextList::SetPosition(position.x, position.y);
  }
}

void UIDropDownList::ColorParts(const Z_Color& c) {
  for (UISprite& s : parts) s.SetColor(c);
}

void UIDropDownList::SetColor(const Z_Color& c) {
  UITextList::SetColor(c);
  // The parts show one colour at a time; the other waits until Enable or Disable applies it.
  if (!disabled) ColorParts(c);
}

void UIDropDownList::SetDisabledColor(const Z_Color& c) {
  UITextList::SetDisabledColor(c);
  if (disabled) ColorParts(c);
}

void UIDropDownList::Draw() {
  parts[kBox].Draw(false);
  parts[buttonHeld ? kButtonPressed : kButton].Draw(false);
  boxText.Draw();
  if (open) UITextList::Draw();
}

void UIDropDownList::OnScreenResize() {
  UITextList::OnScreenResize();
  for (UISprite& s : parts) s.Relayout();
  LayoutBox();
  boxText.SetHeight(boxTextHeight);
}

void UIDropDownList::Enable() {
  if (!disabled) return;
  UITextList::Enable();
  ColorParts(color);
  boxText.SetColor(boxTextColor);
}

// Closing goes through SetOpen, so a row highlighted at that moment becomes the committed one,
// just as on loss of focus.
void UIDropDownList::Disable() {
  if (disabled) return;
  UITextList::Disable();
  ColorParts(disabledColor);
  boxText.SetColor(boxDisabledTextColor);
  SetOpen(false);
}

void UIDropDownList::FocusGained() {
  focused = true;
  Notify(kEventDropDownFocusGained, 0);
}

void UIDropDownList::FocusLost() {
  focused = false;
  // Closes before the focus event, so a listener hears of the closing first.
  SetOpen(false);
  Notify(kEventDropDownFocusLost, 0);
}

bool UIDropDownList::InBox(float x, float y) const {
  return x >= position.x && x <= position.x + width && y >= position.y && y <= position.y + height;
}

// The closed list takes no part in the test, so its area stays free for whatever lies beneath.
bool UIDropDownList::HitTest(float x, float y) const { return InBox(x, y) || (open && UITextList::HitTest(x, y)); }

bool UIDropDownList::IntersectsRect(float left, float top, float right, float bottom) const {
  return UIWidget::IntersectsRect(left, top, right, bottom) ||
         (open && UITextList::IntersectsRect(left, top, right, bottom));
}

void UIDropDownList::ApplyTextTable(const Z_TextTable* table) {
  UITextList::ApplyTextTable(table);
  LayoutBox();
}

// The flag is set before anything else because SetSelection reads it. On closing with row 4
// highlighted and row 2 committed, the flag is already false, so SetSelection(4) puts row 4's text
// in the box and commits it. With no highlight it gets -1 and the committed row stays.
void UIDropDownList::SetOpen(bool on) {
  if (on == open) return;
  open = on;
  if (on) {
    PlaceList();
    Notify(kEventDropDownOpened, 0);
    return;
  }
  SetSelection(FirstSelected());
  Notify(kEventDropDownClosed, 0);
}

// With 3 rows, 7 becomes 2 and -5 becomes -1; in an empty list last is -1, so any index ends as
// -1. Selecting -1 clears the highlight but leaves the box text, committedSelection and
// lastRequested alone.
void UIDropDownList::SetSelection(int32_t index) {
  const int32_t last = int32_t(items.Count()) - 1;
  index = index < -1 ? -1 : (index > last ? last : index);
  if (index >= 0) lastRequested = index;
  // Read before the base call, which moves the highlight.
  const int32_t highlighted = FirstSelected();
  UITextList::SetSelection(index);
  // While open the highlight is not a choice.
  if (open || index == -1) return;
  Z_String text;
  GetItemText(uint32_t(index), text);
  SetBoxText(text);
  committedSelection = index;
  if (index != highlighted) Notify(kEventDropDownCommitted, 0);
}

// A press on the closed box opens the list and one on the open box closes it. The box is tested
// before the list, so it wins where the two touch.
void UIDropDownList::OnLButtonDown(float x, float y, uint32_t modifiers) {
  const bool onButton = buttonRect.Contains(x, y);
  if (!open) {
    if (onButton) buttonHeld = true;
    SetOpen(true);
    // Tells OnLButtonUp that the coming release belongs to the press that opened the list.
    justOpened = true;
    // Must follow SetOpen(true): with the list open this only highlights the row and commits
    // nothing.
    SetSelection(committedSelection);
  } else if (InBox(x, y)) {
    if (onButton) buttonHeld = true;
    SetOpen(false);
  } else if (UITextList::HitTest(x, y)) {
    UITextList::OnLButtonDown(x, y, modifiers);
  } else {
    SetOpen(false);
  }
  // Paired with ReleaseMouse in OnLButtonUp, which runs on each path there.
  CaptureMouse();
}

// A choice can be made with two clicks or with one drag: press the box, move to a row, release.
void UIDropDownList::OnLButtonUp(float x, float y, uint32_t modifiers) {
  buttonHeld = false;
  if (open) {
    // A scroll bar that is held gets the release wherever the pointer is by then.
    if (verticalBar.IsPressed() || horizontalBar.IsPressed()) {
      UITextList::OnLButtonUp(x, y, modifiers);
    } else if (UITextList::HitTest(x, y) && !InBox(x, y)) {
      // A release on a bar is no choice of a row, so the list stays open.
      if (OnShownBar(x, y)) {
        UITextList::OnLButtonUp(x, y, modifiers);
      } else {
        dragging = false;
        const int32_t highlighted = FirstSelected();
        // While open this only sets the highlight; SetOpen(false) after it does the committing.
        if (highlighted >= 0) SetSelection(highlighted);
        SetOpen(false);
      }
    } else if (InBox(x, y) && justOpened) {
      // The release of the opening press leaves the list open for a second click.
      justOpened = false;
    } else {
      dragging = false;
      // If the pointer moved away from box and list, OnMouseMove has cleared the highlight and
      // closing keeps the former choice.
      SetOpen(false);
    }
  }
  ReleaseMouse();
}

void UIDropDownList::OnMouseMove(float x, float y, uint32_t modifiers) {
  // Nothing here sets the flag again, so the button stays up when the pointer returns during the
  // same press.
  if (buttonHeld && !buttonRect.Contains(x, y)) buttonHeld = false;
  if (!open) return;
  if (verticalBar.IsPressed() || horizontalBar.IsPressed()) {
    UITextList::OnMouseMove(x, y, modifiers);
    return;
  }
  if (UITextList::HitTest(x, y) && !InBox(x, y)) {
    // Over a bar the highlight stays where it is, and an empty list has no row to select.
    if (!OnShownBar(x, y) && !items.IsEmpty()) SelectAt(x, y, false);
    return;
  }
  // Away from both a release commits nothing.
  if (!InBox(x, y)) UITextList::SetSelection(-1);
}

void UIDropDownList::OnMouseWheel(int32_t delta) {
  if (open) UITextList::OnMouseWheel(delta);
}

// Opens with the same steps as a mouse press, and in the same order. When open, it commits the
// highlighted row by closing.
void UIDropDownList::OnKeyEnter(uint32_t) {
  if (open) {
    const int32_t highlighted = FirstSelected();
    if (highlighted >= 0) SetSelection(highlighted);
    SetOpen(false);
    return;
  }
  SetOpen(true);
  justOpened = true;
  SetSelection(committedSelection);
}

void UIDropDownList::OnKeyLeft(uint32_t modifiers) { OnKeyUp(modifiers); }
void UIDropDownList::OnKeyRight(uint32_t modifiers) { OnKeyDown(modifiers); }

// A closed list ignores the arrow keys, so the choice can't change unseen; left and right arrive
// here and in OnKeyDown too.
void UIDropDownList::OnKeyUp(uint32_t modifiers) {
  if (open) UITextList::OnKeyUp(modifiers);
}

void UIDropDownList::OnKeyDown(uint32_t modifiers) {
  if (open) UITextList::OnKeyDown(modifiers);
}

void UIDropDownList::SetBoxText(const Z_String& text) {
  boxText.SetText(text);
  LayoutBox();
}

// The colour is stored in either state but shown only while enabled; Enable applies it later.
void UIDropDownList::SetBoxTextColor(const Z_Color& c) {
  boxTextColor = c;
  if (!disabled) boxText.SetColor(c);
}

void UIDropDownList::SetBoxDisabledTextColor(const Z_Color& c) {
  boxDisabledTextColor = c;
  if (disabled) boxText.SetColor(c);
}

void UIDropDownList::SetOpensUpward(bool on) {
  opensUpward = on;
  LayoutBox();
  PlaceList();
}

void UIDropDownList::SetButtonOnLeft(bool on) {
  buttonOnLeft = on;
  LayoutBox();
}

void UIDropDownList::SetPushEffect(bool on) {
  pushEffect = on;
  LayoutBox();
}

void UIDropDownList::SetBoxTextHeight(float h) {
  boxTextHeight = h;
  boxText.SetHeight(h);
  LayoutBox();
}

void UIDropDownList::SetListHeight(float h) {
  listHeight = h;
  maxHeight = h;
  LayoutBox();
  PlaceList();
}

void UIDropDownList::SetTextMargin(float m) {
  textMargin = m;
  LayoutBox();
}

void UIDropDownList::SetVerticalInset(float m) {
  verticalInset = m;
  LayoutBox();
}

void UIDropDownList::SetButtonWidth(float w) {
  buttonWidth = w;
  // Both button pictures share one size, so that swapping them on a press doesn't change it.
  parts[kButton].SetSize(buttonWidth, buttonHeight);
  parts[kButtonPressed].SetSize(buttonWidth, buttonHeight);
  LayoutBox();
}

void UIDropDownList::SetButtonHeight(float h) {
  buttonHeight = h;
  parts[kButton].SetSize(buttonWidth, buttonHeight);
  parts[kButtonPressed].SetSize(buttonWidth, buttonHeight);
  LayoutBox();
}

// An unchanged index is not skipped. Taking the new use first then keeps the font from losing its
// last use in between.
void UIDropDownList::SetBoxFontIndex(int32_t index) {
  // The new font is taken before the old is given back.
  const uint32_t handle = index >= 0 ? FontCache::Instance().Get(uint32_t(index)) : 0;
  boxText.SetFont(handle);
  if (boxFont) FontCache::Instance().Release(boxFont);
  boxFont = handle;
  boxFontIndex = index;
  boxText.SetHeight(boxTextHeight);
  // The glyphs came from the old font, so the same text is set again to build them from the new
  // one.
  boxText.SetText(boxText.text);
  LayoutBox();
}

void UIDropDownList::SetPartAnimation(uint32_t part, int32_t index) {
  if (part >= kPartCount || index == partAnimationIndexes[part]) return;
  partAnimationIndexes[part] = index;
  // The handle may change here, so the sprite must be given it again.
  RetakeAnimationUse(partHandles[part], index);
  parts[part].SetAnimation(partHandles[part]);
}

void UIDropDownList::LayoutBox() {
  const float x = position.x, y = position.y, w = width, h = height;
  const float m = y + h * 0.5f;
  const float bx = buttonOnLeft ? x : x + w - buttonWidth;
  const float by = m - buttonHeight * 0.5f;
  parts[kButton].SetPosition(bx, by);
  const float shift = pushEffect ? kPushOffset : 0.0f;
  parts[kButtonPressed].SetPosition(bx + shift, by + shift);
  // Built from the unshifted corner, so the area that reacts to the pointer doesn't move with the
  // push effect.
  buttonRect.Set(bx, by, bx + buttonWidth, m + buttonHeight * 0.5f);
  const float left = buttonOnLeft ? x + buttonWidth + textMargin : x + textMargin;
  const float right = buttonOnLeft ? x + w - textMargin : x + w - buttonWidth - textMargin;
  boxText.SetPosition(left, m);
  // In a box too narrow for button and margins, right would fall below left; the clip then has no
  // width instead of a negative one.
  boxText.SetClipRect(left, y + verticalInset, right < left ? left : right, y + h - verticalInset);
}
