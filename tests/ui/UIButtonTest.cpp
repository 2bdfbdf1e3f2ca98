// Buttons on the recording device: the events a push and a toggle button
// report for presses, drags, disabling and focus; the pressed rectangle;
// which faces are queued in each state; their own picture uses; and the
// descriptor's values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "render/UVAnimationCache.h"
#include "tests/ui/ScreenBuilder.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/UIButton.h"
#include "ui/UIButtonDescriptor.h"

namespace {

// Drives one button, 0.2 by 0.1 with its corner at (0.2, 0.2), on an otherwise empty screen, and
// checks the events the screen hears, hit tests, queued faces, colours and picture use counts.
// Mouse input goes in through the screen, while other tests set the button's fields directly.
// Events pile up in the screen until Take() hands them over, so each comparison sees what came
// since the last one. The button is reached through a plain pointer and goes away with the screen.
class Buttons : public WidgetFixture {
 public:
  void SetUp() override {
    WidgetFixture::SetUp();
    Open({});
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs and releases the
    // screen.
    ASSERT_TRUE(s.CreateEmpty());
    b = static_cast<UIButton*>(s.ControlFromNode(s.AddButton()));
    ASSERT_NE(b, nullptr);
    b->SetPosition(0.2f, 0.2f);
    b->SetSize(0.2f, 0.1f);
  }
  void TearDown() override {
    s.Release();
    WidgetFixture::TearDown();
  }
  void Down(float x, float y, uint32_t m = 0) { s.OnLButtonDown(x, y, m); }
  void Up(float x, float y, uint32_t m = 0) { s.OnLButtonUp(x, y, m); }

