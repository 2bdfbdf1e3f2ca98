#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"
#include "ui/UIWidget.h"

// A single-line text entry: the text as one run that scrolls sideways behind
// a background picture, a blinking caret, a selection bar, selection by
// character and by word with the mouse and the keys, cut, copy and paste
// through the desktop's clipboard, a maximum length, a password mode that
// shows a mask character per character, and a filter a screen may set.
// It reports every change of its text, and gaining and losing the focus.
// While it holds the focus the platform's text input runs, so an input
// method composes into it; Backspace waits while a composition runs.
class UIEditBox : public UIWidget {
 public:
  // Answers whether a character may be entered.
  using CharFilter = bool (*)(const char16_t* character);

  UIEditBox();
  // The copy takes its own uses of the three pictures and the font.
  UIEditBox(const UIEditBox& other);
  UIEditBox& operator=(const UIEditBox& other);
  ~UIEditBox() override;

  // Cut to the maximum length; caret at the end, scroll and selection reset.
  void SetText(const Z_String& s);
  void ClearText();

  void SetSelectionColor(const Z_Color& c);
  void SetCaretColor(const Z_Color& c);
  void SetSelectionHeight(float h);
  void SetCaretHeight(float h);
  void SetMarginX(float m);
  void SetMarginY(float m);
  void SetTextColor(const Z_Color& c);
  void SetDisabledTextColor(const Z_Color& c);
  // Both apply SetText to the current text again.
  void SetPassword(bool on);
  void SetMaxLength(uint32_t n);
  void SetTextHeight(float h);
  void SetBackgroundImage(int32_t index);
  void SetSelectionImage(int32_t index);
  void SetCaretImage(int32_t index);
  void SetFontIndex(int32_t index);
  void SetCharFilter(CharFilter filter) { charFilter = filter; }

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  // Auto-scrolls a drag one step, animates the pictures and blinks the caret.
  void Update(uint32_t now) override;
  // The base, then the text colours of the keyframes.
  void Animate(float timelinePosition) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetEditBox; }
  bool IsTabStop() const override { return true; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnLDoubleClick(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnChar(uint32_t character) override;
  void OnKeyBackspace(uint32_t modifiers) override;
  void OnKeyDelete(uint32_t modifiers) override;
  void OnKeyHome(uint32_t modifiers) override;
  void OnKeyEnd(uint32_t modifiers) override;
  void OnKeyInsert(uint32_t modifiers) override;
  void OnKeyLeft(uint32_t modifiers) override;
  void OnKeyRight(uint32_t modifiers) override;
  void OnCut() override;
  void OnCopy() override;
  void OnPaste() override;
  void OnSelectAll() override;

  // The caret at a mouse x (fractions of the screen), the anchor left where it is.
  void CaretFromX(float x);
  // Clamped to the text; shows the caret at once and restarts its blink.
  void SetCaret(uint32_t index, bool moveAnchor);
  void WordLeft();
  void WordRight();
  void SelectWord();
  void DeleteSelection();
  void ScrollCaretIntoView();
  // The selection from the caret and the anchor, and its bar.
  void UpdateSelection();
  bool HasSelection() const { return selStart != selEnd; }

  UISprite background, selectionBar, caret;
  uint32_t backgroundHandle = 0, selectionHandle = 0, caretHandle = 0;
  Z_Color selectionColor{0xFF000000u}, caretColor{0xFF000000u};
  float selectionHeight = 0.0f;
  float caretHeight = 0.0f;
  Z_Color textColor{0xFF000000u}, disabledTextColor{0xFF000000u};
  float marginX = 0.0f, marginY = 0.0f;
  uint32_t maxLength = 0;
  float textHeight = 0.0f;
  int32_t backgroundImage = -1, selectionImage = -1, caretImage = -1, fontIndex = -1;
  bool password = true;
  bool caretHidden = false;
  Z_String text;
  uint32_t fontHandle = 0;
  // What is shown: the text, or one mask character per character.
  UIText display;
  char16_t maskChar = u'*';
  uint32_t caretIndex = 0;
  uint32_t blinkTime;
  uint32_t lastBlink = 0;
  uint32_t firstVisible = 0;
  uint32_t anchor = 0;
  uint32_t selStart = 0, selEnd = 0;
  uint32_t wordStart = 0, wordEnd = 0;
  bool dragging = false;
  bool wordDrag = false;
  bool autoScrollLeft = false, autoScrollRight = false;
  // Set by the text-input layer while an input method composes.
  bool imeComposing = false;
  CharFilter charFilter = nullptr;

 private:
  uint32_t Length() const { return uint32_t(text.GetLength()); }
  float Left() const { return position.x + marginX; }
  float Right() const { return position.x + width - marginX; }
  float ViewWidth() const { return width - 2.0f * marginX; }
  // Width of the shown characters first..end - 1 (0 when end <= first).
  float Span(uint32_t first, uint32_t end) const;
  // Whether a typed or pasted character passes the font and the filter.
  bool Accepts(char16_t c) const;
  void RefreshDisplay();
  // The shown run anchored for the scroll and clipped to the view.
  void PlaceText();
  void PlaceCaret();
  void SizeCaret();
  void ResetScroll();
  // Where WordLeft / WordRight would put the caret, on the text itself.
  uint32_t WordStartBefore(uint32_t from) const;
  uint32_t WordEndAfter(uint32_t from) const;
  // One character or word towards a side during a drag or its auto-scroll.
  void StepCaret(bool left);
  // The caret's place for the text-input layer's candidate window.
  void TellTextInput(bool start) const;
  void ReleaseFont();
  void ApplyStateColors();
  static void SetPicture(int32_t index, int32_t& stored, uint32_t& handle, UISprite& picture);
};
