/*
 * Shows short-lived text lines in four fixed screen rectangles held in one static array. AddText
 * splits a text into lines; AddLine gives each a slot of lines_ taken from free_ and stamps its
 * times. Draw ages the lines, hands expired slots back to free_, and queues the background box
 * before the text. An area takes text once SetLayout has made it active, and Init must come before
 * that, since it resets the area and sets the spacing on which the line count depends.
 */
#include "hud/TextLineArea.h"

#include <algorithm>
#include <chrono>

#include "control/InterfaceFonts.h"
#include "foundation/Z_String.h"
#include "render/Z_Rasterizer.h"

namespace {

TextLineArea gAreas[TextLineArea::kAreaCount];

float MeasureWithFont(const std::u16string& text, uint32_t font, float height) {
  // MeasureRange takes the index of the last character, so an empty text must leave here: size() -
  // 1 would wrap to a huge value.
  if (text.empty()) return 0.0f;
  UIText run;
  run.SetFont(font);
  run.SetHeight(height);
  run.SetText(Z_String(text.c_str()));
  run.Rebuild();
  return run.MeasureRange(0, static_cast<uint32_t>(text.size() - 1));
}

uint32_t SystemTicks() {
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; compare times with
  // AtOrAfter, not with a plain less-than.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// a at or after b on the wrapping 32-bit count.
bool AtOrAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

uint32_t NonNegative(int32_t ms) { return ms > 0 ? static_cast<uint32_t>(ms) : 0u; }

// The area's alignment as the text run takes it: its 1 is left, 2 right, 0 centred.
int32_t RunAlignment(int32_t alignment) { return alignment == 0 ? 1 : alignment == 2 ? 2 : 0; }

constexpr float kLineSpacing = 0.00166f;
constexpr float kTextHeight = 0.027f;

}  // namespace

float (*TextLineArea::measureHook)(const std::u16string&, uint32_t, float) = &MeasureWithFont;
uint32_t (*TextLineArea::tickHook)() = &SystemTicks;

TextLineArea& TextLineArea::Area(int32_t index) {
  // The unsigned cast keeps a negative index inside the array: -1 becomes 4294967295, which modulo
  // 4 is 3.
  return gAreas[static_cast<uint32_t>(index) % static_cast<uint32_t>(kAreaCount)];
}

namespace {

void SetUpLevelArea(int32_t index) {
  struct Layout {
    float left, top, width, height;
    int32_t alignment;
    bool background;
  };
  static constexpr Layout kLayouts[TextLineArea::kAreaCount] = {
      {0.0f, 0.01666f, 1.0f, 0.1083f, 1, false},       // the cinematic title
      {0.18f, 0.8916f, 0.64f, 0.1083f, 1, false},      // the cinematic text, lower
      {0.025f, 0.025f, 0.95f, 0.09f, 1, true},         // the cinematic text, upper
      {0.0083f, 0.0833f, 0.99375f, 0.35f, 0, false}};  // the text messages
  const Layout& l = kLayouts[index];
  TextLineArea& area = gAreas[index];
  // Init wipes the area, so it goes first. The pitch becomes 0.00166 + 0.027 = 0.02866, so the
  // title's height of 0.1083 holds 3 lines and the messages' 0.35 holds 12.
  area.Init(GetInterfaceFontHandle(2), kLineSpacing);
  area.SetLayout(l.left, l.top, l.width, l.height, kTextHeight);
  area.SetAlignment(l.alignment);
  area.SetBackground(l.background);
}

}  // namespace

void TextLineArea::SetUpLevelAreas() {
  for (int32_t i = 0; i < kAreaCount; ++i) SetUpLevelArea(i);
}

void TextLineArea::EnsureLevelAreas() {
  for (int32_t i = 0; i < kAreaCount; ++i)
    if (!gAreas[i].active_) SetUpLevelArea(i);
}

void TextLineArea::ResetLevelAreas() {
  for (TextLineArea& area : gAreas) area.Reset();
}

void TextLineArea::Init(uint32_t font, float lineSpacing) {
  Reset();
  hold_ = 10000;
  fadeIn_ = fadeOut_ = 200;
  defaultColour_ = Z_Color(1.0f, 1.0f, 1.0f);
  alignment_ = 0;
  font_ = font;
  lineSpacing_ = lineSpacing;
}

void TextLineArea::SetLayout(float left, float top, float width, float height, float textHeight) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  textHeight_ = textHeight;
  pitch_ = lineSpacing_ + textHeight;
  int32_t count = pitch_ > 0.0f ? static_cast<int32_t>(height / pitch_) : 0;
  count = std::clamp(count, 0, 64);
  // Same line count: the lines shown (and their slide) carry over.
  if (active_ && count == lineCount_ && lines_.size() == static_cast<size_t>(count)) return;
  lineCount_ = count;
  lines_.assign(static_cast<size_t>(lineCount_), Line{});
  shown_.clear();
  free_.clear();
  // Each slot index is in exactly one of shown_ and free_; here all start free.
  for (int32_t i = 0; i < lineCount_; ++i) free_.push_back(static_cast<uint32_t>(i));
  sliding_ = false;
  slideOffset_ = 0.0f;
  active_ = true;
}

