// Screens built from definitions made in code: the typed lists and the sorted
// controls list, lookups, model-view members, the timeline with its timed
// entries, removal, hit regions, group values and which widgets each drawing
// pass queues.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tests/ui/ScreenBuilder.h"
#include "ui/ScreenDefinitionCache.h"
#include "ui/UIButton.h"
#include "ui/UIImage.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"
#include "ui/UIModelView.h"
#include "ui/UIModelViewDescriptor.h"
#include "ui/UIScreen.h"
#include "ui/UISound.h"
#include "ui/UIWidget.h"

namespace {

std::vector<int32_t> g_played;
uint32_t RecordPlay(int32_t id, float, uint32_t) {
  g_played.push_back(id);
  return 1;
}
void RecordStop(float) { g_played.push_back(-100); }

class Screens : public testing::Test {
 protected:
  void SetUp() override {
    ScreenDefinitionCache::Instance().CreatePool();
    UISound::Install(RecordPlay, RecordStop);
    g_played.clear();
  }
  void TearDown() override {
    UISound::Install(nullptr, nullptr);
    ScreenDefinitionCache::Instance().Clear();
  }
  // Builds screen from a copy of what b describes.
  static bool Build(UIScreen& screen, const ScreenBuilder& b) {
    ScreenDefinition def;
    b.Into(def);
    return screen.CreateFromDefinitionCopy(def);
  }
};

// Eight 100 ms steps of a 1000 ms timeline, with timed entries at 0.25 (key
// 1), 0.5 (key 2) and 0.75 (key 3); each entry plays its key as a sound so
// the order in which they run can be read back.
ScreenBuilder TimelineScreen() {
  ScreenBuilder b;
  b.timelineLength = 1000;
  for (uint32_t k = 1; k <= 3; ++k) b.Entry(0.25f * float(k), k).actions.AddTail(ScreenBuilder::Action(2, 0, k));
  return b;
}

TEST_F(Screens, BuildsOneWidgetOfEachKindSortedByLayer) {
  ScreenBuilder b;
  // One widget of each class; layers from 1 to 13 in the order of the blocks.
  const int32_t types[] = {0, 1, 8, 10, 2, 3, 4, 5, 6, 11, 9, 12, 13};
  for (int32_t i = 0; i < 13; ++i) b.Add(types[i], 100 + i, 200 + i, uint32_t(i + 1));
  auto& view = static_cast<UIModelViewDescriptor&>(*b.blocks[11].front());
  view.viewportGroupKey = 9;
  b.Group(9, {100, 104, 999});  // the image, the label and a key no widget has
  b.Group(3, {101});
  HitRegion r;
  r.key = 4;
  b.regions.push_back(r);
  b.tooltips.resize(2);
  b.tooltips[1].key = 77;
  // The image's first keyframe is applied while building.
  ScreenBuilder::SetKeys(static_cast<UIImageDescriptor&>(*b.blocks[0].front()),
                         {ScreenBuilder::Key(0.0f, 0.25f, 0.5f, 0.125f, 0.0625f)});

  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  EXPECT_TRUE(s.IsCreated());
  EXPECT_EQ(s.controls.Count(), 13u);
  for (uint32_t n : {s.images.Count(), s.buttons.Count(), s.checkBoxes.Count(), s.choiceLists.Count(),
                     s.labels.Count(), s.editBoxes.Count(), s.textLists.Count(), s.listBoxes.Count(),
                     s.dropDownLists.Count(), s.progressBars.Count(), s.sliders.Count(), s.modelViews.Count(),
                     s.effects.Count()})
    EXPECT_EQ(n, 1u);
  EXPECT_EQ(s.TooltipWindowCount(), 2u);
  EXPECT_NE(s.FindTooltipWindow(77), nullptr);
  EXPECT_EQ(s.FindTooltipWindow(-1), nullptr);
  EXPECT_EQ(s.controlGroups.Count(), 2u);
  EXPECT_EQ(s.hitRegions.Count(), 1u);

  // Larger layers first; each widget knows its kind and its descriptor's identity.
  uint32_t previous = UINT32_MAX;
  for (UIWidget* w = s.controls.First(); w; w = s.controls.Next()) {
    EXPECT_LT(w->layer, previous);
    previous = w->layer;
    EXPECT_EQ(w->GetType(), types[w->layer - 1]);
    EXPECT_EQ(w->key, 100 + int32_t(w->layer) - 1);
    EXPECT_EQ(w->owner, &s);
  }
  EXPECT_EQ(s.GetControlById(204)->GetType(), kWidgetLabel);
  EXPECT_EQ(s.GetControlByKey(111)->GetType(), kWidgetModelView);
  EXPECT_EQ(s.GetControlById(5), nullptr);
  EXPECT_EQ(s.GetControlByKey(999), nullptr);
  EXPECT_EQ(s.FindControlGroup(3)->memberKeys.Count(), 1u);
  EXPECT_EQ(s.FindControlGroup(8), nullptr);
  // Tab stops: everything but the image, label, progress bar, model view and effect.
  EXPECT_EQ(s.CountTabStops(), 8u);

  // The model view carries the members that exist, flagged as children.
  UIModelView& mv = s.modelViews.Head()->value;
  ASSERT_EQ(mv.members.Count(), 2u);
  EXPECT_TRUE(s.GetControlByKey(100)->isChild);
  EXPECT_TRUE(s.GetControlByKey(104)->isChild);
  EXPECT_FALSE(s.GetControlByKey(101)->isChild);

  const UIWidget* image = s.GetControlByKey(100);
  EXPECT_FLOAT_EQ(image->position.x, 0.25f);
  EXPECT_FLOAT_EQ(image->position.y, 0.5f);
  EXPECT_FLOAT_EQ(image->width, 0.125f);
  EXPECT_EQ(image->color.argb, 0xFFFFFFFFu);
  s.Release();
}

TEST_F(Screens, ScreenAndWidgetKindsAnswerTheirTraits) {
  struct Case {
    int32_t type;
    bool tabStop, is3D;
  } cases[] = {{0, false, false}, {1, true, false},   {2, false, false},  {3, true, false}, {4, true, false},
               {5, true, false},  {6, true, false},   {8, true, false},   {9, true, false}, {10, true, false},
               {11, false, false}, {12, false, true}, {13, false, true}};
  for (const Case& c : cases) {
    ScreenBuilder b;
    b.Add(c.type, 1);
    UIScreen s;
    ASSERT_TRUE(Build(s, b));
    const UIWidget* w = s.GetControlByKey(1);
    ASSERT_NE(w, nullptr) << c.type;
    EXPECT_EQ(w->GetType(), c.type);
    EXPECT_EQ(w->IsTabStop(), c.tabStop) << c.type;
    EXPECT_EQ(w->Is3D(), c.is3D) << c.type;
    s.Release();
  }
}

TEST_F(Screens, TimelineCases) {
  struct Case {
    const char* name;
    std::function<void(UIScreen&)> run;
    float position;
    bool playing;
    std::vector<int32_t> played;
  };
  auto updates = [](UIScreen& s, std::vector<uint32_t> times) {
    for (uint32_t t : times) s.Update(t);
  };
  const Case cases[] = {
      {"the first update only takes the time", [&](UIScreen& s) { s.PlayTimeline(); updates(s, {5000}); }, 0.0f,
       true, {}},
      {"an entry at the end of the advance runs",
       [&](UIScreen& s) { s.PlayTimeline(); updates(s, {1000, 1250}); }, 0.25f, true, {1}},
      {"an entry at the previous position does not run again",
       [&](UIScreen& s) { s.PlayTimeline(); updates(s, {1000, 1250, 1300}); }, 0.3f, true, {1}},
      {"entries passed in one update run in order",
       [&](UIScreen& s) { s.PlayTimeline(); updates(s, {1000, 1900}); }, 0.9f, true, {1, 2, 3}},
      {"reaching the end stops", [&](UIScreen& s) { s.PlayTimeline(); updates(s, {1000, 9000}); }, 1.0f, false,
       {1, 2, 3}},
      {"skipping goes to the next entry",
       [&](UIScreen& s) { s.PlayTimeline(); s.SetTimelinePosition(0.3f); s.SkipToNextTimedEntry(); }, 0.5f, true,
       {}},
      {"skipping past the last entry ends and stops",
       [&](UIScreen& s) { s.PlayTimeline(); s.SetTimelinePosition(0.8f); s.SkipToNextTimedEntry(); }, 1.0f, false,
       {}},
      {"below 0 gives 0", [&](UIScreen& s) { s.SetTimelinePosition(-0.5f); }, 0.0f, false, {}},
      {"above 1 gives 1 and stops", [&](UIScreen& s) { s.PlayTimeline(); s.SetTimelinePosition(1.5f); }, 1.0f,
       false, {}},
      {"NaN gives 0",
       [&](UIScreen& s) { s.SetTimelinePosition(std::numeric_limits<float>::quiet_NaN()); }, 0.0f, false, {}},
      {"a length set to 0 while playing gives no advance",
       [&](UIScreen& s) { s.PlayTimeline(); updates(s, {1000}); s.SetTimelineLength(0); updates(s, {1500}); },
       0.0f, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_played.clear();
    UIScreen s;
    ASSERT_TRUE(Build(s, TimelineScreen()));
    c.run(s);
    EXPECT_FLOAT_EQ(s.GetTimelinePosition(), c.position);
    EXPECT_EQ(s.IsTimelinePlaying(), c.playing);
    EXPECT_EQ(g_played, c.played);
    s.Release();
  }
}

TEST_F(Screens, TimelineOfLengthZeroNeverPlays) {
  ScreenBuilder b = TimelineScreen();
  b.timelineLength = 0;
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  s.PlayTimeline();
  EXPECT_FALSE(s.IsTimelinePlaying());
  s.SetTimelinePosition(0.5f);
  s.playing = true;
  s.StopTimeline();
  EXPECT_TRUE(s.IsTimelinePlaying());
  s.Update(100);
  s.Update(900);
  EXPECT_FLOAT_EQ(s.GetTimelinePosition(), 0.5f);
  EXPECT_TRUE(g_played.empty());
  s.Release();
}

TEST_F(Screens, TimedEntriesSetTheFlagsAndRunTheirActions) {
  ScreenBuilder b = TimelineScreen();
  b.entries[1].blocksInput = 1;
  b.entries[1].unskippable = 1;
  b.entries[1].actions.AddTail(ScreenBuilder::Action(1));  // stop at 0.5
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  s.PlayTimeline();
  s.Update(1000);
  s.Update(1900);
  // The stop leaves the timeline at the entry's time; 0.75 is not reached.
  EXPECT_FLOAT_EQ(s.GetTimelinePosition(), 0.5f);
  EXPECT_FALSE(s.IsTimelinePlaying());
  EXPECT_EQ(g_played, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(s.IsInputBlocked());
  // While the last entry that ran is unskippable, skipping does nothing.
  s.SkipToNextTimedEntry();
  EXPECT_FLOAT_EQ(s.GetTimelinePosition(), 0.5f);
  s.Release();
}

TEST_F(Screens, JumpBackLoopEndsAfterAHugeStall) {
  ScreenBuilder b = TimelineScreen();
  // The entry at 0.75 jumps back to the one at 0.25: a loop of half the timeline.
  b.entries[2].actions.AddTail(ScreenBuilder::Action(0, 1));
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  s.PlayTimeline();
  s.Update(1000);
  s.Update(1800);  // 0.8: runs 1, 2, 3, jumps to 0.25, then 0.05 on
  EXPECT_EQ(g_played, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_NEAR(s.GetTimelinePosition(), 0.3f, 1e-6f);
  // Nearly 2^32 ms later: every entry runs at most once, then the advance ends.
  g_played.clear();
  s.Update(1800u + 0xFFFF0000u);
  EXPECT_EQ(g_played, (std::vector<int32_t>{2, 3}));
  EXPECT_NEAR(s.GetTimelinePosition(), 0.25f, 1e-6f);
  EXPECT_TRUE(s.IsTimelinePlaying());
  s.Release();
}

TEST_F(Screens, ReleasedScreenIsNotUpdatedAndRebuildsFromScratch) {
  ScreenBuilder b = TimelineScreen();
  b.Add(0, 1);
  ScreenDefinition def;
  b.Into(def);
  const ScreenDefinitionCache::Handle h = ScreenDefinitionCache::Instance().CreateCopy(def);
  ASSERT_NE(h, 0u);
  UIScreen s;
  ASSERT_TRUE(s.CreateFromDefinition(h));
  UIWidget* w = s.GetControlByKey(1);
  s.SetFocusControl(w);
  s.SetCapture(w);
  s.hoverControl = w;
  s.PlayTimeline();
  s.Update(100);
  s.Update(400);
  const uint32_t freeBefore = ScreenDefinitionCache::Instance().FreeCount();
  s.Release();
  EXPECT_FALSE(s.IsCreated());
  EXPECT_EQ(s.GetDefinition(), nullptr);
  EXPECT_EQ(ScreenDefinitionCache::Instance().FreeCount(), freeBefore + 1);
  s.Update(900);
  EXPECT_FLOAT_EQ(s.GetTimelinePosition(), 0.3f);
  EXPECT_EQ(s.lastUpdateTime, 400u);

  // Without an index there is nothing to rebuild from; with one that the
  // cache cannot supply the screen is cleared and the answer is false.
  EXPECT_FALSE(s.EnsureCreated());
  s.SetDefinitionIndex(3);
  EXPECT_FALSE(s.EnsureCreated());
  EXPECT_EQ(s.controls.Count(), 0u);
  EXPECT_EQ(s.GetFocusControl(), nullptr);
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  EXPECT_EQ(s.hoverControl, nullptr);
  EXPECT_FLOAT_EQ(s.GetTimelinePosition(), 0.0f);
}

TEST_F(Screens, HitRegionsDecideWhichPointsTheScreenContains) {
  ScreenBuilder b;
  UIScreen bare;
  ASSERT_TRUE(Build(bare, b));
  EXPECT_TRUE(bare.ContainsPoint(0.9f, 0.9f));
  bare.Release();

  HitRegion r;
  r.key = 1;
  r.rect.Set(0.0f, 0.0f, 0.5f, 0.5f);
  b.regions.push_back(r);
  r.key = 2;
  r.rect.Set(0.5f, 0.5f, 1.0f, 1.0f);
  b.regions.push_back(r);
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  EXPECT_TRUE(s.ContainsPoint(0.5f, 0.5f));  // edges included
  EXPECT_FALSE(s.ContainsPoint(0.75f, 0.25f));
  s.DisableHitRegion(1);
  EXPECT_FALSE(s.ContainsPoint(0.25f, 0.25f));
  s.DisableHitRegion(2);
  EXPECT_FALSE(s.ContainsPoint(0.75f, 0.75f));
  s.EnableHitRegion(1);
  EXPECT_TRUE(s.ContainsPoint(0.25f, 0.25f));
  s.Release();
}

TEST_F(Screens, RemovedWidgetIsForgottenEverywhere) {
  ScreenBuilder b;
  b.Add(0, 1, -1, 3);
  b.Add(0, 2, -1, 2);
  b.Add<UIModelViewDescriptor>(12, 3).viewportGroupKey = 5;
  b.Group(5, {1, 2});
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  UIWidget* w = s.GetControlByKey(1);
  UIModelView& mv = s.modelViews.Head()->value;
  ASSERT_EQ(mv.members.Count(), 2u);
  s.SetFocusControl(w);
  s.SetCapture(w);
  s.hoverControl = w;
  s.RemoveControl(w);
  EXPECT_EQ(s.controls.Count(), 2u);
  EXPECT_EQ(s.images.Count(), 1u);
  EXPECT_EQ(s.GetControlByKey(1), nullptr);
  EXPECT_EQ(s.GetFocusControl(), nullptr);
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  EXPECT_EQ(s.hoverControl, nullptr);
  EXPECT_EQ(mv.members.Count(), 1u);
  // Nodes the screen does not hold and null change nothing.
  s.RemoveControlNode(nullptr);
  s.RemoveControl(nullptr);
  EXPECT_EQ(s.controls.Count(), 2u);
  s.Release();
}

TEST_F(Screens, GroupValueReachesTheOtherMembersOfExclusiveGroups) {
  ScreenBuilder b;
  for (int32_t k = 1; k <= 4; ++k) b.Add(2, k);
  b.Group(1, {1, 2, 77}, true);
  b.Group(2, {1, 3}, false);
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  s.SetGroupValue(s.GetControlByKey(1), 0.02f);
  s.SetGroupValue(nullptr, 0.02f);
  auto arrived = [&](int32_t k) { return static_cast<UILabel*>(s.GetControlByKey(k))->HasGroupValue(); };
  EXPECT_FALSE(arrived(1));
  EXPECT_TRUE(arrived(2));
  EXPECT_FALSE(arrived(3));
  EXPECT_FALSE(arrived(4));
  s.Release();
}

TEST_F(Screens, DrawingPassesChooseTheirWidgets) {
  // Four opaque images: one hidden, one carried by a model view.
  ScreenBuilder b;
  for (int32_t k = 1; k <= 4; ++k) {
    auto& d = b.Add<UIImageDescriptor>(0, k);
    ScreenBuilder::SetKeys(d, {ScreenBuilder::Key(0.0f, 0.1f, 0.1f, 0.1f, 0.1f, 0xFF00FF00u)});
  }
  b.Add<UIModelViewDescriptor>(12, 9).viewportGroupKey = 5;
  b.Group(5, {4});
  UIScreen s;
  ASSERT_TRUE(Build(s, b));
  s.GetControlByKey(3)->Hide();
  auto queued = [&](bool all) {
    s.Draw(all);
    const uint32_t n = UIManager::QueuedItemCount();
    UIManager::FlushQuadBatch(false);  // without a device: empties the queue
    return n;
  };
  EXPECT_EQ(queued(false), 2u);
  EXPECT_EQ(queued(true), 3u);
  s.Hide();
  EXPECT_EQ(queued(true), 0u);
  s.Show();
  s.Release();
  EXPECT_EQ(queued(true), 0u);
}

}  // namespace
