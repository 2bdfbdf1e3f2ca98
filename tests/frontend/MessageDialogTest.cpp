// The message dialog as the in-game interface shows it: each mode's buttons,
// Enter and Escape, modal or not, with callbacks or without; callbacks that
// take the dialog down or put the next message up; the two side looks; and
// definitions that lack one of its controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/InputContextStack.h"
#include "foundation/Z_String.h"
#include "frontend/MessageDialog.h"
#include "hud/InGameInterface.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitAnimation.h"
#include "tools/kit/KitScreen.h"
#include "ui/ScreenDefinition.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

int32_t gFirst = 0, gSecond = 0;
void First(int32_t id) { gFirst = id; }
void Second(int32_t id) { gSecond = id; }

enum DialogInput { kMiddle, kLeft, kRight, kEnter, kEscape };
const char* const kActionNames[] = {"middle", "left", "right", "Enter", "Escape"};

class MessageDialogTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    InGameInterface::makeMessageDialog = [] { return static_cast<MessageDialogWindow*>(new MessageDialog); };
    // A base of two contexts, so a second pop would show.
    InputContextStack::Reset(InputContextStack::kMenus);
    InputContextStack::Push(0);
    gFirst = gSecond = 0;
  }
  void TearDown() override {
    InGameInterface::Shutdown();
    InGameInterface::makeMessageDialog = nullptr;
    MessageDialog::localSideHook = nullptr;
    FrontEndFixture::TearDown();
  }
  MessageDialog* Dialog() { return static_cast<MessageDialog*>(InGameInterface::MessageDialog()); }
  static void ClickAt(const kit::DemoStartRect& r) {
    int32_t x = 0, y = 0;
    Pixel(r.x + r.width / 2, r.y + r.height / 2, x, y);
    UIManager::LButtonDown(x, y, 0);
    UIManager::LButtonUp(x, y, 0);
  }
  static void Act(DialogInput action) {
    const kit::DemoMessageButton* b = kit::DemoMessageButtons();
    switch (action) {
      case kMiddle: ClickAt(b[0].rect); break;
      case kLeft: ClickAt(b[1].rect); break;
      case kRight: ClickAt(b[2].rect); break;
      case kEnter: UIManager::KeyEnter(0); break;
      case kEscape: UIManager::KeyEscape(0); break;
    }
  }
  bool Show(int32_t mode, bool callbacks, bool modal) {
    const std::u16string text = u"Go on?";
    switch (mode) {
      case 0: return InGameInterface::ShowMessage(text, callbacks ? &First : nullptr, false, false, modal);
      case 1:
        return InGameInterface::ShowYesNo(text, callbacks ? &First : nullptr, callbacks ? &Second : nullptr, false,
                                          false, modal);
      default: return InGameInterface::ShowNotice(text, callbacks ? &Second : nullptr, false, false, modal);
    }
  }
  UIImage* Image(int32_t id) { return dynamic_cast<UIImage*>(Dialog()->GetControlById(id)); }
};

TEST_F(MessageDialogTest, ButtonsAndKeysByModeModalAndCallbacks) {
  // What each place or key answers in each mode: the callback run (0 none,
  // 1 first, 2 second) with the control id it is given.
  struct Answer {
    int which;
    int32_t id;
  };
  const Answer kAnswers[3][5] = {
      {{1, 1063}, {0, 0}, {0, 0}, {1, 1063}, {1, 1063}},     // OK
      {{0, 0}, {1, 1405}, {2, 1406}, {1, 1405}, {2, 1406}},  // yes/no
      {{2, 1407}, {0, 0}, {0, 0}, {0, 0}, {2, 1407}},        // single button: Enter runs the unset first
  };
  for (int32_t mode = 0; mode < 3; ++mode)
    for (int action = kMiddle; action <= kEscape; ++action)
      for (bool modal : {false, true})
        for (bool callbacks : {false, true}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << kActionNames[action] << (modal ? ", modal" : "")
                                          << (callbacks ? ", callbacks" : ""));
          InGameInterface::HideMessageBox();
          InputContextStack::Reset(InputContextStack::kMenus);
          InputContextStack::Push(0);
          gFirst = gSecond = 0;
          ASSERT_TRUE(Show(mode, callbacks, modal));
          ASSERT_EQ(UIManager::GetTopScreen(), Dialog()->Screen());
          EXPECT_EQ(InputContextStack::Depth(), 3);
          EXPECT_EQ(InputContextStack::Top(), InputContextStack::kMenus);
          Act(DialogInput(action));
          const Answer& a = kAnswers[mode][action];
          // Enter in mode 2 and Escape in every mode answer even without a button.
          const bool answered = a.which != 0 || action == kEnter;
          EXPECT_EQ(gFirst, callbacks && a.which == 1 ? a.id : 0);
          EXPECT_EQ(gSecond, callbacks && a.which == 2 ? a.id : 0);
          const bool closed = modal && answered;
          EXPECT_EQ(UIManager::IsScreenShown(Dialog()), !closed);
          EXPECT_EQ(InputContextStack::Depth(), closed ? 2 : 3);
          EXPECT_EQ(Dialog()->IsModal(), modal && !closed);
        }
}

