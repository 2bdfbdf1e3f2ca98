#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UIDropDownList;
class UIEffect;
class UILabel;
class UIWidget;
class Z_Random;
class Z_String;
struct Table108Record;

// The campaign map (kind 9): one side's missions as buttons whose looks say
// whether each is completed, available or coming next. The button under the
// pointer grows and names its mission; the description scrolls up through
// its label in whole pixels, fading at the edges, and the narration plays
// after a pause. A click on a startable mission stores the difficulty, fades
// out and starts the mission's level and script.
class CampaignMapScreen : public UIScreen {
 public:
  static constexpr int kMissions = 21;
  static constexpr int32_t kButtons[kMissions] = {265, 266, 999,  1000, 988,  989,  990,  991,  992,  993, 994,
                                                  995, 1001, 997, 998,  1960, 1961, 1962, 1964, 1959, 1963};
  // The looping picture effects of missions 9..18; the others have none.
  static constexpr int kFirstEffectMission = 9, kEffectCount = 10;
  static constexpr int32_t kEffects[kEffectCount] = {1981, 1966, 1969, 1970, 1980, 1976, 1987, 1967, 1968, 1986};
  static constexpr int32_t kBackground = 267, kSidePicture = 270, kTitle = 274, kDescription = 268, kBack = 332,
                           kReset = 1988, kSideLayout = 1414, kDifficulty = 1488;
  static constexpr int32_t kOverlays[7] = {2061, 2062, 2063, 2064, 2065, 2066, 2067};
  // Pictures by side: the map and the side's emblem.
  static constexpr int32_t kGoodMap = 45, kEvilMap = 43, kGoodEmblem = 46, kEvilEmblem = 47;
  // Button faces by state (available, completed, coming next), good and evil.
  static constexpr int32_t kGoodFaces[3] = {348, 347, 349}, kEvilFaces[3] = {345, 344, 346};
  static constexpr uint32_t kResetQuestionText = 412, kMissingMissionsText = 5501;
  enum State : int32_t { kAvailable = 0, kCompleted = 1, kComingNext = 2, kHidden = 3 };
  static constexpr float kHoverScale = 1.3f;
  static constexpr float kScaleRate = 0.01f, kFadeRate = 0.0025f;  // of the change per millisecond
  static constexpr float kScrollRate = 0.00002f;                    // screen heights per millisecond
  static constexpr float kEdge = 0.035f, kEdgeFactor = 28.571428f, kDescriptionStart = 0.04f;
  static constexpr uint32_t kNarrationDelayMs = 2000, kRestartDelayMs = 100, kStartFadeMs = 500;
  static constexpr int32_t kEffectMinMs = 3000, kEffectMaxMs = 9000;
  static constexpr int32_t kPulsingMission = 4;
  static constexpr float kPulsePhaseRate = 0.0041887905f;  // one cycle in 1500 ms
  static constexpr int32_t kSinglePlayerKind = 8;

  // What the screen asks of the game: the game setup's difficulty (the
  // shell installs it; missing, only the profile keeps the choice).
  static void (*setGameDifficulty)(int32_t difficulty);

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void OnHide() override;
  void Update(uint32_t now) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnControlEvent(int32_t kind, UIWidget* widget, int32_t arg) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // The states of every mission from the profile's progress: completed,
  // available (every prerequisite met), coming next (every prerequisite met
  // once the available ones are done), or hidden; then their looks.
  void RefreshMissionStates();
  void RestartEffects();
  // The mission record of an index; null outside 0..20 or for an absent row.
  static const Table108Record* Mission(int32_t mission);
  // A mission's title as the map shows it; false without a record or text.
  static bool MissionTitle(int32_t mission, Z_String& out);
  static bool EvilSide();
  static Z_Random& LocalRandom();
  static CampaignMapScreen* Instance();

  int32_t StateOf(int32_t m) const { return m >= 0 && m < kMissions ? state_[m] : kHidden; }
  int32_t Hovered() const { return hovered_; }
  int32_t Selected() const { return selected_; }
  float Scale(int32_t m) const { return scale_[m]; }
  float TitleFade() const { return fade_; }
  bool DescriptionFinished() const { return finished_; }
  float DescriptionOffset() const;
  UILabel* DescriptionLabel() const { return description_; }
  int32_t HeldBank() const { return heldBank_; }
  int32_t PendingLine() const { return pendingLine_; }
  bool Pulsing() const { return pulsing_; }

  // The answers to the reset question: yes forgets every mission won and
  // saves the profile at once; no changes nothing.
  static void ResetYes(int32_t);
  static void ResetNo(int32_t);

 private:
  static void StartSelected(void* screen);
  void ApplySideLayout();
  void ApplyLook(int32_t m);
  void ShowOverlays();
  void Place(int32_t m, float scale);
  void Grow(int32_t m, float to);
  void Hover(int32_t m);
  void StopNarration();
  void RequestNarration();
  void RestartDescription();
  void SetDescription(const Z_String& text);
  void FadeDescriptionLines();
  UIEffect* EffectOf(int32_t m) const;

  UIWidget* buttons_[kMissions] = {};
  UIEffect* effects_[kEffectCount] = {};
  UIWidget* overlays_[7] = {};
  UIWidget* background_ = nullptr;
  UIWidget* sidePicture_ = nullptr;
  UILabel* title_ = nullptr;
  UILabel* description_ = nullptr;
  UIDropDownList* difficulty_ = nullptr;
  float baseX_[kMissions] = {}, baseY_[kMissions] = {}, baseW_[kMissions] = {}, baseH_[kMissions] = {};
  int32_t state_[kMissions] = {};
  float scale_[kMissions] = {}, scaleFrom_[kMissions] = {}, scaleTo_[kMissions] = {};
  uint32_t scaleStart_[kMissions] = {};
  uint32_t nextEffect_[kMissions] = {};
  int32_t hovered_ = -1, selected_ = -1;
  float fade_ = 0.0f, fadeFrom_ = 0.0f, fadeTo_ = 0.0f;
  uint32_t fadeStart_ = 0;
  // The description: showing (a mission hovered), the last whole-pixel step,
  // finished (passed the top) and when.
  bool showing_ = false, finished_ = true;
  uint32_t scrollTime_ = 0, finishedAt_ = 0;
  float descriptionGrey_ = 1.0f;
  // The narration waiting for its delay, and the bank the playing one holds.
  int32_t pendingBank_ = -1, pendingLine_ = -1, heldBank_ = -1;
  uint32_t pendingSince_ = 0;
  int32_t narrationBank_ = -1, narrationLine_ = -1;
  bool pulsing_ = false;
  bool starting_ = false;
  uint32_t now_ = 0;
};