  EventScreen s;
  UIButton* b = nullptr;
};

// The first point is the centre of the button, which spans x 0.2 to 0.4 and y 0.2 to 0.3; the
// second is well outside it.
constexpr float kInX = 0.3f, kInY = 0.25f, kOffX = 0.8f, kOffY = 0.8f;

TEST_F(Buttons, EventsOfPushAndToggleButtons) {
  using Act = std::function<void(Buttons&, UIButton&)>;
  struct Case {
    const char* name;
    bool toggle;
    Act act;
    // Pairs of event kind and modifiers. In these cases 5 and 6 come with gaining and losing the
    // focus, 1 and 2 with going down and up, 0 with a completed click, 3 and 4 with the mouse
    // entering and leaving.
    WidgetEvents events;
    bool pressedAfter;
  } cases[] = {
      {"down and up over it", false,
       [](Buttons& t, UIButton&) {
         // The press also brings the focus, reported first and with 0 instead of the modifiers.
         t.Down(kInX, kInY, 0x5);
         t.Up(kInX, kInY, 0x5);
       },
       {{5, 0}, {1, 0x5}, {2, 0x5}, {0, 0x5}}, false},
      {"drag off before the release", false,
       [](Buttons& t, UIButton&) {
         t.Down(kInX, kInY, 0x2);
         // Leaving before the release costs the click: 2 is still reported, 0 is not.
         t.s.OnMouseMove(kOffX, kOffY, 0);
         t.Up(kOffX, kOffY, 0x2);
         // The capture brought the release and is let go.
         EXPECT_EQ(t.s.GetCaptureControl(), nullptr);
       },
       {{5, 0}, {1, 0x2}, {2, 0x2}}, false},
      {"a toggle clicked twice", true,
       [](Buttons& t, UIButton& b) {
         // Two clicks give one down and one up: the first release leaves the toggle on and reports
         // nothing. The focus is reported once, since the button keeps it between clicks.
         t.Down(kInX, kInY);
         t.Up(kInX, kInY);
         EXPECT_TRUE(b.IsToggledOn());
         t.Down(kInX, kInY);
         t.Up(kInX, kInY);
       },
       {{5, 0}, {1, 0}, {2, 0}}, false},
      {"disabling a held push button", false,
       [](Buttons& t, UIButton& b) {
         t.Down(kInX, kInY);
         // Disabling lets a held push button up, with the event 2 but no click.
         b.Disable();
       },
       {{5, 0}, {1, 0}, {2, 0}}, false},
      {"disabling a pressed toggle", true,
       [](Buttons& t, UIButton& b) {
         t.Down(kInX, kInY);
         t.Up(kInX, kInY);
         // A toggle that is on stays on when disabled, so no 2 follows and pressed remains true.
         b.Disable();
       },
       {{5, 0}, {1, 0}}, true},
      {"losing the focus while held", false,
       [](Buttons& t, UIButton&) {
         t.Down(kInX, kInY);
         // The button comes up before it reports the lost focus, hence 2 ahead of 6.
         t.s.SetFocusControl(nullptr);
       },
       {{5, 0}, {1, 0}, {2, 0}, {6, 0}}, false},
      {"the mouse over it with hover off", false,
       [](Buttons& t, UIButton& b) {
         t.s.OnMouseMove(kInX, kInY, 0);
         // Turning hover off affects only the hovered flag; entering and leaving are still
         // reported.
         EXPECT_FALSE(b.hovered);
         t.s.OnMouseMove(kOffX, kOffY, 0);
       },
       {{3, 0}, {4, 0}}, false},
      {"set toggle state", true,
       [](Buttons&, UIButton& b) {
         b.SetToggleState(true);
         // Setting the state it already has reports nothing.
         b.SetToggleState(true);
         b.SetToggleState(false);
       },
       {{1, 0}, {2, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b->toggle = c.toggle;
    c.act(*this, *b);
    EXPECT_EQ(s.Take(), c.events);
    EXPECT_EQ(b->pressed, c.pressedAfter);
    // All cases share one button, so its state is put back here. Clearing the focus lets the next
    // press report 5 again, moving the mouse off lets the next entry report 3, and the last Take()
    // throws away whatever this resetting reported.
    s.ReleaseCapture();
    b->Enable();
    b->pressed = false;
    s.ClearFocus();
    s.OnMouseMove(kOffX, kOffY, 0);
    s.Take();
  }
  // A push button's release does not toggle: SetToggleState is for toggles only.
  b->toggle = false;
  b->SetToggleState(true);
  EXPECT_FALSE(b->pressed);
}

TEST_F(Buttons, HoverFollowsTheMouseOnlyWhenEnabled) {
  b->SetHoverEnabled(true);
  s.OnMouseMove(kInX, kInY, 0);
  EXPECT_TRUE(b->hovered);
  // Switching hover off clears the flag at once, though the mouse has not moved, and adds no event
  // of its own.
  b->SetHoverEnabled(false);
  EXPECT_FALSE(b->hovered);
  b->SetHoverEnabled(true);
  s.OnMouseMove(kOffX, kOffY, 0);
  EXPECT_FALSE(b->hovered);
  EXPECT_EQ(s.Take(), (WidgetEvents{{3, 0}, {4, 0}}));
}

TEST_F(Buttons, APressedToggleIsHitOnlyInsideItsShrunkenRectangle) {
  b->toggle = true;
  b->pressTransform = true;
  // The rectangle shrinks about its centre and then shifts: x = 0.2 + (0.2 - 0.1) / 2 + 0.01 =
  // 0.26, y = 0.2 + (0.1 - 0.05) / 2 + 0.01 = 0.235.
  b->pressScaleX = b->pressScaleY = 0.5f;
  b->pressOffsetX = b->pressOffsetY = 0.01f;
  // Pressed: 0.1 x 0.05 at (0.26, 0.235).
  struct Point {
    float x, y;
    bool released, pressed;
  } points[] = {{0.21f, 0.21f, true, false},  {0.26f, 0.235f, true, true}, {0.3599f, 0.2849f, true, true},
                {0.37f, 0.25f, true, false},  {0.3f, 0.29f, true, false},  {0.3999f, 0.2999f, true, false}};
  // While released, the whole rectangle is hit even with the transform switched on.
  for (const Point& p : points) EXPECT_EQ(b->HitTest(p.x, p.y), p.released) << p.x << ", " << p.y;
  b->SetToggleState(true);
  for (const Point& p : points) EXPECT_EQ(b->HitTest(p.x, p.y), p.pressed) << p.x << ", " << p.y;
  EXPECT_TRUE(b->IntersectsRect(0.35f, 0.28f, 0.5f, 0.5f));
  // Starts right of the pressed edge at 0.36, yet would meet the full button, which reaches 0.4.
  EXPECT_FALSE(b->IntersectsRect(0.37f, 0.2f, 0.5f, 0.5f));
  // Every face takes the pressed rectangle, and back again on release.
  for (const UISprite* face : {&b->sprite, &b->pressedFace, &b->hoverFace, &b->pressedHoverFace}) {
    EXPECT_NEAR(face->x, 0.26f, 1e-6f);
    EXPECT_NEAR(face->y, 0.235f, 1e-6f);
    EXPECT_NEAR(face->width, 0.1f, 1e-6f);
  }
  // A push button held with the transform is hit in its whole rectangle.
  b->SetToggleState(false);
  EXPECT_FLOAT_EQ(b->pressedFace.x, 0.2f);
  EXPECT_FLOAT_EQ(b->pressedFace.width, 0.2f);
  b->toggle = false;
  b->Press(0);
  EXPECT_TRUE(b->HitTest(0.21f, 0.21f));
}

TEST_F(Buttons, WhichFacesEachStateQueues) {
  // R rest, P pressed, H hover, Q pressed-hover.
  struct Case {
    // The rows cover all 16 combinations. Hover counts only while enabled, and keep adds the face
    // beneath: pressed, hovered, enabled and keep give "PQ", but disabled gives "P".
    bool pressed, hovered, enabled, keep;
    const char* faces;
  } cases[] = {
      {false, false, true, false, "R"}, {false, false, true, true, "R"},   {false, false, false, false, "R"},
      {false, false, false, true, "R"}, {false, true, true, false, "H"},   {false, true, true, true, "RH"},
      {false, true, false, false, "R"}, {false, true, false, true, "R"},   {true, false, true, false, "P"},
      {true, false, true, true, "P"},   {true, false, false, false, "P"},  {true, false, false, true, "P"},
      {true, true, true, false, "Q"},   {true, true, true, true, "PQ"},    {true, true, false, false, "P"},
      {true, true, false, true, "P"},
  };
  const Z_Color opaque(0xFFFFFFFFu), clear(0x00FFFFFFu);
  // All three colours are opaque, as a see-through face queues nothing and would look like one
  // that was not chosen.
  b->SetColor(opaque);
  b->SetDisabledColor(opaque);
  b->SetHoverColor(opaque);
  UISprite* faces[4] = {&b->sprite, &b->pressedFace, &b->hoverFace, &b->pressedHoverFace};
  // Same order as faces; the letters are appended in this order, so the expected strings must
  // follow it.
  const char names[4] = {'R', 'P', 'H', 'Q'};
  for (const Case& c : cases) {
    b->pressed = c.pressed;
    b->hovered = c.hovered;
    // Written directly instead of through Disable(), so only Draw() reacts to the state.
    b->disabled = !c.enabled;
    b->keepFaceUnderHover = c.keep;
    const uint32_t all = Queued([&] { b->Draw(); });
    std::string drawn;
    // A face is queued when making it see-through queues one item fewer.
    for (int f = 0; f < 4; ++f) {
      faces[f]->SetColor(clear);
      if (Queued([&] { b->Draw(); }) < all) drawn += names[f];
      faces[f]->SetColor(opaque);
    }
    EXPECT_EQ(drawn, c.faces) << "pressed " << c.pressed << " hovered " << c.hovered << " enabled " << c.enabled
                              << " keep " << c.keep;
    // Also catches a face queued twice or an extra item, which the letters alone would not show.
    EXPECT_EQ(all, uint32_t(drawn.size()));
  }
}

TEST_F(Buttons, FaceColoursFollowTheState) {
  b->SetColor(Z_Color(0xFF112233u));
  b->SetDisabledColor(Z_Color(0xFF445566u));
  b->SetHoverColor(Z_Color(0x80FFFFFFu));
  EXPECT_EQ(b->pressedFace.color.argb, 0xFF112233u);
  EXPECT_EQ(b->hoverFace.color.argb, 0x80FFFFFFu);
  EXPECT_EQ(b->pressedHoverFace.color.argb, 0x80FFFFFFu);
  b->Disable();
  EXPECT_EQ(b->sprite.color.argb, 0xFF445566u);
  EXPECT_EQ(b->pressedFace.color.argb, 0xFF445566u);
  // The colour is remembered while disabled, and Enable() brings it out below.
  b->SetColor(Z_Color(0xFF000001u));  // kept for later, not shown while disabled
  EXPECT_EQ(b->pressedFace.color.argb, 0xFF445566u);
  b->Enable();
  EXPECT_EQ(b->sprite.color.argb, 0xFF000001u);
  EXPECT_EQ(b->pressedFace.color.argb, 0xFF000001u);
}

TEST_F(Buttons, CopiesTakeTheirOwnPictureUsesAndGiveThemBackOnce) {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  auto uses = [&] { return std::make_pair(cache.GetUseCount(0), cache.GetUseCount(1)); };
  b->SetImageIndex(0);
  b->SetPressedImage(1);
  b->SetHoverImage(1);
  b->SetPressedHoverImage(0);
  // Picture 0 serves the rest and pressed-hover faces, picture 1 the pressed and hover faces: two
  // uses each.
  EXPECT_EQ(uses(), std::make_pair(2u, 2u));
  {
    UIButton copy(*b);
    EXPECT_EQ(uses(), std::make_pair(4u, 4u));
    EXPECT_NE(copy.pressedHandle, 0u);
    EXPECT_NE(copy.pressedFace.animation.GetAnimation(), nullptr);
    EXPECT_EQ(copy.pressedImage, 1);
    copy.ReleaseResources();
    // The second release must give nothing back, or the original's uses would be lost.
    copy.ReleaseResources();
    EXPECT_EQ(uses(), std::make_pair(2u, 2u));
    // Assigning over a button that holds the same pictures keeps the count.
    UIButton other(*b);
    other = *b;
    // Two uses each from b and two from other; the assignment gives back as many as it takes.
    EXPECT_EQ(uses(), std::make_pair(4u, 4u));
  }
  EXPECT_EQ(uses(), std::make_pair(2u, 2u));
  // Removing the control gives back the last uses; b must not be used after this.
  s.RemoveControl(b);
  EXPECT_EQ(uses(), std::make_pair(0u, 0u));
}

TEST_F(Buttons, TheDescriptorSetsEveryButtonValue) {
  ScreenBuilder builder;
  auto& d = builder.Add<UIButtonDescriptor>(1, 1, 1);
  d.hoverEnabled = d.pressTransform = d.toggle = d.keepFaceUnderHover = 1;
  // Offsets and scales differ between x and y, so swapped axes would show.
  d.buttonOffsetX = 0.01f;
  d.buttonOffsetY = 0.02f;
  d.buttonScaleX = 0.9f;
  d.buttonScaleY = 0.8f;
  d.hoverColor = Z_Color(0xFF00FF00u);
  d.pressedImage = 1;
  d.hoverImage = 0;
  d.pressedHoverImage = 1;
  ScreenBuilder::SetKeys(d, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.1f, 0.2f, 0.1f)});
  ScreenDefinition def;
  builder.Into(def);
  UIScreen screen;
  ASSERT_TRUE(screen.CreateFromDefinitionCopy(def));
  auto* built = static_cast<UIButton*>(screen.GetControlById(1));
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(built->hoverEnabled && built->pressTransform && built->toggle && built->keepFaceUnderHover);
  EXPECT_FLOAT_EQ(built->pressOffsetX, 0.01f);
  EXPECT_FLOAT_EQ(built->pressOffsetY, 0.02f);
  EXPECT_FLOAT_EQ(built->pressScaleX, 0.9f);
  EXPECT_FLOAT_EQ(built->pressScaleY, 0.8f);
  EXPECT_EQ(built->hoverFace.color.argb, 0xFF00FF00u);
  EXPECT_EQ(built->pressedImage, 1);
  EXPECT_EQ(built->hoverImage, 0);
  EXPECT_EQ(built->pressedHoverImage, 1);
  // The index alone would not prove that the picture was acquired; the handle does.
  EXPECT_NE(built->pressedHoverHandle, 0u);
  screen.Release();
}

}  // namespace
