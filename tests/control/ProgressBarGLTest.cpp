// Progress bars on a kit-made screen drawn on the GL device (headless
// llvmpipe): the fill picture is revealed from the start or the end, never
// stretched, over the track; the value is clamped (NaN counts as 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/control/KitScreenGL.h"
#include "tools/kit/KitGallery.h"
#include "ui/UIProgressBar.h"
#include "ui/UIProgressBarDescriptor.h"

namespace {

constexpr int kBarWindow = KitScreenGL::kSize;
constexpr uint32_t kTrack = 0x404040u;

// A horizontal bar (id 1) of 160 x 40 pixels at (20, 20), its fill's four
// picture columns 40 pixels wide each; a vertical bar (id 2) of 40 x 100
// pixels at (20, 80), its four picture rows 25 pixels high each. Both fills
// untinted, both tracks dark grey.
ScreenBuilder BarScreen() {
  ScreenBuilder b;
  const float rects[2][4] = {{20, 20, 160, 40}, {20, 80, 40, 100}};
  for (int i = 0; i < 2; ++i) {
    auto& bar = b.Add<UIProgressBarDescriptor>(kWidgetProgressBar, i + 1, i + 1);
    bar.vertical = uint8_t(i);
    bar.fillImage = int32_t(kit::kDemoProgressFillAnimation);
    bar.trackImage = int32_t(kit::kDemoProgressTrackAnimation);
    const float* r = rects[i];
    auto key = ScreenBuilder::Key<UIProgressBarKey>(0.0f, r[0] / kBarWindow, r[1] / kBarWindow, r[2] / kBarWindow,
                                                    r[3] / kBarWindow, 0xFFFFFFFFu);
    key.colors[0] = Z_Color(0xFF000000u | kTrack);
    ScreenBuilder::SetKeys(bar, {key});
  }
  return b;
}

class ProgressBarGL : public KitScreenGL {
 protected:
  void SetUp() override {
    OpenScreen(BarScreen());
    across_ = static_cast<UIProgressBar*>(screen_.GetControlById(1));
    down_ = static_cast<UIProgressBar*>(screen_.GetControlById(2));
    ASSERT_NE(across_, nullptr);
    ASSERT_NE(down_, nullptr);
  }
  // What each quarter of the horizontal bar shows, left to right: the fill
  // picture's column there (0..3, any row), or -1 for the track.
  std::vector<int> Quarters(const std::vector<uint8_t>& px, bool vertical) {
    std::vector<int> out;
    for (int q = 0; q < 4; ++q) {
      const int x = vertical ? 25 : 20 + 40 * q + 20, y = vertical ? 80 + 25 * q + 12 : 25;
      const uint32_t rgb = At(px, x, y);
      int shown = Near(rgb, kTrack) ? -1 : -2;
      for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t r = 0; r < 4; ++r)
          if (Near(rgb, kit::DemoProgressFillColor(c, r))) shown = int(vertical ? r : c);
      if (shown == -2) ADD_FAILURE() << std::hex << rgb << " at quarter " << q;
      out.push_back(shown);
    }
    return out;
  }
  // Within the texture's and the blend's rounding on every channel.
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 12) return false;
    return true;
  }
  UIProgressBar* across_ = nullptr;
  UIProgressBar* down_ = nullptr;
};

TEST_F(ProgressBarGL, TheFillIsRevealedFromEitherEndUnstretched) {
  using V = std::vector<int>;
  EXPECT_FLOAT_EQ(across_->GetValue(), 0.75f);
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(Quarters(px, false), (V{0, 1, 2, -1})) << "a new bar shows three quarters";

  struct Case {
    bool vertical, fromEnd;
    float set, stored;
    V shown;
  };
  const Case cases[] = {
      {false, false, 1.5f, 1.0f, {0, 1, 2, 3}},    {false, false, -2.0f, 0.0f, {-1, -1, -1, -1}},
      {false, false, NAN, 0.0f, {-1, -1, -1, -1}}, {false, true, 0.25f, 0.25f, {-1, -1, -1, 3}},
      {false, true, 0.5f, 0.5f, {-1, -1, 2, 3}},   {true, false, 0.5f, 0.5f, {0, 1, -1, -1}},
      {true, true, 0.25f, 0.25f, {-1, -1, -1, 3}}, {true, true, 1.0f, 1.0f, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    UIProgressBar* bar = c.vertical ? down_ : across_;
    bar->SetFromEnd(c.fromEnd);
    bar->SetValue(c.set);
    EXPECT_EQ(bar->GetValue(), c.stored) << c.set;
    px = DrawAndRead();
    EXPECT_EQ(Quarters(px, c.vertical), c.shown) << "vertical " << c.vertical << " from end " << c.fromEnd
                                                 << " value " << c.set;
  }
}

TEST_F(ProgressBarGL, ABarWithoutWidthKeepsItsMask) {
  across_->SetValue(0.5f);
  const float x = across_->mask.x, w = across_->mask.width;
  EXPECT_FLOAT_EQ(x, 100.0f / kBarWindow);
  across_->SetSize(0.0f, across_->height);
  across_->SetValue(0.25f);
  EXPECT_EQ(across_->mask.x, x);
  EXPECT_EQ(across_->mask.width, w);
}

TEST_F(ProgressBarGL, ACopyHoldsItsOwnPictures) {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  const uint32_t fill = kit::kDemoProgressFillAnimation;
  EXPECT_EQ(cache.GetUseCount(fill), 2u);
  {
    UIProgressBar copy(*across_);
    EXPECT_EQ(cache.GetUseCount(fill), 3u);
    EXPECT_EQ(copy.GetValue(), across_->GetValue());
  }
  EXPECT_EQ(cache.GetUseCount(fill), 2u);
  across_->ReleaseResources();
  across_->ReleaseResources();
  EXPECT_EQ(cache.GetUseCount(fill), 1u);
}

}  // namespace
