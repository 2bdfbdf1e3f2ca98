#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UILabel;
class UIWidget;
class Z_Random;

// The tutorials (kind 45): four buttons, each with a picture effect that
// restarts now and then; the button under the pointer grows about its centre
// and names its tutorial in the title and description, which fade in.
// Starting one hands the game its map and script.
class TutorialScreen : public UIScreen {
 public:
  static constexpr int kTutorials = 4;
  static constexpr int32_t kButtons[kTutorials] = {2006, 2007, 2008, 2009};
  static constexpr int32_t kBack = 2011, kTitle = 2012, kDescription = 2013;
  static constexpr int32_t kEffects[kTutorials] = {2014, 2015, 2016, 2017};
  // Title and description texts by tutorial.
  static constexpr int32_t kTitleTexts[kTutorials] = {282, 1108, 1109, 1110};
  static constexpr int32_t kDescriptionTexts[kTutorials] = {283, 1111, 1112, 1113};
  // The progress bits of the four tutorials and the button pictures: done
  // and not done for the good side's three, and for the evil side's one.
  static constexpr int32_t kFirstProgressBit = 21;
  static constexpr int32_t kGoodDone = 347, kGoodOpen = 348, kEvilDone = 344, kEvilOpen = 345;
  static constexpr float kHoverScale = 1.3f;
  static constexpr float kScaleRate = 0.01f, kFadeRate = 0.0025f;  // of the change per millisecond
  static constexpr int32_t kEffectMinMs = 3000, kEffectMaxMs = 9000;
  static constexpr int32_t kSinglePlayerKind = 8;

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // Writes tutorial t's map, script and slot 0 and leaves for the battle.
  static void StartTutorial(int32_t t);
  static const char* LevelOf(int32_t t);
  static const char* ScriptOf(int32_t t);

  float Scale(int t) const { return scale_[t]; }
  float DescriptionFade() const { return fade_; }
  int32_t Hovered() const { return hovered_; }
  uint32_t NextEffect(int t) const { return nextEffect_[t]; }
  static Z_Random& LocalRandom();
  static TutorialScreen* Instance();

 private:
  void Place(int t);
  void Hover(int32_t t);

  UIWidget* buttons_[kTutorials] = {};
  UIWidget* effects_[kTutorials] = {};
  UILabel* title_ = nullptr;
  UILabel* description_ = nullptr;
  float baseX_[kTutorials] = {}, baseY_[kTutorials] = {}, baseW_[kTutorials] = {}, baseH_[kTutorials] = {};
  float scale_[kTutorials] = {1.0f, 1.0f, 1.0f, 1.0f};
  float scaleFrom_[kTutorials] = {1.0f, 1.0f, 1.0f, 1.0f};
  float scaleTo_[kTutorials] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t scaleStart_[kTutorials] = {};
  uint32_t nextEffect_[kTutorials] = {};
  int32_t hovered_ = -1;
  float fade_ = 0.0f, fadeFrom_ = 0.0f, fadeTo_ = 0.0f;
  uint32_t fadeStart_ = 0;
  uint32_t now_ = 0;
};
