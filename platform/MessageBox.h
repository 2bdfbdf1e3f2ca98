#pragma once

namespace platform {

// A modal error message: always written to stderr as "caption: text", and shown in an
// SDL message box when a display is available. Texts are UTF-8.
void ShowErrorBox(const char* caption, const char* text);

// Whether a display to show message boxes on exists (not under the headless drivers).
bool DisplayAvailable();

// Tests replace the display with a recorder; null restores the real display.
using MessageBoxHook = void (*)(const char* caption, const char* text);
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace platform
