// Labels and images on the recording device over kit caches: text by id,
// layout (wrap, shrink, alignment), colours when disabled, the uses a screen
// takes of pictures, fonts, definitions and text tables and gives back.
#include <gtest/gtest.h>

#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/RecordingRasterizer.h"
#include "tests/ui/ScreenBuilder.h"
#include "ui/UIButton.h"
#include "ui/UIGlobals.h"
#include "ui/UIImage.h"
#include "ui/UIImageDescriptor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"

namespace {

const uint32_t kNoArchives[7] = {};

// Screen 0: an image on the panel picture, a label and a button with texts
// from the table and the frame picture, a label with two tooltip lines, and
// a tooltip window.
ScreenBuilder LabelScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& image = b.Add<UIImageDescriptor>(0, 1, 11, 1);
  image.imageIndex = 0;
  ScreenBuilder::SetKeys(image, {ScreenBuilder::Key(0.0f, 0.1f, 0.1f, 0.3f, 0.2f)});
  for (int32_t type : {2, 1}) {
    auto& label = b.Add<UILabelDescriptor>(type, type == 2 ? 2 : 3, type == 2 ? 12 : 13, 2);
    label.textId = type == 2 ? 7 : 10;
    label.fontIndex = 0;
    label.imageIndex = 1;
    label.textHeight = 0.05f;
    ScreenBuilder::SetKeys(label, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.5f, 0.5f, 0.1f)});
  }
  auto& tipped = b.Add<UILabelDescriptor>(2, 4, 14, 0);
  for (uint32_t id : {8u, 99u, 9u}) tipped.tooltipTextIds.AddTail(id);
  b.tooltips.resize(1);
  b.tooltips[0].fontIndex = 0;
  return b;
}

class Labels : public RecordingRasterizer {
 protected:
  void SetUp() override {
    RecordingRasterizer::SetUp();
    const ScreenBuilder screen = LabelScreen();
    caches.Open({&screen});
    ASSERT_TRUE(UIManager::InitRendering(kNoArchives));
  }
  void TearDown() override {
    UIManager::ReleaseRendering();
    caches.Close();
    RecordingRasterizer::TearDown();
  }
  // A free label with the block font and a text height of 17 pixels (the
  // page's 16-pixel glyphs at scale 1).
  void Prepare(UILabel& l, const char16_t* s, float x, float y, float w, float h) {
    l.SetFontIndex(0);
    l.SetHAlign(1);
    l.SetVAlign(1);
    l.SetTextHeight(17.0f / H);
    l.SetPosition(x, y);
    l.SetSize(w, h);
    l.SetText(Z_String(s));
  }

  KitScreenCaches caches;
};

TEST_F(Labels, BuildingTwiceAndRebuildingGiveEveryUseBack) {
  const KitScreenCaches::Uses before = KitScreenCaches::Count();
  {
    UIScreen s;
    ASSERT_TRUE(s.Create(0));
    const KitScreenCaches::Uses built = KitScreenCaches::Count();
    // Two labels hold the font and the frame, the image the panel, the tooltip window the font.
    EXPECT_EQ(built, (KitScreenCaches::Uses{1, 2, 3, 1, 1}));
    ASSERT_TRUE(s.Create(0));
    EXPECT_EQ(KitScreenCaches::Count(), built);
    s.Release();
    EXPECT_EQ(KitScreenCaches::Count(), before);
    ASSERT_TRUE(s.EnsureCreated());
    EXPECT_EQ(KitScreenCaches::Count(), built);
    s.Release();
  }
  EXPECT_EQ(KitScreenCaches::Count(), before);
}

TEST_F(Labels, RemovedWidgetsGiveTheirUsesBackAtOnce) {
  const KitScreenCaches::Uses before = KitScreenCaches::Count();
  UIScreen s;
  ASSERT_TRUE(s.Create(0));
  s.RemoveControl(s.GetControlById(12));
  s.RemoveControl(s.GetControlById(11));
  EXPECT_EQ(KitScreenCaches::Count(), (KitScreenCaches::Uses{0, 1, 2, 1, 1}));
  // A widget added later takes a removed one's node without its uses.
  UILabel* added = static_cast<UILabel*>(s.ControlFromNode(s.AddLabel()));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->fontHandle, 0u);
  EXPECT_EQ(added->lines.Count(), 0u);
  EXPECT_EQ(KitScreenCaches::Count(), (KitScreenCaches::Uses{0, 1, 2, 1, 1}));
  s.Release();
  EXPECT_EQ(KitScreenCaches::Count(), before);
}

