// The form widgets on a kit-made screen drawn on the GL device (headless
// llvmpipe), driven by synthetic SDL events through the window's messages
// and the input layer: typed and composed text reaches the focused edit box
// (and shows, with a blinking caret), the clipboard carries a selection out
// and back, a click moves the slider's thumb and the choice marker appears
// over the clicked box.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/TextInput.h"
#include "tests/control/KitScreenGL.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "ui/UIChoiceList.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UIEditBox.h"
#include "ui/UIEditBoxDescriptor.h"
#include "ui/UIManager.h"
#include "ui/UISlider.h"
#include "ui/UISliderDescriptor.h"

namespace {

constexpr int kSize = KitScreenGL::kSize;
constexpr int32_t kPart = int32_t(kit::kDemoFormPartAnimations);

UITextColorKey WhiteKey(float x, float y, float w, float h) {
  UITextColorKey k = ScreenBuilder::Key<UITextColorKey>(0.0f, x, y, w, h, 0xFFFFFFFFu);
  k.colors[0] = k.colors[1] = Z_Color(0xFFFFFFFFu);
  return k;
}

// The edit box (id 1) over pixels 10..130 x 10..40 with a red caret; the
// slider (id 2) over 10..190 x 80..100 with five stops over 0.8 of it (28,
// 64, .., 172) and a 10 x 20 thumb; the choice list (id 3) from (10, 120)
// with two choices in one column, cells 80 x 20, boxes 16 pixels square.
ScreenBuilder FormScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& edit = b.Add<UIEditBoxDescriptor>(3, 1, 1);
  edit.caretColor = Z_Color(0xFFFF0000u);
  edit.selectionColor = Z_Color(0xFFFFFFFFu);
  edit.caretHeight = edit.selectionHeight = 0.1f;
  edit.textHeight = 17.0f / kSize;
  edit.maxLength = 32;
  edit.fontIndex = 0;
  edit.backgroundImage = kPart + kit::kDemoEditBackgroundCell;
  edit.selectionImage = kPart + kit::kDemoEditSelectionCell;
  edit.caretImage = kPart + kit::kDemoEditCaretCell;
  ScreenBuilder::SetKeys(edit, {WhiteKey(0.05f, 0.05f, 0.6f, 0.15f)});

  auto& slider = b.Add<UISliderDescriptor>(9, 2, 2);
  slider.positionCount = 5;
  slider.travelFraction = 0.8f;
  slider.thumbWidth = 0.05f;
  slider.thumbHeight = 0.1f;
  slider.trackImage = kPart + kit::kDemoSliderTrackCell;
  slider.thumbImage = kPart + kit::kDemoSliderThumbCell;
  slider.thumbPressedImage = kPart + kit::kDemoSliderThumbHeldCell;
  ScreenBuilder::SetKeys(slider, {ScreenBuilder::Key(0.0f, 0.05f, 0.4f, 0.9f, 0.1f)});

  auto& choices = b.Add<UIChoiceListDescriptor>(10, 3, 3);
  choices.itemsPerColumn = 2;
  choices.itemWidth = 0.4f;
  choices.itemHeight = 0.1f;
  choices.boxWidth = choices.boxHeight = choices.markerWidth = choices.markerHeight = 0.08f;
  choices.insetX = choices.insetY = choices.columnSpacing = choices.rowSpacing = 0.0f;
  choices.textHeight = 17.0f / kSize;
  choices.fontIndex = 0;
  choices.images[0] = kPart + kit::kDemoChoiceBackgroundCell;
  choices.images[1] = kPart + kit::kDemoChoiceBoxCell;
  choices.images[2] = kPart + kit::kDemoChoiceMarkerCell;
  for (uint32_t id : {7u, 10u}) choices.itemTextIds.AddTail(id);
  ScreenBuilder::SetKeys(choices, {WhiteKey(0.05f, 0.6f, 0.9f, 0.35f)});
  return b;
}

class FormInputGL : public KitScreenGL {
 protected:
  void SetUp() override {
    // Glyphs up to U+00FF: lower case and accented letters too.
    OpenScreen(FormScreen(), 0xFF);
    if (HasFatalFailure()) return;
    edit_ = static_cast<UIEditBox*>(screen_.GetControlById(1));
    slider_ = static_cast<UISlider*>(screen_.GetControlById(2));
    choices_ = static_cast<UIChoiceList*>(screen_.GetControlById(3));
    ASSERT_NE(edit_, nullptr);
    ASSERT_NE(slider_, nullptr);
    ASSERT_NE(choices_, nullptr);
  }
  std::u16string Typed() const { return edit_->text.GetWide(); }
  // Pixels of row y between x0 and x1 of exactly one colour.
  static int Run(const std::vector<uint8_t>& bgra, int y, int x0, int x1, uint32_t rgb) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += At(bgra, x, y) == rgb ? 1 : 0;
    return n;
  }
  // Pixels of row y between x0 and x1 that show the red caret (its one-pixel
  // quad samples the picture's cell filtered, so only its hue is sure).
  static int Red(const std::vector<uint8_t>& bgra, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
      const uint32_t c = At(bgra, x, y);
      n += (c >> 16) > 0x60 && ((c >> 8) & 0xFF) < 0x30 && (c & 0xFF) < 0x30 ? 1 : 0;
    }
    return n;
  }
  static bool Near(uint32_t rgb, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 12) return false;
    return true;
  }

  UIEditBox* edit_ = nullptr;
  UISlider* slider_ = nullptr;
  UIChoiceList* choices_ = nullptr;
};

