#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// The joining dialog (kind 48) over the network game browser: it begins the
// session's join of the address the browser stored and waits for the
// session's answer. Once joined, and never sooner than 750 ms after it was
// shown, it plays the closing part of its timeline (after its third mark)
// and hands over to the staging room (kind 41). A refused join shows the
// reason and relabels the button; cancel returns to the browser with a fresh
// client session.
class JoiningScreen : public UIScreen {
 public:
  static constexpr int32_t kKind = 48;
  static constexpr int32_t kCancel = 1062, kStatus = 1232, kEffects[2] = {1322, 1323};
  static constexpr uint32_t kCancelText = 9000, kBackText = 9015, kWaitingText = 4100;
  static constexpr uint32_t kMinimumShowMs = 750;
  static constexpr int32_t kStagingKind = 41;
  // Game modes: a local-network game, and the command line's join.
  static constexpr uint32_t kLocalNetworkGame = 3, kCommandLineGame = 5;

  static JoiningScreen* Instance();

  void OnShow() override;
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;

  // The session's notices while the dialog waits.
  static void OnSessionEvent(int32_t type, int32_t a, int32_t b, void* user);
  static void FinishJoin(void* screen);
  static void StopEffects(void* screen);
  void Cancel();

  uint8_t connected = 0;
  uint32_t shownAt = 0;
  // One joining dialog for the program: its flags are the program's.
  static uint8_t finished;
  static uint8_t cancelled;
  // The frame time (the flow's clock by default).
  static uint32_t (*clock)();

 private:
  void SetEffects(bool on);
  void SetButtonText(uint32_t id);
  void SetStatusText(uint32_t id);
};
