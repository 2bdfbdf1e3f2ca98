// Sliders on the recording device: where the thumb stands for a stop, the
// stop a click or a drag picks, the counts and limits, the thumb that
// sticks out of the widget, and bad values from a file or the pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/WidgetFixture.h"
#include "ui/UISlider.h"
#include "ui/UISliderDescriptor.h"

namespace {

class Sliders : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    Open({});
    ASSERT_TRUE(s.CreateEmpty());
    slider = static_cast<UISlider*>(s.ControlFromNode(s.AddSlider()));
    ASSERT_NE(slider, nullptr);
  }
  void TearDown() override {
    s.Release();
    WidgetFixture::TearDown();
  }
  // Horizontal at (x, 0.1), h 0.1, with a 0.02 x 0.04 thumb.
  void Make(uint32_t stops, float travel, float x, float w) {
    slider->SetThumbWidth(0.02f);
    slider->SetThumbHeight(0.04f);
    slider->SetTravelFraction(travel);
    slider->SetPositionCount(stops);
    slider->SetPosition(x, 0.1f);
    slider->SetSize(w, 0.1f);
    s.Take();
  }
  float ThumbCentreX() const { return (slider->thumbRect.minX + slider->thumbRect.maxX) * 0.5f; }
  void Click(float x, float y = 0.15f) {
    slider->OnLButtonDown(x, y, 0);
    slider->OnLButtonUp(x, y, 0);
  }

  UISliderDescriptor descriptor;
  EventScreen s;
  UISlider* slider = nullptr;
};

TEST_F(Sliders, StopsStandEvenlyOverTheTravelCentredInTheWidget) {
  // 5 stops over 0.8 of a slider 0.5 wide: stop 2 is the widget's centre.
  Make(5, 0.8f, 0.1f, 0.5f);
  slider->SetSliderPosition(2);
  EXPECT_NEAR(ThumbCentreX(), 0.35f, 1e-6f);
  EXPECT_NEAR(slider->thumbRect.minY, 0.13f, 1e-6f);
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventSliderChanged, 0}}));
  slider->SetSliderPosition(0);
  EXPECT_NEAR(ThumbCentreX(), 0.15f, 1e-6f);
  slider->SetSliderPosition(4);
  EXPECT_NEAR(ThumbCentreX(), 0.55f, 1e-6f);
  EXPECT_NEAR(slider->parts[UISlider::kThumbPressed].x, slider->thumbRect.minX, 1e-6f);
  // Vertical: down from the top, centred across with the offset.
  slider->SetVertical(true);
  slider->SetThumbOffset(0.01f);
  EXPECT_NEAR((slider->thumbRect.minY + slider->thumbRect.maxY) * 0.5f, 0.1f + 0.01f + 4 * 0.02f, 1e-6f);
  EXPECT_NEAR(slider->thumbRect.minX, 0.1f + (0.5f - 0.02f) * 0.5f + 0.01f, 1e-6f);
}

TEST_F(Sliders, AClickOrADragPicksTheNearestStop) {
  // Travel from 0.25 to 0.75, stops 0.125 apart.
  Make(5, 0.5f, 0.0f, 1.0f);
  slider->SetSliderPosition(3);
  s.Take();
  struct Case {
    float x;
    uint32_t stop;
  } cases[] = {
      {0.0f, 0},      // the widget's left end
      {0.4375f, 2},   // half way between 1 and 2 rounds up
      {0.43f, 1},
      {0.9f, 4},      // past the end of the travel
      {0.25f, 0},
  };
  for (const Case& c : cases) {
    Click(c.x);
    EXPECT_EQ(slider->GetSliderPosition(), c.stop) << c.x;
  }
  // A drag follows the pointer while the button is held, and only then.
  slider->OnLButtonDown(0.5f, 0.15f, 0);
  EXPECT_TRUE(slider->dragging);
  EXPECT_EQ(s.GetCaptureControl(), slider);
  slider->OnMouseMove(0.70f, 0.9f, 0);
  EXPECT_EQ(slider->GetSliderPosition(), 4u);
  slider->OnLButtonUp(0.70f, 0.9f, 0);
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  slider->OnMouseMove(0.3f, 0.15f, 0);
  EXPECT_EQ(slider->GetSliderPosition(), 4u);
  // A pointer that is not a number gives stop 0, not a wrapped value.
  slider->OnLButtonDown(0.5f, 0.15f, 0);
  slider->OnMouseMove(std::nanf(""), 0.15f, 0);
  EXPECT_EQ(slider->GetSliderPosition(), 0u);
}

TEST_F(Sliders, CountsAndLimits) {
  Make(5, 0.5f, 0.0f, 1.0f);
  slider->SetSliderPosition(7);
  EXPECT_EQ(slider->GetSliderPosition(), 4u);
  s.Take();
  // Lowering the count below the position moves the thumb to the last stop.
  slider->SetPositionCount(3);
  EXPECT_EQ(slider->GetSliderPosition(), 2u);
  EXPECT_NEAR(ThumbCentreX(), 0.75f, 1e-6f);
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventSliderChanged, 0}}));
  // One stop: every click keeps 0 and says nothing.
  slider->SetPositionCount(1);
  s.Take();
  for (float x : {0.0f, 0.5f, 1.0f}) Click(x);
  EXPECT_EQ(slider->GetSliderPosition(), 0u);
  EXPECT_TRUE(s.Take().empty());
  // No travel: drags do nothing.
  slider->SetPositionCount(5);
  slider->SetTravelFraction(0.0f);
  slider->SetSliderPosition(1);
  s.Take();
  Click(0.9f);
  EXPECT_EQ(slider->GetSliderPosition(), 1u);
  EXPECT_TRUE(s.Take().empty());
}

TEST_F(Sliders, AThumbStickingOutOfTheWidgetStartsADrag) {
  Make(5, 0.5f, 0.0f, 1.0f);
  slider->SetThumbHeight(0.3f);  // from y 0 to 0.3 on a widget from 0.1 to 0.2
  const float x = ThumbCentreX();
  EXPECT_TRUE(slider->HitTest(x, 0.05f));
  EXPECT_FALSE(slider->HitTest(x + 0.1f, 0.05f));
  slider->OnLButtonDown(x, 0.05f, 0);
  EXPECT_TRUE(slider->dragging);
  EXPECT_EQ(slider->GetSliderPosition(), 0u);  // grabbed, not jumped
  slider->OnLButtonUp(x, 0.05f, 0);
  slider->OnLButtonDown(x + 0.1f, 0.05f, 0);
  EXPECT_FALSE(slider->dragging);
}

TEST_F(Sliders, ADescriptorCountOfZeroCountsAsOneStop) {
  descriptor.positionCount = 0;
  descriptor.travelFraction = 0.5f;
  ASSERT_TRUE(slider->Attach(&descriptor));
  slider->ApplyDescriptor();
  slider->SetPosition(0.0f, 0.1f);
  slider->SetSize(1.0f, 0.1f);
  EXPECT_EQ(slider->positionCount, 1u);
  s.Take();
  Click(0.9f);
  slider->SetSliderPosition(UINT32_MAX);
  EXPECT_EQ(slider->GetSliderPosition(), 0u);
  EXPECT_TRUE(std::isfinite(slider->thumbRect.minX));
  EXPECT_TRUE(s.Take().empty());
}

}  // namespace
