#pragma once
#include <cstdint>
#include <string>

class UIScreen;

// What the in-game interface needs of the program's one message box, which
// the front end implements and the shell hands over (the interface sits below
// the front end): the screen itself, its mode and text, its callbacks and its
// three flags.
class MessageDialogWindow {
 public:
  // Called with the id of the control that ran it (a key runs the callback of
  // the button it stands for).
  using Callback = void (*)(int32_t controlId);
  // 0 OK, 1 yes/no, 2 a single button.
  static constexpr int32_t kOk = 0, kYesNo = 1, kSingle = 2;

  virtual ~MessageDialogWindow() = default;
  virtual UIScreen* Screen() = 0;
  virtual void SetMode(int32_t mode) = 0;
  virtual void SetText(const std::u16string& text) = 0;
  // The text of an id of the dialog's own text table (empty when absent).
  virtual std::u16string TextOf(int32_t id) = 0;
  // first: OK and yes; second: no and the single button.
  virtual void SetCallbacks(Callback first, Callback second) = 0;
  virtual void SetModal(bool modal) = 0;
  virtual void ShowExtra(bool on) = 0;
  // The local player's side's look when set, else side 1's.
  virtual void SetSideLook(bool useLocalSide) = 0;
};
