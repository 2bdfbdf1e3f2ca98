/*
 * Passes text input requests to SDL and keeps the active flag, caret rectangle and cancel count in
 * one static record. Each request updates the record first and reaches SDL only while its video
 * subsystem is up; the getters read the record alone.
 */
#include "platform/TextInput.h"

#include <SDL.h>

namespace platform {
namespace {

struct State {
  bool active = false;
  uint32_t cancels = 0;
  int32_t rect[4] = {0, 0, 0, 0};
};

State& S() {
  static State state;
  return state;
}

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void Remember(int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t* r = S().rect;
  r[0] = x;
  r[1] = y;
  r[2] = w;
  r[3] = h;
  if (!VideoUp()) return;
  SDL_Rect sr{x, y, w, h};
  SDL_SetTextInputRect(&sr);
}

}  // namespace

void TextInput::Start(int32_t x, int32_t y, int32_t w, int32_t h) {
  S().active = true;
  Remember(x, y, w, h);
  if (VideoUp()) SDL_StartTextInput();
}

void TextInput::SetCaretRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // A caret moved while input is off is ignored, so the recorded rectangle stays as it was.
  if (S().active) Remember(x, y, w, h);
}

void TextInput::Stop() {
  S().active = false;
  if (VideoUp()) SDL_StopTextInput();
}

bool TextInput::IsActive() { return S().active; }

void TextInput::GetCaretRect(int32_t rect[4]) {
  for (int i = 0; i < 4; ++i) rect[i] = S().rect[i];
}

// The common desktop default; SDL does not report the system's setting.
uint32_t TextInput::GetCaretBlinkTime() { return 530; }

void TextInput::CancelComposition() {
  ++S().cancels;
  if (VideoUp()) SDL_ClearComposition();
}

uint32_t TextInput::CancelCount() { return S().cancels; }

bool TextInput::InputLanguageIsKorean() {
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return false;
  const char* l = locales[0].language;
  // The end of the string is checked too, so that a longer code such as "kok" does not match.
  const bool korean = l && (l[0] == 'k' || l[0] == 'K') && (l[1] == 'o' || l[1] == 'O') && l[2] == 0;
  SDL_free(locales);
  return korean;
}

}  // namespace platform
