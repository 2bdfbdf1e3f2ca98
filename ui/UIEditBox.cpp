/*
 * Keeps a line of text, the run that shows it, a caret and a selection in step while keys, mouse
 * and clipboard act on them. An edit changes text, then RefreshDisplay rebuilds the run, SetCaret
 * clamps the caret to it, ScrollCaretIntoView picks the first visible character and
 * UpdateSelection derives the range and its bar; each step reads what the earlier ones left. The
 * range lies between caretIndex and anchor, so a move either takes the anchor along or leaves it
 * behind to select. A drag sets flags that Update reads to go on scrolling between mouse moves.
 */
#include "ui/UIEditBox.h"

#include <algorithm>
#include <cmath>

#include "foundation/TimeUtil.h"
#include "platform/TextInput.h"
#include "render/Z_Rasterizer.h"
#include "ui/FontCache.h"
#include "ui/FontPage.h"
#include "ui/UIAnimationUse.h"
#include "ui/UIClipboard.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIKeyTextColors.h"

namespace {

// The masks are tested for any set bit, so either bit of a pair is enough.
constexpr uint32_t kEditControlBits = 0x3, kEditShiftBits = 0xC;
constexpr char16_t kWordBreak = u' ';
// The caret's width when the font gives no letter spacing.
constexpr float kThinCaret = 0.002f;

bool IsControlCharacter(char16_t c) { return c < 0x20 || c == 0x7F; }


}  // namespace

UIEditBox::UIEditBox() : blinkTime(platform::TextInput::GetCaretBlinkTime()) {
  display.SetHAlign(1);
  display.SetVAlign(0);
  display.SetColor(textColor);
}

UIEditBox::UIEditBox(const UIEditBox& o) : UIEditBox() { *this = o; }

// Caret, scroll and selection come over as they stand because text and password are assigned
// directly; going through SetText would reset them and send the changed event.
UIEditBox& UIEditBox::operator=(const UIEditBox& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  // The sprite copies name the source's animations until this box holds its own uses.
  background = o.background;
  selectionBar = o.selectionBar;
  caret = o.caret;
  background.SetAnimation(backgroundHandle);
  selectionBar.SetAnimation(selectionHandle);
  caret.SetAnimation(caretHandle);
  selectionColor = o.selectionColor;
  caretColor = o.caretColor;
  selectionHeight = o.selectionHeight;
  caretHeight = o.caretHeight;
  textColor = o.textColor;
  disabledTextColor = o.disabledTextColor;
  marginX = o.marginX;
  marginY = o.marginY;
  maxLength = o.maxLength;
  textHeight = o.textHeight;
  password = o.password;
  caretHidden = o.caretHidden;
  text = o.text;
  // The run's glyphs point into its font's pages: it keeps them only while
  // this box holds that same font.
  display = o.display;
  display.SetFont(fontHandle);
  maskChar = o.maskChar;
  caretIndex = o.caretIndex;
  blinkTime = o.blinkTime;
  lastBlink = o.lastBlink;
  firstVisible = o.firstVisible;
  anchor = o.anchor;
  selStart = o.selStart;
  selEnd = o.selEnd;
  wordStart = o.wordStart;
  wordEnd = o.wordEnd;
  dragging = o.dragging;
  wordDrag = o.wordDrag;
  autoScrollLeft = o.autoScrollLeft;
  autoScrollRight = o.autoScrollRight;
  imeComposing = o.imeComposing;
  charFilter = o.charFilter;
  // These four compare with this box's own indexes, which nothing above has overwritten: an equal
  // index keeps the use already held, a different one swaps it.
  SetBackgroundImage(o.backgroundImage);
  SetSelectionImage(o.selectionImage);
  SetCaretImage(o.caretImage);
  SetFontIndex(o.fontIndex);
  return *this;
}

UIEditBox::~UIEditBox() { UIEditBox::ReleaseResources(); }

// ---------------------------------------------------------------------------
// Text