TEST_F(Labels, TextsAndTooltipsComeFromTheScreensTable) {
  UIScreen s;
  ASSERT_TRUE(s.Create(0));
  auto* label = static_cast<UILabel*>(s.GetControlById(12));
  auto* button = static_cast<UIButton*>(s.GetControlById(13));
  EXPECT_EQ(std::u16string(label->text.GetWide()), u"HELLO");
  EXPECT_EQ(std::u16string(button->text.GetWide()), u"WORLD");
  EXPECT_EQ(label->lines.Count(), 1u);
  const UIWidget* tipped = s.GetControlById(14);
  ASSERT_EQ(tipped->tooltipLines.Count(), 2u);
  EXPECT_EQ(std::u16string(tipped->tooltipLines.Head()->value.GetWide()), u"TIP ONE");
  EXPECT_EQ(std::u16string(tipped->tooltipLines.Tail()->value.GetWide()), u"TIP TWO");

  // The same text keeps the id; a new one forgets it; -1 and the current id change nothing.
  label->SetText(Z_String(u"HELLO"));
  EXPECT_EQ(label->textId, 7);
  label->SetTextId(-1);
  EXPECT_EQ(label->textId, 7);
  label->SetTextId(10);
  EXPECT_EQ(std::u16string(label->text.GetWide()), u"WORLD");
  label->SetText(Z_String(u"OTHER"));
  EXPECT_EQ(label->textId, -1);
  // An id the table lacks leaves the text.
  label->SetTextId(55);
  EXPECT_EQ(std::u16string(label->text.GetWide()), u"OTHER");
  s.Release();
}

TEST_F(Labels, WrappedShrinkToFitLabelEndsWithTheLinesItsBoxHolds) {
  UILabel l;
  l.SetWrap(true);
  // Three words of 43 pixels in a box 80 pixels wide: three lines at 17
  // pixels; below 15 pixels two words share a line.
  Prepare(l, u"AAAA AAAA AAAA", 0.1f, 0.1f, 80.0f / W, 1.0f);
  ASSERT_EQ(l.lines.Count(), 3u);
  const float fullHeight = l.lines.Head()->value.height;
  const float gap = l.lines.Head()->value.GetLineGap();
  // Room for two full lines but never for three.
  const float box = 2.0f * (fullHeight + gap) + 0.5f / H;
  l.SetShrinkToFit(true);
  l.SetSize(80.0f / W, box);
  ASSERT_EQ(l.lines.Count(), 2u);
  for (auto* n = l.lines.Head(); n; n = n->next) {
    EXPECT_LT(n->value.height, fullHeight);
    EXPECT_LE(n->value.width, 80.0f / W);
  }
  EXPECT_LE(l.GetTextHeight(), box);
}

TEST_F(Labels, NoWidthMakesNoLines) {
  UILabel l;
  l.SetWrap(true);
  l.SetShrinkToFit(true);
  Prepare(l, u"AAAA AAAA", 0.1f, 0.1f, 0.0f, 0.2f);
  EXPECT_EQ(l.lines.Count(), 0u);
  l.SetMarginX(0.3f);
  l.SetSize(0.2f, 0.2f);  // available width below 0
  EXPECT_EQ(l.lines.Count(), 0u);
}

TEST_F(Labels, CentredLinesStayInsideTheTopMargin) {
  struct Case {
    const char16_t* text;
    bool wrap;
    float marginY, offsetY, firstY;
  } cases[] = {
      {u"AAAA", false, 0.0f, 0.0f, 0.55f},
      {u"AAAA", false, 0.0f, 0.01f, 0.56f},
      // Three lines taller than the box: the first one starts at the margin.
      {u"AAAA AAAA AAAA", true, 0.02f, 0.0f, 0.52f},
      {u"AAAA AAAA AAAA", true, 0.02f, 0.005f, 0.525f},
  };
  for (const Case& c : cases) {
    UILabel l;
    l.SetWrap(c.wrap);
    Prepare(l, c.text, 0.1f, 0.5f, 60.0f / W, 0.1f);
    l.SetMarginY(c.marginY);
    l.SetOffsetY(c.offsetY);
    l.SetVAlign(0);
    ASSERT_GE(l.lines.Count(), 1u);
    EXPECT_NEAR(l.lines.Head()->value.y, c.firstY, 1e-5f) << c.firstY;
  }
}

