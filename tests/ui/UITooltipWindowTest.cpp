// Tooltip windows on the recording device with a clock in the test's hands:
// the delay, fade-in and fade-out (across the counter's wrap too), wrapping
// the lines, fitting the panel, placing it on the screen, a change of render
// size, and what the screen does with its windows and their owners.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/UVAnimationCache.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/FontCache.h"
#include "ui/UIButton.h"
#include "ui/UITooltipWindow.h"
#include "ui/UITooltipWindowDescriptor.h"

namespace {

class Tooltips : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    Open({});
    ASSERT_TRUE(s.CreateEmpty());
    owner = static_cast<UIButton*>(s.ControlFromNode(s.AddButton()));
    ASSERT_NE(owner, nullptr);
    owner->SetPosition(0.5f, 0.5f);
    owner->SetSize(0.1f, 0.05f);
  }
  void TearDown() override {
    s.Release();
    WidgetFixture::TearDown();
  }
  // A window with the block font, 17-pixel text and fixed size, owned by the button.
  void Prepare(UITooltipWindow& w, float width = 0.5f) {
    w.ownerScreen = &s;
    w.SetFont(0);
    w.textHeight = 17.0f / H;
    w.SetSizing(0);
    w.SetSize(width, 0.1f);
    w.SetOwnerWidget(owner);
  }
  static void Give(UITooltipWindow& w, std::initializer_list<const char16_t*> texts) {
    Z_ValueList<Z_String> list;
    list.Init(4, 4);
    for (const char16_t* t : texts) list.AddTail(Z_String(t));
    w.SetTexts(list);
  }
  static std::vector<std::u16string> LineTexts(const UITooltipWindow& w) {
    std::vector<std::u16string> out;
    for (auto* n = w.lines.Head(); n; n = n->next) out.emplace_back(n->value.text.GetWide());
    return out;
  }
  // The width of a run of the block font at the window's height.
  float Width(const char16_t* text) {
    UIText probe;
    probe.SetFont(FontCache::Instance().Get(0));
    probe.SetHeight(17.0f / H);
    probe.SetText(Z_String(text));
    const float w = probe.width;
    FontCache::Instance().Release(probe.font);
    return w;
  }

  EventScreen s;
  UIButton* owner = nullptr;
};

