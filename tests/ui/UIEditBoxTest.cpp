// Edit boxes on the recording device with the kit's block font (glyphs
// 'A'..'Z' ten pixels wide at 17 pixels high, one pixel apart, spaces four
// pixels): typing, pasting and their limits, the password mode,
// caret moves and selections by key and mouse, scrolling, the blink, the
// input-method state and the text input the focus starts.
#include <gtest/gtest.h>

#include <string>

#include "platform/Clipboard.h"
#include "platform/TextInput.h"
#include "render/UVAnimationCache.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/FontCache.h"
#include "ui/UIEditBox.h"

namespace {

constexpr uint32_t kCtrl = 0x1, kShift = 0x4;

class EditBoxes : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    Open({});
    platform::Clipboard::UseMemoryBackend(true);
    platform::Clipboard::ClearMemory();
    ASSERT_TRUE(s.CreateEmpty());
    box = static_cast<UIEditBox*>(s.ControlFromNode(s.AddEditBox()));
    ASSERT_NE(box, nullptr);
    box->SetFontIndex(0);
    box->SetTextHeight(17.0f / H);
    box->SetPassword(false);
    box->SetMaxLength(100);
    box->SetCaretHeight(0.04f);
    box->SetSelectionHeight(0.04f);
    // 64 pixels from x 64: five letters fit, six do not.
    box->SetPosition(Px(64), 0.1f);
    box->SetSize(Px(64), 0.05f);
    s.SetFocusControl(box);
    s.Take();
  }
  void TearDown() override {
    s.Release();
    platform::Clipboard::ClearMemory();
    platform::Clipboard::UseMemoryBackend(false);
    platform::TextInput::Stop();
    WidgetFixture::TearDown();
  }
  float Px(float pixels) const { return pixels / W; }
  void Type(const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) box->OnChar(*c);
  }
  std::u16string Text() const { return box->text.GetWide(); }
  // Text, then caret and anchor where given.
  void Start(const char16_t* text, uint32_t caret, uint32_t anchor) {
    box->SetText(Z_String(text));
    box->SetCaret(anchor, true);
    box->SetCaret(caret, false);
    box->ScrollCaretIntoView();
    box->UpdateSelection();
    s.Take();
  }
  size_t Changes() {
    size_t n = 0;
    for (const auto& e : s.Take()) n += e.first == kEventEditBoxChanged ? 1 : 0;
    return n;
  }

  EventScreen s;
  UIEditBox* box = nullptr;
};

TEST_F(EditBoxes, TypingStopsAtTheMaximumAndReplacesASelection) {
  box->SetMaxLength(5);
  s.Take();
  Type(u"ABCDEF");
  EXPECT_EQ(Text(), u"ABCDE");
  EXPECT_EQ(Changes(), 5u);
  box->OnKeyLeft(kShift);
  box->OnKeyLeft(kShift);
  Type(u"X");
  EXPECT_EQ(Text(), u"ABCX");
  EXPECT_EQ(box->caretIndex, 4u);
  EXPECT_EQ(Changes(), 1u);
  // A maximum of 0 holds nothing at all.
  box->SetMaxLength(0);
  Type(u"A");
  EXPECT_EQ(Text(), u"");
}

TEST_F(EditBoxes, SetTextKeepsTheFirstCharactersUpToTheMaximum) {
  box->SetMaxLength(5);
  s.Take();
  box->SetText(Z_String(u"ABCDEFGHIJ"));
  EXPECT_EQ(Text(), u"ABCDE");
  EXPECT_EQ(box->caretIndex, 5u);
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventEditBoxChanged, 0}}));
}

bool NoC(const char16_t* c) { return *c != u'C'; }