void UIEditBox::SetText(const Z_String& s) {
  // A copy is cut, so the caller's string stays whole. While maxLength has its initial 0, a text
  // of any length is cut.
  Z_String kept(s);
  if (uint32_t(kept.GetLength()) > maxLength) kept.Substring(0, int32_t(std::min(maxLength, uint32_t(INT32_MAX))));
  text = kept;
  RefreshDisplay();
  ResetScroll();
  PlaceText();
  SetCaret(Length(), true);
  ScrollCaretIntoView();
  UpdateSelection();
  Notify(kEventEditBoxChanged, 0);
}

void UIEditBox::ClearText() {
  text.Clear();
  RefreshDisplay();
  ResetScroll();
  PlaceText();
  SetCaret(0, true);
  UpdateSelection();
  Notify(kEventEditBoxChanged, 0);
}

// Must follow each change of text, because SetCaret clamps to the run's length and widths are
// measured on the run. A password of five characters gives five maskChar, so an index means the
// same place in both.
void UIEditBox::RefreshDisplay() {
  if (!password) {
    display.SetText(text);
    return;
  }
  Z_String masked;
  for (uint32_t i = 0; i < Length(); ++i) masked.AppendChar(maskChar);
  display.SetText(masked);
}

// Only zeroes the state; the caret picture and the run stay where they were until the caller
// places them again.
void UIEditBox::ResetScroll() {
  firstVisible = anchor = selStart = selEnd = wordStart = wordEnd = caretIndex = 0;
  dragging = wordDrag = autoScrollLeft = autoScrollRight = false;
}

// ---------------------------------------------------------------------------
// Style

void UIEditBox::SetSelectionColor(const Z_Color& c) {
  if (c.argb == selectionColor.argb) return;
  selectionColor = c;
  selectionBar.SetColor(c);
}

void UIEditBox::SetCaretColor(const Z_Color& c) {
  if (c.argb == caretColor.argb) return;
  caretColor = c;
  caret.SetColor(c);
}

void UIEditBox::SetSelectionHeight(float h) {
  if (h == selectionHeight) return;
  selectionHeight = h;
  UpdateSelection();
}

void UIEditBox::SetCaretHeight(float h) {
  if (h == caretHeight) return;
  caretHeight = h;
  SizeCaret();
  PlaceCaret();
}

void UIEditBox::SetMarginX(float m) {
  if (m == marginX) return;
  marginX = m;
  PlaceText();
  PlaceCaret();
}

void UIEditBox::SetMarginY(float m) {
  if (m == marginY) return;
  marginY = m;
  PlaceText();
}

void UIEditBox::SetTextColor(const Z_Color& c) {
  if (c.argb == textColor.argb) return;
  textColor = c;
  if (!disabled) display.SetColor(c);
}

void UIEditBox::SetDisabledTextColor(const Z_Color& c) {
  if (c.argb == disabledTextColor.argb) return;
  disabledTextColor = c;
  if (disabled) display.SetColor(c);
}

void UIEditBox::SetPassword(bool on) {
  if (on == password) return;
  password = on;
  // SetText rebuilds the run in the new mode, but also puts the caret at the end and sends the
  // changed event, though the characters are the same.
  const Z_String copy(text);
  SetText(copy);
}

void UIEditBox::SetMaxLength(uint32_t n) {
  if (n == maxLength) return;
  // A smaller limit cuts the present text at once: going from 10 to 4 turns "abcdefgh" into
  // "abcd".
  maxLength = n;
  const Z_String copy(text);
  SetText(copy);
}

void UIEditBox::SetTextHeight(float h) {
  if (h == textHeight) return;
  textHeight = h;
  display.SetHeight(h);
  SizeCaret();
  PlaceText();
  PlaceCaret();
}

// Index and handle change together: the index tells whether the picture is already in use, and the
// sprite must be given the handle that replaced the old one.
void UIEditBox::SetPicture(int32_t index, int32_t& stored, uint32_t& handle, UISprite& picture) {
  if (index == stored) return;
  stored = index;
  RetakeAnimationUse(handle, index);
  picture.SetAnimation(handle);
}

void UIEditBox::SetBackgroundImage(int32_t index) {
  SetPicture(index, backgroundImage, backgroundHandle, background);
}
void UIEditBox::SetSelectionImage(int32_t index) { SetPicture(index, selectionImage, selectionHandle, selectionBar); }
void UIEditBox::SetCaretImage(int32_t index) { SetPicture(index, caretImage, caretHandle, caret); }