TEST_F(FormInputGL, TypedAndComposedTextReachesTheFocusedBox) {
  Click(60, 25);
  Pump();
  ASSERT_EQ(screen_.GetFocusControl(), edit_);
  EXPECT_TRUE(platform::TextInput::IsActive());
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
  Text("h\xC3\xA9llo");
  Pump();
  EXPECT_EQ(Typed(), u"h\u00E9llo");
  // A composition shows in the box and holds Backspace back until it ends.
  Text("k", true);
  Pump();
  EXPECT_TRUE(edit_->imeComposing);
  Key(SDL_SCANCODE_BACKSPACE);
  Pump();
  EXPECT_EQ(Typed(), u"h\u00E9llok");
  Text("", true);
  Key(SDL_SCANCODE_BACKSPACE);
  Pump();
  EXPECT_FALSE(edit_->imeComposing);
  EXPECT_EQ(Typed(), u"h\u00E9ll");

  // Out through the clipboard and back: select all, copy, go to the end, paste.
  Key(SDL_SCANCODE_A, {SDL_SCANCODE_LCTRL});
  Key(SDL_SCANCODE_C, {SDL_SCANCODE_LCTRL});
  Pump();
  if (SDL_HasClipboardText() != SDL_TRUE) GTEST_SKIP() << "the video driver keeps no clipboard";
  Key(SDL_SCANCODE_END);
  Key(SDL_SCANCODE_V, {SDL_SCANCODE_LCTRL});
  Pump();
  EXPECT_EQ(Typed(), u"h\u00E9llh\u00E9ll");

  // Another widget takes the focus: text input stops.
  Click(100, 90);
  Pump();
  EXPECT_FALSE(platform::TextInput::IsActive());
  EXPECT_EQ(SDL_IsTextInputActive(), SDL_FALSE);
}

TEST_F(FormInputGL, TypedTextShowsAndTheCaretBlinks) {
  Click(60, 25);
  Pump();
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  EXPECT_LT(Run(px, 25, 10, 130, 0xFFFFFF), 3);
  const int caretBefore = Red(px, 25, 10, 130);
  EXPECT_GE(caretBefore, 1);
  Text("AB");
  Pump();
  px = DrawAndRead();
  // Two 10-pixel letters, and the caret after them.
  EXPECT_GE(Run(px, 25, 10, 40, 0xFFFFFF), 18);
  EXPECT_EQ(Red(px, 25, 30, 40), caretBefore);
  // The blink: shown at first, hidden once a blink period has passed.
  UIManager::UpdateScreens(5000);
  UIManager::UpdateScreens(5000 + 531);
  px = DrawAndRead();
  EXPECT_EQ(Red(px, 25, 10, 130), 0);
  UIManager::UpdateScreens(5000 + 1062);
  px = DrawAndRead();
  EXPECT_EQ(Red(px, 25, 10, 130), caretBefore);
}

TEST_F(FormInputGL, AClickMovesTheThumbAndMarksTheChoice) {
  constexpr uint32_t kThumb = 0xAAB4BE, kMarker = 0x50C83C;
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  EXPECT_TRUE(Near(At(px, 28, 90), kThumb)) << std::hex << At(px, 28, 90);
  EXPECT_FALSE(Near(At(px, 172, 90), kThumb));
  EXPECT_FALSE(Near(At(px, 18, 150), kMarker));
  Click(172, 90);
  Click(18, 150);
  Pump();
  EXPECT_EQ(slider_->GetSliderPosition(), 4u);
  EXPECT_EQ(choices_->GetSelection(), 1);
  px = DrawAndRead();
  EXPECT_TRUE(Near(At(px, 172, 90), kThumb)) << std::hex << At(px, 172, 90);
  EXPECT_FALSE(Near(At(px, 28, 90), kThumb));
  EXPECT_TRUE(Near(At(px, 18, 150), kMarker)) << std::hex << At(px, 18, 150);
  EXPECT_FALSE(Near(At(px, 18, 130), kMarker));
}

}  // namespace
