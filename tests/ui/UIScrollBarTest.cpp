// The embedded scroll bar: clamped and snapped values, the geometry of its
// parts, arrow presses with their automatic repeat, thumb and track drags,
// and a bar that lost its owner in a copy.
#include <gtest/gtest.h>

#include <vector>

#include "ui/UIScrollBar.h"
#include "ui/UIWidget.h"

namespace {

// Writes down every action a bar reports, then moves the bar as the base does.
class ActionLog : public UIWidget {
 public:
  struct Action {
    int32_t action;
    float value;
    uint32_t time;
  };
  void OnScrollBarAction(UIScrollBar* bar, int32_t action, float value) override {
    actions.push_back({action, value, bar ? bar->lastUpdateTime : 0u});
    UIWidget::OnScrollBarAction(bar, action, value);
  }
  std::vector<Action> actions;
};

// A vertical bar at (0.1, 0.2) of height 0.5: arrows 0.05 long, a thumb of
// 0.1, so the thumb travels 0.3.
void MakeVertical(UIScrollBar& bar, ActionLog& owner, float h = 0.5f) {
  bar.SetOwnerWidget(&owner);
  bar.SetVertical(true);
  bar.SetThickness(0.02f);
  bar.SetArrowLength(0.05f);
  bar.SetThumbLength(0.1f);
  bar.SetPosition(0.1f, 0.2f);
  bar.SetSize(0.3f, h);
}

TEST(ScrollBar, ValuesAreClampedAndSnappedToTheStep) {
  struct Case {
    bool snap;
    float step, set, expected;
  } cases[] = {
      {true, 0.25f, -0.5f, 0.0f}, {true, 0.25f, 1.5f, 1.0f},  {true, 0.3f, 1.0f, 1.0f},
      {true, 0.25f, 0.6f, 0.5f},  {false, 0.25f, 0.6f, 0.6f}, {true, 0.0f, 0.6f, 0.6f},
      // 0.5 is a whole number of float steps of 0.1 short by a rounding error only.
      {true, 0.1f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    UIScrollBar bar;
    bar.SetSnapToStep(c.snap);
    bar.SetStep(c.step);
    bar.SetValue(c.set);
    EXPECT_FLOAT_EQ(bar.GetValue(), c.expected) << c.snap << " " << c.step << " " << c.set;
  }
}

TEST(ScrollBar, StepsOfATenthReachTheEndsOneAtATime) {
  UIScrollBar bar;
  bar.SetStep(0.1f);
  int steps = 0;
  for (; steps < 20 && bar.value != 1.0f; ++steps) bar.StepForward();
  EXPECT_EQ(steps, 10);
  for (steps = 0; steps < 20 && bar.value != 0.0f; ++steps) bar.StepBack();
  EXPECT_EQ(steps, 10);
}

TEST(ScrollBar, PartsFollowTheGeometry) {
  UIScrollBar bar;
  ActionLog owner;
  MakeVertical(bar, owner);
  EXPECT_FLOAT_EQ(bar.width, 0.02f);  // the thickness, whatever the width asked
  bar.SetValue(0.5f);
  EXPECT_FLOAT_EQ(bar.thumbRect.minY, 0.2f + 0.05f + 0.5f * 0.3f);
  EXPECT_FLOAT_EQ(bar.thumbRect.maxY - bar.thumbRect.minY, 0.1f);
  EXPECT_FLOAT_EQ(bar.parts[UIScrollBar::kTrack].y, 0.25f);
  EXPECT_FLOAT_EQ(bar.parts[UIScrollBar::kTrack].height, 0.4f);
  EXPECT_FLOAT_EQ(bar.parts[UIScrollBar::kIncrementPressed].y, 0.65f);
  EXPECT_TRUE(bar.HitDecrementArrow(0.12f, 0.25f));  // edges included
  EXPECT_TRUE(bar.HitIncrementArrow(0.1f, 0.7f));
  EXPECT_FALSE(bar.HitIncrementArrow(0.1f, 0.64f));

  UIScrollBar flat;
  flat.SetThickness(0.03f);
  flat.SetArrowLength(0.05f);
  flat.SetThumbLength(0.1f);
  flat.SetPosition(0.1f, 0.2f);
  flat.SetSize(0.5f, 0.3f);
  flat.SetValue(1.0f);
  EXPECT_FLOAT_EQ(flat.height, 0.03f);
  EXPECT_FLOAT_EQ(flat.thumbRect.minX, 0.1f + 0.05f + 0.3f);
  EXPECT_FLOAT_EQ(flat.thumbRect.maxY, 0.23f);
}

TEST(ScrollBar, ThumbAndTrackDragWithoutPaging) {
  UIScrollBar bar;
  ActionLog owner;
  MakeVertical(bar, owner);
  bar.SetValue(0.5f);
  // Grabbed 0.02 below the thumb's top: the grab point follows the pointer.
  bar.OnLButtonDown(0.11f, 0.42f, 0);
  EXPECT_TRUE(bar.dragging);
  EXPECT_TRUE(owner.actions.empty());
  bar.OnMouseMove(0.11f, 0.52f, 0);
  EXPECT_NEAR(bar.value, (0.52f - 0.27f) / 0.3f, 1e-5f);
  bar.OnLButtonUp(0.11f, 0.52f, 0);
  EXPECT_FALSE(bar.IsPressed());
  bar.OnMouseMove(0.11f, 0.3f, 0);
  EXPECT_NEAR(bar.value, (0.52f - 0.27f) / 0.3f, 1e-5f);

  // On the track below the thumb: the thumb centres on the pointer and stays grabbed.
  bar.SetValue(0.0f);
  owner.actions.clear();
  bar.OnLButtonDown(0.11f, 0.55f, 0);
  ASSERT_EQ(owner.actions.size(), 1u);
  EXPECT_EQ(owner.actions[0].action, 2);
  EXPECT_NEAR(bar.value, (0.55f - 0.3f) / 0.3f, 1e-5f);
  EXPECT_NEAR(0.5f * (bar.thumbRect.minY + bar.thumbRect.maxY), 0.55f, 1e-5f);
  EXPECT_TRUE(bar.dragging);
  bar.OnMouseMove(0.11f, 0.4f, 0);
  EXPECT_NEAR(bar.value, (0.4f - 0.3f) / 0.3f, 1e-5f);
}

TEST(ScrollBar, ABarWithNoRoomToTravelIgnoresDragsButSteps) {
  UIScrollBar bar;
  ActionLog owner;
  MakeVertical(bar, owner, 0.2f);  // exactly two arrows and the thumb
  bar.SetStep(0.25f);
  bar.OnLButtonDown(0.11f, 0.32f, 0);
  bar.OnMouseMove(0.11f, 0.38f, 0);
  EXPECT_TRUE(owner.actions.empty());
  EXPECT_EQ(bar.value, 0.0f);
  bar.OnLButtonUp(0.11f, 0.38f, 0);
  bar.OnLButtonDown(0.11f, 0.39f, 0);  // the increment arrow
  EXPECT_EQ(bar.value, 0.25f);
}

TEST(ScrollBar, AHeldArrowRepeatsAfterADelayWhileThePointerStaysOnIt) {
  UIScrollBar bar;
  ActionLog owner;
  MakeVertical(bar, owner);
  bar.SetStep(0.01f);
  const uint32_t t0 = 5000;
  bar.Update(t0);
  bar.OnLButtonDown(0.11f, 0.68f, 0);
  for (uint32_t t = t0 + 1; t <= t0 + 1000; ++t) bar.Update(t);
  std::vector<uint32_t> at;
  for (const auto& a : owner.actions) {
    EXPECT_EQ(a.action, 1);
    at.push_back(a.time - t0);
  }
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 401, 502, 603, 704, 805, 906}));

  // Off the arrow the repeat pauses with the button still down; back on it resumes.
  owner.actions.clear();
  bar.OnMouseMove(0.11f, 0.3f, 0);
  for (uint32_t t = t0 + 1001; t <= t0 + 1300; ++t) bar.Update(t);
  EXPECT_TRUE(owner.actions.empty());
  EXPECT_TRUE(bar.incrementPressed);
  bar.OnMouseMove(0.11f, 0.68f, 0);
  bar.Update(t0 + 1301);
  EXPECT_EQ(owner.actions.size(), 1u);
}