void UIEditBox::ReleaseFont() {
  // The run's glyphs point into the font's pages, which its last use frees.
  display.SetFont(0);
  if (fontHandle) FontCache::Instance().Release(fontHandle);
  fontHandle = 0;
}

void UIEditBox::SetFontIndex(int32_t index) {
  if (index == fontIndex) return;
  // The old font goes before the new one is taken, and an index of -1 then leaves the handle at 0.
  ReleaseFont();
  fontIndex = index;
  if (index != -1) fontHandle = FontCache::Instance().Get(uint32_t(index));
  display.SetFont(fontHandle);
  // The caret's width comes from the font's letter spacing and its place from measured characters,
  // so a new font changes both.
  SizeCaret();
  PlaceText();
  PlaceCaret();
}

// ---------------------------------------------------------------------------
// Widget

void UIEditBox::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  // The type test is what makes the cast below valid; with another type only the base part is
  // applied.
  if (!descriptor || descriptor->GetType() != kWidgetEditBox) return;
  const auto& d = *static_cast<const UIEditBoxDescriptor*>(descriptor);
  SetSelectionColor(d.selectionColor);
  SetCaretColor(d.caretColor);
  SetSelectionHeight(d.selectionHeight);
  SetCaretHeight(d.caretHeight);
  SetMarginX(d.marginX);
  SetMarginY(d.marginY);
  // A change in either of these two sends the text through SetText again. Equal values return
  // early and leave the caret and the scroll alone.
  SetPassword(d.password != 0);
  SetMaxLength(d.maxLength);
  SetTextHeight(d.textHeight);
  SetBackgroundImage(d.backgroundImage);
  SetSelectionImage(d.selectionImage);
  SetCaretImage(d.caretImage);
  SetFontIndex(d.fontIndex);
}

void UIEditBox::ReleaseResources() {
  for (uint32_t* h : {&backgroundHandle, &selectionHandle, &caretHandle}) RetakeAnimationUse(*h, -1);
  background.SetAnimation(0);
  selectionBar.SetAnimation(0);
  caret.SetAnimation(0);
  ReleaseFont();
  // The indexes go with the uses, so setting them again takes new ones.
  backgroundImage = selectionImage = caretImage = fontIndex = -1;
}

void UIEditBox::Update(uint32_t now) {
  UIWidget::Update(now);
  background.animation.Update(now);
  // Without the focus only the background animates; caret, bar and blink stand still.
  if (!focused) return;
  // One step a frame while the mouse stays beyond an edge, and none past the text's ends.
  if (autoScrollLeft && caretIndex > 0) StepCaret(true);
  if (autoScrollRight && caretIndex < Length()) StepCaret(false);
  if (HasSelection()) selectionBar.animation.Update(now);
  caret.animation.Update(now);
  // 0 marks a blink restarted by SetCaret. This frame only notes the time, so the caret stays
  // shown for longer than blinkTime before it first hides.
  if (lastBlink == 0) {
    lastBlink = now;
  } else if (ElapsedTicks(now, lastBlink) > blinkTime) {
    lastBlink = now;
    caretHidden = !caretHidden;
  }
}

void UIEditBox::Animate(float t) {
  UIWidget::Animate(t);
  AnimateKeyTextColors(*this, t);
}

void UIEditBox::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  background.SetPosition(x, y);
  // Moving the box returns caret and scroll to the start, and drops the selection and a running
  // drag.
  ResetScroll();
  PlaceText();
  PlaceCaret();
  UpdateSelection();
}

void UIEditBox::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  background.SetSize(w, h);
  ResetScroll();
  PlaceText();
  PlaceCaret();
  UpdateSelection();
}

void UIEditBox::SetColor(const Z_Color& c) {
  // Stored even while disabled, for ApplyStateColors to pick up on Enable.
  color = c;
  if (!disabled) background.SetColor(c);
}

void UIEditBox::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) background.SetColor(c);
}

void UIEditBox::Draw() {
  background.Draw(false);
  if (!focused) {
    display.Draw();
    return;
  }
  // Painted from back to front: the text covers the bar, and the caret covers the text.
  if (HasSelection()) selectionBar.Draw(false);
  display.Draw();
  if (!caretHidden) caret.Draw(false);
}

