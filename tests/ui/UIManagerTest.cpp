// The interface's screen stack, its drawing passes and how mouse and keys
// find their screen, on a recording device of 800 x 600 pixels; the
// clipboard over the memory backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tests/ui/RecordingScreen.h"
#include "tests/ui/RecordingWidget.h"
#include "ui/UIClipboard.h"
#include "ui/UIManager.h"
#include "platform/GfxRecordingDevice.h"
#include "tests/ui/FullScreen.h"

namespace {

using Log = std::vector<std::string>;

class Interface : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    system_ = new platform::GfxRecordingSystem();
    Z_Rasterizer::SetSystem(system_);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &window_));
    int w = 0, h = 0;
    Z_Rasterizer::GetScreenSize(w, h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    UIManager::ClearScreenStack();
  }
  void TearDown() override {
    UIManager::ClearScreenStack();
    Z_Rasterizer::Kill();
  }
  // The log from the n-th line on.
  Log From(size_t n) const { return Log(log.begin() + long(n), log.end()); }

  platform::GfxRecordingSystem* system_ = nullptr;
  Log log;

 private:
  int window_ = 0;
};

TEST_F(Interface, StackShowsHidesAndForgetsScreens) {
  RecordingScreen a("A", log), b("B", log), c("C", log);
  bool shownInOnShow = false, shownInOnHide = false;
  a.onShow = [&] { shownInOnShow = UIManager::IsScreenShown(&a); };
  UIManager::PushScreen(&a);
  EXPECT_TRUE(shownInOnShow) << "OnShow runs once the screen is on the stack";
  UIManager::PushScreen(&b);
  UIManager::StackNode* second = UIManager::PushScreen(&a);  // a second push is allowed
  EXPECT_EQ(UIManager::ScreenCount(), 3u);
  EXPECT_EQ(UIManager::GetTopScreen(), &a);
  EXPECT_EQ(log, (Log{"A:OnShow", "B:OnShow", "A:OnShow"}));

  // Removing a screen tells it first and takes its first (topmost) node.
  a.onHide = [&] { shownInOnHide = UIManager::IsScreenShown(&a); };
  UIManager::RemoveScreen(&a);
  EXPECT_TRUE(shownInOnHide);
  EXPECT_EQ(UIManager::GetTopScreen(), &b);
  EXPECT_TRUE(UIManager::IsScreenShown(&a));
  EXPECT_FALSE(UIManager::RemoveScreenNode(second)) << "that node has gone";
  a.onHide = nullptr;

  // A screen that is not shown still hears OnHide; the stack stays.
  size_t mark = log.size();
  UIManager::RemoveScreen(&c);
  UIManager::RemoveScreen(nullptr);
  EXPECT_EQ(From(mark), (Log{"C:OnHide"}));
  EXPECT_EQ(UIManager::ScreenCount(), 2u);

  // The hover and the capture leave with their screen.
  UIManager::MouseMove(10, 10, 0);
  EXPECT_EQ(UIManager::GetHoverScreen(), &b);
  b.SetCapture(nullptr);
  EXPECT_EQ(UIManager::GetCaptureScreen(), &b);
  EXPECT_EQ(UIManager::PopScreen(), &b);
  EXPECT_EQ(UIManager::GetHoverScreen(), nullptr);
  EXPECT_EQ(UIManager::GetCaptureScreen(), nullptr);

  // Clearing tells nobody.
  mark = log.size();
  UIManager::ClearScreenStack();
  EXPECT_EQ(UIManager::ScreenCount(), 0u);
  EXPECT_EQ(UIManager::PopScreen(), nullptr);
  EXPECT_TRUE(From(mark).empty());
}

TEST_F(Interface, ADestroyedScreenLeavesTheStack) {
  RecordingScreen a("A", log);
  UIManager::PushScreen(&a);
  {
    RecordingScreen gone("G", log);
    UIManager::PushScreen(&gone);
    UIManager::PushScreen(&gone);
    gone.SetCapture(nullptr);
  }
  EXPECT_EQ(UIManager::ScreenCount(), 1u);
  EXPECT_EQ(UIManager::GetCaptureScreen(), nullptr);
  EXPECT_EQ(UIManager::GetTopScreen(), &a);
}

