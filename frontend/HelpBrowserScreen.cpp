/*
 * Runs a two-page help viewer as two stacked screens, the frame below and the current page above
 * it. Showing the frame fills the page and title lists for the local side, takes over input,
 * console and cursor, then opens the first page. Stepping exchanges the page, and closing undoes
 * the takeover from whichever of the two screens got the request.
 */
#include "frontend/HelpBrowserScreen.h"

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/InGameMenus.h"
#include "hud/InGameInterface.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIWidget.h"

HelpBrowserScreen* HelpBrowserScreen::current = nullptr;

namespace {

struct SideLook {
  int32_t pages[2];
  int32_t titles[2];
  int32_t picture;
  // Rest and hover images of the step back, step forward and close buttons.
  int32_t buttons[3][2];
};
// Indexed by side minus one. Within a row, pages and titles run in parallel, so entry i of one
// belongs to entry i of the other.
constexpr SideLook kLooks[2] = {{{56, 58}, {51, 53}, 437, {{546, 547}, {544, 545}, {542, 543}}},
                                {{57, 59}, {52, 54}, 387, {{394, 395}, {392, 393}, {389, 391}}}};

}  // namespace

void HelpBrowserScreen::OnShow() {
  UIScreen::OnShow();
  current = this;
  // The lists are appended to below, so a second showing without this would hold four entries and
  // stepping would visit the pages twice.
  pages_.clear();
  titles_.clear();
  InputContextStack::Push(InputContextStack::kMenus);
  // LocalSide must give 1 or 2 here, as the table has just two rows.
  const SideLook& look = kLooks[InGameMenus::LocalSide() - 1];
  for (int i = 0; i < 2; ++i) {
    pages_.push_back(look.pages[i]);
    titles_.push_back(look.titles[i]);
  }
  if (auto* picture = dynamic_cast<UIImage*>(GetControlById(kSidePicture))) picture->SetImageIndex(look.picture);
  const int32_t ids[3] = {kBack, kForward, kClose};
  for (int i = 0; i < 3; ++i)
    if (auto* button = dynamic_cast<UIButton*>(GetControlById(ids[i]))) {
      button->SetImageIndex(look.buttons[i][0]);
      button->SetHoverImage(look.buttons[i][1]);
    }
  InGameInterface::FadeConsoleOut();
  if (InGameMenus::services.showGameCursor) InGameMenus::services.showGameCursor(false);
  FrontEndCursor::Create();
  FrontEndCursor::SetHidden(false);
  at_ = 0;
  ShowTitle();
  InGameInterface::consoleShown = 0;
  currentPage_ = pages_[0];
  FrontEndFlow::GoTo(currentPage_);
}

void HelpBrowserScreen::ShowTitle() {
  auto* title = dynamic_cast<UILabel*>(GetControlById(kTitle));
  if (!title || titles_.empty()) return;
  Z_String text;
  FrontEndLooks::GetScreenText(this, uint32_t(titles_[size_t(at_)]), text);
  title->SetText(text);
}

void HelpBrowserScreen::Step(int32_t direction) {
  if (pages_.empty()) return;
  const int32_t count = int32_t(pages_.size());
  // The added count keeps a step back from going negative: from 0, -1 % 2 is -1, plus 2 is 1, the
  // last page. Forward from 1 gives 2 % 2 = 0.
  at_ = ((at_ + direction) % count + count) % count;
  ShowTitle();
  currentPage_ = pages_[size_t(at_)];
  // Switch rather than GoTo, because Close leaves exactly two screens and so counts on a single
  // page above the frame.
  FrontEndFlow::Switch(currentPage_);
}

void HelpBrowserScreen::Close() {
  // The page, then the browser.
  FrontEndFlow::Leave();
  FrontEndFlow::Leave();
  InGameInterface::FadeConsoleIn();
  InputContextStack::Pop();
  FrontEndCursor::SetHidden(true);
  FrontEndCursor::Release();
  if (current) current->currentPage_ = -1;
  // On the way back to the game menu the game cursor and the console flag stay off; they are
  // restored further down, for a direct return to the battle. The flag is cleared so that the next
  // closing does not take this branch again.
  if (InGameMenus::openedFromGameMenu) {
    InGameMenus::openedFromGameMenu = 0;
    FrontEndFlow::GoTo(FrontEndFlow::kGameMenu);
    return;
  }
  if (InGameMenus::services.showGameCursor) InGameMenus::services.showGameCursor(true);
  InGameInterface::consoleShown = 1;
}

void HelpBrowserScreen::OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) {
  UIScreen::OnControlEvent(kind, widget, arg);
  if (kind != kEventButtonClicked || !widget) return;
  switch (widget->id) {
    case kForward: Step(1); break;
    case kBack: Step(-1); break;
    case kClose: Close(); break;
    default: break;
  }
}

void HelpBrowserScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  Close();
}

void HelpPageScreen::OnKeyEscape(uint32_t modifiers) {
  UIScreen::OnKeyEscape(modifiers);
  HelpBrowserScreen::Close();
}