TEST_F(EditBoxes, PastedCharactersPassTheTestsOfTypedOnesAndTheLengthRule) {
  struct Case {
    const char16_t* start;
    uint32_t max;
    const char* clip;
    bool filter;
    const char16_t* expected;
  } cases[] = {
      // The paste must leave the text shorter than the maximum.
      {u"AB", 5, "CDE", false, u"AB"},
      {u"AB", 5, "CD", false, u"ABCD"},
      // Line breaks and tabs are dropped before the length is counted.
      {u"ABC", 6, "D\r\nE\t", false, u"ABCDE"},
      // Characters the font cannot draw and the filter refuses are dropped too.
      {u"AB", 20, "a?B C\xC3\xA9", false, u"ABB C"},
      {u"AB", 20, "BCD", true, u"ABBD"},
      // Nothing left to paste changes nothing.
      {u"AB", 20, "abc", false, u"AB"},
  };
  for (const Case& c : cases) {
    box->SetMaxLength(c.max);
    box->SetCharFilter(c.filter ? NoC : nullptr);
    Start(c.start, uint32_t(std::char_traits<char16_t>::length(c.start)), 0);
    box->anchor = box->caretIndex;
    box->UpdateSelection();
    platform::Clipboard::SetText(c.clip);
    box->OnPaste();
    EXPECT_EQ(Text(), c.expected) << c.clip;
    EXPECT_EQ(Changes(), Text() == c.start ? 0u : 1u) << c.clip;
    EXPECT_EQ(box->caretIndex, Text().size()) << c.clip;
  }
  // A paste over a selection counts the selection as gone.
  box->SetCharFilter(nullptr);
  box->SetMaxLength(5);
  Start(u"ABCD", 4, 1);
  platform::Clipboard::SetText("XY");
  box->OnPaste();
  EXPECT_EQ(Text(), u"AXY");
}

TEST_F(EditBoxes, TheFilterAndTheFontRefuseTypedCharacters) {
  box->SetCharFilter(NoC);
  Type(u"AaBC ?\x00E9");
  EXPECT_EQ(Text(), u"AB ");
  EXPECT_EQ(Changes(), 3u);
}

TEST_F(EditBoxes, PasswordsShowMasksAndNeverLeaveTheBox) {
  box->SetPassword(true);
  box->SetText(Z_String(u"AB CD"));
  EXPECT_EQ(std::u16string(box->display.text.GetWide()), u"*****");
  platform::Clipboard::SetText("KEEP");
  box->OnSelectAll();
  box->OnKeyInsert(kCtrl);
  box->OnCopy();
  s.Take();
  box->OnCut();
  std::string clip;
  ASSERT_TRUE(platform::Clipboard::GetText(clip));
  EXPECT_EQ(clip, "KEEP");
  EXPECT_EQ(Text(), u"AB CD");
  EXPECT_TRUE(s.Take().empty());
  // Word moves go by the real text's spaces.
  box->OnKeyEnd(0);
  box->OnKeyLeft(kCtrl);
  EXPECT_EQ(box->caretIndex, 3u);
  // Without the mask a copy and a cut do reach the clipboard.
  box->SetPassword(false);
  box->OnSelectAll();
  box->OnCut();
  ASSERT_TRUE(platform::Clipboard::GetText(clip));
  EXPECT_EQ(clip, "AB CD");
  EXPECT_EQ(Text(), u"");
}

TEST_F(EditBoxes, BackspaceAndDelete) {
  struct Case {
    const char16_t* start;
    uint32_t caret, anchor;
    bool backspace;
    uint32_t mods;
    const char16_t* expected;
    uint32_t caretAfter;
  } cases[] = {
      {u"AB CD", 5, 5, true, kCtrl, u"AB ", 3},       // the word before the caret
      {u"AB CD  ", 7, 7, true, kCtrl, u"AB ", 3},     // the word and the spaces after it
      {u"AB CD", 0, 0, true, kCtrl, u"AB CD", 0},     // nothing before the caret
      {u"AB CD", 0, 0, true, 0, u"AB CD", 0},
      {u"AB CD", 4, 4, true, 0, u"AB D", 3},
      {u"AB CD", 5, 1, true, 0, u"A", 1},             // a selection goes whole
      {u"AB CD EF", 3, 3, false, 0, u"AB D EF", 3},
      {u"AB CD EF", 3, 3, false, kCtrl, u"AB  EF", 3},
      {u"AB CD EF", 2, 2, false, kCtrl, u"AB EF", 2},  // the spaces and the next word
      {u"AB CD EF", 8, 8, false, kCtrl, u"AB CD EF", 8},
      {u"AB CD EF", 0, 3, false, 0, u"CD EF", 0},
  };
  for (const Case& c : cases) {
    Start(c.start, c.caret, c.anchor);
    if (c.backspace) box->OnKeyBackspace(c.mods);
    else box->OnKeyDelete(c.mods);
    EXPECT_EQ(Text(), c.expected) << int(c.backspace) << " " << c.caret << " " << c.mods;
    EXPECT_EQ(box->caretIndex, c.caretAfter) << int(c.backspace) << " " << c.caret;
    EXPECT_EQ(Changes(), Text() == c.start ? 0u : 1u) << int(c.backspace) << " " << c.caret;
  }
}