void UIEditBox::OnScreenResize() {
  background.Relayout();
  selectionBar.Relayout();
  caret.Relayout();
  display.SetHeight(textHeight);
  PlaceText();
  SizeCaret();
  PlaceCaret();
  UpdateSelection();
}

void UIEditBox::ApplyStateColors() {
  background.SetColor(disabled ? disabledColor : color);
  display.SetColor(disabled ? disabledTextColor : textColor);
}

void UIEditBox::Enable() {
  if (!disabled) return;
  disabled = false;
  ApplyStateColors();
}

void UIEditBox::Disable() {
  if (disabled) return;
  disabled = true;
  ApplyStateColors();
  // Without this Update would go on scrolling a drag in a disabled box. The anchor joins the
  // caret, which empties the selection.
  dragging = wordDrag = autoScrollLeft = autoScrollRight = false;
  anchor = caretIndex;
  UpdateSelection();
}

void UIEditBox::FocusGained() {
  UIWidget::FocusGained();
  UpdateSelection();
  SizeCaret();
  SetCaret(0, false);
  ScrollCaretIntoView();
  // Started only once the caret has its place, because the platform is handed the caret's
  // rectangle.
  TellTextInput(true);
  Notify(kEventEditBoxFocusGained, 0);
}

void UIEditBox::FocusLost() {
  UIWidget::FocusLost();
  // Input stops with the focus; a composition it cut short does not come back.
  imeComposing = false;
  platform::TextInput::Stop();
  Notify(kEventEditBoxFocusLost, 0);
}

void UIEditBox::TellTextInput(bool start) const {
  // To the nearest pixel: a fraction of the screen seldom gives back its pixel exactly.
  const auto pixel = [](float v) { return int32_t(std::floor(v + 0.5f)); };
  const int32_t x = pixel(caret.pixelX), y = pixel(caret.pixelY);
  // A caret thinner than half a pixel would round to 0, so both sides are at least 1.
  const int32_t w = std::max(1, pixel(caret.pixelWidth)), h = std::max(1, pixel(caret.pixelHeight));
  if (start) platform::TextInput::Start(x, y, w, h);
  else if (focused) platform::TextInput::SetCaretRect(x, y, w, h);
}

// ---------------------------------------------------------------------------
// Placing

float UIEditBox::Span(uint32_t first, uint32_t end) const {
  // The end is exclusive here, but MeasureRange takes the last index, hence the - 1. The guard
  // also keeps an end of 0 from wrapping round.
  return end > first ? display.MeasureRange(first, end - 1) : 0.0f;
}

void UIEditBox::PlaceText() {
  const float left = Left();
  // The run starts left of the view by the width of the hidden characters: with Left() at 0.2 and
  // 0.05 hidden it starts at 0.15, which puts character firstVisible at 0.2.
  display.SetPosition(left - Span(0, firstVisible), position.y + height * 0.5f);
  const uint32_t k = display.FindBreak(firstVisible, ViewWidth());
  // The clip ends with the characters before the break and not at the right margin, so a character
  // that fits only in part is not shown.
  display.SetClipRect(left, position.y + marginY, left + Span(firstVisible, k), position.y + height - marginY);
}

void UIEditBox::PlaceCaret() {
  // For a caret before firstVisible the span is 0, so it sits on the left edge until
  // ScrollCaretIntoView moves the view.
  caret.SetPosition(Left() + Span(firstVisible, caretIndex), position.y + (height - caretHeight) * 0.5f);
}

void UIEditBox::SizeCaret() {
  const float spacing = display.GetLetterSpacing();
  caret.SetSize(spacing > 0.0f ? spacing : kThinCaret, caretHeight);
}

void UIEditBox::SetCaret(uint32_t index, bool moveAnchor) {
  // The clamp lets callers pass one past the end, but it uses the shown run, so after an edit
  // RefreshDisplay must come first. Neither firstVisible nor the selected range is updated here;
  // that is left to the caller.
  index = std::min(index, display.Length());
  PlaceText();
  caretIndex = index;
  if (moveAnchor) anchor = index;
  PlaceCaret();
  lastBlink = 0;
  caretHidden = false;
  TellTextInput(false);
}

