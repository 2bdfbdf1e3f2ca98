/*
 * Passes each input to the base screen first, then lets it skip ahead; the kind check in the
 * helper keeps a late input from advancing past some other screen.
 */
#include "frontend/LogoScreen.h"

#include "frontend/FrontEndFlow.h"

namespace {
void SkipLogo() {
  if (FrontEndFlow::CurrentKind() == FrontEndFlow::kLogo) FrontEndFlow::Advance();
}
}  // namespace

void LogoScreen::OnLButtonDown(float x, float y, uint32_t modifiers) {
  UIScreen::OnLButtonDown(x, y, modifiers);
  SkipLogo();
}

void LogoScreen::OnChar(uint32_t character) {
  UIScreen::OnChar(character);
  if (character == 32) SkipLogo();
}

void LogoScreen::OnKeyEnter(uint32_t modifiers) {
  UIScreen::OnKeyEnter(modifiers);
  SkipLogo();
}

void LogoScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  SkipLogo();
}