void TextLineArea::SetAlignment(int32_t mode) {
  alignment_ = mode;
  for (uint32_t i : shown_) lines_[i].run.SetHAlign(RunAlignment(mode));
}

void TextLineArea::Reset() {
  *this = TextLineArea();
}

void TextLineArea::Clear() {
  for (uint32_t i : shown_) free_.push_back(i);
  shown_.clear();
  sliding_ = false;
  slideOffset_ = 0.0f;
}

void TextLineArea::SetFade(int32_t fadeInMs, int32_t fadeOutMs) {
  fadeIn_ = NonNegative(fadeInMs);
  fadeOut_ = NonNegative(fadeOutMs);
}

void TextLineArea::AddMessage(const std::u16string& text, const Z_Color& colour) {
  AddText(text, colour, static_cast<int32_t>(hold_), static_cast<int32_t>(fadeIn_), static_cast<int32_t>(fadeOut_));
}

void TextLineArea::AddTimedText(const std::u16string& text, int32_t holdMs) {
  AddText(text, defaultColour_, holdMs, static_cast<int32_t>(fadeIn_), static_cast<int32_t>(fadeOut_));
}

void TextLineArea::AddTimedColoredText(const std::u16string& text, int32_t holdMs, const Z_Color& colour) {
  AddText(text, colour, holdMs, static_cast<int32_t>(fadeIn_), static_cast<int32_t>(fadeOut_));
}

void TextLineArea::AddText(const std::u16string& text, const Z_Color& colour, int32_t holdMs, int32_t fadeInMs,
                           int32_t fadeOutMs) {
  if (!active_ || lineCount_ <= 0) return;
  uint32_t hold = NonNegative(holdMs);
  const uint32_t fadeIn = NonNegative(fadeInMs), fadeOut = NonNegative(fadeOutMs);
  // Auto clear drops the old lines at once and shortens the hold by the fade-out plus 100 ms: 5000
  // with a fade-out of 200 becomes 4700. A hold below that sum stays as it is, so the unsigned
  // subtraction can't wrap.
  if (autoClear_) {
    Clear();
    // The next text comes while this one fades out.
    if (uint64_t(hold) >= uint64_t(fadeOut) + 100) hold -= fadeOut + 100;
  }
  auto width = [&](size_t from, size_t to) {
    return measureHook ? measureHook(text.substr(from, to - from), font_, pitch_) : 0.0f;
  };
  if (width(0, text.size()) <= width_) {
    AddLine(text, colour, hold, fadeIn, fadeOut);
    return;
  }
  // Wrap at the spaces: a line is cut at the space before the one where it
  // reaches the width (at this one when it has no earlier space); a word
  // wider than the area stays whole on its line.
  size_t start = 0;
  size_t lastSpace = std::u16string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    // Widths are tested at spaces. If 12 equal characters reach the width, "aaaa bbbb cccc dddd"
    // passes the spaces at 4 and 9, is too wide at 14 and is cut at 9; the next line starts at 10
    // and keeps 14 as its last space.
    if (text[i] != u' ') continue;
    if (width(start, i) >= width_) {
      const size_t cut = lastSpace != std::u16string::npos ? lastSpace : i;
      AddLine(text.substr(start, cut - start), colour, hold, fadeIn, fadeOut);
      start = cut + 1;
      lastSpace = cut == i ? std::u16string::npos : i;
    } else {
      lastSpace = i;
    }
  }
  // The last word may have no space after it, so the loop hasn't measured it; if the rest is too
  // wide, that word gets its own line.
  if (lastSpace != std::u16string::npos && lastSpace >= start && width(start, text.size()) >= width_) {
    AddLine(text.substr(start, lastSpace - start), colour, hold, fadeIn, fadeOut);
    start = lastSpace + 1;
  }
  AddLine(text.substr(std::min(start, text.size())), colour, hold, fadeIn, fadeOut);
}