TEST_F(EditBoxes, BackspaceWaitsWhileAnInputMethodComposes) {
  Start(u"AB", 2, 2);
  box->imeComposing = true;
  box->OnKeyBackspace(0);
  EXPECT_EQ(Text(), u"AB");
  box->imeComposing = false;
  box->OnKeyBackspace(0);
  EXPECT_EQ(Text(), u"A");
}

TEST_F(EditBoxes, CaretKeysWithShiftAndControl) {
  using Key = void (UIEditBox::*)(uint32_t);
  const Key home = &UIEditBox::OnKeyHome, end = &UIEditBox::OnKeyEnd, left = &UIEditBox::OnKeyLeft,
            right = &UIEditBox::OnKeyRight;
  struct Case {
    uint32_t caret, anchor;
    Key key;
    uint32_t mods;
    uint32_t caretAfter, selStart, selEnd;
  } cases[] = {
      // "AB CD EF"
      {5, 5, home, 0, 0, 0, 0},
      {5, 5, home, kShift, 0, 0, 5},
      {2, 2, end, kShift, 8, 2, 8},
      {5, 2, end, 0, 8, 8, 8},
      {5, 5, left, 0, 4, 4, 4},
      {5, 5, left, kShift, 4, 4, 5},
      {5, 2, left, 0, 4, 4, 4},  // the selection collapses, then the caret moves
      {5, 5, left, kCtrl, 3, 3, 3},
      {8, 8, left, kCtrl | kShift, 6, 6, 8},
      {0, 0, left, 0, 0, 0, 0},
      {0, 0, right, kCtrl, 2, 2, 2},
      {2, 2, right, kCtrl, 5, 5, 5},
      {3, 3, right, kShift, 4, 3, 4},
      {3, 3, right, kCtrl | kShift, 5, 3, 5},
      {8, 8, right, 0, 8, 8, 8},
  };
  for (const Case& c : cases) {
    Start(u"AB CD EF", c.caret, c.anchor);
    (box->*c.key)(c.mods);
    EXPECT_EQ(box->caretIndex, c.caretAfter) << c.caret << " " << c.anchor << " " << c.mods;
    EXPECT_EQ(box->selStart, c.selStart) << c.caret << " " << c.anchor << " " << c.mods;
    EXPECT_EQ(box->selEnd, c.selEnd) << c.caret << " " << c.anchor << " " << c.mods;
    EXPECT_TRUE(s.Take().empty());
  }
}

TEST_F(EditBoxes, SelectAllAndAWordDoubleClick) {
  Start(u"AB CD EF", 5, 5);
  box->OnSelectAll();
  EXPECT_EQ(box->caretIndex, 0u);
  EXPECT_EQ(box->anchor, 8u);
  EXPECT_EQ(box->selEnd, 8u);
  // 'D' spans pixels 100..110; its left half puts the caret before it, and
  // the double click selects the word around that.
  box->OnLDoubleClick(Px(104), 0.12f, 0);
  EXPECT_EQ(box->selStart, 3u);
  EXPECT_EQ(box->selEnd, 5u);
  EXPECT_EQ(box->caretIndex, 5u);
  EXPECT_EQ(box->anchor, 3u);
  // The selection bar runs under the word.
  EXPECT_NEAR(box->selectionBar.x, Px(64 + 25), 1e-6f);
  EXPECT_NEAR(box->selectionBar.width, Px(21), 1e-6f);
}

