// Check boxes on the recording device: what a click toggles, the layout with
// the caption on either side, a caption fitted beside the box and its group,
// the colours of the two states, and the uses a copy takes.
#include <gtest/gtest.h>

#include "render/UVAnimationCache.h"
#include "tests/ui/ScreenBuilder.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/FontCache.h"
#include "ui/UICheckBox.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDescriptor.h"

namespace {

// A check box (key 1, id 1) with the caption "TIP ONE" fitted beside its box
// in a narrow rectangle, in an exclusive group with a label (key 2, id 2).
ScreenBuilder FittedScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& check = b.Add<UICheckBoxDescriptor>(8, 1, 1);
  check.textId = 8;
  check.fontIndex = 0;
  check.textHeight = 0.05f;
  check.boxWidth = check.boxHeight = 0.02f;
  check.textGap = 0.01f;
  check.fitText = 1;
  ScreenBuilder::SetKeys(check, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.1f, 0.1f, 0.05f)});
  auto& label = b.Add<UILabelDescriptor>(2, 2, 2);
  ScreenBuilder::SetKeys(label, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.3f, 0.1f, 0.05f)});
  b.Group(4, {1, 2}, true);
  return b;
}

class CheckBoxes : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    const ScreenBuilder fitted = FittedScreen();
    Open({&fitted});
    ASSERT_TRUE(s.CreateEmpty());
    c = static_cast<UICheckBox*>(s.ControlFromNode(s.AddCheckBox()));
    ASSERT_NE(c, nullptr);
    // The layout case: caption on the left, box 0.02 square, gap 0.01.
    c->SetTextOnRight(false);
    c->SetBoxWidth(0.02f);
    c->SetBoxHeight(0.02f);
    c->SetCheckWidth(0.01f);
    c->SetCheckHeight(0.01f);
    c->SetTextGap(0.01f);
    c->SetFont(0);
    c->SetTextHeight(17.0f / H);
    c->SetPosition(0.1f, 0.1f);
    c->SetSize(0.3f, 0.05f);
    c->caption.SetText(Z_String(u"AB"));
  }
  void TearDown() override {
    s.Release();
    WidgetFixture::TearDown();
  }

  EventScreen s;
  UICheckBox* c = nullptr;
};

TEST_F(CheckBoxes, CaptionOnTheLeftPutsTheBoxAtTheRightEdge) {
  EXPECT_NEAR(c->boxRect[0], 0.38f, 1e-6f);
  EXPECT_NEAR(c->boxRect[1], 0.115f, 1e-6f);
  EXPECT_NEAR(c->boxRect[2], 0.40f, 1e-6f);
  EXPECT_NEAR(c->boxRect[3], 0.135f, 1e-6f);
  // Right-aligned, so the caption ends at its anchor.
  EXPECT_EQ(c->caption.hAlign, 2);
  EXPECT_NEAR(c->caption.x, 0.37f, 1e-6f);
  EXPECT_NEAR(c->caption.y, 0.125f, 1e-6f);
  EXPECT_NEAR(c->box.x, 0.38f, 1e-6f);
  EXPECT_NEAR(c->checkMark.x, 0.385f, 1e-6f);
  EXPECT_NEAR(c->checkMark.y, 0.12f, 1e-6f);
  EXPECT_NEAR(c->checkMark.width, 0.01f, 1e-6f);
  // On the right: the box at the left edge, the caption after the gap.
  c->SetTextOnRight(true);
  EXPECT_NEAR(c->boxRect[0], 0.1f, 1e-6f);
  EXPECT_EQ(c->caption.hAlign, 1);
  EXPECT_NEAR(c->caption.x, 0.13f, 1e-6f);
}