TEST(ScrollBar, StepsAtTheEndsAndDisablingDoNothingOrDropThePress) {
  UIScrollBar bar;
  ActionLog owner;
  MakeVertical(bar, owner);
  bar.SetStep(0.1f);
  bar.StepBack();
  bar.SetValue(1.0f);
  bar.StepForward();
  EXPECT_TRUE(owner.actions.empty());

  bar.SetColor(Z_Color(0xFF102030u));
  bar.SetDisabledColor(Z_Color(0xFF808080u));
  bar.OnLButtonDown(0.11f, 0.21f, 0);
  EXPECT_TRUE(bar.decrementPressed);
  bar.Disable();
  EXPECT_FALSE(bar.IsPressed());
  for (uint32_t p : {UIScrollBar::kTrack, UIScrollBar::kDecrement, UIScrollBar::kIncrement, UIScrollBar::kThumb})
    EXPECT_EQ(bar.parts[p].color.argb, 0xFF808080u) << p;
  // The pressed images are never recoloured.
  EXPECT_EQ(bar.parts[UIScrollBar::kThumbPressed].color.argb, 0xFFFFFFFFu);
  bar.Enable();
  EXPECT_EQ(bar.parts[UIScrollBar::kThumb].color.argb, 0xFF102030u);
}

TEST(ScrollBar, ACopyWithoutItsOwnerMovesItself) {
  ActionLog owner;
  UIScrollBar bar;
  MakeVertical(bar, owner);
  bar.SetStep(0.25f);
  UIScrollBar copy(bar);
  EXPECT_EQ(copy.ownerWidget, nullptr);
  copy.StepForward();
  copy.OnLButtonDown(0.11f, 0.21f, 0);
  copy.OnLButtonUp(0.11f, 0.21f, 0);
  copy.OnLButtonDown(0.11f, 0.5f, 0);
  copy.OnMouseMove(0.11f, 0.6f, 0);
  EXPECT_TRUE(owner.actions.empty());
  EXPECT_NEAR(copy.value, (0.6f - 0.3f) / 0.3f, 1e-5f);
  EXPECT_FLOAT_EQ(copy.thumbLength, 0.1f);
}

}  // namespace