void UIEditBox::ScrollCaretIntoView() {
  if (caretIndex < firstVisible) firstVisible = caretIndex;
  const float view = ViewWidth();
  if (Span(firstVisible, caretIndex) > view) {
    // The narrower the run to the caret, the later it starts: halve towards
    // the first start from which it fits.
    uint32_t lo = firstVisible, hi = caretIndex;
    while (lo < hi) {
      // With ten characters of 0.02 each, the caret at 10 and a view of 0.11, mid 5 fits (0.10), 2
      // does not (0.16) and 4 does not (0.12), so the view starts at 5. The search ends even in a
      // tiny view, as the span at the caret itself is 0.
      const uint32_t mid = lo + (hi - lo) / 2;
      if (Span(mid, caretIndex) <= view) hi = mid;
      else lo = mid + 1;
    }
    firstVisible = lo;
  }
  PlaceText();
  PlaceCaret();
}

void UIEditBox::UpdateSelection() {
  selStart = std::min(caretIndex, anchor);
  selEnd = std::max(caretIndex, anchor);
  if (wordDrag) {
    // A word drag never leaves the word it began on.
    if (selStart > wordStart) anchor = selStart = wordStart;
    if (selEnd < wordEnd) anchor = selEnd = wordEnd;
  }
  if (!HasSelection()) return;
  const float left = Left(), right = Right();
  // An end that lies outside the view is drawn at the view's edge. The last two tests hold the bar
  // inside the right edge and keep its width from going negative.
  const float x0 = selStart <= firstVisible ? left : left + Span(firstVisible, selStart);
  const uint32_t fits = display.FindBreak(firstVisible, width);
  float x1 = selEnd < Length() && selEnd > fits ? right : left + Span(firstVisible, selEnd);
  if (x1 > right) x1 = right;
  if (x1 < x0) x1 = x0;
  selectionBar.SetPosition(x0, position.y + (height - selectionHeight) * 0.5f);
  selectionBar.SetSize(x1 - x0, selectionHeight);
}

// ---------------------------------------------------------------------------
// Caret and words

void UIEditBox::CaretFromX(float x) {
  const uint32_t length = Length();
  uint32_t at = 0;
  if (length == 0) {
    at = 0;
  } else if (x < Left()) {
    at = firstVisible;
  } else if (x > Right()) {
    // One past the break lies outside the view, which makes ScrollCaretIntoView scroll. SetCaret
    // clamps it at the end of the text.
    at = display.FindBreak(firstVisible, ViewWidth()) + 1;
  } else {
    const uint32_t i = display.FindBreak(firstVisible, x - Left());
    if (i < length) {
      // Glyph places are in pixels but x is a fraction of the screen. On a screen 1000 pixels
      // wide, x 0.5 is 500; a glyph at 490 that is 12 wide has its middle at 496, so the caret
      // goes after it.
      int32_t w = 0, h = 0;
      Z_Rasterizer::GetScreenSize(w, h);
      const UIGlyph* g = display.GlyphAt(i);
      // After the character when the point is right of the middle of its glyph.
      at = g && x * float(w) > g->x + g->width * 0.5f ? i + 1 : i;
    } else {
      at = length;
    }
  }
  SetCaret(at, false);
}

// Passes spaces first, then the word before them: in "ab cd  " from 7 it skips back to 5 and stops
// at 3. At the start of the text it returns 0.
uint32_t UIEditBox::WordStartBefore(uint32_t from) const {
  const char16_t* c = text.GetWide();
  uint32_t i = std::min(from, Length());
  while (i > 0 && c[i - 1] == kWordBreak) --i;
  while (i > 0 && c[i - 1] != kWordBreak) --i;
  return i;
}

// The mirror of WordStartBefore: in "ab cd" from 2 it passes the space and stops at 5, the end of
// the word.
uint32_t UIEditBox::WordEndAfter(uint32_t from) const {
  const char16_t* c = text.GetWide();
  const uint32_t length = Length();
  uint32_t i = from;
  while (i < length && c[i] == kWordBreak) ++i;
  while (i < length && c[i] != kWordBreak) ++i;
  return i;
}