TEST_F(CheckBoxes, TheBoxAndTheCaptionTakeTheClickTheRestDoesNot) {
  ASSERT_GT(c->caption.width, 0.0f);
  const float captionMiddle = 0.37f - c->caption.width * 0.5f;
  struct Click {
    float x, y;
    WidgetEvents events;
    bool checked;
  } clicks[] = {
      {0.39f, 0.125f, {{9, 0}, {7, 0}}, true},  // the box: focus, then on
      {0.39f, 0.125f, {{8, 0}}, false},         // again: off
      {captionMiddle, 0.125f, {{7, 0}}, true},  // the caption
      {0.12f, 0.125f, {}, true},                // elsewhere in the widget
      {0.395f, 0.14f, {}, true},                // below the box, still inside the widget
  };
  for (const Click& k : clicks) {
    s.OnLButtonDown(k.x, k.y, 0x4);
    s.OnLButtonUp(k.x, k.y, 0x4);
    EXPECT_EQ(s.Take(), k.events) << k.x << ", " << k.y;
    EXPECT_EQ(c->checked, k.checked) << k.x << ", " << k.y;
  }
  s.ClearFocus();
  EXPECT_EQ(s.Take(), (WidgetEvents{{10, 0}}));
  // The mark is drawn only while checked.
  c->SetColor(Z_Color(0xFFFFFFFFu));
  const uint32_t on = Queued([&] { c->Draw(); });
  c->Toggle();
  EXPECT_EQ(Queued([&] { c->Draw(); }), on - 1);
}

TEST_F(CheckBoxes, DisabledColoursAndBack) {
  c->SetColor(Z_Color(0xFF0000AAu));
  c->SetDisabledColor(Z_Color(0xFF0000BBu));
  c->SetTextColor(Z_Color(0xFF0000CCu));
  c->SetDisabledTextColor(Z_Color(0xFF0000DDu));
  EXPECT_EQ(c->box.color.argb, 0xFF0000AAu);
  EXPECT_EQ(c->caption.color.argb, 0xFF0000CCu);
  c->Disable();
  EXPECT_EQ(c->box.color.argb, 0xFF0000BBu);
  EXPECT_EQ(c->checkMark.color.argb, 0xFF0000BBu);
  EXPECT_EQ(c->caption.color.argb, 0xFF0000DDu);
  // A layout while disabled keeps the disabled caption colour.
  c->SetSize(0.31f, 0.05f);
  EXPECT_EQ(c->caption.color.argb, 0xFF0000DDu);
  c->Enable();
  EXPECT_EQ(c->box.color.argb, 0xFF0000AAu);
  EXPECT_EQ(c->checkMark.color.argb, 0xFF0000AAu);
  EXPECT_EQ(c->caption.color.argb, 0xFF0000CCu);
}

TEST_F(CheckBoxes, AFittedCaptionShrinksAndTellsItsGroup) {
  UIScreen fitted;
  ASSERT_TRUE(fitted.Create(0));
  auto* box = static_cast<UICheckBox*>(fitted.GetControlById(1));
  auto* label = static_cast<UILabel*>(fitted.GetControlById(2));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(std::u16string(box->caption.text.GetWide()), u"TIP ONE");
  // 0.1 - 0.02 - 0.01 of width is left for the caption.
  EXPECT_LT(box->caption.height, 0.05f);
  EXPECT_GT(box->caption.height, 0.0f);
  EXPECT_LE(box->caption.width, 0.07f + 1e-6f);
  EXPECT_TRUE(label->HasGroupValue());
  // A caption that fits keeps its height.
  box->SetSize(0.9f, 0.1f);
  EXPECT_FLOAT_EQ(box->caption.height, 0.05f);
  fitted.Release();
}

TEST_F(CheckBoxes, CopiesTakeTheirOwnUsesAndGiveThemBackOnce) {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  c->SetBoxAnimation(0);
  c->SetCheckAnimation(1);
  c->checked = true;
  const uint32_t fontUses = FontCache::Instance().UseCount(0);
  {
    UICheckBox copy(*c);
    EXPECT_EQ(cache.GetUseCount(0), 2u);
    EXPECT_EQ(cache.GetUseCount(1), 2u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses + 1);
    EXPECT_TRUE(copy.checked);
    EXPECT_NE(copy.checkMark.animation.GetAnimation(), nullptr);
    EXPECT_EQ(copy.font, c->font);
    EXPECT_NEAR(copy.boxRect[0], 0.38f, 1e-6f);
    copy.ReleaseResources();
    copy.ReleaseResources();
    EXPECT_EQ(cache.GetUseCount(0), 1u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses);
  }
  EXPECT_EQ(cache.GetUseCount(1), 1u);
  s.RemoveControl(c);
  EXPECT_EQ(cache.GetUseCount(0), 0u);
  EXPECT_EQ(cache.GetUseCount(1), 0u);
  EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses - 1);
}

}  // namespace