TEST_F(MessageDialogTest, ModalCloseLeavesWhatTheCallbackDid) {
  // The callback takes the dialog down itself, as the front end's do: the
  // dialog leaves once and one context is popped.
  ASSERT_TRUE(InGameInterface::ShowYesNo(
      u"Quit?",
      [](int32_t) {
        InGameInterface::HideMessageBox();
        InputContextStack::Pop();
      },
      nullptr, false, false, true));
  UIManager::KeyEnter(0);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(InputContextStack::Depth(), 2);

  // The callback puts the next message up: it stays, modal, with its own
  // buttons, and closes on its own answer.
  ASSERT_TRUE(InGameInterface::ShowYesNo(
      u"Save first?",
      [](int32_t id) {
        gFirst = id;
        InGameInterface::ShowNotice(u"Saved.", &Second, false, false, true);
      },
      nullptr, false, false, true));
  EXPECT_EQ(InputContextStack::Depth(), 3);
  UIManager::KeyEnter(0);
  EXPECT_EQ(gFirst, 1405);
  EXPECT_TRUE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(Dialog()->Mode(), MessageDialogWindow::kSingle);
  EXPECT_TRUE(Dialog()->IsModal());
  EXPECT_EQ(InputContextStack::Depth(), 3);
  UIManager::KeyEscape(0);
  EXPECT_EQ(gSecond, 1407);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(InputContextStack::Depth(), 2);

  // Taken down and shown again from the callback: the new showing stays.
  ASSERT_TRUE(InGameInterface::ShowMessage(
      u"Again",
      [](int32_t) {
        InGameInterface::HideMessageBox();
        InputContextStack::Pop();
        InGameInterface::ShowMessage(u"Once more", nullptr, false, false, true);
      },
      false, false, true));
  UIManager::KeyEnter(0);
  EXPECT_TRUE(InGameInterface::IsMessageBoxShown());
  EXPECT_EQ(InputContextStack::Depth(), 3);
}

TEST_F(MessageDialogTest, TextsExtraControlAndSideLooks) {
  ASSERT_TRUE(InGameInterface::ShowMessageByTextId(4, nullptr, false, false, false));
  auto* label = dynamic_cast<UILabel*>(Dialog()->GetControlById(kit::kDemoMessageTextLabel));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::u16string(label->text.GetWide()), u"Press to begin");
  ASSERT_TRUE(InGameInterface::ShowNoticeByTextId(999, nullptr, false, false, false));
  EXPECT_EQ(std::u16string(label->text.GetWide()), u"") << "an absent id gives an empty text";
  EXPECT_TRUE(InGameInterface::IsMessageBoxShown());

  UIImage* extra = Image(kit::kDemoMessageExtra);
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(extra->hidden);
  InGameInterface::HideMessageBox();
  ASSERT_TRUE(InGameInterface::ShowMessage(u"Victory", nullptr, true, true, false));
  EXPECT_FALSE(extra->hidden);

  // Each pair swaps both ways, on images and buttons alike, and the timeline
  // stands at the side's mark.
  UIImage* panel = Image(0);
  auto* ok = dynamic_cast<UILabel*>(Dialog()->GetControlById(1063));
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(ok, nullptr);
  for (int round = 0; round < 2; ++round) {
    ApplyDialogSideLook(*Dialog(), 2);
    EXPECT_EQ(panel->imageIndex, int32_t(kit::kDemoSideLooks[0][1]));
    EXPECT_EQ(ok->imageIndex, int32_t(kit::kDemoSideLooks[1][1]));
    EXPECT_EQ(extra->imageIndex, int32_t(kit::kDemoSideLooks[2][1]));
    EXPECT_FLOAT_EQ(Dialog()->GetTimelinePosition(), kit::kDemoMessageMarks[1]);
    EXPECT_FALSE(Dialog()->IsTimelinePlaying());
    ApplyDialogSideLook(*Dialog(), 1);
    EXPECT_EQ(panel->imageIndex, int32_t(kit::kDemoSideLooks[0][0]));
    EXPECT_EQ(ok->imageIndex, int32_t(kit::kDemoSideLooks[1][0]));
    EXPECT_EQ(extra->imageIndex, int32_t(kit::kDemoSideLooks[2][0]));
    EXPECT_FLOAT_EQ(Dialog()->GetTimelinePosition(), kit::kDemoMessageMarks[0]);
  }
  // The local side's look when asked for: side 2 here.
  MessageDialog::localSideHook = [] { return int32_t(2); };
  InGameInterface::HideMessageBox();
  ASSERT_TRUE(InGameInterface::ShowMessage(u"Defeat", nullptr, true, false, false));
  EXPECT_EQ(panel->imageIndex, int32_t(kit::kDemoSideLooks[0][1]));
  InGameInterface::HideMessageBox();
  ASSERT_TRUE(InGameInterface::ShowMessage(u"Notice", nullptr, false, false, false));
  EXPECT_EQ(panel->imageIndex, int32_t(kit::kDemoSideLooks[0][0]));
}

TEST_F(MessageDialogTest, DefinitionsWithoutAControlStillWork) {
  for (int32_t without : {1063, 1405, 1406, 1407, 1237, 1600}) {
    SCOPED_TRACE(without);
    ScreenDefinition definition;
    kit::DemoMessageScreen(definition, without);
    MessageDialog dialog;
    ASSERT_TRUE(dialog.CreateFromDefinitionCopy(definition));
    EXPECT_EQ(dialog.GetControlById(without), nullptr);
    for (int32_t mode = 0; mode < 3; ++mode)
      for (int action = kMiddle; action <= kEscape; ++action) {
        InGameInterface::ShowScreen(&dialog, true);
        dialog.SetMode(mode);
        dialog.SetText(u"Text");
        dialog.SetCallbacks(&First, &Second);
        dialog.SetSideLook(false);
        dialog.ShowExtra(true);
        dialog.SetModal(true);
        Act(DialogInput(action));
        UIManager::RemoveScreen(&dialog);
      }
    InputContextStack::Reset(InputContextStack::kMenus);
  }
}

}  // namespace