TEST_F(Interface, DrawPassesWalkFromTheBottomAndSortOverlays) {
  RecordingScreen a("A", log), o("O", log), h("H", log);
  o.overlayFlag = true;
  h.Hide();
  for (RecordingScreen* s : {&a, &o, &h}) UIManager::PushScreen(s);
  const struct {
    uint32_t pass;
    Log drawn;
  } cases[] = {{0, {"A:Draw", "O:Draw", "H:Draw"}}, {1, {"A:Draw", "H:Draw"}}, {2, {"O:Draw"}}};
  for (const auto& c : cases) {
    const size_t mark = log.size();
    UIManager::DrawScreens(c.pass);
    EXPECT_EQ(From(mark), c.drawn) << "pass " << c.pass;
  }
  // After a change of render size every stacked screen lays itself out again.
  const size_t mark = log.size();
  UIManager::ResizeScreens();
  EXPECT_EQ(From(mark), (Log{"A:OnScreenResize", "O:OnScreenResize", "H:OnScreenResize"}));
}

TEST_F(Interface, UpdateWalksTheStackAsItWasWhileScreensPushAndPop) {
  RecordingScreen bottom("B", log), middle("M", log), top("T", log), fresh("N", log);
  for (RecordingScreen* s : {&bottom, &middle, &top}) UIManager::PushScreen(s);
  // The top screen pops itself and pushes another; the middle one takes the
  // bottom one away before the walk reaches it.
  top.onUpdate = [&] {
    UIManager::PopScreen();
    UIManager::PushScreen(&fresh);
  };
  middle.onUpdate = [&] { UIManager::RemoveScreen(&bottom); };
  const size_t mark = log.size();
  UIManager::UpdateScreens(40);
  EXPECT_EQ(From(mark), (Log{"T:Update 40", "T:OnHide", "N:OnShow", "M:Update 40", "B:OnHide"}));
  EXPECT_EQ(UIManager::GetTopScreen(), &fresh);
  EXPECT_EQ(UIManager::ScreenCount(), 2u);

  // The same from drawing: a screen drawn after one that removed it is skipped.
  top.onUpdate = middle.onUpdate = nullptr;
  fresh.onUpdate = nullptr;
  UIManager::PushScreen(&bottom);
  const size_t drawMark = log.size();
  UIManager::DrawScreens(0);
  EXPECT_EQ(From(drawMark), (Log{"M:Draw", "N:Draw", "B:Draw"}));
}

TEST_F(Interface, MouseGoesToTheTopmostScreenThatTakesThePoint) {
  // From the top: a passive overlay, a screen holding only the left half,
  // a screen whose input is off, and a full screen at the bottom.
  RecordingScreen passive("P", log), half("H", log), off("D", log), full("F", log);
  passive.interactive = false;
  HitRegion left;
  left.key = 1;
  left.rect.Set(0.0f, 0.0f, 0.5f, 1.0f);
  half.hitRegions.AddTail(left);
  off.DisableInput();
  for (RecordingScreen* s : {&full, &off, &half, &passive}) UIManager::PushScreen(s);
  log.clear();

  UIManager::LButtonDown(200, 300, 1);  // the left half
  UIManager::RButtonUp(600, 300, 4);    // the right half: the disabled screen swallows it
  off.EnableInput();
  off.Hide();
  UIManager::MDoubleClick(600, 300, 0x20);  // a hidden screen is passed over
  UIManager::KeyEscape(2);                  // keys ignore the mouse: the topmost interactive screen
  passive.interactive = true;
  UIManager::Char(u'x');  // now the overlay takes keys
  EXPECT_EQ(log, (Log{"H:OnLButtonDown 1", "F:OnMDoubleClick 32", "H:OnKeyEscape 2 @-1", "P:OnChar 120 @-1"}));
  EXPECT_FLOAT_EQ(half.lastX, 0.25f);
  EXPECT_FLOAT_EQ(half.lastY, 0.5f);
}

TEST_F(Interface, HoverMovesBetweenScreensAndCaptureTakesEverything) {
  RecordingScreen left("L", log), right("R", log);
  HitRegion r;
  r.key = 1;
  r.rect.Set(0.0f, 0.0f, 0.5f, 1.0f);
  left.hitRegions.AddTail(r);
  UIManager::PushScreen(&right);
  UIManager::PushScreen(&left);
  log.clear();
  UIManager::MouseMove(100, 100, 0);
  UIManager::MouseMove(120, 100, 0);
  UIManager::MouseMove(700, 100, 0);
  EXPECT_EQ(log, (Log{"L:OnMouseMove 0", "L:OnMouseMove 0", "L:OnMouseLeave", "R:OnMouseMove 0"}));

  // The right screen captures: it gets every event wherever the mouse is,
  // and while it is the hover screen nobody is told the mouse left.
  right.SetCapture(nullptr);
  log.clear();
  UIManager::MouseMove(100, 100, 0);
  UIManager::LButtonDown(100, 100, 0);
  UIManager::KeyTab(0);
  // Outside the window the position keeps its sign.
  UIManager::LButtonUp(-80, -60, 0);
  EXPECT_EQ(log, (Log{"R:OnMouseMove 0", "R:OnLButtonDown 0", "R:OnKeyTab 0 @-1", "R:OnLButtonUp 0"}));
  EXPECT_FLOAT_EQ(right.lastX, -0.1f);
  EXPECT_FLOAT_EQ(right.lastY, -0.1f);

  // Popping the capture screen frees the input for the others.
  UIManager::RemoveScreen(&right);
  log.clear();
  UIManager::LButtonDown(100, 100, 0);
  EXPECT_EQ(log, (Log{"L:OnLButtonDown 0"}));
}