void UIEditBox::WordLeft() {
  if (caretIndex == 0) return;
  uint32_t at = WordStartBefore(caretIndex);
  // The space before the word stops the caret when the selection ends there.
  if (at > 0 && at - 1 == selEnd) at -= 1;
  SetCaret(at, false);
  ScrollCaretIntoView();
  UpdateSelection();
}

void UIEditBox::WordRight() {
  const uint32_t length = Length();
  if (caretIndex >= length) return;
  uint32_t at = WordEndAfter(caretIndex);
  // A closing space that starts the selection is passed to reach the end.
  if (at + 1 == length && text.GetWide()[at] == kWordBreak && at == selStart) at = length;
  SetCaret(at, false);
  ScrollCaretIntoView();
  UpdateSelection();
}

void UIEditBox::SelectWord() {
  const char16_t* c = text.GetWide();
  const uint32_t length = Length();
  // Grows both ways from the caret to the nearest spaces. A caret with a space on either side
  // finds no word, and start and end stay equal.
  uint32_t start = std::min(caretIndex, length), end = start;
  while (start > 0 && c[start - 1] != kWordBreak) --start;
  while (end < length && c[end] != kWordBreak) ++end;
  // Caret at the end, anchor at the start: OnLButtonDown reads the two back as the word's bounds.
  SetCaret(end, false);
  anchor = start;
  ScrollCaretIntoView();
  UpdateSelection();
}

void UIEditBox::DeleteSelection() {
  if (!HasSelection()) return;
  const uint32_t start = selStart;
  text.Delete(int32_t(start), int32_t(selEnd - start));
  RefreshDisplay();
  SetCaret(start, true);
  // The range is emptied by hand, so HasSelection is right at once for callers that do not run
  // UpdateSelection.
  selStart = selEnd = caretIndex;
  ScrollCaretIntoView();
}

void UIEditBox::StepCaret(bool left) {
  if (wordDrag) {
    if (left) WordLeft();
    else WordRight();
    return;
  }
  // A step left from 0 would wrap the unsigned index; a step right needs no test, since SetCaret
  // clamps it.
  if (left && caretIndex == 0) return;
  SetCaret(left ? caretIndex - 1 : caretIndex + 1, false);
  ScrollCaretIntoView();
  UpdateSelection();
}

// ---------------------------------------------------------------------------
// Mouse

void UIEditBox::OnLButtonDown(float x, float, uint32_t modifiers) {
  const bool control = modifiers & kEditControlBits, shift = modifiers & kEditShiftBits;
  if (control && shift) {
    // The word at the old caret is taken first, then the one under the mouse. In "one two three"
    // with the caret in the first word, a click in the last gives 0 to 3 and 8 to 13, so the
    // anchor goes to 0 and the caret to 13.
    SelectWord();
    wordStart = anchor;
    wordEnd = caretIndex;
    CaretFromX(x);
    SelectWord();
    // The union of both words, the anchor at the end away from the new one.
    const uint32_t start = std::min(wordStart, anchor), end = std::max(wordEnd, caretIndex);
    const bool newBefore = anchor < wordStart;
    SetCaret(newBefore ? start : end, false);
    anchor = newBefore ? end : start;
    wordDrag = true;
    ScrollCaretIntoView();
    UpdateSelection();
  } else if (shift) {
    // The anchor is left alone, so the selection stretches from where it was to the click.
    CaretFromX(x);
    ScrollCaretIntoView();
    UpdateSelection();
    dragging = true;
  } else if (control) {
    CaretFromX(x);
    SelectWord();
    wordStart = anchor;
    wordEnd = caretIndex;
    // Set only after SelectWord and the new bounds; earlier, UpdateSelection would hold the
    // selection to the word of a previous drag.
    wordDrag = true;
  } else {
    CaretFromX(x);
    anchor = caretIndex;
    ScrollCaretIntoView();
    UpdateSelection();
    dragging = true;
  }
  CaptureMouse();
}

void UIEditBox::OnLButtonUp(float, float, uint32_t) {
  // The drag's auto-scroll ends with it: the caret must not run on by itself.
  dragging = wordDrag = autoScrollLeft = autoScrollRight = false;
  ReleaseMouse();
}