void TextLineArea::AddLine(const std::u16string& text, const Z_Color& colour, uint32_t hold, uint32_t fadeIn,
                           uint32_t fadeOut) {
  // A full area gives up its oldest line at once, without a fade-out or a slide, to free a slot.
  if (shown_.size() >= static_cast<size_t>(lineCount_)) {
    free_.push_back(shown_.front());
    shown_.erase(shown_.begin());
  }
  if (free_.empty()) return;
  const uint32_t index = free_.back();
  free_.pop_back();
  Line& line = lines_[index];
  line.text = text;
  line.added = tickHook ? tickHook() : 0;
  // The times chain: a line added at 1000 with fades of 200 and a hold of 10000 is full at 1200,
  // starts to fade at 11200 and ends at 11400.
  line.fadeInEnd = line.added + fadeIn;
  line.holdEnd = line.fadeInEnd + hold;
  line.end = line.holdEnd + fadeOut;
  line.colour = colour;
  line.run.SetFont(font_);
  line.run.SetHeight(textHeight_);
  line.run.SetHAlign(RunAlignment(alignment_));
  line.run.SetVAlign(1);
  line.run.SetText(Z_String(text.c_str()));
  shown_.push_back(index);
}

float TextLineArea::Fade(const Line& line, uint32_t now) const {
  // Up to and including holdEnd the line is fading in or full. With fades of 200, 50 ms after the
  // start gives 0.25 and 50 ms after holdEnd gives 0.75. A fade of length 0 skips the division.
  if (!AtOrAfter(now, line.holdEnd) || now == line.holdEnd) {
    if (AtOrAfter(now, line.fadeInEnd)) return 1.0f;
    const uint32_t span = line.fadeInEnd - line.added;
    return span ? static_cast<float>(now - line.added) / static_cast<float>(span) : 1.0f;
  }
  const uint32_t span = line.end - line.holdEnd;
  return span ? 1.0f - static_cast<float>(now - line.holdEnd) / static_cast<float>(span) : 0.0f;
}

void TextLineArea::Draw() {
  if (!active_) return;
  const uint32_t now = tickHook ? tickHook() : 0;
  bool removed = false;
  for (size_t i = 0; i < shown_.size();) {
    // Times differ per line, so a later line can expire before an earlier one and the whole list
    // is searched. After an erase i stays, because the next line has moved into its place.
    if (AtOrAfter(now, lines_[shown_[i]].end)) {
      free_.push_back(shown_[i]);
      shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    } else {
      ++i;
    }
  }
  if (removed && !shown_.empty()) {
    sliding_ = true;
    slideOffset_ = 1.0f;
  }
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  lastBoxAlpha_ = 0.0f;
  if (background_ && !shown_.empty()) {
    // A lone line takes the box with it as it fades; with more lines the box keeps its full alpha.
    const float factor = shown_.size() == 1 ? Fade(lines_[shown_[0]], now) : 1.0f;
    lastBoxAlpha_ = backgroundAlpha_ * factor;
    Z_Color black(0.0f, 0.0f, 0.0f, lastBoxAlpha_);
    box_.SetRect(left_ * W, top_ * H, width_ * W, pitch_ * static_cast<float>(shown_.size()) * H);
    box_.SetColor(black);
    box_.translucent = true;
    ScreenQuad::Queue(&box_);
  }
  float y = top_;
  if (sliding_) {
    // The step is per Draw call, not per millisecond, and comes before use: the first frame after
    // a removal draws 0.8 of a pitch low, the next 0.6.
    slideOffset_ -= 0.2f;
    if (slideOffset_ <= 0.0f) {
      sliding_ = false;
      slideOffset_ = 0.0f;
    }
    y += slideOffset_ * pitch_;
  }
  lastFirstY_ = y;
  const float x = alignment_ == 0 ? left_ : alignment_ == 2 ? left_ + width_ : left_ + width_ * 0.5f;
  for (uint32_t index : shown_) {
    Line& line = lines_[index];
    Z_Color colour = line.colour;
    // The fade scales a copy, so line.colour keeps its own alpha for the next frame.
    colour.SetAlpha(std::clamp(Fade(line, now), 0.0f, 1.0f) * static_cast<float>(line.colour.Alpha()) / 255.0f);
    line.run.SetColor(colour);
    line.run.SetPosition(x, y);
    line.run.Rebuild();
    line.run.Draw();
    y += pitch_;
  }
}