TEST_F(EditBoxes, ClicksWithShiftAndControlSelectByCharacterAndByWord) {
  // In "AB CD EF" shown from its start the 'E' spans pixels 114..124: a
  // click at 116 is before it.
  const float e = Px(116), a = Px(67);
  const auto caretAtOne = [&] {
    Start(u"AB CD EF", 0, 0);
    box->OnKeyRight(0);
    ASSERT_EQ(box->firstVisible, 0u);
  };
  caretAtOne();
  box->OnLButtonDown(e, 0.12f, kShift);
  EXPECT_EQ(box->selStart, 1u);
  EXPECT_EQ(box->selEnd, 6u);
  EXPECT_TRUE(box->dragging);
  box->OnLButtonUp(e, 0.12f, 0);
  // Control and Shift: the word at the caret and the word clicked, together.
  caretAtOne();
  box->OnLButtonDown(e, 0.12f, kCtrl | kShift);
  EXPECT_EQ(box->selStart, 0u);
  EXPECT_EQ(box->selEnd, 8u);
  EXPECT_EQ(box->caretIndex, 8u);
  EXPECT_TRUE(box->wordDrag);
  box->OnLButtonUp(e, 0.12f, 0);
  EXPECT_FALSE(box->wordDrag);
  // Control: the word clicked; dragging back keeps it and adds whole words.
  caretAtOne();
  box->OnLButtonDown(e, 0.12f, kCtrl);
  EXPECT_EQ(box->selStart, 6u);
  EXPECT_EQ(box->selEnd, 8u);
  box->OnMouseMove(a, 0.12f, 0);
  EXPECT_EQ(box->selStart, 0u);
  EXPECT_EQ(box->selEnd, 8u);
  EXPECT_EQ(s.GetCaptureControl(), box);
  box->OnLButtonUp(a, 0.12f, 0);
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  EXPECT_TRUE(s.Take().empty());
}

TEST_F(EditBoxes, TheCaretFollowsTheMouseAndStaysInView) {
  box->SetText(Z_String(u"ABCDEFGH"));
  // The caret at the end: the first five letters that fit before it start at 3.
  EXPECT_EQ(box->firstVisible, 3u);
  EXPECT_NEAR(box->display.x, Px(64 - 32), 1e-6f);
  EXPECT_NEAR(box->display.clipRect.maxX, Px(64 + 54), 1e-6f);
  EXPECT_NEAR(box->caret.x, Px(64 + 54), 1e-6f);
  EXPECT_NEAR(box->caret.width, Px(1), 1e-6f);
  struct Case {
    float pixel;
    uint32_t caret;
  } cases[] = {
      // The run keeps the pixel between 'C' and 'D' left of the view, so 'E'
      // spans 76..86.
      {63, 3},   // left of the text: the first visible character
      {83, 5},   // right half of 'E'
      {79, 4},   // left half of 'E'
      {129, 8},  // right of the box: one past what fits, held to the end
  };
  for (const Case& c : cases) {
    box->CaretFromX(Px(c.pixel));
    EXPECT_EQ(box->caretIndex, c.caret) << c.pixel;
  }
  box->OnKeyHome(0);
  EXPECT_EQ(box->firstVisible, 0u);
  EXPECT_NEAR(box->display.x, Px(64), 1e-6f);
  box->OnKeyEnd(0);
  EXPECT_EQ(box->firstVisible, 3u);
  box->ClearText();
  EXPECT_EQ(box->firstVisible, 0u);
  box->CaretFromX(Px(100));
  EXPECT_EQ(box->caretIndex, 0u);
}

TEST_F(EditBoxes, DraggingBeyondAnEdgeScrollsOneCharacterAFrame) {
  box->SetText(Z_String(u"ABCDEFGHIJKLMNOPQRST"));
  ASSERT_EQ(box->firstVisible, 15u);
  box->OnLButtonDown(Px(65), 0.12f, 0);
  EXPECT_EQ(s.GetCaptureControl(), box);
  EXPECT_EQ(box->caretIndex, 15u);
  box->OnMouseMove(Px(50), 0.12f, 0);
  EXPECT_EQ(box->caretIndex, 14u);
  EXPECT_TRUE(box->autoScrollLeft);
  for (uint32_t frame = 1; frame <= 16; ++frame) {
    box->Update(1000 + frame);
    EXPECT_EQ(box->caretIndex, frame <= 14 ? 14 - frame : 0u) << frame;
    EXPECT_EQ(box->firstVisible, box->caretIndex) << frame;
  }
  EXPECT_EQ(box->selStart, 0u);
  EXPECT_EQ(box->selEnd, 15u);
  // Right of the box the caret runs to the end of the text and stops there.
  box->OnMouseMove(Px(140), 0.12f, 0);
  EXPECT_TRUE(box->autoScrollRight);
  for (uint32_t frame = 1; frame <= 30; ++frame) box->Update(2000 + frame);
  EXPECT_EQ(box->caretIndex, 20u);
  // Letting go ends the scrolling.
  box->OnLButtonUp(Px(140), 0.12f, 0);
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  box->OnKeyHome(0);
  box->Update(3000);
  EXPECT_EQ(box->caretIndex, 0u);
}