void UIEditBox::OnLDoubleClick(float x, float, uint32_t) {
  if (text.IsEmpty()) return;
  CaretFromX(x);
  SelectWord();
}

void UIEditBox::OnMouseMove(float x, float, uint32_t) {
  // Worked out afresh on each move, so a mouse that comes back inside the view stops the
  // scrolling.
  autoScrollLeft = autoScrollRight = false;
  if (dragging) {
    CaretFromX(x);
    if (x < Left() && caretIndex > 0) {
      // CaretFromX has put the caret on the first visible character; one more to the left pulls
      // the view along.
      SetCaret(caretIndex - 1, false);
      autoScrollLeft = true;
    } else if (x > Right()) {
      SetCaret(caretIndex + 1, false);
      autoScrollRight = true;
    }
    ScrollCaretIntoView();
    UpdateSelection();
  } else if (wordDrag) {
    CaretFromX(x);
    if (x < Left() && caretIndex > 0) {
      WordLeft();
      autoScrollLeft = true;
    } else if (x > Right()) {
      WordRight();
      autoScrollRight = true;
    } else if (caretIndex < anchor) {
      // Inside the view the caret is carried on away from the anchor, so the selection grows by
      // words.
      WordLeft();
    } else if (caretIndex > anchor) {
      WordRight();
    }
    ScrollCaretIntoView();
    UpdateSelection();
  }
}

// ---------------------------------------------------------------------------
// Keys

bool UIEditBox::Accepts(char16_t c) const {
  // A space needs no glyph, though the filter still sees it. With no font page, nothing but spaces
  // can pass.
  if (c != kWordBreak && !(display.page && display.page->Find(uint16_t(c)))) return false;
  return !charFilter || charFilter(&c);
}

void UIEditBox::OnChar(uint32_t character) {
  // The text holds 16-bit units, so a larger code is refused; the cast would cut it down to a
  // different character.
  if (character > 0xFFFF || !Accepts(char16_t(character))) return;
  const uint32_t limit = std::min(maxLength, uint32_t(Z_String::kMaxCapacity));
  // Replacing a selection makes room, so it works even at the limit. The deletion also leaves the
  // caret where the character goes in.
  if (HasSelection()) DeleteSelection();
  else if (Length() >= limit) return;
  text.Insert(Z_String(char16_t(character)), int32_t(caretIndex));
  RefreshDisplay();
  SetCaret(caretIndex + 1, true);
  ScrollCaretIntoView();
  UpdateSelection();
  Notify(kEventEditBoxChanged, 0);
}

void UIEditBox::OnKeyBackspace(uint32_t modifiers) {
  if (imeComposing || text.IsEmpty()) return;
  if (HasSelection()) {
    DeleteSelection();
  } else if (caretIndex == 0) {
    return;
  } else if (modifiers & kEditControlBits) {
    // The word before the caret with the spaces after it.
    anchor = caretIndex;
    // Selecting first lets DeleteSelection do the rest: in "ab cd  " with the caret at 7,
    // characters 3 to 6 go and "ab " stays.
    SetCaret(WordStartBefore(caretIndex), false);
    UpdateSelection();
    DeleteSelection();
  } else {
    text.Delete(int32_t(caretIndex - 1), 1);
    RefreshDisplay();
    SetCaret(caretIndex - 1, true);
    ScrollCaretIntoView();
    UpdateSelection();
  }
  // Reached only after something was deleted, because the paths that change nothing have returned.
  Notify(kEventEditBoxChanged, 0);
}

void UIEditBox::OnKeyDelete(uint32_t modifiers) {
  if (text.IsEmpty()) return;
  if (HasSelection()) {
    DeleteSelection();
  } else if (caretIndex >= Length()) {
    return;
  } else {
    // In "ab cd" with the caret at 2, the control case ends at 5 and removes the space and the
    // word. The caret keeps its index, as only characters after it go.
    const uint32_t end = modifiers & kEditControlBits ? WordEndAfter(caretIndex) : caretIndex + 1;
    text.Delete(int32_t(caretIndex), int32_t(end - caretIndex));
    RefreshDisplay();
    SetCaret(caretIndex, true);
    ScrollCaretIntoView();
    UpdateSelection();
  }
  Notify(kEventEditBoxChanged, 0);
}

