// Text composed in an input method, through the text-input filter into a
// kit-made screen with two edit boxes and a button, the way the window's
// editing and text messages reach it: what each box shows, where its caret
// stands and whether it is marked as composing, step by step.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/ImeFilter.h"
#include "control/Z_Input.h"
#include "foundation/Z_String.h"
#include "platform/AppWindow.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/Keyboard.h"
#include "platform/TextInput.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/KitScreenCaches.h"
#include "ui/UIButtonDescriptor.h"
#include "ui/UIEditBox.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace ime_filter_test {

constexpr int32_t kButton = 10, kFirst = 12, kSecond = 13;

ScreenBuilder TestScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& button = b.Add<UIButtonDescriptor>(1, kButton, kButton, 1);
  ScreenBuilder::SetKeys(button, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.1f, 0.3f, 0.1f)});
  for (int32_t id : {kFirst, kSecond}) {
    auto& edit = b.Add<UIEditBoxDescriptor>(3, id, id, 1);
    edit.fontIndex = 0;
    edit.maxLength = id == kFirst ? 400 : 6;
    ScreenBuilder::SetKeys(edit, {ScreenBuilder::Key<UIEditBoxDescriptor::KeyType>(0.0f, 0.1f, id == kFirst ? 0.3f : 0.5f,
                                                                                  0.6f, 0.1f)});
  }
  return b;
}

std::string Utf8(const char16_t* units, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = units[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 63));
    } else {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 63)), out += char(0x80 | (c & 63));
    }
  }
  return out;
}

class ImeFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.windowed = 1;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &fakeWindow_));
    const ScreenBuilder b = TestScreen();
    caches_.Open({&b});
    ASSERT_TRUE(screen_.Create(0));
    UIManager::ClearScreenStack();
    UIManager::PushScreen(&screen_);
    first_ = static_cast<UIEditBox*>(screen_.GetControlById(kFirst));
    second_ = static_cast<UIEditBox*>(screen_.GetControlById(kSecond));
    ASSERT_TRUE(first_ && second_);
    ASSERT_TRUE(Z_Input::Init(nullptr, 50));
  }
  void TearDown() override {
    ImeFilter::Reset();
    Z_Input::Shutdown();
    platform::Keyboard::ClearState();
    UIManager::ClearScreenStack();
    screen_.Release();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  static int Send(platform::AppMessageKind kind, const std::string& text = "", uint32_t key = 0) {
    platform::AppMessage m;
    m.kind = kind;
    m.key = key;
    std::snprintf(m.text, sizeof m.text, "%s", text.c_str());
    ImeFilter::TrackVirtualKey(m);
    return ImeFilter::FilterMessage(m);
  }
  static int Compose(const std::string& text) { return Send(platform::AppMessageKind::TextEditing, text); }
  static int Commit(const std::string& text) { return Send(platform::AppMessageKind::Text, text); }
  static int KeyDown(uint32_t key = 0x30) { return Send(platform::AppMessageKind::KeyDown, "", key); }
  void Focus(UIEditBox* box, const char16_t* text, uint32_t caret) {
    screen_.SetFocusControl(box);
    box->SetText(Z_String(text));
    box->SetCaret(caret, true);
  }
  static std::u16string Text(const UIEditBox* box) {
    return std::u16string(box->text.GetWide() ? box->text.GetWide() : u"", size_t(box->text.GetLength()));
  }

  UIScreen screen_;
  KitScreenCaches caches_;
  UIEditBox *first_ = nullptr, *second_ = nullptr;
  int fakeWindow_ = 0;
};

