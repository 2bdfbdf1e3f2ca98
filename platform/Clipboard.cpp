/*
 * Reads and writes the clipboard text through one of two backends, chosen at each call by a shared
 * flag: SDL's clipboard, or a text held in the process. The SDL paths check for the video
 * subsystem first and answer false without it.
 */
#include "platform/Clipboard.h"

#include <SDL.h>

namespace platform {
namespace {

struct State {
  bool memory = false;
  bool memoryHasText = false;
  std::string memoryText;
};

State& S() {
  static State state;
  return state;
}

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool Clipboard::HasText() {
  if (S().memory) return S().memoryHasText;
  return VideoUp() && SDL_HasClipboardText() == SDL_TRUE;
}

bool Clipboard::GetText(std::string& out) {
  State& s = S();
  if (s.memory) {
    if (!s.memoryHasText) return false;
    out = s.memoryText;
    return true;
  }
  if (!VideoUp() || SDL_HasClipboardText() != SDL_TRUE) return false;
  // SDL hands over an allocated copy, which is released with SDL_free once out holds its own.
  char* text = SDL_GetClipboardText();
  if (!text) return false;
  out = text;
  SDL_free(text);
  return true;
}

bool Clipboard::SetText(const std::string& text) {
  State& s = S();
  if (s.memory) {
    s.memoryText = text;
    s.memoryHasText = true;
    return true;
  }
  return VideoUp() && SDL_SetClipboardText(text.c_str()) == 0;
}

void Clipboard::UseMemoryBackend(bool memory) { S().memory = memory; }

void Clipboard::ClearMemory() {
  S().memoryText.clear();
  S().memoryHasText = false;
}

}  // namespace platform
