#pragma once
#include <cstdint>
#include <string>

#include "ui/UIScreen.h"

class UIImage;
class UILabel;

// The battle window of the timed notices in the top-left corner (screen
// definition 60): up to seven rows of an image and a text that fade in,
// stay for their time, fade out and let the rows below slide up; four more
// notices wait in a queue. The look of a notice comes from the hint-kind
// table (an event's kind) and the hint-style table. Main thread only.
class HintPanel : public UIScreen {
 public:
  static constexpr int32_t kDefinition = 60;
  static constexpr int32_t kRows = 7, kQueued = 4;
  static constexpr int32_t kFirstLabel = 2107, kFirstImage = 2098;
  static constexpr float kGap = 0.004179f;        // added to a label's height for the pitch
  static constexpr float kBaseY = 0.01503757f;    // the first row's top
  static constexpr uint32_t kFadeMs = 50;
  // The kinds and styles the game posts.
  enum Kind : int32_t {
    kNewObjective = 1, kObjectiveComplete = 2, kPlayerLagging = 13, kPlayerCaughtUp = 14, kPlayerOut = 15,
    kPlayerLeft = 18, kSpellCast = 19, kCountdownSide1 = 21, kCountdownOther = 22, kLocalPlayerOut = 23,
    kCountdownReminder = 24
  };
  enum Style : int32_t { kTextStyle = 2, kGearStyle = 3, kTechniqueStyle = 4, kBuildingStyle = 5, kUnitStyle = 6,
                         kSpellStyle = 7 };
  // The types a hint can be about.
  enum HintSubject : int32_t { kUnit, kBuilding, kTechnique, kBattleGear, kSpell };

  // What the panel reads of the layers above it, installed by the shell.
  // Each may be missing: the tick count then stands at the last update's,
  // names are empty, the game type is 0 and a type has no hint.
  struct Services {
    uint32_t (*tickCount)() = nullptr;
    int32_t (*gameType)() = nullptr;
    std::u16string (*playerName)(int32_t player) = nullptr;
    int32_t (*playerSide)(int32_t player) = nullptr;
    // The bottom of the players panel's frame; false when there is none.
    bool (*playersPanelBottom)(float& y) = nullptr;
    // A type's hint text id and image; false when the type has no record.
    bool (*typeHint)(int32_t subject, int32_t type, int32_t& textId, int32_t& image) = nullptr;
  };
  static Services services;

  struct HintEntry {
    uint8_t used = 0;
    int32_t image = -1;
    int32_t textId = -1;     // -1: the literal text
    std::u16string text;
    uint32_t duration = 0;   // ms
    uint32_t start = 0;      // tick count when it became visible
    float y = 0.0f;
    int32_t row = -1;        // place from the top, -1 free
    uint32_t lastAnimate = 0;
    int32_t kind = -1;       // the event kind it came from (-1 a style's)
  };

  // The panel the game posts to (null while none is built).
  static HintPanel* Current() { return current_; }
  ~HintPanel() override;

  // Builds the screen, then TakeControls.
  bool Create(int32_t index) override;
  // Finds the 14 row controls, takes the base alphas, clears the entries;
  // active from then on.
  void TakeControls();
  void Release() override;

  void PostEvent(int32_t kind);
  // text, a space and the kind's text (from the panel's own text table).
  void PostEventWithText(int32_t kind, const std::u16string& text);
  void PostEventForPlayer(int32_t kind, int32_t player);
  // The look of kind 0 with a given text.
  void PostMessage(const std::u16string& text);
  void PostStyled(int32_t textId, int32_t style, int32_t image);
  // A type's hint (ignored for -1 or a type without a record).
  void PostTypeHint(int32_t subject, int32_t type);
  void PostUnitHint(int32_t type) { PostTypeHint(kUnit, type); }
  void PostBuildingHint(int32_t type) { PostTypeHint(kBuilding, type); }
  void PostTechniqueHint(int32_t type) { PostTypeHint(kTechnique, type); }
  void PostBattleGearHint(int32_t type) { PostTypeHint(kBattleGear, type); }
  void PostSpellHint(int32_t type) { PostTypeHint(kSpell, type); }
  // Whether a row or a queued notice of an event kind is up, and its end
  // (its rows fade out now, its queued notices go).
  bool IsKindShowing(int32_t kind) const;
  void EndKind(int32_t kind);

  // Once a frame with the system tick count: the rows age, end, slide and fade.
  void TimedUpdate(uint32_t now);

  // The rows that fit above the HUD (0..7) and the row pitch.
  int32_t Capacity() const;
  float Pitch() const;

  HintEntry rows[kRows];
  HintEntry queued[kQueued];
  float baseY = kBaseY;
  uint8_t active = 0;

 private:
  static HintPanel* current_;
  void Post(HintEntry entry, float durationSeconds);
  void ClearEntries();
  uint32_t Now() const;

  UILabel* labels_[kRows] = {};
  UIImage* images_[kRows] = {};
  float imageAlpha_ = 1.0f, labelAlpha_[2] = {1.0f, 1.0f};
  uint32_t lastNow_ = 0;
};

// A hint table's duration in seconds as whole ms: negative or not finite is
// 0, beyond the u32 range its top.
uint32_t HintDurationMs(float seconds);
