#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

class UILabel;
class UIWidget;

// The story after a campaign battle (kind 20): the mission's story text
// scrolls through its window for exactly as long as the story's narration
// plays, with the sound effects muted and the music lowered. Its end, a
// click, Space, Enter or Escape finish it: the sounds come back, the screen
// fades, and the battle's end goes on, or after a campaign's last mission
// its ending credits roll.
class MissionStoryScreen : public UIScreen {
 public:
  static constexpr int32_t kText = 2050, kWindow = 2052;
  static constexpr int32_t kDecorations[4] = {2049, 2051, 2053, 2054};
  static constexpr int32_t kGoodLastMission = 8, kEvilLastMission = 18;
  // The battle's results: the application state that shows them over the battle.
  static constexpr int32_t kBattleEndState = 16;
  static constexpr float kMusicCeiling = 0.3f, kMuteFade = 0.5f, kMusicFade = 0.5f, kMusicBackFade = 2.0f;
  static constexpr uint32_t kFinishFadeMs = 500;

  // The mission the loaded battle's script declared (-1 none); the shell
  // installs it. Missing: no mission, so no story.
  static int32_t (*missionNumber)();

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnChar(uint32_t character) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // Once only: the sounds back, a fade, and the next step queued behind it.
  void Finish();
  // A mission with a story: 0..20 with its record, outside the tutorials.
  static bool HasStory(int32_t mission);
  static MissionStoryScreen* Instance();

  int32_t Mission() const { return mission_; }
  float StartOffset() const { return start_; }
  float EndOffset() const { return end_; }
  float Offset() const;
  uint32_t Duration() const { return duration_; }
  bool Finished() const { return finished_; }
  bool ReachedEnd() const { return reached_; }

 private:
  static void NoStory(void* screen);
  static void AfterStory(void* screen);

  UILabel* text_ = nullptr;
  UIWidget* window_ = nullptr;
  int32_t mission_ = -1;
  int32_t dialogue_ = -1;
  bool savedMute_ = false;
  float savedMusic_ = 1.0f;
  float start_ = 0.0f, end_ = 0.0f;
  uint32_t duration_ = 0, startTime_ = 0;
  bool reached_ = false, finished_ = false;
};
