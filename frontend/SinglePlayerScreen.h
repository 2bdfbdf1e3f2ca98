#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIWidget;

// The single-player menu (kind 8): the two campaigns, skirmish, the
// tutorials and back, each button with a pair of description texts shown
// while the pointer is over it. The evil-side campaign asks once to be
// unlocked; the answer is kept in the profile.
class SinglePlayerScreen : public UIScreen {
 public:
  static constexpr int32_t kGoodCampaign = 256, kEvilCampaign = 260, kSkirmish = 636, kTutorials = 639, kBack = 328;
  // The description pairs of highlights 2..6.
  static constexpr int32_t kPairs[5][2] = {{258, 259}, {262, 263}, {637, 638}, {640, 641}, {329, 330}};
  static constexpr uint32_t kUnlockQuestionText = 14;
  static constexpr int32_t kEvilSideBit = 19;
  // Where the opening animation stands still.
  static constexpr float kRestPosition = 0.3837143f;
  static constexpr int32_t kSkirmishKind = 44;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  // The base hover tracking, then the first enabled button under the pointer
  // picks the highlight.
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;

  void SetHighlight(int32_t highlight);
  int32_t Highlight() const { return highlight_; }
  bool UnlockPending() const { return unlockPending_; }
  static SinglePlayerScreen* Instance();

 private:
  static void UnlockYes(int32_t);
  static void UnlockNo(int32_t);
  void GoTo(int32_t kind);

  int32_t highlight_ = -1;
  bool unlockPending_ = false;
  UIWidget* buttons_[5] = {};
  UIWidget* pairs_[5][2] = {};
};