TEST_F(Labels, AlignmentsOutsideTheRangeUseTheMarginEdges) {
  UILabel l;
  Prepare(l, u"AB", 0.25f, 0.5f, 0.5f, 0.1f);
  l.SetMarginX(0.01f);
  l.SetMarginY(0.02f);
  l.SetHAlign(7);
  l.SetVAlign(-3);
  ASSERT_EQ(l.lines.Count(), 1u);
  EXPECT_FLOAT_EQ(l.lines.Head()->value.x, 0.26f);
  EXPECT_FLOAT_EQ(l.lines.Head()->value.y, 0.52f);
}

TEST_F(Labels, DisablingRecoloursBackgroundAndLines) {
  UILabel l;
  l.SetImageIndex(1);
  l.SetColor(Z_Color(0xFF112233u));
  l.SetDisabledColor(Z_Color(0xFF445566u));
  l.SetTextColor(Z_Color(0xFFAA0000u));
  l.SetDisabledTextColor(Z_Color(0xFF00AA00u));
  l.SetWrap(true);
  Prepare(l, u"AAAA AAAA", 0.1f, 0.1f, 60.0f / W, 0.5f);
  ASSERT_EQ(l.lines.Count(), 2u);
  auto expect = [&](uint32_t background, uint32_t lines) {
    EXPECT_EQ(l.sprite.color.argb, background);
    for (auto* n = l.lines.Head(); n; n = n->next) EXPECT_EQ(n->value.color.argb, lines);
  };
  expect(0xFF112233u, 0xFFAA0000u);
  l.Disable();
  expect(0xFF445566u, 0xFF00AA00u);
  // Changing the enabled colours while disabled shows nothing of them.
  l.SetColor(Z_Color(0xFF000001u));
  l.SetTextColor(Z_Color(0xFF000002u));
  expect(0xFF445566u, 0xFF00AA00u);
  l.Enable();
  expect(0xFF000001u, 0xFF000002u);
}

TEST_F(Labels, GivingTheFontUpEmptiesTheLines) {
  UILabel l;
  Prepare(l, u"ABC", 0.1f, 0.1f, 0.5f, 0.1f);
  ASSERT_EQ(l.lines.Count(), 1u);
  l.SetFontIndex(-1);
  EXPECT_EQ(l.lines.Count(), 0u);
  EXPECT_EQ(FontCache::Instance().UseCount(0), 0u);
  // Laying out again without a font keeps it empty; drawing queues only the background.
  l.SetTextHeight(0.06f);
  EXPECT_EQ(l.lines.Count(), 0u);
  l.SetFontIndex(0);
  EXPECT_EQ(l.lines.Count(), 1u);
  l.ReleaseResources();
  EXPECT_EQ(l.lines.Count(), 0u);
  EXPECT_EQ(FontCache::Instance().UseCount(0), 0u);
}

TEST_F(Labels, CopiesTakeTheirOwnUses) {
  UILabel a;
  a.SetImageIndex(1);
  Prepare(a, u"ABC", 0.1f, 0.1f, 0.5f, 0.1f);
  UIImage i;
  i.SetImageIndex(0);
  {
    UILabel b(a);
    UIImage j(i);
    EXPECT_EQ(FontCache::Instance().UseCount(0), 2u);
    EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(1), 2u);
    EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(0), 2u);
    EXPECT_EQ(b.lines.Count(), 1u);
    EXPECT_EQ(std::u16string(b.text.GetWide()), u"ABC");
  }
  EXPECT_EQ(FontCache::Instance().UseCount(0), 1u);
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(1), 1u);
  EXPECT_EQ(UVAnimationCache::Instance().GetUseCount(0), 1u);
}

TEST_F(Labels, TransparentImageQueuesNothing) {
  UIImage i;
  i.SetImageIndex(0);
  i.SetPosition(0.1f, 0.1f);
  i.SetSize(0.2f, 0.2f);
  i.SetColor(Z_Color(0x00FFFFFFu));
  i.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
  i.SetColor(Z_Color(0x01FFFFFFu));
  i.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 1u);
  UIManager::FlushQuadBatch(false);
}

}  // namespace
