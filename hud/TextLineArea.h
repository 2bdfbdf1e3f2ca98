#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Z_Color.h"
#include "ui/ScreenQuad.h"
#include "ui/UIText.h"

// A rectangle of the battle screen that holds a fixed number of text lines:
// each fades in, stays, fades out and goes, the lines under it slide up, a
// long text wraps at its spaces and a full area drops its oldest line.
// Positions are fractions of the screen (top and height of its height, left
// and width of its width). Times are the system tick count in milliseconds,
// compared so that the count's wrap does no harm.
class TextLineArea {
 public:
  // The four areas of every battle.
  enum : int32_t { kTitle, kCinematicLower, kCinematicUpper, kMessages, kAreaCount };
  static TextLineArea& Area(int32_t index);  // taken modulo kAreaCount
  // Level start: each area set up with interface font 2; unload: each reset.
  static void SetUpLevelAreas();
  // The same for each area not yet set up for this level: one the mission
  // script's Setup has written to (set up before it runs) keeps its lines
  // and the script's settings.
  static void EnsureLevelAreas();
  static void ResetLevelAreas();

  // The width of a text in screen fractions at a height (the default lays it
  // out with the font), and the tick count; tests install their own.
  static float (*measureHook)(const std::u16string& text, uint32_t font, float height);
  static uint32_t (*tickHook)();

  void Init(uint32_t font, float lineSpacing);
  // A layout that keeps the line count only moves the rectangle: the shown
  // lines stay. Otherwise every line goes and the area starts empty.
  void SetLayout(float left, float top, float width, float height, float textHeight);
  void SetAlignment(int32_t mode);
  void Reset();
  void Clear();
  void AddMessage(const std::u16string& text, const Z_Color& colour);
  void AddTimedText(const std::u16string& text, int32_t holdMs);
  void AddTimedColoredText(const std::u16string& text, int32_t holdMs, const Z_Color& colour);
  // Negative times count as 0.
  void AddText(const std::u16string& text, const Z_Color& colour, int32_t holdMs, int32_t fadeInMs, int32_t fadeOutMs);
  // Expires, slides and queues the lines (and the box behind them).
  void Draw();

  // The script's settings.
  void SetAutoClear(bool on) { autoClear_ = on; }
  void SetBackground(bool on) { background_ = on; }
  void SetDefaultColour(const Z_Color& colour) { defaultColour_ = colour; }
  void SetFade(int32_t fadeInMs, int32_t fadeOutMs);

  bool IsActive() const { return active_; }
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  float TextHeight() const { return textHeight_; }
  int32_t LineCount() const { return lineCount_; }
  size_t ShownCount() const { return shown_.size(); }
  bool IsEmpty() const { return shown_.empty(); }
  // The shown lines, oldest first.
  const std::u16string& ShownText(size_t i) const { return lines_[shown_[i]].text; }
  uint32_t ShownHoldEnd(size_t i) const { return lines_[shown_[i]].holdEnd; }
  uint32_t ShownEnd(size_t i) const { return lines_[shown_[i]].end; }
  uint32_t ShownHold(size_t i) const { return lines_[shown_[i]].holdEnd - lines_[shown_[i]].fadeInEnd; }
  const Z_Color& ShownColour(size_t i) const { return lines_[shown_[i]].colour; }
  // What the last Draw placed: the first line's top and the box's alpha.
  float LastFirstLineY() const { return lastFirstY_; }
  float LastBoxAlpha() const { return lastBoxAlpha_; }

 private:
  struct Line {
    std::u16string text;
    UIText run;
    uint32_t added = 0, fadeInEnd = 0, holdEnd = 0, end = 0;
    Z_Color colour;
  };
  void AddLine(const std::u16string& text, const Z_Color& colour, uint32_t hold, uint32_t fadeIn, uint32_t fadeOut);
  float Fade(const Line& line, uint32_t now) const;

  bool active_ = false;
  bool autoClear_ = false;
  bool background_ = false;
  float backgroundAlpha_ = 0.35f;
  float top_ = 0, left_ = 0, width_ = 0, height_ = 0;
  int32_t lineCount_ = 0;
  float pitch_ = 0;
  int32_t alignment_ = 3;
  float lineSpacing_ = 0;
  float textHeight_ = 0;
  uint32_t font_ = 0;
  std::vector<Line> lines_;
  std::vector<uint32_t> shown_;  // indices of lines_, oldest first
  std::vector<uint32_t> free_;
  bool sliding_ = false;
  float slideOffset_ = 0;
  uint32_t hold_ = 0, fadeIn_ = 0, fadeOut_ = 0;
  Z_Color defaultColour_;
  ScreenQuad box_;
  float lastFirstY_ = 0, lastBoxAlpha_ = 0;
};