TEST_F(EditBoxes, FocusPutsTheCaretAtTheStartAndRunsTextInput) {
  box->SetText(Z_String(u"ABC"));
  s.Take();
  s.ClearFocus();
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventEditBoxFocusLost, 0}}));
  EXPECT_FALSE(platform::TextInput::IsActive());
  box->imeComposing = true;
  s.SetFocusControl(box);
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventEditBoxFocusGained, 0}}));
  EXPECT_EQ(box->caretIndex, 0u);
  EXPECT_TRUE(platform::TextInput::IsActive());
  int32_t rect[4];
  platform::TextInput::GetCaretRect(rect);
  EXPECT_EQ(rect[0], 64);
  EXPECT_EQ(rect[1], int32_t(0.105f * H + 0.5f));
  EXPECT_EQ(rect[3], int32_t(0.04f * H + 0.5f));
  // The input rectangle follows the caret.
  box->OnKeyEnd(0);
  platform::TextInput::GetCaretRect(rect);
  EXPECT_EQ(rect[0], 64 + 32);
  s.ClearFocus();
  EXPECT_FALSE(box->imeComposing);
}

TEST_F(EditBoxes, TheCaretBlinksAndShowsAgainOnAKey) {
  EXPECT_EQ(box->blinkTime, 530u);
  box->SetText(Z_String(u"AB"));
  box->OnKeyHome(0);
  const auto caretDrawn = [&] {
    const uint32_t with = Queued([&] { box->Draw(); });
    return with;
  };
  box->Update(1000);
  const uint32_t shown = caretDrawn();
  box->Update(1530);
  EXPECT_FALSE(box->caretHidden);
  box->Update(1531);
  EXPECT_TRUE(box->caretHidden);
  EXPECT_EQ(caretDrawn(), shown - 1);
  box->Update(2061);
  EXPECT_TRUE(box->caretHidden);
  box->Update(2062);
  EXPECT_FALSE(box->caretHidden);
  box->Update(2593);
  ASSERT_TRUE(box->caretHidden);
  box->OnKeyRight(0);
  EXPECT_FALSE(box->caretHidden);
  EXPECT_EQ(box->lastBlink, 0u);
  // Across the wrap of the millisecond count.
  box->Update(0xFFFFFF00u);
  box->Update(0x200u);
  EXPECT_TRUE(box->caretHidden);
  // Unfocused, the caret neither blinks nor draws.
  s.ClearFocus();
  box->Update(0x800u);
  EXPECT_TRUE(box->caretHidden);
}

TEST_F(EditBoxes, CopiesTakeTheirOwnUsesAndGiveThemBackOnce) {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  box->SetBackgroundImage(0);
  box->SetSelectionImage(1);
  box->SetCaretImage(1);
  box->SetText(Z_String(u"ABC"));
  const uint32_t fontUses = FontCache::Instance().UseCount(0);
  {
    UIEditBox copy(*box);
    EXPECT_EQ(cache.GetUseCount(0), 2u);
    EXPECT_EQ(cache.GetUseCount(1), 4u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses + 1);
    EXPECT_EQ(std::u16string(copy.text.GetWide()), u"ABC");
    EXPECT_EQ(copy.display.font, copy.fontHandle);
    copy.ReleaseResources();
    copy.ReleaseResources();
    EXPECT_EQ(cache.GetUseCount(1), 2u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses);
  }
  s.RemoveControl(box);
  EXPECT_EQ(cache.GetUseCount(0), 0u);
  EXPECT_EQ(cache.GetUseCount(1), 0u);
  EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses - 1);
}

}  // namespace