TEST_F(Tooltips, DelayFadeInAndFadeOut) {
  enum Op { kUpdate, kClose };
  struct Step {
    Op op;
    uint32_t t;  // after the start
    int32_t state;
    float alpha;  // checked when 0 or more
  };
  struct Case {
    const char* name;
    uint32_t start, delay, fadeIn, fadeOut;
    std::vector<Step> steps;
  } cases[] = {
      {"delay 500, fade-in 200", 1000, 500, 200, 100,
       {{kUpdate, 0, 1, -1}, {kUpdate, 490, 1, -1}, {kUpdate, 500, 1, -1}, {kUpdate, 510, 2, 0.0f},
        {kUpdate, 600, 2, 0.5f}, {kUpdate, 700, 2, 1.0f}, {kUpdate, 710, 4, 1.0f}}},
      {"delay 0, fade-in 0", 1000, 0, 0, 0, {{kUpdate, 0, 1, -1}, {kUpdate, 1, 4, 1.0f}}},
      {"closing a shown window fades it out from the next update", 1000, 0, 0, 100,
       {{kUpdate, 0, 1, -1}, {kUpdate, 1, 4, 1.0f}, {kClose, 20, 3, 1.0f}, {kUpdate, 50, 3, 1.0f},
        {kUpdate, 100, 3, 0.5f}, {kUpdate, 150, 3, 0.0f}, {kUpdate, 151, 0, -1}}},
      {"closing while fading in goes on from the alpha reached", 1000, 0, 200, 100,
       {{kUpdate, 0, 1, -1}, {kUpdate, 1, 2, 0.0f}, {kUpdate, 100, 2, 0.5f}, {kClose, 100, 3, 0.5f},
        {kUpdate, 100, 3, 0.5f}, {kUpdate, 125, 3, 0.25f}, {kUpdate, 151, 0, -1}}},
      {"no fade-out time hides at once", 1000, 0, 0, 0,
       {{kUpdate, 0, 1, -1}, {kUpdate, 1, 4, 1.0f}, {kClose, 2, 3, 1.0f}, {kUpdate, 2, 0, 1.0f}}},
      {"closing while waiting hides at once", 1000, 300, 0, 100, {{kUpdate, 0, 1, -1}, {kClose, 10, 0, -1}}},
      {"the fade-in across the counter's wrap", 0xFFFFFF00u, 0, 512, 100,
       {{kUpdate, 0, 1, -1}, {kUpdate, 1, 2, 0.0f}, {kUpdate, 300, 2, 299.0f / 512.0f}, {kUpdate, 514, 4, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UITooltipWindow w;
    Prepare(w);
    w.fadeInMs = c.fadeIn;
    w.fadeOutMs = c.fadeOut;
    w.delayMs = c.delay;
    Give(w, {u"AB"});
    w.Start();
    for (const Step& step : c.steps) {
      if (step.op == kUpdate) w.Update(c.start + step.t);
      else w.Close();
      EXPECT_EQ(w.GetState(), step.state) << "at " << step.t;
      EXPECT_EQ(w.IsVisible(), step.state >= 2) << "at " << step.t;
      EXPECT_FALSE(std::isnan(w.GetAlpha()));
      if (step.alpha >= 0.0f) {
        EXPECT_NEAR(w.GetAlpha(), step.alpha, 1e-4f) << "at " << step.t;
        // The panel and the text take the alpha.
        EXPECT_NEAR(w.background.color.Alpha(), uint32_t(255.0f * step.alpha), 1.0f) << "at " << step.t;
        ASSERT_FALSE(w.lines.IsEmpty());
        EXPECT_NEAR(w.lines.Head()->value.color.Alpha(), uint32_t(255.0f * step.alpha), 1.0f) << "at " << step.t;
      }
    }
    // Hidden, it lets go of its owner.
    if (w.GetState() == 0) {
      EXPECT_EQ(w.ownerWidget, nullptr);
    }
  }
}

TEST_F(Tooltips, LinesWrapAtSpacesAndStopAtAnOverlongWord) {
  const float four = Width(u"AAAA");
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"AAAA BBBB", {u"AAAA ", u"BBBB"}},
      {u"AB", {u"AB"}},
      // A first word wider than the line leaves its first character only.
      {u"AAAAAAAA BB", {u"A"}},
      // A later one ends the split.
      {u"BB AAAAAAAA CC", {u"BB "}},
  };
  for (const Case& c : cases) {
    UITooltipWindow w;
    Prepare(w, four + 2.0f / W);
    Give(w, {c.text});
    EXPECT_EQ(LineTexts(w), c.lines) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  // Each line below the one before it, by its height and the font's gap.
  UITooltipWindow w;
  Prepare(w, four + 2.0f / W);
  w.SetPadding(0.01f, 0.02f);
  w.SetSize(four + 2.0f / W + 0.02f, 0.2f);
  Give(w, {u"AAAA BBBB", u"CC"});
  ASSERT_EQ(w.lines.Count(), 3u);
  const UIText& first = w.lines.Head()->value;
  const UIText& second = w.lines.Head()->next->value;
  const UIText& third = w.lines.Tail()->value;
  EXPECT_NEAR(second.y - first.y, first.height + first.GetLineGap(), 1e-6f);
  EXPECT_NEAR(third.y - second.y, second.height + second.GetLineGap(), 1e-6f);
  EXPECT_EQ(first.hAlign, 1);
  EXPECT_EQ(first.vAlign, 1);
}

TEST_F(Tooltips, AFittedPanelTakesTheSizeOfItsText) {
  UITooltipWindow w;
  Prepare(w);
  w.SetPadding(0.01f, 0.02f);
  w.SetMaxWidth(0.5f);
  w.SetSizing(1);
  Give(w, {u"AB", u"ABCD"});
  ASSERT_EQ(w.lines.Count(), 2u);
  const UIText& line = w.lines.Head()->value;
  EXPECT_NEAR(w.width, 0.02f + Width(u"ABCD"), 1e-6f);
  EXPECT_NEAR(w.height, 0.04f + 2.0f * line.height + line.GetLineGap(), 1e-6f);
  EXPECT_FLOAT_EQ(w.background.width, w.width);
  EXPECT_FLOAT_EQ(w.background.height, w.height);
}

TEST_F(Tooltips, SizingValuesFromFilesOtherThanZeroAndOneAreAFixedSize) {
  UITooltipWindowDescriptor d;
  d.fontIndex = 0;
  d.textHeight = 17.0f / H;
  d.sizing = 7;
  d.width = 0.3f;
  d.height = 0.1f;
  d.maxWidth = 0.0f;
  UITooltipWindow w;
  w.ApplyDescriptor(&d);
  EXPECT_EQ(w.sizing, 0);
  w.SetOwnerWidget(owner);
  Give(w, {u"AB"});
  EXPECT_EQ(LineTexts(w), std::vector<std::u16string>{u"AB"});
  EXPECT_FLOAT_EQ(w.width, 0.3f);
  w.ReleaseResources();
}

TEST_F(Tooltips, PanelsArePlacedAndKeptOnTheScreen) {
  struct Case {
    int32_t placement, hAlign, vAlign;
    float ownerX, ownerY, x, pointX, pointY;
    float left, top;
  } cases[] = {
      // Centred on the widget and ending at its top, then pushed back inside.
      {1, 1, 0, 0.05f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {1, 1, 0, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.41f, 0.42f},
      {1, 0, 2, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.51f, 0.52f},
      {1, 2, 1, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.31f, 0.47f},
      // At its own place: 0.9 with a width of 0.2 ends at the edge.
      {0, 0, 0, 0.5f, 0.5f, 0.9f, 0.0f, 0.0f, 0.8f, 0.3f},
      // At the mouse point.
      {2, 2, 2, 0.5f, 0.5f, 0.0f, 0.3f, 0.6f, 0.11f, 0.62f},
      {2, 0, 2, 0.5f, 0.5f, 0.0f, 0.95f, 0.97f, 0.8f, 0.9f},
  };
  for (const Case& c : cases) {
    UITooltipWindow w;
    Prepare(w, 0.2f);
    w.SetPadding(0.01f, 0.01f);
    w.SetOffset(0.01f, 0.02f);
    w.SetPosition(c.x, 0.3f);
    owner->SetPosition(c.ownerX, c.ownerY);
    w.SetHAlign(c.hAlign);
    w.SetVAlign(c.vAlign);
    w.SetPlacement(c.placement);
    w.SetMousePoint(c.pointX, c.pointY);
    Give(w, {u"AB"});
    EXPECT_NEAR(w.background.x, c.left, 1e-5f) << "placement " << c.placement << " at " << c.left;
    EXPECT_NEAR(w.background.y, c.top, 1e-5f) << "placement " << c.placement << " at " << c.top;
    ASSERT_FALSE(w.lines.IsEmpty());
    EXPECT_NEAR(w.lines.Head()->value.x, c.left + 0.01f, 1e-5f);
    EXPECT_NEAR(w.lines.Head()->value.y, c.top + 0.01f, 1e-5f);
  }
}

TEST_F(Tooltips, ARenderSizeChangeHidesTheWindowAndLaysItsLinesOutAgain) {
  UITooltipWindow w;
  Prepare(w, 0.2f);
  Give(w, {u"ABCD"});
  w.Start();
  w.Update(10);
  w.Update(11);
  ASSERT_EQ(w.GetState(), 4);
  const float before = w.lines.Head()->value.width;
  // The recording adapter's window grows: the render size with it.
  auto* system = static_cast<platform::GfxRecordingSystem*>(Z_Rasterizer::GetSystem());
  system->clientWidth = 1000;
  int nw = 0, nh = 0;
  Z_Rasterizer::GetScreenSize(nw, nh);
  ASSERT_EQ(nw, 1000);
  w.OnScreenResize();
  EXPECT_EQ(w.GetState(), 0);
  EXPECT_EQ(w.ownerWidget, nullptr);
  ASSERT_EQ(w.lines.Count(), 1u);
  // The same glyphs in pixels of another width are another fraction of it.
  EXPECT_NE(w.lines.Head()->value.width, before);
  EXPECT_NEAR(w.background.pixelWidth, 0.2f * float(nw), 1e-3f);
}

TEST_F(Tooltips, TheScreenShowsUpdatesAndLetsGoOfItsWindows) {
  for (int32_t key : {7, 8}) {
    UITooltipWindow* t = s.TooltipWindowFromNode(s.AddTooltipWindow());
    t->key = key;
    t->fadeOutMs = 100;
  }
  UITooltipWindow* first = s.FindTooltipWindow(7);
  UITooltipWindow* second = s.FindTooltipWindow(8);
  auto* other = static_cast<UIButton*>(s.ControlFromNode(s.AddButton()));
  other->SetPosition(0.1f, 0.1f);
  other->SetSize(0.1f, 0.05f);
  owner->tooltipKey = 7;
  other->tooltipKey = 8;
  owner->tooltipLines.AddTail(Z_String(u"AB"));

  s.OnMouseMove(0.55f, 0.52f, 0);
  ASSERT_EQ(s.activeTooltip, first);
  EXPECT_EQ(first->ownerWidget, owner);
  EXPECT_EQ(first->sourceLines.Count(), 1u);
  s.Update(100);
  s.Update(101);
  ASSERT_EQ(first->GetState(), 4);
  // Moving to a widget with another window: the first is closed and, no
  // longer updated, hidden at once without its owner.
  s.OnMouseMove(0.15f, 0.12f, 0);
  EXPECT_EQ(s.activeTooltip, second);
  EXPECT_EQ(first->GetState(), 0);
  EXPECT_EQ(first->ownerWidget, nullptr);
  s.Update(102);
  s.Update(103);
  ASSERT_EQ(second->GetState(), 4);

  // Removing the owner of the shown window closes it and lets go of the
  // widget; it fades out on its own.
  s.RemoveControl(other);
  EXPECT_EQ(second->ownerWidget, nullptr);
  EXPECT_EQ(second->GetState(), 3);
  s.Update(150);
  EXPECT_EQ(s.activeTooltip, second);
  s.Update(300);
  EXPECT_EQ(s.activeTooltip, nullptr);
  // While waiting, the removal hides it at once.
  s.OnMouseMove(0.55f, 0.52f, 0);
  ASSERT_EQ(s.activeTooltip, first);
  s.RemoveControl(owner);
  EXPECT_EQ(first->GetState(), 0);
  EXPECT_EQ(first->ownerWidget, nullptr);
  s.Update(400);
  EXPECT_EQ(s.activeTooltip, nullptr);
}

TEST_F(Tooltips, CopiesTakeTheirOwnUsesAndGiveThemBackOnce) {
  UITooltipWindowDescriptor d;
  d.fontIndex = 0;
  d.backgroundAnimation = 1;
  d.textHeight = 17.0f / H;
  UITooltipWindow w;
  w.ApplyDescriptor(&d);
  w.SetOwnerWidget(owner);
  Give(w, {u"AB"});
  const uint32_t fontUses = FontCache::Instance().UseCount(0);
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(1), 1u);
  {
    UITooltipWindow copy(w);
    EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(1), 2u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses + 1);
    EXPECT_EQ(LineTexts(copy), std::vector<std::u16string>{u"AB"});
    copy.ReleaseResources();
    copy.ReleaseResources();
    EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(1), 1u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses);
  }
  EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses);
  w.ReleaseResources();
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(1), 0u);
  EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses - 1);
}

}  // namespace
