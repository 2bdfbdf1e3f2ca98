#pragma once
#include <cstdint>

namespace platform {
struct AppMessage;
}
class UIEditBox;
class UIScreen;

// Text composed in an input method, shown and inserted inside the focused
// edit box itself: while an edit box of the top screen holds the focus, the
// composition's first character shows at the caret (the box marked as
// composing), a text message during a composition is its result, inserted at
// the caret taken when it began, and key downs wait until the composition is
// over. With the Korean input language, a composed syllable the box's font
// cannot draw becomes the single letter of the last key. Losing the focus
// (or moving it to another box) cancels a running composition and puts the
// box's text back. Main thread only.
class ImeFilter {
 public:
  static constexpr uint32_t kMaxResult = 260;
  // The Hanja key (its set-1 code), which ends any composition.
  static constexpr uint32_t kHanjaKey = 0xF1;

  // Every window message the pump takes: the last key down's letter and
  // whether Shift was held.
  static void TrackVirtualKey(const platform::AppMessage& message);
  // 1 when the message goes on to the input object and the window, 0 when consumed.
  static int FilterMessage(const platform::AppMessage& message);
  // One composition update: the composition so far (its first character
  // counts; empty when it ended) and a result (null when none).
  static void Compose(const char16_t* composition, uint32_t compositionLength, const char16_t* result,
                      uint32_t resultLength);
  // Everything forgotten; a running composition cancelled and its box given
  // back the text it had.
  static void Reset();

  static bool IsComposing();
  static UIEditBox* EditBox();
  // The Korean letter of a key (the engine's code) and Shift; 0 when none.
  static char16_t KoreanLetter(uint32_t key, bool shift);
};