TEST_F(ImeFilterTest, CompositionAndResultInTheFocusedBox) {
  const struct Case {
    const char* what;
    const char16_t* before;
    uint32_t caret;
    std::vector<std::string> compositions;  // then the result, when not empty
    std::string result;
    std::u16string shown;  // after the compositions
    uint32_t shownCaret;
    std::u16string after;  // after the result
    uint32_t afterCaret;
  } cases[] = {
      {"at the caret, the caret after it", u"AB", 1, {"K"}, "X", u"AKB", 2, u"AXB", 2},
      {"only the first character of a composition counts", u"AB", 2, {"KL", "MN"}, "XY", u"ABM", 3, u"ABXY", 4},
      {"an empty box", u"", 0, {"\xE3\x84\xB1"}, "\xEA\xB0\x80", u"\u3131", 1, u"\uAC00", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Focus(first_, c.before, c.caret);
    for (const std::string& s : c.compositions) EXPECT_EQ(Compose(s), 0);
    EXPECT_EQ(Text(first_), c.shown);
    EXPECT_EQ(first_->caretIndex, c.shownCaret);
    EXPECT_TRUE(first_->imeComposing);
    EXPECT_TRUE(ImeFilter::IsComposing());
    // Key downs wait while the composition runs and pass again after it.
    EXPECT_EQ(KeyDown(), 0);
    EXPECT_EQ(Commit(c.result), 0) << "the result is not typed a second time";
    EXPECT_EQ(Text(first_), c.after);
    EXPECT_EQ(first_->caretIndex, c.afterCaret);
    EXPECT_FALSE(first_->imeComposing);
    EXPECT_EQ(KeyDown(), 1);
    EXPECT_EQ(Commit("z"), 1) << "text outside a composition is typed text";
  }
}

TEST_F(ImeFilterTest, CancelsAndFocusChanges) {
  // An emptied composition gives the box its text back.
  Focus(first_, u"AB", 1);
  Compose("K");
  EXPECT_EQ(Compose(""), 0);
  EXPECT_EQ(Text(first_), u"AB");
  EXPECT_FALSE(first_->imeComposing);
  EXPECT_EQ(KeyDown(), 1);

  // The Hanja key and character 25 end the composition: the input method
  // cannot be closed from here, so it is cancelled.
  for (int way = 0; way < 2; ++way) {
    const uint32_t cancels = platform::TextInput::CancelCount();
    Compose("K");
    EXPECT_EQ(way == 0 ? KeyDown(ImeFilter::kHanjaKey) : Commit("\x19"), 0);
    EXPECT_EQ(Text(first_), u"AB");
    EXPECT_FALSE(ImeFilter::IsComposing());
    EXPECT_EQ(platform::TextInput::CancelCount(), cancels + 1);
  }

  // Focus on the button mid-composition: cancelled at the next message,
  // which goes on untouched, as every message does without a box in focus.
  Compose("K");
  screen_.SetFocusControl(screen_.GetControlById(kButton));
  const uint32_t cancels = platform::TextInput::CancelCount();
  EXPECT_EQ(KeyDown(), 1);
  EXPECT_EQ(platform::TextInput::CancelCount(), cancels + 1);
  EXPECT_EQ(Text(first_), u"AB");
  EXPECT_FALSE(first_->imeComposing);
  EXPECT_EQ(Compose("K"), 1);
  EXPECT_EQ(Commit("x"), 1);
  EXPECT_EQ(Text(first_), u"AB");

  // Straight from one box to another: the first gets its text back, the
  // second starts clean from its own text and caret.
  Focus(first_, u"AB", 2);
  Compose("K");
  Focus(second_, u"CD", 0);
  EXPECT_EQ(Compose("M"), 0);
  EXPECT_EQ(Text(first_), u"AB");
  EXPECT_FALSE(first_->imeComposing);
  EXPECT_EQ(Text(second_), u"MCD");
  EXPECT_EQ(second_->caretIndex, 1u);
  // The result fills the box up to its six characters; the caret stays in the text.
  EXPECT_EQ(Commit("WXYZ"), 0);
  EXPECT_EQ(Text(second_), u"WXYZCD");
  Focus(second_, u"CDE", 3);
  Compose("M");
  Commit("WXYZ");
  EXPECT_EQ(Text(second_), u"CDEWXY");
  EXPECT_EQ(second_->caretIndex, 6u);
}

TEST_F(ImeFilterTest, ALongResultIsCutAt260Units) {
  Focus(first_, u"AB", 1);
  Compose("K");
  const std::u16string result(300, u'Q');
  ImeFilter::Compose(nullptr, 0, result.c_str(), uint32_t(result.size()));
  EXPECT_EQ(Text(first_), u"A" + std::u16string(260, u'Q') + u"B");
  EXPECT_EQ(first_->caretIndex, 261u);
}

// With the Korean input language, a syllable the box's font lacks becomes
// the letter of the last key: Shift+R gives the doubled letter.
TEST_F(ImeFilterTest, AKoreanSyllableTheFontLacksBecomesTheKeysLetter) {
  const char* lang = std::getenv("LANG");
  const char* language = std::getenv("LANGUAGE");
  const std::string savedLang = lang ? lang : "", savedLanguage = language ? language : "";
  setenv("LANG", "ko_KR.UTF-8", 1);
  setenv("LANGUAGE", "ko", 1);
  platform::AppMessage changed;
  changed.kind = platform::AppMessageKind::KeymapChanged;
  Z_Input::FilterMessage(changed);
  uint32_t codePage = 0;
  EXPECT_TRUE(Z_Input::GetCodePage(codePage));
  EXPECT_EQ(codePage, 949u);

  Focus(first_, u"AB", 1);
  platform::Keyboard::Push(0x2A, true);  // left Shift held
  EXPECT_EQ(KeyDown(0x13), 1);           // R
  Compose(Utf8(u"\uAE4C", 1));           // a syllable of no glyph in the box's font
  EXPECT_EQ(Text(first_), u"A\u3132B");
  EXPECT_EQ(first_->caretIndex, 2u);
  EXPECT_FALSE(ImeFilter::IsComposing());
  platform::Keyboard::Push(0x2A, false);
  KeyDown(0x13);
  Compose(Utf8(u"\uAC00", 1));
  EXPECT_EQ(Text(first_), u"A\u3132\u3131B");
  // A letter the font draws shows as it is.
  Compose("K");
  EXPECT_EQ(Text(first_), u"A\u3132\u3131KB");
  EXPECT_TRUE(ImeFilter::IsComposing());
  // S has no shifted letter: with Shift it matches nothing.
  EXPECT_EQ(ImeFilter::KoreanLetter(0x1F, false), u'\u3134');
  EXPECT_EQ(ImeFilter::KoreanLetter(0x1F, true), 0);

  if (lang) setenv("LANG", savedLang.c_str(), 1);
  else unsetenv("LANG");
  if (language) setenv("LANGUAGE", savedLanguage.c_str(), 1);
  else unsetenv("LANGUAGE");
  Z_Input::FilterMessage(changed);
  EXPECT_TRUE(Z_Input::GetCodePage(codePage));
  EXPECT_EQ(codePage, 65001u);
}

}  // namespace ime_filter_test
