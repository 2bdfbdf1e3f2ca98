#pragma once
#include <cstdint>

// Typed text for the edit box: SDL's text input switched on while a text
// field holds the focus (so an input method composes only then), with the
// caret's rectangle telling the input method where to put its candidates,
// and the desktop's caret blink period. The layer keeps its own record of
// what it was asked, so it answers the same without a display.
namespace platform {

class TextInput {
 public:
  // Starts (or keeps) text input with the caret at {x, y, w, h} in pixels.
  static void Start(int32_t x, int32_t y, int32_t w, int32_t h);
  // Moves the candidate window along with the caret while input runs.
  static void SetCaretRect(int32_t x, int32_t y, int32_t w, int32_t h);
  static void Stop();
  static bool IsActive();
  // The last caret rectangle given, {x, y, w, h}.
  static void GetCaretRect(int32_t rect[4]);
  // Milliseconds per caret blink phase.
  static uint32_t GetCaretBlinkTime();
  // Throws away what the input method is composing.
  static void CancelComposition();
  // How many cancels were asked (what the layer was told, display or not).
  static uint32_t CancelCount();
  // Whether the user's first preferred language is Korean.
  static bool InputLanguageIsKorean();
};

}  // namespace platform
