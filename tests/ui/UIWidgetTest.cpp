// The widget base: hit tests at the edges, notifications with their hooks,
// scroll-bar steps, the bounds of control groups and the screen actions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/ui/ScreenBuilder.h"
#include "ui/ControlGroup.h"
#include "ui/ScreenAction.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UIScreen.h"
#include "ui/UIScrollBar.h"
#include "ui/UISound.h"
#include "ui/UIWidget.h"

namespace {

// Checks widgets and the screen around them through what they cause: sound calls land in g_sounds
// and control events in EventScreen::heard. The fixture creates the definition pool and installs
// the recording functions before a test, and undoes both afterwards. Tests that need a whole
// screen describe it with ScreenBuilder, turn that into a ScreenDefinition, open a screen on a
// copy of it and release the screen before the fixture clears the cache.
struct SoundCall {
  int32_t id;
  float volume;
  uint32_t value;
  bool operator==(const SoundCall& o) const { return id == o.id && volume == o.volume && value == o.value; }
};
// Global because the installed sound functions are plain functions with no fixture to write to;
// SetUp therefore has to empty it between tests.
std::vector<SoundCall> g_sounds;
uint32_t RecordPlay(int32_t id, float volume, uint32_t value) {
  g_sounds.push_back({id, volume, value});
  return 0;  // as when sound is off
}
// A stop is logged under id -1 with its fade in the volume field, so {-1, 0.0f, 0} in an expected
// list means "stop with fade 0".
void RecordStop(float fade) { g_sounds.push_back({-1, fade, 0}); }

// A screen that writes down the events it hears.
class EventScreen : public UIScreen {
 public:
  // Replaces the base handler without calling it. The stored order is kind, arg, widget, unlike
  // that of the parameters.
  void OnControlEvent(int32_t kind, UIWidget* w, int32_t arg) override { heard.push_back({kind, arg, w}); }
  struct Heard {
    int32_t kind, arg;
    UIWidget* widget;
  };
  std::vector<Heard> heard;
};

class Widgets : public testing::Test {
 protected:
  void SetUp() override {
    ScreenDefinitionCache::Instance().CreatePool();
    UISound::Install(RecordPlay, RecordStop);
    g_sounds.clear();
  }
  void TearDown() override {
    // The recorders are taken out again so that later tests do not go on writing to g_sounds.
    UISound::Install(nullptr, nullptr);
    ScreenDefinitionCache::Instance().Clear();
  }
};

TEST_F(Widgets, HitTestAndIntersectionIncludeTheEdges) {
  UIWidget w;
  w.SetPosition(0.25f, 0.5f);
  w.SetSize(0.25f, 0.125f);
  // 0.25 + 0.25 and 0.5 + 0.125 are exact in binary, so nextafter gives the very first float
  // outside the edge and no tolerance is needed.
  const float right = 0.5f, bottom = 0.625f;
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {{0.25f, 0.5f, true},
               {right, bottom, true},
               {std::nextafter(right, 1.0f), 0.55f, false},
               {0.3f, std::nextafter(bottom, 1.0f), false},
               {std::nextafter(0.25f, 0.0f), 0.55f, false}};
  for (const Case& c : cases) EXPECT_EQ(w.HitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;
  EXPECT_TRUE(w.IntersectsRect(right, bottom, 0.9f, 0.9f));  // touching corner
  EXPECT_TRUE(w.IntersectsRect(0.0f, 0.0f, 0.25f, 0.5f));
  // The arguments are left, top, right and bottom, not a size: here the left side starts one float
  // past the widget's right edge, and in the next check the bottom ends one float above its top.
  EXPECT_FALSE(w.IntersectsRect(std::nextafter(right, 1.0f), 0.0f, 1.0f, 1.0f));
  EXPECT_FALSE(w.IntersectsRect(0.0f, 0.0f, 1.0f, std::nextafter(0.5f, 0.0f)));
}

TEST_F(Widgets, NotifyRunsHooksThenTellsTheScreenWhileInputIsEnabled) {
  // A button whose clicked hooks play sounds 5 and 6 (two hooks of one kind)
  // and whose pressed hook stops all sounds.
  ScreenBuilder b;
  UIWidgetDescriptor& d = b.Add(1, 1);
  EventHook h;
  h.eventKind = kEventButtonClicked;
  h.actions.AddTail(ScreenBuilder::Action(2, 0, 5));
  d.eventHooks.AddTail(h);
  // AddTail stored a copy of the hook, so h can be reused. Without the Clear the second hook would
  // play sound 5 again before 6.
  h.actions.Clear();
  h.actions.AddTail(ScreenBuilder::Action(2, 0, 6));
  d.eventHooks.AddTail(h);
  h.eventKind = kEventButtonPressed;
  h.actions.Clear();
  h.actions.AddTail(ScreenBuilder::Action(3));
  d.eventHooks.AddTail(h);
  ScreenDefinition def;
  b.Into(def);
  EventScreen s;
  ASSERT_TRUE(s.CreateFromDefinitionCopy(def));
  UIWidget* button = s.GetControlByKey(1);
  ASSERT_NE(button, nullptr);

  button->Notify(kEventButtonClicked, 0x4);
  // Hooks of one kind run in the order they were added, hence 5 before 6.
  EXPECT_EQ(g_sounds, (std::vector<SoundCall>{{5, -1.0f, 0}, {6, -1.0f, 0}}));
  ASSERT_EQ(s.heard.size(), 1u);
  EXPECT_EQ(s.heard[0].kind, kEventButtonClicked);
  EXPECT_EQ(s.heard[0].arg, 0x4);
  EXPECT_EQ(s.heard[0].widget, button);

  // With input disabled the hooks still run but the screen hears nothing.
  g_sounds.clear();
  s.DisableInput();
  button->Notify(kEventButtonPressed, 0);
  EXPECT_EQ(g_sounds, (std::vector<SoundCall>{{-1, 0.0f, 0}}));
  EXPECT_EQ(s.heard.size(), 1u);
  // A kind without hooks only reaches the screen.
  s.EnableInput();
  g_sounds.clear();
  // The second event heard is this one: the press made while input was disabled was dropped, not
  // kept for later.
  button->Notify(kEventButtonMouseEnter, 0);
  EXPECT_TRUE(g_sounds.empty());
  EXPECT_EQ(s.heard.size(), 2u);

  // Without an owner the hooks have nowhere to run: nothing happens.
  UIWidget orphan;
  // The orphan shares the button's descriptor and so has its clicked hooks; only the owner screen
  // is lacking. The refused null Attach below must keep this descriptor in place.
  orphan.Attach(button->GetDescriptor());
  orphan.Notify(kEventButtonClicked, 0);
  EXPECT_TRUE(g_sounds.empty());
  EXPECT_FALSE(orphan.Attach(nullptr));
  EXPECT_EQ(orphan.GetDescriptor(), button->GetDescriptor());
  s.Release();
}

TEST_F(Widgets, ScrollBarActionsStepAndClamp) {
  // Action 0 steps back, 1 steps forward and 2 sets the given value; another number such as 9
  // changes nothing. Results are held within 0 to 1: 0.95 + 0.1 = 1.05 becomes 1, 0.05 - 0.1
  // becomes 0, and a requested 7 becomes 1.
  struct Case {
    float start;
    int32_t action;
    float value, expected;
  } cases[] = {{0.95f, 1, 0.0f, 1.0f}, {0.05f, 0, 0.0f, 0.0f}, {0.5f, 0, 0.0f, 0.4f},
               {0.5f, 2, 0.25f, 0.25f}, {0.5f, 2, 7.0f, 1.0f}, {0.5f, 9, 0.0f, 0.5f}};
  UIWidget parent;
  for (const Case& c : cases) {
    UIScrollBar bar;
    bar.SetSnapToStep(false);  // the stored value itself, not its whole steps
    bar.SetStep(0.1f);
    bar.SetValue(c.start);
    parent.OnScrollBarAction(&bar, c.action, c.value);
    EXPECT_FLOAT_EQ(bar.GetValue(), c.expected) << c.start << " action " << c.action;
  }
  // A null bar has to be tolerated; the check is simply that the call returns.
  parent.OnScrollBarAction(nullptr, 1, 0.0f);
}

TEST_F(Widgets, ControlGroupBoundsSurroundTheMembers) {
  ScreenBuilder b;
  auto& a = b.Add<UIImageDescriptor>(0, 1);
  ScreenBuilder::SetKeys(a, {ScreenBuilder::Key(0.0f, 0.1f, 0.2f, 0.3f, 0.1f)});
  auto& c = b.Add<UIImageDescriptor>(0, 2);
  ScreenBuilder::SetKeys(c, {ScreenBuilder::Key(0.0f, 0.5f, 0.1f, 0.2f, 0.2f)});
  ScreenDefinition def;
  b.Into(def);
  UIScreen s;
  ASSERT_TRUE(s.CreateFromDefinitionCopy(def));
  // Widget 1 spans 0.1 to 0.4 across and 0.2 to 0.3 down, widget 2 spans 0.5 to 0.7 and 0.1 to
  // 0.3. Together they start at 0.1, 0.1 and measure 0.6 by 0.2. Key 42 has no widget and is
  // skipped, and an empty group ends at 1, 1 with no size.
  struct Case {
    std::vector<uint32_t> members;
    float x, y, w, h;
  } cases[] = {{{1, 2}, 0.1f, 0.1f, 0.6f, 0.2f}, {{2, 42}, 0.5f, 0.1f, 0.2f, 0.2f}, {{}, 1.0f, 1.0f, 0.0f, 0.0f}};
  for (const Case& k : cases) {
    ControlGroup g;
    for (uint32_t m : k.members) g.memberKeys.AddTail(m);
    g.ComputeBounds(s);
    EXPECT_FLOAT_EQ(g.x, k.x);
    EXPECT_FLOAT_EQ(g.y, k.y);
    EXPECT_FLOAT_EQ(g.width, k.w);
    EXPECT_FLOAT_EQ(g.height, k.h);
  }
  s.Release();
}

TEST_F(Widgets, ScreenActionsByType) {
  ScreenBuilder b;
  b.Entry(0.25f, 7);
  ScreenDefinition def;
  b.Into(def);
  // The action type alone decides what happens: the type 4 row carries both a valid entry key and
  // a sound id, yet moves nothing and plays nothing. Type 0 jumps to the entry's position and
  // leaves the timeline playing; type 1 stops it where it is.
  struct Case {
    ScreenAction action;
    float position;
    bool playing;
    std::vector<SoundCall> sounds;
  } cases[] = {
      {ScreenBuilder::Action(0, 7), 0.25f, true, {}},
      {ScreenBuilder::Action(0, 8), 0.5f, true, {}},  // no entry has key 8
      {ScreenBuilder::Action(1), 0.5f, false, {}},
      {ScreenBuilder::Action(2, 0, 31), 0.5f, true, {{31, -1.0f, 0}}},
      {ScreenBuilder::Action(3), 0.5f, true, {{-1, 0.0f, 0}}},
      {ScreenBuilder::Action(4, 7, 31), 0.5f, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.type);
    g_sounds.clear();
    UIScreen s;
    ASSERT_TRUE(s.CreateFromDefinitionCopy(def));
    // Playing from 0.5 lets a row show either a jump to the entry at 0.25 or a stop. A new screen
    // is opened for each row so that one action cannot affect the next.
    s.PlayTimeline();
    s.SetTimelinePosition(0.5f);
    c.action.Run(s);
    EXPECT_FLOAT_EQ(s.GetTimelinePosition(), c.position);
    EXPECT_EQ(s.IsTimelinePlaying(), c.playing);
    EXPECT_EQ(g_sounds, c.sounds);
    s.Release();
  }
  // Without an installed sound system the sound actions do nothing.
  UISound::Install(nullptr, nullptr);
  UIScreen s;
  ScreenBuilder::Action(2, 0, 1).Run(s);
  ScreenBuilder::Action(3).Run(s);
}

TEST_F(Widgets, AnimateWithoutAKeyframeKeepsTheSize) {
  ScreenBuilder b;
  auto& d = b.Add<UIImageDescriptor>(0, 1);
  // The first keyframe is at 0.5: before it nothing applies.
  ScreenBuilder::SetKeys(d, {ScreenBuilder::Key(0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0xFF0000FFu)});
  ScreenDefinition def;
  b.Into(def);
  UIScreen s;
  ASSERT_TRUE(s.CreateFromDefinitionCopy(def));
  UIWidget* w = s.GetControlByKey(1);
  // Half and a quarter of the keyframe's 0.25, so a keyframe applied too early would show in both
  // dimensions.
  w->SetSize(0.125f, 0.0625f);
  w->Animate(0.25f);
  EXPECT_FLOAT_EQ(w->width, 0.125f);
  EXPECT_FLOAT_EQ(w->height, 0.0625f);
  EXPECT_FLOAT_EQ(w->position.x, 0.0f);
  EXPECT_EQ(w->color.argb, 0u);
  // Past the only keyframe its values apply whole and replace the size set by hand.
  w->Animate(0.75f);
  EXPECT_FLOAT_EQ(w->width, 0.25f);
  EXPECT_FLOAT_EQ(w->position.x, 0.5f);
  EXPECT_EQ(w->color.argb, 0xFF0000FFu);
  s.Release();
}

}  // namespace
