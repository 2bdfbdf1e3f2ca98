#pragma once
#include <cstdint>
#include <string>

#include "hud/MessageDialogWindow.h"
#include "ui/UIScreen.h"

class UIWidget;

// The program's one message box (screen definition 56), in battle and in the
// front end alike: a text with OK, a yes/no question, or a text with one
// single button. The in-game interface shows it and hands it its text, mode
// and callbacks; this is the dialog itself: its buttons, keys and look.
//
// A modal dialog closes itself after a button or key: it leaves the screen
// stack and pops the input context it pushed, but only when it is still
// shown and no new message was put up meanwhile (a callback may take it down
// itself or show the next message). A dialog that is not modal stays up; its
// callbacks take it down.
class MessageDialog : public UIScreen, public MessageDialogWindow {
 public:
  static constexpr int32_t kDefinition = 56;
  static constexpr int32_t kOkButton = 1063, kYesButton = 1405, kNoButton = 1406, kSingleButton = 1407;
  static constexpr int32_t kTextLabel = 1237, kExtraControl = 1600;

  MessageDialog();
  ~MessageDialog() override;

  // The base build (from an index, a copy or a file), then the controls:
  // any of them may be missing, and its behaviour is left out.
  bool CreateFromDefinition(uint32_t handle) override;
  // The controls are forgotten with the build.
  void Release() override;
  void OnShow() override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // MessageDialogWindow.
  UIScreen* Screen() override { return this; }
  void SetMode(int32_t mode) override;
  void SetText(const std::u16string& text) override;
  std::u16string TextOf(int32_t id) override;
  void SetCallbacks(Callback first, Callback second) override;
  void SetModal(bool on) override { modal_ = on; }
  void ShowExtra(bool on) override;
  void SetSideLook(bool useLocalSide) override;

  int32_t Mode() const { return mode_; }
  bool IsModal() const { return modal_; }
  // The local player's side (1 good, 2 evil), which the shell installs;
  // without it the local side is 1.
  static int32_t (*localSideHook)();

 private:
  // Runs the callback for the control, then the modal close.
  void Answer(Callback callback, int32_t controlId);

  Callback first_ = nullptr;
  Callback second_ = nullptr;
  int32_t mode_ = 0;
  bool modal_ = false;
  // Counts the shows and messages: a modal close after a callback happens
  // only when no new one came.
  uint32_t serial_ = 0;
  UIWidget* buttons_[4] = {};
  UIWidget* text_ = nullptr;
  UIWidget* extra_ = nullptr;
};

// The look the program's dialogs share: the first image of each pair
// (440, 928), (441, 929), (442, 927) for side 1, the second for any other
// side, on every image, label and button; then the timeline stands at its
// first mark (side 1) or its second (side 2).
void ApplyDialogSideLook(UIScreen& screen, int32_t side);
