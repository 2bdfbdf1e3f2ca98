#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UIScreen.h"
#include "ui/UIText.h"

class UIImage;
class UILabel;
class UIWidget;

// The credits (kind 19): the lines of the screen's own text table roll up
// the screen in whole pixels, headings larger, the makers' logos as pictures
// between them, and start again a while after the last has gone. Mode 0
// comes from the options and goes back there; modes 1 and 2 end the good and
// the evil campaign: two titles fade in and out first, the side's ending
// music plays, and closing leads on to the battle's end.
class CreditsScreen : public UIScreen {
 public:
  static constexpr int32_t kTemplate = 2041, kOverFirst = 2057, kOverSecond = 2058, kTitle = 2089, kSubtitle = 2090,
                           kUnused = 2040;
  static constexpr int32_t kLogos[6] = {2055, 2056, 2059, 2060, 2068, 2069};
  // Line markers in the order they are tested: the heading, then the logos
  // in the order of kLogos.
  static constexpr int kMarkers = 7;
  static const char16_t* const kMarkerTexts[kMarkers];
  static constexpr float kHeadingSize = 0.035f, kTitleSize = 0.04f, kLineGap = 0.001f;
  static constexpr uint32_t kHeadingColour = 0xFFC0C0C0u;
  static constexpr float kScrollRate = 0.0001f;  // screen heights per millisecond
  static constexpr uint32_t kFadeInMs = 1000, kHoldMs = 3000, kFadeOutMs = 1000, kRestartMs = 3000;
  static constexpr int32_t kOptionsMusicRecord = 13, kMusicRecords = 106;
  static constexpr int32_t kEndingLine = 6000, kGoodEndingBank = 23, kEvilEndingBank = 22;
  static constexpr uint32_t kTitleTextTable = 5, kTitleText = 4603, kEvilSubtitleText = 4604, kGoodSubtitleText = 4605;
  // Where the endings lead: the battle's results (the application state
  // that shows them over the battle).
  static constexpr int32_t kOptionsKind = 15, kBattleEndState = 16;
  enum State : int32_t { kScrolling = 0, kTitlesIn = 1, kTitlesShown = 2, kTitlesOut = 3 };

  // Set before the screen shows: 0 from the options, 1 and 2 after the
  // good and the evil campaign.
  static void SetMode(int32_t mode);
  static int32_t Mode() { return mode_; }

  // A line's kind by the first marker it holds (any case): -1 body text,
  // 0 a heading (text out without the marker), 1..6 logo 1..6.
  static int32_t Classify(const std::u16string& line, std::u16string& text);

  bool CreateFromDefinition(uint32_t handle) override;
  void Release() override;
  void OnShow() override;
  void Update(uint32_t now) override;
  void Draw(bool includeHidden) override;
  void OnKeyEscape(uint32_t modifiers) override;

  // The ending music: (music record, order) pairs in playing order.
  struct MusicEntry {
    int32_t record;
    int32_t order;
  };
  static std::vector<MusicEntry> MusicList(int32_t mode);
  static CreditsScreen* Instance();

  struct Item {
    UIText text;
    std::shared_ptr<UIImage> picture;  // a copy of a logo; null for text
    int32_t logo = -1;
    bool heading = false;
    float x = 0.0f, offset = 0.0f;
  };
  const std::vector<Item>& Items() const { return items_; }
  const std::vector<MusicEntry>& Music() const { return music_; }
  int32_t State() const { return state_; }
  float ScrollOffset() const { return scroll_; }
  float TotalHeight() const { return total_; }
  bool Ended() const { return ended_; }
  bool Closing() const { return closing_; }

 private:
  static void AfterClose(void* screen);
  void Layout();
  void PlaceItems();
  void StartMusic();
  void SetTitleAlpha(float alpha);

  static int32_t mode_;
  UILabel* template_ = nullptr;
  UIWidget* over_[2] = {};
  UIImage* logos_[6] = {};
  UILabel* titles_[2] = {};
  int32_t state_ = kScrolling;
  uint32_t stateStart_ = 0, scrollStart_ = 0, endTime_ = 0;
  float scroll_ = 0.0f, total_ = 0.0f, pixel_ = 0.0f;
  float templateX_ = 0.0f, templateY_ = 0.0f, templateW_ = 0.0f, templateH_ = 0.0f, templateSize_ = 0.0f;
  bool ended_ = false, closing_ = false;
  std::vector<Item> items_;
  std::vector<MusicEntry> music_;
  bool savedMute_ = false;
  float savedMusic_ = 1.0f, savedDialogue_ = 1.0f;
};