TEST_F(Interface, MouseEventsAreDroppedWhileTheRenderSizeIsZero) {
  RecordingScreen s("S", log);
  UIManager::PushScreen(&s);
  log.clear();
  system_->clientWidth = 0;
  UIManager::LButtonDown(10, 10, 0);
  UIManager::MouseMove(10, 10, 0);
  UIManager::KeyEnter(0);  // keys need no size
  EXPECT_EQ(log, (Log{"S:OnKeyEnter 0 @-1"}));
}

TEST_F(Interface, AScreenMayPopItselfFromItsControlEvent) {
  RecordingScreen below("B", log), s("S", log);
  RecordingWidget w("w", log);
  w.notifyOnPress = true;
  Place(s, w, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  s.onControlEvent = [&] { UIManager::PopScreen(); };
  UIManager::PushScreen(&below);
  UIManager::PushScreen(&s);
  log.clear();
  UIManager::LButtonDown(10, 10, 0);
  UIManager::LButtonDown(10, 10, 0);
  EXPECT_EQ(log, (Log{"S:OnLButtonDown 0", "w:FocusGained", "w:OnLButtonDown 0", "S:OnControlEvent 0", "S:OnHide",
                      "B:OnLButtonDown 0"}));
}

class Clipboard : public testing::Test {
 protected:
  void SetUp() override {
    platform::Clipboard::UseMemoryBackend(true);
    platform::Clipboard::ClearMemory();
  }
  void TearDown() override {
    platform::Clipboard::ClearMemory();
    platform::Clipboard::UseMemoryBackend(false);
  }
};

TEST_F(Clipboard, CopyThenPasteRoundTripsUnicode) {
  Z_String text;
  UIClipboard::PasteText(text = u"kept");
  EXPECT_TRUE(text.Equals(Z_String(u"kept"))) << "no text on the clipboard leaves the string";

  const char16_t sample[] = u"Vorns \u00e9\u4e2d \U0001F600!";
  UIClipboard::CopyText(Z_String(sample));
  std::string raw;
  ASSERT_TRUE(platform::Clipboard::GetText(raw));
  EXPECT_EQ(raw, "Vorns \xc3\xa9\xe4\xb8\xad \xf0\x9f\x98\x80!");
  Z_String back;
  UIClipboard::PasteText(back);
  EXPECT_TRUE(back.Equals(Z_String(sample)));
}

TEST_F(Clipboard, OutsideBytesBecomeReplacementCharacters) {
  platform::Clipboard::SetText(std::string("a\xff" "b\xc3", 4));
  Z_String text;
  UIClipboard::PasteText(text);
  EXPECT_TRUE(text.Equals(Z_String(u"a\ufffdb\ufffd")));
  // Text past a 0 byte is not taken.
  platform::Clipboard::SetText(std::string("cut\0here", 8));
  UIClipboard::PasteText(text);
  EXPECT_TRUE(text.Equals(Z_String(u"cut")));
}

// A full screen updated, drawn and flushed as a frame does: one draw per
// buffer fill, plus one per change of texture or flags (the 40 pictures
// alternate textures, then every glyph shares the font's).
TEST_F(Interface, AFullScreenDrawsOncePerFillAndStateChange) {
  const uint32_t none[7] = {};
  ASSERT_TRUE(UIManager::InitRendering(none));
  FullScreen full;
  ASSERT_TRUE(full.Open());
  UIManager::PushScreen(&full.screen);
  UIManager::UpdateScreens(10);
  UIManager::DrawScreens(0);
  const uint32_t quads = UIManager::QueuedItemCount();
  EXPECT_GT(quads, 10000u);
  EXPECT_LT(quads, 14000u);
  auto& device = *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
  device.ClearCalls();
  UIManager::FlushQuadBatch(false);
  // Each fill holds 511 quads: the 512th would reach 2048 vertices.
  const uint32_t fills = (quads + 510) / 511;
  EXPECT_EQ(device.Count(platform::GfxCallKind::DrawIndexedPrimitive), int(fills + FullScreen::kImages));
  UIManager::ClearScreenStack();
  full.Close();
  UIManager::ReleaseRendering();
}

}  // namespace