void UIEditBox::OnKeyHome(uint32_t modifiers) {
  const bool shift = modifiers & kEditShiftBits;
  SetCaret(0, !shift);
  ScrollCaretIntoView();
  UpdateSelection();
}

void UIEditBox::OnKeyEnd(uint32_t modifiers) {
  const bool shift = modifiers & kEditShiftBits;
  SetCaret(Length(), !shift);
  ScrollCaretIntoView();
  UpdateSelection();
}

void UIEditBox::OnKeyLeft(uint32_t modifiers) {
  if (text.IsEmpty()) return;
  const bool shift = modifiers & kEditShiftBits;
  if (!shift) {
    // Done before the test for the start, so a plain key press drops an old selection even when
    // the caret cannot move.
    anchor = caretIndex;
    UpdateSelection();
  }
  if (caretIndex == 0) return;
  if (modifiers & kEditControlBits) WordLeft();
  else SetCaret(caretIndex - 1, false);
  ScrollCaretIntoView();
  // The move left the anchor behind; unless it catches up here, the characters passed over would
  // stay selected.
  if (!shift) anchor = caretIndex;
  UpdateSelection();
}

void UIEditBox::OnKeyRight(uint32_t modifiers) {
  if (text.IsEmpty()) return;
  const bool shift = modifiers & kEditShiftBits;
  if (!shift) {
    anchor = caretIndex;
    UpdateSelection();
  }
  if (caretIndex >= Length()) return;
  if (modifiers & kEditControlBits) WordRight();
  else SetCaret(caretIndex + 1, false);
  ScrollCaretIntoView();
  if (!shift) anchor = caretIndex;
  UpdateSelection();
}

void UIEditBox::OnKeyInsert(uint32_t modifiers) {
  // With both held, copying wins.
  if (modifiers & kEditControlBits) OnCopy();
  else if (modifiers & kEditShiftBits) OnPaste();
}

void UIEditBox::OnCut() {
  if (!HasSelection() || password) return;
  // Copying comes first, since the deletion empties the range that OnCopy reads.
  OnCopy();
  DeleteSelection();
  Notify(kEventEditBoxChanged, 0);
}

void UIEditBox::OnCopy() {
  // A password never leaves the box.
  if (!HasSelection() || password) return;
  Z_String part(text);
  part.Substring(int32_t(selStart), int32_t(selEnd - selStart));
  UIClipboard::CopyText(part);
}

void UIEditBox::OnPaste() {
  Z_String pasted;
  UIClipboard::PasteText(pasted);
  // Each pasted character passes what a typed one must; control characters
  // (line breaks, tabs) have no place on one line.
  Z_String kept;
  const char16_t* c = pasted.GetWide();
  for (int32_t i = 0; i < pasted.GetLength(); ++i)
    if (!IsControlCharacter(c[i]) && Accepts(c[i])) kept.AppendChar(c[i]);
  if (kept.IsEmpty()) return;
  // Counts the text as if the selection were gone: 10 characters, 2 of them selected, and 4 pasted
  // give 12, which needs a maxLength of at least 13. The sum is 64-bit so it cannot wrap, and a
  // paste that is too long is refused whole.
  const uint64_t result = uint64_t(Length()) + uint64_t(kept.GetLength()) - uint64_t(selEnd - selStart);
  // The paste must leave the text shorter than the maximum, and fit a string.
  if (result >= uint64_t(maxLength) || result > uint64_t(Z_String::kMaxCapacity)) return;
  DeleteSelection();
  // Read after the deletion, which moves the caret to the start of the removed range.
  const uint32_t at = caretIndex;
  text.Insert(kept, int32_t(at));
  RefreshDisplay();
  SetCaret(at + uint32_t(kept.GetLength()), true);
  ScrollCaretIntoView();
  UpdateSelection();
  Notify(kEventEditBoxChanged, 0);
}

void UIEditBox::OnSelectAll() {
  // The caret goes to the front and the anchor to the end, so the view shows the beginning of a
  // long text.
  SetCaret(0, false);
  ScrollCaretIntoView();
  anchor = Length();
  UpdateSelection();
}
