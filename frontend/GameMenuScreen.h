#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "ui/UIScreen.h"

class UIWidget;

// The in-game menu (screen kind 49): options, load, save, help, restart,
// quit, the mission log and resume, over the running battle. In a local game
// it pauses the battle's sounds while it is up; a network game offers no
// restart, mission log, load or save.
class GameMenuScreen : public UIScreen {
 public:
  static constexpr int32_t kOptions = 1074, kLoad = 1075, kSave = 1076, kHelp = 1077, kRestart = 1078,
                           kQuit = 1079, kMissionLog = 1080, kResume = 1404, kTitle = 1707, kSidePicture = 1580;
  static constexpr int32_t kRestartText = 5200;
  static constexpr int32_t kSidePictures[2] = {897, 896};
  // The buttons' text colour for each side, and under the pointer.
  static constexpr uint32_t kSideColors[2] = {0xFFE8C060u, 0xFFD04030u};
  static constexpr uint32_t kHoverColor = 0xFFFFFFFFu;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  // The buttons' states each frame; the timeline stands still.
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // Back to the battle: the menu goes, its input context with it, the sounds
  // resume and the console returns.
  static void Resume();
  Z_Color TextColor() const { return textColor_; }

 private:
  void Enable(int32_t id, bool on);
  UIWidget* Control(int32_t id) const;
  void ShowQuitMenu();

  static constexpr int32_t kButtons[8] = {kOptions, kLoad, kSave, kHelp, kRestart, kQuit, kMissionLog, kResume};
  UIWidget* buttons_[8] = {};
  Z_Color textColor_{kSideColors[0]};
  // The menu key's road opens the menu with the battle's input off, so no key
  // reaches the screen: Escape is read here, a press after it was seen up.
  bool escapeSeenUp_ = false;
};
